// The acquisition plot's commands: the cursor placed with the mouse, the
// range bars with and without "Fix plot range", the scale buttons and the
// vertical offset change the data set the view paints.
#include <gmock/gmock.h>

#include "controllerFixture.h"
#include "data/FIDPlot.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

constexpr int kWidthPx = 1040;

class AcquisitionPlotTest : public ControllerTest {
 protected:
  void SetUp() override {
    start();
    ASSERT_TRUE(load(onePulseSource(2, 64)));
  }
  int columnOf(std::uint32_t point) { return cursorColumn(acqView(), acq().al(), kWidthPx, point); }
};

TEST_F(AcquisitionPlotTest, CursorComesWithTheFirstRunAndASecondClickTakesItAway) {
  controller->plot().placeCursor(columnOf(10), kWidthPx);
  EXPECT_FALSE(acqView().cursorOn);
  ASSERT_TRUE(runToEnd());
  controller->plot().placeCursor(columnOf(10), kWidthPx);
  EXPECT_TRUE(acqView().cursorOn);
  EXPECT_EQ(acqView().xPointLeft, 10u);
  controller->plot().placeCursor(columnOf(30), kWidthPx);
  EXPECT_EQ(acqView().xPointLeft, 30u);
  // The read-out's distance is measured from the click before.
  EXPECT_EQ(acqView().latestClickedXPosition, 10u);
  controller->plot().placeCursor(columnOf(30), kWidthPx);
  EXPECT_FALSE(acqView().cursorOn);
  // Left of the frame is the first point shown.
  controller->plot().placeCursor(0, kWidthPx);
  EXPECT_TRUE(acqView().cursorOn);
  EXPECT_EQ(acqView().xPointLeft, acqView().xini);
  view.redrawn.clear();
  pumpUntil([&] { return !view.redrawn.empty(); });
  EXPECT_EQ(view.redrawn.back(), acq().length_2D() - 1);
}

TEST_F(AcquisitionPlotTest, RangeBarsKeepTheirOrderAndFixedRangesTheirWidth) {
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(controller->control(TControlId::iniTrackBar).maxValue, 62);
  EXPECT_EQ(controller->control(TControlId::finTrackBar).maxValue, 63);
  struct TCase {
    bool fixed;
    bool startBar;
    int fromIni, fromFin, moveTo;
    std::uint32_t xini, xfin;
  };
  const TCase cases[] = {
      {false, true, 0, 20, 10, 10, 20},   // plain move of the start
      {false, true, 0, 20, 40, 19, 20},   // the start never passes the end
      {false, false, 0, 20, 50, 0, 50},   // plain move of the end
      {true, true, 0, 20, 10, 10, 30},    // the fixed width goes along
      {true, true, 30, 50, 45, 43, 63},   // ... and stops at the last point
      {true, true, 0, 20, 30, 19, 39},    // a jump past the end stops before it
      {true, false, 0, 20, 5, 0, 20},     // the end cannot make the range narrower
      {true, false, 0, 20, 40, 20, 40},
  };
  for (const TCase& k : cases) {
    controller->plot().fixRange(false);
    controller->plot().setFirstPointShown(0);
    controller->plot().setLastPointShown(k.fromFin);
    controller->plot().setFirstPointShown(k.fromIni);
    controller->plot().fixRange(k.fixed);
    if (k.startBar)
      controller->plot().setFirstPointShown(k.moveTo);
    else
      controller->plot().setLastPointShown(k.moveTo);
    EXPECT_EQ(acqView().xini, k.xini) << k.fixed << k.startBar << k.moveTo;
    EXPECT_EQ(acqView().xfin, k.xfin) << k.fixed << k.startBar << k.moveTo;
    EXPECT_EQ(controller->control(TControlId::iniTrackBar).position, static_cast<int>(k.xini));
    EXPECT_EQ(controller->control(TControlId::finTrackBar).position, static_cast<int>(k.xfin));
  }
}

TEST_F(AcquisitionPlotTest, ScaleButtonsWorkInManualScaleOnlyAndTheOffsetIsLimited) {
  ASSERT_TRUE(runToEnd());
  const float before = acqView().plotScale;
  controller->plot().scaleUp();
  EXPECT_EQ(acqView().plotScale, before);
  controller->plot().chooseScaleMode(TControlId::manualScaleCheckBox);
  EXPECT_FALSE(acqView().receiverScale);
  EXPECT_FALSE(acqView().autoscale);
  EXPECT_TRUE(controller->control(TControlId::plusButton).enabled);
  controller->plot().scaleUp();
  EXPECT_FLOAT_EQ(acqView().plotScale, before * 1.2f);
  controller->plot().scaleDown();
  EXPECT_FLOAT_EQ(acqView().plotScale, before);
  controller->plot().chooseScaleMode(TControlId::dataScaleCheckBox);
  EXPECT_TRUE(acqView().autoscale);
  EXPECT_FALSE(controller->control(TControlId::manualScaleCheckBox).checked);
  EXPECT_FALSE(controller->control(TControlId::minusButton).enabled);

  controller->plot().setVerticalOffset(750);
  EXPECT_FLOAT_EQ(acqView().vOffset, 0.25f);
  controller->plot().setVerticalOffset(5000);
  EXPECT_FLOAT_EQ(acqView().vOffset, 0.5f);
  controller->plot().showPart(TControlId::imagCheckBox, false);
  EXPECT_FALSE(acqView().plotOption.contains(TFIDPart::FIDImag));
  EXPECT_TRUE(acqView().plotOption.contains(TFIDPart::FIDReal));
  controller->plot().setPolarPlot(true);
  EXPECT_EQ(acqView().plotMode, TplotMode::pmPolar);
  // The next run takes the display controls over.
  ASSERT_TRUE(runToEnd());
  EXPECT_FALSE(acqView().plotOption.contains(TFIDPart::FIDImag));
  EXPECT_EQ(acqView().plotMode, TplotMode::pmPolar);
  EXPECT_TRUE(acqView().autoscale);
}

}  // namespace
