// Phasing by hand on the "Data Process" page: while the angle field of the
// zero-order or first-order phase correction has the focus, each turn of
// the mouse wheel or press of an arrow key changes the angle by a small
// step, and the current FID is shown rotated by it at once, without
// touching the other FIDs or the list. When the field is left (or its form
// applied) the angle is applied to the whole set and recorded once: one
// list line, which a phase correction of the same order just before it
// absorbs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/FIDUnit.h"
#include "process/process.h"

namespace mirvale {

class TDataProcessController;

class TInteractivePhase {
 public:
  // A wheel notch or arrow key turns by this much; with Shift a tenth of
  // it, with Ctrl ten times.
  static constexpr double kStepDeg = 1.0;

  // redraw draws procData's current FID with its cursor.
  TInteractivePhase(TDataProcessController& page, std::function<void()> redraw);
  ~TInteractivePhase();

  // `steps` steps of stepDeg in the angle field of `mode` (phaseZero or
  // phaseFirst), whose text is `fieldText` (taken as 0 when it is not a
  // number). Returns the field's new text; the current FID shows the
  // rotation by that angle. Nothing while the set is empty or an operation
  // runs.
  std::string step(TProcessMode mode, std::string_view fieldText, int steps, double stepDeg = kStepDeg);
  // The field left, or its form applied: the previewed angle applied to
  // every FID and recorded. False when nothing was previewed for `mode`;
  // true when the preview has ended (the field then shows "0", what is
  // left to apply).
  bool commit(TProcessMode mode);
  // Commits whatever preview there is; for the commands that work on
  // procData as it will be.
  void settle() {
    if (previewing()) commit(FMode);
  }
  // Forgets a preview without recording, the FID put back as it was; for
  // data that are about to be replaced.
  void discard();
  bool previewing() const { return FBaseline != nullptr; }
  bool previewing(TProcessMode mode) const { return previewing() && FMode == mode; }
  double angleDeg() const { return FAngleDeg; }

 private:
  // The FID previewed is still the one of procData's current FID.
  bool previewStillValid() const;
  void restore();

  TDataProcessController& FPage;
  std::function<void()> FRedraw;
  TProcessMode FMode = TProcessMode::phaseZero;
  std::uint32_t FFID = 0;
  const TFID_2D* FSet = nullptr;
  const TFID* FRecord = nullptr;
  // The previewed FID as it was before the first step.
  std::unique_ptr<TFID> FBaseline;
  double FAngleDeg = 0;
};

}  // namespace mirvale
