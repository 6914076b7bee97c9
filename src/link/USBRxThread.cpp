#include "link/USBRxThread.h"

namespace mirvale {

namespace {
// The longest an idle reader waits for bytes before it looks at its stop
// flag again, real milliseconds.
constexpr std::int64_t kIdleWaitMs = 20;
}  // namespace

std::string ppgLineBytes(const std::string& line) {
  std::string bytes = line;
  bytes += '\r';
  return bytes;
}

TFTStatus writePPGLines(TUSBDriver& driver, TFTHandle handle, TClock& clock, const std::vector<std::string>& lines,
                        const std::function<void(std::size_t)>& afterLine) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (const TFTStatus status = writeBytes(driver, handle, ppgLineBytes(lines[k])); status != ftOk) return status;
    clock.sleepMs(kPPGLinePauseMs);
    if (afterLine) afterLine(k);
  }
  return ftOk;
}

TUSBRxThread::TUSBRxThread(TUSBDriver& driver, TFTHandle handle, TDispatcher& dispatcher, TClock& clock,
                           std::atomic<bool>& running, THooks hooks)
    : FDriver(driver),
      FHandle(handle),
      FDispatcher(dispatcher),
      FClock(clock),
      FRunning(running),
      FHooks(std::move(hooks)) {
  FThread = std::thread([this] { Execute(); });
}

TUSBRxThread::~TUSBRxThread() { stop(); }

void TUSBRxThread::stop() {
  FStop.requestStop();
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TUSBRxThread::endOfRun() {
  accumFinished = false;
  FRunning = false;
  if (FHooks.endMark) FHooks.endMark();
  // The receive thread takes what the receiver had queued before the mark;
  // the end step must not start the next acquisition on top of it.
  while (FHooks.receiverFinished && !FHooks.receiverFinished()) {
    if (!FStop.sleep(FClock, 1)) return;
  }
  if (FHooks.endOfSequence) FStop.handOff(FDispatcher, FHooks.endOfSequence);
}

void TUSBRxThread::Execute() {
  std::string shown;
  while (!FStop.stopRequested()) {
    std::uint32_t FT_Q = 0;
    if (FDriver.queueStatus(FHandle, FT_Q) != ftOk) {
      // A closed or vanished channel answers every call with an error; the
      // reader has nothing more to read.
      if (!FStop.stopRequested() && FHooks.deviceLost) FDispatcher.post(FHooks.deviceLost);
      break;
    }
    if (FT_Q > 0) {
      // Everything waiting is taken in one read; the bytes are handled one
      // by one as they came.
      std::vector<std::uint8_t> bytes = readWaiting(FDriver, FHandle, FT_Q);
      for (std::uint8_t moji : bytes) {
        if (Mode.load() == 1) shown += static_cast<char>(moji);
        if (FRunning.load() && moji == static_cast<std::uint8_t>(kEndOfSequenceMark)) accumFinished = true;
        if (!accumFinished) continue;
        if (!shown.empty() && FHooks.showText) FDispatcher.post([fn = FHooks.showText, text = shown] { fn(text); });
        shown.clear();
        endOfRun();
      }
      if (!shown.empty() && FHooks.showText) FDispatcher.post([fn = FHooks.showText, text = shown] { fn(text); });
      shown.clear();
    }
    // An idle link is waited on, not polled, where the backend can tell
    // when bytes come: at a fast clock a 1 ms poll is next to no wait.
    if (FT_Q == 0 && FDriver.waitForBytes(FHandle, kIdleWaitMs)) continue;
    FStop.sleep(FClock, 1);
  }
  FEnded = true;
}

}  // namespace mirvale
