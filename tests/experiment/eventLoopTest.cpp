// The controller never holds the main thread: line transfers, receiver
// answers and settling times are steps of the event loop, Stop is heard
// while a run starts, a question changes nothing before its answer, and
// the plot's repaints are merged.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "controllerFixture.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

TEST_F(ControllerTest, TransferGoesOutLineByLineWhileTheLoopKeepsTurning) {
  start();
  ASSERT_TRUE(compile(onePulseSource()));
  pumpIdle();
  driver->takeLines();
  std::size_t total = 1;  // the closing "CH1"
  for (int c = 1; c <= 3; ++c) total += 1 + controller->state().ppg->table(c).compiledPPG.size();

  controller->run().transferProgram();
  // The click returns with the first line sent and the rest to come.
  EXPECT_TRUE(controller->busy());
  EXPECT_TRUE(controller->control(TControlId::USBTxProgressBar).visible);
  EXPECT_FALSE(controller->control(TControlId::runStopButton).enabled);
  std::size_t sent = driver->takeLines().size();
  EXPECT_LT(sent, total);

  bool ranDuringTransfer = false;
  dispatcher.post([&] { ranDuringTransfer = controller->busy(); });
  int lastPosition = -1;
  bool forward = true;
  while (controller->busy()) {
    dispatcher.waitAndProcess(1);
    const int position = controller->control(TControlId::USBTxProgressBar).position;
    forward = forward && position >= lastPosition;
    lastPosition = position;
    sent += driver->takeLines().size();
  }
  EXPECT_TRUE(ranDuringTransfer);
  EXPECT_TRUE(forward);
  EXPECT_EQ(lastPosition, static_cast<int>(total) - 1);
  EXPECT_EQ(sent, total);
  EXPECT_FALSE(controller->control(TControlId::USBTxProgressBar).visible);
  EXPECT_TRUE(controller->control(TControlId::runStopButton).enabled);
}

TEST_F(ControllerTest, StopWhileTheRunStartsNeverStartsTheInstruments) {
  start();
  ASSERT_TRUE(load(onePulseSource(4)));
  driver->takeLines(true);
  ASSERT_TRUE(controller->run().startRun());
  // The receiver is still being configured.
  EXPECT_TRUE(controller->busy());
  EXPECT_TRUE(controller->run().runActive());
  controller->run().runOrStop();
  pumpIdle();
  EXPECT_FALSE(controller->run().runActive());
  EXPECT_THAT(driver->takeLines(true), Not(Contains("G")));
  EXPECT_THAT(driver->takeLines(), Not(Contains("G")));
  EXPECT_THAT(view.info.back(), HasSubstr("Sequence aborted ("));
  // And the next run goes through.
  ASSERT_TRUE(runToEnd());
  EXPECT_THAT(view.info.back(), HasSubstr("Sequence FINISHED at "));
}

TEST_F(ControllerTest, OverwriteQuestionChangesNothingUntilItIsAnswered) {
  start();
  ASSERT_TRUE(load(onePulseSource(1)));
  controller->state().dataFilePath = dir + "/run7";
  controller->state().dataFileName = "run7";
  std::filesystem::create_directories(dir + "/run7");
  std::ofstream(dir + "/run7/run7.sm2d") << "x";
  controller->setChecked(TControlId::automaticDataSaveCheckBox, true);
  controller->run().saveExperiment = [] {};
  view.holdAnswers = true;
  const int replacedBefore = view.replaced;
  ASSERT_TRUE(controller->run().startRun());
  ASSERT_TRUE(view.pending);
  // Long enough for the receiver to be configured and the run started.
  pumpFor(2000);
  EXPECT_FALSE(controller->run().runActive());
  EXPECT_EQ(view.replaced, replacedBefore);
  EXPECT_THAT(driver->takeLines(true), IsEmpty());

  auto yes = std::move(view.pending);
  yes(true);
  EXPECT_THAT(view.messages, IsEmpty());
  EXPECT_TRUE(controller->run().runActive());
  ASSERT_TRUE(pumpUntil([&] { return !controller->run().runActive() && !controller->busy(); }));
  EXPECT_THAT(view.info.back(), HasSubstr("Sequence FINISHED at "));
  EXPECT_EQ(view.replaced, replacedBefore + 1);
}

TEST_F(ControllerTest, SeveralFIDsPerScanSetTransferEveryScanInWhateverOrder) {
  start();
  ASSERT_TRUE(load(onePulseSource(4)));
  auto stepFirst = [&] {
    controller->options().editTransferStepText("2");
    controller->options().transferEveryStepOfScans();
    controller->options().chooseAcquisitionMode(1);
  };
  auto nstFirst = [&] {
    controller->options().chooseAcquisitionMode(1);
    controller->options().editTransferStepText("2");
    controller->options().transferEveryStepOfScans();
  };
  for (const auto& order : {std::function<void()>(stepFirst), std::function<void()>(nstFirst)}) {
    order();
    EXPECT_TRUE(controller->control(TControlId::stepRadioButton1).checked);
    EXPECT_FALSE(controller->control(TControlId::stepRadioButton2).enabled);
    controller->terminals().configureReceiver();
    pumpIdle();
    EXPECT_THAT(driver->takeLines(true), Contains("SET ST 00000001"));
    controller->options().chooseAcquisitionMode(0);
    pumpIdle();
    EXPECT_TRUE(controller->control(TControlId::stepRadioButton2).enabled);
  }
}

TEST_F(ControllerTest, PlotRepaintsAreMergedAndShowTheLatestRecord) {
  start();
  ASSERT_TRUE(load(onePulseSource(200)));
  const std::int64_t begin = clock.nowMs();
  ASSERT_TRUE(runToEnd());
  const std::int64_t elapsedMs = clock.nowMs() - begin;
  const std::size_t transfers = view.counter.size() - 1;  // less the "0 scans"
  ASSERT_GE(transfers, 200u);
  ASSERT_FALSE(view.redrawn.empty());
  // At most one repaint every 33 ms of the run, whatever the transfer rate.
  EXPECT_LE(view.redrawn.size(), static_cast<std::size_t>(elapsedMs / 33 + 2));
  EXPECT_EQ(controller->plot().record(), acq().length_2D() - 1);
  // Requests made before the loop turns become one repaint.
  view.redrawn.clear();
  for (int k = 0; k < 10; ++k) controller->options().stepAcqPhase(true);
  EXPECT_THAT(view.redrawn, IsEmpty());
  pumpUntil([&] { return !view.redrawn.empty(); });
  pumpFor(1000);
  EXPECT_EQ(view.redrawn.size(), 1u);
  // The view holds the set it paints even after the controller replaced it.
  std::shared_ptr<TFID_2D> painted = controller->plot().data();
  controller->run().transferProgram();
  pumpIdle();
  EXPECT_NE(controller->plot().data(), painted);
  EXPECT_EQ(painted->length_2D(), 1u);
}

}  // namespace
