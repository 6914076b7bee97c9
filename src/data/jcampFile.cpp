#include "data/jcampFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/numberText.h"
#include "common/textFile.h"
#include "data/ppmScale.h"

namespace mirvale {
namespace {

constexpr std::size_t kLineChars = 80;
// Ordinates are held to this many steps of YFACTOR at the largest value:
// nine digits, well inside what every reader's integers take.
constexpr double kOrdinateSteps = 1e8;

// A whole number's digits after its first, and that first digit as the
// letter of `zero` (0), `positive` (1 ... 9 from there) or `negative`.
std::string coded(long long v, char zero, char positive, char negative) {
  const std::string digits = std::to_string(std::llabs(v));
  const int first = digits[0] - '0';
  char lead = zero;
  if (first > 0) lead = static_cast<char>((v < 0 ? negative : positive) + first - 1);
  return lead + digits.substr(1);
}

std::string sqz(long long v) { return coded(v, '@', 'A', 'a'); }
std::string dif(long long v) { return coded(v, '%', 'J', 'j'); }

// A DUP count of n (2 or more): its first digit as one of the letters S
// (1) to Z (8) and s (9), the other digits as they are.
std::string dup(long long n) {
  const std::string digits = std::to_string(n);
  return "STUVWXYZs"[digits[0] - '1'] + digits.substr(1);
}

// An abscissa in plain decimals: an exponent's E would read as an ordinate
// in SQZ form.
// Written with "." whatever the locale.
std::string fixedText(double x) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 6);
  return std::string(text, end.ptr);
}

// The lines of the ##XYDATA block of ordinates y at abscissae first + i
// step, i from 0.
std::vector<std::string> xyLines(const std::vector<long long>& y, double first, double step) {
  std::vector<std::string> lines;
  const std::size_t n = y.size();
  std::size_t i = 0;
  while (i < n) {
    std::string line = fixedText(first + step * static_cast<double>(i)) + sqz(y[i]);
    std::size_t last = i;
    // Differences until the line is full; each run of one difference is
    // one DIF and its DUP count.
    std::size_t j = i + 1;
    while (j < n) {
      const long long d = y[j] - y[j - 1];
      std::size_t run = 1;
      while (j + run < n && y[j + run] - y[j + run - 1] == d) ++run;
      std::string token = dif(d);
      if (run > 1) token += dup(static_cast<long long>(run));
      if (line.size() + token.size() > kLineChars) break;
      line += token;
      j += run;
      last = j - 1;
    }
    lines.push_back(line);
    // The next line starts again at the last ordinate (the check value);
    // a line that took no difference is the last point alone.
    if (last == i) break;
    i = last;
    if (i == n - 1) {
      lines.push_back(fixedText(first + step * static_cast<double>(i)) + sqz(y[i]));
      break;
    }
  }
  return lines;
}

struct TAxis {
  const char* dataType;
  const char* xUnits;
  double firstX = 0;
  double lastX = 0;
  double observeMHz = 0;
};

TAxis axisOf(const TFID_2D& set, const TFID& f) {
  const std::uint32_t n = f.AL();
  TAxis axis;
  const TPpmScale scale = ppmScale(set);
  axis.observeMHz = scale.known() ? scale.zeroPpmMHz : set.sf1();
  if (f.domain == TDomain::dmTime) {
    axis.dataType = "NMR FID";
    axis.xUnits = "SECONDS";
    axis.lastX = (n > 0 ? n - 1 : 0) * static_cast<double>(set.dw()) * 1e-6;
    return axis;
  }
  axis.dataType = "NMR SPECTRUM";
  axis.xUnits = "HZ";
  auto x = [&](double p) {
    const double hz = offsetHzOfPoint(set, n, p);
    return scale.known() ? scale.ppmOfOffset(hz) * scale.zeroPpmMHz : hz;
  };
  axis.firstX = x(0);
  axis.lastX = x(n > 0 ? n - 1 : 0);
  return axis;
}

void block(std::vector<std::string>& out, const TFID_2D& set, const TFID& f, const THalfFID& channel,
           const std::string& title, int blockId) {
  const TAxis axis = axisOf(set, f);
  const std::size_t n = channel.sig.size();
  double largest = 0;
  for (const double v : channel.sig) largest = std::max(largest, std::fabs(v));
  const double yFactor = largest > 0 ? largest / kOrdinateSteps : 1;
  std::vector<long long> y(n);
  for (std::size_t k = 0; k < n; ++k) y[k] = std::llround(channel.sig[k] / yFactor);
  out.push_back("##TITLE= " + title);
  out.push_back("##JCAMP-DX= 5.01");
  out.push_back(std::string("##DATA TYPE= ") + axis.dataType);
  out.push_back("##DATA CLASS= XYDATA");
  out.push_back("##ORIGIN= mirvaleNMR");
  out.push_back("##OWNER= public");
  if (blockId > 0) out.push_back("##BLOCK_ID= " + std::to_string(blockId));
  out.push_back("##.OBSERVE FREQUENCY= " + formatNumber(axis.observeMHz));
  out.push_back(std::string("##XUNITS= ") + axis.xUnits);
  out.push_back("##YUNITS= ARBITRARY UNITS");
  out.push_back("##XFACTOR= 1");
  out.push_back("##YFACTOR= " + formatGeneral(yFactor, 15));
  out.push_back("##FIRSTX= " + formatNumber(axis.firstX));
  out.push_back("##LASTX= " + formatNumber(axis.lastX));
  out.push_back("##NPOINTS= " + std::to_string(n));
  out.push_back("##FIRSTY= " + formatNumber(n > 0 ? y[0] * yFactor : 0));
  out.push_back("##XYDATA= (X++(Y..Y))");
  const double step = n > 1 ? (axis.lastX - axis.firstX) / static_cast<double>(n - 1) : 0;
  for (std::string& line : xyLines(y, axis.firstX, step)) out.push_back(std::move(line));
  out.push_back("##END=");
}

}  // namespace

std::string jcampText(const TFID_2D& set, std::uint32_t k, const std::string& title) {
  std::vector<std::string> lines;
  if (k < set.length_2D()) {
    const TFID& f = set.FID(k);
    const bool complex = std::any_of(f.imag.sig.begin(), f.imag.sig.end(), [](double v) { return v != 0; });
    if (!complex) {
      block(lines, set, f, f.real, title, 0);
    } else {
      lines.push_back("##TITLE= " + title);
      lines.push_back("##JCAMP-DX= 5.01");
      lines.push_back("##DATA TYPE= LINK");
      lines.push_back("##BLOCKS= 2");
      block(lines, set, f, f.real, title + " (real part)", 1);
      block(lines, set, f, f.imag, title + " (imaginary part)", 2);
      lines.push_back("##END=");
    }
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string jcampTitle(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::string name = fileNameOf(p);
  for (const char* fixed : {"fid", "ser", "acqus", "acqu", "procpar"}) {
    if (name == fixed && hasDirectory(p)) {
      const std::string folder = fileNameOf(p.substr(0, p.size() - name.size() - 1));
      if (!folder.empty()) return folder;
    }
  }
  return name;
}

TFileStatus writeJcampFile(const TFID_2D& set, std::uint32_t k, const std::string& path, const std::string& title) {
  TAtomicFileWriter out(path);
  out.write(jcampText(set, k, title));
  std::string error;
  if (!out.commit(&error)) return TFileStatus::failure(error);
  return TFileStatus::success();
}

}  // namespace mirvale
