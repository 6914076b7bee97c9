// The operations that work on each FID of the set by itself: cuts and
// zero-fills, Fourier and Laplace transforms, phase corrections, offset and
// baseline corrections, window functions and scaling.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/numberText.h"
#include "data/fft.h"
#include "process/memoryBudget.h"
#include "process/process.h"

namespace mirvale {
namespace {

// The value of pi of the phase corrections, so that phases stored with
// earlier data sets still agree.
constexpr double kPhasePi = 3.14159265358979;
// pi^2 / (4 ln 2): a Gaussian window exp(-k (W t)^2) with this k gives a
// Gaussian line of full width W at half height.
constexpr double kGaussianWidthFactor = 3.55971;
// The Lorentzian and sinc windows use this short value of pi.
constexpr double kWindowPi = 3.141592;

void recomputeAbs(TFID& f, std::uint32_t first, std::uint32_t last) {
  for (std::uint32_t k = first; k <= last; ++k) {
    f.abs.sig[k] = std::sqrt(f.real.sig[k] * f.real.sig[k] + f.imag.sig[k] * f.imag.sig[k]);
  }
}

void toggle(TDomain& d) { d = (d == TDomain::dmTime) ? TDomain::dmFrequency : TDomain::dmTime; }

// al of the set from its first FID, once the FIDs have changed length one
// by one; an empty set keeps its al.
void settleLength(TFID_2D& set) {
  if (set.length_2D() > 0) set.Setal(set.FID(0).AL());
}

std::string zeroFillWarning(std::uint32_t n) {
  return "Warning: The data was automatically zero-filled to " + std::to_string(n) + " points.";
}

// Fills a FID that is not a power of two long up to the next power of two
// (the new points 0 in all three channels) and gives that length.
std::uint32_t fillToPowerOfTwo(TFID& f, TProcessElement& e) {
  const std::uint32_t n = powerOfTwoCeil(f.AL());
  if (f.AL() < n) {
    f.SetAL(n);
    e.warning = true;
    e.warningMessage = zeroFillWarning(n);
  }
  return n;
}

// Runs the FID form on every FID, going on after a failure; 1 when any
// failed.
std::int32_t everyFID(TProcessElement& e, TFID_2D& set) {
  e.error = false;
  e.errorMessage.clear();
  std::int32_t result = 0;
  for (std::uint32_t j = 0; j < set.length_2D(); ++j) {
    if (e.Process(set.FID(j)) != 0) result = 1;
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------- base

std::int32_t TProcessElement::Process(TFID&) {
  return fail(caption() + ": This operation works on a whole data set, not on a single FID.");
}

bool TProcessElement::absorb(const TProcessElement&) { return false; }

std::int32_t TProcessElement::fail(std::string message) {
  error = true;
  errorMessage = std::move(message);
  return 1;
}

// ---------------------------------------------------------------- cuts

std::int32_t TFIDCutHead::Process(TFID& FID) {
  // At least one point stays.
  if (FPoints > static_cast<std::int64_t>(FID.AL()) - 1) return 1;
  const std::uint32_t keep = FID.AL() - FPoints;
  for (THalfFID* h : {&FID.real, &FID.imag, &FID.abs}) {
    std::copy(h->sig.begin() + FPoints, h->sig.end(), h->sig.begin());
  }
  FID.SetAL(keep);
  error = false;
  errorMessage.clear();
  return 0;
}

std::int32_t TFIDCutHead::Process(TFID_2D& FID2D) {
  error = false;
  // Checked on the set first, so that an empty set or a set whose al is
  // too short changes nothing either.
  if (FPoints > static_cast<std::int64_t>(FID2D.al()) - 1) {
    return fail("Cut-head: You are trying to cut more points than possible.");
  }
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) {
    if (Process(FID2D.FID(j)) != 0) error = true;
  }
  if (error) return fail("Cut-head: You are trying to cut more points than possible.");
  FID2D.Setal(FID2D.al() - FPoints);
  return 0;
}

std::string TFIDCutHead::caption() const { return "Cut first " + std::to_string(FPoints) + " point(s)"; }

bool TFIDCutHead::absorb(const TProcessElement& next) {
  if (next.Mode() != Mode()) return false;
  FPoints += static_cast<const TFIDCutHead&>(next).FPoints;
  return true;
}

std::int32_t TFIDCutTail::Process(TFID& FID) {
  if (FPoints > static_cast<std::int64_t>(FID.AL()) - 1) return 1;
  FID.SetAL(FID.AL() - FPoints);
  error = false;
  errorMessage.clear();
  return 0;
}

std::int32_t TFIDCutTail::Process(TFID_2D& FID2D) {
  error = false;
  if (FPoints > static_cast<std::int64_t>(FID2D.al()) - 1) {
    return fail("Cut-tail: You are trying to cut more points than possible.");
  }
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) {
    if (Process(FID2D.FID(j)) != 0) error = true;
  }
  if (error) return fail("Cut-tail: You are trying to cut more points than possible.");
  FID2D.Setal(FID2D.al() - FPoints);
  return 0;
}

std::string TFIDCutTail::caption() const { return "Cut last " + std::to_string(FPoints) + " point(s)"; }

bool TFIDCutTail::absorb(const TProcessElement& next) {
  if (next.Mode() != Mode()) return false;
  FPoints += static_cast<const TFIDCutTail&>(next).FPoints;
  return true;
}

// ---------------------------------------------------------------- zero-fill

std::int32_t TFIDZeroFill::Process(TFID& FID) {
  const std::uint32_t old = FID.AL();
  if (static_cast<std::uint64_t>(old) + FPoints > kMaxPointsPerFID) return fail("Zero-filling: Too many points.");
  FID.SetAL(old + FPoints);
  if (zeroFillMode == TZeroFillMode::zfPrepend) {
    for (THalfFID* h : {&FID.real, &FID.imag, &FID.abs}) {
      std::copy_backward(h->sig.begin(), h->sig.begin() + old, h->sig.end());
      std::fill(h->sig.begin(), h->sig.begin() + FPoints, 0.0);
    }
  }
  return 0;
}

std::int32_t TFIDZeroFill::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  if (auto why = operationMemoryRefusal(caption(), FID2D, 0, FID2D.length_2D(), double(FID2D.al()) + FPoints);
      !why.empty())
    return fail(why);
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) Process(FID2D.FID(j));
  settleLength(FID2D);
  return error ? 1 : 0;
}

std::string TFIDZeroFill::caption() const { return "Zero fill " + std::to_string(FPoints) + " point(s)"; }

bool TFIDZeroFill::absorb(const TProcessElement& next) {
  if (next.Mode() != Mode()) return false;
  const auto& z = static_cast<const TFIDZeroFill&>(next);
  if (z.zeroFillMode != zeroFillMode) return false;
  FPoints += z.FPoints;
  return true;
}

// ---------------------------------------------------------------- transforms

std::int32_t TFIDFFT::Process(TFID& FID) {
  const std::uint32_t n = fillToPowerOfTwo(FID, *this);
  double* re = FID.real.sig.data();
  double* im = FID.imag.sig.data();
  fftForwardCentred(re, im, n);
  // Scaled so that a spectrum's height does not depend on the length; 1/N
  // is a power of two, so the product is the exact quotient.
  const double scale = 1.0 / n;
  for (std::uint32_t k = 0; k < n; ++k) {
    re[k] *= scale;
    im[k] *= scale;
  }
  FID.updateAbs();
  toggle(FID.domain);
  return 0;
}

std::int32_t TFIDFFT::Process(TFID_2D& FID2D) {
  warning = false;
  warningMessage.clear();
  error = false;
  errorMessage.clear();
  // FIDs that are not a power of two long are filled up first.
  if (auto why = operationMemoryRefusal(caption(), FID2D, 0, FID2D.length_2D(), powerOfTwoCeil(FID2D.al()));
      !why.empty())
    return fail(why);
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) Process(FID2D.FID(j));
  settleLength(FID2D);
  return 0;
}

std::string TFIDFFT::caption() const {
  if (warning) return "[FFT] " + warningMessage;
  return "Fast Fourier transformation (FFT)";
}

std::int32_t TFIDInverseFFT::Process(TFID& FID) {
  const std::uint32_t n = fillToPowerOfTwo(FID, *this);
  fftInverseCentred(FID.real.sig.data(), FID.imag.sig.data(), n);
  FID.updateAbs();
  toggle(FID.domain);
  return 0;
}

std::int32_t TFIDInverseFFT::Process(TFID_2D& FID2D) {
  warning = false;
  warningMessage.clear();
  error = false;
  errorMessage.clear();
  // FIDs that are not a power of two long are filled up first.
  if (auto why = operationMemoryRefusal(caption(), FID2D, 0, FID2D.length_2D(), powerOfTwoCeil(FID2D.al()));
      !why.empty())
    return fail(why);
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) Process(FID2D.FID(j));
  settleLength(FID2D);
  return 0;
}

std::string TFIDInverseFFT::caption() const {
  if (warning) return "[Inverse FFT] " + warningMessage;
  return "Inverse Fast Fourier transformation (IFFT)";
}

// ---------------------------------------------------------------- phases

std::int32_t TFIDPhase0::Process(TFID& FID) {
  FID.rotate(FAngle);
  error = false;
  return 0;
}

std::int32_t TFIDPhase0::Process(TFID_2D& FID2D) {
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) Process(FID2D.FID(j));
  error = false;
  errorMessage.clear();
  return 0;
}

std::string TFIDPhase0::caption() const { return "0th-order phase rotation: " + formatNumber(FAngle) + " degree"; }

bool TFIDPhase0::absorb(const TProcessElement& next) {
  if (next.Mode() != Mode()) return false;
  FAngle += static_cast<const TFIDPhase0&>(next).FAngle;
  return true;
}

std::int32_t TFIDPhase1::Process(TFID& FID) {
  const std::uint32_t n = FID.AL();
  // Start and step in 64 bits; the angle accumulates point by point, as the
  // correction has always been computed.
  double theta = FAngle * kPhasePi * (static_cast<double>(FID.pivot) / n) / 180;
  const double delta = -FAngle * kPhasePi * (1.0 / n) / 180;
  double* re = FID.real.sig.data();
  double* im = FID.imag.sig.data();
  for (std::uint32_t i = 0; i < n; ++i) {
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const double r = re[i];
    const double m = im[i];
    re[i] = c * r - s * m;
    im[i] = c * m + s * r;
    theta += delta;
  }
  return 0;
}

std::int32_t TFIDPhase1::Process(TFID_2D& FID2D) {
  std::int32_t result = 0;
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) result = Process(FID2D.FID(j));
  return result;
}

std::string TFIDPhase1::caption() const { return "1st-order phase rotation: " + formatNumber(FAngle) + " degree"; }

bool TFIDPhase1::absorb(const TProcessElement& next) {
  if (next.Mode() != Mode()) return false;
  FAngle += static_cast<const TFIDPhase1&>(next).FAngle;
  return true;
}

std::int32_t TPivot::Process(TFID& FID) {
  FID.pivot = FPoint;
  return 0;
}

std::int32_t TPivot::Process(TFID_2D& FID2D) {
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) Process(FID2D.FID(j));
  FID2D.pivot = FPoint;
  return 0;
}

std::string TPivot::caption() const { return "Set phase pivot at " + std::to_string(FPoint) + "-th point"; }

bool TPivot::absorb(const TProcessElement& next) {
  if (next.Mode() != Mode()) return false;
  FPoint = static_cast<const TPivot&>(next).FPoint;
  return true;
}

// ---------------------------------------------------------------- corrections

std::int32_t TFIDdcOffsetCut::Process(TFID& FID) {
  const std::uint32_t n = FID.AL();
  if (FPoints > n) return fail("DC offset cut: Too many points.");
  double meanRe = 0;
  double meanIm = 0;
  if (FPoints > 0) {
    for (std::uint32_t k = n - FPoints; k < n; ++k) {
      meanRe += FID.real.sig[k];
      meanIm += FID.imag.sig[k];
    }
    meanRe /= FPoints;
    meanIm /= FPoints;
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    FID.real.sig[k] -= meanRe;
    FID.imag.sig[k] -= meanIm;
  }
  FID.updateAbs();
  return 0;
}

std::int32_t TFIDdcOffsetCut::Process(TFID_2D& FID2D) { return everyFID(*this, FID2D); }

std::string TFIDdcOffsetCut::caption() const {
  return "DC-offset cut: subtraction by average of the last " + std::to_string(FPoints) + " points";
}

void TFIDlinearBaselineCorrection::setInitialPoint(std::int32_t x, float yRe, float yIm) {
  Fx1 = x;
  Fy1Re = yRe;
  Fy1Im = yIm;
}

void TFIDlinearBaselineCorrection::setFinalPoint(std::int32_t x, float yRe, float yIm) {
  Fx2 = x;
  Fy2Re = yRe;
  Fy2Im = yIm;
}

std::int32_t TFIDlinearBaselineCorrection::Process(TFID& FID) {
  const std::int64_t last = static_cast<std::int64_t>(FID.AL()) - 1;
  if (Fx1 < 0 || Fx2 < 0 || Fx1 > last || Fx2 > last) return fail("linear baseline correction: Out of range.");
  if (Fx1 == Fx2) return fail("linear baseline correction: x1 and x2 cannot be the same value");
  if (Fx2 < Fx1) return fail("linear baseline correction: x2 should be larger than x1");
  const double span = static_cast<double>(Fx2) - Fx1;
  // The slopes are held as 32-bit values, as the end points are.
  const float slopeRe = static_cast<float>((static_cast<double>(Fy2Re) - Fy1Re) / span);
  const float slopeIm = static_cast<float>((static_cast<double>(Fy2Im) - Fy1Im) / span);
  for (std::int32_t i = Fx1; i <= Fx2; ++i) {
    const double d = static_cast<double>(i) - Fx1;
    FID.real.sig[i] -= d * slopeRe + Fy1Re;
    FID.imag.sig[i] -= d * slopeIm + Fy1Im;
  }
  recomputeAbs(FID, static_cast<std::uint32_t>(Fx1), static_cast<std::uint32_t>(Fx2));
  return 0;
}

std::int32_t TFIDlinearBaselineCorrection::Process(TFID_2D& FID2D) { return everyFID(*this, FID2D); }

std::string TFIDlinearBaselineCorrection::caption() const {
  return "linear baseline correction: (" + std::to_string(Fx1) + "," + formatGeneral(Fy1Re, 5) + "," +
         formatGeneral(Fy1Im, 5) + ") - (" + std::to_string(Fx2) + "," + formatGeneral(Fy2Re, 5) + "," +
         formatGeneral(Fy2Im, 5) + ")";
}

// ---------------------------------------------------------------- Laplace

std::int32_t TFIDLT::Process(TFID& FID) {
  const std::uint32_t n = FID.AL();
  for (std::uint32_t i = 0; i < n; ++i) {
    const double w = std::exp(-static_cast<double>(FA) * i / n);
    FID.real.sig[i] *= w;
    FID.imag.sig[i] *= w;
  }
  // The transform's fill warning is not passed on: the caption of a Laplace
  // transform names its constant only.
  TFIDFFT transform;
  if (transform.Process(FID) != 0) return fail(transform.errorMessage);
  return 0;
}

std::int32_t TFIDLT::Process(TFID_2D& FID2D) {
  const std::int32_t result = everyFID(*this, FID2D);
  settleLength(FID2D);
  return result;
}

std::string TFIDLT::caption() const { return "Laplace transform: a=" + formatNumber(FA); }

std::int32_t TFIDILT::Process(TFID& FID) {
  TFIDInverseFFT transform;
  if (transform.Process(FID) != 0) return fail(transform.errorMessage);
  const std::uint32_t n = FID.AL();
  for (std::uint32_t i = 0; i < n; ++i) {
    const double w = std::exp(static_cast<double>(FA) * i / n);
    FID.real.sig[i] *= w;
    FID.imag.sig[i] *= w;
    FID.abs.sig[i] *= w;
  }
  return 0;
}

std::int32_t TFIDILT::Process(TFID_2D& FID2D) {
  const std::int32_t result = everyFID(*this, FID2D);
  settleLength(FID2D);
  return result;
}

std::string TFIDILT::caption() const { return "Inverse Laplace transform: a=" + formatNumber(FA); }

// ---------------------------------------------------------------- extrapolation

std::int32_t TFIDExtrapolate::Process(TFID& FID) {
  const std::uint32_t n = FID.AL();
  if (FAveragePoints > n) return fail("Extrapolate: Too many averaging points.");
  if (static_cast<std::uint64_t>(FAddPoints) + n > kMaxPointsPerFID) return fail("Extrapolate: Too many adding points.");
  double meanRe = 0;
  double meanIm = 0;
  if (FAveragePoints > 0) {
    for (std::uint32_t k = n - FAveragePoints; k < n; ++k) {
      meanRe += FID.real.sig[k];
      meanIm += FID.imag.sig[k];
    }
    meanRe /= FAveragePoints;
    meanIm /= FAveragePoints;
  }
  const double meanAbs = std::sqrt(meanRe * meanRe + meanIm * meanIm);
  FID.SetAL(n + FAddPoints);
  std::fill(FID.real.sig.begin() + n, FID.real.sig.end(), meanRe);
  std::fill(FID.imag.sig.begin() + n, FID.imag.sig.end(), meanIm);
  std::fill(FID.abs.sig.begin() + n, FID.abs.sig.end(), meanAbs);
  return 0;
}

std::int32_t TFIDExtrapolate::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  if (auto why = operationMemoryRefusal(caption(), FID2D, 0, FID2D.length_2D(), double(FID2D.al()) + FAddPoints);
      !why.empty())
    return fail(why);
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) {
    if (Process(FID2D.FID(j)) != 0) return 1;
  }
  settleLength(FID2D);
  return 0;
}

std::string TFIDExtrapolate::caption() const {
  return "Extrapolate FID with " + std::to_string(FAddPoints) + " points by average of the last " +
         std::to_string(FAveragePoints) + " points.";
}

// ---------------------------------------------------------------- apodization

std::int32_t TFIDApodization::Process(TFID& FID) {
  if (FWidth < 0) return fail("Apodization: width must be positive");
  const double dt = static_cast<double>(FID.DW()) / 1000000;
  const double width = FWidth;
  const std::uint32_t n = FID.AL();
  double* re = FID.real.sig.data();
  double* im = FID.imag.sig.data();
  for (std::uint32_t i = 0; i < n; ++i) {
    const double di = i;
    double w = 1;
    switch (FApType) {
      case TapodizationType::Gaussian:
        // i^2 in floating point: it passes 2^32 for the longest FIDs.
        w = std::exp(-(di * di) * dt * dt * width * width * kGaussianWidthFactor);
        break;
      case TapodizationType::Lorenzian:
        w = std::exp(-di * dt * kWindowPi * width);
        break;
      case TapodizationType::Sinc: {
        const double x = di * dt * kWindowPi * width;
        // x is 0 at i = 0 and for a zero width or dwell time, where the
        // window is its limit 1.
        w = (x == 0) ? 1 : std::sin(x) / x;
        break;
      }
    }
    re[i] *= w;
    im[i] *= w;
  }
  FID.updateAbs();
  return 0;
}

std::int32_t TFIDApodization::Process(TFID_2D& FID2D) { return everyFID(*this, FID2D); }

std::string TFIDApodization::caption() const {
  const char* name = "Gaussian";
  if (FApType == TapodizationType::Lorenzian) name = "Lorenzian";
  if (FApType == TapodizationType::Sinc) name = "Sinc";
  return std::string(name) + " apodization (" + formatNumber(FWidth) + "Hz)";
}

// ---------------------------------------------------------------- scaling

std::int32_t TFIDMultiplyScalar::Process(TFID& FID) {
  const double s = FScalar;
  for (double& x : FID.real.sig) x *= s;
  for (double& x : FID.imag.sig) x *= s;
  FID.updateAbs();
  return 0;
}

std::int32_t TFIDMultiplyScalar::Process(TFID_2D& FID2D) { return everyFID(*this, FID2D); }

std::string TFIDMultiplyScalar::caption() const { return "Multiplied by " + formatNumber(FScalar); }

std::int32_t TFIDDivideScalar::Process(TFID& FID) {
  if (FScalar == 0) return fail("Cannot divide by 0.");
  const double s = FScalar;
  for (double& x : FID.real.sig) x /= s;
  for (double& x : FID.imag.sig) x /= s;
  FID.updateAbs();
  return 0;
}

std::int32_t TFIDDivideScalar::Process(TFID_2D& FID2D) { return everyFID(*this, FID2D); }

std::string TFIDDivideScalar::caption() const { return "Divide by " + formatNumber(FScalar); }

}  // namespace mirvale
