/*
 * Pins down the text forms of numbers: formatting at a chosen count of significant digits,
 * locale-free parsing, fixed-width hex fields and half-to-even rounding. Each test compares
 * results with exact strings or values, so a change of one digit or of the exponent style shows
 * up. The tests share no state, and the one that switches the process locale puts it back.
 */
#include "common/numberText.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace mirvale;

// 0.00001 stays in fixed form while 0.000009 turns to an exponent, and a sixteenth digit before
// the point does the same.
TEST(NumberText, GeneralFormWith15Digits) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {90, "90"},
      {22.5, "22.5"},
      {0.0625, "0.0625"},
      {static_cast<double>(0.1f), "0.100000001490116"},
      {1.5e-6, "1.5E-6"},
      {0.00001, "0.00001"},
      {0.000009, "9E-6"},
      {1e20, "1E20"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {10240, "10240"},
      {1.0 / 3.0, "0.333333333333333"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.x), c.text) << c.x;
}

TEST(NumberText, GeneralFormWithFewDigits) {
  EXPECT_EQ(formatGeneral(3.14159265, 5), "3.1416");
  EXPECT_EQ(formatGeneral(123456, 5), "1.2346E5");
  // Rounding comes before the choice of form: 99999.5 rounds at five digits to 100000, which needs
  // six, so it becomes 1E5.
  EXPECT_EQ(formatGeneral(99999.5, 5), "1E5");
  EXPECT_EQ(formatGeneral(-0.000123456, 4), "-0.0001235");
}

TEST(NumberText, IgnoresTheLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  std::string saved = old ? old : "C";
  // With neither locale installed the checks are skipped.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
    EXPECT_EQ(formatNumber(2.5), "2.5");
    EXPECT_EQ(parseNumber("2.5").value_or(0), 2.5);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(NumberText, ParsesOnlyDecimalNumbers) {
  EXPECT_EQ(parseNumber(" 1.5E3 ").value(), 1500);
  EXPECT_EQ(parseNumber("+2").value(), 2);
  EXPECT_EQ(parseNumber("-.5").value(), -0.5);
  EXPECT_EQ(parseNumber("3.").value(), 3);
  for (const char* bad : {"", " ", "INF", "nan", "1,5", "1E", "--1", "1.2.3", "0x10", "E5", "1e999"})
    EXPECT_FALSE(parseNumber(bad).has_value()) << bad;
  // Underflow is accepted as zero, whereas the overflowing 1e999 above is refused.
  EXPECT_EQ(parseNumber("1e-999").value(), 0);
  EXPECT_EQ(parseInteger(" -12 ").value(), -12);
  EXPECT_FALSE(parseInteger("1.0").has_value());
  EXPECT_FALSE(parseInteger("99999999999999999999").has_value());
}

TEST(NumberText, HexField) {
  EXPECT_EQ(hexField(0x186A0, 8), "000186A0");
  EXPECT_EQ(hexField(0x9C, 10), "000000009C");
  // 4096 is 0x1000, so its low three digits are 000: a field too narrow drops the high digits.
  EXPECT_EQ(hexField(4096, 3), "000");
  EXPECT_EQ(hexField(0xFFFFFFFFu, 8), "FFFFFFFF");
  EXPECT_EQ(hexField(0xABCDEF12u, 4), "EF12");
}

TEST(NumberText, RoundsHalfToEven) {
  EXPECT_EQ(roundHalfEven(2.5), 2);
  EXPECT_EQ(roundHalfEven(3.5), 4);
  EXPECT_EQ(roundHalfEven(-0.5), 0);
}
