/*
 * Keeps the plot's controls and the display fields of the current data set in step. A user command
 * updates the control, writes the matching field of the set and redraws; in the other direction,
 * dataReplaced() gives a new set the controls' choices and fits the range bars to its length. The
 * set is fetched through FData on each call because it may be replaced, so no reference to it is
 * kept between calls. Without FIDs the redraw is skipped.
 */
#include "experiment/processPlot.h"

#include <algorithm>

namespace mirvale {

namespace {

// One step of "+" or "-".
constexpr float kScaleStep = 1.2f;
// The scroll bar's range; its centre puts the zero line mid-plot.
constexpr int kOffsetBarMax = 1000;
constexpr int kOffsetBarCentre = 500;

TFIDPart partOf(TProcessPlotControlId id) {
  if (id == TProcessPlotControlId::imagCheckBox) return TFIDPart::FIDImag;
  if (id == TProcessPlotControlId::absCheckBox) return TFIDPart::FIDAbs;
  return TFIDPart::FIDReal;
}

}  // namespace

// Only the controls get their starting values here. FData is not called; the part and offset
// choices reach a set through dataReplaced().
TProcessPlotController::TProcessPlotController(std::function<TFID_2D&()> data, std::function<void()> redraw)
    : FData(std::move(data)), FRedraw(std::move(redraw)) {
  for (auto id : {TProcessPlotControlId::realCheckBox, TProcessPlotControlId::imagCheckBox,
                  TProcessPlotControlId::absCheckBox})
    FControls.edit(id).checked = true;
  // "Auto Scale" starts checked: the scale follows the data.
  FControls.edit(TProcessPlotControlId::plusButton).enabled = false;
  FControls.edit(TProcessPlotControlId::minusButton).enabled = false;
  TControl& offset = FControls.edit(TProcessPlotControlId::vOffsetScrollBar);
  offset.maxValue = kOffsetBarMax;
  offset.position = kOffsetBarCentre;
}

void TProcessPlotController::partCheckBoxClick(TProcessPlotControlId id, bool checked) {
  // Other ids must stop here, since partOf() would take them for the real part.
  if (id != TProcessPlotControlId::realCheckBox && id != TProcessPlotControlId::imagCheckBox &&
      id != TProcessPlotControlId::absCheckBox)
    return;
  FControls.setChecked(id, checked);
  TPlotFIDOption& parts = FData().plotOption;
  if (checked)
    parts.include(partOf(id));
  else
    parts.exclude(partOf(id));
  redraw();
}

void TProcessPlotController::polarPlotClick(bool checked) {
  FControls.setChecked(TProcessPlotControlId::polarPlotCheckBox, checked);
  FData().plotMode = checked ? TplotMode::pmPolar : TplotMode::pmNormal;
  redraw();
}

void TProcessPlotController::autoScaleClick(bool checked) {
  // Only the flag and the two buttons change; plotScale is left as it is.
  FData().autoscale = checked;
  FControls.setEnabled(TProcessPlotControlId::plusButton, !checked);
  FControls.setEnabled(TProcessPlotControlId::minusButton, !checked);
  redraw();
}

void TProcessPlotController::plusButtonClick() {
  // The enabled state is checked here as well, so a call made under "Auto Scale" leaves the manual
  // scale alone.
  if (!control(TProcessPlotControlId::plusButton).enabled) return;
  FData().plotScale *= kScaleStep;
  redraw();
}

void TProcessPlotController::minusButtonClick() {
  if (!control(TProcessPlotControlId::minusButton).enabled) return;
  // The inverse of "+": from 1 one press gives 1.2, and "-" leads back to 1 apart from rounding.
  FData().plotScale /= kScaleStep;
  redraw();
}

void TProcessPlotController::vOffsetScrollBarChange(int position) {
  position = std::clamp(position, 0, kOffsetBarMax);
  FControls.setPosition(TProcessPlotControlId::vOffsetScrollBar, position);
  // The offset is a fraction from -0.5 to 0.5: position 750 gives 0.25 and position 0 gives -0.5.
  // The cast comes before the division, which would otherwise be done in integers and lose the
  // fraction.
  FData().setVoffset(static_cast<float>(position - kOffsetBarCentre) / kOffsetBarMax);
  redraw();
}

void TProcessPlotController::iniTrackBarChange(int position) {
  TFID_2D& set = FData();
  // With no FID or fewer than two points there is no range to keep in order, so just the bar
  // moves.
  if (!hasData() || set.al() < 2) return FControls.setPosition(TProcessPlotControlId::ProcIniTrackBar, position);
  const std::int64_t al = set.al();
  // Taken before either end changes, as a fixed range must keep this width. The signed 64-bit type
  // lets the differences below go negative instead of wrapping.
  const std::int64_t range = static_cast<std::int64_t>(set.xfin) - set.xini;
  const bool fixed = control(TProcessPlotControlId::fixPlotRangeCheckBox).checked;
  const std::int64_t end = control(TProcessPlotControlId::ProcFinTrackBar).position;
  // The start stays before the end; with a fixed range the end may not
  // run past the last point.
  std::int64_t p = std::max<std::int64_t>(position, 0);
  // With a shown range of 100 to 300, fixed, in 1024 points, position 900 becomes 299 here, and
  // the end then moves to 499.
  if (p >= end) p = end - 1;
  // For 1024 points and a range of 200 the start goes no further than 823, which puts the end on
  // point 1023.
  if (fixed && p + range > al - 1) p = al - range - 1;
  // An end bar at 0 makes p -1 above, which must not reach the unsigned cast.
  p = std::max<std::int64_t>(p, 0);
  set.setXini(static_cast<std::uint32_t>(p));
  // The bar is set from the set's own value, not from p, so it shows what the set holds after the
  // call.
  FControls.setPosition(TProcessPlotControlId::ProcIniTrackBar, static_cast<int>(set.xini));
  if (fixed) {
    set.setXfin(static_cast<std::uint32_t>(set.xini + range));
    FControls.setPosition(TProcessPlotControlId::ProcFinTrackBar, static_cast<int>(set.xfin));
  } else {
    set.setXfin(static_cast<std::uint32_t>(std::max<std::int64_t>(end, 0)));
  }
  redraw();
}

void TProcessPlotController::finTrackBarChange(int position) {
  TFID_2D& set = FData();
  if (!hasData() || set.al() < 2) return FControls.setPosition(TProcessPlotControlId::ProcFinTrackBar, position);
  const std::int64_t range = static_cast<std::int64_t>(set.xfin) - set.xini;
  const bool fixed = control(TProcessPlotControlId::fixPlotRangeCheckBox).checked;
  const std::int64_t start = control(TProcessPlotControlId::ProcIniTrackBar).position;
  std::int64_t p = std::max<std::int64_t>(position, 0);
  // The end stays at least one point after the start bar, also when the range is fixed.
  if (start >= p) p = start + 1;
  // A fixed range cannot begin before point 0: with 100 to 300 shown, position 150 becomes 200 and
  // the start goes to 0.
  if (fixed && p < range) p = range;
  set.setXfin(static_cast<std::uint32_t>(p));
  FControls.setPosition(TProcessPlotControlId::ProcFinTrackBar, static_cast<int>(set.xfin));
  if (fixed) {
    set.setXini(static_cast<std::uint32_t>(std::max<std::int64_t>(static_cast<std::int64_t>(set.xfin) - range, 0)));
    FControls.setPosition(TProcessPlotControlId::ProcIniTrackBar, static_cast<int>(set.xini));
  } else {
    set.setXini(static_cast<std::uint32_t>(std::max<std::int64_t>(start, 0)));
  }
  redraw();
}

void TProcessPlotController::fixPlotRangeClick(bool checked) {
  // Nothing in the set changes; the width to keep is read from xini and xfin at the next move of a
  // bar.
  FControls.setChecked(TProcessPlotControlId::fixPlotRangeCheckBox, checked);
}

// Neither autoscale nor plotScale is written here, and no redraw is asked for; that is left to the
// caller.
void TProcessPlotController::dataReplaced() {
  TFID_2D& set = FData();
  // A set read or built anew shows what the check boxes ask for.
  TPlotFIDOption parts;
  for (auto id : {TProcessPlotControlId::realCheckBox, TProcessPlotControlId::imagCheckBox,
                  TProcessPlotControlId::absCheckBox})
    if (control(id).checked) parts.include(partOf(id));
  set.plotOption = parts;
  set.plotMode = control(TProcessPlotControlId::polarPlotCheckBox).checked ? TplotMode::pmPolar : TplotMode::pmNormal;
  set.setVoffset(static_cast<float>(control(TProcessPlotControlId::vOffsetScrollBar).position - kOffsetBarCentre) /
                 kOffsetBarMax);
  // An empty set gives the range 0 to 0; the test keeps al() - 1 from wrapping.
  const int last = set.al() > 0 ? static_cast<int>(set.al() - 1) : 0;
  FControls.setRange(TProcessPlotControlId::ProcIniTrackBar, 0, last);
  FControls.setRange(TProcessPlotControlId::ProcFinTrackBar, 0, last);
  FControls.setPosition(TProcessPlotControlId::ProcIniTrackBar, static_cast<int>(std::min<std::uint32_t>(set.xini, last)));
  // A shown end past the data puts the bar on the last point: xfin 2047 with 1024 points gives
  // 1023. The set's own xfin is not changed.
  FControls.setPosition(TProcessPlotControlId::ProcFinTrackBar, static_cast<int>(std::min<std::uint32_t>(set.xfin, last)));
}

}  // namespace mirvale
