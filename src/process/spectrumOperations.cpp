// The operations that take a raw spectrum to a finished one: the digital
// filter's group delay and the ppm reference (automatic phase and baseline
// follow the same pattern).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/numberText.h"
#include "data/fft.h"
#include "data/ppmScale.h"
#include "process/everyFID.h"
#include "process/operationProgress.h"
#include "process/process.h"
#include "process/spectrumAnalysis.h"

namespace mirvale {
namespace {

constexpr double kTwoPi = 6.283185307179586;

// Multiplies centred spectrum point m of n by exp(+2 pi i (n/2 - m) d / n):
// the inverse of the phase ramp a delay of d points puts on the spectrum
// (the transforms' convention: point m lies at (n/2 - m) / n cycles per
// point).
void undoDelayRamp(double* re, double* im, std::uint32_t n, double d) {
  for (std::uint32_t m = 0; m < n; ++m) {
    const double phi = kTwoPi * (n / 2.0 - m) * d / n;
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const double r = re[m];
    re[m] = r * c - im[m] * s;
    im[m] = r * s + im[m] * c;
  }
}

}  // namespace

// ---------------------------------------------------------------- group delay

template <>
std::int32_t TFIDGroupDelay::Process(TFID& FID) {
  const double d = std::isfinite(FPoints) ? FPoints : FFromSet;
  const std::uint32_t n = FID.AL();
  if (d == 0 || n == 0) return 0;
  if (FID.domain == TDomain::dmFrequency) {
    undoDelayRamp(FID.real.sig.data(), FID.imag.sig.data(), n, d);
    FID.updateAbs();
    return 0;
  }
  // Through the spectrum, so that a fraction of a point moves as exactly as
  // a whole one. A length that is not a power of two is transformed filled
  // with zeros, which then take the place of the points that leave the
  // front.
  const std::uint32_t m = powerOfTwoCeil(n);
  std::vector<double> re(m, 0.0), im(m, 0.0);
  std::copy(FID.real.sig.begin(), FID.real.sig.end(), re.begin());
  std::copy(FID.imag.sig.begin(), FID.imag.sig.end(), im.begin());
  fftForwardCentred(re.data(), im.data(), m);
  undoDelayRamp(re.data(), im.data(), m, d);
  fftInverseCentred(re.data(), im.data(), m);
  for (std::uint32_t k = 0; k < n; ++k) {
    FID.real.sig[k] = re[k] / m;
    FID.imag.sig[k] = im[k] / m;
  }
  FID.updateAbs();
  return 0;
}

template <>
std::int32_t TFIDGroupDelay::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  warning = false;
  warningMessage.clear();
  FFromSet = FID2D.groupDelayPoints;
  removed = std::isfinite(FPoints) ? FPoints : FFromSet;
  if (removed == 0) {
    warning = true;
    warningMessage = "none recorded with the data set; nothing changed";
    return 0;
  }
  const std::int32_t result = processEachFID(*this, FID2D);
  FID2D.groupDelayPoints = 0;
  return result;
}

// ---------------------------------------------------------------- reference

// The scale belongs to the set: one FID has nothing to change.
template <>
std::int32_t TReference::Process(TFID&) {
  return 0;
}

template <>
std::int32_t TReference::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  const TPpmScale scale = ppmScale(FID2D);
  if (!scale.known()) {
    return fail("Reference: the data set has no spectrometer frequency (sf1), so it has no ppm scale.");
  }
  double hz = FHz;
  if (!std::isfinite(hz)) {
    if (FID2D.length_2D() == 0) return fail("Reference: the data set holds no spectrum.");
    const TFID& f = FID2D.FID(0);
    if (f.domain != TDomain::dmFrequency) {
      return fail("Reference: the largest line is found in a spectrum; transform the data first, or give the "
                  "line's offset from the carrier in Hz (reference:PPM,HZ).");
    }
    hz = offsetHzOfPoint(FID2D, f.AL(), largestLinePoint(f));
  }
  foundHz = hz;
  FID2D.carrierMHz = scale.carrierMHz;
  FID2D.zeroPpmMHz = (scale.carrierMHz + hz * 1e-6) / (1 + FPpm * 1e-6);
  return 0;
}

// ---------------------------------------------------------------- automatic phase

template <>
std::int32_t TFIDAutoPhase::Process(TFID& FID) {
  if (FID.domain != TDomain::dmFrequency) {
    return fail("Automatic phase correction works on a spectrum; transform the data first.");
  }
  const TAutoPhaseAngles angles = findAutoPhase(FID, zeroOnly);
  TFIDPhase0 zero;
  zero.setAngle(angles.phase0);
  zero.Process(FID);
  if (!zeroOnly) {
    TFIDPhase1 first;
    first.setAngle(angles.phase1);
    first.Process(FID);
  }
  FID.updateAbs();
  found0 = angles.phase0;
  found1 = angles.phase1;
  return 0;
}

template <>
std::int32_t TFIDAutoPhase::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  // FID by FID, each with its own angles; the list line shows FID 0's.
  double first0 = 0, first1 = 0;
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) {
    if (!operationStep(j, FID2D.length_2D())) break;
    if (Process(FID2D.FID(j)) != 0) return 1;
    if (j == 0) {
      first0 = found0;
      first1 = found1;
    }
  }
  found0 = first0;
  found1 = first1;
  return 0;
}

// ---------------------------------------------------------------- automatic baseline

template <>
std::int32_t TFIDAutoBaseline::Process(TFID& FID) {
  if (FID.domain != TDomain::dmFrequency) {
    return fail("Automatic baseline correction works on a spectrum; transform the data first.");
  }
  // The baseline points are those where the real part holds no line. The
  // imaginary part's dispersive lines reach much farther, and their slow
  // tails remain at those points: they are modelled from the real part's
  // lines (a phased spectrum's imaginary part is the Hilbert transform of
  // its real part) and fitted along with the imaginary baseline, so that
  // they do not bend it.
  const std::vector<bool> use = baselinePoints(FID.real.sig, FOrder);
  const std::vector<double> realBase = fittedBaseline(FID.real.sig, use, FOrder);
  std::vector<double> imagBase = fittedBaseline(FID.imag.sig, use, FOrder);
  const auto n = static_cast<std::uint32_t>(realBase.size());
  if (n >= 4 && powerOfTwoCeil(n) == n) {
    std::vector<double> re(n), im(n, 0.0);
    for (std::uint32_t k = 0; k < n; ++k) re[k] = FID.real.sig[k] - realBase[k];
    fftInverseCentred(re.data(), im.data(), n);
    // The causal half of the signal of the real lines alone.
    for (std::uint32_t k = 1; k < n / 2; ++k) {
      re[k] *= 2;
      im[k] *= 2;
    }
    std::fill(re.begin() + n / 2 + 1, re.end(), 0.0);
    std::fill(im.begin() + n / 2 + 1, im.end(), 0.0);
    fftForwardCentred(re.data(), im.data(), n);
    // The tails' share by least squares with the polynomial: both fitted
    // through the same points, then the residues of the two compared.
    const std::vector<double> tailBase = fittedBaseline(im, use, FOrder);
    double cross = 0, square = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (!use[k]) continue;
      const double t = im[k] - tailBase[k];
      cross += (FID.imag.sig[k] - imagBase[k]) * t;
      square += t * t;
    }
    const double share = square > 0 ? cross / square : 0;
    for (std::uint32_t k = 0; k < n; ++k) imagBase[k] -= share * tailBase[k];
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    FID.real.sig[k] -= realBase[k];
    FID.imag.sig[k] -= imagBase[k];
  }
  FID.updateAbs();
  return 0;
}

}  // namespace mirvale
