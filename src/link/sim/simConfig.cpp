/*
 * Turns the settings file into a TSimConfig. readSimConfig starts from the struct's own defaults
 * and hands each field to a TReader method, which overwrites it only when the key is present and
 * its value is accepted. A rejected value is reported as text in the caller's list, if there is
 * one, and reading goes on. The gates take a second step: readGates loads the gate definition file
 * and turns gate names into lists of output lines.
 */
#include "link/sim/simConfig.h"

#include <cmath>
#include <filesystem>
#include <optional>

#include "common/numberText.h"

namespace mirvale {

namespace {

// Each target passed in must already hold its default, since a missing or rejected value leaves it
// untouched. The ini file and the warning list are kept by reference and pointer, so both must
// outlive the reader.
class TReader {
 public:
  TReader(const TIniFile& ini, std::vector<std::string>* warnings) : FIni(ini), FWarnings(warnings) {}

  // Both limits are themselves accepted: with 0 to 1e9, a value of 0 passes and -1 is refused with
  // a warning.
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
    // Goes through an int so that integer() does the range check. The int starts from the present
    // value, so a missing key or a 2 gives back the flag as it was.
    int v = target ? 1 : 0;
    integer(section, key, v, 0, 1);
    target = v == 1;
  }

  void text(const char* section, const char* key, std::string& target, std::size_t maxLength) {
    auto text = FIni.value(section, key);
    if (!text) return;
    // An overlong text is refused as a whole, not cut to length.
    if (text->empty() || text->size() > maxLength) return warn(section, key, *text);
    target = *text;
  }

  // "offsetHz, amplitude, T2 ms, phase deg[, T1 ms]"
  std::optional<TSimSignalLine> signalLine(const std::string& key, const std::string& text) {
    std::vector<double> fields;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t comma = text.find(',', start);
      // Without a further comma the field runs to the end of the text, and start then moves one
      // past it, which ends the loop.
      if (comma == std::string::npos) comma = text.size();
      auto v = parseNumber(std::string_view(text).substr(start, comma - start));
      if (!v) break;
      fields.push_back(*v);
      start = comma + 1;
    }
    // Needs 4 or 5 fields, a T2 above 0, and an amplitude and T1 that are not negative. "1000,
    // 5000, 5, 0" gives 1000 Hz, amplitude 5000, T2 5 ms and phase 0; its T1 becomes 0, which
    // means full recovery before every scan.
    if ((fields.size() != 4 && fields.size() != 5) || fields[2] <= 0 || fields[1] < 0 ||
        (fields.size() == 5 && fields[4] < 0)) {
      warn("SAMPLE", key.c_str(), text);
      return std::nullopt;
    }
    return TSimSignalLine{fields[0], fields[1], fields[2], fields[3], fields.size() == 5 ? fields[4] : 0};
  }

  // One of the given words, compared without regard to case.
  void choice(const char* section, const char* key, int& target, std::initializer_list<const char*> words) {
    auto text = FIni.value(section, key);
    if (!text) return;
    int i = 0;
    for (const char* w : words) {
      if (equalsNoCase(*text, w)) {
        // The position in the word list is the result. Callers cast it to an enum, so the words
        // must stand in the order of the enumerators.
        target = i;
        return;
      }
      ++i;
    }
    warn(section, key, *text);
  }

  // "a, b": two numbers.
  void pair(const char* section, const char* key, double& first, double& second, double limit) {
    auto text = FIni.value(section, key);
    if (!text) return;
    std::size_t comma = text->find(',');
    auto a = parseNumber(std::string_view(*text).substr(0, comma));
    // Without a comma the first substr takes the whole text and the second number stays empty, so
    // a single number is refused below.
    auto b = comma == std::string::npos ? std::optional<double>{}
                                        : parseNumber(std::string_view(*text).substr(comma + 1));
    // `limit` bounds only the first number; the second may lie between -90 and 90. Both targets
    // are set together or not at all, so "0.05, 3" sets both and "0.05, 100" neither.
    if (!a || !b || std::abs(*a) > limit || std::abs(*b) > 90) return warn(section, key, *text);
    first = *a;
    second = *b;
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

// The output lines of one gate of the gate definition file: NAME_0 ... for
// its BitLength bits. Empty (with a warning when `required`) when the gate
// is missing or not on rf channel 1, the only channel the sample listens to.
// `key` names the setting that asked for the gate; none for the gates of
// the phase-list unit, which a gate file may well not have.
TSimLineSet gateLines(const TIniFile& gates, const std::string& name, const char* key, TReader& r) {
  TSimLineSet lines;
  // An unnamed gate is simply not used, so there is no warning.
  if (name.empty()) return lines;
  // Returns a fresh empty set, so a gate that fails at a later bit does not leave a partial list
  // behind.
  auto complain = [&](const char* why) {
    if (key) r.warn("EXCITATION", key, name + " (" + why + ")");
    return TSimLineSet{};
  };
  if (!gates.sectionExists(name)) return complain("not in the gate file");
  auto bits = parseInteger(gates.readString(name, "BitLength", ""));
  auto channel = parseInteger(gates.readString(name, "channel", ""));
  if (!bits || *bits < 1 || *bits > 32) return complain("no valid BitLength");
  if (!channel || *channel != 1) return complain("not a gate of rf channel 1");
  for (std::int64_t i = 0; i < *bits; ++i) {
    auto line = parseInteger(gates.readString(name, name + "_" + std::to_string(i), ""));
    if (!line) return complain("a bit without its output line");
    // The index in the list is the bit number: a gate G with BitLength 2 puts the line of G_0
    // first and that of G_1 second.
    lines.push_back(static_cast<int>(*line));
  }
  return lines;
}

void readGates(const TIniFile& ini, TSimConfig& c, TReader& r) {
  auto file = ini.value("EXCITATION", "gates");
  if (!file || file->empty()) return;
  std::filesystem::path path(*file);
  // A relative path counts from the folder of the settings file, not from the working directory.
  // Settings that have no file name leave it as given.
  if (path.is_relative() && !ini.fileName().empty())
    path = std::filesystem::path(ini.fileName()).parent_path() / path;
  TIniFile gates;
  if (!gates.loadFromFile(path.string())) {
    r.warn("EXCITATION", "gates", *file + " (cannot be read)");
    // The line sets keep their empty defaults, so the gates count as not used.
    return;
  }
  c.gatesFile = path.string();
  auto named = [&](const char* key) { return trimBlanks(ini.readString("EXCITATION", key, "")); };
  c.amplitudeLines = gateLines(gates, named("amplitudeGate"), "amplitudeGate", r);
  c.phaseLines = gateLines(gates, named("phaseGate"), "phaseGate", r);
  c.frequencyLines = gateLines(gates, named("frequencyGate"), "frequencyGate", r);
  // A gate of any other width is dropped after the warning, which leaves the frequency gate
  // unused. An empty set has either been warned about already or was not asked for.
  if (!c.frequencyLines.empty() && c.frequencyLines.size() != 16) {
    r.warn("EXCITATION", "frequencyGate", named("frequencyGate") + " (an AD9858 gate has 16 bits)");
    c.frequencyLines.clear();
  }
  // The phase-list unit is there when the gate file defines it.
  TSimPhaseUnitLines& u = c.phaseUnit;
  u.cycleInit = gateLines(gates, "F1PHASECYCLE_INIT", nullptr, r);
  u.command = gateLines(gates, "F1PHASECOMMAND", nullptr, r);
  u.pointerInit = gateLines(gates, "F1PHASEPOINTER_INIT", nullptr, r);
  u.toggle = gateLines(gates, "F1TOGGLEPHASE", nullptr, r);
  u.list = gateLines(gates, "F1PHASELIST", nullptr, r);
  u.mode = gateLines(gates, "F1PHASEMODE", nullptr, r);
  u.length = gateLines(gates, "F1PHASELISTLENGTH", nullptr, r);
  u.phase = gateLines(gates, "F1PHASE", nullptr, r);
  u.acqSelect = gateLines(gates, "ACQ_PHASE_CS", nullptr, r);
  u.acqPhase = gateLines(gates, "ACQ_PHASE", nullptr, r);
}

}  // namespace

TSimConfig readSimConfig(const TIniFile& ini, std::vector<std::string>* warnings) {
  // Filled with the defaults by its member initializers; the reads below only replace them.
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
    // Only keys that begin with "line" in any case and have more after it go on. The next check
    // wants that rest to be an integer, so "line2" is a resonance while "lineWidth" is passed over
    // without a warning.
    if (upper.rfind("LINE", 0) != 0 || upper.size() == 4) continue;
    if (!parseInteger(upper.substr(4))) continue;
    // Set before the value is parsed, so if every lineN value is rejected the sample has no
    // resonances at all instead of the default one.
    anyLine = true;
    if (auto line = r.signalLine(key, ini.readString("SAMPLE", key, ""))) lines.push_back(*line);
  }
  if (anyLine) c.lines = lines;
  r.number("SAMPLE", "noise", c.noise, 0, 1e9);
  // choice() works on an int, so the enum goes through one. Starting from the present value keeps
  // the default when the key is missing or the word is unknown.
  int model = static_cast<int>(c.model);
  r.choice("SAMPLE", "model", model, {"nutation", "bloch"});
  c.model = static_cast<TSimModel>(model);
  r.number("SAMPLE", "inhomogeneityHz", c.inhomogeneityHz, 0, 1e7);
  int spread = static_cast<int>(c.spread);
  r.choice("SAMPLE", "inhomogeneityShape", spread, {"lorentzian", "gaussian"});
  c.spread = static_cast<TSimSpread>(spread);
  r.integer("SAMPLE", "isochromats", c.isochromats, 0, 4096);
  int seed = static_cast<int>(c.seed);
  // Read as an int, which limits the seed to 2147483647 although the field has 64 bits.
  r.integer("SAMPLE", "seed", seed, 0, 2147483647);
  c.seed = static_cast<std::uint64_t>(seed);

  // Output lines are numbered 0 to 63; -1 is let through because it switches the line's role off.
  // acqLine below follows the same rule.
  r.integer("EXCITATION", "txLine", c.txLine, -1, 63);
  r.number("EXCITATION", "nutationHz", c.nutationHz, 0, 1e9);
  r.integer("EXCITATION", "acqLine", c.acqLine, -1, 63);
  r.number("EXCITATION", "carrierMHz", c.carrierMHz, 0, 4000);
  readGates(ini, c, r);
  // The 0.9 bounds the gain error in either direction, so the imaginary channel's relative gain
  // stays between 0.1 and 1.9.
  r.pair("RECEIVER", "quadratureImbalance", c.imbalanceGain, c.imbalancePhaseDeg, 0.9);
  r.integer("RECEIVER", "adcBits", c.adcBits, 2, 32);

  r.flag("FAULTS", "failOpenA", c.failOpenA);
  r.flag("FAULTS", "failOpenB", c.failOpenB);
  r.flag("FAULTS", "failBaudRate", c.failBaudRate);
  r.integer("FAULTS", "garbageBytes", c.garbageBytes, 0, 1 << 20);
  r.integer("FAULTS", "stallTransfer", c.stallTransfer, 0, 2147483647);
  // Here -1 is a valid setting (half of the points) and 0 means that the stalled transfer sends
  // none, so the range has to start below 0.
  r.integer("FAULTS", "stallAfterPoints", c.stallAfterPoints, -1, 32767);
  r.integer("FAULTS", "vanishAfterScans", c.vanishAfterScans, 0, 2147483647);
  return c;
}

}  // namespace mirvale
