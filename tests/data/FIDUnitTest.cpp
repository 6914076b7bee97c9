/*
 * Pins down the numeric behaviour of single channels, of FIDs made of a real, an imaginary and a
 * magnitude channel, of sets of FIDs, and of the display range of a plot view. Each test builds
 * its own objects, so no state passes from one test to another. Inputs are mostly written straight
 * into the sig vectors, after which updateAbs or a transform brings the magnitude in line before
 * it is read. Expected values are worked out by hand or recomputed with the plain formula. Exact
 * comparison is used where the bits must agree, and a small tolerance where trigonometric rounding
 * enters.
 */
#include "data/FIDUnit.h"
#include "data/magnitudeKernel.h"
#include "data/plotView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

using namespace mirvale;

namespace {

// The constructor gets the same length as the vector that then replaces sig, so the channel's size
// and its contents agree.
THalfFID channelOf(const std::vector<double>& values) {
  THalfFID h(static_cast<std::uint32_t>(values.size()));
  h.sig = values;
  return h;
}

// A FID with the given real and imaginary points and an up-to-date abs.
TFID fidOf(const std::vector<std::complex<double>>& points) {
  TFID f(static_cast<std::uint32_t>(points.size()));
  for (std::size_t k = 0; k < points.size(); ++k) {
    f.real.sig[k] = points[k].real();
    f.imag.sig[k] = points[k].imag();
  }
  // Must follow the loop: the magnitude is derived from both parts, and assigning to sig does not
  // refresh it.
  f.updateAbs();
  return f;
}

// A set of `count` FIDs of `al` points whose values tell FID and point apart:
// real = 100 * FID + point, imag = -real.
void fillNumbered(TFID_2D& set, std::uint32_t count) {
  // Expects an empty set, because add appends while FID(i) counts from 0; with FIDs already
  // present the wrong ones would be filled. FID 2, point 1 becomes real 201 and imag -201.
  for (std::uint32_t i = 0; i < count; ++i) {
    set.add();
    TFID& f = set.FID(i);
    for (std::uint32_t k = 0; k < set.al(); ++k) {
      f.real.sig[k] = 100.0 * i + k;
      f.imag.sig[k] = -f.real.sig[k];
    }
    f.updateAbs();
  }
}

}  // namespace

// ---------------------------------------------------------------- THalfFID

TEST(HalfFID, RangeRulesOfTheStatistics) {
  // |-7| and 7 tie for the largest absolute value.
  const THalfFID h = channelOf({3, -7, 7, 2, -1});
  // Ranges include both ends. Sum(-2, 1) is clamped to points 0 and 1, giving 3 - 7 = -4, and
  // Average divides that by the 2 points really used, giving -2. The deviation of 3 and -7 about
  // -2 is sqrt((25 + 25) / 2) = 5; dividing by n - 1 would give about 7.07. Unlike Sum and AbsMax,
  // standardDeviation does not clamp a bad range but returns 0.
  struct Case {
    const char* what;
    std::function<double()> value;
    double expected;
  } cases[] = {
      {"Max whole", [&] { return h.Max(); }, 7},
      {"Max one point", [&] { return h.Max(1, 1); }, -7},
      {"Max kfin before kini: the point at kini", [&] { return h.Max(3, 1); }, 2},
      {"Min whole", [&] { return h.Min(); }, -7},
      {"Min one point", [&] { return h.Min(2, 2); }, 7},
      {"AbsMax clamps both ends", [&] { return h.AbsMax(-5, 99); }, 7},
      {"AbsMax sub-range", [&] { return h.AbsMax(3, 4); }, 2},
      {"AbsMaxPoint keeps the first of a tie", [&] { return h.AbsMaxPoint(-3, 10); }, 1},
      {"AbsMaxPoint one point", [&] { return h.AbsMaxPoint(3, 3); }, 3},
      {"Sum clamps kini", [&] { return h.Sum(-2, 1); }, -4},
      {"Sum clamps kfin", [&] { return h.Sum(3, 50); }, 1},
      {"Sum of an empty range", [&] { return h.Sum(3, 2); }, 0},
      {"Average divides by the clamped count", [&] { return h.Average(-2, 1); }, -2},
      {"Average whole", [&] { return h.Average(); }, 0.8},
      {"standardDeviation with kini below 0", [&] { return h.standardDeviation(-1, 2); }, 0},
      {"standardDeviation with kfin beyond the end", [&] { return h.standardDeviation(0, 5); }, 0},
      {"standardDeviation of an empty range", [&] { return h.standardDeviation(2, 1); }, 0},
      {"standardDeviation divides by n", [&] { return h.standardDeviation(0, 1); }, 5},
      {"standardDeviation of one point", [&] { return h.standardDeviation(4, 4); }, 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.value(), c.expected) << c.what;
  // Population deviation of the whole channel: mean 0.8, squares 108.8 / 5.
  EXPECT_NEAR(h.standardDeviation(), std::sqrt(21.76), 1e-12);
}

TEST(HalfFID, ResizeKeepsTheFirstPointsAndZeroesNewOnes) {
  THalfFID h = channelOf({1, 2, 3});
  h.SetAL(2);
  EXPECT_EQ(h.sig, (std::vector<double>{1, 2}));
  // Growing again after the cut shows that the dropped 3 does not come back: the third point is a
  // fresh 0.
  h.SetAL(4);
  EXPECT_EQ(h.AL(), 4u);
  EXPECT_EQ(h.sig, (std::vector<double>{1, 2, 0, 0}));
}

TEST(HalfFID, DCOffsetCutAndSquareRoot) {
  THalfFID h = channelOf({1, 2, 6});
  // The mean of 1, 2 and 6 is 3, and it is subtracted from each point.
  h.DCOffsetCut();
  EXPECT_EQ(h.sig, (std::vector<double>{-2, -1, 3}));
  h = channelOf({-4, 9, 0});
  // The root is taken of the absolute value, so -4 gives 2 and not NaN.
  h.squareRoot();
  EXPECT_EQ(h.sig, (std::vector<double>{2, 3, 0}));
}

// ---------------------------------------------------------------- TFID

// The magnitude on every instruction set is the plain formula to the bit:
// squares that underflow or overflow, NaN, infinity and signed zeros
// included, and 37 points leave a remainder after every vector width.
TEST(FID, MagnitudeIsThePlainRootOnEveryInstructionSet) {
  // The same bits, or both NaN.
  auto sameValue = [](double a, double b) {
    // memcmp tells -0.0 from 0.0, which == would not. NaN needs its own test because its sign and
    // payload bits may differ between instruction sets.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
  };
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::complex<double>> special = {
      {3, 4},      {-3, -4},  {0.1, 0.2},   {1e-170, 0}, {1e-170, 1e-170}, {1e200, 1},      {-1e200, 1e200},
      {kNaN, 1},   {kInf, 0}, {kInf, kNaN}, {-0.0, 0.0}, {-0.0, -0.0},     {5e-324, 5e-324}, {1.5, -2.25}};
  std::vector<double> re, im;
  for (int k = 0; k < 37; ++k) {
    // The first 14 points are the special values unchanged. Later ones repeat them scaled, so the
    // same case meets a different vector lane or the remainder loop: point 14 is (3, 4) times 3,
    // so (9, 12). Scaling by a real number acts on each part separately, so a NaN in one part does
    // not spread to the other.
    const auto z = special[k % special.size()] * (k < 14 ? 1.0 : 1.0 + k / 7.0);
    re.push_back(z.real());
    im.push_back(z.imag());
  }
  using TKernel = void (*)(const double*, const double*, double*, std::uint32_t);
  // The baseline kernel runs on every machine. The wider ones join only after a CPU check, since
  // calling them without the instructions would stop the test program with an illegal instruction.
  std::vector<std::pair<const char*, TKernel>> sets = {{"baseline", magnitudekernel::magnitudeGeneric}};
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) sets.push_back({"AVX2", magnitudekernel::magnitudeAvx2});
  if (__builtin_cpu_supports("avx512f")) sets.push_back({"AVX-512", magnitudekernel::magnitudeAvx512});
#endif
  for (const auto& [name, kernel] : sets) {
    // One extra element holds -1, a value no magnitude can take, so a store beyond the last point
    // shows up.
    std::vector<double> abs(re.size() + 1, -1.0);
    kernel(re.data(), im.data(), abs.data(), static_cast<std::uint32_t>(re.size()));
    for (std::size_t k = 0; k < re.size(); ++k) {
      // std::hypot would be the wrong reference here. For (1e-170, 0) the square underflows and
      // this formula gives 0, where hypot gives 1e-170; for (infinity, NaN) it gives NaN, where
      // hypot gives infinity.
      const double expected = std::sqrt(re[k] * re[k] + im[k] * im[k]);
      EXPECT_TRUE(sameValue(abs[k], expected)) << name << " point " << k << ": " << abs[k] << " " << expected;
    }
    EXPECT_EQ(abs.back(), -1.0) << name << " wrote past the end";
  }
  // And through the FID.
  TFID f(static_cast<std::uint32_t>(re.size()));
  f.real.sig = re;
  f.imag.sig = im;
  f.updateAbs();
  for (std::size_t k = 0; k < re.size(); ++k) {
    const double expected = std::sqrt(re[k] * re[k] + im[k] * im[k]);
    EXPECT_TRUE(sameValue(f.abs.sig[k], expected)) << "point " << k;
  }
}

TEST(FID, ExtremaTakeRealAndImaginaryButNotTheMagnitude) {
  TFID f = fidOf({{1, -2}, {3, 0.5}, {-4, 2}});
  // A magnitude larger than any part would show up if abs took part.
  f.abs.sig = {100, -100, 100};
  EXPECT_DOUBLE_EQ(f.Max(), 3);
  EXPECT_DOUBLE_EQ(f.Min(), -4);
  EXPECT_DOUBLE_EQ(f.AbsMax(), 4);
  // A range applies to both parts: point 0 offers 1 and -2, so the maximum is 1. Over points 0 to
  // 1 the minimum -2 comes from the imaginary part.
  EXPECT_DOUBLE_EQ(f.Max(0, 0), 1);
  EXPECT_DOUBLE_EQ(f.Min(0, 1), -2);
  // The end 9 is clamped to the last point, 2, where |-4| beats 2.
  EXPECT_DOUBLE_EQ(f.AbsMax(2, 9), 4);
}

TEST(FID, PhaseAndIntensityStatistics) {
  const TFID f = fidOf({{1, 0}, {0, 1}, {-1, 0}, {3, 4}});
  EXPECT_DOUBLE_EQ(f.phase(1), std::numbers::pi / 2);
  // The negative real axis is +pi, the top of (-pi, pi].
  EXPECT_DOUBLE_EQ(f.phase(2), std::numbers::pi);
  // The phases 0, pi/2 and pi average to pi/2. Their deviations are -pi/2, 0 and pi/2, so the
  // variance is (pi^2 / 2) / 3 = pi^2 / 6, again divided by n.
  EXPECT_DOUBLE_EQ(f.averagePhase(0, 2), std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(f.phaseStandardDeviation(0, 2), std::numbers::pi / std::sqrt(6.0));
  // Magnitudes 1, 1, 1 and 5 have mean 2 and squared deviations 1, 1, 1 and 9, so the deviation is
  // sqrt(12 / 4).
  EXPECT_DOUBLE_EQ(f.averageIntensity(), 2);
  EXPECT_DOUBLE_EQ(f.intensityStandardDeviation(), std::sqrt(3.0));
  EXPECT_DOUBLE_EQ(f.averageIntensity(3, 3), 5);
  // Magnitudes 1, 1, 1, 5: i1 counts, i2 does not.
  EXPECT_EQ(f.intensityCount(1, 5), 3);
  EXPECT_EQ(f.intensityCount(1, 5.0001), 4);
  EXPECT_EQ(f.intensityCount(0, 1), 0);
  // The last two arguments limit the points: only 1 and 2 are looked at, and both have magnitude
  // 1.
  EXPECT_EQ(f.intensityCount(0, 10, 1, 2), 2);
}

TEST(FID, RangeFormsGiveZeroOutsideTheFID) {
  const TFID f = fidOf({{1, 1}, {2, 2}, {3, 3}});
  // The three ways a range can fail: start below 0, end equal to the length, and end before start.
  // These statistics reject such a range as a whole instead of clamping it, so a result of 0 can
  // also mean a bad range.
  const std::pair<int, int> bad[] = {{-1, 1}, {0, 3}, {2, 1}};
  for (const auto& [kini, kfin] : bad) {
    EXPECT_EQ(f.averagePhase(kini, kfin), 0) << kini << ".." << kfin;
    EXPECT_EQ(f.phaseStandardDeviation(kini, kfin), 0) << kini << ".." << kfin;
    EXPECT_EQ(f.averageIntensity(kini, kfin), 0) << kini << ".." << kfin;
    EXPECT_EQ(f.intensityStandardDeviation(kini, kfin), 0) << kini << ".." << kfin;
    EXPECT_EQ(f.intensityCount(0, 100, kini, kfin), 0) << kini << ".." << kfin;
  }
}

TEST(FID, TwoQuarterTurnsNegateAndLeaveTheMagnitude) {
  TFID f = fidOf({{1, 2}, {-3, 0.5}});
  const std::vector<double> magnitude = f.abs.sig;
  f.abs.sig[1] = 42;  // rotate must not touch the magnitude channel
  f.rotate(90);
  f.rotate(90);
  // phase0 adds up the angles of successive calls, 90 + 90, and does not just hold the last one.
  EXPECT_DOUBLE_EQ(f.phase0, 180);
  EXPECT_NEAR(f.real.sig[0], -1, 1e-14);
  EXPECT_NEAR(f.imag.sig[0], -2, 1e-14);
  EXPECT_NEAR(f.real.sig[1], 3, 1e-14);
  EXPECT_NEAR(f.imag.sig[1], -0.5, 1e-14);
  EXPECT_EQ(f.abs.sig[0], magnitude[0]);
  EXPECT_EQ(f.abs.sig[1], 42);
}

TEST(FID, RotationUsesTheTruncatedPi) {
  // sin(3.14159265358979) is pi minus that value, 3.2385e-15; with the full
  // pi it would be 1.2e-16.
  TFID f = fidOf({{1, 0}});
  f.rotate(180);
  // The tolerance of 5e-16 is narrow enough to tell the two constants apart: a result of 1.2e-16
  // would miss the expected value by about 3.1e-15. Changing the constant would therefore fail
  // here.
  EXPECT_NEAR(f.imag.sig[0], 3.2385e-15, 5e-16);
  EXPECT_DOUBLE_EQ(f.real.sig[0], -1);
}

TEST(FID, FFTZeroFillsToThePowerOfTwo) {
  // 1000 and 3 are filled up to the next power of two, while 1024 and 2 already are one and must
  // not be doubled.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{1000, 1024}, {1024, 1024}, {3, 4}, {2, 2}};
  for (const auto& [al, n] : cases) {
    TFID f(al);
    f.real.sig[0] = 1;
    f.FFT();
    EXPECT_EQ(f.AL(), n) << al;
    EXPECT_EQ(f.real.AL(), n) << al;
    EXPECT_EQ(f.imag.AL(), n) << al;
    EXPECT_EQ(f.abs.AL(), n) << al;
    // A unit impulse has a flat spectrum: the filled points joined as 0.
    for (std::uint32_t k = 0; k < n; ++k) ASSERT_DOUBLE_EQ(f.real.sig[k], 1) << al << " at " << k;
  }
}

TEST(FID, FFTOfAConstantPeaksAtTheCentre) {
  const std::uint32_t n = 64;
  TFID f(n);
  for (double& x : f.real.sig) x = 1;
  f.FFT();
  EXPECT_EQ(f.domain, TDomain::dmFrequency);
  for (std::uint32_t k = 0; k < n; ++k) {
    // All 64 ones add up at frequency zero, which the transform places at index n / 2 and not at
    // 0. The sum is not divided by n, so the peak is 64.
    const double expected = (k == n / 2) ? n : 0;
    EXPECT_NEAR(f.real.sig[k], expected, 1e-12) << k;
    EXPECT_NEAR(f.imag.sig[k], 0, 1e-12) << k;
    EXPECT_NEAR(f.abs.sig[k], expected, 1e-12) << k;
  }
}

TEST(FID, PositiveFrequencyLandsBelowTheCentre) {
  const std::uint32_t n = 256;
  TFID f(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    const double angle = 2 * std::numbers::pi * 5 * k / n;
    f.real.sig[k] = std::cos(angle);
    f.imag.sig[k] = std::sin(angle);
  }
  f.FFT();
  // The input turns 5 times in the positive sense. With a positive exponent in the transform the
  // terms line up at -5, so the peak lies at 128 - 5 = 123, below the centre.
  EXPECT_EQ(f.abs.AbsMaxPoint(0, n - 1), static_cast<std::int32_t>(n / 2 - 5));
  EXPECT_NEAR(f.abs.sig[n / 2 - 5], n, 1e-9);
}

TEST(FID, InverseAfterForwardGivesTheInputTimesN) {
  const std::uint32_t n = 512;
  TFID f(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    f.real.sig[k] = std::sin(0.3 * k) + 0.01 * k;
    f.imag.sig[k] = std::cos(0.17 * k * k);
  }
  // Both transforms work in place, so the input has to be copied first.
  const TFID original = f;
  f.FFT();
  f.inverseFFT();
  EXPECT_EQ(f.domain, TDomain::dmTime);
  for (std::uint32_t k = 0; k < n; ++k) {
    // Neither direction divides by n, so a round trip multiplies by 512. Callers who want the
    // original values have to scale them themselves.
    ASSERT_NEAR(f.real.sig[k], n * original.real.sig[k], 1e-10) << k;
    ASSERT_NEAR(f.imag.sig[k], n * original.imag.sig[k], 1e-10) << k;
    ASSERT_NEAR(f.abs.sig[k], std::hypot(f.real.sig[k], f.imag.sig[k]), 1e-10) << k;
  }
}

TEST(FID, LaplacePairWeightsWithTheFixedDamping) {
  // The forward weights use AL before the transform's fill (1000 here).
  TFID f(1000);
  for (std::uint32_t k = 0; k < 1000; ++k) f.real.sig[k] = 1;
  TFID expected = f;
  // The divisor is the unfilled length, so point 500 is weighted by exp(-1). Using 1024 would
  // change every weight but the first.
  for (std::uint32_t k = 0; k < 1000; ++k) expected.real.sig[k] = std::exp(-2.0 * k / 1000);
  f.LT();
  expected.FFT();
  EXPECT_EQ(f.AL(), 1024u);
  // Compared without tolerance: LT has to give the same bits as weighting by hand followed by FFT.
  EXPECT_EQ(f.real.sig, expected.real.sig);
  EXPECT_EQ(f.imag.sig, expected.imag.sig);
  EXPECT_EQ(f.domain, TDomain::dmFrequency);

  // At a power of two the pair returns the input times N, magnitude included.
  TFID g(256);
  for (std::uint32_t k = 0; k < 256; ++k) g.imag.sig[k] = std::cos(0.1 * k);
  const TFID original = g;
  g.LT();
  // The inverse also takes the damping back. With 256 points no fill changes AL between the two
  // calls, so the weights cancel point by point and only the factor 256 remains.
  g.InverseLT();
  EXPECT_EQ(g.domain, TDomain::dmTime);
  for (std::uint32_t k = 0; k < 256; ++k) {
    ASSERT_NEAR(g.real.sig[k], 0, 1e-10) << k;
    ASSERT_NEAR(g.imag.sig[k], 256 * original.imag.sig[k], 1e-10) << k;
    ASSERT_NEAR(g.abs.sig[k], std::fabs(256 * original.imag.sig[k]), 1e-10) << k;
  }
}

// ---------------------------------------------------------------- TFID_2D

TEST(FID2D, CreateGivesAnEmptySetWithItsDefaults) {
  TFID_2D set(25.0f, 1000);
  EXPECT_EQ(set.length_2D(), 0u);
  EXPECT_EQ(set.al(), 1000u);
  EXPECT_EQ(set.dw(), 25.0f);
  EXPECT_EQ(set.saveMode, TsaveMode::smBinary);
}

TEST(PlotView, ANewViewShowsAllPartsInTheDefaultStyle) {
  TPlotView view;
  EXPECT_EQ(view.xRange(), 0);
  EXPECT_TRUE(view.plotOption.contains(TFIDPart::FIDReal));
  EXPECT_TRUE(view.plotOption.contains(TFIDPart::FIDImag));
  EXPECT_TRUE(view.plotOption.contains(TFIDPart::FIDAbs));
  EXPECT_EQ(view.style.axisColor, 0x555555u);
  view.showAll(1000);
  EXPECT_EQ(view.xini, 0u);
  // xfin is the index of the last point shown, not a count, hence 999 for 1000 points.
  EXPECT_EQ(view.xfin, 999u);
}

TEST(FID2D, WritersReachEveryFID) {
  TFID_2D set(10.0f, 4);
  set.add();
  set.add();
  EXPECT_EQ(set.FID(1).AL(), 4u);
  EXPECT_EQ(set.FID(1).DW(), 0.0f);  // add leaves DW to the caller
  set.FID(0).real.sig[3] = 7;
  set.Setal(6);
  set.Setdw(2.5f);
  for (std::uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(set.FID(i).AL(), 6u);
    EXPECT_EQ(set.FID(i).abs.AL(), 6u);
    EXPECT_EQ(set.FID(i).DW(), 2.5f);
  }
  EXPECT_EQ(set.FID(0).real.sig[3], 7);
  EXPECT_EQ(set.al(), 6u);
  // A new FID takes the set's current al, 6, and not the 4 given at construction.
  set.add();
  EXPECT_EQ(set.FID(2).AL(), 6u);
}

TEST(FID2D, DeleteMovesTheLaterFIDsDown) {
  TFID_2D set(1.0f, 2);
  fillNumbered(set, 3);
  // The address is kept to show that Delete moves the later FID down without relocating the object
  // itself, so a pointer to a surviving FID stays valid.
  const TFID* last = &set.FID(2);
  set.Delete(1);
  ASSERT_EQ(set.length_2D(), 2u);
  EXPECT_EQ(set.FID(1).real.sig[0], 200);
  EXPECT_EQ(&set.FID(1), last);
  // An index past the end is ignored without an error.
  set.Delete(5);
  EXPECT_EQ(set.length_2D(), 2u);
}

TEST(FID2D, SwapMovesPointValuesOnly) {
  TFID_2D set(1.0f, 3);
  fillNumbered(set, 2);
  // FID 0 gets settings that differ from those of FID 1, so exchanging whole objects instead of
  // the point values would be noticed.
  set.FID(0).SetDW(1.0f);
  set.FID(0).domain = TDomain::dmFrequency;
  set.FID(0).phase0 = 30;
  set.FID(0).pivot = 2;
  set.FID(0).actualNA = 8;
  const std::vector<double> magnitude1 = set.FID(1).abs.sig;
  set.swap(0, 1);
  EXPECT_EQ(set.FID(0).real.sig, (std::vector<double>{100, 101, 102}));
  EXPECT_EQ(set.FID(0).imag.sig, (std::vector<double>{-100, -101, -102}));
  EXPECT_EQ(set.FID(0).abs.sig, magnitude1);
  EXPECT_EQ(set.FID(1).real.sig, (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(set.FID(0).DW(), 1.0f);
  EXPECT_EQ(set.FID(0).domain, TDomain::dmFrequency);
  EXPECT_EQ(set.FID(0).phase0, 30);
  EXPECT_EQ(set.FID(0).pivot, 2u);
  EXPECT_EQ(set.FID(0).actualNA, 8);
  EXPECT_EQ(set.FID(1).domain, TDomain::dmTime);
}

TEST(FID2D, SwapWithTheSameOrABadIndexChangesNothing) {
  TFID_2D set(1.0f, 2);
  fillNumbered(set, 2);
  // Index 2 equals the length and is the first bad one, tried on either side. The pair 7, 7 is
  // equal and out of range at once.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 0}, {0, 2}, {2, 1}, {7, 7}};
  for (const auto& [i, j] : cases) {
    set.swap(i, j);
    EXPECT_EQ(set.FID(0).real.sig[1], 1) << i << "," << j;
    EXPECT_EQ(set.FID(1).real.sig[1], 101) << i << "," << j;
  }
  TFID_2D empty(1.0f, 2);
  // In an empty set even index 0 is out of range, and reverse has to cope with a length of 0,
  // where an unsigned length - 1 would wrap around.
  empty.swap(0, 0);
  empty.reverse();
  EXPECT_EQ(empty.length_2D(), 0u);
}

TEST(FID2D, ReverseTurnsTheOrderAround) {
  // An odd count leaves the middle FID in place; an even one has no middle. With 4 FIDs the first
  // points become 300, 200, 100, 0.
  for (std::uint32_t count : {3u, 4u}) {
    TFID_2D set(1.0f, 1);
    fillNumbered(set, count);
    set.reverse();
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(set.FID(i).real.sig[0], 100.0 * (count - 1 - i)) << count;
  }
}

TEST(FID2D, HorizontalFFT) {
  TFID_2D set(1.0f, 6);
  fillNumbered(set, 2);
  // The index is checked before any work, so the refused call leaves length and domain as they
  // were.
  EXPECT_EQ(set.horizontalFFT(2), -1);
  EXPECT_EQ(set.FID(1).AL(), 6u);
  EXPECT_EQ(set.FID(1).domain, TDomain::dmTime);
  EXPECT_EQ(set.horizontalFFT(1), 0);
  EXPECT_EQ(set.FID(1).AL(), 8u);
  EXPECT_EQ(set.FID(1).domain, TDomain::dmFrequency);
  EXPECT_EQ(set.FID(0).domain, TDomain::dmTime);
  // Without an index every FID is transformed. The domain flips with each transform, so FID 1,
  // already transformed once, returns to dmTime while FID 0 goes to dmFrequency.
  EXPECT_EQ(set.horizontalFFT(), 0);
  EXPECT_EQ(set.FID(0).domain, TDomain::dmFrequency);
  EXPECT_EQ(set.FID(1).domain, TDomain::dmTime);
  // The set's al is the caller's to write after the fill.
  EXPECT_EQ(set.al(), 6u);
}

TEST(FID2D, LongitudinalFFTOfThreeFIDsUsesFourPoints) {
  TFID_2D set(1.0f, 2);
  fillNumbered(set, 3);
  // The column at point 1 is (1 - i) times 1, 101, 201, filled with one 0 to
  // four points; output m is X[(m + 2) mod 4] of the positive-exponent sum.
  std::complex<double> expected[3];
  for (std::uint32_t m = 0; m < 3; ++m) {
    // Outputs 0, 1 and 2 take X[2], X[3] and X[0]; the fourth, X[1], has no FID to go to and is
    // dropped. Output 2 is thus the plain sum, 303 times (1 - i). The inner loop stops at 3
    // because the filled 0 adds nothing.
    const std::uint32_t k = (m + 2) % 4;
    for (std::uint32_t i = 0; i < 3; ++i) {
      const std::complex<double> c(100.0 * i + 1, -(100.0 * i + 1));
      expected[m] += c * std::polar(1.0, 2 * std::numbers::pi * k * i / 4);
    }
  }
  // Copied beforehand to show that transforming the column at point 1 leaves point 0 alone.
  const std::vector<double> untouched = set.FID(2).real.sig;
  EXPECT_EQ(set.longitudinalFFT(1), 0);
  for (std::uint32_t j = 0; j < 3; ++j) {
    EXPECT_NEAR(set.FID(j).real.sig[1], expected[j].real(), 1e-12) << j;
    EXPECT_NEAR(set.FID(j).imag.sig[1], expected[j].imag(), 1e-12) << j;
    EXPECT_NEAR(set.FID(j).abs.sig[1], std::abs(expected[j]), 1e-12) << j;
    EXPECT_EQ(set.FID(j).AL(), 2u);
  }
  EXPECT_EQ(set.FID(2).real.sig[0], untouched[0]);
}

TEST(FID2D, LongitudinalFFTOfEveryPointMatchesOnePointAtATime) {
  TFID_2D whole(1.0f, 5);
  TFID_2D single(1.0f, 5);
  fillNumbered(whole, 5);
  fillNumbered(single, 5);
  EXPECT_EQ(whole.longitudinalFFT(), 0);
  for (std::uint32_t k = 0; k < 5; ++k) EXPECT_EQ(single.longitudinalFFT(k), 0);
  for (std::uint32_t j = 0; j < 5; ++j) {
    // Exact equality: doing all columns in one call may not change even the rounding compared with
    // doing them singly.
    EXPECT_EQ(whole.FID(j).real.sig, single.FID(j).real.sig) << j;
    EXPECT_EQ(whole.FID(j).abs.sig, single.FID(j).abs.sig) << j;
  }
}

TEST(FID2D, LongitudinalFFTNeedsTwoFIDsAndAPointInside) {
  TFID_2D one(1.0f, 3);
  fillNumbered(one, 1);
  EXPECT_EQ(one.longitudinalFFT(0), -1);
  EXPECT_EQ(one.longitudinalFFT(), -1);
  EXPECT_EQ(one.FID(0).real.sig[0], 0);
  EXPECT_EQ(one.FID(0).real.sig[1], 1);

  TFID_2D two(1.0f, 3);
  fillNumbered(two, 2);
  // Valid points are 0 to 2, so 3 is the first one refused, and the data stays untouched.
  EXPECT_EQ(two.longitudinalFFT(3), -1);
  EXPECT_EQ(two.FID(1).real.sig[2], 102);
}

TEST(FID2D, LongitudinalZeroFillStopsAt65536FIDs) {
  TFID_2D set(1.0f, 1);
  fillNumbered(set, 3);
  TFIDLongitudinalZeroFill tooMany;
  // One more than fits: 3 + (kMaxFIDsPerSet - 2) is the limit plus 1. The request is refused
  // whole, with no partial fill up to the limit.
  tooMany.points = kMaxFIDsPerSet - 3 + 1;
  EXPECT_EQ(tooMany.Process(set), 1);
  EXPECT_EQ(set.length_2D(), 3u);

  TFIDLongitudinalZeroFill fill;
  fill.points = kMaxFIDsPerSet - 3;
  // Leftovers of an earlier failure are planted to show that a successful Process clears both the
  // flag and the message.
  fill.error = true;
  fill.errorMessage = "old";
  EXPECT_EQ(fill.Process(set), 0);
  EXPECT_EQ(set.length_2D(), kMaxFIDsPerSet);
  EXPECT_FALSE(fill.error);
  EXPECT_TRUE(fill.errorMessage.empty());
  EXPECT_EQ(set.FID(kMaxFIDsPerSet - 1).AL(), 1u);
  EXPECT_EQ(set.FID(kMaxFIDsPerSet - 1).real.sig[0], 0);

  TFIDLongitudinalZeroFill oneMore;
  oneMore.points = 1;
  EXPECT_EQ(oneMore.Process(set), 1);
  EXPECT_EQ(set.length_2D(), kMaxFIDsPerSet);
}

TEST(PlotView, DisplayRangeWriters) {
  TPlotView set;
  set.showAll(100);
  // The steps run in order on one view, so each expected pair depends on the one before. Step 3
  // asks for xini 50 while xfin is 50 and gets 49; step 5 asks for xfin 20 while xini is 98 and
  // gets 99.
  struct Step {
    bool ini;
    std::uint32_t x;
    std::uint32_t xini, xfin;
  } steps[] = {
      {true, 10, 10, 99},   // inside
      {false, 50, 10, 50},  // inside
      {true, 50, 49, 50},   // at xfin: one point of range
      {true, 200, 98, 50},  // beyond al - 2
      {false, 20, 98, 99},  // not after xini: xini + 1
      {true, 0, 0, 99},
      {false, 500, 0, 99},  // beyond al - 1
  };
  for (const auto& s : steps) {
    if (s.ini) {
      set.setXini(s.x, 100);
    } else {
      set.setXfin(s.x, 100);
    }
    EXPECT_EQ(set.xini, s.xini) << (s.ini ? "setXini " : "setXfin ") << s.x;
    EXPECT_EQ(set.xfin, s.xfin) << (s.ini ? "setXini " : "setXfin ") << s.x;
    // The difference is taken in signed numbers because xini can stand above xfin: after the
    // fourth step it is 50 - 98 = -48.
    EXPECT_EQ(set.xRange(), static_cast<std::int32_t>(s.xfin) - static_cast<std::int32_t>(s.xini));
  }
  // The offset is limited to -0.5 to 0.5. The values used are exact in binary, so they can be
  // compared with EXPECT_EQ.
  set.setVoffset(0.75f);
  EXPECT_EQ(set.vOffset, 0.5f);
  set.setVoffset(-2);
  EXPECT_EQ(set.vOffset, -0.5f);
  set.setVoffset(0.25f);
  EXPECT_EQ(set.vOffset, 0.25f);
  TPlotStyle style;
  style.axisFontSize = 12;
  set.setStyle(style);
  EXPECT_EQ(set.style.axisFontSize, 12);
  EXPECT_EQ(set.bMargin, 60);
}
