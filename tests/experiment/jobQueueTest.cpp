// The experiment queue on the virtual spectrometer: jobs run in order and
// save their folders, failed jobs are reported and skipped, Stop and the
// end of the program never leave the queue waiting.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "common/textFile.h"
#include "controllerFixture.h"
#include "common/iniFile.h"
#include "experiment/configuration/configuration.h"
#include "experiment/queue/jobQueue.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

class JobQueueTest : public ControllerTest {
 protected:
  void SetUp() override {
    start();
    ASSERT_TRUE(load(onePulseSource()));
    queue = std::make_unique<TJobQueue>(*controller, dispatcher);
    queue->setIntervalSeconds(1);
  }
  void TearDown() override {
    queue.reset();
    ControllerTest::TearDown();
  }
  // An experiment folder `name` that saves its data at the end of the run.
  std::string experiment(const std::string& name) {
    controller->state().dataFilePath = dir + "/" + name;
    controller->state().dataFileName = name;
    controller->setChecked(TControlId::automaticDataSaveCheckBox, true);
    EXPECT_TRUE(controller->experimentFiles().saveExperimentFolder());
    return dir + "/" + name + "/test.exp";
  }
  bool runQueue() {
    if (!queue->startQueue()) return false;
    return pumpUntil([&] { return !queue->running(); });
  }
  bool saved(const std::string& name) { return fileExists(dir + "/" + name + "/" + name + ".sm2d"); }

  std::unique_ptr<TJobQueue> queue;
};

TEST_F(JobQueueTest, RunsEveryJobAndSavesEachFolder) {
  const std::string a = experiment("a");
  // An arrayed job: `running` drops between its positions, the job goes on.
  linearArray("P1", "5", "1", "3");
  const std::string b = experiment("b");
  queue->addJob(a);
  queue->addJob(b);
  // Rows in the queue are enough to disable the single-run button, even before the queue is
  // started.
  EXPECT_FALSE(controller->control(TControlId::runStopButton).enabled);
  const std::int64_t startMs = clock.nowMs();
  ASSERT_TRUE(runQueue());
  EXPECT_TRUE(saved("a"));
  EXPECT_TRUE(saved("b"));
  EXPECT_EQ(queue->finishedJobs(), 2);
  EXPECT_THAT(queue->failures(), IsEmpty());
  // The 1 by 1 size is only a start: after the parameter file and then the data file are read,
  // there is one FID for each of the three array positions.
  TFID_2D data(1, 1);
  ASSERT_TRUE(data.Readsm2pFile(dir + "/b/b.sm2p"));
  ASSERT_TRUE(data.Readsm2dFile(dir + "/b/b.sm2d"));
  EXPECT_EQ(data.length_2D(), 3u);
  EXPECT_TRUE(queue->runJobEnabled());
  // Three settling waits and the interval before each run.
  EXPECT_GE(clock.nowMs() - startMs, 2 * (6000 + 1000));
  // The last job's folder is the data location now.
  EXPECT_EQ(controller->state().dataFilePath, dir + "/b");
}

// Nobody is there to press Save between two queued jobs: a job whose file
// lacks "Automatic data save" is saved all the same, before the next run
// replaces its data.
TEST_F(JobQueueTest, JobsWithoutAutomaticSaveAreSavedToo) {
  const std::string a = experiment("a"), b = experiment("b");
  for (const std::string& f : {a, b}) {
    TIniFile exp(f);
    exp.writeBool("File", "automaticDataSave", false);
    ASSERT_TRUE(exp.saveToFile());
  }
  queue->addJob(a);
  queue->addJob(b);
  ASSERT_TRUE(runQueue());
  EXPECT_TRUE(saved("a"));
  EXPECT_TRUE(saved("b"));
  EXPECT_EQ(queue->finishedJobs(), 2);
}

TEST_F(JobQueueTest, AFailedJobIsReportedAndTheQueueGoesOn) {
  const std::string a = experiment("a");
  fs::create_directories(dir + "/broken");
  std::ofstream(dir + "/broken/bad.ppg") << "start\nnonsense(\n";
  std::ofstream(dir + "/broken/bad.exp") << "[File]\nPPGFilename=bad.ppg\n";
  std::ofstream(dir + "/broken/escape.exp") << "[File]\nPPGFilename=../test.ppg\n";
  const std::string b = experiment("b");
  for (const std::string& f : {dir + "/missing.exp", dir + "/broken/bad.exp", dir + "/broken/escape.exp"}) {
    SCOPED_TRACE(f);
    view.info.clear();
    queue->clearJobs();
    queue->addJob(a);
    queue->addJob(f);
    queue->addJob(b);
    fs::remove(dir + "/a/a.sm2d");
    fs::remove(dir + "/b/b.sm2d");
    ASSERT_TRUE(runQueue());
    EXPECT_TRUE(saved("a"));
    EXPECT_TRUE(saved("b"));
    EXPECT_EQ(queue->finishedJobs(), 2);
    ASSERT_EQ(queue->failures().size(), 1u);
    EXPECT_THAT(queue->failures()[0], HasSubstr(f));
    EXPECT_THAT(view.info, Contains(HasSubstr("Job 2 (" + f + ") failed: ")));
  }
  EXPECT_THAT(view.info, Contains(HasSubstr("\"../test.ppg\"")));
}

TEST_F(JobQueueTest, StopEndsTheQueueAfterTheRunAndClearIsRefusedMeanwhile) {
  const std::string a = experiment("a"), b = experiment("b");
  queue->addJob(a);
  queue->addJob(b);
  ASSERT_TRUE(queue->startQueue());
  EXPECT_FALSE(queue->runJobEnabled());
  ASSERT_TRUE(pumpUntil([&] { return controller->run().runActive(); }));
  queue->clearJobs();
  queue->selectRow(0);
  queue->moveSelectedRow(1);
  EXPECT_EQ(queue->rows(), (std::vector<std::string>{a, b}));
  controller->run().stopRun();
  ASSERT_TRUE(pumpUntil([&] { return !queue->running(); }));
  EXPECT_TRUE(queue->runJobEnabled());
  EXPECT_FALSE(saved("b"));
  EXPECT_EQ(queue->finishedJobs(), 0);
}

TEST_F(JobQueueTest, ARowAddedWhileTheQueueRunsRunsLast) {
  const std::string a = experiment("a"), b = experiment("b"), c = experiment("c");
  queue->addJob(a);
  queue->addJob(b);
  ASSERT_TRUE(queue->startQueue());
  ASSERT_TRUE(pumpUntil([&] { return controller->run().runActive(); }));
  queue->addJob(c);
  ASSERT_TRUE(pumpUntil([&] { return !queue->running(); }));
  EXPECT_EQ(queue->finishedJobs(), 3);
  EXPECT_EQ(controller->state().dataFilePath, dir + "/c");
  EXPECT_TRUE(saved("c"));
}

TEST_F(JobQueueTest, ExitBetweenTwoJobsAsksAndYesEndsTheQueue) {
  queue->addJob(experiment("a"));
  ASSERT_TRUE(queue->startQueue());
  TIniFile nmrIni;
  TConfiguration config = loadConfiguration(dir + "/nmr.ini", nmrIni, dir + "/");
  auto outcome = TMainController::TShutdown::exitedDuringRun;
  auto exit = [&] { controller->shutDown(config, nmrIni, [&](TMainController::TShutdown o) { outcome = o; }); };
  // The question stays open while the queue takes its first job.
  view.holdAnswers = true;
  exit();
  ASSERT_TRUE(pumpUntil([&] { return queue->selectedRow() == 0; }));
  ASSERT_FALSE(controller->state().running);
  view.pending(false);
  EXPECT_EQ(outcome, TMainController::TShutdown::cancelled);
  EXPECT_THAT(view.questions, ElementsAre("The experiment queue is still running. Exit anyway?"));
  EXPECT_TRUE(queue->running());
  // Yes before the job is loaded: the queue loads and sends nothing more (a
  // transfer on the closed link would have said so).
  exit();
  ASSERT_FALSE(controller->state().running);
  view.pending(true);
  EXPECT_EQ(outcome, TMainController::TShutdown::exited);
  ASSERT_TRUE(pumpUntil([&] { return !queue->running(); }));
  EXPECT_THAT(view.messages, IsEmpty());
  EXPECT_FALSE(controller->run().runActive());
  EXPECT_TRUE(fileExists(dir + "/nmr.ini"));
}

TEST_F(JobQueueTest, DestroyingARunningQueueDoesNotWaitForTheMainThread) {
  queue->addJob(experiment("a"));
  ASSERT_TRUE(queue->startQueue());
  ASSERT_TRUE(pumpUntil([&] { return controller->run().runActive(); }));
  // The queue now waits for the end of the run, which needs this thread.
  queue.reset();
  EXPECT_FALSE(controller->state().jobRunning);
  ASSERT_TRUE(pumpUntil([&] { return !controller->run().runActive(); }));
}

// The queue's waits are timed steps of the dispatcher: on a clock that
// stands still nothing happens, and each step comes exactly when its wait
// is over. Jobs that cannot be loaded take the queue through every wait
// but the run's.
TEST(JobQueueSteps, EachWaitIsATimedStepOnTheClock) {
  TManualClock clock;
  TQueueDispatcher dispatcher(clock);
  TRecordingView view;
  TIniFile sample;
  auto driver = createSimDriver(readSimConfig(sample), &clock);
  TUSBLink link(*driver, view);
  TMainController controller(view, link, dispatcher, clock);
  TJobQueue queue(controller, dispatcher);
  queue.setIntervalSeconds(1);
  const std::string missing = std::filesystem::temp_directory_path() / "mirvale_no_such_folder" / "job.exp";
  queue.addJob(missing);
  queue.addJob(missing);
  ASSERT_TRUE(queue.startQueue());
  // Clock ms from the start, and what has happened by then.
  const struct {
    std::int64_t atMs;
    int selected;
    std::size_t failures;
    bool running;
  } timeline[] = {
      {0, -1, 0, true},      {1999, -1, 0, true},   {2000, 0, 0, true},   {5999, 0, 0, true},
      {6000, 0, 1, true},    {7999, 0, 1, true},    {8000, 1, 1, true},   {11999, 1, 1, true},
      {12000, 1, 2, false},
  };
  std::int64_t now = 0;
  for (const auto& t : timeline) {
    SCOPED_TRACE(t.atMs);
    // A millisecond at a time, each with the steps that fall due then and
    // those they post, as the event loop runs them.
    for (; now < t.atMs; ++now) {
      clock.advance(1);
      while (dispatcher.processPending() > 0) {
      }
    }
    EXPECT_EQ(queue.selectedRow(), t.selected);
    EXPECT_EQ(queue.failures().size(), t.failures);
    EXPECT_EQ(queue.running(), t.running);
  }
  EXPECT_TRUE(queue.runJobEnabled());
  EXPECT_THAT(view.info, Contains("Job 2 (" + missing + ") failed: File does not exist."));
}

TEST_F(JobQueueTest, DeleteMovesTheSelectionUp) {
  struct TCase {
    int rows, selected;
    std::vector<std::string> left;
    int selectedAfter;
  };
  for (const TCase& c : std::vector<TCase>{{3, 1, {"0", "2"}, 0},
                                           {3, 0, {"1", "2"}, 0},
                                           {3, 2, {"0", "1"}, 1},
                                           {1, 0, {}, -1},
                                           {2, -1, {"0", "1"}, -1}}) {
    SCOPED_TRACE(std::to_string(c.rows) + "/" + std::to_string(c.selected));
    queue->clearJobs();
    for (int k = 0; k < c.rows; ++k) queue->addJob(std::to_string(k));
    queue->selectRow(c.selected);
    queue->deleteSelectedRow();
    EXPECT_EQ(queue->rows(), c.left);
    EXPECT_EQ(queue->selectedRow(), c.selectedAfter);
  }
  queue->clearJobs();
  EXPECT_TRUE(controller->control(TControlId::runStopButton).enabled);
  EXPECT_FALSE(queue->startQueue());
}

TEST_F(JobQueueTest, MoveUpAndDownSwapTheSelectedRowWithItsNeighbour) {
  struct TCase {
    int selected, step;
    std::vector<std::string> after;
    int selectedAfter;
  };
  for (const TCase& c : std::vector<TCase>{{1, -1, {"1", "0", "2"}, 0},
                                           {1, 1, {"0", "2", "1"}, 2},
                                           {0, -1, {"0", "1", "2"}, 0},
                                           {2, 1, {"0", "1", "2"}, 2},
                                           {-1, 1, {"0", "1", "2"}, -1}}) {
    SCOPED_TRACE(std::to_string(c.selected) + " by " + std::to_string(c.step));
    queue->clearJobs();
    for (int k = 0; k < 3; ++k) queue->addJob(std::to_string(k));
    queue->selectRow(c.selected);
    queue->moveSelectedRow(c.step);
    EXPECT_EQ(queue->rows(), c.after);
    EXPECT_EQ(queue->selectedRow(), c.selectedAfter);
  }
}

}  // namespace
