/*
 * The view settings in FState.acqView are kept in step with the page's controls here, and the
 * window is asked to redraw at a limited rate. Changes to the view end in requestRedraw, mostly by
 * way of redrawLastRecord, and requests that come close together share one posted redraw. The
 * drawing itself is left to FView. FPlotRecord holds the record last asked for, while FChosenFID
 * holds an earlier FID picked by the user; record() decides between them.
 */
#include <algorithm>

#include "data/FIDPlot.h"
#include "experiment/acquisition/acquisitionPlot.h"

namespace mirvale {

namespace {

// An id that is neither of these two counts as the real part, so showPart turns other controls
// away before it calls this.
TFIDPart partOf(TControlId id) {
  if (id == TControlId::imagCheckBox) return TFIDPart::FIDImag;
  if (id == TControlId::absCheckBox) return TFIDPart::FIDAbs;
  return TFIDPart::FIDReal;
}

// About 30 pictures a second: what the eye follows, whatever the transfer rate.
constexpr std::int64_t kRedrawIntervalMs = 33;

}  // namespace

TAcquisitionPlot::TAcquisitionPlot(TAcquisitionContext& shared, TAcquisitionPlotView& view)
    : TAcquisitionService(shared), FView(view) {}

void TAcquisitionPlot::replaceData(std::shared_ptr<TFID_2D> next) {
  // The new set goes in first because the steps below read it; the window is told last, when view
  // and record are already reset.
  FState.acqData = std::move(next);
  // A new set has no cursor and no previous click; its whole length shows.
  FState.acqView.dataReplaced(*FState.acqData);
  FState.acqView.showAll(FState.acqData->al());
  FPlotRecord = 0;
  FChosenFID.reset();
  FView.acquisitionDataReplaced();
}

void TAcquisitionPlot::requestRedraw(std::uint32_t fid) {
  // The record is replaced even while a redraw is waiting, so requests for 3, 4 and 5 within one
  // wait give one picture, of 5.
  FPlotRecord = fid;
  if (FRedrawPending) return;
  FRedrawPending = true;
  const std::int64_t now = FClock.nowMs();
  // With the last redraw at 1000 ms, a request at 1010 waits 23 ms and one at 1050 does not wait;
  // nor does the very first.
  const std::int64_t wait = FRedrawnOnce ? std::max<std::int64_t>(0, FLastRedrawMs + kRedrawIntervalMs - now) : 0;
  FDispatcher.postAfter(wait, guarded([this] {
                          // Cleared before the drawing, so that a request made during it is posted
                          // and not lost.
                          FRedrawPending = false;
                          FRedrawnOnce = true;
                          FLastRedrawMs = FClock.nowMs();
                          FView.redrawAcquisition(FPlotRecord);
                        }));
}

void TAcquisitionPlot::applyStyle() {
  FState.acqView.setStyle(FState.acqStyle);
  redrawLastRecord();
}

void TAcquisitionPlot::redrawLastRecord() {
  const TFID_2D& acq = *FState.acqData;
  if (acq.length_2D() > 0) requestRedraw(acq.length_2D() - 1);
}

void TAcquisitionPlot::resetRangeBars() {
  const TFID_2D& acq = *FState.acqData;
  const int al = static_cast<int>(acq.al());
  // With 1000 points the start bar runs from 0 to 998 and the end bar from 0 to 999; with fewer
  // than 3 points the start bar stays at 0.
  FPage.setRange(TControlId::iniTrackBar, 0, al < 3 ? 0 : al - 2);
  FPage.setRange(TControlId::finTrackBar, 0, al > 0 ? al - 1 : 0);
  FPage.setPosition(TControlId::iniTrackBar, static_cast<int>(FState.acqView.xini));
  FPage.setPosition(TControlId::finTrackBar, static_cast<int>(FState.acqView.xfin));
}

void TAcquisitionPlot::placeCursor(int xPx, int widthPx) {
  if (!FState.dataAcquired) return;
  if (FState.acqData->length_2D() == 0) return;
  if (clickCursor(FState.acqView, *FState.acqData, xPx, widthPx).placed) redrawLastRecord();
}

std::uint32_t TAcquisitionPlot::record() const {
  // A chosen FID counts only while the data reach that far; otherwise the record last asked for is
  // used.
  if (FChosenFID && *FChosenFID < FState.acqData->length_2D()) return *FChosenFID;
  return FPlotRecord;
}

void TAcquisitionPlot::showFID(std::uint32_t k) {
  const std::uint32_t n = FState.acqData->length_2D();
  if (n == 0) return;
  k = std::min(k, n - 1);
  // Choosing the last FID clears the choice, so that record() follows new records again. With 5
  // FIDs, 9 is cut to 4 and clears it, while 2 stays chosen as more come in.
  if (k + 1 == n)
    FChosenFID.reset();
  else
    FChosenFID = k;
  requestRedraw(FPlotRecord);
}

void TAcquisitionPlot::stepFID(int direction) {
  const std::uint32_t n = FState.acqData->length_2D();
  if (n == 0 || direction == 0) return;
  const std::uint32_t k = record();
  // k is unsigned: a step back from 0 would wrap to a huge index, which showFID would cut to the
  // last FID.
  if (direction < 0 && k == 0) return;
  showFID(direction < 0 ? k - 1 : std::min(k + 1, n - 1));
}

void TAcquisitionPlot::rangeChanged() { resetRangeBars(); }

void TAcquisitionPlot::takeControls() {
  TPlotView& view = FState.acqView;
  view.receiverScale = control(TControlId::receiverScaleCheckBox).checked;
  view.autoscale = control(TControlId::dataScaleCheckBox).checked;
  TPlotFIDOption parts{0};
  if (control(TControlId::realCheckBox).checked) parts.include(TFIDPart::FIDReal);
  if (control(TControlId::imagCheckBox).checked) parts.include(TFIDPart::FIDImag);
  if (control(TControlId::absCheckBox).checked) parts.include(TFIDPart::FIDAbs);
  view.plotOption = parts;
  view.plotMode = control(TControlId::polarPlotCheckBox).checked ? TplotMode::pmPolar : TplotMode::pmNormal;
}

void TAcquisitionPlot::showPart(TControlId id, bool checked) {
  if (id != TControlId::realCheckBox && id != TControlId::imagCheckBox && id != TControlId::absCheckBox) return;
  setChecked(id, checked);
  TPlotFIDOption& parts = FState.acqView.plotOption;
  if (checked)
    parts.include(partOf(id));
  else
    parts.exclude(partOf(id));
  redrawLastRecord();
}

void TAcquisitionPlot::setPolarPlot(bool checked) {
  setChecked(TControlId::polarPlotCheckBox, checked);
  FState.acqView.plotMode = checked ? TplotMode::pmPolar : TplotMode::pmNormal;
  redrawLastRecord();
}

void TAcquisitionPlot::chooseScaleMode(TControlId id) {
  if (id != TControlId::receiverScaleCheckBox && id != TControlId::dataScaleCheckBox &&
      id != TControlId::manualScaleCheckBox)
    return;
  // One box stays checked, the one chosen. Manual is the mode with receiverScale and autoscale
  // both false, and the only one that enables the scale buttons.
  for (TControlId mode : {TControlId::receiverScaleCheckBox, TControlId::dataScaleCheckBox,
                          TControlId::manualScaleCheckBox})
    setChecked(mode, mode == id);
  const TFID_2D& acq = *FState.acqData;
  FState.acqView.receiverScale = id == TControlId::receiverScaleCheckBox;
  FState.acqView.autoscale = id == TControlId::dataScaleCheckBox;
  const bool manual = id == TControlId::manualScaleCheckBox;
  setEnabled(TControlId::plusButton, manual);
  setEnabled(TControlId::minusButton, manual);
  // The record of the array position under way.
  const std::uint32_t record = static_cast<std::uint32_t>(std::max(FState.arrayStep, 1) - 1);
  // arrayStep 3 gives record 2, and 0 gives record 0; no redraw is requested while that record
  // does not exist.
  if (record < acq.length_2D()) requestRedraw(record);
}

void TAcquisitionPlot::scaleUp() {
  if (!control(TControlId::plusButton).enabled) return;
  FState.acqView.plotScale *= kScaleStep;
  redrawLastRecord();
}

void TAcquisitionPlot::scaleDown() {
  if (!control(TControlId::minusButton).enabled) return;
  FState.acqView.plotScale /= kScaleStep;
  redrawLastRecord();
}

void TAcquisitionPlot::setVerticalOffset(int position) {
  position = std::clamp(position, 0, kOffsetBarMax);
  FPage.setPosition(TControlId::vOffsetScrollBar, position);
  // The cast keeps the fraction that an integer division would drop; the centre position gives
  // offset 0.
  FState.acqView.setVoffset(static_cast<float>(position - kOffsetBarCentre) / kOffsetBarMax);
  redrawLastRecord();
}

void TAcquisitionPlot::setFirstPointShown(int position) {
  const TFID_2D& acq = *FState.acqData;
  if (acq.length_2D() == 0) return FPage.setPosition(TControlId::iniTrackBar, position);
  // The answer holds a place for each bar, so both are set although the user moved only one.
  showRangeBars(FState.acqView.startBarMoved(position, control(TControlId::finTrackBar).position,
                                             control(TControlId::fixPlotRangeCheckBox).checked, acq.al()));
}

void TAcquisitionPlot::setLastPointShown(int position) {
  const TFID_2D& acq = *FState.acqData;
  if (acq.length_2D() == 0) return FPage.setPosition(TControlId::finTrackBar, position);
  showRangeBars(FState.acqView.endBarMoved(position, control(TControlId::iniTrackBar).position,
                                           control(TControlId::fixPlotRangeCheckBox).checked, acq.al()));
}

void TAcquisitionPlot::showRangeBars(const TPlotView::TRangeBars& bars) {
  FPage.setPosition(TControlId::iniTrackBar, bars.start);
  FPage.setPosition(TControlId::finTrackBar, bars.end);
  redrawLastRecord();
}

void TAcquisitionPlot::fixRange(bool checked) { setChecked(TControlId::fixPlotRangeCheckBox, checked); }

}  // namespace mirvale
