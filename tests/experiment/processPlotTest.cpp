// The process plot's display controls, phasing by hand and the operations
// that run off the main thread, on the page's controller without a window.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <deque>

#include "../common/decayingSets.h"
#include "../common/recordingCanvas.h"
#include "common/dispatcher.h"
#include "common/numberText.h"
#include "data/FIDPlot.h"
#include "experiment/dataprocess/dataProcessPage.h"
#include "process/processCommands.h"

using namespace mirvale;
using namespace mirvale::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class TProcessView : public TDataProcessView {
 public:
  void showMessage(const std::string& text) override { messages.push_back(text); }
  void ask(const std::string&, std::function<void(bool)> answered) override { answered(false); }
  void chooseFile(TProcessDialog, std::function<void(const std::string&)> chosen) override { chosen({}); }
  void processControlChanged(TProcessControlId, const TControl&) override {}
  void redrawProcess(std::uint32_t) override { ++redraws; }
  void showProcessError(const std::vector<std::string>&) override {}
  void operationProgress(const std::string& name, std::uint64_t done, std::uint64_t total) override {
    progress.push_back(name + " " + std::to_string(done) + "/" + std::to_string(total));
  }
  void operationEnded() override { ++ended; }

  std::vector<std::string> messages;
  std::vector<std::string> progress;
  int redraws = 0;
  int ended = 0;
};

// `fids` FIDs of `points` points at 10 us: decaying complex exponentials
// whose amplitude and frequency differ from FID to FID.
void fill(TFID_2D& set, std::uint32_t fids, std::uint32_t points) {
  while (set.length_2D() > 0) set.Delete(set.length_2D() - 1);
  set.setFileParameters(points, 10, 100);
  mirvale::testing::addDistinctDecayingFIDs(set, fids, points);
}

struct TPage {
  explicit TPage(std::uint32_t fids = 3, std::uint32_t points = 1000) : page(view, ".") {
    fill(page.procData(), fids, points);
    page.procView().showAll(points);
    page.plot().dataReplaced();
  }
  std::vector<std::string> lines() const { return page.control(TProcessControlId::operationsListBox).items; }
  TProcessView view;
  TDataProcessController page;
};

constexpr int kW = 540;
constexpr int kH = 300;

TRecordingCanvas picture(TDataProcessController& page) {
  TRecordingCanvas canvas(kW, kH);
  draw(page.procView(), page.procData(), canvas, page.procView().currentFID);
  drawCursor(page.procView(), page.procData(), canvas);
  return canvas;
}

}  // namespace

// ------------------------------------------------------------ display controls

TEST(ProcessPlotControls, RangeBarsKeepAtLeastOnePointAndAFixedRange) {
  using Id = TProcessPlotControlId;
  struct TCase {
    const char* what;
    bool fixed;
    Id bar;
    std::vector<int> positions;  // moved there one after the other
    std::uint32_t xini, xfin;
  };
  // From the full range 0 … 999 after "ini 100, fin 500" (range 400).
  const TCase cases[] = {
      {"start moved", false, Id::ProcIniTrackBar, {200}, 200, 500},
      {"start beyond the end", false, Id::ProcIniTrackBar, {700}, 499, 500},
      {"end before the start", false, Id::ProcFinTrackBar, {50}, 100, 101},
      {"fixed: the end follows", true, Id::ProcIniTrackBar, {300}, 300, 700},
      {"fixed: the start stops before the end", true, Id::ProcIniTrackBar, {800}, 499, 899},
      {"fixed: the end stops at the last point", true, Id::ProcIniTrackBar, {550, 800}, 599, 999},
      {"fixed: the start follows", true, Id::ProcFinTrackBar, {900}, 500, 900},
      {"fixed: the end keeps the range", true, Id::ProcFinTrackBar, {200}, 0, 400},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TPage p;
    TProcessPlotController& plot = p.page.plot();
    EXPECT_EQ(plot.control(Id::ProcFinTrackBar).maxValue, 999);
    plot.setLastPointShown(500);
    plot.setFirstPointShown(100);
    plot.fixProcessPlotRange(c.fixed);
    for (int position : c.positions) {
      if (c.bar == Id::ProcIniTrackBar)
        plot.setFirstPointShown(position);
      else
        plot.setLastPointShown(position);
    }
    EXPECT_EQ(p.page.procView().xini, c.xini);
    EXPECT_EQ(p.page.procView().xfin, c.xfin);
    EXPECT_EQ(plot.control(Id::ProcIniTrackBar).position, static_cast<int>(c.xini));
    EXPECT_EQ(plot.control(Id::ProcFinTrackBar).position, static_cast<int>(c.xfin));
  }
}

TEST(ProcessPlotControls, RangeOffsetAndPolarChangeWhatIsDrawn) {
  TPage p;
  TProcessPlotController& plot = p.page.plot();
  const TRecordingCanvas full = picture(p.page);
  EXPECT_NE(full.findText("9.99"), nullptr);  // 999 points of 10 us, in ms

  // The range bars: the time axis runs from point 100 to point 500.
  plot.setLastPointShown(500);
  plot.setFirstPointShown(100);
  const TRecordingCanvas ranged = picture(p.page);
  EXPECT_NE(ranged.findText("1"), nullptr);
  EXPECT_NE(ranged.findText("5"), nullptr);
  EXPECT_EQ(ranged.findText("9.99"), nullptr);
  // One trace point a shown point: 401 points on each of the three traces.
  ASSERT_EQ(ranged.ofKind(TCallKind::polyline).size(), 3u);
  EXPECT_EQ(ranged.ofKind(TCallKind::polyline)[0]->points.size(), 401u);

  // The offset bar at 750 lowers the zero line by a quarter of the plot
  // height (300 - 45 - 45 = 210 pixels high: from 150 to 202.5, rounded
  // to even).
  auto zeroLine = [](const TRecordingCanvas& c) {
    for (const TCanvasCall* l : c.ofKind(TCallKind::line))
      if (l->points[0].x == 20 && l->points[1].x == kW - 21) return l->points[0].y;
    return -1;
  };
  EXPECT_EQ(zeroLine(ranged), 150);
  plot.setVerticalOffset(750);
  EXPECT_FLOAT_EQ(p.page.procView().vOffset, 0.25f);
  EXPECT_EQ(zeroLine(picture(p.page)), 150 + 52);

  // The parts shown and the polar plot.
  plot.showProcessPart(TProcessPlotControlId::imagCheckBox, false);
  plot.showProcessPart(TProcessPlotControlId::absCheckBox, false);
  EXPECT_EQ(picture(p.page).ofKind(TCallKind::polyline).size(), 1u);
  plot.setProcessPolarPlot(true);
  const TRecordingCanvas polar = picture(p.page);
  EXPECT_EQ(polar.ofKind(TCallKind::ellipse).size(), 1u);
  EXPECT_EQ(polar.ofKind(TCallKind::filledCircle).size(), 2u);
  // A set read afterwards keeps what the controls show.
  fill(p.page.procData(), 2, 64);
  p.page.procView().plotMode = TplotMode::pmNormal;
  p.page.plot().dataReplaced();
  EXPECT_EQ(p.page.procView().plotMode, TplotMode::pmPolar);
  EXPECT_FLOAT_EQ(p.page.procView().vOffset, 0.25f);
  EXPECT_EQ(plot.control(TProcessPlotControlId::ProcFinTrackBar).maxValue, 63);
}

TEST(ProcessPlotControls, PlusAndMinusOnlyWithoutAutoScale) {
  TPage p;
  TProcessPlotController& plot = p.page.plot();
  EXPECT_FALSE(plot.control(TProcessPlotControlId::plusButton).enabled);
  const float dataScale = (picture(p.page), p.page.procView().plotScale);
  plot.scaleUp();
  EXPECT_FLOAT_EQ(p.page.procView().plotScale, dataScale);
  plot.setAutoScale(false);
  EXPECT_TRUE(plot.control(TProcessPlotControlId::minusButton).enabled);
  plot.scaleUp();
  plot.scaleUp();
  plot.scaleDown();
  EXPECT_FLOAT_EQ(p.page.procView().plotScale, dataScale * 1.2f);
}

TEST(ProcessPlotControls, TheReadOutStaysInsideASetThatShrinksOrIsReplaced) {
  // 1000 points on a frame 999 pixels wide: pixel 20 + k is point k.
  TPage p(2, 1000);
  constexpr int kWide = 1039;
  auto readout = [&p] {
    TRecordingCanvas canvas(kWide, kH);
    draw(p.page.procView(), p.page.procData(), canvas, p.page.procView().currentFID);
    drawCursor(p.page.procView(), p.page.procData(), canvas);
    return canvas;
  };
  p.page.placeCursorAt(20 + 100, kWide);
  p.page.placeCursorAt(20 + 900, kWide);
  ASSERT_EQ(p.page.procView().xPointLeft, 900u);
  // Cut to 500 points: the cursor stands on the last point there is, and
  // the distance is measured from the click that is still inside.
  p.page.applyRequest(cutTailCommand("500"));
  ASSERT_EQ(p.page.procData().al(), 500u);
  const TRecordingCanvas cut = readout();
  EXPECT_NE(cut.findText("Cursor Position: 499 (4.99 ms)      "), nullptr);
  EXPECT_NE(cut.findText("DeltaX = 3.99 ms        "), nullptr);
  // A new data set forgets the cursor and the click before.
  fill(p.page.procData(), 2, 800);
  p.page.resetCurrentFID(true);
  EXPECT_FALSE(p.page.procView().cursorOn);
  // The range shown stays (0 … 499 of the 800 points): the click at pixel
  // 300 is point 150, measured from point 0.
  p.page.placeCursorAt(20 + 300, kWide);
  const double point = std::nearbyint(300.0 * p.page.procView().xfin / 999);
  EXPECT_NE(readout().findText("DeltaX = " + formatGeneral(10 * 0.001 * point, 5) + " ms        "), nullptr);
}

TEST(ProcessPlotControls, CursorReadoutInTimeAndFrequency) {
  // 1024 points of 10 us on a frame 1023 pixels wide: pixel 20 + k is
  // point k.
  TPage p(1, 1024);
  constexpr int kWide = 1063;
  auto readout = [&p] {
    TRecordingCanvas canvas(kWide, kH);
    draw(p.page.procView(), p.page.procData(), canvas, 0);
    drawCursor(p.page.procView(), p.page.procData(), canvas);
    return canvas;
  };
  p.page.placeCursorAt(20 + 50, kWide);
  p.page.placeCursorAt(20 + 100, kWide);
  TRecordingCanvas time = readout();
  EXPECT_NE(time.findText("Cursor Position: 100 (1 ms)      "), nullptr);
  EXPECT_NE(time.findText("1 ms        "), nullptr);
  EXPECT_NE(time.findText("DeltaX = 0.5 ms        "), nullptr);

  // The spectrum: point 512 is the carrier.
  p.page.applyRequest(fftCommand());
  p.page.placeCursorAt(20 + 512, kWide);
  TRecordingCanvas spectrum = readout();
  EXPECT_NE(spectrum.findText("Cursor Position: 512 (0 kHz)      "), nullptr);
  EXPECT_NE(spectrum.findText("0 kHz        "), nullptr);
}

// ------------------------------------------------------------ phasing by hand

TEST(InteractivePhase, StepsShowOneFIDAndRecordOneMergedLine) {
  TPage p;
  p.page.applyRequest(fftCommand());
  p.page.applyRequest(phase0Command(10));
  p.page.next();  // FID 2 of 3 is shown
  const std::vector<double> other = p.page.procData().FID(0).real.sig;
  const std::vector<double> shownBefore = p.page.procData().FID(1).real.sig;
  TInteractivePhase& phasing = p.page.phasing();

  // Wheel notches and arrow keys: +1 +1 +1 -0.1 -0.1.
  std::string field = "0";
  for (int steps : {1, 2}) field = phasing.step(TProcessMode::phaseZero, field, steps);
  for (int k = 0; k < 2; ++k) field = phasing.step(TProcessMode::phaseZero, field, -1, 0.1);
  EXPECT_EQ(field, "2.8");
  EXPECT_NE(p.page.procData().FID(1).real.sig, shownBefore);  // the shown FID turns at once
  EXPECT_EQ(p.page.procData().FID(0).real.sig, other);        // the others wait
  EXPECT_EQ(p.lines().size(), 2u);

  EXPECT_TRUE(phasing.commit(TProcessMode::phaseZero));
  EXPECT_FALSE(phasing.previewing());
  EXPECT_THAT(p.lines(), ElementsAre(HasSubstr("FFT"), "2: 0th-order phase rotation: 12.8 degree"));
  ASSERT_EQ(p.page.operations().Count(), 2u);

  // The same as the command with the whole angle.
  TPage q;
  q.page.applyRequest(fftCommand());
  q.page.applyRequest(phase0Command(12.8));
  for (std::uint32_t j = 0; j < 3; ++j) {
    const auto& a = p.page.procData().FID(j).real.sig;
    const auto& b = q.page.procData().FID(j).real.sig;
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-9) << j << " " << i;
  }
  EXPECT_FALSE(phasing.commit(TProcessMode::phaseZero));  // nothing more to record
}

TEST(InteractivePhase, AnotherCommandRecordsThePreviewFirst) {
  TPage p;
  p.page.applyRequest(fftCommand());
  p.page.phasing().step(TProcessMode::phaseFirst, "5", 1);
  // A zero-order step ends the first-order preview, which is recorded.
  p.page.phasing().step(TProcessMode::phaseZero, "0", -3);
  EXPECT_THAT(p.lines(), ElementsAre(HasSubstr("FFT"), "2: 1st-order phase rotation: 6 degree"));
  // So does any recorded operation; a turn back to 0 records nothing.
  p.page.applyRequest(multiplyScalarCommand("2"));
  p.page.phasing().step(TProcessMode::phaseZero, "0", 1);
  p.page.phasing().step(TProcessMode::phaseZero, "1", -1);
  EXPECT_TRUE(p.page.phasing().commit(TProcessMode::phaseZero));
  EXPECT_THAT(p.lines(), ElementsAre(HasSubstr("FFT"), "2: 1st-order phase rotation: 6 degree",
                                     "3: 0th-order phase rotation: -3 degree", HasSubstr("Multiplied by 2")));
}

// ------------------------------------------------------------ off the main thread

namespace {

// Pumps the dispatcher until the page's operation has ended.
void waitForTheOperation(TQueueDispatcher& dispatcher, TDataProcessController& page) {
  for (int turns = 0; page.busy() && turns < 20000; ++turns) dispatcher.waitAndProcess(50);
  ASSERT_FALSE(page.busy());
}

}  // namespace

TEST(BackgroundOperation, ResultEqualsTheSynchronousOne) {
  TQueueDispatcher dispatcher;
  TPage p(96, 96);
  p.page.setDispatcher(&dispatcher);
  const std::vector<double> before = p.page.procData().FID(5).real.sig;
  p.page.applyRequest(covarianceCommand(false, false));
  ASSERT_TRUE(p.page.busy());
  EXPECT_EQ(p.page.runningOperation(), "Covariance (t1 real)");
  // Until it ends, procData and the list are as they were, and the page
  // refuses what would change them.
  EXPECT_EQ(p.page.procData().FID(5).real.sig, before);
  EXPECT_TRUE(p.lines().empty());
  p.page.applyRequest(fftCommand());
  EXPECT_THAT(p.view.messages, ElementsAre(HasSubstr("is still running")));
  waitForTheOperation(dispatcher, p.page);
  EXPECT_EQ(p.view.ended, 1);
  EXPECT_THAT(p.view.progress, ::testing::Contains("Covariance (t1 real) 0/0"));
  EXPECT_THAT(p.lines(), ElementsAre("1: Covariance (t1 real)"));

  TPage q(96, 96);
  q.page.applyRequest(covarianceCommand(false, false));
  ASSERT_EQ(p.page.procData().length_2D(), q.page.procData().length_2D());
  ASSERT_EQ(p.page.procData().al(), q.page.procData().al());
  for (std::uint32_t j = 0; j < q.page.procData().length_2D(); ++j) {
    ASSERT_EQ(p.page.procData().FID(j).real.sig, q.page.procData().FID(j).real.sig) << j;
    ASSERT_EQ(p.page.procData().FID(j).imag.sig, q.page.procData().FID(j).imag.sig) << j;
  }
}

TEST(BackgroundOperation, CancelledOrFailedLeavesDataAndListAlone) {
  TQueueDispatcher dispatcher;
  TPage p(48, 64);
  p.page.setDispatcher(&dispatcher);
  p.page.applyRequest(fftCommand());
  const std::vector<double> before = p.page.procData().FID(3).real.sig;

  // Cancelled: the window is free at once and the result never arrives.
  p.page.applyRequest(covarianceCommand(true, false));
  ASSERT_TRUE(p.page.busy());
  p.page.cancelOperation();
  EXPECT_FALSE(p.page.busy());
  dispatcher.waitAndProcess(50);
  dispatcher.processPending();
  EXPECT_EQ(p.page.procData().length_2D(), 48u);
  EXPECT_EQ(p.page.procData().FID(3).real.sig, before);
  EXPECT_EQ(p.lines().size(), 1u);

  // A 48 x 64 table is not square: the message, nothing recorded.
  p.page.applyRequest(elementCommand(createProcessElement(TProcessMode::Hausholder)));
  waitForTheOperation(dispatcher, p.page);
  EXPECT_THAT(p.view.messages, ElementsAre("Hausholder decomposition requires nxn matrix."));
  EXPECT_EQ(p.page.procData().FID(3).real.sig, before);
  EXPECT_EQ(p.lines().size(), 1u);

  // "Root Matrix" of a square table runs off the main thread too and is
  // not recorded.
  fill(p.page.procData(), 8, 8);
  p.page.rootMatrix();
  ASSERT_TRUE(p.page.busy());
  waitForTheOperation(dispatcher, p.page);
  EXPECT_EQ(p.lines().size(), 1u);
  EXPECT_EQ(p.page.procData().length_2D(), 8u);
}
