// The acquisition plot's commands: cursor, parts shown, polar plot, scale
// modes, the vertical offset and the range bars. They change the data set's
// display fields and ask for a repaint; the view paints what the data set
// then says.
#include <algorithm>

#include "data/FIDPlot.h"
#include "experiment/mainController.h"

namespace mirvale {

namespace {

// One step of "+" or "-".
constexpr float kScaleStep = 1.2f;
// The scroll bar's range; its centre puts the zero line mid-plot.
constexpr int kOffsetBarMax = 1000;
// The bar's ends, 0 and 1000, are both 500 steps away from this centre, so the offset can go
// equally far up and down.
constexpr int kOffsetBarCentre = 500;

// An id that is neither imagCheckBox nor absCheckBox comes out as the real part, so callers must
// filter the ids first, as plotPartCheckBoxClick does.
TFIDPart partOf(TControlId id) {
  if (id == TControlId::imagCheckBox) return TFIDPart::FIDImag;
  if (id == TControlId::absCheckBox) return TFIDPart::FIDAbs;
  return TFIDPart::FIDReal;
}

}  // namespace

// Without the length check an empty set would ask for record 0 - 1.
void TMainController::redrawLastRecord() {
  const TFID_2D& acq = *FState.acqData;
  if (acq.length_2D() > 0) requestAcquisitionRedraw(acq.length_2D() - 1);
}

// The start bar ends one point before the end bar, which leaves room for a range of at least one
// step. With al = 1024 the bars run to 1022 and 1023; with al of 2 or less the start bar is held
// at 0.
void TMainController::resetRangeBars() {
  const TFID_2D& acq = *FState.acqData;
  const int al = static_cast<int>(acq.al());
  FPage.setRange(TControlId::iniTrackBar, 0, al < 3 ? 0 : al - 2);
  FPage.setRange(TControlId::finTrackBar, 0, al > 0 ? al - 1 : 0);
  FPage.setPosition(TControlId::iniTrackBar, static_cast<int>(acq.xini));
  FPage.setPosition(TControlId::finTrackBar, static_cast<int>(acq.xfin));
}

void TMainController::FIDPaintBoxMouseDown(int xPx, int widthPx) {
  if (!FState.dataAcquired) return;
  TFID_2D& acq = *FState.acqData;
  if (acq.length_2D() == 0 || acq.plotMode != TplotMode::pmNormal || widthPx <= 0) return;
  const std::uint32_t point = cursorPointAt(acq, widthPx, xPx);
  const int column = cursorColumn(acq, widthPx, point);
  // Clamped before the cast, so that a click left of the plot gives 0 instead of wrapping to a
  // large 16-bit value.
  acq.cursorX = static_cast<std::uint16_t>(std::clamp(xPx, 0, 0xFFFF));
  // The comparison uses columns, not raw pixels, so two clicks that resolve to the same column
  // count as the same place.
  if (acq.cursorOn && column == acq.oldx) {
    // A second click where the cursor stands takes it away.
    acq.cursorOn = false;
    acq.cursorWasOff = true;
  } else {
    acq.cursorOn = true;
    acq.cursorWasOff = false;
    acq.xPointLeft = point;
    acq.oldx = column;
    // The repaint's read-out measures the distance from the click before.
    acq.latestClickedXPosition = FLastClickPoint;
  }
  // Must follow the branch above, which still needs the previous click. It is also updated when
  // the cursor is taken away, so the next distance counts from that click.
  FLastClickPoint = point;
  redrawLastRecord();
}

void TMainController::plotPartCheckBoxClick(TControlId id, bool checked) {
  if (id != TControlId::realCheckBox && id != TControlId::imagCheckBox && id != TControlId::absCheckBox) return;
  setChecked(id, checked);
  TPlotFIDOption& parts = FState.acqData->plotOption;
  if (checked)
    parts.include(partOf(id));
  else
    parts.exclude(partOf(id));
  redrawLastRecord();
}

void TMainController::polarPlotCheckBoxClick(bool checked) {
  setChecked(TControlId::polarPlotCheckBox, checked);
  // While the mode is pmPolar, FIDPaintBoxMouseDown ignores clicks and the cursor fields keep
  // their values.
  FState.acqData->plotMode = checked ? TplotMode::pmPolar : TplotMode::pmNormal;
  redrawLastRecord();
}

void TMainController::scaleModeClick(TControlId id) {
  if (id != TControlId::receiverScaleCheckBox && id != TControlId::dataScaleCheckBox &&
      id != TControlId::manualScaleCheckBox)
    return;
  // The three boxes act as a radio group: clicking the one already checked leaves it checked.
  for (TControlId mode : {TControlId::receiverScaleCheckBox, TControlId::dataScaleCheckBox,
                          TControlId::manualScaleCheckBox})
    setChecked(mode, mode == id);
  TFID_2D& acq = *FState.acqData;
  // Manual scale has no flag of its own in the data set; it is the state in which receiverScale
  // and autoscale are both false.
  acq.receiverScale = id == TControlId::receiverScaleCheckBox;
  acq.autoscale = id == TControlId::dataScaleCheckBox;
  const bool manual = id == TControlId::manualScaleCheckBox;
  setEnabled(TControlId::plusButton, manual);
  setEnabled(TControlId::minusButton, manual);
  // The record of the array position under way.
  const std::uint32_t record = static_cast<std::uint32_t>(std::max(FState.arrayStep, 1) - 1);
  if (record < acq.length_2D()) requestAcquisitionRedraw(record);
}

void TMainController::plusButtonClick() {
  if (!control(TControlId::plusButton).enabled) return;
  FState.acqData->plotScale *= kScaleStep;
  redrawLastRecord();
}

void TMainController::minusButtonClick() {
  if (!control(TControlId::minusButton).enabled) return;
  FState.acqData->plotScale /= kScaleStep;
  redrawLastRecord();
}

void TMainController::vOffsetScrollBarChange(int position) {
  position = std::clamp(position, 0, kOffsetBarMax);
  FPage.setPosition(TControlId::vOffsetScrollBar, position);
  // Gives -0.5 to 0.5: position 750 becomes (750 - 500) / 1000 = 0.25.
  FState.acqData->setVoffset(static_cast<float>(position - kOffsetBarCentre) / kOffsetBarMax);
  redrawLastRecord();
}

// Moves the start of the shown range. With the range fixed, the end follows at the old distance:
// for al = 1000 and a range of 700 to 950, a drag to 900 is pulled back to 1000 - 250 - 1 = 749,
// and the end lands on 999.
void TMainController::iniTrackBarChange(int position) {
  TFID_2D& acq = *FState.acqData;
  if (acq.length_2D() == 0) return FPage.setPosition(TControlId::iniTrackBar, position);
  const std::int64_t al = acq.al();
  // Signed 64-bit, so that the differences and limits below can go negative without wrapping.
  const std::int64_t range = static_cast<std::int64_t>(acq.xfin) - acq.xini;
  const bool fixed = control(TControlId::fixPlotRangeCheckBox).checked;
  std::int64_t p = std::max<std::int64_t>(position, 0);
  const std::int64_t end = control(TControlId::finTrackBar).position;
  if (p >= end) p = end - 1;
  if (fixed && p + range > al - 1) p = al - range - 1;
  // Needed again because both limits above can yield a negative start, for example -1 when the end
  // bar stands at 0.
  p = std::max<std::int64_t>(p, 0);
  acq.setXini(static_cast<std::uint32_t>(p));
  FPage.setPosition(TControlId::iniTrackBar, static_cast<int>(p));
  if (fixed) {
    acq.setXfin(static_cast<std::uint32_t>(acq.xini + range));
    FPage.setPosition(TControlId::finTrackBar, static_cast<int>(acq.xfin));
  } else {
    acq.setXfin(static_cast<std::uint32_t>(std::max<std::int64_t>(end, 0)));
  }
  redrawLastRecord();
}

// The mirror of iniTrackBarChange. With a fixed range of 100 to 300, a drag to 50 is first raised
// to 101, just past the start bar, then to 200, so that the start can sit at 0 with the distance
// kept.
void TMainController::finTrackBarChange(int position) {
  TFID_2D& acq = *FState.acqData;
  if (acq.length_2D() == 0) return FPage.setPosition(TControlId::finTrackBar, position);
  const std::int64_t range = static_cast<std::int64_t>(acq.xfin) - acq.xini;
  const bool fixed = control(TControlId::fixPlotRangeCheckBox).checked;
  std::int64_t p = std::max<std::int64_t>(position, 0);
  const std::int64_t start = control(TControlId::iniTrackBar).position;
  if (start >= p) p = start + 1;
  if (fixed && p < range) p = range;
  acq.setXfin(static_cast<std::uint32_t>(p));
  FPage.setPosition(TControlId::finTrackBar, static_cast<int>(acq.xfin));
  if (fixed) {
    acq.setXini(static_cast<std::uint32_t>(std::max<std::int64_t>(static_cast<std::int64_t>(acq.xfin) - range, 0)));
    FPage.setPosition(TControlId::iniTrackBar, static_cast<int>(acq.xini));
  } else {
    acq.setXini(static_cast<std::uint32_t>(std::max<std::int64_t>(start, 0)));
  }
  redrawLastRecord();
}

// Nothing is repainted here: the track bar handlers read the box at their next move and take the
// distance to keep from xfin and xini at that moment.
void TMainController::fixPlotRangeCheckBoxClick(bool checked) { setChecked(TControlId::fixPlotRangeCheckBox, checked); }

}  // namespace mirvale
