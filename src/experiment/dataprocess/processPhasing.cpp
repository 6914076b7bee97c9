/*
 * Previews a phase angle on one FID and later applies it to the set. The first step saves that FID
 * as a baseline, and each step rotates a fresh copy of it by the whole angle. commit puts the
 * baseline back before it sends the request through the page, so the previewed rotation is not
 * applied twice.
 */
#include "experiment/dataprocess/processPhasing.h"

#include <cmath>

#include "common/numberText.h"
#include "experiment/dataprocess/dataProcessPage.h"
#include "process/processCommands.h"

namespace mirvale {

namespace {

bool isPhase(TProcessMode mode) { return mode == TProcessMode::phaseZero || mode == TProcessMode::phaseFirst; }

TCommandRequest phaseRequest(TProcessMode mode, double angleDeg) {
  return mode == TProcessMode::phaseZero ? phase0Command(angleDeg) : phase1Command(formatNumber(angleDeg));
}

// Steps of a tenth of a degree add up without the binary fractions showing
// ("0.30000000000000004"): the angle is kept to micro-degrees.
double tidy(double angleDeg) { return std::round(angleDeg * 1e6) / 1e6; }

}  // namespace

TInteractivePhase::TInteractivePhase(TDataProcessController& page, std::function<void()> redraw)
    : FPage(page), FRedraw(std::move(redraw)) {}

TInteractivePhase::~TInteractivePhase() = default;

bool TInteractivePhase::previewStillValid() const {
  // The index is tested before FID(FFID) is reached. A changed set, record address or length means
  // the baseline no longer belongs there.
  if (!FBaseline) return false;
  const TFID_2D& set = FPage.procData();
  return &set == FSet && FFID < set.length_2D() && &set.FID(FFID) == FRecord &&
         set.FID(FFID).AL() == FBaseline->AL();
}

void TInteractivePhase::restore() {
  // When the data have changed, the baseline is dropped without being written over the new FID.
  if (previewStillValid()) FPage.procData().FID(FFID) = *FBaseline;
  FBaseline.reset();
}

void TInteractivePhase::discard() {
  if (!FBaseline) return;
  restore();
  FAngleDeg = 0;
}

std::string TInteractivePhase::step(TProcessMode mode, std::string_view fieldText, int steps, double stepDeg) {
  const std::string unchanged(fieldText);
  if (!isPhase(mode) || FPage.busy()) return unchanged;
  TFID_2D& set = FPage.procData();
  if (set.length_2D() == 0) return unchanged;
  // A preview of the other order, or of a FID no longer shown, ends first.
  if (previewing() && (FMode != mode || !previewStillValid() || FFID != FPage.procView().currentFID)) {
    // Switching between zero and first order keeps the angle reached so far by committing it; a
    // preview whose FID is no longer shown is thrown away.
    if (FMode != mode)
      commit(FMode);
    else
      discard();
  }
  if (!previewing()) {
    FMode = mode;
    FFID = std::min(FPage.procView().currentFID, set.length_2D() - 1);
    FSet = &set;
    FRecord = &set.FID(FFID);
    FBaseline = std::make_unique<TFID>(set.FID(FFID));
  }
  const double start = parseNumber(fieldText).value_or(0.0);
  FAngleDeg = tidy(start + steps * stepDeg);
  TFID& record = set.FID(FFID);
  // Without this reset, steps to 1 and then 2 degrees would add up to 3.
  record = *FBaseline;
  TCommandRequest request = phaseRequest(mode, FAngleDeg);
  if (request.element) request.element->Process(record);
  if (FRedraw) FRedraw();
  return formatNumber(FAngleDeg);
}

bool TInteractivePhase::commit(TProcessMode mode) {
  if (!previewing(mode)) return false;
  // Must be read before restore, which clears the baseline and would make the answer false.
  const bool valid = previewStillValid();
  restore();
  const double angle = FAngleDeg;
  FAngleDeg = 0;
  if (valid && angle != 0) FPage.applyRequest(phaseRequest(mode, angle));
  else if (FRedraw) FRedraw();
  return true;
}

}  // namespace mirvale
