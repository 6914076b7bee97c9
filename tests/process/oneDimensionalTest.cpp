/*
 * Runs the one-dimensional operations on small or simple FID sets whose results can be worked out
 * by hand, and checks the points, magnitudes, lengths, domains, captions and messages. The usual
 * path is to build a set, give an operation its parameters and call Process, which changes the set
 * in place and returns 0, or 1 when it refuses. Operations and sets are often reused within a
 * test, so a later step starts from the parameters and data that earlier ones left, and the order
 * of statements matters. Refusals are checked by message and often also by data or length left as
 * they were.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <functional>

#include "process/process.h"
#include "processFixture.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::ElementsAre;
using ::testing::DoubleNear;

namespace {

// Each value tells where it came from: point i of FID j is 1 + i + 100j, so 105 can only be point
// 4 of FID 1 in a five-point set. A cut at the wrong end or a mix-up of FIDs shows at once.
std::unique_ptr<TFID_2D> ramp(std::uint32_t points, std::uint32_t fids = 1) {
  return makeRealSet(fids, points, [](std::uint32_t j, std::uint32_t i) { return 1.0 + i + 100.0 * j; });
}

// The quotient's argument is the turn itself, whatever the two lengths. The result lies within
// half a turn either way, so larger turns come back wrapped, and neither point may be 0.
double degreesBetween(std::complex<double> from, std::complex<double> to) {
  return std::arg(to / from) * 180 / M_PI;
}

}  // namespace

TEST(Cuts, KeepAtLeastOnePointAndRefuseMore) {
  auto set = ramp(5, 2);
  TFIDCutHead head;
  head.setPoints(4);
  ASSERT_EQ(head.Process(*set), 0);
  EXPECT_EQ(set->al(), 1u);
  // Four of five points go from the front, so only index 4 is left: 1 + 4 = 5, and 105 in FID 1.
  // The magnitudes have to move along with the points.
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(5.0));
  EXPECT_THAT(realOf(set->FID(1)), ElementsAre(105.0));
  EXPECT_DOUBLE_EQ(set->FID(1).abs.sig[0], 105.0);

  set = ramp(5);
  TFIDCutTail tail;
  tail.setPoints(2);
  ASSERT_EQ(tail.Process(*set), 0);
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(1.0, 2.0, 3.0));

  // Cutting every point fails on the FID without a message and on the set
  // with one, and changes nothing.
  struct TCase {
    // Builds a new operation for each case, so no error or message can carry over from the case
    // before.
    std::function<std::unique_ptr<TProcessElement>()> make;
    const char* message;
  };
  const TCase cases[] = {
      {[] { auto e = std::make_unique<TFIDCutHead>(); e->setPoints(5); return std::unique_ptr<TProcessElement>(std::move(e)); },
       "Cut-head: You are trying to cut more points than possible."},
      {[] { auto e = std::make_unique<TFIDCutTail>(); e->setPoints(5); return std::unique_ptr<TProcessElement>(std::move(e)); },
       "Cut-tail: You are trying to cut more points than possible."},
  };
  for (const TCase& c : cases) {
    set = ramp(5, 2);
    auto e = c.make();
    // The single FID comes first, while the operation is new: once the set call has stored its
    // message, the empty one could no longer be checked.
    EXPECT_EQ(e->Process(set->FID(0)), 1);
    EXPECT_EQ(e->errorMessage, "");
    EXPECT_EQ(e->Process(*set), 1);
    EXPECT_TRUE(e->error);
    EXPECT_EQ(e->errorMessage, c.message);
    EXPECT_EQ(set->al(), 5u);
    EXPECT_THAT(realOf(set->FID(1)), ElementsAre(101.0, 102.0, 103.0, 104.0, 105.0));
  }
}

TEST(Cuts, AFIDTooShortFailsTheSetEvenWhenALaterFIDIsCut) {
  auto set = ramp(5, 2);
  // Only FID 0 is too short for a cut of 3; FID 1 still has its 5 points. The set must report the
  // failure of the first FID although the last one could succeed, and its own length stays 5.
  set->FID(0).SetAL(2);
  TFIDCutHead head;
  head.setPoints(3);
  EXPECT_EQ(head.Process(*set), 1);
  EXPECT_EQ(head.errorMessage, "Cut-head: You are trying to cut more points than possible.");
  EXPECT_EQ(set->al(), 5u);
}

TEST(ZeroFill, AppendsOrPrependsUpToTheLimit) {
  auto set = makeSet({{1, 2}});
  TFIDZeroFill fill;
  // The parameter is the number of zeros to add, not the final length: 2 + 3 gives 5 points.
  fill.setPoints(3);
  ASSERT_EQ(fill.Process(*set), 0);
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(1, 2, 0, 0, 0));

  set = makeSet({{{1, 1}, {2, -2}}});
  fill.zeroFillMode = TZeroFillMode::zfPrepend;
  ASSERT_EQ(fill.Process(*set), 0);
  EXPECT_EQ(set->al(), 5u);
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(0, 0, 0, 1, 2));
  EXPECT_THAT(set->FID(0).imag.sig, ElementsAre(0, 0, 0, 1, -2));
  // The last point is 2 - 2i, of magnitude sqrt(4 + 4), so the magnitudes must be shifted behind
  // the zeros too.
  EXPECT_DOUBLE_EQ(set->FID(0).abs.sig[4], std::sqrt(8.0));

  set = ramp(1000);
  // 1000 + 64536 is exactly 65536, the longest length accepted; one zero more, below, is refused
  // and leaves the set at 1000 points.
  fill.setPoints(64536);
  EXPECT_EQ(fill.Process(*set), 0);
  EXPECT_EQ(set->al(), 65536u);
  set = ramp(1000);
  fill.setPoints(64537);
  EXPECT_EQ(fill.Process(*set), 1);
  EXPECT_EQ(fill.errorMessage, "Zero-filling: Too many points.");
  EXPECT_EQ(set->al(), 1000u);
}

TEST(FourierTransform, ScalesFillsAndWarns) {
  auto set = makeRealSet(2, 1000, [](std::uint32_t, std::uint32_t) { return 1.0; });
  TFIDFFT fft;
  ASSERT_EQ(fft.Process(*set), 0);
  // 1024 is the next power of two above 1000. The set's length and that of each FID must both
  // follow, and the warning takes the place of the usual caption.
  EXPECT_EQ(set->al(), 1024u);
  EXPECT_EQ(set->FID(1).AL(), 1024u);
  EXPECT_EQ(set->FID(0).domain, TDomain::dmFrequency);
  EXPECT_TRUE(fft.warning);
  EXPECT_EQ(fft.caption(), "[FFT] Warning: The data was automatically zero-filled to 1024 points.");

  // The spectrum of a constant 1 + 0i is 1 at the centre.
  set = makeRealSet(1, 1024, [](std::uint32_t, std::uint32_t) { return 1.0; });
  TFIDFFT plain;
  ASSERT_EQ(plain.Process(*set), 0);
  EXPECT_FALSE(plain.warning);
  EXPECT_EQ(plain.caption(), "Fast Fourier transformation (FFT)");
  // The forward transform carries the factor 1/N: 1024 ones add up to 1024, which is scaled back
  // to 1. Zero frequency sits at index N/2 = 512, and the other bins hold only rounding error.
  EXPECT_NEAR(set->FID(0).real.sig[512], 1.0, 1e-12);
  EXPECT_NEAR(set->FID(0).abs.sig[512], 1.0, 1e-12);
  EXPECT_NEAR(set->FID(0).real.sig[100], 0.0, 1e-12);
}

TEST(FourierTransform, InverseReturnsTheTimeSignal) {
  // 1024 is already a power of two, so nothing is filled and the points can be compared one for
  // one with the copy taken before.
  auto set = makeRealSet(1, 1024, [](std::uint32_t, std::uint32_t i) { return std::sin(0.1 * i) + 0.01 * i; });
  const TPoints before = pointsOf(set->FID(0));
  TFIDFFT fft;
  TFIDInverseFFT ifft;
  ASSERT_EQ(fft.Process(*set), 0);
  ASSERT_EQ(ifft.Process(*set), 0);
  EXPECT_EQ(ifft.caption(), "Inverse Fast Fourier transformation (IFFT)");
  EXPECT_EQ(set->FID(0).domain, TDomain::dmTime);
  const TPoints after = pointsOf(set->FID(0));
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(std::abs(after[i] - before[i]), 0.0, 1e-12) << i;

  // The same object now has to fill 3 points to 4, so its caption must change from the plain text
  // of the last run to the warning.
  set = ramp(3);
  ASSERT_EQ(ifft.Process(*set), 0);
  EXPECT_EQ(ifft.caption(), "[Inverse FFT] Warning: The data was automatically zero-filled to 4 points.");
}

TEST(Laplace, InverseUndoesTheTransform) {
  auto set = makeRealSet(1, 512, [](std::uint32_t, std::uint32_t i) { return std::cos(0.05 * i); });
  const TPoints before = pointsOf(set->FID(0));
  TFIDLT lt;
  lt.setA(3);
  TFIDILT ilt;
  // Both directions need the same a, or the round trip would not give back the signal. The 512
  // points need no filling, hence no warning.
  ilt.setA(3);
  ASSERT_EQ(lt.Process(*set), 0);
  EXPECT_EQ(set->FID(0).domain, TDomain::dmFrequency);
  EXPECT_FALSE(lt.warning);
  ASSERT_EQ(ilt.Process(*set), 0);
  const TPoints after = pointsOf(set->FID(0));
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(std::abs(after[i] - before[i]), 0.0, 1e-9) << i;
  EXPECT_EQ(lt.caption(), "Laplace transform: a=3");
  EXPECT_EQ(ilt.caption(), "Inverse Laplace transform: a=3");
}

TEST(Phase, ZeroOrderAddsToPhase0AndFirstOrderTurnsAboutThePivot) {
  auto set = makeSet({{{1, 0}, {1, 0}, {1, 0}, {1, 0}}});
  TFIDPhase1 p1;
  p1.setAngle(90);
  ASSERT_EQ(p1.Process(*set), 0);
  const TPoints after = pointsOf(set->FID(0));
  // With the pivot at its initial 0 and 4 points, point i turns by 90 * (0 - i) / 4 degrees, so
  // point 3 turns by -67.5.
  const double expected[] = {0, -22.5, -45, -67.5};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(degreesBetween({1, 0}, after[i]), expected[i], 1e-9) << i;
  // The magnitude is left alone by phase corrections.
  EXPECT_DOUBLE_EQ(set->FID(0).abs.sig[3], 1.0);

  set = makeSet({{{1, 0}, {1, 0}, {1, 0}, {1, 0}}});
  TPivot pivot;
  pivot.setPoint(2);
  // The pivot step must run before the phase step, since it stores the pivot on the set and its
  // FIDs. With pivot 2, point 2 stays put and point 0 turns by 90 * 2 / 4 = 45 degrees.
  ASSERT_EQ(pivot.Process(*set), 0);
  EXPECT_EQ(set->pivot, 2u);
  EXPECT_EQ(set->FID(0).pivot, 2u);
  ASSERT_EQ(p1.Process(*set), 0);
  EXPECT_NEAR(degreesBetween({1, 0}, pointsOf(set->FID(0))[2]), 0, 1e-9);
  EXPECT_NEAR(degreesBetween({1, 0}, pointsOf(set->FID(0))[0]), 45, 1e-9);

  TFIDPhase0 p0;
  p0.setAngle(90);
  set = makeSet({{{1, 2}}});
  ASSERT_EQ(p0.Process(*set), 0);
  // The second quarter turn adds to the first: phase0 reads 180, and 1 + 2i has become -1 - 2i.
  ASSERT_EQ(p0.Process(*set), 0);
  EXPECT_DOUBLE_EQ(set->FID(0).phase0, 180);
  EXPECT_NEAR(set->FID(0).real.sig[0], -1, 1e-12);
  EXPECT_NEAR(set->FID(0).imag.sig[0], -2, 1e-12);
}

TEST(Corrections, DCOffsetBaselineAndExtrapolation) {
  auto set = makeSet({{{1, 1}, {2, 0}, {3, 0}, {5, 3}}});
  // Without a number of points set, the operation succeeds and changes nothing.
  TFIDdcOffsetCut dc;
  ASSERT_EQ(dc.Process(*set), 0);
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(1, 2, 3, 5));
  dc.setPoints(2);
  ASSERT_EQ(dc.Process(*set), 0);
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(-3, -2, -1, 1));
  // Real and imaginary parts have their own averages over the last 2 points: (3 + 5) / 2 = 4 and
  // (0 + 3) / 2 = 1.5.
  EXPECT_THAT(set->FID(0).imag.sig, ElementsAre(-0.5, -1.5, -1.5, 1.5));
  dc.setPoints(5);
  EXPECT_EQ(dc.Process(*set), 1);
  EXPECT_EQ(dc.errorMessage, "DC offset cut: Too many points.");

  set = makeRealSet(1, 6, [](std::uint32_t, std::uint32_t) { return 10.0; });
  TFIDlinearBaselineCorrection line;
  line.setInitialPoint(2, 1, 0);
  line.setFinalPoint(4, 3, 0);
  ASSERT_EQ(line.Process(*set), 0);
  // The line runs from 1 at point 2 to 3 at point 4, so 1, 2 and 3 are subtracted there, both ends
  // included. Points outside the range keep their 10.
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(10, 10, 9, 8, 7, 10));
  EXPECT_DOUBLE_EQ(set->FID(0).abs.sig[4], 7);
  EXPECT_EQ(line.caption(), "linear baseline correction: (2,1,0) - (4,3,0)");

  struct TCase {
    int x1, x2;
    const char* message;
  };
  // The valid indices are 0 to 5, so 6 is the first one too far.
  const TCase refused[] = {
      {-1, 3, "linear baseline correction: Out of range."},
      {1, 6, "linear baseline correction: Out of range."},
      {3, 3, "linear baseline correction: x1 and x2 cannot be the same value"},
      {4, 2, "linear baseline correction: x2 should be larger than x1"},
  };
  for (const TCase& c : refused) {
    set = makeRealSet(1, 6, [](std::uint32_t, std::uint32_t) { return 10.0; });
    line.setInitialPoint(c.x1, 0, 0);
    line.setFinalPoint(c.x2, 1, 0);
    EXPECT_EQ(line.Process(*set), 1) << c.message;
    EXPECT_EQ(line.errorMessage, c.message);
    EXPECT_THAT(realOf(set->FID(0)), ElementsAre(10, 10, 10, 10, 10, 10));
  }

  set = makeSet({{{5, 5}, {1, 1}, {3, 3}}});
  TFIDExtrapolate ex;
  ex.setAddPoints(4);
  ex.setAveragePoints(2);
  ASSERT_EQ(ex.Process(*set), 0);
  EXPECT_EQ(set->al(), 7u);
  // The new points repeat the mean of the last two, (1 + i + 3 + 3i) / 2 = 2 + 2i, and the length
  // becomes 3 + 4 = 7.
  EXPECT_THAT(pointsOf(set->FID(0)), ElementsAre(std::complex<double>(5, 5), std::complex<double>(1, 1),
                                                 std::complex<double>(3, 3), std::complex<double>(2, 2),
                                                 std::complex<double>(2, 2), std::complex<double>(2, 2),
                                                 std::complex<double>(2, 2)));
  EXPECT_NEAR(set->FID(0).abs.sig[6], 2.8284271247, 1e-9);
  EXPECT_EQ(ex.caption(), "Extrapolate FID with 4 points by average of the last 2 points.");
  // The set now has 7 points, so averaging over 8 is too many, while the 4 points to add would
  // still fit.
  ex.setAveragePoints(8);
  EXPECT_EQ(ex.Process(*set), 1);
  EXPECT_EQ(ex.errorMessage, "Extrapolate: Too many averaging points.");
  ex.setAveragePoints(1);
  // 7 + 65530 is 65537, one over the limit. The averaging count was put back to 1 so that only
  // this check can fail.
  ex.setAddPoints(65536 - 6);
  EXPECT_EQ(ex.Process(*set), 1);
  EXPECT_EQ(ex.errorMessage, "Extrapolate: Too many adding points.");
  EXPECT_EQ(set->al(), 7u);
}

TEST(Apodization, UsesTheFixedConstants) {
  auto set = makeRealSet(1, 1001, [](std::uint32_t, std::uint32_t) { return 1.0; });
  set->Setdw(100);
  TFIDApodization lorentz;
  lorentz.setApType(TapodizationType::Lorenzian);
  lorentz.setWidth(10);
  ASSERT_EQ(lorentz.Process(*set), 0);
  // A dwell time of 100 means 0.0001 s a point, so point 1000 lies at 0.1 s and the window is
  // exp(-3.141592), about 0.0432. The shortened pi is deliberate to the check: M_PI would miss it
  // by far more than EXPECT_DOUBLE_EQ allows.
  EXPECT_DOUBLE_EQ(set->FID(0).real.sig[1000], std::exp(-1000 * 0.0001 * 3.141592 * 10));
  EXPECT_NEAR(set->FID(0).real.sig[1000], 0.0432, 1e-4);
  EXPECT_EQ(lorentz.caption(), "Lorenzian apodization (10Hz)");

  set = makeRealSet(1, 201, [](std::uint32_t, std::uint32_t) { return 2.0; });
  set->Setdw(100);
  TFIDApodization gauss;
  // No type is set, so this also checks that Gaussian is the default.
  gauss.setWidth(20);
  ASSERT_EQ(gauss.Process(*set), 0);
  const double dt = 0.0001;
  // Point 200 lies at 0.02 s, so the exponent is -(0.0004 * 400 * 3.55971), about -0.57, and the 2
  // falls to about 1.13.
  EXPECT_DOUBLE_EQ(set->FID(0).real.sig[200], 2 * std::exp(-(200.0 * 200) * dt * dt * 20 * 20 * 3.55971));
  EXPECT_EQ(gauss.caption(), "Gaussian apodization (20Hz)");

  set = makeRealSet(1, 3, [](std::uint32_t, std::uint32_t) { return 1.0; });
  set->Setdw(100);
  TFIDApodization sinc;
  sinc.setApType(TapodizationType::Sinc);
  sinc.setWidth(1000);
  ASSERT_EQ(sinc.Process(*set), 0);
  const double x = 0.0001 * 3.141592 * 1000;
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(1.0, DoubleNear(std::sin(x) / x, 1e-15), DoubleNear(std::sin(2 * x) / (2 * x), 1e-15)));
  // A FID without a dwell time has t = 0 everywhere: the sinc window is 1,
  // not 0 / 0.
  set->FID(0).SetDW(0);
  ASSERT_EQ(sinc.Process(*set), 0);
  EXPECT_FALSE(std::isnan(set->FID(0).real.sig[2]));

  sinc.setWidth(-1);
  EXPECT_EQ(sinc.Process(*set), 1);
  EXPECT_EQ(sinc.errorMessage, "Apodization: width must be positive");
}

TEST(Scalars, MultiplyAndDivide) {
  auto set = makeSet({{{1, 2}, {-3, 4}}});
  TFIDMultiplyScalar mul;
  mul.setScalar(2);
  ASSERT_EQ(mul.Process(*set), 0);
  EXPECT_THAT(pointsOf(set->FID(0)), ElementsAre(std::complex<double>(2, 4), std::complex<double>(-6, 8)));
  // The magnitude must be worked out anew after scaling: -6 + 8i has length 10.
  EXPECT_DOUBLE_EQ(set->FID(0).abs.sig[1], 10);
  TFIDDivideScalar div;
  div.setScalar(4);
  ASSERT_EQ(div.Process(*set), 0);
  EXPECT_THAT(pointsOf(set->FID(0)), ElementsAre(std::complex<double>(0.5, 1), std::complex<double>(-1.5, 2)));
  div.setScalar(0);
  EXPECT_EQ(div.Process(*set), 1);
  EXPECT_EQ(div.errorMessage, "Cannot divide by 0.");
  EXPECT_DOUBLE_EQ(set->FID(0).real.sig[0], 0.5);
  // 32-bit parameters show their binary value in the captions.
  mul.setScalar(0.1f);
  // The float nearest 0.1, widened to double, is printed with 15 significant digits, which brings
  // out its rounding; 2.5 is exact in binary and stays short.
  EXPECT_EQ(mul.caption(), "Multiplied by 0.100000001490116");
  div.setScalar(2.5f);
  EXPECT_EQ(div.caption(), "Divide by 2.5");
}

TEST(Captions, OfTheParameterisedKinds) {
  TFIDCutHead head;
  head.setPoints(10);
  TFIDCutTail tail;
  tail.setPoints(3);
  TFIDZeroFill fill;
  fill.setPoints(24);
  TFIDPhase0 p0;
  p0.setAngle(10.9);
  TFIDPhase1 p1;
  p1.setAngle(-45);
  TPivot pivot;
  pivot.setPoint(512);
  TFIDdcOffsetCut dc;
  dc.setPoints(100);
  TFIDlinearBaselineCorrection line;
  line.setInitialPoint(0, 1.234567f, -0.5f);
  line.setFinalPoint(100, 123456.0f, 0.0001f);
  // No operation here has been run, so the captions come from the parameters alone.
  EXPECT_EQ(head.caption(), "Cut first 10 point(s)");
  EXPECT_EQ(tail.caption(), "Cut last 3 point(s)");
  EXPECT_EQ(fill.caption(), "Zero fill 24 point(s)");
  EXPECT_EQ(p0.caption(), "0th-order phase rotation: 10.9 degree");
  EXPECT_EQ(p1.caption(), "1st-order phase rotation: -45 degree");
  EXPECT_EQ(pivot.caption(), "Set phase pivot at 512-th point");
  EXPECT_EQ(dc.caption(), "DC-offset cut: subtraction by average of the last 100 points");
  // Coordinates are rounded to five significant digits without trailing zeros, and a large value
  // turns to exponent form: 123456 becomes 1.2346E5.
  EXPECT_EQ(line.caption(), "linear baseline correction: (0,1.2346,-0.5) - (100,1.2346E5,0.0001)");
}

// Angles far beyond a turn turn the points as their remainder does, a
// non-finite angle is refused and leaves the data as they were, and the
// length limits of zero-fill and extrapolation come before any estimate of
// memory (a length far beyond the limit would otherwise be refused for its
// size).
TEST(Phase, HugeAnglesTurnByTheirRemainderAndLimitsComeFirst) {
  // Close to the largest double, about 1.8e308, so multiplying by pi or by a point index of 2 or
  // more before taking the remainder would overflow to infinity.
  const double huge = 1e308;
  struct TCase {
    const char* what;
    double angle;
    bool firstOrder;
  } cases[] = {{"0th", huge, false}, {"0th negative", -huge, false}, {"1st", huge, true}, {"1st", -3e307, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto set = ramp(4);
    std::unique_ptr<TProcessElement> e;
    if (c.firstOrder) {
      auto p = std::make_unique<TFIDPhase1>();
      p->setAngle(c.angle);
      e = std::move(p);
    } else {
      auto p = std::make_unique<TFIDPhase0>();
      p->setAngle(c.angle);
      e = std::move(p);
    }
    ASSERT_EQ(e->Process(*set), 0);
    for (std::uint32_t i = 0; i < 4; ++i) {
      // Point i turns by angle (pivot - i) / AL degrees (pivot 0), or by
      // the angle; the remainder of a turn in exact arithmetic.
      const double turnDeg = c.firstOrder ? std::fmod(std::fmod(-c.angle / 4, 360.0) * i, 360.0)
                                          : std::fmod(c.angle, 360.0);
      const std::complex<double> expected = std::polar(1.0 + i, turnDeg * M_PI / 180);
      EXPECT_NEAR(set->FID(0).real.sig[i], expected.real(), 1e-9) << i;
      EXPECT_NEAR(set->FID(0).imag.sig[i], expected.imag(), 1e-9) << i;
    }
  }
  auto set = ramp(4);
  TFIDPhase0 infinite;
  infinite.setAngle(INFINITY);
  EXPECT_EQ(infinite.Process(*set), 1);
  EXPECT_EQ(infinite.errorMessage, "0th-order phase: the angle is not a finite number.");
  EXPECT_THAT(realOf(set->FID(0)), ElementsAre(1.0, 2.0, 3.0, 4.0));

  TFIDZeroFill fill;
  // Added to the 4 points this makes 2^32, which wraps to 0 in 32 bits, so a limit check on a
  // 32-bit sum would let it through.
  fill.setPoints(4294967292u);
  EXPECT_EQ(fill.Process(*set), 1);
  EXPECT_EQ(fill.errorMessage, "Zero-filling: Too many points.");
  TFIDExtrapolate extrapolate;
  extrapolate.setAddPoints(4294967292u);
  // One averaging point is valid for the 4 points still in the set, so the refusal can only come
  // from the number of points to add.
  extrapolate.setAveragePoints(1);
  EXPECT_EQ(extrapolate.Process(*set), 1);
  EXPECT_EQ(extrapolate.errorMessage, "Extrapolate: Too many adding points.");
}
