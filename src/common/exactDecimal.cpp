/*
 * Turns text, doubles and integers into digit strings with a power of ten, multiplies them without
 * rounding, and cuts or rounds a value to a 64-bit count. Parsing and multiplying end in
 * normalized(), whose trimmed digits wholePart() needs to tell an exact half from a little more.
 * roundedHalfEven() decides purely from what wholePart() reports.
 */
#include "common/exactDecimal.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace mirvale {

namespace {

TDecimal normalized(TDecimal d) {
  size_t lead = d.digits.find_first_not_of('0');
  if (lead == std::string::npos) return TDecimal{};
  d.digits.erase(0, lead);
  size_t last = d.digits.find_last_not_of('0');
  // The exponent is raised before the zeros go, since they are counted from the old length: "120"
  // has its last nonzero digit at index 1, so 3 - 1 - 1 = 1 is added and "12" stays.
  d.exponent += static_cast<int>(d.digits.size() - 1 - last);
  d.digits.erase(last + 1);
  return d;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<TDecimal> decimalOfText(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  TDecimal d;
  if (i < n && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  bool anyDigit = false;
  long long exponent = 0;
  for (; i < n && isDigit(text[i]); ++i, anyDigit = true) d.digits.push_back(text[i]);
  if (i < n && text[i] == '.') {
    for (++i; i < n && isDigit(text[i]); ++i, anyDigit = true) {
      d.digits.push_back(text[i]);
      --exponent;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    if (i >= n || !isDigit(text[i])) return std::nullopt;
    long long e = 0;
    // An exponent this large already takes any count past every limit.
    for (; i < n && isDigit(text[i]); ++i) e = e < 100000000 ? e * 10 + (text[i] - '0') : e;
    // The fraction has already lowered the exponent: "2.5e3" has the digits 25 and -1 + 3 = 2,
    // which is 2500.
    exponent += minus ? -e : e;
  }
  if (i != n) return std::nullopt;
  if (exponent > 1000000000LL) exponent = 1000000000LL;
  if (exponent < -1000000000LL) exponent = -1000000000LL;
  d.exponent = static_cast<int>(exponent);
  const bool negative = d.negative;
  d = normalized(d);
  d.negative = negative && !d.isZero();
  return d;
}

TDecimal decimalOfDouble(double x) {
  if (!std::isfinite(x) || x == 0) return TDecimal{};
  char text[64];
  // One digit before the point and 14 after it, so 0.30000000000000004 prints as
  // 3.00000000000000e-01 and becomes 3 with exponent -1.
  std::snprintf(text, sizeof text, "%.14e", x);
  return decimalOfText(text).value_or(TDecimal{});
}

TDecimal decimalOfInteger(std::uint64_t n) { return normalized(TDecimal{std::to_string(n), 0, false}); }

TDecimal scaledByPowerOfTen(TDecimal d, int power) {
  // Zero is left alone, so it still compares equal to a default TDecimal.
  if (!d.isZero()) d.exponent += power;
  return d;
}

TDecimal product(const TDecimal& a, const TDecimal& b) {
  if (a.isZero() || b.isZero()) return TDecimal{};
  // Schoolbook multiplication, least significant digit first.
  std::vector<int> sum(a.digits.size() + b.digits.size(), 0);
  for (size_t i = 0; i < a.digits.size(); ++i) {
    const int x = a.digits[a.digits.size() - 1 - i] - '0';
    for (size_t j = 0; j < b.digits.size(); ++j) sum[i + j] += x * (b.digits[b.digits.size() - 1 - j] - '0');
    // Carry now and then, so no entry can overflow however long the operands.
    if (i % 1000 == 999)
      for (size_t k = 0; k + 1 < sum.size(); ++k) {
        sum[k + 1] += sum[k] / 10;
        sum[k] %= 10;
      }
  }
  // For 12 × 25 the sums are 10, 9, 2, 0 and the carries leave 0, 0, 3, 0, written out from the
  // top as 0300. A product never has more digits than both operands together, so the top entry
  // ends below 10.
  for (size_t k = 0; k + 1 < sum.size(); ++k) {
    sum[k + 1] += sum[k] / 10;
    sum[k] %= 10;
  }
  TDecimal p;
  for (size_t k = sum.size(); k-- > 0;) p.digits.push_back(static_cast<char>('0' + sum[k]));
  p.exponent = a.exponent + b.exponent;
  p = normalized(p);
  p.negative = a.negative != b.negative;
  return p;
}

TWholePart wholePart(const TDecimal& d, std::uint64_t limit) {
  TWholePart w;
  if (d.isZero()) return w;
  if (d.negative) {
    w.exact = false;
    w.halfCompare = -1;
    return w;
  }
  const long long length = static_cast<long long>(d.digits.size());
  // Digits before the decimal point.
  const long long integerDigits = length + d.exponent;
  // A 64-bit limit has at most 20 digits, so a longer whole part exceeds it. Leaving here also
  // keeps the digit loop below short when the exponent is huge.
  if (integerDigits > 20) {
    w.whole = limit;
    w.beyond = true;
    w.exact = d.exponent >= 0;
    // Beyond the limit the fraction tells nothing; it is only not nothing.
    w.halfCompare = w.exact ? 0 : 1;
    return w;
  }
  unsigned __int128 whole = 0;
  for (long long k = 0; k < integerDigits; ++k)
    whole = whole * 10 + static_cast<unsigned>(k < length ? d.digits[static_cast<size_t>(k)] - '0' : 0);
  if (whole > limit) {
    w.whole = limit;
    w.beyond = true;
  } else {
    w.whole = static_cast<std::uint64_t>(whole);
  }
  if (integerDigits >= length) return w;
  // The fraction: the digits after the point, behind -integerDigits zeros
  // when the value is below 0.1.
  w.exact = false;
  const long long firstFraction = integerDigits < 0 ? 0 : integerDigits;
  const int leadingZeros = integerDigits < 0 ? 1 : 0;
  if (leadingZeros) {
    w.halfCompare = -1;
  } else {
    // In 12.5 the 5 is the last digit, which gives 0; in 12.51 a digit follows it, which gives 1.
    const int first = d.digits[static_cast<size_t>(firstFraction)] - '0';
    // The digits are normalised, so anything after a first 5 is not zero.
    w.halfCompare = first > 5 ? 1 : first < 5 ? -1 : (firstFraction + 1 < length ? 1 : 0);
  }
  return w;
}

std::uint64_t roundedHalfEven(const TDecimal& d, std::uint64_t limit) {
  const TWholePart w = wholePart(d, limit);
  if (w.beyond || w.exact || w.halfCompare < 0) return w.whole;
  // A tie moves only an odd whole part: 2.5 stays 2 and 3.5 becomes 4. With a limit of 10, 10.7
  // stays at 10.
  if (w.halfCompare > 0 || (w.whole & 1u)) return w.whole < limit ? w.whole + 1 : limit;
  return w.whole;
}

}  // namespace mirvale
