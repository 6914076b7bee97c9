// What can be read off a spectrum: its largest line, its peaks and the
// integrals of regions, as plain data for the command line, the window and
// scripts. Positions are fractional point indices of the spectrum; the
// frequency scale is that of ppmScale.h.
#pragma once

#include <cstdint>
#include <vector>

#include "data/FIDUnit.h"

namespace mirvale {

// The (fractional) point of the largest magnitude of `f`: the top of the
// parabola through it and its two neighbours.
double largestLinePoint(const TFID& f);

// The standard deviation of the noise in one channel, from the differences
// of neighbouring points (robust to lines, which hold few points, and to a
// slow baseline): median |x[k+1] - x[k]| / (0.6745 sqrt 2).
double noiseDeviation(const std::vector<double>& x);

// The angles (degrees) found by findAutoPhase: the spectrum turned by
// phase0 and then, point k by phase1 x (pivot - k) / N (as TFIDPhase0 and
// TFIDPhase1 turn it) is absorptive, its largest line positive. The lines
// are the tops of the magnitude above 8 standard deviations of the noise
// and a hundredth of the largest (at most 48 of them), each fitted as a
// Lorentzian; the first order is sought within +-720 degrees.
struct TAutoPhaseAngles {
  double phase0 = 0;
  double phase1 = 0;
};
TAutoPhaseAngles findAutoPhase(const TFID& spectrum, bool zeroOnly);

// The points of one channel that hold no line: false where a line (of
// either sign) stands, with a margin, found against a baseline of `order`;
// what autobaseline fits.
std::vector<bool> baselinePoints(const std::vector<double>& x, std::uint32_t order);
// The polynomial of `order` through the points where `use` holds, in x
// scaled to -1 ... 1 over the channel, at every point; zeros when fewer
// points than coefficients are used.
std::vector<double> fittedBaseline(const std::vector<double>& x, const std::vector<bool>& use, std::uint32_t order);

}  // namespace mirvale
