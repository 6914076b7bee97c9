// The operations across the FIDs of an arrayed set: averages over the
// array, flattening, transposition, phase-covariance weighting, covariance
// and correlation matrices and the Householder decomposition of a square
// table.
//
// Notation: M = length_2D (rows, FID index j), N = al (columns, point index
// i). The size checks come before anything changes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "process/matrixKernel.h"
#include "process/memoryBudget.h"
#include "process/operationProgress.h"
#include "process/processKernel.h"
#include "process/process.h"

namespace mirvale {
namespace {

using TTable = std::vector<double>;

std::size_t at(std::uint32_t row, std::uint32_t col, std::uint32_t n) { return static_cast<std::size_t>(row) * n + col; }

// A FID that an operation adds to the set; it gets the set's dwell time,
// as every FID a reader adds does.
void addFID(TFID_2D& set) {
  set.add();
  set.FID(set.length_2D() - 1).SetDW(set.dw());
}

// Brings the set to `count` FIDs, adding at or deleting from the end.
void resizeSet(TFID_2D& set, std::uint32_t count) {
  while (set.length_2D() > count) set.Delete(set.length_2D() - 1);
  while (set.length_2D() < count) addFID(set);
}

void keepFirstFIDOnly(TFID_2D& set) { resizeSet(set, std::min<std::uint32_t>(set.length_2D(), 1)); }

TTable realTable(const TFID_2D& set) {
  const std::uint32_t m = set.length_2D();
  const std::uint32_t n = set.al();
  TTable t(static_cast<std::size_t>(m) * n);
  for (std::uint32_t j = 0; j < m; ++j) std::copy_n(set.FID(j).real.sig.begin(), n, t.begin() + at(j, 0, n));
  return t;
}

TTable imagTable(const TFID_2D& set) {
  const std::uint32_t m = set.length_2D();
  const std::uint32_t n = set.al();
  TTable t(static_cast<std::size_t>(m) * n);
  for (std::uint32_t j = 0; j < m; ++j) std::copy_n(set.FID(j).imag.sig.begin(), n, t.begin() + at(j, 0, n));
  return t;
}

bool isSquare(const TFID_2D& set) { return set.length_2D() == set.al() && set.al() > 0; }

// The reflector of one step from the y values col[k], k < y, above the
// diagonal in column y: u (y values), the new off-diagonal element e, and h
// = |u|^2 / 2.
void reflector(const double* col, std::uint32_t y, double* u, double& e, double& h) {
  double sigma = 0;
  for (std::uint32_t k = 0; k < y; ++k) sigma += col[k] * col[k];
  sigma = std::sqrt(sigma);
  for (std::uint32_t k = 0; k + 1 < y; ++k) u[k] = col[k];
  const double above = col[y - 1];
  if (above >= 0) {
    u[y - 1] = above + sigma;
    e = -sigma;
  } else {
    u[y - 1] = above - sigma;
    e = sigma;
  }
  h = 0;
  for (std::uint32_t k = 0; k < y; ++k) h += u[k] * u[k];
  h /= 2;
}

// The distance between the rows of a working table of n values a row:
// whole cache lines, and never a multiple of 4 KiB, so that rows worked on
// together do not compete for the same cache sets (as rows of 512 values
// would).
std::uint32_t paddedStride(std::uint32_t n) {
  const std::uint32_t lines = (n + 7) / 8 * 8;
  return lines % 512 == 0 ? lines + 8 : lines;
}

// A square table turned over its diagonal: row j is column j of the table,
// rows `stride` values apart.
struct TTurnedTable {
  std::uint32_t n = 0;
  std::uint32_t stride = 0;
  TTable values;
  double& operator()(std::uint32_t row, std::uint32_t col) { return values[at(row, col, stride)]; }
  double* row(std::uint32_t j) { return &values[at(j, 0, stride)]; }
};

// The real channel of a square set turned over: row j of the table is
// point j of every FID.
TTurnedTable turnedRealTable(const TFID_2D& set) {
  TTurnedTable t;
  t.n = set.al();
  t.stride = paddedStride(t.n);
  t.values.resize(static_cast<std::size_t>(t.n) * t.stride);
  std::vector<const double*> from(t.n);
  std::vector<double*> to(t.n);
  for (std::uint32_t j = 0; j < t.n; ++j) {
    from[j] = set.FID(j).real.sig.data();
    to[j] = t.row(j);
  }
  pointkernel::transposeRows(from.data(), t.n, t.n, to.data());
  return t;
}

// Writes the turned table back into the real channel of the square set.
void writeTurnedReal(TTurnedTable& t, TFID_2D& set) {
  std::vector<const double*> from(t.n);
  std::vector<double*> to(t.n);
  for (std::uint32_t j = 0; j < t.n; ++j) {
    from[j] = t.row(j);
    to[j] = set.FID(j).real.sig.data();
  }
  pointkernel::transposeRows(from.data(), t.n, t.n, to.data());
}

// Householder reduction of the symmetric table a (n x n) to tridiagonal
// form, accumulating the transformation in z so that a_in = z^T a_out z.
// The reflector of step y acts on indices below y; `progress` shows the
// steps done.
//
// The table comes and goes turned over (row j of t is column j of a), so
// that the products p = a u are sums of whole rows. The next step's
// reflector depends only on one column of this step's update, so that
// column is updated first, and the next step's products are taken from
// the other rows in the same pass as their update: one pass over the table
// per step.
void tridiagonalize(TTurnedTable& t, TTable& z, TProgress* progress) {
  const std::uint32_t n = t.n;
  const std::uint32_t stride = t.stride;
  std::fill(z.begin(), z.end(), 0.0);
  for (std::uint32_t i = 0; i < n; ++i) z[at(i, i, n)] = 1;
  // The vectors of a step, apart as the rows of the table.
  std::vector<double> vectors(static_cast<std::size_t>(5) * stride);
  double* u = vectors.data();
  double* c = u + stride;
  double* uNext = c + stride;
  double* p = uNext + stride;
  double* pNext = p + stride;
  // The reflections one after the other, and their vectors divided by
  // their scales, for z.
  std::vector<double> reflections, quotients;
  std::vector<std::size_t> starts;
  reflections.reserve(static_cast<std::size_t>(n) * (n - 1) / 2);
  quotients.reserve(reflections.capacity());
  bool productsReady = false;
  if (progress) progress->setMaximum(n);
  for (std::uint32_t y = n - 1; y >= 1; --y) {
    if (progress) progress->setPosition(n - 1 - y);
    // A decomposition stopped half way is thrown away by its caller.
    if (!operationStep(n - 1 - y, n)) break;
    // Column y of a above the diagonal is row y of t.
    double e = 0;
    double h = 0;
    reflector(t.row(y), y, u, e, h);
    if (h == 0) {
      productsReady = false;
      continue;
    }
    if (productsReady) {
      // Taken in the last step's update.
      std::swap(p, pNext);
    } else {
      pointkernel::columnProducts(t.row(0), stride, y, u, y, p);
    }
    for (std::uint32_t i = 0; i < y; ++i) p[i] /= h;
    double kk = 0;
    for (std::uint32_t i = 0; i < y; ++i) kk += u[i] * p[i];
    kk /= h;
    for (std::uint32_t i = 0; i < y; ++i) c[i] = u[i] * kk;
    // Column y - 1 as the update leaves it, and the next reflector.
    std::uint32_t rest = y;
    productsReady = false;
    if (y >= 2) {
      rest = y - 1;
      pointkernel::reduceRows(t.row(0), stride, rest, 1, y, p, u, c, nullptr, nullptr);
      double eNext = 0;
      double hNext = 0;
      reflector(t.row(rest), rest, uNext, eNext, hNext);
      productsReady = hNext != 0;
    }
    pointkernel::reduceRows(t.row(0), stride, 0, rest, y, p, u, c, productsReady ? uNext : nullptr, pNext);
    for (std::uint32_t i = 0; i + 1 < y; ++i) {
      t(i, y) = 0;
      t(y, i) = 0;
    }
    t(y - 1, y) = e;
    t(y, y - 1) = e;
    // z = (I - u u^T / h) z on the rows below y. The reflections do not
    // depend on z, so they are kept and applied together at the end.
    starts.push_back(reflections.size());
    reflections.insert(reflections.end(), u, u + y);
    for (std::uint32_t i = 0; i < y; ++i) quotients.push_back(u[i] / h);
  }
  const std::size_t count = starts.size();
  std::vector<const double*> kept(count), factors(count);
  std::vector<std::uint32_t> lengths(count);
  for (std::size_t r = 0; r < count; ++r) {
    kept[r] = reflections.data() + starts[r];
    factors[r] = quotients.data() + starts[r];
    const std::size_t end = r + 1 < count ? starts[r + 1] : reflections.size();
    lengths[r] = static_cast<std::uint32_t>(end - starts[r]);
  }
  std::vector<double> strip(static_cast<std::size_t>(pointkernel::kReflectionStrip) * n);
  pointkernel::applyReflections(z.data(), n, kept.data(), factors.data(), lengths.data(),
                                static_cast<std::uint32_t>(count), strip.data());
}

}  // namespace

// ---------------------------------------------------------------- averages

template <>
std::int32_t TaverageOverT1::Process(TFID_2D& FID2D) {
  const std::uint32_t m = FID2D.length_2D();
  if (m == 0) return 0;
  const std::uint32_t n = FID2D.al();
  std::vector<double> sumRe(n, 0.0), sumIm(n, 0.0);
  for (std::uint32_t j = 0; j < m; ++j) {
    const TFID& f = FID2D.FID(j);
    for (std::uint32_t i = 0; i < n; ++i) {
      sumRe[i] += f.real.sig[i];
      sumIm[i] += f.imag.sig[i];
    }
  }
  TFID& first = FID2D.FID(0);
  for (std::uint32_t i = 0; i < n; ++i) {
    first.real.sig[i] = sumRe[i] / m;
    first.imag.sig[i] = sumIm[i] / m;
    first.abs.sig[i] = std::sqrt(sumRe[i] * sumRe[i] + sumIm[i] * sumIm[i]) / m;
  }
  keepFirstFIDOnly(FID2D);
  return 0;
}

template <>
std::int32_t TabsAverageOverT1::Process(TFID_2D& FID2D) {
  const std::uint32_t m = FID2D.length_2D();
  if (m == 0) return 0;
  const std::uint32_t n = FID2D.al();
  std::vector<double> sum(n, 0.0);
  for (std::uint32_t j = 0; j < m; ++j) {
    const TFID& f = FID2D.FID(j);
    for (std::uint32_t i = 0; i < n; ++i) sum[i] += f.abs.sig[i];
  }
  TFID& first = FID2D.FID(0);
  for (std::uint32_t i = 0; i < n; ++i) {
    first.real.sig[i] = sum[i] / m;
    first.imag.sig[i] = 0;
    first.abs.sig[i] = sum[i] / m;
  }
  keepFirstFIDOnly(FID2D);
  return 0;
}

template <>
std::int32_t TFlatten::Process(TFID_2D& FID2D) {
  const std::uint32_t n = FID2D.al();
  if (FID2D.length_2D() == 0 || n == 0) return 0;
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) {
    TFID& f = FID2D.FID(j);
    double re = 0;
    double im = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      re += f.real.sig[i];
      im += f.imag.sig[i];
    }
    f.real.sig[0] = re / n;
    f.imag.sig[0] = im / n;
    f.abs.sig[0] = std::sqrt(f.real.sig[0] * f.real.sig[0] + f.imag.sig[0] * f.imag.sig[0]);
  }
  FID2D.Setal(1);
  return 0;
}

// ---------------------------------------------------------------- transpose

template <>
std::int32_t TTranspose::Process(TFID_2D& FID2D) {
  const std::uint32_t m = FID2D.length_2D();
  const std::uint32_t n = FID2D.al();
  if (m == 0 || n == 0) return 0;
  error = false;
  errorMessage.clear();
  // One channel at a time: the transposed channel is built beside the set
  // and the old one freed at once, so that the set never stands in memory
  // much more than once and a third.
  if (auto why = operationMemoryRefusal("Transpose", FID2D, 8.0 * m * n, n, m); !why.empty()) return fail(why);
  std::vector<TChannelPoints> moved[3];
  THalfFID TFID::*const channels[3] = {&TFID::real, &TFID::imag, &TFID::abs};
  std::vector<const double*> from(m);
  std::vector<double*> to(n);
  for (int c = 0; c < 3; ++c) {
    moved[c].resize(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      moved[c][i].resize(m);
      to[i] = moved[c][i].data();
    }
    for (std::uint32_t j = 0; j < m; ++j) from[j] = (FID2D.FID(j).*channels[c]).sig.data();
    pointkernel::transposeRows(from.data(), m, n, to.data());
    for (std::uint32_t j = 0; j < m; ++j) TChannelPoints().swap((FID2D.FID(j).*channels[c]).sig);
  }
  // FID 0 stays (with its DW, domain and phase bookkeeping); the others are
  // new FIDs, added empty and given their transposed points.
  keepFirstFIDOnly(FID2D);
  FID2D.Setal(0);
  resizeSet(FID2D, n);
  for (std::uint32_t j = 0; j < n; ++j) {
    TFID& f = FID2D.FID(j);
    for (int c = 0; c < 3; ++c) (f.*channels[c]).sig.swap(moved[c][j]);
  }
  FID2D.Setal(m);
  // The array steps were the FIDs and are now the points, or back.
  FID2D.array.alongPoints = !FID2D.array.alongPoints;
  return 0;
}

// ---------------------------------------------------------------- PCW

template <>
std::int32_t TPCW::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  const std::uint32_t m = FID2D.length_2D();
  if (m < 2) return fail("Phase Covariance Weighting (PCW) requires at least two FIDs.");
  // These constants are the ones the weighting has always used (the second
  // value of pi in the software rotation is not a misprint here: it is the
  // value the stored weights were made with).
  constexpr double kPi = 3.14159265358979;
  constexpr double kTwoPi = 6.28318530717958;
  constexpr double kRotationPi = 3.14159256358979;
  constexpr double kHalfPi = 1.57079632675;
  std::vector<double> r(m);
  for (std::uint32_t j = 0; j < m; ++j) {
    const double phi = softwarePhaseIncrement ? j * kTwoPi / m - kPi
                                              : j * static_cast<double>(phaseIncrementDeg) * kPi / 180 - kPi;
    r[j] = std::fabs(phi) - kHalfPi;
  }
  // Deviations from the mean in a second pass rather than as the mean
  // square less the squared mean: the same number, but exactly 0 for values
  // that do not vary, where the short form leaves a rounding residue that
  // the division below would blow up.
  double meanR = 0;
  for (double x : r) meanR += x;
  meanR /= m;
  double squaresR = 0;
  for (double x : r) squaresR += (x - meanR) * (x - meanR);
  const double sigmaR = std::sqrt(squaresR / m);
  // Reference phases that do not vary correlate with nothing: every weight
  // would be 0 / 0.
  if (sigmaR == 0) {
    return fail("Phase Covariance Weighting (PCW): The reference phases do not vary; give a phase increment.");
  }
  for (std::uint32_t j = 0; j < m; ++j) {
    if (softwarePhaseIncrement) {
      const double phi = j * kTwoPi / m - kPi;
      FID2D.FID(j).rotate(-phi * 180 / kRotationPi);
    } else {
      FID2D.FID(j).rotate(-180);
    }
  }
  const std::uint32_t n = FID2D.al();
  std::vector<double> weight(n), p(m);
  for (std::uint32_t i = 0; i < n; ++i) {
    double sumP = 0;
    double sumPR = 0;
    for (std::uint32_t j = 0; j < m; ++j) {
      const TFID& f = FID2D.FID(j);
      p[j] = std::fabs(std::atan2(f.imag.sig[i], f.real.sig[i])) - kHalfPi;
      sumP += p[j];
      sumPR += p[j] * r[j];
    }
    const double meanP = sumP / m;
    double squaresP = 0;
    for (std::uint32_t j = 0; j < m; ++j) squaresP += (p[j] - meanP) * (p[j] - meanP);
    const double sigmaP = std::sqrt(squaresP / m);
    // A point whose phase is the same in every FID carries no correlation.
    weight[i] = (sigmaP == 0) ? 0 : (sumPR / m - meanR * meanP) / (sigmaR * sigmaP);
  }
  TFID& first = FID2D.FID(0);
  for (std::uint32_t i = 0; i < n; ++i) {
    first.real.sig[i] = weight[i];
    first.imag.sig[i] = 0;
    first.abs.sig[i] = std::fabs(weight[i]);
  }
  keepFirstFIDOnly(FID2D);
  return 0;
}

// ---------------------------------------------------------------- covariance

template <>
std::int32_t TCovariance::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  const std::uint32_t m = FID2D.length_2D();
  const std::uint32_t n = FID2D.al();
  if (m <= 1) return fail("Covariance cannot be applied to 1D data.");
  if (n <= 1) return fail("Covariance: al should be at least 2.");
  // The centred data and the product tables, and the set of N FIDs.
  const double tables = 8.0 * m * n + (covarianceMode == TCovarianceMode::cvReal ? 8.0 : 24.0) * n * n;
  if (auto why = operationMemoryRefusal("Covariance", FID2D, tables, n, n); !why.empty()) return fail(why);
  if (covarianceMode == TCovarianceMode::cvReal) {
    TTable d = realTable(FID2D);
    if (!innerProductQ) {
      std::vector<double> mean(n, 0.0);
      for (std::uint32_t j = 0; j < m; ++j) {
        for (std::uint32_t k = 0; k < n; ++k) mean[k] += d[at(j, k, n)];
      }
      for (double& x : mean) x /= m;
      for (std::uint32_t j = 0; j < m; ++j) {
        for (std::uint32_t k = 0; k < n; ++k) d[at(j, k, n)] -= mean[k];
      }
    }
    const double scale = m - 1;
    resizeSet(FID2D, n);
    // The real channel is written straight from the product; the imaginary
    // channel keeps what it held, and the magnitude follows both, so that
    // the plot's data scale and the read-out see the new values.
    std::vector<double*> rows(n);
    for (std::uint32_t k = 0; k < n; ++k) rows[k] = FID2D.FID(k).real.sig.data();
    matrix::transposedProduct(d.data(), d.data(), m, n, rows.data(), scale);
    for (std::uint32_t k = 0; k < n; ++k) FID2D.FID(k).updateAbs();
    return 0;
  }
  if (m % 2 != 0) return fail("Covariance: In the hypercomplex mode, array length should be even.");
  // Two FIDs make one pair, and the covariance of one sample divides by
  // zero.
  if (m == 2) return fail("Covariance: In the hypercomplex mode, array length should be at least 4.");
  const std::uint32_t pairs = m / 2;
  TTable x(static_cast<std::size_t>(pairs) * n), y(static_cast<std::size_t>(pairs) * n);
  for (std::uint32_t a = 0; a < pairs; ++a) {
    std::copy_n(FID2D.FID(2 * a).real.sig.begin(), n, x.begin() + at(a, 0, n));
    std::copy_n(FID2D.FID(2 * a + 1).real.sig.begin(), n, y.begin() + at(a, 0, n));
  }
  if (!innerProductQ) {
    std::vector<double> mean1(n, 0.0), mean2(n, 0.0);
    for (std::uint32_t a = 0; a < pairs; ++a) {
      for (std::uint32_t k = 0; k < n; ++k) {
        mean1[k] += x[at(a, k, n)] * 2 / m;
        mean2[k] += y[at(a, k, n)] * 2 / m;
      }
    }
    for (std::uint32_t a = 0; a < pairs; ++a) {
      for (std::uint32_t k = 0; k < n; ++k) {
        x[at(a, k, n)] -= mean1[k];
        y[at(a, k, n)] -= mean2[k];
      }
    }
  }
  // A = X^T X + Y^T Y; B[l][m] = (X^T Y)[m][l] - (X^T Y)[l][m].
  TTable xx(static_cast<std::size_t>(n) * n), yy(xx.size()), xy(xx.size());
  matrix::transposedProduct(x.data(), x.data(), pairs, n, xx.data());
  matrix::transposedProduct(y.data(), y.data(), pairs, n, yy.data());
  matrix::transposedProduct(x.data(), y.data(), pairs, n, xy.data());
  const double scale = pairs - 1.0;
  resizeSet(FID2D, n);
  for (std::uint32_t r = 0; r < n; ++r) {
    TFID& f = FID2D.FID(r);
    for (std::uint32_t l = 0; l < n; ++l) {
      const double re = (xx[at(r, l, n)] + yy[at(r, l, n)]) / scale;
      const double im = (xy[at(l, r, n)] - xy[at(r, l, n)]) / scale;
      f.real.sig[l] = re;
      f.imag.sig[l] = im;
      f.abs.sig[l] = std::sqrt(re * re + im * im);
    }
  }
  return 0;
}


// ---------------------------------------------------------------- correlation

template <>
std::int32_t TCrossCorrelation::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  const std::uint32_t n = FID2D.al();
  if (FID2D.length_2D() != n) return fail("Cross correlation requires the data to be nxn matrix.");
  // The diagonal normalises; a point that is not positive there would give
  // the root of a negative number or a division by zero.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!(FID2D.FID(i).real.sig[i] > 0)) {
      return fail("Cross correlation: The diagonal element " + std::to_string(i) + " is not positive.");
    }
  }
  std::vector<double> diagonal(n);
  for (std::uint32_t i = 0; i < n; ++i) diagonal[i] = FID2D.FID(i).real.sig[i];
  for (std::uint32_t i = 0; i < n; ++i) {
    TFID& f = FID2D.FID(i);
    for (std::uint32_t j = 0; j < n; ++j) {
      const double k = f.real.sig[j] / std::sqrt(diagonal[i] * diagonal[j]);
      f.real.sig[j] = k;
      f.imag.sig[j] = 0;
      // The signed value, so that the magnitude plot shows the sign too.
      f.abs.sig[j] = k;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- Householder

std::int32_t THausholder::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  if (!isSquare(FID2D)) return fail("Hausholder decomposition requires nxn matrix.");
  const std::uint32_t n = FID2D.al();
  // The table, the transformation and the kept reflections (their vectors
  // and quotients, half a table each).
  if (auto why = operationMemoryRefusal(caption(), FID2D, 24.0 * n * n, n, n); !why.empty()) return fail(why);
  TTurnedTable t = turnedRealTable(FID2D);
  TTable z(static_cast<std::size_t>(n) * n);
  tridiagonalize(t, z, nullptr);
  writeTurnedReal(t, FID2D);
  for (std::uint32_t i = 0; i < n; ++i) {
    TFID& f = FID2D.FID(i);
    std::copy_n(z.begin() + at(i, 0, n), n, f.imag.sig.begin());
    std::fill(f.abs.sig.begin(), f.abs.sig.end(), 0.0);
  }
  return 0;
}

std::int32_t THausholder::hausholder_2(TFID_2D& FID2D, TProgress* progress) {
  error = false;
  errorMessage.clear();
  if (!isSquare(FID2D)) return fail("This operation is applicable to a square matrix");
  const std::uint32_t n = FID2D.al();
  if (auto why = operationMemoryRefusal("Root Matrix", FID2D, 48.0 * n * n, n, n); !why.empty()) return fail(why);
  // The reduction works on the table turned over: a[k][l] is a(l, k).
  TTurnedTable a = turnedRealTable(FID2D);
  TTable z(static_cast<std::size_t>(n) * n);
  if (progress) progress->setVisible(true);
  tridiagonalize(a, z, progress);
  // One sweep of plane rotations over the super-diagonal.
  if (progress) progress->setMaximum(n - 1);
  for (std::uint32_t k = 0; k + 1 < n; ++k) {
    if (progress) progress->setPosition(k + 1);
    const double c = a(k + 1, k);
    if (c == 0) continue;
    const double diff = a(k + 1, k + 1) - a(k, k);
    const double theta = diff * 0.5 / c;
    double t = 0;
    if (std::fabs(theta) + 100 * c != std::fabs(theta)) {
      t = 1 / (std::fabs(theta) + std::sqrt(theta * theta + 1));
      if (theta < 0) t = -t;
    } else {
      t = c / diff;
    }
    a(k, k) -= t * c;
    a(k + 1, k + 1) += t * c;
    a(k, k + 1) = 0;
    a(k + 1, k) = 0;
    const double cs = 1 / std::sqrt(t * t + 1);
    const double sn = t * cs;
    double* zk = &z[at(k, 0, n)];
    double* zk1 = &z[at(k + 1, 0, n)];
    for (std::uint32_t i = 0; i < n; ++i) {
      const double p = zk[i];
      const double q = zk1[i];
      zk[i] = cs * p - sn * q;
      zk1[i] = sn * p + cs * q;
    }
  }
  // R = Z^T diag(d) Z with d the roots of the non-negative diagonal; Q =
  // Z^T Z shows how far Z is from orthogonal.
  TTable dz(z.size());
  for (std::uint32_t k = 0; k < n; ++k) {
    const double dk = a(k, k) > 0 ? std::sqrt(a(k, k)) : 0;
    for (std::uint32_t j = 0; j < n; ++j) dz[at(k, j, n)] = dk * z[at(k, j, n)];
  }
  TTable root(z.size()), check(z.size());
  matrix::transposedProduct(z.data(), dz.data(), n, n, root.data());
  matrix::transposedProduct(z.data(), z.data(), n, n, check.data());
  for (std::uint32_t i = 0; i < n; ++i) {
    TFID& f = FID2D.FID(i);
    std::copy_n(root.begin() + at(i, 0, n), n, f.real.sig.begin());
    std::copy_n(check.begin() + at(i, 0, n), n, f.imag.sig.begin());
    std::fill(f.abs.sig.begin(), f.abs.sig.end(), 0.0);
  }
  if (progress) progress->setVisible(false);
  return 0;
}

std::int32_t THausholder::sqr(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  if (!isSquare(FID2D)) return fail("This operation is applicable to a square matrix");
  const std::uint32_t n = FID2D.al();
  if (auto why = operationMemoryRefusal("Matrix square", FID2D, 16.0 * n * n, n, n); !why.empty()) return fail(why);
  const TTable a = realTable(FID2D);
  TTable b(a.size());
  matrix::product(a.data(), a.data(), n, b.data());
  for (std::uint32_t i = 0; i < n; ++i) std::copy_n(b.begin() + at(i, 0, n), n, FID2D.FID(i).real.sig.begin());
  return 0;
}

template <>
std::int32_t TinverseHausholder::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  if (!isSquare(FID2D)) return fail("Hausholder recomposition requires nxn matrix.");
  const std::uint32_t n = FID2D.al();
  if (auto why = operationMemoryRefusal(caption(), FID2D, 32.0 * n * n, n, n); !why.empty()) return fail(why);
  const TTable r = realTable(FID2D);
  const TTable z = imagTable(FID2D);
  // P = Z^T R and then P Z, both summed in 32-bit floats as the check has
  // always been made; Z^T Z in 64 bits.
  std::vector<float> p(static_cast<std::size_t>(n) * n, 0.0f);
  for (std::uint32_t k = 0; k < n; ++k) {
    for (std::uint32_t i = 0; i < n; ++i) pointkernel::addScaledToFloat(&p[at(i, 0, n)], z[at(k, i, n)], &r[at(k, 0, n)], n);
  }
  std::vector<float> recomposed(p.size(), 0.0f);
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t k = 0; k < n; ++k) {
      pointkernel::addScaledToFloat(&recomposed[at(i, 0, n)], p[at(i, k, n)], &z[at(k, 0, n)], n);
    }
  }
  TTable identity(z.size());
  matrix::transposedProduct(z.data(), z.data(), n, n, identity.data());
  for (std::uint32_t i = 0; i < n; ++i) {
    TFID& f = FID2D.FID(i);
    for (std::uint32_t j = 0; j < n; ++j) f.real.sig[j] = recomposed[at(i, j, n)];
    std::copy_n(identity.begin() + at(i, 0, n), n, f.imag.sig.begin());
  }
  return 0;
}

}  // namespace mirvale
