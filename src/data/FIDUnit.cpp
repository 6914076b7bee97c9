#include "data/FIDUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "data/fft.h"
#include "data/magnitudeKernel.h"

namespace mirvale {
namespace {

// An inclusive index range over a channel, in 64 bits so that kfin + 1 and
// AL - 1 never wrap.
struct TRange {
  std::int64_t first;
  std::int64_t last;
  // An empty channel is held as 0 .. -1, so last < first is a normal state: loops over it do not
  // run and count gives 0.
  bool empty() const { return last < first; }
  std::int64_t count() const { return empty() ? 0 : last - first + 1; }
};

// The cast comes before the subtraction, so al = 0 gives -1 and not the largest unsigned value.
std::int64_t lastIndex(std::uint32_t al) { return static_cast<std::int64_t>(al) - 1; }

// Clamped to the channel: kini below 0 becomes 0, kfin beyond the last
// point becomes the last point.
TRange clamped(int kini, int kfin, std::uint32_t al) {
  return TRange{std::max<std::int64_t>(kini, 0), std::min<std::int64_t>(kfin, lastIndex(al))};
}

// The range as given when it lies inside the channel and is not empty.
bool inside(int kini, int kfin, std::uint32_t al) { return kini >= 0 && kfin <= lastIndex(al) && kfin >= kini; }

// Mean and population standard deviation of f(k) over a non-empty range,
// the deviations taken from the range's own mean.
template <typename F>
double meanOf(const TRange& r, F f) {
  double sum = 0;
  for (std::int64_t k = r.first; k <= r.last; ++k) sum += f(k);
  // Divides by the point count, so callers must rule out an empty range first; those here do so
  // with inside().
  return sum / static_cast<double>(r.count());
}

template <typename F>
double deviationOf(const TRange& r, F f) {
  // Takes two passes, so f is evaluated twice per point and must give the same value both times.
  // Values 1 and 3 have mean 2 and squares 1 + 1, which gives sqrt(2 / 2) = 1.
  const double mean = meanOf(r, f);
  double squares = 0;
  for (std::int64_t k = r.first; k <= r.last; ++k) {
    const double d = f(k) - mean;
    squares += d * d;
  }
  return std::sqrt(squares / static_cast<double>(r.count()));
}

// Zero-order rotation uses this truncated value of pi, so that stored phases
// and rotated data agree with those of earlier data sets.
constexpr double kRotationPi = 3.14159265358979;

// Flips the domain without regard to the direction of the transform, so two forward transforms in
// a row end in the domain they started from.
void toggle(TDomain& d) { d = (d == TDomain::dmTime) ? TDomain::dmFrequency : TDomain::dmTime; }

}  // namespace

// ---------------------------------------------------------------- THalfFID

void THalfFID::initialize() { std::fill(sig.begin(), sig.end(), 0.0); }

// For an empty channel this passes 0 and -1, and the range form returns 0 because kini is beyond
// the last index.
double THalfFID::Max() const { return Max(0, static_cast<int>(lastIndex(AL()))); }

double THalfFID::Max(int kini, int kfin) const {
  // The range is taken as given; reading stops at the channel's ends.
  if (kini < 0 || kini > lastIndex(AL())) return 0;
  const std::int64_t last = std::min<std::int64_t>(kfin, lastIndex(AL()));
  // Starting from a real point, not from 0, gives the right answer for all-negative data. With
  // kfin below kini the loop does not run and the point at kini is the result.
  double m = sig[kini];
  for (std::int64_t k = kini + 1; k <= last; ++k) {
    if (sig[k] > m) m = sig[k];
  }
  return m;
}

double THalfFID::Min() const { return Min(0, static_cast<int>(lastIndex(AL()))); }

double THalfFID::Min(int kini, int kfin) const {
  if (kini < 0 || kini > lastIndex(AL())) return 0;
  const std::int64_t last = std::min<std::int64_t>(kfin, lastIndex(AL()));
  double m = sig[kini];
  for (std::int64_t k = kini + 1; k <= last; ++k) {
    if (sig[k] < m) m = sig[k];
  }
  return m;
}

double THalfFID::AbsMax() const { return AbsMax(0, static_cast<int>(lastIndex(AL()))); }

double THalfFID::AbsMax(int kini, int kfin) const {
  const TRange r = clamped(kini, kfin, AL());
  // Only a start beyond the last point gives 0 here. It also covers the empty channel, where
  // sig[0] must not be read.
  if (r.first > lastIndex(AL())) return 0;
  double m = std::fabs(sig[r.first]);
  for (std::int64_t k = r.first + 1; k <= r.last; ++k) {
    if (std::fabs(sig[k]) > m) m = std::fabs(sig[k]);
  }
  return m;
}

std::int32_t THalfFID::AbsMaxPoint(int kini, int kfin) const {
  const TRange r = clamped(kini, kfin, AL());
  // With no point to look at, the clamped start itself comes back: 0 for an empty channel,
  // otherwise kini. Such a result is not a valid index into sig.
  if (r.first > lastIndex(AL())) return static_cast<std::int32_t>(r.first);
  std::int64_t best = r.first;
  double m = std::fabs(sig[r.first]);
  for (std::int64_t k = r.first + 1; k <= r.last; ++k) {
    if (std::fabs(sig[k]) > m) {
      m = std::fabs(sig[k]);
      best = k;
    }
  }
  return static_cast<std::int32_t>(best);
}

double THalfFID::Sum() const { return Sum(0, static_cast<int>(lastIndex(AL()))); }

double THalfFID::Sum(int kini, int kfin) const {
  const TRange r = clamped(kini, kfin, AL());
  double s = 0;
  for (std::int64_t k = r.first; k <= r.last; ++k) s += sig[k];
  return s;
}

double THalfFID::Average() const { return Average(0, static_cast<int>(lastIndex(AL()))); }

double THalfFID::Average(int kini, int kfin) const {
  const TRange r = clamped(kini, kfin, AL());
  if (r.empty()) return 0;
  // Sum clamps the same way, so sum and divisor cover the same points: with 4 points, the range -2
  // .. 1 adds points 0 and 1 and divides by 2.
  return Sum(kini, kfin) / static_cast<double>(r.count());
}

double THalfFID::standardDeviation() const { return standardDeviation(0, static_cast<int>(lastIndex(AL()))); }

double THalfFID::standardDeviation(int kini, int kfin) const {
  if (!inside(kini, kfin, AL())) return 0;
  return deviationOf(TRange{kini, kfin}, [this](std::int64_t k) { return sig[k]; });
}

void THalfFID::DCOffsetCut() {
  // The mean must be complete before the loop starts, since the loop overwrites the points it is
  // taken from.
  const double mean = Average();
  for (double& x : sig) x -= mean;
}

void THalfFID::squareRoot() {
  for (double& x : sig) x = std::sqrt(std::fabs(x));
}

// ---------------------------------------------------------------- TFID

void TFID::SetAL(std::uint32_t n) {
  // The three channels must stay equal in length: AL() asks only real, and the loops below use
  // that length to index imag and abs as well.
  real.SetAL(n);
  imag.SetAL(n);
  abs.SetAL(n);
}

void TFID::initialize() {
  real.initialize();
  imag.initialize();
  abs.initialize();
}

double TFID::Max() const { return std::max(real.Max(), imag.Max()); }
double TFID::Max(int kini, int kfin) const { return std::max(real.Max(kini, kfin), imag.Max(kini, kfin)); }
double TFID::Min() const { return std::min(real.Min(), imag.Min()); }
double TFID::Min(int kini, int kfin) const { return std::min(real.Min(kini, kfin), imag.Min(kini, kfin)); }
double TFID::AbsMax() const { return std::max(real.AbsMax(), imag.AbsMax()); }
double TFID::AbsMax(int kini, int kfin) const {
  return std::max(real.AbsMax(kini, kfin), imag.AbsMax(kini, kfin));
}

double TFID::phase(std::uint32_t k) const { return std::atan2(imag.sig[k], real.sig[k]); }

double TFID::averagePhase() const { return averagePhase(0, static_cast<int>(lastIndex(AL()))); }

double TFID::averagePhase(int kini, int kfin) const {
  if (!inside(kini, kfin, AL())) return 0;
  // The mean is in radians and ignores the jump at pi: phases 3.1 and -3.1 average to 0, although
  // both vectors point close to pi.
  return meanOf(TRange{kini, kfin}, [this](std::int64_t k) { return phase(static_cast<std::uint32_t>(k)); });
}

double TFID::phaseStandardDeviation() const { return phaseStandardDeviation(0, static_cast<int>(lastIndex(AL()))); }

double TFID::phaseStandardDeviation(int kini, int kfin) const {
  if (!inside(kini, kfin, AL())) return 0;
  return deviationOf(TRange{kini, kfin}, [this](std::int64_t k) { return phase(static_cast<std::uint32_t>(k)); });
}

double TFID::averageIntensity() const { return averageIntensity(0, static_cast<int>(lastIndex(AL()))); }

double TFID::averageIntensity(int kini, int kfin) const {
  if (!inside(kini, kfin, AL())) return 0;
  return meanOf(TRange{kini, kfin}, [this](std::int64_t k) { return abs.sig[k]; });
}

double TFID::intensityStandardDeviation() const {
  return intensityStandardDeviation(0, static_cast<int>(lastIndex(AL())));
}

double TFID::intensityStandardDeviation(int kini, int kfin) const {
  if (!inside(kini, kfin, AL())) return 0;
  return deviationOf(TRange{kini, kfin}, [this](std::int64_t k) { return abs.sig[k]; });
}

std::int32_t TFID::intensityCount(double i1, double i2) const {
  return intensityCount(i1, i2, 0, static_cast<int>(lastIndex(AL())));
}

std::int32_t TFID::intensityCount(double i1, double i2, int kini, int kfin) const {
  if (!inside(kini, kfin, AL())) return 0;
  std::int32_t n = 0;
  for (int k = kini; k <= kfin; ++k) {
    // The upper limit is excluded, so adjoining bands such as 0 .. 1 and 1 .. 2 count a point of
    // exactly 1 once, in the second.
    if (abs.sig[k] >= i1 && abs.sig[k] < i2) ++n;
  }
  return n;
}

void TFID::updateAbs() { magnitudekernel::magnitude(real.sig.data(), imag.sig.data(), abs.sig.data(), AL()); }

void TFID::rotate(double phiDeg) {
  const double theta = phiDeg * kRotationPi / 180;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const std::uint32_t n = AL();
  for (std::uint32_t k = 0; k < n; ++k) {
    // Both old values are copied first, because the new imaginary part needs the real part that
    // the next assignment overwrites. A rotation by 90 degrees takes (1, 0) to about (0, 1); the
    // length stays the same, so abs needs no update.
    const double re = real.sig[k];
    const double im = imag.sig[k];
    real.sig[k] = c * re - s * im;
    imag.sig[k] = c * im + s * re;
  }
  // A running sum that is not reduced to one turn: two rotations by 200 degrees leave 400 more.
  phase0 += phiDeg;
}

void TFID::FFT() {
  // The fill is silent here; the processing operation that calls this
  // tells the user about it.
  const std::uint32_t n = powerOfTwoCeil(AL());
  // Growing through SetAL lengthens all three channels together and appends zeros, so 1000 points
  // become 1024 with the last 24 at 0.
  if (AL() < n) SetAL(n);
  fftForwardCentred(real.sig.data(), imag.sig.data(), n);
  // Must follow the transform, which rewrites only real and imag.
  updateAbs();
  toggle(domain);
}

void TFID::inverseFFT() {
  const std::uint32_t n = powerOfTwoCeil(AL());
  if (AL() < n) SetAL(n);
  fftInverseCentred(real.sig.data(), imag.sig.data(), n);
  updateAbs();
  toggle(domain);
}

void TFID::LT() {
  const std::uint32_t n = AL();
  for (std::uint32_t k = 0; k < n; ++k) {
    // The product is formed in floating point from the left, so k / n is never an integer
    // division. For n = 4 the weights are 1, 0.607, 0.368 and 0.223.
    const double f = std::exp(-2.0 * k / n);
    real.sig[k] *= f;
    imag.sig[k] *= f;
  }
  // The magnitude is stale after the weighting; FFT recomputes it from the weighted and
  // transformed channels.
  FFT();
}

void TFID::InverseLT() {
  inverseFFT();
  // Read after inverseFFT, which may have lengthened the FID, so that the weighting covers every
  // point.
  const std::uint32_t n = AL();
  for (std::uint32_t k = 0; k < n; ++k) {
    const double f = std::exp(2.0 * k / n);
    real.sig[k] *= f;
    imag.sig[k] *= f;
    // The factor is positive, so scaling the magnitude by it keeps abs equal to sqrt(real^2 +
    // imag^2) without another updateAbs.
    abs.sig[k] *= f;
  }
}

// ---------------------------------------------------------------- TFID_2D

TFID_2D::TFID_2D(float r, std::uint32_t k) : Fal(k), Fdw(r) {}

TFID_2D::~TFID_2D() {
  while (!FFID.empty()) FFID.pop_back();
}

void TFID_2D::Setal(std::uint32_t n) {
  // The FIDs are resized before Fal changes; xini and xfin are not adjusted here.
  for (auto& f : FFID) f->SetAL(n);
  Fal = n;
}

void TFID_2D::Setdw(float d) {
  for (auto& f : FFID) f->SetDW(d);
  Fdw = d;
}

void TFID_2D::add() { FFID.push_back(std::make_unique<TFID>(Fal)); }

// Takes ownership without a check: the pointer must not be null, and the FID needs at least Fal
// points, because longitudinalFFT reads every FID at any index below Fal.
void TFID_2D::add(std::unique_ptr<TFID> fid) { FFID.push_back(std::move(fid)); }

void TFID_2D::takeFIDs(TFID_2D& from) {
  // Without this test a set passed to itself would be emptied by the clear at the end.
  if (&from == this) return;
  // With the space reserved, the push_backs below cannot reallocate, so an allocation failure can
  // only occur here, before any FID has moved.
  FFID.reserve(FFID.size() + from.FFID.size());
  for (auto& f : from.FFID) FFID.push_back(std::move(f));
  // Moving leaves null pointers behind; clearing them makes length_2D of the source 0.
  from.FFID.clear();
}

void TFID_2D::Delete(std::uint32_t k) {
  if (k >= length_2D()) return;
  // Later FIDs move down by one index, while currentFID keeps its value.
  FFID.erase(FFID.begin() + k);
}

void TFID_2D::swap(std::uint32_t i, std::uint32_t j) {
  if (i == j || i >= length_2D() || j >= length_2D()) return;
  TFID& a = *FFID[i];
  TFID& b = *FFID[j];
  // Points 0 .. al - 1 move; a FID that is shorter for the moment (during an
  // operation that resizes the FIDs one by one) moves only what it has.
  const std::uint32_t n = std::min({Fal, a.AL(), b.AL()});
  std::swap_ranges(a.real.sig.begin(), a.real.sig.begin() + n, b.real.sig.begin());
  std::swap_ranges(a.imag.sig.begin(), a.imag.sig.begin() + n, b.imag.sig.begin());
  std::swap_ranges(a.abs.sig.begin(), a.abs.sig.begin() + n, b.abs.sig.begin());
}

void TFID_2D::reverse() {
  const std::uint32_t n = length_2D();
  // Pairs are exchanged from the outside in: with 5 FIDs, 0 with 4 and 1 with 3, and the middle
  // one stays. Sets of 0 or 1 FIDs never enter the loop.
  for (std::uint32_t i = 0; i < n / 2; ++i) swap(i, n - 1 - i);
}

std::int32_t TFID_2D::horizontalFFT() {
  for (auto& f : FFID) f->FFT();
  return 0;
}

std::int32_t TFID_2D::horizontalFFT(std::uint32_t k) {
  if (k >= length_2D()) return -1;
  FFID[k]->FFT();
  return 0;
}

std::int32_t TFID_2D::longitudinalFFT(std::uint32_t k, TFID& column) {
  // Checked before anything is read. The caller must supply a column whose length is a power of
  // two not below length_2D, so that its FFT does not resize it.
  if (length_2D() < 2 || k >= Fal) return -1;
  const std::uint32_t count = length_2D();
  for (std::uint32_t i = 0; i < count; ++i) {
    column.real.sig[i] = FFID[i]->real.sig[k];
    column.imag.sig[i] = FFID[i]->imag.sig[k];
  }
  // The fill beyond the FIDs is 0 again for every column, as the previous
  // column's transform has written there.
  std::fill(column.real.sig.begin() + count, column.real.sig.end(), 0.0);
  std::fill(column.imag.sig.begin() + count, column.imag.sig.end(), 0.0);
  column.FFT();
  // Only the first count outputs fit back into the set: 6 FIDs use a column of 8, and outputs 6
  // and 7 are dropped. The domain toggles on the scratch column alone, not on the FIDs.
  for (std::uint32_t j = 0; j < count; ++j) {
    FFID[j]->real.sig[k] = column.real.sig[j];
    FFID[j]->imag.sig[k] = column.imag.sig[j];
    FFID[j]->abs.sig[k] = column.abs.sig[j];
  }
  return 0;
}

std::int32_t TFID_2D::longitudinalFFT(std::uint32_t k) {
  if (length_2D() < 2 || k >= Fal) return -1;
  TFID column(powerOfTwoCeil(length_2D()));
  return longitudinalFFT(k, column);
}

std::int32_t TFID_2D::longitudinalFFT() {
  // With no points there is nothing to transform, which counts as success even for a set of fewer
  // than two FIDs.
  if (length_2D() < 2) return Fal == 0 ? 0 : -1;
  // One column FID serves every point index.
  TFID column(powerOfTwoCeil(length_2D()));
  for (std::uint32_t k = 0; k < Fal; ++k) {
    const std::int32_t result = longitudinalFFT(k, column);
    if (result != 0) return result;
  }
  return 0;
}

// ---------------------------------------------------------------- TFIDLongitudinalZeroFill

std::int32_t TFIDLongitudinalZeroFill::Process(TFID_2D& FID2D) {
  // Added in 64 bits so that a huge points value cannot wrap below the limit. 65000 FIDs plus 600
  // make 65600, above 65536, and are refused before anything is appended; error and errorMessage
  // are then left as they were, so the return value is what reports the refusal.
  if (static_cast<std::uint64_t>(FID2D.length_2D()) + points > kMaxFIDsPerSet) return 1;
  for (std::uint32_t i = 0; i < points; ++i) FID2D.add();
  error = false;
  errorMessage.clear();
  return 0;
}

}  // namespace mirvale
