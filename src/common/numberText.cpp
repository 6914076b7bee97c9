/*
 * Converts numbers to text and back without asking the locale, and holds the small text helpers
 * that go with it. formatGeneral lets std::to_chars do the rounding in scientific form and then
 * lays the digits out anew. The parsers trim blanks first and give nothing unless the whole
 * remaining text is a number.
 */
#include "common/numberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace mirvale {

std::string formatGeneral(double x, int precision) {
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  // parseNumber does not accept these words, so such values cannot be read back.
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  // Catches negative zero as well, which would otherwise come out as "-0".
  if (x == 0) return "0";

  std::array<char, 64> buf{};
  // One digit stands before the point, hence precision - 1 behind it. The exponent is read after
  // rounding: 9.996 with 3 digits becomes "1.00e+01" and ends as "10".
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x,
                           std::chars_format::scientific, precision - 1);
  std::string_view sci(buf.data(), static_cast<size_t>(res.ptr - buf.data()));

  bool negative = false;
  size_t pos = 0;
  if (sci[pos] == '-') {
    negative = true;
    ++pos;
  }
  std::string digits;
  size_t ePos = sci.find('e');
  for (size_t i = pos; i < ePos; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // With 3 digits, 123.4 has exponent 2 and stays fixed as "123", while 1234 has exponent 3 and
  // becomes "1.23E3".
  if (exponent >= -5 && exponent < precision) {
    if (exponent >= 0) {
      size_t intLen = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= intLen) {
        out += digits;
        // Zeros stripped from the digits are put back up to the point: 1200 has digits "12" and
        // exponent 3, so two zeros follow.
        out.append(intLen - digits.size(), '0');
      } else {
        out += digits.substr(0, intLen);
        out += '.';
        out += digits.substr(intLen);
      }
    } else {
      out += "0.";
      // For 0.00012 the exponent is -4, so three zeros come before "12".
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'E';
  out += std::to_string(exponent);
  return out;
}

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The form is checked by hand first because from_chars alone would accept "inf" and "nan" and
// would stop quietly at trailing text.
std::optional<double> parseNumber(std::string_view text) {
  std::string t = trimBlanks(text);
  std::string_view s(t);
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissaDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++mantissaDigits;
  }
  // ".5" and "5." pass, but a lone "." or sign has no digit and is refused.
  if (mantissaDigits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;

  // from_chars takes no leading '+'.
  std::string_view body = s;
  if (!body.empty() && body[0] == '+') body.remove_prefix(1);
  double value = 0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large: report as not a number rather than as infinity; too small
    // underflows to zero, which is what the user meant.
    bool tiny = false;
    // The search starts at the exponent letter so that the sign of the number itself does not
    // count: "-1e400" gives nothing, "1e-400" gives 0.
    for (size_t k = 0; k < body.size(); ++k)
      if (body[k] == 'e' || body[k] == 'E') tiny = body.find('-', k) != std::string_view::npos;
    if (!tiny) return std::nullopt;
    return 0.0;
  }
  if (res.ec != std::errc() || res.ptr != body.data() + body.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parseInteger(std::string_view text) {
  std::string t = trimBlanks(text);
  std::string_view s(t);
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), value);
  // Covers values beyond 64 bits as well as text left over, such as the ".5" of "12.5".
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return value;
}

std::string hexField(std::uint32_t v, int n) {
  static const char digits[] = "0123456789ABCDEF";
  if (n <= 0) return "";
  std::string out(static_cast<size_t>(n), '0');
  // Digits are filled from the right, so 0x1A2B with n = 2 gives "2B"; beyond 8 digits the zeros
  // set above remain.
  for (int i = 0; i < n && i < 8; ++i) {
    out[static_cast<size_t>(n - 1 - i)] = digits[v & 0xF];
    v >>= 4;
  }
  return out;
}

double roundHalfEven(double x) { return std::nearbyint(x); }

std::string trimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// Must fold the same letters as equalsNoCase, since TIniFile finds keys with one and sections with
// the other. Bytes outside a to z stay as they are.
std::string toUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string excerpt(std::string_view text, std::size_t limit) {
  // The slack of 50 means that with a limit of 200 a text of 250 stays whole and one of 251 is cut
  // to 200.
  if (text.size() <= limit + 50) return std::string(text);
  return std::string(text.substr(0, limit)) + "\u2026";
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string choiceList(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace mirvale
