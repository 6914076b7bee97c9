// Decimal text held exactly: whole parts, fractions against one half and
// products, on values where binary floating point would answer otherwise.
#include <gtest/gtest.h>

#include <string>

#include "common/exactDecimal.h"

using namespace mirvale;

TEST(ExactDecimal, WholePartAndRounding) {
  struct TCase {
    const char* text;
    unsigned long long whole;
    bool exact;
    unsigned long long rounded;  // ties to even
  };
  const TCase cases[] = {
      {"0", 0, true, 0},
      {"229.99999999999999999999", 229, false, 230},
      {"230", 230, true, 230},
      {"2.5", 2, false, 2},
      {"3.5", 3, false, 4},
      {"0.5000000000000000000000000001", 0, false, 1},
      {"2.4999999999999999999999999", 2, false, 2},
      {"0.05", 0, false, 0},
      {"1.2E3", 1200, true, 1200},
      {"12345E-2", 123, false, 123},
      {"0.000", 0, true, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto d = decimalOfText(c.text);
    ASSERT_TRUE(d.has_value());
    const TWholePart w = wholePart(*d, 1000000);
    EXPECT_EQ(w.whole, c.whole);
    EXPECT_EQ(w.exact, c.exact);
    EXPECT_FALSE(w.beyond);
    EXPECT_EQ(roundedHalfEven(*d, 1000000), c.rounded);
  }
  for (const char* bad : {"", "E5", "1E", "1.2.3", "--1", "1,5", "INF"}) EXPECT_FALSE(decimalOfText(bad).has_value()) << bad;
  // Beyond the limit the limit is given, and said.
  const TWholePart big = wholePart(*decimalOfText("123456789012345678901234567890"), 1000);
  EXPECT_TRUE(big.beyond);
  EXPECT_EQ(big.whole, 1000u);
}

TEST(ExactDecimal, ProductsAreExact) {
  // 2.3 µs at 100 MHz is 230 counts; 26.8435456 s (26843545.6 µs) at
  // 160 MHz is 2^32 counts.
  EXPECT_EQ(product(*decimalOfText("2.3"), *decimalOfText("100")), decimalOfInteger(230));
  EXPECT_EQ(product(scaledByPowerOfTen(*decimalOfText("26.8435456"), 6), *decimalOfText("160")),
            decimalOfInteger(4294967296ULL));
  // (10^60 + 1)^2 = 10^120 + 2·10^60 + 1, digit by digit.
  const std::string a = "1" + std::string(59, '0') + "1";
  const std::string square = "1" + std::string(59, '0') + "2" + std::string(59, '0') + "1";
  EXPECT_EQ(product(*decimalOfText(a), *decimalOfText(a)).digits, square);
  // The 15 digits a user meant by a binary value.
  EXPECT_EQ(decimalOfDouble(0.1 + 0.2), *decimalOfText("0.3"));
  EXPECT_EQ(decimalOfDouble(10.004), *decimalOfText("10.004"));
}
