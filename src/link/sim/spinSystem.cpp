#include "link/sim/spinSystem.h"

#include <cmath>

namespace mirvale {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The sampling loop runs over isochromats in blocks of this many, each lane
// with its own partial sum, so that it vectorises without reordering sums.
constexpr std::size_t kBlock = 8;

// The standard normal quantile (Acklam's rational approximation, relative
// error below 1.2e-9 over the whole range).
double normalQuantile(double p) {
  static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                             1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                             6.680131188771972e+01,  -1.328068155288572e+01};
  static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                             -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                             3.754408661907416e+00};
  const double low = 0.02425;
  if (p < low) {
    double q = std::sqrt(-2 * std::log(p));
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  }
  if (p > 1 - low) return -normalQuantile(1 - p);
  double q = p - 0.5, r = q * q;
  return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
         (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

// Where stratum j of n begins, as a probability: strata are even in v and
// crowd towards both tails by u(v) = v - sin(2πv)/(2π), so that the sparse,
// fast-turning isochromats far out carry little weight each and the many
// near the centre stay close enough to keep in step over the decay.
double stratumEdge(double v) { return v - std::sin(2 * kPi * v) / (2 * kPi); }

}  // namespace

TSpinSystem::TSpinSystem(const TSimConfig& config) {
  const double width = config.inhomogeneityHz;
  const int byShape = config.spread == TSimSpread::gaussian ? kGaussianIsochromats : kLorentzianIsochromats;
  const int n = width <= 0 ? 1 : config.isochromats > 0 ? config.isochromats : byShape;
  // The static field's spread is sampled by strata of its distribution:
  // each isochromat stands at the quantile of its stratum's middle and
  // carries the stratum's probability, so the weights add up to 1 and the
  // first point of a FID is the line's amplitude. The offsets are not a
  // regular grid, so the FID does not come back. With 64 isochromats a
  // Gaussian FID follows exp(-(π·width·t)² / (4 ln 2)) within 0.1 %; a
  // Lorentzian one follows exp(-π·width·t) within 7 % over 5 T2* (its tails
  // are heavy), 1.7 % with 256 and under 1 % with 512 isochromats.
  const double sigma = width / (2 * std::sqrt(2 * std::log(2.0)));
  const double halfWidth = width / 2;
  for (const TSimSignalLine& line : config.lines) {
    if (n == 1) {
      addIsochromat(line, 0, 1);
      continue;
    }
    for (int j = 0; j < n; ++j) {
      const double p = stratumEdge((j + 0.5) / n);
      const double weight = stratumEdge((j + 1.0) / n) - stratumEdge(static_cast<double>(j) / n);
      const double offset = config.spread == TSimSpread::gaussian ? sigma * normalQuantile(p)
                                                                  : halfWidth * std::tan(kPi * (p - 0.5));
      addIsochromat(line, offset, weight);
    }
  }
  FMx.assign(FOffsetHz.size(), 0);
  FMy.assign(FOffsetHz.size(), 0);
  FMz.assign(FOffsetHz.size(), 1);
  const std::size_t padded = (FOffsetHz.size() + kBlock - 1) / kBlock * kBlock;
  FZr.assign(padded, 0);
  FZi.assign(padded, 0);
  FEr.assign(padded, 0);
  FEi.assign(padded, 0);
}

void TSpinSystem::addIsochromat(const TSimSignalLine& line, double spreadHz, double weight) {
  FOffsetHz.push_back(line.offsetHz + spreadHz);
  FR2.push_back(1 / (line.t2Ms * 1000));
  FR1.push_back(line.t1Ms > 0 ? 1 / (line.t1Ms * 1000) : 0);
  FResetEachScan.push_back(line.t1Ms > 0 ? 0 : 1);
  const double phase = line.phaseDeg * kPi / 180;
  FDetect.push_back(std::complex<double>(0, 1) * std::polar(line.amplitude * weight, phase));
}

void TSpinSystem::toEquilibrium() {
  for (std::size_t j = 0; j < FMz.size(); ++j) {
    FMx[j] = 0;
    FMy[j] = 0;
    FMz[j] = 1;
  }
}

void TSpinSystem::startScan() {
  for (std::size_t j = 0; j < FMz.size(); ++j) {
    if (!FResetEachScan[j]) continue;
    FMx[j] = 0;
    FMy[j] = 0;
    FMz[j] = 1;
  }
}

void TSpinSystem::flipToTransverse() {
  for (std::size_t j = 0; j < FMz.size(); ++j) {
    FMx[j] = 0;
    FMy[j] = -1;
    FMz[j] = 0;
  }
}

std::complex<double> TSpinSystem::signal() const {
  std::complex<double> s = 0;
  for (std::size_t j = 0; j < FMx.size(); ++j) s += FDetect[j] * std::complex<double>(FMx[j], FMy[j]);
  return s;
}

void TSpinSystem::rotate(double us, double nu1Hz, double phaseDeg, double frameHz) {
  const double phase = phaseDeg * kPi / 180;
  const double bx = nu1Hz * std::cos(phase), by = nu1Hz * std::sin(phase);
  for (std::size_t j = 0; j < FMx.size(); ++j) {
    const double bz = FOffsetHz[j] - frameHz;
    const double b = std::sqrt(bx * bx + by * by + bz * bz);
    if (b == 0) continue;
    const double nx = bx / b, ny = by / b, nz = bz / b;
    const double angle = 2 * kPi * b * us * 1e-6;
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = FMx[j], y = FMy[j], z = FMz[j];
    const double dot = (nx * x + ny * y + nz * z) * (1 - c);
    // Rodrigues: v cos θ + (n × v) sin θ + n (n·v)(1 - cos θ).
    FMx[j] = x * c + (ny * z - nz * y) * s + nx * dot;
    FMy[j] = y * c + (nz * x - nx * z) * s + ny * dot;
    FMz[j] = z * c + (nx * y - ny * x) * s + nz * dot;
  }
}

void TSpinSystem::relax(double us, double frameHz) {
  for (std::size_t j = 0; j < FMx.size(); ++j) {
    const std::complex<double> step =
        std::exp(std::complex<double>(-FR2[j] * us, 2 * kPi * (FOffsetHz[j] - frameHz) * us * 1e-6));
    const std::complex<double> m = std::complex<double>(FMx[j], FMy[j]) * step;
    FMx[j] = m.real();
    FMy[j] = m.imag();
    FMz[j] = 1 + (FMz[j] - 1) * std::exp(-FR1[j] * us);
  }
}

void TSpinSystem::pulse(double us, double nu1Hz, double phaseDeg, double frameHz, const TSpinSamples* samples) {
  // Samples that fall inside a pulse (a receiver left open during the
  // transmitter) see the magnetisation part way through the turn; the
  // filter's response is not applied to them.
  double doneUs = 0;
  if (samples) {
    for (std::size_t k = 0; k < samples->count; ++k) {
      const double atUs = samples->firstUs + k * samples->dwellUs;
      rotate(atUs - doneUs, nu1Hz, phaseDeg, frameHz);
      doneUs = atUs;
      samples->out[k] = signal();
    }
  }
  rotate(us - doneUs, nu1Hz, phaseDeg, frameHz);
}

void TSpinSystem::precess(double us, double frameHz, const TSpinSamples* samples) {
  if (samples && samples->count > 0) sampleFree(frameHz, *samples);
  relax(us, frameHz);
}

// The samples of free precession: isochromat j contributes
// detect·H·M+·exp(λ t) with λ = i2πΔ − 1/T2, stepped from sample to sample
// by exp(λ·dwell). H is the filter's response to exp(λ t) (1 without one).
void TSpinSystem::sampleFree(double frameHz, const TSpinSamples& s) {
  const std::size_t n = FMx.size();
  for (std::size_t j = 0; j < n; ++j) {
    const std::complex<double> lambda(-FR2[j], 2 * kPi * (FOffsetHz[j] - frameHz) * 1e-6);  // per µs
    std::complex<double> gain = 1;
    if (s.taps && !s.taps->empty()) {
      // Σ h_m x(t − (m − M)τ) for x = exp(λt): Σ h_m exp(−λ(m − M)τ).
      const std::vector<double>& h = *s.taps;
      const double middle = static_cast<double>((h.size() - 1) / 2);
      const std::complex<double> back = std::exp(-lambda * s.tapUs);
      std::complex<double> term = std::exp(lambda * (middle * s.tapUs));
      gain = 0;
      for (double tap : h) {
        gain += tap * term;
        term *= back;
      }
    }
    const std::complex<double> z =
        FDetect[j] * gain * std::complex<double>(FMx[j], FMy[j]) * std::exp(lambda * s.firstUs);
    const std::complex<double> e = std::exp(lambda * s.dwellUs);
    FZr[j] = z.real();
    FZi[j] = z.imag();
    FEr[j] = e.real();
    FEi[j] = e.imag();
  }
  for (std::size_t j = n; j < FZr.size(); ++j) FZr[j] = FZi[j] = FEr[j] = FEi[j] = 0;

  const std::size_t padded = FZr.size();
  double* __restrict zr = FZr.data();
  double* __restrict zi = FZi.data();
  const double* __restrict er = FEr.data();
  const double* __restrict ei = FEi.data();
  for (std::size_t k = 0; k < s.count; ++k) {
    double sr[kBlock] = {}, si[kBlock] = {};
    for (std::size_t j = 0; j < padded; j += kBlock) {
      for (std::size_t l = 0; l < kBlock; ++l) {
        const double r = zr[j + l], i = zi[j + l];
        sr[l] += r;
        si[l] += i;
        zr[j + l] = r * er[j + l] - i * ei[j + l];
        zi[j + l] = r * ei[j + l] + i * er[j + l];
      }
    }
    double re = 0, im = 0;
    for (std::size_t l = 0; l < kBlock; ++l) {
      re += sr[l];
      im += si[l];
    }
    s.out[k] = {re, im};
  }
}

}  // namespace mirvale
