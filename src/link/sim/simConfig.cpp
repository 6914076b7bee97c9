#include "link/sim/simConfig.h"

#include <optional>

#include "common/numberText.h"

namespace mirvale {

namespace {

class TReader {
 public:
  TReader(const TIniFile& ini, std::vector<std::string>* warnings) : FIni(ini), FWarnings(warnings) {}

  void number(const char* section, const char* key, double& target, double low, double high) {
    auto text = FIni.value(section, key);
    if (!text) return;
    auto v = parseNumber(*text);
    if (!v || *v < low || *v > high) return warn(section, key, *text);
    target = *v;
  }

  void integer(const char* section, const char* key, int& target, int low, int high) {
    auto text = FIni.value(section, key);
    if (!text) return;
    auto v = parseInteger(*text);
    if (!v || *v < low || *v > high) return warn(section, key, *text);
    target = static_cast<int>(*v);
  }

  void flag(const char* section, const char* key, bool& target) {
    int v = target ? 1 : 0;
    integer(section, key, v, 0, 1);
    target = v == 1;
  }

  void text(const char* section, const char* key, std::string& target, std::size_t maxLength) {
    auto text = FIni.value(section, key);
    if (!text) return;
    if (text->empty() || text->size() > maxLength) return warn(section, key, *text);
    target = *text;
  }

  // "offsetHz, amplitude, T2 ms, phase deg"
  std::optional<TSimSignalLine> signalLine(const std::string& key, const std::string& text) {
    std::vector<double> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      auto v = parseNumber(std::string_view(text).substr(start, comma - start));
      if (!v) break;
      fields.push_back(*v);
      start = comma + 1;
    }
    if (fields.size() != 4 || fields[2] <= 0 || fields[1] < 0) {
      warn("SAMPLE", key.c_str(), text);
      return std::nullopt;
    }
    return TSimSignalLine{fields[0], fields[1], fields[2], fields[3]};
  }

  void warn(const char* section, const char* key, const std::string& text) {
    if (FWarnings)
      FWarnings->push_back(std::string("virtual spectrometer: [") + section + "] " + key + "=" + text +
                           " is not valid; the default is used");
  }

 private:
  const TIniFile& FIni;
  std::vector<std::string>* FWarnings;
};

}  // namespace

TSimConfig readSimConfig(const TIniFile& ini, std::vector<std::string>* warnings) {
  TSimConfig c;
  TReader r(ini, warnings);
  r.integer("USB", "devices", c.devices, 0, 16);
  // The driver lists at most 63 characters of a description.
  r.text("USB", "descriptionA", c.descriptionA, 63);
  r.text("USB", "descriptionB", c.descriptionB, 63);
  r.number("TIMING", "speed", c.speed, 0, 1e9);
  r.number("PPG", "clockMHz", c.clockMHz, 1, 10000);
  r.text("PPG", "buildNumber", c.buildNumber, 40);

  // Any lineN key replaces the default sample; lines that do not parse are
  // left out.
  std::vector<TSimSignalLine> lines;
  bool anyLine = false;
  for (const std::string& key : ini.readSection("SAMPLE")) {
    std::string upper = toUpperAscii(key);
    if (upper.rfind("LINE", 0) != 0 || upper.size() == 4) continue;
    if (!parseInteger(upper.substr(4))) continue;
    anyLine = true;
    if (auto line = r.signalLine(key, ini.readString("SAMPLE", key, ""))) lines.push_back(*line);
  }
  if (anyLine) c.lines = lines;
  r.number("SAMPLE", "noise", c.noise, 0, 1e9);
  int seed = static_cast<int>(c.seed);
  r.integer("SAMPLE", "seed", seed, 0, 2147483647);
  c.seed = static_cast<std::uint64_t>(seed);

  r.integer("EXCITATION", "txLine", c.txLine, -1, 63);
  r.number("EXCITATION", "nutationHz", c.nutationHz, 0, 1e9);
  r.integer("EXCITATION", "acqLine", c.acqLine, -1, 63);

  r.flag("FAULTS", "failOpenA", c.failOpenA);
  r.flag("FAULTS", "failOpenB", c.failOpenB);
  r.flag("FAULTS", "failBaudRate", c.failBaudRate);
  r.integer("FAULTS", "garbageBytes", c.garbageBytes, 0, 1 << 20);
  r.integer("FAULTS", "stallTransfer", c.stallTransfer, 0, 2147483647);
  r.integer("FAULTS", "stallAfterPoints", c.stallAfterPoints, -1, 32767);
  r.integer("FAULTS", "vanishAfterScans", c.vanishAfterScans, 0, 2147483647);
  return c;
}

}  // namespace mirvale
