// How long a compiled program takes, read back from channel 1's table: the
// run controller derives from it how long a transfer of the receiver may
// be waited for.
#include "compiler/ppgCompiler.h"

namespace mirvale {

namespace {

std::uint64_t hexValue(const std::string& text) {
  std::uint64_t v = 0;
  for (char c : text) v = v * 16 + static_cast<std::uint64_t>(c >= 'A' ? c - 'A' + 10 : c - '0');
  return v;
}

}  // namespace

bool TnmrPPG::expectedDurations(double& onceUs, double& scanUs) const {
  onceUs = scanUs = 0;
  if (!compiled || CLK <= 0) return false;
  const TChannelTable& t = table(1);
  // The receiver's busy flag stays up for the acquisition; a wait for it
  // lasts at most that long.
  const double acquisitionUs = auxParams.ACQTIME();
  // Running sums of the open loops; level 0 is the time before the
  // accumulation loop, level 1 one pass of it.
  struct TLevel {
    double us = 0;
    std::uint64_t count = 1;
  };
  std::vector<TLevel> levels(1);
  bool inScan = false;
  for (const std::string& line : t.compiledPPG) {
    if (line.size() < 37) continue;
    const std::string op = line.substr(6, 2);
    const std::uint64_t argument = hexValue(line.substr(9, 10));
    double us = 4 / CLK;  // every instruction takes at least 4 clock periods
    if (op == "A1" || op == "AF") us = static_cast<double>(argument + 4) / CLK;
    if (op == "A2" || op == "A3") {
      // A wait for the receiver ends with its acquisition; one for an
      // external trigger may last any time, so no duration is known.
      if (argument != 2) return false;
      us += acquisitionUs;
    }
    if (op == "10") {
      inScan = true;
      levels.push_back({0, 1});
      continue;
    }
    if (op == "11" || op == "12") {
      levels.push_back({0, argument > 0 ? argument : 1});
      continue;
    }
    if ((op == "19" || op == "1A" || op == "18") && levels.size() > 1) {
      TLevel done = levels.back();
      levels.pop_back();
      if (op == "18") {
        scanUs = done.us + us;
        return inScan;
      }
      levels.back().us += done.us * static_cast<double>(done.count) + us;
      continue;
    }
    if (op == "00") break;
    levels.back().us += us;
    if (!inScan) onceUs = levels.front().us;
  }
  return false;
}

}  // namespace mirvale
