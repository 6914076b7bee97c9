/*
 * Turns the plot controls' commands into changes of the shared TPlotView, then redraws if the set
 * has any FIDs. The control states are kept here as well, because later commands read them: a
 * range bar needs the other bar's position, and the scale buttons test whether they are enabled.
 * dataReplaced works the other way round for new data, writing the stored display choices into the
 * view and fitting the bars to the new length.
 */
#include "experiment/dataprocess/processPlot.h"

#include <algorithm>

namespace mirvale {

namespace {

// Any id other than the imaginary or absolute box gives the real part, so callers must pass one of
// the three part boxes.
TFIDPart partOf(TProcessPlotControlId id) {
  if (id == TProcessPlotControlId::imagCheckBox) return TFIDPart::FIDImag;
  if (id == TProcessPlotControlId::absCheckBox) return TFIDPart::FIDAbs;
  return TFIDPart::FIDReal;
}

}  // namespace

TProcessPlotController::TProcessPlotController(std::function<TFID_2D&()> data, TPlotView& view,
                                               std::function<void()> redraw)
    : FData(std::move(data)), FView(view), FRedraw(std::move(redraw)) {
  // Only the controls are set up here; the view receives these choices when dataReplaced runs.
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

void TProcessPlotController::showProcessPart(TProcessPlotControlId id, bool checked) {
  if (id != TProcessPlotControlId::realCheckBox && id != TProcessPlotControlId::imagCheckBox &&
      id != TProcessPlotControlId::absCheckBox)
    return;
  FControls.setChecked(id, checked);
  TPlotFIDOption& parts = FView.plotOption;
  if (checked)
    parts.include(partOf(id));
  else
    parts.exclude(partOf(id));
  redraw();
}

void TProcessPlotController::setProcessPolarPlot(bool checked) {
  FControls.setChecked(TProcessPlotControlId::polarPlotCheckBox, checked);
  FView.plotMode = checked ? TplotMode::pmPolar : TplotMode::pmNormal;
  redraw();
}

void TProcessPlotController::setAutoScale(bool checked) {
  FView.autoscale = checked;
  // The buttons are enabled exactly when autoscaling is off, and scaleUp and scaleDown rely on
  // that state instead of asking the view.
  FControls.setEnabled(TProcessPlotControlId::plusButton, !checked);
  FControls.setEnabled(TProcessPlotControlId::minusButton, !checked);
  redraw();
}

void TProcessPlotController::scaleUp() {
  if (!control(TProcessPlotControlId::plusButton).enabled) return;
  FView.plotScale *= kScaleStep;
  redraw();
}

void TProcessPlotController::scaleDown() {
  if (!control(TProcessPlotControlId::minusButton).enabled) return;
  FView.plotScale /= kScaleStep;
  redraw();
}

void TProcessPlotController::setVerticalOffset(int position) {
  position = std::clamp(position, 0, kOffsetBarMax);
  FControls.setPosition(TProcessPlotControlId::vOffsetScrollBar, position);
  // The cast comes first because an integer division would give 0 for every position. With a
  // maximum of 1000 and a centre of 500, position 750 gives 0.25, and the ends give -0.5 and 0.5.
  FView.setVoffset(static_cast<float>(position - kOffsetBarCentre) / kOffsetBarMax);
  redraw();
}

void TProcessPlotController::setFirstPointShown(int position) {
  const TFID_2D& set = FData();
  // With no FIDs or fewer than two points there is no range to show, so the bar just moves, with
  // no change to the view and no redraw.
  if (!hasData() || set.al() < 2) return FControls.setPosition(TProcessPlotControlId::ProcIniTrackBar, position);
  // The view works out both ends from the moved bar, the other bar and the fixed-range box, and
  // its answer may place either bar.
  showRangeBars(FView.startBarMoved(position, control(TProcessPlotControlId::ProcFinTrackBar).position,
                                    control(TProcessPlotControlId::fixPlotRangeCheckBox).checked, set.al()));
}

void TProcessPlotController::setLastPointShown(int position) {
  const TFID_2D& set = FData();
  if (!hasData() || set.al() < 2) return FControls.setPosition(TProcessPlotControlId::ProcFinTrackBar, position);
  showRangeBars(FView.endBarMoved(position, control(TProcessPlotControlId::ProcIniTrackBar).position,
                                  control(TProcessPlotControlId::fixPlotRangeCheckBox).checked, set.al()));
}

void TProcessPlotController::showRangeBars(const TPlotView::TRangeBars& bars) {
  FControls.setPosition(TProcessPlotControlId::ProcIniTrackBar, bars.start);
  FControls.setPosition(TProcessPlotControlId::ProcFinTrackBar, bars.end);
  redraw();
}

// The view already holds the new range, so this only copies it to the bars and asks for no redraw.
void TProcessPlotController::rangeChanged() {
  FControls.setPosition(TProcessPlotControlId::ProcIniTrackBar, static_cast<int>(FView.xini));
  FControls.setPosition(TProcessPlotControlId::ProcFinTrackBar, static_cast<int>(FView.xfin));
}

void TProcessPlotController::fixProcessPlotRange(bool checked) {
  // Nothing is redrawn: the mark takes effect when a range bar is next moved.
  FControls.setChecked(TProcessPlotControlId::fixPlotRangeCheckBox, checked);
}

void TProcessPlotController::dataReplaced() {
  const TFID_2D& set = FData();
  // A set read or built anew shows what the check boxes ask for.
  TPlotFIDOption parts;
  for (auto id : {TProcessPlotControlId::realCheckBox, TProcessPlotControlId::imagCheckBox,
                  TProcessPlotControlId::absCheckBox})
    if (control(id).checked) parts.include(partOf(id));
  FView.plotOption = parts;
  FView.plotMode = control(TProcessPlotControlId::polarPlotCheckBox).checked ? TplotMode::pmPolar : TplotMode::pmNormal;
  FView.setVoffset(static_cast<float>(control(TProcessPlotControlId::vOffsetScrollBar).position - kOffsetBarCentre) /
                 kOffsetBarMax);
  // al is tested first because subtracting 1 from an unsigned 0 would wrap to a huge value; an
  // empty set gets bars from 0 to 0.
  const int last = set.al() > 0 ? static_cast<int>(set.al() - 1) : 0;
  FControls.setRange(TProcessPlotControlId::ProcIniTrackBar, 0, last);
  FControls.setRange(TProcessPlotControlId::ProcFinTrackBar, 0, last);
  // Only the bar is limited, not the view's own range: with 1024 points, a stored end of 2047 puts
  // the last bar at 1023.
  FControls.setPosition(TProcessPlotControlId::ProcIniTrackBar, static_cast<int>(std::min<std::uint32_t>(FView.xini, last)));
  FControls.setPosition(TProcessPlotControlId::ProcFinTrackBar, static_cast<int>(std::min<std::uint32_t>(FView.xfin, last)));
}

}  // namespace mirvale
