// The operations that work on each FID of the set by itself: cuts and
// zero-fills, Fourier and Laplace transforms, phase corrections, offset and
// baseline corrections, window functions and scaling.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/numberText.h"
#include "data/fft.h"
#include "process/everyFID.h"
#include "process/memoryBudget.h"
#include "process/operationProgress.h"
#include "process/operationTable.h"
#include "process/process.h"
#include "process/processKernel.h"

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

std::int32_t failWith(TProcessElement& e, std::string message) {
  e.error = true;
  e.errorMessage = std::move(message);
  return 1;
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

// Per-point tables that are the same for every FID of a set: the rotations
// of a first-order phase correction and the apodization windows. One table
// is built for all the threads that work on the FIDs of a set, and the last
// few are kept, so that operations with tables of their own, applied FID by
// FID one after another, do not build them again for every FID. Each thread
// remembers the table it used last, so that only a change of table takes
// the lock.
template <typename TKey>
class TSharedTables {
 public:
  using TTable = std::vector<double>;

  template <typename TBuild>
  const TTable& get(const TKey& key, TBuild build) {
    thread_local TKey lastKey{};
    thread_local std::shared_ptr<const TTable> last;
    if (last && lastKey == key) return *last;
    std::shared_ptr<const TTable> table;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      for (const TEntry& e : FEntries) {
        if (e.key == key) table = e.table;
      }
      if (!table) {
        table = std::make_shared<const TTable>(build());
        if (FEntries.size() == kKept) FEntries.erase(FEntries.begin());
        FEntries.push_back({key, table});
      }
    }
    lastKey = key;
    last = std::move(table);
    return *last;
  }

 private:
  // Enough for the windows and phase corrections of one recipe.
  static constexpr std::size_t kKept = 4;
  struct TEntry {
    TKey key;
    std::shared_ptr<const TTable> table;
  };
  std::mutex FMutex;
  std::vector<TEntry> FEntries;
};

// The first-order phase correction's rotation of every point: the angle
// starts at angle x pivot / AL and steps by -angle / AL (degrees), summed
// point by point in 64 bits as the correction has always been computed. The
// table holds the n cosines, then the n sines.
struct TRampKey {
  std::uint32_t n = 0;
  std::uint32_t pivot = 0;
  double angle = 0;
  bool operator==(const TRampKey&) const = default;
};

std::vector<double> phaseRamp(const TRampKey& k) {
  std::vector<double> table(2 * static_cast<std::size_t>(k.n));
  double theta = k.angle * kPhasePi * (static_cast<double>(k.pivot) / k.n) / 180;
  double delta = -k.angle * kPhasePi * (1.0 / k.n) / 180;
  if (std::abs(k.angle) > 360.0 * k.n) {
    // Point i turns by angle (pivot - i) / AL degrees: whole turns of the
    // step from point to point drop out, and so do those of the pivot's
    // whole multiple of it, so a huge angle turns the points as its
    // remainder does instead of overflowing.
    const double stepDeg = std::fmod(-k.angle / k.n, 360.0);
    theta = std::fmod(-stepDeg * k.pivot, 360.0) * kPhasePi / 180;
    delta = stepDeg * kPhasePi / 180;
  }
  for (std::uint32_t i = 0; i < k.n; ++i) {
    table[i] = std::cos(theta);
    table[k.n + i] = std::sin(theta);
    theta += delta;
  }
  return table;
}

TSharedTables<TRampKey> gPhaseRamps;

// The apodization window of point i, t = i x DW: Gaussian exp(-3.55971 (W
// t)^2), Lorentzian exp(-3.141592 W t), sinc sin(x) / x with x = 3.141592 W
// t.
struct TWindowKey {
  std::uint32_t n = 0;
  float dw = 0;
  TapodizationType type = TapodizationType::Gaussian;
  double width = 0;
  bool operator==(const TWindowKey&) const = default;
};

std::vector<double> window(const TWindowKey& k) {
  std::vector<double> weight(k.n);
  const double dt = static_cast<double>(k.dw) / 1000000;
  const double width = k.width;
  for (std::uint32_t i = 0; i < k.n; ++i) {
    const double di = i;
    double w = 1;
    switch (k.type) {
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
    weight[i] = w;
  }
  return weight;
}

TSharedTables<TWindowKey> gWindows;

}  // namespace

// ---------------------------------------------------------------- base

std::int32_t TProcessElement::Process(TFID&) {
  return fail(caption() + ": This operation works on a whole data set, not on a single FID.");
}

std::int32_t TProcessElement::fail(std::string message) {
  error = true;
  errorMessage = std::move(message);
  return 1;
}

// ---------------------------------------------------------------- cuts

template <>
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

template <>
std::int32_t TFIDCutTail::Process(TFID& FID) {
  if (FPoints > static_cast<std::int64_t>(FID.AL()) - 1) return 1;
  FID.SetAL(FID.AL() - FPoints);
  error = false;
  errorMessage.clear();
  return 0;
}

// ---------------------------------------------------------------- zero-fill

template <>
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


// ---------------------------------------------------------------- transforms

template <>
std::int32_t TFIDFFT::Process(TFID& FID) {
  const std::uint32_t n = fillToPowerOfTwo(FID, *this);
  double* re = FID.real.sig.data();
  double* im = FID.imag.sig.data();
  fftForwardCentred(re, im, n);
  // Scaled so that a spectrum's height does not depend on the length; 1/N
  // is a power of two, so the product is the exact quotient. The magnitude
  // comes in the same pass.
  pointkernel::scale(1.0 / n, re, im, FID.abs.sig.data(), n);
  toggle(FID.domain);
  return 0;
}

template <>
std::int32_t TFIDInverseFFT::Process(TFID& FID) {
  const std::uint32_t n = fillToPowerOfTwo(FID, *this);
  fftInverseCentred(FID.real.sig.data(), FID.imag.sig.data(), n);
  FID.updateAbs();
  toggle(FID.domain);
  return 0;
}

// ---------------------------------------------------------------- phases

template <>
std::int32_t TFIDPhase0::Process(TFID& FID) {
  // FID.rotate's turn, angle and bookkeeping, in the vectorised kernel.
  // Whole turns drop out first, so that a huge angle cannot overflow.
  const double angle = std::abs(FAngle) <= 360 ? FAngle : std::fmod(FAngle, 360.0);
  if (!std::isfinite(angle)) return fail("0th-order phase: the angle is not a finite number.");
  const double theta = angle * kPhasePi / 180;
  pointkernel::rotateAll(std::cos(theta), std::sin(theta), FID.real.sig.data(), FID.imag.sig.data(), FID.AL());
  FID.phase0 += FAngle;
  error = false;
  return 0;
}

template <>
std::int32_t TFIDPhase1::Process(TFID& FID) {
  // The rotations depend only on the angle, the length and the pivot, the
  // same for every FID of an ordinary set: computed once for all of them.
  if (!std::isfinite(FAngle)) return fail("1st-order phase: the angle is not a finite number.");
  const TRampKey key{FID.AL(), FID.pivot, FAngle};
  const std::vector<double>& ramp = gPhaseRamps.get(key, [&] { return phaseRamp(key); });
  pointkernel::rotate(ramp.data(), ramp.data() + key.n, FID.real.sig.data(), FID.imag.sig.data(), key.n);
  return 0;
}

template <>
std::int32_t TPivot::Process(TFID& FID) {
  FID.pivot = FPoint;
  return 0;
}

template <>
std::int32_t TPivot::Process(TFID_2D& FID2D) {
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) {
    // Stopped off the main thread, the copy worked on is thrown away.
    if (!operationStep(j, FID2D.length_2D())) break;
    Process(FID2D.FID(j));
  }
  FID2D.pivot = FPoint;
  return 0;
}

// ---------------------------------------------------------------- corrections

template <>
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

void TBaselineParameters::setInitialPoint(std::int32_t x, float yRe, float yIm) {
  Fx1 = x;
  Fy1Re = yRe;
  Fy1Im = yIm;
}

void TBaselineParameters::setFinalPoint(std::int32_t x, float yRe, float yIm) {
  Fx2 = x;
  Fy2Re = yRe;
  Fy2Im = yIm;
}

template <>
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

// ---------------------------------------------------------------- Laplace

template <>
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

template <>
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

// ---------------------------------------------------------------- extrapolation

template <>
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

template <>
std::int32_t TFIDExtrapolate::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  if (FID2D.length_2D() > 0) {
    if (FAveragePoints > FID2D.FID(0).AL()) return fail("Extrapolate: Too many averaging points.");
    if (std::uint64_t{FID2D.FID(0).AL()} + FAddPoints > kMaxPointsPerFID)
      return fail("Extrapolate: Too many adding points.");
  }
  if (auto why = operationMemoryRefusal(caption(), FID2D, 0, FID2D.length_2D(), double(FID2D.al()) + FAddPoints);
      !why.empty())
    return fail(why);
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) {
    if (Process(FID2D.FID(j)) != 0) return 1;
  }
  settleLength(FID2D);
  return 0;
}

// ---------------------------------------------------------------- apodization

template <>
std::int32_t TFIDApodization::Process(TFID& FID) {
  if (FWidth < 0) return fail("Apodization: width must be positive");
  // One window for all FIDs of one length and dwell time.
  const TWindowKey key{FID.AL(), FID.DW(), FApType, FWidth};
  const std::vector<double>& weight = gWindows.get(key, [&] { return window(key); });
  pointkernel::weight(weight.data(), FID.real.sig.data(), FID.imag.sig.data(), FID.abs.sig.data(), key.n);
  return 0;
}

// ---------------------------------------------------------------- scaling

template <>
std::int32_t TFIDMultiplyScalar::Process(TFID& FID) {
  pointkernel::scale(FScalar, FID.real.sig.data(), FID.imag.sig.data(), FID.abs.sig.data(), FID.AL());
  return 0;
}

template <>
std::int32_t TFIDDivideScalar::Process(TFID& FID) {
  if (FScalar == 0) return fail("Cannot divide by 0.");
  const double s = FScalar;
  for (double& x : FID.real.sig) x /= s;
  for (double& x : FID.imag.sig) x /= s;
  FID.updateAbs();
  return 0;
}

// ---------------------------------------------------------------- families

bool loopsOverEveryFID(TSetForm form) { return form != TSetForm::cut && form != TSetForm::own; }

std::string beforeEveryFID(TProcessElement& element, TSetForm form, std::uint32_t points, std::uint32_t count,
                           std::uint32_t al) {
  switch (form) {
    case TSetForm::everyFID:
    case TSetForm::settling:
      element.error = false;
      element.errorMessage.clear();
      return "";
    case TSetForm::transform:
      element.warning = false;
      element.warningMessage.clear();
      element.error = false;
      element.errorMessage.clear();
      // FIDs that are not a power of two long are filled up first.
      return operationMemoryRefusal(element.caption(), count, al, 0, count, powerOfTwoCeil(al));
    case TSetForm::zeroFill:
      element.error = false;
      element.errorMessage.clear();
      return operationMemoryRefusal(element.caption(), count, al, 0, count, double(al) + points);
    case TSetForm::phase:
    case TSetForm::cut:
    case TSetForm::own: return "";
  }
  return "";
}

std::uint32_t lengthAfter(TSetForm form, std::uint32_t points, std::uint32_t al) {
  switch (form) {
    case TSetForm::settling:
    case TSetForm::transform: return powerOfTwoCeil(al);
    case TSetForm::zeroFill: {
      // A fill beyond the longest FID fails on every FID and changes none.
      const std::uint64_t longer = std::uint64_t{al} + points;
      return longer <= kMaxPointsPerFID ? static_cast<std::uint32_t>(longer) : al;
    }
    default: return al;
  }
}

std::int32_t afterEveryFID(TProcessElement& element, TSetForm form, bool anyFIDFailed) {
  switch (form) {
    case TSetForm::everyFID:
    case TSetForm::settling: return anyFIDFailed ? 1 : 0;
    case TSetForm::phase:
      // A FID form that refused its angle fails the set.
      if (element.error) return 1;
      element.error = false;
      element.errorMessage.clear();
      return 0;
    case TSetForm::zeroFill: return element.error ? 1 : 0;
    default: return 0;
  }
}

bool settlesLength(TSetForm form) {
  return form == TSetForm::settling || form == TSetForm::transform || form == TSetForm::zeroFill;
}

// The loops over the FIDs report each FID as a step; stopped off the main
// thread they break off, and the copy they worked on is thrown away.
std::int32_t applySetForm(TProcessElement& element, TSetForm form, std::uint32_t points, TFID_2D& FID2D) {
  const std::uint32_t count = FID2D.length_2D();
  if (loopsOverEveryFID(form)) {
    // A zero-fill past the longest FID fails on every FID alike; on the
    // set it is told before the memory estimate, which would otherwise
    // refuse a hopeless length for its size.
    if (form == TSetForm::zeroFill && count > 0 && std::uint64_t{FID2D.FID(0).AL()} + points > kMaxPointsPerFID) {
      element.errorMessage.clear();
      return failWith(element, "Zero-filling: Too many points.");
    }
    if (auto why = beforeEveryFID(element, form, points, count, FID2D.al()); !why.empty())
      return failWith(element, why);
    const bool anyFailed = processEachFID(element, FID2D) != 0;
    if (settlesLength(form)) settleLength(FID2D);
    return afterEveryFID(element, form, anyFailed);
  }
  if (form != TSetForm::cut) return 0;
  element.error = false;
  const std::string message =
      operationDescription(element.Mode()).messageName + ": You are trying to cut more points than possible.";
  // Checked on the set first, so that an empty set or a set whose al is too
  // short changes nothing either.
  if (points > static_cast<std::int64_t>(FID2D.al()) - 1) return failWith(element, message);
  bool failed = false;
  for (std::uint32_t j = 0; j < count; ++j) {
    if (element.Process(FID2D.FID(j)) != 0) failed = true;
  }
  if (failed) return failWith(element, message);
  FID2D.Setal(FID2D.al() - points);
  return 0;
}

}  // namespace mirvale
