// The page controllers beside the acquisition pages: the filter page, the
// style settings, the GPIB terminal page and the job queue page keep their
// control states in step with what they drive.
#include <gmock/gmock.h>

#include <map>

#include "controllerFixture.h"
#include "experiment/acquisition/filterPage.h"
#include "experiment/acquisition/gpibPage.h"
#include "experiment/queue/jobQueuePage.h"
#include "experiment/configuration/stylePage.h"
#include "gpib/sim/virtualMagnetSupply.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Counts what a page told its view.
template <class TId, class TPane = TNoPane>
struct TCountingView : TPageView<TId, TPane> {
  void controlChanged(TId id, const TControl&) override { ++changes[id]; }
  std::map<TId, int> changes;
};

// Counts redraw requests, so a test can tell that the page asked for new plots without drawing
// them.
struct TFilterRecorder : TFilterView {
  void controlChanged(TFilterControlId, const TControl&) override {}
  void redrawFilterPlots() override { ++redraws; }
  int redraws = 0;
};

TEST_F(ControllerTest, FilterPageFollowsTheDwellTimeUntilTheCutoffIsSetByHand) {
  start();
  TFilterRecorder page;
  TFilterPageController filter(*controller, page);
  ASSERT_TRUE(load(onePulseSource()));  // DW 10 us
  // The slider counts thousandths of the cutoff: position 13 is 0.013. The label is the cutoff
  // times 4000 kHz, so 0.013 reads 52.0 kHz and the 0.1 set by hand further down reads 400.0 kHz.
  EXPECT_EQ(filter.control(TFilterControlId::dfTrackBar1).position, 13);
  EXPECT_FLOAT_EQ(filter.filter().CutOff(), 0.013f);
  EXPECT_EQ(filter.control(TFilterControlId::cutoffFreqLabel).caption, "52.0 kHz");
  EXPECT_EQ(filter.control(TFilterControlId::Memo1).text.size(), 405u);
  EXPECT_GT(page.redraws, 0);
  EXPECT_FALSE(filter.control(TFilterControlId::dfTrackBar1).enabled);

  filter.setCutoffFromSlider(100);  // disabled in automatic mode
  EXPECT_FLOAT_EQ(filter.filter().CutOff(), 0.013f);
  filter.chooseManualCutoff();
  filter.setCutoffFromSlider(100);
  EXPECT_FLOAT_EQ(filter.filter().CutOff(), 0.1f);
  EXPECT_EQ(filter.control(TFilterControlId::cutoffFreqLabel).caption, "400.0 kHz");
  // A transfer keeps a cutoff set by hand.
  controller->run().transferProgram();
  pumpIdle();
  EXPECT_FLOAT_EQ(filter.filter().CutOff(), 0.1f);
  // Going back to automatic derives the cutoff from the dwell time again, so the 0.1 set by hand
  // is lost and 0.013 returns.
  filter.chooseAutomaticCutoff();
  EXPECT_FLOAT_EQ(filter.filter().CutOff(), 0.013f);

  filter.switchFilterOff();
  EXPECT_EQ(filter.filter().Taps(), 0);
  EXPECT_TRUE(filter.control(TFilterControlId::Memo1).text.empty());
  EXPECT_FALSE(filter.control(TFilterControlId::cutoffGroup).visible);
  // Empties the driver's record, so that the line found below can only come from
  // configureReceiver().
  driver->takeLines(true);
  controller->terminals().configureReceiver();
  pumpIdle();
  EXPECT_THAT(driver->takeLines(true), Contains("SET AF 00000000"));
  filter.switchFilterOn();
  // Switching the filter on again brings back its 135 taps with no further setting.
  EXPECT_EQ(filter.filter().Taps(), 135);
  EXPECT_TRUE(filter.control(TFilterControlId::responsePages).visible);
}

TEST_F(ControllerTest, StyleSettingsEditTheChosenStyleAndApplyItAtOnce) {
  start();
  ASSERT_TRUE(load(onePulseSource(1)));
  ASSERT_TRUE(runToEnd());
  TCountingView<TStyleControlId> page;
  TStylePageController style(*controller, page);
  int processApplied = 0;
  // Stands in for the owner of the process plot: the page reports a changed process style through
  // this callback, while the acquisition style goes to the controller's own view.
  style.applyProcStyle = [&](const TPlotStyle&) { ++processApplied; };
  // Kept to show that editing the process style leaves the acquisition record alone. Edits go to
  // the record chosen last.
  const std::uint32_t acqReal = controller->state().acqStyle.realColor;

  style.editProcessStyle();
  style.colorChosen(TStyleControlId::realColorPanel, 0x123456);
  EXPECT_EQ(controller->state().procStyle.realColor, 0x123456u);
  EXPECT_EQ(controller->state().acqStyle.realColor, acqReal);
  EXPECT_EQ(processApplied, 1);
  // Choosing the other record loads every control from it.
  style.editAcquisitionStyle();
  // A colour panel holds its colour in the position field, hence the cast to int.
  EXPECT_EQ(style.control(TStyleControlId::realColorPanel).position, static_cast<int>(acqReal));

  // Cleared so that the redraw awaited at the end must come from the edits below.
  view.redrawn.clear();
  // The width is held to at most 10, so 20 is stored as 10 in the record and in the view alike.
  style.setPenWidth(20);
  EXPECT_EQ(controller->state().acqStyle.penWidth, 10);
  EXPECT_EQ(acqView().style.penWidth, 10);
  style.fontChosen(TStyleControlId::axisFontEdit, {"Courier", 1, 12, 0xFF});
  EXPECT_EQ(style.control(TStyleControlId::axisFontEdit).text, "Courier (12 pt)");
  EXPECT_EQ(acqView().style.axisFontSize, 12);
  // The background colour is also passed to the canvas font field, which keeps it as its position.
  style.colorChosen(TStyleControlId::backgroundColorPanel, 0x0000AA);
  EXPECT_EQ(style.control(TStyleControlId::canvasFontEdit).position, 0xAA);
  EXPECT_EQ(acqView().style.backgroundColor, 0xAAu);
  // The redraw arrives through the dispatcher, not inside the setter. The result of the wait is
  // ignored because the next check fails if nothing came.
  pumpUntil([&] { return !view.redrawn.empty(); });
  EXPECT_FALSE(view.redrawn.empty());
}

TEST(GPIBPage, TerminalLinesAndKeysGoThroughThePage) {
  TCountingView<TGPIBControlId, TGPIBPaneId> view;
  TGPIBPageController page(view);
  auto supply = createVirtualMagnetSupply();
  // The page is joined to the link both ways: the link gets it as its terminal and reports lines
  // to it, and attach() gives the page the link to which it passes typed keys. Both are in place
  // before start-up, so the first lines are not missed.
  TGPIBLink link(supply.get(), page);
  page.attach(&link);
  link.gpibStartUp();
  ASSERT_FALSE(page.pane(TGPIBPaneId::GPIBTerminalMemo).empty());
  EXPECT_EQ(page.pane(TGPIBPaneId::GPIBTerminalMemo), std::vector<std::string>(link.lines().begin(), link.lines().end()));
  const std::size_t before = supply->receivedBytes().size();
  // Keys go in one at a time, and the carriage return sends the line. The letters typed in lower
  // case reach the supply in upper case.
  for (char key : std::string("*idn?\r")) page.typeToTerminal(key);
  EXPECT_EQ(supply->receivedBytes().substr(before), "*IDN?\r\n\r");
  EXPECT_EQ(page.pane(TGPIBPaneId::GPIBTerminalMemo).back(), "$");
  // A backspace at an empty prompt must not eat the prompt itself.
  page.typeToTerminal('\b');
  EXPECT_EQ(page.pane(TGPIBPaneId::GPIBTerminalMemo).back(), "$");
  // The page keeps below 200 lines in step with the link.
  for (int k = 0; k < 250; ++k) link.addLine(std::to_string(k));
  // The 250 added lines exceed the limit, so old ones have to leave the link and the page
  // together, and the newest stays last.
  EXPECT_EQ(page.pane(TGPIBPaneId::GPIBTerminalMemo).size(), link.lines().size());
  EXPECT_EQ(page.pane(TGPIBPaneId::GPIBTerminalMemo).back(), "249");
}

TEST_F(ControllerTest, JobQueuePageMirrorsTheQueue) {
  start();
  TJobQueue queue(*controller, dispatcher);
  TCountingView<TJobControlId> view;
  TJobQueuePageController page(queue, view);
  EXPECT_EQ(page.control(TJobControlId::hintLabel).caption, "Queue one or more experiments.");
  page.chooseAndAddJob("");  // the dialog was cancelled
  EXPECT_THAT(page.control(TJobControlId::jobListBox).items, IsEmpty());
  page.chooseAndAddJob(dir + "/a.exp");
  page.chooseAndAddJob(dir + "/b.exp");
  page.chooseAndAddJob(dir + "/c.exp");
  page.selectJob(0);
  EXPECT_TRUE(page.control(TJobControlId::deleteMenuItem).enabled);
  // Deleting row 0 leaves the selection on row 0, which is now b.exp.
  page.deleteSelectedJob();
  EXPECT_THAT(page.control(TJobControlId::jobListBox).items, ElementsAre(dir + "/b.exp", dir + "/c.exp"));
  EXPECT_EQ(page.control(TJobControlId::jobListBox).itemIndex, 0);

  // Forty steps up would pass the upper limit, so the interval stops at 30. Typing 0 below is
  // raised to the lower limit of 1.
  for (int k = 0; k < 40; ++k) page.stepJobInterval(true);
  EXPECT_EQ(page.control(TJobControlId::jobIntervalEdit).text, "30");
  page.editJobInterval("0");
  EXPECT_EQ(queue.intervalSeconds(), 1);
  page.clearJobList();
  EXPECT_THAT(page.control(TJobControlId::jobListBox).items, IsEmpty());
  EXPECT_FALSE(page.control(TJobControlId::deleteMenuItem).enabled);
  // An empty list does not disable the run button; startQueue() itself refuses to start without
  // jobs.
  EXPECT_TRUE(page.control(TJobControlId::runJobButton).enabled);
}

}  // namespace
