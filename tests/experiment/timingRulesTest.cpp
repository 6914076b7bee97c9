// The controller's timing rules on a clock that moves only when the test
// moves it: repaints at most every 33 ms, the programmer's 100 ms after a
// changed value and 200 ms after an array position's values, the 100 ms
// before a run starts and after a stop, and the acquisition phase's steps.
// Each rule is measured to the millisecond, so a changed wait fails.
#include <gmock/gmock.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "controllerFixture.h"
#include "twoChannelDriver.h"
#include "link/receiverCommands.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

constexpr TFTHandle kA = kChannelA, kB = kChannelB;

// Two instruments that take every byte and answer nothing but the end
// marks a test gives; each write is kept with the clock time it was made at.
class TQuietInstruments : public TTwoChannelInstruments {
 public:
  explicit TQuietInstruments(TClock& clock) : FClock(clock) {}
  std::string name() const override { return "quiet"; }
  std::string summary() const override { return "instruments that never answer"; }
  TFTStatus write(TFTHandle handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override {
    written = count;
    std::lock_guard<std::mutex> lock(FMutex);
    writes.push_back({handle, std::string(reinterpret_cast<const char*>(bytes), count), FClock.nowMs()});
    return ftOk;
  }
  TFTStatus read(TFTHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    std::lock_guard<std::mutex> lock(FMutex);
    got = 0;
    while (handle == kA && got < count && FEndMarks > 0) {
      buffer[got++] = '*';
      --FEndMarks;
    }
    return ftOk;
  }
  TFTStatus queueStatus(TFTHandle handle, std::uint32_t& waiting) override {
    std::lock_guard<std::mutex> lock(FMutex);
    waiting = handle == kA ? static_cast<std::uint32_t>(FEndMarks) : 0;
    return ftOk;
  }
  // The pulse programmer's end-of-sequence mark, "*".
  void endMark() {
    std::lock_guard<std::mutex> lock(FMutex);
    ++FEndMarks;
  }
  struct TWrite {
    TFTHandle handle;
    std::string bytes;
    std::int64_t atMs;
  };
  // The clock time of the last write of `bytes` to `handle`; -1 for none.
  std::int64_t lastWriteMs(TFTHandle handle, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(FMutex);
    std::int64_t at = -1;
    for (const TWrite& w : writes)
      if (w.handle == handle && w.bytes == bytes) at = w.atMs;
    return at;
  }
  std::vector<TWrite> writes;

 private:
  TClock& FClock;
  std::mutex FMutex;
  int FEndMarks = 0;
};

class TimingRules : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    dir = (std::filesystem::temp_directory_path() /
           ("mirvale_timing_" + std::to_string(::getpid()) + "_" + std::to_string(serial++)))
              .string();
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::string(MIRVALE_SOURCE_DIR) + "/examples/gates.ini", dir + "/gates.ini",
                               std::filesystem::copy_options::overwrite_existing);
    link = std::make_unique<TUSBLink>(driver, view);
    ASSERT_TRUE(link->openUSBDevices());
    controller = std::make_unique<TMainController>(view, *link, dispatcher, clock);
    controller->now = [] { return TDateTime{2014, 6, 6, 7, 54, 3}; };
  }
  void TearDown() override {
    endWithClockMoving(clock, [this] {
      controller.reset();
      link.reset();
    });
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Runs every step that is due now.
  void runDue() {
    while (dispatcher.processPending() > 0) {
    }
  }
  // Moves the clock on 1 ms at a time, running what falls due, until pred
  // holds; gives the clock time then, or -1 when limitMs passed first.
  std::int64_t stepUntil(const std::function<bool()>& pred, std::int64_t limitMs = 600000) {
    const std::int64_t end = clock.nowMs() + limitMs;
    runDue();
    while (!pred()) {
      if (clock.nowMs() >= end) return -1;
      clock.advance(1);
      runDue();
    }
    return clock.nowMs();
  }
  bool idle() { return stepUntil([&] { return !controller->busy(); }) >= 0; }
  // Waits (in real time, the clock standing) until no receive thread is at
  // work, running what the threads hand over meanwhile.
  bool workersDone() {
    const std::int64_t deadline = systemClock().nowMs() + 60000;
    while (controller->run().acquisitionActive()) {
      if (systemClock().nowMs() > deadline) return false;
      dispatcher.waitAndProcess(1);
    }
    return true;
  }
  bool load(const std::string& source) {
    const std::string file = dir + "/test.ppg";
    std::ofstream(file) << source;
    auto ppg = std::make_unique<TnmrPPG>(3, file);
    if (ppg->loadFromFile(file) != 0) return false;
    ppg->compile();
    if (!ppg->compiled) return false;
    controller->run().installCompiledProgram(std::move(ppg));
    controller->run().transferProgram();
    return idle();
  }
  bool logged(const std::string& text) {
    for (const std::string& line : view.info)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  TManualClock clock;
  TQueueDispatcher dispatcher{clock};
  TRecordingView view;
  TQuietInstruments driver{clock};
  std::unique_ptr<TUSBLink> link;
  std::unique_ptr<TMainController> controller;
  std::string dir;
};

// A data set of one FID whose point k is (k + 1, 0).
std::shared_ptr<TFID_2D> rampData() {
  auto data = std::make_shared<TFID_2D>(10, 8);
  data->add();
  for (std::uint32_t k = 0; k < 8; ++k) data->FID(0).real.sig[k] = static_cast<float>(k + 1);
  return data;
}

TEST_F(TimingRules, RepaintsComeAtMostEvery33Milliseconds) {
  controller->state().acqData = rampData();
  // The first request is painted at once.
  controller->options().stepAcqPhase(true);
  runDue();
  ASSERT_EQ(view.redrawn.size(), 1u);
  const std::int64_t first = clock.nowMs();
  // Requests within the next 33 ms become one repaint, 33 ms after the first.
  for (int k = 0; k < 5; ++k) {
    clock.advance(5);
    controller->options().stepAcqPhase(true);
    runDue();
  }
  EXPECT_EQ(stepUntil([&] { return view.redrawn.size() == 2; }), first + 33);
  clock.advance(200);
  runDue();
  EXPECT_EQ(view.redrawn.size(), 2u);
  // Long after the last repaint a request is painted at once again.
  controller->options().stepAcqPhase(false);
  runDue();
  EXPECT_EQ(view.redrawn.size(), 3u);
}

// "Acq Phase" steps by 10 degrees within -360 … 360 and turns the data by
// each step: point k, (k + 1, 0) at first, is (k + 1)(cos φ, sin φ).
TEST_F(TimingRules, AcqPhaseStepsTurnTheDataByTenDegrees) {
  controller->state().acqData = rampData();
  struct TCase {
    int clicks;  // up when positive
    const char* text;
    double degrees;
  };
  const TCase cases[] = {{1, "10", 10}, {8, "90", 90}, {-12, "-30", -30}, {40, "360", 360}, {-80, "-360", -360}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    for (int k = 0; k < std::abs(c.clicks); ++k) controller->options().stepAcqPhase(c.clicks > 0);
    EXPECT_EQ(controller->control(TControlId::AcqPhaseEdit).text, c.text);
    const TFID& f = controller->state().acqData->FID(0);
    const double phi = c.degrees * std::acos(-1.0) / 180;
    for (std::uint32_t k = 0; k < 8; ++k) {
      EXPECT_NEAR(f.real.sig[k], (k + 1) * std::cos(phi), 1e-4) << k;
      EXPECT_NEAR(f.imag.sig[k], (k + 1) * std::sin(phi), 1e-4) << k;
    }
  }
}

// After a changed value has gone out, the programmer is given 100 ms before
// the next command.
TEST_F(TimingRules, AChangedValueIsGiven100Milliseconds) {
  ASSERT_TRUE(load(onePulseSource()));
  const int row = controller->state().ppg->Variables.index("P1");
  controller->variables().setValue(row, TUnitOfTime::microSeconds, 7);
  const std::int64_t sent = stepUntil([&] { return !controller->state().lineTransferBusy; });
  ASSERT_GE(sent, 0);
  EXPECT_EQ(stepUntil([&] { return !controller->busy(); }), sent + 100);
}

// A run starts the instruments 100 ms after the receiver has been
// configured; Stop waits 100 ms for the instruments before it reports.
TEST_F(TimingRules, RunStartAndStopWait100Milliseconds) {
  ASSERT_TRUE(load(onePulseSource()));
  ASSERT_TRUE(controller->run().startRun());
  ASSERT_GE(stepUntil([&] { return driver.lastWriteMs(kA, "G\r") >= 0; }), 0);
  const std::int64_t started = driver.lastWriteMs(kA, "G\r");
  // The receiver's last command ends with the next-to-last CR before the
  // start (the last one ends the clean-up of its buffer); its answer time
  // follows, then the 100 ms.
  std::vector<std::int64_t> returns;
  for (const auto& w : driver.writes)
    if (w.handle == kB && w.atMs <= started && !w.bytes.empty() && w.bytes.back() == '\r' && w.bytes != "G\r")
      returns.push_back(w.atMs);
  ASSERT_GE(returns.size(), 2u);
  EXPECT_EQ(started - returns[returns.size() - 2], kReceiverAnswerWaitMs + 100);
  const std::int64_t stop = started + 50;
  stepUntil([&] { return clock.nowMs() >= stop; });
  controller->run().stopRun();
  // The receive thread ends on the stop without the clock moving; the 100 ms
  // are then the controller's own.
  ASSERT_TRUE(workersDone());
  EXPECT_EQ(stepUntil([&] { return logged("Sequence aborted ("); }) - stop, 100);
}

// At each later position of an arrayed run the values go out, the
// programmer has its 100 ms after each, and 200 ms more before the next
// acquisition starts.
TEST_F(TimingRules, ArrayPositionsWait200MillisecondsAfterTheirValues) {
  ASSERT_TRUE(load(onePulseSource(1)));
  controller->run().enableArrays(true);
  const auto& items = controller->control(TControlId::variableComboBox).items;
  const auto at = std::find(items.begin(), items.end(), "P1");
  ASSERT_NE(at, items.end());
  controller->run().chooseVariableToArray(static_cast<int>(at - items.begin()));
  controller->run().chooseArrayKind(0);
  controller->run().setArrayField(TControlId::initialValueEdit, "5");
  controller->run().setArrayField(TControlId::incrementEdit, "1");
  controller->run().setArrayField(TControlId::arrayLengthEdit, "3");
  controller->run().setArrayUnit(TControlId::initialUnitBox, static_cast<int>(TUnitOfTime::microSeconds));
  controller->run().setArrayUnit(TControlId::incrementUnitBox, static_cast<int>(TUnitOfTime::microSeconds));
  controller->run().applyLinearArray();
  ASSERT_EQ(controller->state().ppg->Variables.NOfArray(), 1) << ::testing::PrintToString(view.messages);
  ASSERT_TRUE(idle());
  ASSERT_TRUE(controller->run().startRun());
  ASSERT_GE(stepUntil([&] { return driver.lastWriteMs(kB, "G\r") >= 0; }), 0);
  // The end mark of position 1.
  driver.endMark();
  const TVariable& p1 = *controller->state().ppg->Variables.find("P1");
  const std::int64_t valuesSent =
      stepUntil([&] { return p1.Value == 6 && !controller->state().lineTransferBusy; });
  ASSERT_GE(valuesSent, 0);
  EXPECT_EQ(stepUntil([&] { return logged("Array (2/3) started at "); }), valuesSent + 100 + 200);

  controller->run().stopRun();
  ASSERT_TRUE(idle());
}

}  // namespace
