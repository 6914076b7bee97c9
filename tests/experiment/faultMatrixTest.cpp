// Every fault the virtual spectrometer can show, during a single run, an
// arrayed run and a queued run: the run ends with its message and status,
// what was acquired is kept (and saved when the run finished), nothing
// waits for ever, and the next run goes through at once.
#include <gmock/gmock.h>

#include <filesystem>

#include "common/textFile.h"
#include "controllerFixture.h"
#include "experiment/queue/jobQueue.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

constexpr const char* kFinished = "Sequence FINISHED at 2014/6/6 7:54:3.";
constexpr const char* kLost = "The spectrometer does not answer any more: the USB connection has been closed.";
constexpr const char* kNotOpen = "Cannot run, because the USB communication with the spectrometer is not open.";
// NA 4, one transfer per scan; an arrayed run has three positions.
constexpr int kNA = 4;

enum class TRunKind { single, arrayed, queued, queuedArrayed };

struct TFaultCase {
  const char* name;
  TRunKind kind;
  std::string faults;  // the [FAULTS] lines
  // A line of the log the fault leaves behind (its start), "" for none.
  std::string reported;
  // Scans each FID of the data set holds at the end.
  std::vector<int> scans;
  // The devices vanish: the run is aborted, the link closed.
  bool lost = false;
  // The link is closed before the run: nothing starts.
  bool closed = false;
};

void PrintTo(const TFaultCase& c, std::ostream* os) { *os << c.name; }

bool arrayed(TRunKind k) { return k == TRunKind::arrayed || k == TRunKind::queuedArrayed; }
bool queued(TRunKind k) { return k == TRunKind::queued || k == TRunKind::queuedArrayed; }

const std::vector<int> kWhole = {kNA}, kWholeArray = {kNA, kNA, kNA};

const TFaultCase kCases[] = {
    {"SingleGarbage", TRunKind::single, "garbageBytes=100", "Garbage data in the buffer discarded (100/100).", kWhole},
    {"SingleStallFirst", TRunKind::single, "stallTransfer=1\nstallAfterPoints=20",
     "The transfer of scan 1 was incomplete (20 of 64 points received).", kWhole},
    {"SingleStallMiddle", TRunKind::single, "stallTransfer=2",
     "The transfer of scan 2 was incomplete (32 of 64 points received).", kWhole},
    {"SingleStallLast", TRunKind::single, "stallTransfer=4\nstallAfterPoints=63",
     "The transfer of scan 4 was incomplete (63 of 64 points received).", kWhole},
    {"SingleNeverStarts", TRunKind::single, "stallTransfer=3\nstallAfterPoints=0",
     "The receiver sent no data for scan 3 within ", kWhole},
    {"SingleVanish", TRunKind::single, "vanishAfterScans=2", "", {2}, true},
    {"SingleLinkClosed", TRunKind::single, "", "", {}, false, true},
    {"ArrayGarbage", TRunKind::arrayed, "garbageBytes=100", "Garbage data in the buffer discarded (100/100).",
     kWholeArray},
    {"ArrayStallFirstOfSecondPosition", TRunKind::arrayed, "stallTransfer=5\nstallAfterPoints=20",
     "The transfer of scan 1 was incomplete (20 of 64 points received).", kWholeArray},
    {"ArrayStallLast", TRunKind::arrayed, "stallTransfer=12",
     "The transfer of scan 4 was incomplete (32 of 64 points received).", kWholeArray},
    {"ArrayNeverStarts", TRunKind::arrayed, "stallTransfer=6\nstallAfterPoints=0",
     "The receiver sent no data for scan 2 within ", kWholeArray},
    {"ArrayVanishInSecondPosition", TRunKind::arrayed, "vanishAfterScans=6", "", {kNA, 2}, true},
    {"QueuedGarbage", TRunKind::queued, "garbageBytes=100", "Garbage data in the buffer discarded (100/100).", kWhole},
    {"QueuedStallMiddle", TRunKind::queued, "stallTransfer=2",
     "The transfer of scan 2 was incomplete (32 of 64 points received).", kWhole},
    {"QueuedNeverStarts", TRunKind::queued, "stallTransfer=1\nstallAfterPoints=0",
     "The receiver sent no data for scan 1 within ", kWhole},
    {"QueuedVanish", TRunKind::queued, "vanishAfterScans=3", "", {3}, true},
    {"QueuedLinkClosed", TRunKind::queued, "", "", {}, false, true},
    {"QueuedArrayStallMiddle", TRunKind::queuedArrayed, "stallTransfer=7",
     "The transfer of scan 3 was incomplete (32 of 64 points received).", kWholeArray},
    {"QueuedArrayVanish", TRunKind::queuedArrayed, "vanishAfterScans=9", "", {kNA, kNA, 1}, true},
};

class FaultMatrixTest : public ControllerTest, public ::testing::WithParamInterface<TFaultCase> {
 protected:
  void TearDown() override {
    queue.reset();
    ControllerTest::TearDown();
  }
  std::string dataFile() const { return dir + "/run/run.sm2d"; }
  // The run as the case asks for it, up to its end (and the queue's).
  void runCase(const TFaultCase& c) {
    if (arrayed(c.kind)) linearArray("P1", "2", "3", "3");
    controller->state().dataFilePath = dir + "/run";
    controller->state().dataFileName = "run";
    controller->setChecked(TControlId::automaticDataSaveCheckBox, true);
    if (c.closed) link->closeUSBDevices();
    view.info.clear();
    view.messages.clear();
    if (!queued(c.kind)) {
      if (c.closed) {
        EXPECT_FALSE(controller->run().startRun());
        return;
      }
      ASSERT_TRUE(controller->run().startRun());
      ASSERT_TRUE(pumpUntil([&] { return !controller->run().runActive() && !controller->busy(); }));
      return;
    }
    ASSERT_TRUE(controller->experimentFiles().saveExperimentFolder());
    std::filesystem::remove(dataFile());
    queue = std::make_unique<TJobQueue>(*controller, dispatcher);
    queue->setIntervalSeconds(1);
    queue->addJob(dir + "/run/test.exp");
    ASSERT_TRUE(queue->startQueue());
    ASSERT_TRUE(pumpUntil([&] { return !queue->running() && !controller->run().runActive() && !controller->busy(); }));
  }

  std::unique_ptr<TJobQueue> queue;
};

TEST_P(FaultMatrixTest, TheRunEndsKeepsItsDataAndTheNextRunGoesThrough) {
  const TFaultCase& c = GetParam();
  start(c.faults.empty() ? "" : "[FAULTS]\n" + c.faults + "\n");
  ASSERT_TRUE(load(onePulseSource(kNA)));
  runCase(c);
  if (HasFatalFailure()) return;
  std::vector<std::string> log;
  for (const auto& l : view.info)
    if (!l.empty()) log.push_back(l);

  // Its end, its message and the state of the controls.
  EXPECT_FALSE(controller->state().running);
  EXPECT_FALSE(controller->run().runActive());
  EXPECT_EQ(controller->control(TControlId::runStopButton).caption, "Run");
  EXPECT_EQ(controller->state().arrayStep, 1);
  if (arrayed(c.kind)) {
    EXPECT_EQ(variable("P1").Value, 2) << "the array is back at its first value";
  }
  if (queued(c.kind)) {
    EXPECT_TRUE(queue->runJobEnabled());
    EXPECT_EQ(queue->finishedJobs(), c.lost || c.closed ? 0 : 1);
    if (c.closed) {
      EXPECT_THAT(queue->failures(), ElementsAre(HasSubstr("the run did not start.")));
    }
  }
  if (c.closed) {
    EXPECT_THAT(view.messages, Contains(kNotOpen));
    EXPECT_THAT(log, ::testing::Not(Contains(StartsWith("Sequence started"))));
  } else if (c.lost) {
    EXPECT_THAT(view.messages, Contains(kLost));
    EXPECT_FALSE(link->usbOpen());
    EXPECT_THAT(log, Contains(StartsWith("Sequence aborted (")));
    // A queue cannot go on without the spectrometer.
    if (queued(c.kind)) {
      EXPECT_THAT(log.back(), HasSubstr(") failed: the run was stopped."));
    }
  } else {
    // The save follows the end of the sequence.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], kFinished);
    EXPECT_THAT(log.back(), StartsWith("\"run\" saved at "));
    EXPECT_THAT(view.messages, ::testing::IsEmpty());
  }
  if (!c.reported.empty()) {
    EXPECT_THAT(log, Contains(StartsWith(c.reported)));
  }

  // What was acquired is there, every FID with the scans it got; a run
  // that finished has saved it.
  if (!c.closed) {
    ASSERT_EQ(acq().length_2D(), c.scans.size());
    for (std::uint32_t f = 0; f < acq().length_2D(); ++f) {
      EXPECT_EQ(acq().FID(f).actualNA, c.scans[f]) << "FID " << f;
      EXPECT_GT(acq().FID(f).abs.sig[0], 0) << "FID " << f;
    }
  }
  const bool finished = !c.lost && !c.closed;
  EXPECT_EQ(fileExists(dataFile()), finished);
  if (finished) {
    TFID_2D saved(1, 1);
    ASSERT_TRUE(saved.Readsm2pFile(dir + "/run/run.sm2p"));
    ASSERT_TRUE(saved.Readsm2dFile(dataFile()));
    ASSERT_EQ(saved.length_2D(), acq().length_2D());
    for (std::uint32_t f = 0; f < saved.length_2D(); ++f)
      EXPECT_NEAR(saved.FID(f).real.sig[0], acq().FID(f).real.sig[0], 1e-6 * std::abs(acq().FID(f).real.sig[0]));
  }

  // The next run goes through at once (the link opened again first; its
  // TRANSFER ends the array).
  if (!link->usbOpen()) {
    driver->spectrometer().replug();
    ASSERT_TRUE(link->openUSBDevices());
    controller->run().transferProgram();
    ASSERT_TRUE(pumpIdle());
  }
  view.info.clear();
  ASSERT_TRUE(runToEnd());
  EXPECT_THAT(view.info, Contains(kFinished));
  EXPECT_EQ(acq().length_2D(), arrayed(c.kind) && !c.lost ? 3u : 1u);

  EXPECT_GT(acq().FID(0).abs.sig[0], 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrixTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TFaultCase>& info) { return info.param.name; });

}  // namespace
