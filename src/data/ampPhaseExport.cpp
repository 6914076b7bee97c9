// The amplitude-and-phase export: one text file per FID, one line per point,
// "amplitude   phase" with two decimals each.
#include <array>
#include <charconv>
#include <cmath>

#include "common/numberText.h"
#include "data/dataFileIo.h"
#include "data/dataFiles.h"

namespace mirvale {

using namespace dataFileIo;

namespace {

// Phases of this export are in degrees with this 11-digit value of pi, as
// they have always been written.
constexpr double kExportPi = 3.1415926535;

// Fixed notation with two decimals, correctly rounded from the binary value
// and with "." on every locale. A value of more than 6 digits before the
// point is written in the general form of 6 digits instead (1.23457E7), as
// a fixed column of 7 figures would be wider than the precision it shows.
std::string twoDecimals(double x) {
  if (!std::isfinite(x)) return formatGeneral(x, 6);
  std::array<char, 64> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, 2);
  std::string text(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  const std::size_t intDigits = text.find('.') - (text[0] == '-' ? 1 : 0);
  if (intDigits > 6) return formatGeneral(x, 6);
  // A value that rounds to zero is written without its sign.
  if (text == "-0.00") return "0.00";
  return text;
}

}  // namespace

std::vector<std::string> ampPhaseFileNames(const std::string& chosen, std::uint32_t fidCount) {
  if (fidCount == 1) return {chosen};
  std::vector<std::string> names;
  names.reserve(fidCount);
  for (std::uint32_t i = 1; i <= fidCount; ++i) names.push_back(chosen + "_" + std::to_string(i));
  return names;
}

std::string ampPhaseLine(double magnitude, double re, double im, bool reversePhase) {
  const float amplitude = static_cast<float>(magnitude);
  double phase = amplitude == 0 ? 0.0 : std::atan2(im, re) * 180 / kExportPi;
  if (reversePhase) phase = -phase;
  return twoDecimals(amplitude) + "   " + twoDecimals(phase);
}

TFileStatus exportAmplitudeAndPhase(const TFID_2D& set, const std::string& chosen, bool reversePhase) {
  const std::vector<std::string> names = ampPhaseFileNames(chosen, set.length_2D());
  for (std::uint32_t i = 0; i < set.length_2D(); ++i) {
    const TFID& f = set.FID(i);
    std::vector<std::string> lines;
    lines.reserve(f.AL());
    for (std::uint32_t k = 0; k < f.AL(); ++k) {
      lines.push_back(ampPhaseLine(f.abs.sig[k], f.real.sig[k], f.imag.sig[k], reversePhase));
    }
    if (auto s = writeLines(names[i], lines); !s) return s;
  }
  return TFileStatus::success();
}

}  // namespace mirvale
