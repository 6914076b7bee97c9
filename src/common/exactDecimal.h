// Decimal numbers held exactly as they are written: a string of digits and
// a power of ten. Durations become clock counts through them, so a duration
// that is a whole number of clock periods in its decimal text is one in the
// compiled line, whatever binary floating point would make of the product.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirvale {

// digits × 10^exponent, with the sign apart. `digits` has no leading or
// trailing zeros (trailing zeros go into the exponent); zero is empty.
struct TDecimal {
  std::string digits;
  int exponent = 0;
  bool negative = false;
  bool isZero() const { return digits.empty(); }
  bool operator==(const TDecimal&) const = default;
};

// The text forms parseNumber takes: optional sign, digits with an optional
// "." fraction, optional exponent (e or E); blanks around ignored.
std::optional<TDecimal> decimalOfText(std::string_view text);
// A binary value as the decimal a user meant by it: its 15 significant
// digits (a number typed with at most 15 digits comes back as typed).
TDecimal decimalOfDouble(double x);
TDecimal decimalOfInteger(std::uint64_t n);
// d × 10^power.
TDecimal scaledByPowerOfTen(TDecimal d, int power);
TDecimal product(const TDecimal& a, const TDecimal& b);

// The whole part of a value that is not negative, and what the fraction
// left over is.
struct TWholePart {
  std::uint64_t whole = 0;  // the integer part, at most the limit asked for
  bool beyond = false;      // the value exceeds the limit; whole is the limit
  bool exact = true;        // no fraction is left over
  int halfCompare = 0;      // the fraction against one half: -1, 0 or 1 (0 when exact)
};
// A negative value gives whole 0, not exact, halfCompare -1.
TWholePart wholePart(const TDecimal& d, std::uint64_t limit);
// The nearest integer, ties to even, at most `limit`.
std::uint64_t roundedHalfEven(const TDecimal& d, std::uint64_t limit);

}  // namespace mirvale
