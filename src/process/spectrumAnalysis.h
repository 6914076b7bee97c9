// What can be read off a spectrum: its largest line, its peaks and the
// integrals of regions, as plain data for the command line, the window and
// scripts. Positions are fractional point indices of the spectrum; the
// frequency scale is that of ppmScale.h.
#pragma once

#include <cstdint>
#include <utility>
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

// ------------------------------------------------------------ peaks

struct TPeak {
  // The top, a fractional point index of the spectrum.
  double point = 0;
  double offsetHz = 0;
  // NaN when the set has no ppm scale.
  double ppm = 0;
  // Of the real part at the top; negative for a line pointing down.
  double height = 0;
  // Full width at half height.
  double widthHz = 0;
};

// How far above the noise's standard deviation a line must stand to be a
// peak, whatever the threshold.
constexpr double kPeakNoiseMultiple = 5;

// The peaks of the real part of FID `fid` (a spectrum), highest frequency
// (highest ppm) first: every top (or bottom, for a line pointing down)
// whose height is at least `thresholdFraction` of the largest line's and
// kPeakNoiseMultiple standard deviations of the noise, and which stands as
// much above the valley between it and any higher point (so that a bump of
// the noise on a line's flank is none). The top and the
// width come from the Lorentzian through the points above half height
// (1 / height is a parabola there), so they fall between points; a line
// that is no Lorentzian near its top takes its top point and the width
// between its half-height crossings, interpolated linearly.
std::vector<TPeak> findPeaks(const TFID_2D& set, std::uint32_t fid, double thresholdFraction);

// ------------------------------------------------------------ integrals

struct TIntegral {
  double fromHz = 0;
  double toHz = 0;
  // The area under the real part (points joined by straight lines) over
  // the region, in value x Hz.
  double value = 0;
  // value over the first region's value (NaN when that is 0).
  double relative = 0;
};

// The integrals of the real part of FID `fid` over regions given as
// offsets from the carrier in Hz, either order; a region is cut to the
// spectrum.
std::vector<TIntegral> integrateRegions(const TFID_2D& set, std::uint32_t fid,
                                        const std::vector<std::pair<double, double>>& regionsHz);

}  // namespace mirvale
