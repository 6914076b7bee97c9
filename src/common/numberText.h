// Number text forms shared by the compiler, the data files and the plots.
// Every form uses "." as decimal point whatever the locale, so that files
// written on one machine read back on another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale {

// General format with `precision` significant digits (1..17): the shortest
// decimal text, trailing zeros removed; fixed notation when the value is at
// least 0.00001 in magnitude and has at most `precision` digits before the
// point, otherwise scientific with a capital E, no plus sign and no leading
// zeros in the exponent (1.5E-6, 1E20). Zero is "0".
std::string formatGeneral(double x, int precision);

// The number text form of files, logs and messages: general format with
// 15 significant digits.
inline std::string formatNumber(double x) { return formatGeneral(x, 15); }

// A decimal number as users and files write it: optional sign, digits with
// an optional "." fraction, optional exponent (e or E). Blanks around the
// number are ignored. Anything else (empty text, "INF", "1,5") gives nothing.
std::optional<double> parseNumber(std::string_view text);

// A whole number: optional sign and decimal digits, blanks around ignored.
std::optional<std::int64_t> parseInteger(std::string_view text);

// The n-digit upper-case hexadecimal text of the 32-bit value v, most
// significant digit first: leading "0"s when n exceeds 8, only the n lowest
// digits when n is below 8.
std::string hexField(std::uint32_t v, int n);

// Nearest integer, ties to even (the rounding of the whole system).
double roundHalfEven(double x);

std::string trimBlanks(std::string_view s);
// The text as it stands when it is short; else its first `limit`
// characters and "…", so that a message never echoes a 10 MB line.
std::string excerpt(std::string_view text, std::size_t limit = 200);
std::string toUpperAscii(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);
// The items as a choice in words: "a", "a or b", "a, b or c".
std::string choiceList(const std::vector<std::string>& items);

}  // namespace mirvale
