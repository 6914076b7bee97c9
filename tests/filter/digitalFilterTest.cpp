/*
 * Checks the receiver's low-pass filter from its design to the settings shown for it. The design
 * tests compare single taps with reference numbers, and the word tests follow a coefficient
 * through rounding, saturation and its hex text. The response tests compare the filter's result in
 * dB with a plain sum over the same taps, so they check the summing and not the design. The cutoff
 * tests go from a dwell time to a cutoff, its track bar position and its label. filterWith makes
 * the configured filters; nothing is shared between tests.
 */
#include "filter/digitalFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

using namespace mirvale;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The defaults repeat what a new TDigitalFilter starts with, so a test names only the settings it
// changes.
TDigitalFilter filterWith(float cutOff, std::uint16_t taps = 135, std::uint16_t bits = 10) {
  TDigitalFilter f;
  f.setCutOff(cutOff);
  f.setTaps(taps);
  f.setBitLength(bits);
  return f;
}

// The response as the plain complex sum over all taps, independent of the
// filter's own symmetric shortcut.
double directResponseDb(const TDigitalFilter& f, double wt, bool quantised) {
  std::complex<double> sum;
  for (int k = 0; k < f.Taps(); ++k) {
    const double c = quantised ? f.truncatedCoeff(k) : f.coeff(k);
    // wt is the phase step from one tap to the next in radians, so tap k is turned by -wt·k before
    // it is added.
    sum += c * std::polar(1.0, -wt * k);
  }
  // There is no floor here: a sum of zero would give minus infinity, where the filter itself
  // returns -60.
  return 20.0 * std::log10(std::abs(sum));
}

}  // namespace

TEST(DigitalFilterDesign, StartsAsTheReceiverRunsIt) {
  const TDigitalFilter f;
  EXPECT_EQ(f.Taps(), 135);
  EXPECT_EQ(f.CutOff(), 0.5f);
  EXPECT_EQ(f.BitLength(), 10);
}

// A tap is the sinc value times the window. For tap 0 at cutoff 0.25 the distance from the centre
// is 67: sin(2·pi·0.25·67) = -1, divided by pi·67 is about -0.00475, and the window's 0.08 brings
// it to about -0.00038.
TEST(DigitalFilterDesign, CoefficientsOfTheWindowedSinc) {
  // Reference values computed separately from the design rule, with the
  // receiver's 2·pi of 6.283184 and single-precision steps.
  struct Case {
    float cutOff;
    int k;
    float c;
  } cases[] = {
      {0.25f, 67, 0.5f},                   // centre: 2·fc, window 1
      {0.25f, 66, 0.31814903020858765f},   // next to the centre
      {0.25f, 68, 0.31814903020858765f},
      {0.25f, 100, 0.005312725901603699f},
      {0.25f, 0, -0.0003800715785473585f},  // first tap: window 0.08
      {0.1f, 0, -0.0003614684392232448f},
      {0.1f, 30, -0.003803329076617956f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(filterWith(c.cutOff).coeff(c.k), c.c) << c.cutOff << " tap " << c.k;
}

TEST(DigitalFilterDesign, TapsAreSymmetricAboutTheCentre) {
  const TDigitalFilter f = filterWith(0.137f);
  // m = 67 reaches the outer pair, taps 0 and 134. The comparison is exact because a response
  // computed from one half of the taps relies on equal partners.
  for (int m = 1; m <= 67; ++m) EXPECT_EQ(f.coeff(67 - m), f.coeff(67 + m)) << m;
}

TEST(DigitalFilterDesign, FullBandFilterIsASingleUnitTap) {
  const TDigitalFilter f;  // cutoff 0.5
  EXPECT_EQ(f.coeff(67), 1.0f);
  EXPECT_EQ(f.HexCoeff(67), "1FF");
  for (int k = 0; k < 135; ++k) {
    if (k == 67) continue;
    // At cutoff 0.5 the sinc is zero at each whole step from the centre. The shortened 2·pi and
    // single precision leave small remainders, but 1e-5 × 511 still rounds to 0, so the hex text
    // below is exact.
    EXPECT_LT(std::fabs(f.coeff(k)), 1e-5f) << k;
  }
  EXPECT_EQ(f.HexCoeffArray(), std::string(67 * 3, '0') + "1FF" + std::string(67 * 3, '0'));
}

TEST(DigitalFilterDesign, SingleTapIsTwiceTheCutoff) {
  // A lone tap is its own centre, so it gets 2 × 0.1 with window 1.
  const TDigitalFilter f = filterWith(0.1f, 1);
  EXPECT_FLOAT_EQ(f.coeff(0), 0.2f);
  EXPECT_EQ(f.HexCoeff(0), "066");  // round(511 × 0.2) = 102
}

TEST(DigitalFilterDesign, ZeroCutoffGivesZeroTapsNotNaN) {
  const TDigitalFilter f = filterWith(0.0f);
  for (int k = 0; k < 135; ++k) ASSERT_EQ(f.coeff(k), 0.0f) << k;
  EXPECT_EQ(f.HexCoeffArray(), std::string(405, '0'));
  // With all taps zero the magnitude is 0 and its logarithm has no finite value, so the response
  // stops at -60 dB.
  EXPECT_EQ(f.frequencyResponse(0), -60.0f);
  EXPECT_EQ(f.truncatedFrequencyResponse(1.0), -60.0f);
}

TEST(DigitalFilterDesign, TapsOutsideTheFilterAreEmpty) {
  const TDigitalFilter f = filterWith(0.25f);
  // -1 and 135 lie just outside the valid range of 0 to 134; they give zero or an empty text and
  // not a read beyond the taps.
  EXPECT_EQ(f.coeff(-1), 0.0f);
  EXPECT_EQ(f.coeff(135), 0.0f);
  EXPECT_EQ(f.truncatedCoeff(135), 0.0f);
  EXPECT_EQ(f.HexCoeff(-1), "");
  EXPECT_EQ(f.HexCoeff(135), "");
}

// The coefficient is multiplied by 2^(bits-1) - 1 and rounded: -0.0098 × 511 = -5.008 becomes -5.
// The hex text is the two's complement over whole digits, so 10 bits fill 12 and -5 reads FFB, not
// 3FB.
TEST(CoefficientWords, QuantisationAndHexForm) {
  struct Case {
    double c;
    unsigned bits;
    std::int64_t word;
    const char* hex;
  } cases[] = {
      {-0.0098, 10, -5, "FFB"},
      {0.5, 10, 256, "100"},  // 255.5, tie to even
      {1.0, 10, 511, "1FF"},
      {-1.0, 10, -511, "E01"},
      {0.0, 10, 0, "000"},
      {0.0008, 10, 0, "000"},  // 0.41 of a step
      {1.0, 8, 127, "7F"},
      {-1.0, 8, -127, "81"},
      {-1.0, 12, -2047, "801"},
      {-1.0, 13, -4095, "F001"},  // 13 bits take four digits
      {1.0, 16, 32767, "7FFF"},
      {1.0, 32, 2147483647, "7FFFFFFF"},
      {-1.0, 32, -2147483647, "80000001"},
      {-1.0, 2, -1, "F"},
      {0.4, 2, 0, "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(coefficientWord(c.c, c.bits), c.word) << c.c << " at " << c.bits;
    EXPECT_EQ(coefficientWordHex(c.c, c.bits), c.hex) << c.c << " at " << c.bits;
    const double scale = std::ldexp(1.0, static_cast<int>(c.bits) - 1) - 1;
    // The quantised value is the word divided by the same scale, so 0.5 at 10 bits comes back as
    // 256/511, about 0.501.
    EXPECT_FLOAT_EQ(quantisedCoefficient(c.c, c.bits), static_cast<float>(c.word / scale));
  }
}

TEST(CoefficientWords, WidthsWithoutWordsGiveNoWords) {
  // The values sit on both sides of the supported 2 to 32 bits. One bit would make the scale 2^0 -
  // 1 = 0, and the quantised value would divide by it.
  for (unsigned bits : {0u, 1u, 33u, 65535u}) {
    EXPECT_FALSE(coefficientWidthSupported(bits)) << bits;
    EXPECT_EQ(coefficientWord(0.5, bits), 0) << bits;
    EXPECT_EQ(quantisedCoefficient(0.5, bits), 0.0f) << bits;
    EXPECT_EQ(coefficientWordHex(0.5, bits), "") << bits;
  }
  TDigitalFilter f;
  f.setBitLength(1);
  EXPECT_EQ(f.HexCoeffArray(), "");
  // Without words the truncated taps all count as 0, which leads to the same -60 dB floor.
  EXPECT_EQ(f.truncatedFrequencyResponse(0), -60.0f);
}

TEST(CoefficientWords, HugeCoefficientsSaturate) {
  // Converting a double that does not fit into int64 is undefined in C++, so the limit has to
  // apply before the conversion. It is the limit of the 64-bit type, not of the 32-bit word; NaN
  // becomes 0.
  EXPECT_EQ(coefficientWord(1e30, 32), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(coefficientWord(-1e30, 32), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(coefficientWord(std::nan(""), 10), 0);
}

TEST(CoefficientWords, ArrayLengthFollowsTapsAndWidth) {
  struct Case {
    std::uint16_t taps;
    std::uint16_t bits;
    std::size_t digits;
  } cases[] = {{135, 10, 405}, {135, 12, 405}, {135, 16, 540}, {7, 13, 28}, {0, 10, 0}};
  // The length is taps times bits/4 rounded up: 135 × 3 = 405 for both 10 and 12 bits, 7 × 4 = 28
  // for 13 bits.
  for (const auto& c : cases) {
    const TDigitalFilter f = filterWith(0.2f, c.taps, c.bits);
    EXPECT_EQ(f.HexCoeffArray().size(), c.digits) << c.taps << " taps, " << c.bits << " bits";
  }
  const TDigitalFilter f = filterWith(0.2f);
  // The words follow in tap order without separators, so tap 40 starts at character 120.
  EXPECT_EQ(f.HexCoeffArray().substr(3 * 40, 3), f.HexCoeff(40));
}

TEST(FilterResponse, LowPassShape) {
  const TDigitalFilter f = filterWith(0.25f);
  // Unity gain in the pass band, half amplitude at the cutoff (wt = 2·pi·fc),
  // the Hamming window's stop band beyond.
  EXPECT_NEAR(f.frequencyResponse(0), 0.0, 0.01);
  EXPECT_NEAR(f.frequencyResponse(kPi / 2), -6.02, 0.05);
  // 0.7·pi corresponds to 0.35 of the sampling rate, well past the cutoff of 0.25.
  EXPECT_LT(f.frequencyResponse(0.7 * kPi), -50.0f);
  // 10-bit words shift the pass band by a few hundredths of a dB.
  EXPECT_NEAR(f.truncatedFrequencyResponse(0), 0.0, 0.1);
}

TEST(FilterResponse, AgreesWithTheDirectSum) {
  for (float cutOff : {0.013f, 0.137f, 0.25f}) {
    const TDigitalFilter f = filterWith(cutOff);
    for (double wt : {0.0, 0.01, 0.3, 1.0, 2.5, 3.1}) {
      EXPECT_NEAR(f.frequencyResponse(wt), directResponseDb(f, wt, false), 1e-3) << cutOff << " at " << wt;
      EXPECT_NEAR(f.truncatedFrequencyResponse(wt), directResponseDb(f, wt, true), 1e-3) << cutOff << " at " << wt;
    }
  }
}

// An even count has no middle tap with equal partners on both sides, so summing in pairs could
// drop or double one. At wt = 0 the two taps add; at pi the second changes sign.
TEST(FilterResponse, EvenTapCountCountsEveryTap) {
  const TDigitalFilter f = filterWith(0.25f, 2);
  const double c0 = f.coeff(0);
  const double c1 = f.coeff(1);
  // Makes sure that the second tap is large, so that leaving it out would clearly change the sums
  // below.
  ASSERT_GT(c1, 0.3);
  EXPECT_NEAR(f.frequencyResponse(0), 20 * std::log10(c0 + c1), 1e-4);
  EXPECT_NEAR(f.frequencyResponse(kPi), 20 * std::log10(std::fabs(c0 - c1)), 1e-4);
}

TEST(FilterResponse, FilterOffPassesEverything) {
  const TDigitalFilter f = filterWith(0.25f, 0);
  // No taps means that the filter is off, giving 0 dB; a filter whose taps are all zero gives -60
  // instead.
  EXPECT_EQ(f.frequencyResponse(1.0), 0.0f);
  EXPECT_EQ(f.truncatedFrequencyResponse(1.0), 0.0f);
}

// The automatic cutoff is 0.1375 divided by the dwell time in microseconds, at most 0.5. The
// position is its thousandths cut down to a whole number, and the label is the cutoff times 4000
// kHz. For 10 us: 0.01375, position 13, cutoff 0.013, 52.0 kHz. At 1000 us the position is raised
// to the bar's lower end, 5.
TEST(CutoffSetting, AutomaticCutoffFromTheDwellTime) {
  struct Case {
    double dwUs;
    float automatic;
    int position;
    float cutOff;
    const char* label;
  } cases[] = {
      {10, 0.01375f, 13, 0.013f, "52.0 kHz"},
      {1, 0.1375f, 137, 0.137f, "548.0 kHz"},
      {0.5, 0.275f, 275, 0.275f, "1100.0 kHz"},
      {0.1, 0.5f, 500, 0.5f, "2000.0 kHz"},  // limited to the full band
      {1000, 0.0001375f, 5, 0.005f, "20.0 kHz"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(automaticCutoff(c.dwUs).has_value()) << c.dwUs;
    EXPECT_FLOAT_EQ(*automaticCutoff(c.dwUs), c.automatic) << c.dwUs;
    const std::optional<TCutoffSetting> s = automaticCutoffSetting(c.dwUs);
    // Must stop the test on an empty result, because s is dereferenced below.
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->trackBarPosition, c.position) << c.dwUs;
    EXPECT_EQ(s->cutOff, c.cutOff) << c.dwUs;
    EXPECT_EQ(s->labelText, c.label) << c.dwUs;
  }
}

TEST(CutoffSetting, DwellTimeThatIsNotPositiveLeavesTheCutoff) {
  // NaN fails every ordered comparison, so a test for "zero or less" would let it through; the
  // value has to be shown to be positive.
  for (double dwUs : {0.0, -1.0, std::nan("")}) {
    EXPECT_FALSE(automaticCutoff(dwUs).has_value()) << dwUs;
    EXPECT_FALSE(automaticCutoffSetting(dwUs).has_value()) << dwUs;
  }
}

TEST(CutoffSetting, EveryTrackBarCutoffSettlesOnItsOwnPosition) {
  // The bar and the cutoff refresh each other; a settled cutoff must not
  // move the bar again.
  for (int p = kCutoffTrackBarMin; p <= kCutoffTrackBarMax; ++p) {
    // A cutoff such as 0.013 has no exact float form, so cutting its thousandths down carelessly
    // could land one position lower. Exact equality is required over the whole bar.
    const TCutoffSetting s = settleCutoff(trackBarCutoff(p));
    ASSERT_EQ(s.trackBarPosition, p);
    ASSERT_EQ(s.cutOff, trackBarCutoff(p));
  }
}

TEST(CutoffSetting, RequestsOutsideTheBarAreLimited) {
  struct Case {
    // Fractions of a step are cut, not rounded: 0.0139 gives 13 and not 14. Values beyond either
    // end go to 5 or 500.
    float requested;
    int position;
  } cases[] = {{0.0f, 5}, {-1.0f, 5}, {0.0049f, 5}, {0.0051f, 5}, {0.0139f, 13}, {0.9f, 500}, {1e30f, 500}};
  for (const auto& c : cases) EXPECT_EQ(settleCutoff(c.requested).trackBarPosition, c.position) << c.requested;
  // NaN is neither below nor above the range, yet it has to end on a valid position, here the
  // lower end.
  EXPECT_EQ(settleCutoff(std::nanf("")).trackBarPosition, 5);
}
