// The Vnmr (Varian) parameter file "procpar": every parameter is a name line
// ("np 7 1 524288 ...") followed by a value line ("1 3846 ": the number of
// values, a space, the value and a closing space). Only the three
// parameters that make a data set's acquisition parameters are read.
#include <cmath>
#include <limits>

#include "common/numberText.h"
#include "data/FIDUnit.h"
#include "data/dataFileIo.h"

namespace mirvale {

using namespace dataFileIo;

namespace {

// The value of a value line: the text after the first space (searched from
// the second character on), without the closing space. Blanks are trimmed
// rather than one character cut, so that a line that has lost its closing
// space still gives its whole number.
std::string vnmrValue(const std::string& line) {
  const std::size_t space = line.find(' ', 1);
  if (space == std::string::npos) return "";
  return trimBlanks(std::string_view(line).substr(space + 1));
}

}  // namespace

TFileStatus TFID_2D::ReadVnmrFile(const std::string& fn) {
  std::vector<std::string> lines;
  if (auto s = readLines(fn, lines); !s) return s;
  fileName = fn;
  // A name that merely begins with these letters (sw1, nproc) is read the
  // same way; the last one read wins.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string name = trimBlanks(toLowerAscii(lines[i]));
    const bool np = startsWith(name, "np");
    const bool sw = startsWith(name, "sw");
    const bool sfrq = startsWith(name, "sfrq");
    if (!np && !sw && !sfrq) continue;
    const std::string key = name.substr(0, name.find(' '));
    if (i + 1 >= lines.size()) {
      return TFileStatus::failure(cannotRead(fn, "line " + std::to_string(i + 1) + ": the parameter " + key +
                                                     " has no value line"));
    }
    ++i;
    const std::string text = vnmrValue(lines[i]);
    auto bad = [&](const std::string& why) {
      return TFileStatus::failure(
          cannotRead(fn, "line " + std::to_string(i + 1) + ": \"" + text + "\" " + why + " (" + key + ")"));
    };
    if (np) {
      // np counts the real and the imaginary words of a FID.
      const auto n = parseInteger(text);
      if (!n) return bad("is not a whole number of points");
      if (*n / 2 <= 0) return bad("gives no points");
      if (*n / 2 > std::numeric_limits<std::uint32_t>::max()) return bad("is too many points");
      Fal = static_cast<std::uint32_t>(*n / 2);
    } else if (sw) {
      const auto v = parseNumber(text);
      if (!v) return bad("is not a valid spectral width");
      if (!(*v > 0) || !std::isfinite(static_cast<float>(1000000.0 / *v))) return bad("is not a positive spectral width");
      Fdw = static_cast<float>(1000000.0 / *v);
    } else {
      const auto v = parseNumber(text);
      if (!v || !std::isfinite(static_cast<float>(*v))) return bad("is not a valid frequency");
      Fsf1 = static_cast<float>(*v);
    }
  }
  return TFileStatus::success();
}

}  // namespace mirvale
