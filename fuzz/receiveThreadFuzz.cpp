// The receiver's side of a run over a scripted driver: the answer to a
// command, the buffer clean-up before the run, then the real FID receive
// thread with its transfers decoded as the run controller decodes them.
//
// Input: four bytes of settings (AL, NA, scans per transfer, FIDs per scan
// set), then a script of events, one taken at each look at the queue:
//   0 n b1…bn  n bytes arrive      1 n  n looks find nothing
//   2          the device vanishes  3   the script pauses once
// Whatever the script, the thread ends by itself once the script is over
// (clocks are manual and move with every wait, so no time passes for real),
// hands over only whole points of its AL, and acknowledges each transfer.
#include <algorithm>
#include <mutex>

#include "common/clock.h"
#include "common/dispatcher.h"
#include "fuzzInput.h"
#include "link/ReceiveFIDThread.h"
#include "link/receiverCommands.h"
#include "link/transferKernel.h"
#include "../tests/link/queueDriver.h"

using namespace mirvale;

namespace {

// The queue fills as the script says, one event at each look.
class TScriptedDriver : public test::TQueueDriver {
 public:
  explicit TScriptedDriver(std::string_view script) : FScript(script) {}

  bool scriptOver() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FScript.empty() && FSilence == 0;
  }

 private:
  std::uint8_t take() {
    const auto b = static_cast<std::uint8_t>(FScript.front());
    FScript.remove_prefix(1);
    return b;
  }
  void beforeLook() override {
    if (FSilence > 0) {
      --FSilence;
      return;
    }
    if (FScript.empty()) return;
    switch (take() % 4) {
      case 0: {
        const std::size_t n = FScript.empty() ? 0 : std::min<std::size_t>(take(), FScript.size());
        FQueue.insert(FQueue.end(), FScript.begin(), FScript.begin() + static_cast<std::ptrdiff_t>(n));
        FScript.remove_prefix(n);
        break;
      }
      case 1: FSilence = FScript.empty() ? 0 : take(); break;
      case 2: FGone = true; break;
      default: break;
    }
  }

  std::string_view FScript;
  int FSilence = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || size > 16 * 1024) return 0;
  TReceiveFIDThread::TSettings settings;
  settings.handle = 1;
  settings.al = 1 + data[0] % 64;
  settings.na = 1 + data[1] % 4;
  settings.step = 1 + data[2] % 2;
  settings.NST = static_cast<std::uint16_t>(1 + data[3] % 3);
  settings.firstByteTimeoutMs = 100;
  settings.firstByteRealMarginMs = 0;
  TScriptedDriver driver(std::string_view(reinterpret_cast<const char*>(data) + 4, size - 4));
  TManualClock clock(true);
  settings.realClock = &clock;
  TQueueDispatcher dispatcher;

  // A receiver command and the clean-up before the run read the replies.
  (void)exchangeReceiverCommand(driver, 1, clock, "SET AL 0000003F");
  (void)cleanReceiverBuffer(driver, 1, clock, [](std::uint32_t, std::uint32_t) {}, 8);

  std::vector<double> re(settings.al), im(settings.al), abs(settings.al);
  int transfers = 0;
  bool lost = false;
  TReceiveFIDThread::THooks hooks;
  hooks.transfer = [&](const TReceivedTransfer& t) {
    fuzz::check(t.points <= settings.al && t.bytes.size() == std::size_t{t.points} * 8,
                "a transfer of " + std::to_string(t.bytes.size()) + " bytes for AL " + std::to_string(settings.al));
    fuzz::check(t.points == settings.al || t.timedOut, "a short transfer that did not time out");
    fuzz::check(t.cst < settings.NST, "a FID outside the scan set");
    accumulateTransfer(t.bytes.data(), t.points, 0.003125, 0.6, 0.8, false, {re.data(), im.data(), abs.data()});
    ++transfers;
  };
  hooks.deviceLost = [&] { lost = true; };
  const int acknowledgedBefore = driver.acknowledgements();
  {
    TReceiveFIDThread thread(driver, dispatcher, clock, settings, hooks);
    // Each transfer can cost at most the first-byte wait and the transfer
    // limit; the clean-up afterwards a few hundred milliseconds a pass.
    const std::int64_t limitMs = clock.nowMs() + 1000000;
    while (!thread.finished() && clock.nowMs() < limitMs) {
      dispatcher.waitAndProcess(1);
      if (driver.scriptOver()) thread.requestFinish();
    }
    fuzz::check(thread.finished(), "the receive thread did not end");
    thread.join();
    dispatcher.processPending();
  }
  fuzz::check(!lost || driver.gone(), "a lost device reported while it answers");
  if (!driver.gone())
    fuzz::check(driver.acknowledgements() - acknowledgedBefore >= transfers, "a transfer was not acknowledged");
  return 0;
}
