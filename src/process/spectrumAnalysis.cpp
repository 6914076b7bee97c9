#include "process/spectrumAnalysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <optional>

#include "data/fft.h"
#include "data/ppmScale.h"

namespace mirvale {

namespace {

// The offset, -0.5 .. 0.5, of the top of the parabola through (-1, a), (0,
// b), (1, c) from the middle point.
double parabolaTop(double a, double b, double c) {
  const double curvature = a - 2 * b + c;
  if (curvature == 0) return 0;
  const double x = 0.5 * (a - c) / curvature;
  return std::fabs(x) <= 0.5 ? x : 0;
}

}  // namespace

double largestLinePoint(const TFID& f) {
  const std::vector<double>& a = f.abs.sig;
  if (a.empty()) return 0;
  std::size_t top = 0;
  for (std::size_t k = 1; k < a.size(); ++k) {
    if (a[k] > a[top]) top = k;
  }
  if (top == 0 || top + 1 >= a.size()) return static_cast<double>(top);
  return static_cast<double>(top) + parabolaTop(a[top - 1], a[top], a[top + 1]);
}

}  // namespace mirvale

namespace mirvale {

namespace {

constexpr double kPi = 3.14159265358979;
constexpr double kDegree = kPi / 180;

// Lines and the points beside them: the points whose magnitude passes
// `threshold`, widened by `margin` points on each side, as runs of
// consecutive points.
struct TRun {
  std::uint32_t first;
  std::uint32_t last;
};

std::vector<TRun> runsAbove(const std::vector<double>& a, double threshold, std::uint32_t margin) {
  std::vector<TRun> runs;
  const auto n = static_cast<std::uint32_t>(a.size());
  for (std::uint32_t k = 0; k < n; ++k) {
    if (!(a[k] > threshold)) continue;
    const std::uint32_t from = k > margin ? k - margin : 0;
    const std::uint32_t to = std::min(n - 1, k + margin);
    if (!runs.empty() && from <= runs.back().last + 1) {
      runs.back().last = std::max(runs.back().last, to);
    } else {
      runs.push_back({from, to});
    }
  }
  return runs;
}

// One line's place and width, found where it stands: the top of its
// magnitude and the points on either side down to half its height (at
// least one each side). Near its top a Lorentzian line z = a gamma /
// (gamma - i (k - c)), a complex, has 1 / |z|^2 a parabola in k, which
// gives c and gamma.
struct TLinePhase {
  double position = 0;
  double gamma = 0;
  // a: the height turned by the line's phase (its angle).
  std::complex<double> amplitude;
  // The share of the points near the line that its model explains, 0 ... 1.
  double explained = 1;
};

// The shape from the magnitudes `a` with its top at index `top`; false
// where it is no line's top (a bump of the noise on a flank).
bool fitShape(const std::vector<double>& a, std::uint32_t top, double& centre, double& gamma,
              double* topValue = nullptr) {
  const auto n = static_cast<std::uint32_t>(a.size());
  const double half = a[top] / 2;
  std::uint32_t left = top, right = top;
  while (left > 0 && a[left - 1] < a[left] && a[left - 1] > half) --left;
  while (right + 1 < n && a[right + 1] < a[right] && a[right + 1] > half) ++right;
  // Symmetric about the top, and at least one point each side.
  const std::uint32_t reach = std::max<std::uint32_t>(1, std::min(top - left, right - top));
  if (top < reach || top + reach >= n) return false;
  // The parabola q = A + B u + C u^2 through 1 / |z|^2, u = k - top, by
  // least squares (exact through three points); u runs symmetrically, so
  // the odd sums of its powers vanish.
  double s0 = 0, s2 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
  for (std::uint32_t k = top - reach; k <= top + reach; ++k) {
    const double u = static_cast<double>(k) - top;
    const double q = 1 / (a[k] * a[k]);
    s0 += 1;
    s2 += u * u;
    s4 += u * u * u * u;
    t0 += q;
    t1 += u * q;
    t2 += u * u * q;
  }
  const double C = (s0 * t2 - s2 * t0) / (s0 * s4 - s2 * s2);
  const double A = (t0 - C * s2) / s0;
  const double B = t1 / s2;
  if (!(C > 0)) return false;
  const double offset = -B / (2 * C);
  const double floor = A - B * B / (4 * C);
  if (!(floor > 0) || std::fabs(offset) > 1) return false;
  centre = top + offset;
  gamma = std::sqrt(floor / C);
  if (topValue) *topValue = 1 / std::sqrt(floor);
  return true;
}

// How a spectrum's lines are sampled: a first-order phase that turns the
// spectrum by `ramp` radians per point, and the share of its n points
// that the FID filled before any zeros. Only far from a line does its tail
// turn by much, but many tails add up.
struct TLineShape {
  double ramp = 0;
  double filled = 1;
};

// The share of the spectrum's points that its FID filled: the points up to
// the last one that is not zero, against all. A length the transform does
// not take counts as filled.
double filledShare(const TFID& f) {
  const std::uint32_t n = f.AL();
  if (n < 2 || powerOfTwoCeil(n) != n) return 1;
  std::vector<double> re(f.real.sig.begin(), f.real.sig.end()), im(f.imag.sig.begin(), f.imag.sig.end());
  fftInverseCentred(re.data(), im.data(), n);
  double largest = 0;
  for (std::uint32_t k = 0; k < n; ++k) largest = std::max(largest, std::hypot(re[k], im[k]));
  std::uint32_t last = n - 1;
  while (last > 0 && std::hypot(re[last], im[last]) <= 1e-9 * largest) --last;
  return (last + 1.0) / n;
}

// The line's shape with amplitude 1 at point k. A FID cut off before it
// has decayed (a line narrower than about a point) gives the line a
// factor 1 - exp(-2 pi gamma filled) exp(2 pi i (k - c) filled): at the
// points of a spectrum without zero filling a complex constant, which
// turns the line by up to tens of degrees, depending on where between two
// points it stands.
std::complex<double> lorentzian(const TLinePhase& l, double k, const TLineShape& shape) {
  const double u = k - l.position;
  std::complex<double> z = l.gamma / std::complex<double>(l.gamma, -u);
  // Below 1e-12 (a line wider than about four points) the cut is 1.
  const double decayed = 2 * kPi * l.gamma * shape.filled;
  if (decayed < 28) z *= 1.0 - std::exp(-decayed) * std::polar(1.0, 2 * kPi * u * shape.filled);
  return shape.ramp == 0 ? z : z * std::polar(1.0, shape.ramp * u);
}

// The lines' amplitudes by a matched filter over five widths on either
// side of each (the noise averaged out with the weights that suit it);
// then, in a few rounds, each line's place, width and amplitude again with
// the other lines' modelled shapes taken away, so that a neighbour's tail
// neither moves nor turns it.
void fitAmplitudes(const TFID& f, std::vector<TLinePhase>& lines, const TLineShape& sampling) {
  const auto n = static_cast<double>(f.AL());
  std::vector<std::complex<double>> z;
  std::vector<double> magnitude;
  for (int round = 0; round < 4; ++round) {
    for (std::size_t r = 0; r < lines.size(); ++r) {
      TLinePhase& l = lines[r];
      const double reach = std::max(3.0, 5 * l.gamma);
      const auto from = static_cast<std::uint32_t>(std::max(0.0, std::ceil(l.position - reach)));
      const auto to = static_cast<std::uint32_t>(std::min(n - 1, std::floor(l.position + reach)));
      z.assign(to - from + 1, {});
      magnitude.assign(z.size(), 0.0);
      for (std::uint32_t k = from; k <= to; ++k) {
        std::complex<double> v(f.real.sig[k], f.imag.sig[k]);
        if (round > 0) {
          for (std::size_t o = 0; o < lines.size(); ++o) {
            if (o != r) v -= lines[o].amplitude * lorentzian(lines[o], k, sampling);
          }
        }
        z[k - from] = v;
        magnitude[k - from] = std::abs(v);
      }
      if (round > 0) {
        const auto top = static_cast<std::uint32_t>(std::lround(l.position)) - from;
        double centre = 0, gamma = 0;
        if (top < z.size() && fitShape(magnitude, top, centre, gamma)) {
          l.position = from + centre;
          l.gamma = gamma;
        }
      }
      // The matched filter's amplitude, and how much of the points it
      // explains; the place is the one that explains most, which the
      // parabola gives only roughly once there is noise.
      auto match = [&](double centre, std::complex<double>* amplitude, double gamma = 0) {
        TLinePhase trial = l;
        trial.position = centre;
        if (gamma > 0) trial.gamma = gamma;
        std::complex<double> num;
        double den = 0;
        for (std::uint32_t k = from; k <= to; ++k) {
          const std::complex<double> shape = lorentzian(trial, k, sampling);
          num += z[k - from] * std::conj(shape);
          den += std::norm(shape);
        }
        if (amplitude && den > 0) *amplitude = num / den;
        return den > 0 ? std::norm(num) / den : 0.0;
      };
      if (round > 0) {
        constexpr double kGolden = 0.6180339887498949;
        // The maximum of f over lo ... hi by golden sections.
        auto golden = [&](double lo, double hi, int steps, auto f) {
          for (int i = 0; i < steps; ++i) {
            const double m1 = hi - kGolden * (hi - lo), m2 = lo + kGolden * (hi - lo);
            if (f(m1) > f(m2)) {
              hi = m2;
            } else {
              lo = m1;
            }
          }
          return (lo + hi) / 2;
        };
        auto place = [&] {
          l.position = golden(l.position - 0.5, l.position + 0.5, 24, [&](double c) { return match(c, nullptr); });
        };
        place();
        // A line narrower than a point turns with its cut-off, which its
        // width and place set, and three points give the width roughly: the
        // width that explains most (within a factor of two), and the place
        // again with it.
        for (int again = 0; again < 2 && l.gamma < 0.5; ++again) {
          l.gamma = std::exp(golden(std::log(l.gamma / 2), std::log(l.gamma * 2), 20,
                                    [&](double g) { return match(l.position, nullptr, std::exp(g)); }));
          place();
        }
      }
      match(l.position, &l.amplitude);
      // How much of its points the line explains: a line whose model fails
      // there (a partner missed, a crowded multiplet) tells its phase less
      // surely.
      double energy = 0, left = 0;
      for (std::uint32_t k = from; k <= to; ++k) {
        energy += std::norm(z[k - from]);
        left += std::norm(z[k - from] - l.amplitude * lorentzian(l, k, sampling));
      }
      l.explained = energy > 0 ? std::max(0.0, 1 - left / energy) : 0;
    }
  }
}

double wrapDegrees(double a) {
  a = std::remainder(a, 360.0);
  return a <= -180 ? a + 360 : a;
}

}  // namespace

double noiseDeviation(const std::vector<double>& x) {
  if (x.size() < 3) return 0;
  std::vector<double> d(x.size() - 1);
  for (std::size_t k = 0; k + 1 < x.size(); ++k) d[k] = std::fabs(x[k + 1] - x[k]);
  std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
  return d[d.size() / 2] / (0.6745 * std::sqrt(2.0));
}

TAutoPhaseAngles findAutoPhase(const TFID& f, bool zeroOnly) {
  const std::uint32_t n = f.AL();
  if (n < 4) return {};
  // The lines: tops of the magnitude well above the noise and above a
  // hundredth of the largest, each the top of its neighbourhood; at most
  // the largest few dozen.
  constexpr std::size_t kMostLines = 48;
  const double sigma = std::max(noiseDeviation(f.real.sig), noiseDeviation(f.imag.sig));
  const std::vector<double>& a = f.abs.sig;
  const double largest = *std::max_element(a.begin(), a.end());
  const double threshold = std::max(8 * sigma, 0.01 * largest);
  std::vector<std::uint32_t> tops;
  for (std::uint32_t k = 1; k + 1 < n; ++k) {
    if (!(a[k] > threshold) || a[k] < a[k - 1] || a[k] <= a[k + 1]) continue;
    if ((k >= 2 && a[k - 2] > a[k]) || (k + 2 < n && a[k + 2] > a[k])) continue;
    tops.push_back(k);
  }
  std::sort(tops.begin(), tops.end(), [&](std::uint32_t x, std::uint32_t y) { return a[x] > a[y]; });
  std::vector<TLinePhase> lines;
  for (const std::uint32_t k : tops) {
    if (lines.size() == kMostLines) break;
    TLinePhase line;
    if (!fitShape(a, k, line.position, line.gamma)) continue;
    // The top of all within three widths, or parted from each higher point
    // there by a valley below half its height: a bump on the flank of a
    // bigger line is none, the other line of a resolved doublet is one.
    const auto reach = static_cast<std::uint32_t>(std::ceil(3 * line.gamma)) + 2;
    bool highest = true;
    for (std::uint32_t j = k > reach ? k - reach : 0; j <= std::min(n - 1, k + reach) && highest; ++j) {
      if (a[j] <= a[k]) continue;
      double valley = a[k];
      for (std::uint32_t i = std::min(j, k); i <= std::max(j, k); ++i) valley = std::min(valley, a[i]);
      highest = valley < a[k] / 2;
    }
    if (highest) lines.push_back(line);
  }
  if (lines.empty()) return {};
  TLineShape shape{0, filledShare(f)};
  fitAmplitudes(f, lines, shape);
  // Turned by phase0 + phase1 x (pivot - k) / N every line is to lie on the
  // real axis, either way: the doubled angles make the fit blind to a
  // line's sign. For a first order the best zero order follows in closed
  // form; the first order is searched over +-2 turns, then refined.
  const double pivot = f.pivot;
  auto fit = [&](double phase1Deg, double* phase0Deg) {
    std::complex<double> sum;
    for (const TLinePhase& l : lines) {
      const double turned = std::arg(l.amplitude) + phase1Deg * kDegree * (pivot - l.position) / n;
      sum += std::abs(l.amplitude) * l.explained * l.explained * std::polar(1.0, 2 * turned);
    }
    if (phase0Deg) *phase0Deg = -std::arg(sum) / 2 / kDegree;
    return std::abs(sum);
  };
  double best1 = 0;
  // The first order found once, then again with the lines' tails turned by
  // it, from near there.
  for (int pass = 0; pass < 3 && !zeroOnly && lines.size() > 1; ++pass) {
    if (pass > 0) {
      shape.ramp = best1 * kDegree / n;
      fitAmplitudes(f, lines, shape);
    }
    const double from = pass == 0 ? -720 : best1 - 20, to = pass == 0 ? 720 : best1 + 20;
    double bestValue = -1;
    for (double p1 = from; p1 <= to; p1 += 1) {
      const double v = fit(p1, nullptr);
      if (v > bestValue) {
        bestValue = v;
        best1 = p1;
      }
    }
    // Golden-section search within the grid step.
    double lo = best1 - 1, hi = best1 + 1;
    constexpr double kGolden = 0.6180339887498949;
    for (int i = 0; i < 40; ++i) {
      const double m1 = hi - kGolden * (hi - lo), m2 = lo + kGolden * (hi - lo);
      if (fit(m1, nullptr) > fit(m2, nullptr)) {
        hi = m2;
      } else {
        lo = m1;
      }
    }
    best1 = (lo + hi) / 2;
  }
  double best0 = 0;
  fit(best1, &best0);
  // The largest line (the first) positive.
  const TLinePhase& big = lines[0];
  const double bigAngle = std::arg(big.amplitude) + best0 * kDegree + best1 * kDegree * (pivot - big.position) / n;
  if (std::cos(bigAngle) < 0) best0 += 180;
  return {wrapDegrees(best0), best1};
}

std::vector<bool> baselinePoints(const std::vector<double>& x, std::uint32_t order) {
  const auto n = static_cast<std::uint32_t>(x.size());
  std::vector<bool> use(n, true);
  if (n < 8) return use;
  const double sigma = noiseDeviation(x);
  // First the flanks of the lines: where the slope over a few points is far
  // beyond what noise gives, widened by the line's reach.
  constexpr std::uint32_t kSpan = 2;
  const double slopeLimit = 6 * sigma * std::sqrt(2.0);
  std::vector<double> slope(n, 0.0);
  for (std::uint32_t k = kSpan; k + kSpan < n; ++k) slope[k] = std::fabs(x[k + kSpan] - x[k - kSpan]);
  const std::uint32_t margin = std::max<std::uint32_t>(4, n / 256);
  for (const TRun& r : runsAbove(slope, slopeLimit, margin)) {
    for (std::uint32_t k = r.first; k <= r.last; ++k) use[k] = false;
  }
  // Then the tops and broad lines the slope missed: points far from a
  // baseline fitted through the rest, until no more are found. Far means
  // beyond the noise and beyond a five-hundredth of the largest line: in a
  // spectrum of little noise the lines' faint far tails would otherwise
  // leave no baseline points at all.
  double largest = 0;
  for (const double v : x) largest = std::max(largest, std::fabs(v));
  const double offLimit = std::max(4 * sigma, 0.002 * largest);
  for (int round = 0; round < 10; ++round) {
    const std::vector<double> base = fittedBaseline(x, use, order);
    std::vector<double> off(n);
    for (std::uint32_t k = 0; k < n; ++k) off[k] = use[k] ? std::fabs(x[k] - base[k]) : 0;
    bool changed = false;
    for (const TRun& r : runsAbove(off, offLimit, margin)) {
      for (std::uint32_t k = r.first; k <= r.last; ++k) {
        if (use[k]) changed = true;
        use[k] = false;
      }
    }
    if (!changed) break;
  }
  return use;
}

std::vector<double> fittedBaseline(const std::vector<double>& x, const std::vector<bool>& use, std::uint32_t order) {
  const std::size_t n = x.size();
  const std::size_t m = order + 1;
  std::vector<double> out(n, 0.0);
  // Normal equations in Legendre polynomials of t in -1 ... 1, which keep
  // them well conditioned up to the fifth order.
  auto legendre = [m](double t, double* p) {
    p[0] = 1;
    if (m > 1) p[1] = t;
    for (std::size_t j = 2; j < m; ++j) p[j] = ((2.0 * j - 1) * t * p[j - 1] - (j - 1.0) * p[j - 2]) / j;
  };
  std::vector<double> ata(m * m, 0.0), atb(m, 0.0), p(m);
  std::size_t used = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!use[k]) continue;
    ++used;
    legendre(n > 1 ? 2.0 * k / (n - 1) - 1 : 0, p.data());
    for (std::size_t i = 0; i < m; ++i) {
      atb[i] += p[i] * x[k];
      for (std::size_t j = 0; j < m; ++j) ata[i * m + j] += p[i] * p[j];
    }
  }
  if (used < m) return out;
  // Gaussian elimination with partial pivoting on the small system.
  std::vector<double> c = atb;
  for (std::size_t col = 0; col < m; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < m; ++r) {
      if (std::fabs(ata[r * m + col]) > std::fabs(ata[pivot * m + col])) pivot = r;
    }
    if (ata[pivot * m + col] == 0) return out;
    for (std::size_t j = 0; j < m; ++j) std::swap(ata[col * m + j], ata[pivot * m + j]);
    std::swap(c[col], c[pivot]);
    for (std::size_t r = col + 1; r < m; ++r) {
      const double factor = ata[r * m + col] / ata[col * m + col];
      for (std::size_t j = col; j < m; ++j) ata[r * m + j] -= factor * ata[col * m + j];
      c[r] -= factor * c[col];
    }
  }
  for (std::size_t i = m; i-- > 0;) {
    for (std::size_t j = i + 1; j < m; ++j) c[i] -= ata[i * m + j] * c[j];
    c[i] /= ata[i * m + i];
  }
  for (std::size_t k = 0; k < n; ++k) {
    legendre(n > 1 ? 2.0 * k / (n - 1) - 1 : 0, p.data());
    double v = 0;
    for (std::size_t j = 0; j < m; ++j) v += c[j] * p[j];
    out[k] = v;
  }
  return out;
}

}  // namespace mirvale

namespace mirvale {

namespace {

// How far the top at k (of the real part times `sign`) stands above the
// lower of the two lowest points between it and the nearest higher point
// on either side: a bump of the noise on the flank of a line stands a few
// deviations of the noise above its valley, a line far more.
double prominence(const std::vector<double>& r, std::uint32_t k, double sign) {
  constexpr std::uint32_t kFarthest = 4096;
  const auto n = static_cast<std::uint32_t>(r.size());
  const double top = sign * r[k];
  double leftLow = top, rightLow = top;
  for (std::uint32_t j = k; j > 0 && k - j < kFarthest; --j) {
    const double v = sign * r[j - 1];
    if (v > top) break;
    leftLow = std::min(leftLow, v);
  }
  for (std::uint32_t j = k + 1; j < n && j - k < kFarthest; ++j) {
    const double v = sign * r[j];
    if (v > top) break;
    rightLow = std::min(rightLow, v);
  }
  return top - std::max(leftLow, rightLow);
}

}  // namespace

std::vector<TPeak> findPeaks(const TFID_2D& set, std::uint32_t fid, double thresholdFraction) {
  std::vector<TPeak> peaks;
  if (fid >= set.length_2D()) return peaks;
  const TFID& f = set.FID(fid);
  const std::vector<double>& r = f.real.sig;
  const auto n = static_cast<std::uint32_t>(r.size());
  if (n < 3) return peaks;
  double largest = 0;
  for (const double v : r) largest = std::max(largest, std::fabs(v));
  const double noiseFloor = kPeakNoiseMultiple * noiseDeviation(r);
  const double floor = std::max(thresholdFraction * largest, noiseFloor);
  // Near the top of an absorptive Lorentzian 1 / R is a parabola, which is
  // what fitShape fits to 1 / a^2: a = sqrt(R) for lines pointing up,
  // sqrt(-R) for those pointing down.
  std::vector<double> up(n), down(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    up[k] = std::sqrt(std::max(r[k], 0.0));
    down[k] = std::sqrt(std::max(-r[k], 0.0));
  }
  const double hzPerPoint = offsetHzOfPoint(set, n, 0) - offsetHzOfPoint(set, n, 1);
  const TPpmScale scale = ppmScale(set);
  for (std::uint32_t k = 1; k + 1 < n; ++k) {
    const double sign = r[k] >= 0 ? 1 : -1;
    const std::vector<double>& a = sign > 0 ? up : down;
    if (!(std::fabs(r[k]) >= floor) || !(a[k] >= a[k - 1]) || !(a[k] > a[k + 1])) continue;
    if (prominence(r, k, sign) < noiseFloor) continue;
    TPeak p;
    double centre = k, gamma = 0, top = 0;
    // A line narrower than a point (its FID cut off before it decayed) is
    // not sampled finely enough for a shape between the points: its top
    // and width are read from the points themselves.
    if (fitShape(a, k, centre, gamma, &top) && gamma >= 0.5) {
      p.point = centre;
      p.height = sign * top * top;
      p.widthHz = 2 * gamma * hzPerPoint;
    } else {
      // The half-height crossings on either side, between points.
      const double half = std::fabs(r[k]) / 2;
      std::uint32_t left = k, right = k;
      while (left > 0 && a[left - 1] * a[left - 1] > half) --left;
      while (right + 1 < n && a[right + 1] * a[right + 1] > half) ++right;
      auto crossing = [&](std::uint32_t inside, std::uint32_t outside) {
        const double vi = a[inside] * a[inside], vo = a[outside] * a[outside];
        return inside + (vi - half) / (vi - vo) * (static_cast<double>(outside) - inside);
      };
      const double l = left > 0 ? crossing(left, left - 1) : 0;
      const double rr = right + 1 < n ? crossing(right, right + 1) : n - 1;
      p.point = k;
      p.height = r[k];
      p.widthHz = (rr - l) * hzPerPoint;
    }
    p.offsetHz = offsetHzOfPoint(set, n, p.point);
    p.ppm = scale.known() ? scale.ppmOfOffset(p.offsetHz) : std::nan("");
    peaks.push_back(p);
  }
  return peaks;
}

std::vector<TIntegral> integrateRegions(const TFID_2D& set, std::uint32_t fid,
                                        const std::vector<std::pair<double, double>>& regionsHz) {
  std::vector<TIntegral> out;
  if (fid >= set.length_2D()) return out;
  const std::vector<double>& r = set.FID(fid).real.sig;
  const auto n = static_cast<std::uint32_t>(r.size());
  if (n < 2) return out;
  const double hzPerPoint = std::fabs(offsetHzOfPoint(set, n, 0) - offsetHzOfPoint(set, n, 1));
  // The straight line through the points, at a fractional point.
  auto at = [&](double x) {
    const auto k = std::min(static_cast<std::uint32_t>(x), n - 2);
    return r[k] + (x - k) * (r[k + 1] - r[k]);
  };
  for (const auto& [fromHz, toHz] : regionsHz) {
    TIntegral g{fromHz, toHz, 0, 0};
    double a = std::clamp(pointOfOffsetHz(set, n, fromHz), 0.0, n - 1.0);
    double b = std::clamp(pointOfOffsetHz(set, n, toHz), 0.0, n - 1.0);
    if (a > b) std::swap(a, b);
    // Trapezoids from a to the next point, over whole steps, and to b.
    double area = 0;
    double x = a;
    while (x < b) {
      const double next = std::min(b, std::floor(x) + 1);
      area += (next - x) * (at(x) + at(next)) / 2;
      x = next;
    }
    g.value = area * hzPerPoint;
    out.push_back(g);
  }
  for (TIntegral& g : out) g.relative = out[0].value != 0 ? g.value / out[0].value : std::nan("");
  return out;
}

}  // namespace mirvale
