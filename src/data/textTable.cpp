// The two-column text table from which "CREATE" builds a FID or spectrum:
// one line per point, the real and the imaginary part separated by spaces,
// backspace characters or ideographic spaces (a tab is not a separator, so
// "1<tab>2" is one token). Numbers use "." whatever the locale.
#include <cmath>

#include "common/numberText.h"
#include "common/textFile.h"
#include "data/dataFileIo.h"
#include "data/dataFiles.h"

namespace mirvale {

using namespace dataFileIo;

namespace {

// U+3000 in the UTF-8 text that the box hands over.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// Trimming removes blanks and control characters at both ends, as the
// box's own trimming does; the separators inside stay.
std::string trimmedLine(std::string_view s) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

// The tokens of a trimmed line; runs of separators give no empty tokens.
std::vector<std::string> tokensOf(const std::string& line) {
  std::vector<std::string> tokens;
  std::string token;
  auto endToken = [&] {
    if (!token.empty()) tokens.push_back(token);
    token.clear();
  };
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == ' ' || line[i] == '\b') {
      endToken();
      ++i;
    } else if (line.compare(i, kIdeographicSpace.size(), kIdeographicSpace) == 0) {
      endToken();
      i += kIdeographicSpace.size();
    } else {
      token.push_back(line[i++]);
    }
  }
  endToken();
  return tokens;
}

}  // namespace

TFileStatus loadTextTable(const std::string& path, std::vector<std::string>& lines) {
  if (!fileExists(path)) return TFileStatus::failure("File does not exist.");
  std::string bytes;
  TFileStatus status = readWholeFile(path, bytes);
  if (status) lines = textTableLines(bytes);
  return status;
}

std::vector<std::string> textTableLines(std::string_view bytes) { return splitLines(bytes); }

TFileStatus createFromTextTable(const std::vector<std::string>& lines, const std::string& sf1Text,
                                const std::string& dwText, TDomain domain,
                                std::unique_ptr<TFID_2D>& procData) {
  if (sf1Text.empty()) return TFileStatus::failure("sf1 is Empty.");
  if (dwText.empty()) return TFileStatus::failure("dw is empty.");
  if (lines.empty()) return TFileStatus::failure("Text data is empty.");
  const auto sf1 = parseNumber(sf1Text);
  if (!sf1) return TFileStatus::failure("sf1: Invalid expression.");
  const auto dw = parseNumber(dwText);
  if (!dw) return TFileStatus::failure("dw: Invalid expression.");

  // The whole table is checked before procData is touched.
  std::vector<float> re(lines.size(), 0.0f), im(lines.size(), 0.0f);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<std::string> tokens = tokensOf(trimmedLine(lines[k]));
    for (std::size_t t = 0; t < tokens.size(); ++t) {
      const auto v = parseNumber(tokens[t]);
      if (!v) {
        // A token of megabytes is named by its line and a bounded excerpt.
        if (tokens[t].size() > excerpt(tokens[t]).size())
          return TFileStatus::failure("Invalid expression: " + excerpt(tokens[t]) + " (line " + std::to_string(k + 1) + ")");
        return TFileStatus::failure("Invalid expression: " + tokens[t]);
      }
      if (t == 0) re[k] = static_cast<float>(*v);
      if (t == 1) im[k] = static_cast<float>(*v);
      if (t == 2) return TFileStatus::failure("Too many columns?");
    }
    // A blank line is the point 0 + 0i.
    if (tokens.size() == 1) return TFileStatus::failure("Data column missing?");
  }

  const auto al = static_cast<std::uint32_t>(lines.size());
  auto set = std::make_unique<TFID_2D>(static_cast<float>(*dw), al);
  set->add();
  set->Setsf1(static_cast<float>(*sf1));
  set->Setdw(static_cast<float>(*dw));
  TFID& f = set->FID(0);
  for (std::uint32_t k = 0; k < al; ++k) {
    f.real.sig[k] = re[k];
    f.imag.sig[k] = im[k];
    f.abs.sig[k] = std::sqrt(static_cast<double>(re[k]) * re[k] + static_cast<double>(im[k]) * im[k]);
  }
  f.domain = domain;
  procData = std::move(set);
  return TFileStatus::success();
}

}  // namespace mirvale
