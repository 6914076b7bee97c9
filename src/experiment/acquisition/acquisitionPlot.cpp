// The acquisition plot's commands: cursor, parts shown, polar plot, scale
// modes, the vertical offset and the range bars. They change the plot's
// view (acqView) and ask for a repaint; the window paints acqData as the
// view then says.
#include <algorithm>

#include "data/FIDPlot.h"
#include "experiment/acquisition/mainController.h"

namespace mirvale {

namespace {

TFIDPart partOf(TControlId id) {
  if (id == TControlId::imagCheckBox) return TFIDPart::FIDImag;
  if (id == TControlId::absCheckBox) return TFIDPart::FIDAbs;
  return TFIDPart::FIDReal;
}

}  // namespace

void TMainController::redrawLastRecord() {
  const TFID_2D& acq = *FState.acqData;
  if (acq.length_2D() > 0) requestAcquisitionRedraw(acq.length_2D() - 1);
}

void TMainController::resetRangeBars() {
  const TFID_2D& acq = *FState.acqData;
  const int al = static_cast<int>(acq.al());
  FPage.setRange(TControlId::iniTrackBar, 0, al < 3 ? 0 : al - 2);
  FPage.setRange(TControlId::finTrackBar, 0, al > 0 ? al - 1 : 0);
  FPage.setPosition(TControlId::iniTrackBar, static_cast<int>(FState.acqView.xini));
  FPage.setPosition(TControlId::finTrackBar, static_cast<int>(FState.acqView.xfin));
}

void TMainController::placeAcquisitionCursor(int xPx, int widthPx) {
  if (!FState.dataAcquired) return;
  if (FState.acqData->length_2D() == 0) return;
  if (clickCursor(FState.acqView, *FState.acqData, xPx, widthPx).placed) redrawLastRecord();
}

std::uint32_t TMainController::acquisitionPlotRecord() const {
  if (FChosenFID && *FChosenFID < FState.acqData->length_2D()) return *FChosenFID;
  return FPlotRecord;
}

void TMainController::showAcquisitionFID(std::uint32_t k) {
  const std::uint32_t n = FState.acqData->length_2D();
  if (n == 0) return;
  k = std::min(k, n - 1);
  if (k + 1 == n)
    FChosenFID.reset();
  else
    FChosenFID = k;
  requestAcquisitionRedraw(FPlotRecord);
}

void TMainController::stepAcquisitionFID(int direction) {
  const std::uint32_t n = FState.acqData->length_2D();
  if (n == 0 || direction == 0) return;
  const std::uint32_t k = acquisitionPlotRecord();
  if (direction < 0 && k == 0) return;
  showAcquisitionFID(direction < 0 ? k - 1 : std::min(k + 1, n - 1));
}

void TMainController::acquisitionRangeChanged() { resetRangeBars(); }

void TMainController::syncAcquisitionView() {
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

void TMainController::showAcquisitionPart(TControlId id, bool checked) {
  if (id != TControlId::realCheckBox && id != TControlId::imagCheckBox && id != TControlId::absCheckBox) return;
  setChecked(id, checked);
  TPlotFIDOption& parts = FState.acqView.plotOption;
  if (checked)
    parts.include(partOf(id));
  else
    parts.exclude(partOf(id));
  redrawLastRecord();
}

void TMainController::setAcquisitionPolarPlot(bool checked) {
  setChecked(TControlId::polarPlotCheckBox, checked);
  FState.acqView.plotMode = checked ? TplotMode::pmPolar : TplotMode::pmNormal;
  redrawLastRecord();
}

void TMainController::chooseAcquisitionScaleMode(TControlId id) {
  if (id != TControlId::receiverScaleCheckBox && id != TControlId::dataScaleCheckBox &&
      id != TControlId::manualScaleCheckBox)
    return;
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
  if (record < acq.length_2D()) requestAcquisitionRedraw(record);
}

void TMainController::scaleUp() {
  if (!control(TControlId::plusButton).enabled) return;
  FState.acqView.plotScale *= kScaleStep;
  redrawLastRecord();
}

void TMainController::scaleDown() {
  if (!control(TControlId::minusButton).enabled) return;
  FState.acqView.plotScale /= kScaleStep;
  redrawLastRecord();
}

void TMainController::setVerticalOffset(int position) {
  position = std::clamp(position, 0, kOffsetBarMax);
  FPage.setPosition(TControlId::vOffsetScrollBar, position);
  FState.acqView.setVoffset(static_cast<float>(position - kOffsetBarCentre) / kOffsetBarMax);
  redrawLastRecord();
}

void TMainController::setFirstPointShown(int position) {
  const TFID_2D& acq = *FState.acqData;
  if (acq.length_2D() == 0) return FPage.setPosition(TControlId::iniTrackBar, position);
  showRangeBars(FState.acqView.startBarMoved(position, control(TControlId::finTrackBar).position,
                                             control(TControlId::fixPlotRangeCheckBox).checked, acq.al()));
}

void TMainController::setLastPointShown(int position) {
  const TFID_2D& acq = *FState.acqData;
  if (acq.length_2D() == 0) return FPage.setPosition(TControlId::finTrackBar, position);
  showRangeBars(FState.acqView.endBarMoved(position, control(TControlId::iniTrackBar).position,
                                           control(TControlId::fixPlotRangeCheckBox).checked, acq.al()));
}

void TMainController::showRangeBars(const TPlotView::TRangeBars& bars) {
  FPage.setPosition(TControlId::iniTrackBar, bars.start);
  FPage.setPosition(TControlId::finTrackBar, bars.end);
  redrawLastRecord();
}

void TMainController::fixAcquisitionPlotRange(bool checked) { setChecked(TControlId::fixPlotRangeCheckBox, checked); }

}  // namespace mirvale
