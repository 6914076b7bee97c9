#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <sched.h>

#include <cmath>
#include <random>

#include "process/matrixKernel.h"
#include "process/process.h"
#include "process/workspace.h"
#include "processFixture.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::ElementsAre;

namespace {

// A symmetric table with a fixed pseudo-random pattern.
std::unique_ptr<TFID_2D> symmetricSet(std::uint32_t n) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<TPoints> rows(n, TPoints(n));
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = 0; j <= i; ++j) rows[i][j] = rows[j][i] = d(gen);
  }
  return makeSet(rows);
}

}  // namespace

TEST(Averages, ComplexMeanAndMeanOfMagnitudes) {
  auto set = makeSet({{{1, 1}}, {{3, -1}}});
  TaverageOverT1 average;
  ASSERT_EQ(average.Process(*set), 0);
  ASSERT_EQ(set->length_2D(), 1u);
  EXPECT_THAT(pointsOf(set->FID(0)), ElementsAre(std::complex<double>(2, 0)));
  EXPECT_DOUBLE_EQ(set->FID(0).abs.sig[0], 2);

  set = makeSet({{{1, 1}}, {{3, -1}}});
  TabsAverageOverT1 absAverage;
  ASSERT_EQ(absAverage.Process(*set), 0);
  ASSERT_EQ(set->length_2D(), 1u);
  EXPECT_NEAR(set->FID(0).real.sig[0], (std::sqrt(2.0) + std::sqrt(10.0)) / 2, 1e-15);
  EXPECT_NEAR(set->FID(0).real.sig[0], 2.288, 1e-3);
  EXPECT_EQ(set->FID(0).imag.sig[0], 0);
}

TEST(Flatten, KeepsTheMeanOfEachFID) {
  auto set = makeSet({{1, 2, 3, 4}, {{0, 4}, {0, 4}, {0, 4}, {0, 4}}});
  TFlatten flatten;
  ASSERT_EQ(flatten.Process(*set), 0);
  EXPECT_EQ(set->al(), 1u);
  EXPECT_THAT(pointsOf(set->FID(0)), ElementsAre(std::complex<double>(2.5, 0)));
  EXPECT_THAT(pointsOf(set->FID(1)), ElementsAre(std::complex<double>(0, 4)));
  EXPECT_DOUBLE_EQ(set->FID(1).abs.sig[0], 4);
}

TEST(Transpose, ExchangesRowsAndColumns) {
  auto set = makeSet({{{0, 1}, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, {23, -1}}}, 5);
  TTranspose transpose;
  ASSERT_EQ(transpose.Process(*set), 0);
  ASSERT_EQ(set->length_2D(), 4u);
  EXPECT_EQ(set->al(), 3u);
  for (std::uint32_t j = 0; j < 4; ++j) {
    for (std::uint32_t k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(set->FID(j).real.sig[k], 10.0 * k + j);
    // The added FIDs get the set's dwell time, as read FIDs do.
    EXPECT_FLOAT_EQ(set->FID(j).DW(), 5);
  }
  EXPECT_DOUBLE_EQ(set->FID(0).imag.sig[0], 1);
  EXPECT_DOUBLE_EQ(set->FID(3).imag.sig[2], -1);
  EXPECT_DOUBLE_EQ(set->FID(3).abs.sig[2], std::hypot(23, 1));
}

TEST(Transpose, MovesEveryChannelOfASetLargerThanOneTile) {
  // 37 x 70 crosses the tile edges and leaves rows and columns that fill no
  // whole register block. The magnitude is moved as it is, not recomputed.
  const std::uint32_t m = 37, n = 70;
  auto set = makeRealSet(m, n, [](std::uint32_t j, std::uint32_t i) { return 1000.0 * j + i; });
  for (std::uint32_t j = 0; j < m; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      set->FID(j).imag.sig[i] = -(1000.0 * j + i);
      set->FID(j).abs.sig[i] = 0.5 * j + 7 * i;
    }
  }
  set->FID(0).domain = TDomain::dmFrequency;
  TTranspose transpose;
  ASSERT_EQ(transpose.Process(*set), 0);
  ASSERT_EQ(set->length_2D(), n);
  ASSERT_EQ(set->al(), m);
  for (std::uint32_t j = 0; j < n; ++j) {
    const TFID& f = set->FID(j);
    ASSERT_EQ(f.AL(), m);
    for (std::uint32_t k = 0; k < m; ++k) {
      ASSERT_EQ(f.real.sig[k], 1000.0 * k + j) << j << " " << k;
      ASSERT_EQ(f.imag.sig[k], -(1000.0 * k + j)) << j << " " << k;
      ASSERT_EQ(f.abs.sig[k], 0.5 * k + 7 * j) << j << " " << k;
    }
  }
  // FID 0 is the old FID 0; the others are new.
  EXPECT_EQ(set->FID(0).domain, TDomain::dmFrequency);
  EXPECT_EQ(set->FID(1).domain, TDomain::dmTime);
}

TEST(Covariance, RealModeGivesTheSampleCovarianceMatrix) {
  // Three FIDs of two points: columns (1, 2, 3) and (2, 4, 9).
  auto set = makeSet({{1, 2}, {2, 4}, {3, 9}});
  TCovariance cov;
  ASSERT_EQ(cov.Process(*set), 0);
  ASSERT_EQ(set->length_2D(), 2u);
  ASSERT_EQ(set->al(), 2u);
  // var(1,2,3) = 1, cov = (−1·−3 + 0 + 1·4) / 2 = 3.5, var(2,4,9) = (9+1+16)/2 = 13.
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(1, 3.5));
  EXPECT_THAT(realOf(set->FID(1)), ElementsAre(3.5, 13));
  // The magnitude is that of the new values (the imaginary parts of these
  // real FIDs are 0), for the plot's data scale and the read-out.
  EXPECT_THAT(set->FID(1).abs.sig, ElementsAre(3.5, 13));
  EXPECT_EQ(cov.caption(), "Covariance (t1 real)");

  set = makeSet({{1, 2}, {2, 4}, {3, 9}});
  cov.innerProductQ = true;
  ASSERT_EQ(cov.Process(*set), 0);
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(7, 18.5));

  // More points than FIDs: FIDs are added to make the square.
  set = makeRealSet(2, 5, [](std::uint32_t j, std::uint32_t i) { return double(i * (j + 1)); });
  cov.innerProductQ = false;
  ASSERT_EQ(cov.Process(*set), 0);
  EXPECT_EQ(set->length_2D(), 5u);
  EXPECT_DOUBLE_EQ(set->FID(4).real.sig[4], 8);
}

// A covariance big enough to be shared out over the work pool gives the
// bits it gives on one CPU, and the sample covariance of its columns.
TEST(Covariance, SharedOutGivesTheBitsOfOneThread) {
  auto value = [](std::uint32_t j, std::uint32_t i) { return std::sin(0.37 * i + 0.11 * j * j) + 0.001 * (i % 7); };
  auto shared = makeRealSet(512, 512, value);
  auto single = makeRealSet(512, 512, value);
  TCovariance cov;
  ASSERT_EQ(cov.Process(*shared), 0);
  {
    cpu_set_t before;
    cpu_set_t one;
    CPU_ZERO(&before);
    CPU_ZERO(&one);
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &before)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    TCovariance alone;
    EXPECT_EQ(alone.Process(*single), 0);
    sched_setaffinity(0, sizeof before, &before);
  }
  ASSERT_EQ(shared->length_2D(), 512u);
  for (std::uint32_t k = 0; k < 512; ++k) {
    EXPECT_TRUE(shared->FID(k).real.sig == single->FID(k).real.sig) << k;
  }
  // A few elements against the sum written out in extended precision.
  for (const auto& [k, l] : {std::pair{0u, 0u}, std::pair{3u, 400u}, std::pair{511u, 17u}, std::pair{250u, 250u}}) {
    long double mk = 0, ml = 0;
    for (std::uint32_t j = 0; j < 512; ++j) {
      mk += value(j, k);
      ml += value(j, l);
    }
    mk /= 512;
    ml /= 512;
    long double c = 0;
    for (std::uint32_t j = 0; j < 512; ++j) c += (value(j, k) - mk) * (value(j, l) - ml);
    c /= 511;
    EXPECT_NEAR(shared->FID(k).real.sig[l], static_cast<double>(c), 1e-12) << k << " " << l;
  }
}

TEST(Covariance, HypercomplexPairsFIDs) {
  // Pairs (x, y): z_a = x_a + i y_a at one point, samples 1+2i, 3+0i;
  // mean 2+i, deviations -1+i and 1-i; sum of conj(z) z over pairs / 1 = 4.
  auto set = makeSet({{1, 0}, {2, 0}, {3, 1}, {0, 1}});
  TCovariance cov;
  cov.covarianceMode = TCovarianceMode::cvHyperComplex;
  ASSERT_EQ(cov.Process(*set), 0);
  ASSERT_EQ(set->length_2D(), 2u);
  EXPECT_DOUBLE_EQ(set->FID(0).real.sig[0], 4);
  EXPECT_DOUBLE_EQ(set->FID(0).imag.sig[0], 0);
  EXPECT_EQ(cov.caption(), "Covariance (t1 hypercomplex)");
}

TEST(Covariance, RefusesWhatItCannotCompute) {
  struct TCase {
    std::uint32_t fids, points;
    TCovarianceMode mode;
    const char* message;
  };
  const TCase cases[] = {
      {1, 4, TCovarianceMode::cvReal, "Covariance cannot be applied to 1D data."},
      {3, 1, TCovarianceMode::cvReal, "Covariance: al should be at least 2."},
      {5, 4, TCovarianceMode::cvHyperComplex, "Covariance: In the hypercomplex mode, array length should be even."},
      // One pair: the sample covariance would divide by zero.
      {2, 4, TCovarianceMode::cvHyperComplex, "Covariance: In the hypercomplex mode, array length should be at least 4."},
  };
  for (const TCase& c : cases) {
    auto set = makeRealSet(c.fids, c.points, [](std::uint32_t j, std::uint32_t i) { return double(i + j); });
    TCovariance cov;
    cov.covarianceMode = c.mode;
    EXPECT_EQ(cov.Process(*set), 1) << c.message;
    EXPECT_EQ(cov.errorMessage, c.message);
    EXPECT_EQ(set->length_2D(), c.fids);
  }
}

TEST(CrossCorrelation, NormalisesByTheDiagonal) {
  auto set = makeSet({{4, 2}, {2, 9}});
  TCrossCorrelation cc;
  ASSERT_EQ(cc.Process(*set), 0);
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(1, 2.0 / 6));
  EXPECT_THAT(set->FID(1).abs.sig, ElementsAre(2.0 / 6, 1));

  set = makeRealSet(3, 4, [](std::uint32_t, std::uint32_t) { return 1.0; });
  EXPECT_EQ(cc.Process(*set), 1);
  EXPECT_EQ(cc.errorMessage, "Cross correlation requires the data to be nxn matrix.");
  set = makeSet({{0, 2}, {2, 9}});
  EXPECT_EQ(cc.Process(*set), 1);
  EXPECT_EQ(cc.errorMessage, "Cross correlation: The diagonal element 0 is not positive.");
}

TEST(PhaseCovarianceWeighting, CorrelatesPhaseWithTheReference) {
  // Four FIDs: a point with the same value in every FID has one phase and
  // weighs 0 (not 0 / 0); a point whose phase steps with the reference
  // correlates with it.
  std::vector<TPoints> rows;
  for (int j = 0; j < 4; ++j) rows.push_back({1.0, std::polar(1.0, -M_PI + j * M_PI / 4)});
  auto set = makeSet(rows);
  TPCW pcw;
  pcw.phaseIncrementDeg = 45;
  ASSERT_EQ(pcw.Process(*set), 0);
  ASSERT_EQ(set->length_2D(), 1u);
  EXPECT_EQ(set->FID(0).real.sig[0], 0);
  EXPECT_NEAR(std::fabs(set->FID(0).real.sig[1]), 1, 1e-6);
  EXPECT_DOUBLE_EQ(set->FID(0).abs.sig[1], std::fabs(set->FID(0).real.sig[1]));
  EXPECT_EQ(set->FID(0).imag.sig[1], 0);

  set = makeSet(rows);
  TPCW soft;
  soft.softwarePhaseIncrement = true;
  ASSERT_EQ(soft.Process(*set), 0);
  EXPECT_FALSE(std::isnan(set->FID(0).real.sig[1]));

  // An increment of 0 gives reference phases that do not vary: refused
  // before any FID is turned.
  set = makeSet(rows);
  TPCW flat;
  EXPECT_EQ(flat.Process(*set), 1);
  EXPECT_EQ(set->length_2D(), 4u);
  EXPECT_EQ(set->FID(0).phase0, 0);
}

TEST(Householder, DecomposesAndRecomposesASymmetricTable) {
  auto set = symmetricSet(12);
  std::vector<TPoints> before;
  for (std::uint32_t i = 0; i < 12; ++i) before.push_back(pointsOf(set->FID(i)));
  THausholder h;
  ASSERT_EQ(h.Process(*set), 0);
  for (std::uint32_t i = 0; i < 12; ++i) {
    for (std::uint32_t j = 0; j < 12; ++j) {
      if (j + 1 < i || j > i + 1) {
        EXPECT_NEAR(set->FID(i).real.sig[j], 0, 1e-12) << i << "," << j;
      }
    }
  }
  TinverseHausholder inverse;
  ASSERT_EQ(inverse.Process(*set), 0);
  for (std::uint32_t i = 0; i < 12; ++i) {
    for (std::uint32_t j = 0; j < 12; ++j) {
      // The recomposition is summed in 32 bits.
      EXPECT_NEAR(set->FID(i).real.sig[j], before[i][j].real(), 1e-5) << i << "," << j;
      EXPECT_NEAR(set->FID(i).imag.sig[j], i == j ? 1 : 0, 1e-12) << i << "," << j;
    }
  }
  set = makeRealSet(3, 4, [](std::uint32_t, std::uint32_t) { return 1.0; });
  EXPECT_EQ(h.Process(*set), 1);
  EXPECT_EQ(h.errorMessage, "Hausholder decomposition requires nxn matrix.");
  EXPECT_EQ(inverse.Process(*set), 1);
  EXPECT_EQ(inverse.errorMessage, "Hausholder recomposition requires nxn matrix.");
}

// The reduction step by step as the decomposition is defined, row by row
// in the plainest loops: the blocked and vectorised reduction must give
// exactly these bits.
static void plainHouseholder(std::vector<double>& a, std::vector<double>& z, std::uint32_t n) {
  auto A = [&](std::uint32_t i, std::uint32_t j) -> double& { return a[i * n + j]; };
  auto Z = [&](std::uint32_t i, std::uint32_t j) -> double& { return z[i * n + j]; };
  z.assign(n * n, 0.0);
  for (std::uint32_t i = 0; i < n; ++i) Z(i, i) = 1;
  std::vector<double> u(n), p(n), v(n);
  for (std::uint32_t y = n - 1; y >= 1; --y) {
    double sigma = 0;
    for (std::uint32_t k = 0; k < y; ++k) sigma += A(k, y) * A(k, y);
    sigma = std::sqrt(sigma);
    for (std::uint32_t k = 0; k + 1 < y; ++k) u[k] = A(k, y);
    const double above = A(y - 1, y);
    const double e = above >= 0 ? -sigma : sigma;
    u[y - 1] = above >= 0 ? above + sigma : above - sigma;
    double h = 0;
    for (std::uint32_t k = 0; k < y; ++k) h += u[k] * u[k];
    h /= 2;
    if (h == 0) continue;
    for (std::uint32_t i = 0; i <= y; ++i) {
      double s = 0;
      for (std::uint32_t j = 0; j < y; ++j) s += A(i, j) * u[j];
      p[i] = s / h;
    }
    double kk = 0;
    for (std::uint32_t i = 0; i < y; ++i) kk += u[i] * p[i];
    kk /= h;
    for (std::uint32_t i = 0; i < y; ++i) {
      for (std::uint32_t j = 0; j < y; ++j) A(i, j) = A(i, j) - p[i] * u[j] - u[i] * p[j] + u[j] * (u[i] * kk);
    }
    for (std::uint32_t i = 0; i + 1 < y; ++i) A(i, y) = A(y, i) = 0;
    A(y - 1, y) = A(y, y - 1) = e;
    std::fill(v.begin(), v.end(), 0.0);
    for (std::uint32_t k = 0; k < y; ++k) {
      for (std::uint32_t j = 0; j < n; ++j) v[j] += u[k] * Z(k, j);
    }
    for (std::uint32_t i = 0; i < y; ++i) {
      for (std::uint32_t j = 0; j < n; ++j) Z(i, j) -= u[i] / h * v[j];
    }
  }
}

// Reduces the n x n table in the set and checks the reduced table (real)
// and the transformation (imag) against the plain loops, bit for bit.
static void expectThePlainLoopsBits(TFID_2D& set) {
  const std::uint32_t n = set.length_2D();
  std::vector<double> a(n * n), z;
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = 0; j < n; ++j) a[i * n + j] = set.FID(i).real.sig[j];
  }
  plainHouseholder(a, z, n);
  THausholder h;
  ASSERT_EQ(h.Process(set), 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = 0; j < n; ++j) {
      ASSERT_EQ(set.FID(i).real.sig[j], a[i * n + j]) << i << "," << j;
      ASSERT_EQ(set.FID(i).imag.sig[j], z[i * n + j]) << i << "," << j;
    }
  }
}

TEST(Householder, BlockedReductionGivesThePlainLoopsBits) {
  // 45 crosses the column strips and the row groups and leaves edges that
  // fill no whole block; 3 has no blocks at all.
  for (std::uint32_t n : {3u, 45u}) {
    SCOPED_TRACE(n);
    expectThePlainLoopsBits(*symmetricSet(n));
  }
}

TEST(Householder, SkippedStepsAndUnsymmetricTablesGiveThePlainLoopsBits) {
  // Two blocks on the diagonal: when the second is reduced, the column at
  // its edge is zero above the diagonal, that step is skipped and the next
  // one starts afresh. A table that is not symmetric shows which way round
  // the reduction reads it.
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> d(-1, 1);
  const std::uint32_t n = 45;
  std::vector<TPoints> blocks(n, TPoints(n)), unsymmetric(n, TPoints(n));
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = 0; j <= i; ++j) {
      if ((i < 20) == (j < 20)) blocks[i][j] = blocks[j][i] = d(gen);
    }
    for (std::uint32_t j = 0; j < n; ++j) unsymmetric[i][j] = d(gen);
  }
  for (const auto* rows : {&blocks, &unsymmetric}) {
    SCOPED_TRACE(rows == &blocks ? "two blocks" : "unsymmetric");
    expectThePlainLoopsBits(*makeSet(*rows));
  }
}

TEST(Householder, RecompositionGivesThePlainLoopsBits) {
  // R and Z as the decomposition leaves them in the real and imaginary
  // channels; 45 leaves edges after every block of rows and vector.
  const std::uint32_t n = 45;
  auto set = symmetricSet(n);
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<double> r(n * n), z(n * n);
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = 0; j < n; ++j) {
      r[i * n + j] = set->FID(i).real.sig[j];
      z[i * n + j] = set->FID(i).imag.sig[j] = d(gen);
    }
  }
  // P = Z^T R, then P Z, summed in 32-bit floats term by term.
  std::vector<float> p(n * n, 0.0f), recomposed(n * n, 0.0f);
  for (std::uint32_t k = 0; k < n; ++k) {
    for (std::uint32_t i = 0; i < n; ++i) {
      for (std::uint32_t j = 0; j < n; ++j) p[i * n + j] = float(p[i * n + j] + z[k * n + i] * r[k * n + j]);
    }
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t k = 0; k < n; ++k) {
      for (std::uint32_t j = 0; j < n; ++j) {
        recomposed[i * n + j] = float(recomposed[i * n + j] + double(p[i * n + k]) * z[k * n + j]);
      }
    }
  }
  TinverseHausholder inverse;
  ASSERT_EQ(inverse.Process(*set), 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t j = 0; j < n; ++j) {
      double zz = 0;
      for (std::uint32_t k = 0; k < n; ++k) zz += z[k * n + i] * z[k * n + j];
      ASSERT_EQ(set->FID(i).real.sig[j], recomposed[i * n + j]) << i << "," << j;
      ASSERT_EQ(set->FID(i).imag.sig[j], zz) << i << "," << j;
    }
  }
}

TEST(Householder, RootMatrixAndSquare) {
  auto identity = makeSet({{1, 0}, {0, 1}});
  THausholder h;
  ASSERT_EQ(h.hausholder_2(*identity, nullptr), 0);
  EXPECT_THAT(realOf(identity->FID(0)), ElementsAre(1, 0));
  EXPECT_THAT(realOf(identity->FID(1)), ElementsAre(0, 1));
  EXPECT_THAT(identity->FID(1).imag.sig, ElementsAre(0, 1));

  // A 2 x 2 table is tridiagonal already; one rotation diagonalises it, so
  // the root squares back to the table.
  auto set = makeSet({{5, 4}, {4, 5}});
  ASSERT_EQ(h.hausholder_2(*set, nullptr), 0);
  ASSERT_EQ(h.sqr(*set), 0);
  EXPECT_NEAR(set->FID(0).real.sig[0], 5, 1e-12);
  EXPECT_NEAR(set->FID(0).real.sig[1], 4, 1e-12);
  EXPECT_NEAR(set->FID(1).real.sig[1], 5, 1e-12);

  auto rect = makeRealSet(2, 3, [](std::uint32_t, std::uint32_t) { return 1.0; });
  EXPECT_EQ(h.sqr(*rect), 1);
  EXPECT_EQ(h.errorMessage, "This operation is applicable to a square matrix");
  EXPECT_EQ(h.hausholder_2(*rect, nullptr), 1);
}

TEST(MatrixKernel, BlockedProductsMatchThePlainSums) {
  // Sizes that do not fill the register blocks, to catch edge handling.
  for (std::uint32_t n : {1u, 5u, 13u, 33u}) {
    const std::uint32_t m = 7;
    std::vector<double> p(m * n), q(m * n);
    for (std::uint32_t k = 0; k < m * n; ++k) {
      p[k] = std::sin(1.0 + k);
      q[k] = std::cos(2.0 * k);
    }
    std::vector<double> c(n * n), s(n * n);
    matrix::transposedProduct(p.data(), q.data(), m, n, c.data());
    matrix::transposedProduct(p.data(), p.data(), m, n, s.data());
    for (std::uint32_t k = 0; k < n; ++k) {
      for (std::uint32_t l = 0; l < n; ++l) {
        double plain = 0, plainSym = 0;
        for (std::uint32_t j = 0; j < m; ++j) {
          plain += p[j * n + k] * q[j * n + l];
          plainSym += p[j * n + k] * p[j * n + l];
        }
        EXPECT_EQ(c[k * n + l], plain) << n << ": " << k << "," << l;
        EXPECT_EQ(s[k * n + l], plainSym) << n << ": " << k << "," << l;
      }
    }
  }
}

TEST(ArrayCommands, ZeroFillReverseAndMri) {
  auto set = makeRealSet(3, 4, [](std::uint32_t j, std::uint32_t i) { return 1.0 + i + 10.0 * j; });
  ASSERT_EQ(zeroFill2D(*set), 0);
  ASSERT_EQ(set->length_2D(), 4u);
  EXPECT_THAT(realOf(set->FID(3)), ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(fidCounterText(1, *set), "2/4");

  set->reverse();
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(0, 0, 0, 0));
  EXPECT_THAT(realOf(set->FID(3)), ElementsAre(1, 2, 3, 4));

  // A single point of 1 at the origin transforms to 1 everywhere.
  auto mri = makeRealSet(4, 4, [](std::uint32_t j, std::uint32_t i) { return (i == 0 && j == 0) ? 1.0 : 0.0; });
  ASSERT_EQ(mri2D(*mri), 0);
  for (std::uint32_t j = 0; j < 4; ++j) {
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_NEAR(mri->FID(j).abs.sig[i], 1, 1e-12);
  }
}
