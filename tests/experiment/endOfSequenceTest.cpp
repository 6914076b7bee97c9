// The end of a short sequence. The pulse programmer's end mark and the
// receiver's data come on two channels that are not in step: the mark can
// reach the host before the last transfer, and on a loaded machine before
// the main thread has even gone on from the start commands. The data must
// end up in the data set all the same.
//
// The instruments are scripted: the moment the receiver gets "G", the
// sequence is over and its mark waits on channel A; the receiver's one
// transfer shows on channel B only at the second look at that queue after
// the host has read the mark. Time is a manual clock that moves only when
// the main thread has nothing to do.
#include <gmock/gmock.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "controllerFixture.h"
#include "twoChannelDriver.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr TFTHandle kA = kChannelA, kB = kChannelB;
constexpr std::uint32_t kAL = 8;
// Only a hung test waits this long.
constexpr int kSafetyMs = 60000;

// Counts what worker threads hand to the main thread once `idle` holds.
class TWatchedDispatcher : public TQueueDispatcher {
 public:
  explicit TWatchedDispatcher(TClock& clock) : TQueueDispatcher(clock) {}
  void post(std::function<void()> fn) override {
    const bool fromWorker = !isMainThread();
    TQueueDispatcher::post(std::move(fn));
    if (!fromWorker) return;
    std::lock_guard<std::mutex> lock(mutex);
    if (idle && idle()) ++postsWhileIdle;
    changed.notify_all();
  }
  std::function<bool()> idle;
  std::mutex mutex;
  std::condition_variable changed;
  int postsWhileIdle = 0;
};

class TScriptedInstruments : public TTwoChannelInstruments {
 public:
  explicit TScriptedInstruments(TManualClock& clock) : FClock(clock) {}
  std::string name() const override { return "script"; }
  std::string summary() const override { return "scripted instruments"; }
  TFTStatus write(TFTHandle handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override {
    written = count;
    if (handle == kB && std::string(reinterpret_cast<const char*>(bytes), count) == "G\r") started();
    return ftOk;
  }
  TFTStatus read(TFTHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    std::lock_guard<std::mutex> lock(FMutex);
    std::deque<std::uint8_t>& q = handle == kA ? FToHostA : FToHostB;
    got = 0;
    while (got < count && !q.empty()) {
      buffer[got] = q.front();
      q.pop_front();
      if (handle == kA && buffer[got] == '*') FMarkRead = true;
      ++got;
    }
    FChanged.notify_all();
    return ftOk;
  }
  TFTStatus queueStatus(TFTHandle handle, std::uint32_t& waiting) override {
    std::lock_guard<std::mutex> lock(FMutex);
    if (handle == kA) {
      ++FLooksAtA;
      waiting = static_cast<std::uint32_t>(FToHostA.size());
    } else {
      // The transfer is on its way when the mark has been read, and
      // arrives by the second look.
      if (FMarkRead && !FTransfer.empty() && ++FLooksAtBAfterMark >= 2) {
        FToHostB.insert(FToHostB.end(), FTransfer.begin(), FTransfer.end());
        FTransfer.clear();
      }
      waiting = static_cast<std::uint32_t>(FToHostB.size());
    }
    FChanged.notify_all();
    return ftOk;
  }

  // Runs on the main thread inside the receiver's "G": the mark is queued,
  // and with holdStart the start goes on only once the terminal reader has
  // read the mark and handed the end over (or found a receive thread to
  // tell), as a main thread held up by the machine's load would.
  std::function<void()> afterMark;

 private:
  void started() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FToHostA.push_back('*');
      FTransfer.clear();
      for (std::uint32_t k = 0; k < kAL; ++k)
        for (std::int32_t v : {static_cast<std::int32_t>(1000 * (k + 1)), static_cast<std::int32_t>(-500 * (k + 1))})
          for (int shift : {24, 16, 8, 0}) FTransfer.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> shift));
    }
    if (!afterMark) return;
    // The reader looks at its queue once a millisecond: the clock is moved
    // on until it has taken the mark.
    std::unique_lock<std::mutex> lock(FMutex);
    while (!FMarkRead) {
      const int looks = FLooksAtA;
      lock.unlock();
      FClock.advance(1);
      lock.lock();
      if (!FChanged.wait_for(lock, std::chrono::milliseconds(kSafetyMs), [&] { return FMarkRead || FLooksAtA > looks; }))
        return;
    }
    lock.unlock();
    afterMark();
  }

  TManualClock& FClock;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::uint8_t> FToHostA, FToHostB;
  std::vector<std::uint8_t> FTransfer;
  bool FMarkRead = false;
  int FLooksAtA = 0;
  int FLooksAtBAfterMark = 0;
};

class EndOfSequenceTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dir = (std::filesystem::temp_directory_path() / ("mirvale_endOfSequence_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(MIRVALE_SOURCE_DIR) + "/examples/gates.ini", dir + "/gates.ini",
                               std::filesystem::copy_options::overwrite_existing);
    link = std::make_unique<TUSBLink>(driver, view);
    ASSERT_TRUE(link->openUSBDevices());
    controller = std::make_unique<TMainController>(view, *link, dispatcher, clock);
    controller->now = [] { return TDateTime{2014, 6, 6, 7, 54, 3}; };
    {
      std::lock_guard<std::mutex> lock(dispatcher.mutex);
      dispatcher.idle = [this] { return !controller->state().running; };
    }
    const std::string file = dir + "/short.ppg";
    std::ofstream(file) << onePulseSource(1, kAL);
    auto ppg = std::make_unique<TnmrPPG>(3, file);
    ASSERT_EQ(ppg->loadFromFile(file), 0);
    ppg->compile();
    ASSERT_TRUE(ppg->compiled && !ppg->erra);
    controller->run().installCompiledProgram(std::move(ppg));
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(dispatcher.mutex);
      dispatcher.idle = nullptr;
    }
    // The readers sleep on the clock: it keeps moving until they have ended.
    endWithClockMoving(clock, [this] {
      controller.reset();
      link.reset();
    });
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Runs what is due; when nothing is, moves the clock on by 1 ms.
  bool pumpUntil(const std::function<bool()>& pred) {
    const std::int64_t deadline = systemClock().nowMs() + kSafetyMs;
    while (!pred()) {
      if (systemClock().nowMs() > deadline) return false;
      if (dispatcher.processPending() > 0) continue;
      clock.advance(1);
      std::this_thread::yield();
    }
    return true;
  }
  bool endHandedOverOrReceiverThere() {
    std::unique_lock<std::mutex> lock(dispatcher.mutex);
    return dispatcher.changed.wait_for(lock, std::chrono::milliseconds(kSafetyMs), [&] {
      return dispatcher.postsWhileIdle > 0 || controller->run().acquisitionActive();
    });
  }

  TManualClock clock;
  TWatchedDispatcher dispatcher{clock};
  TRecordingView view;
  TScriptedInstruments driver{clock};
  std::unique_ptr<TUSBLink> link;
  std::unique_ptr<TMainController> controller;
  std::string dir;
};

TEST_P(EndOfSequenceTest, DataThatFollowTheEndMarkAreKept) {
  const bool holdStart = GetParam();
  if (holdStart) driver.afterMark = [this] { ASSERT_TRUE(endHandedOverOrReceiverThere()); };
  ASSERT_TRUE(controller->run().startRun());
  ASSERT_TRUE(pumpUntil([&] { return !controller->run().runActive() && !controller->busy(); }));
  const TFID& f = controller->state().acqData->FID(0);
  ASSERT_NE(f.real.sig[0], 0) << "the transfer was lost";
  for (std::uint32_t k = 0; k < kAL; ++k) {
    EXPECT_DOUBLE_EQ(f.real.sig[k], f.real.sig[0] * (k + 1)) << k;
    EXPECT_DOUBLE_EQ(f.imag.sig[k], -f.real.sig[0] * (k + 1) / 2) << k;
  }
  EXPECT_EQ(f.actualNA, 1);
  EXPECT_THAT(view.info, Contains("Sequence FINISHED at 2014/6/6 7:54:3."));
  EXPECT_THAT(view.info, Not(Contains(HasSubstr("Garbage data"))));
}

INSTANTIATE_TEST_SUITE_P(Starts, EndOfSequenceTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "MainThreadHeldUp" : "MainThreadOnTime";
                         });

}  // namespace
