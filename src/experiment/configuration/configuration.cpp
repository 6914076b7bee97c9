#include "experiment/configuration/configuration.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <type_traits>
#include <variant>

#include "common/numberText.h"
#include "common/textFile.h"
#include "gpib/gpibDrivers.h"

namespace mirvale {

namespace {

namespace fs = std::filesystem;

// The style keys in the order they are written. The member's type says how
// the value is read: colours are 24-bit 0xBBGGRR values, widths and sizes
// whole numbers, font names text, font styles a bit set of which only the
// low 8 bits count.
using TStyleField = std::variant<std::uint32_t TPlotStyle::*, std::int32_t TPlotStyle::*, std::string TPlotStyle::*,
                                 std::uint8_t TPlotStyle::*>;
struct TStyleKey {
  const char* key;
  TStyleField field;
};
const TStyleKey kStyleKeys[] = {
    {"backgroundColor", &TPlotStyle::backgroundColor},
    {"realColor", &TPlotStyle::realColor},
    {"imagColor", &TPlotStyle::imagColor},
    {"absColor", &TPlotStyle::absColor},
    {"polarPlotColor", &TPlotStyle::polarPlotColor},
    {"cursorColor", &TPlotStyle::cursorColor},
    {"axisWidth", &TPlotStyle::axisWidth},
    {"axisColor", &TPlotStyle::axisColor},
    {"penWidth", &TPlotStyle::penWidth},
    {"cursorPenWidth", &TPlotStyle::cursorPenWidth},
    {"canvasFontName", &TPlotStyle::canvasFontName},
    {"canvasFontSize", &TPlotStyle::canvasFontSize},
    {"canvasFontColor", &TPlotStyle::canvasFontColor},
    {"canvasFontStyle", &TPlotStyle::canvasFontStyle},
    {"axisFontName", &TPlotStyle::axisFontName},
    {"axisFontSize", &TPlotStyle::axisFontSize},
    {"axisFontColor", &TPlotStyle::axisFontColor},
    {"axisFontStyle", &TPlotStyle::axisFontStyle},
};
static_assert(sizeof kStyleKeys / sizeof kStyleKeys[0] == 18);

constexpr const char* kHistoryKeyPrefix = "filename_";

using TWarnings = std::vector<std::string>*;

// A value that is there but cannot be used: the user sees which key and
// which text, since a comment written after a value is part of it.
void warnInvalid(TWarnings warnings, const char* section, const char* key, const std::string& text) {
  if (warnings)
    warnings->push_back(std::string("nmr.ini: [") + section + "] " + key + "=" + text + " is not valid; the default is used");
}

// A whole number within [low, high], else the default: a value that would
// be cut to fit its field is as wrong as one that does not parse (65537
// must not turn into useGPIB = 1).
long long readBounded(const TIniFile& ini, const char* section, const char* key, long long defaultValue, long long low,
                      long long high, TWarnings warnings) {
  auto text = ini.value(section, key);
  if (!text) return defaultValue;
  auto v = parseInteger(*text);
  if (!v || *v < low || *v > high) {
    // An empty value is as good as a missing one.
    if (!trimBlanks(*text).empty()) warnInvalid(warnings, section, key, *text);
    return defaultValue;
  }
  return *v;
}

std::int32_t readInt32(const TIniFile& ini, const char* section, const char* key, std::int32_t defaultValue,
                       TWarnings warnings) {
  return static_cast<std::int32_t>(readBounded(ini, section, key, defaultValue,
                                               std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max(), warnings));
}

// An empty folder name is no folder.
std::string readFolder(const TIniFile& ini, const char* section, const char* key, const std::string& defaultValue) {
  std::string s = ini.readString(section, key, defaultValue);
  return s.empty() ? defaultValue : s;
}

TPlotStyle readStyle(const TIniFile& ini, const char* section, const TPlotStyle& defaults, TWarnings warnings) {
  TPlotStyle style = defaults;
  for (const TStyleKey& k : kStyleKeys) {
    std::visit(
        [&](auto member) {
          using TValue = std::remove_reference_t<decltype(style.*member)>;
          TValue& target = style.*member;
          if constexpr (std::is_same_v<TValue, std::uint32_t>) {
            target = static_cast<std::uint32_t>(readBounded(ini, section, k.key, target, 0, 0xFFFFFF, warnings));
          } else if constexpr (std::is_same_v<TValue, std::int32_t>) {
            target = readInt32(ini, section, k.key, target, warnings);
          } else if constexpr (std::is_same_v<TValue, std::string>) {
            target = ini.readString(section, k.key, target);
          } else if (auto text = ini.value(section, k.key)) {
            auto v = parseInteger(*text);
            if (v)
              target = static_cast<std::uint8_t>(*v & 0xFF);
            else
              warnInvalid(warnings, section, k.key, *text);
          }
        },
        k.field);
  }
  return style;
}

void writeStyle(TIniFile& ini, const char* section, const TPlotStyle& style) {
  for (const TStyleKey& k : kStyleKeys) {
    std::visit(
        [&](auto member) {
          const auto& value = style.*member;
          if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, std::string>) {
            ini.writeString(section, k.key, value);
          } else {
            ini.writeInteger(section, k.key, static_cast<long long>(value));
          }
        },
        k.field);
  }
}

// The history as it was left, without the files that are gone. The count
// is bounded by the keys that are there, so a damaged count cannot keep the
// start-up busy.
std::vector<std::string> readHistory(const TIniFile& ini, TWarnings warnings) {
  std::vector<std::string> history;
  long long count = readBounded(ini, "HISTORY", "count", 0, 0, std::numeric_limits<long long>::max(), warnings);
  long long present = static_cast<long long>(ini.readSection("HISTORY").size());
  if (count > present) count = present;
  for (long long i = 0; i < count && history.size() < maxHistory; ++i) {
    std::string name = ini.readString("HISTORY", kHistoryKeyPrefix + std::to_string(i), "");
    if (fileExists(name)) history.push_back(name);
  }
  return history;
}

// The virtual spectrometer's settings file goes back as it was written: a
// file beside nmr.ini by its bare name, which readLinkSettings resolved.
std::string simConfigText(const std::string& simConfigFile, const std::string& iniFileName) {
  std::string folder = directoryOf(iniFileName);
  if (folder.empty() || simConfigFile.size() <= folder.size()) return simConfigFile;
  if (simConfigFile.compare(0, folder.size(), folder) != 0) return simConfigFile;
  std::string rest = simConfigFile.substr(folder.size());
  return hasDirectory(rest) ? simConfigFile : rest;
}

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string homeFolder() {
  std::string home = environment("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string withSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string executableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return directoryOf(exe.string());
}

std::optional<std::uint32_t> redrawIndex(const TFID_2D& set, std::uint32_t wanted) {
  if (set.length_2D() == 0) return std::nullopt;
  return wanted < set.length_2D() ? wanted : set.length_2D() - 1;
}

}  // namespace

TPlotStyle defaultAcqStyle() { return TPlotStyle{}; }

TPlotStyle defaultProcStyle() {
  TPlotStyle style;
  style.cursorPenWidth = 1;
  return style;
}

std::string defaultDataFolder() {
  // The user's home folder: the root of the file system is not writable for
  // a normal user, so a first run there could never be saved.
  std::string home = homeFolder();
  if (home.empty()) {
    std::error_code ec;
    home = fs::current_path(ec).string();
  }
  return home.empty() ? std::string("/") : withSeparator(home);
}

std::string defaultDataFilePath(const std::string& defaultFolder) {
  // A folder of its own, created by the first save; its last name gives the
  // data files a name ("Untitled", as an experiment file without one), so
  // that a first run is saved without choosing a Path first.
  return withSeparator(defaultFolder) + "mirvaleNMR/Untitled";
}

TConfiguration defaultConfiguration(const std::string& defaultFolder) {
  TConfiguration config;
  config.dataFilePath = defaultDataFilePath(defaultFolder);
  config.ppgFolder = defaultFolder;
  return config;
}

TConfiguration readConfiguration(const TIniFile& ini, const std::string& defaultFolder, TWarnings warnings) {
  TConfiguration config = defaultConfiguration(defaultFolder);
  config.useGPIB = static_cast<std::uint16_t>(readBounded(ini, "MISC", "useGPIB", 0, 0, 0xFFFF, warnings));
  config.memoryLimitMB = static_cast<std::uint64_t>(readBounded(ini, "MISC", "memoryLimitMB", 0, 0, 1LL << 40, warnings));
  config.ppgFolder = readFolder(ini, "FILE", "ppgFilePath", defaultFolder);
  config.dataFilePath = readFolder(ini, "FILE", "DataFilePath", defaultDataFilePath(defaultFolder));
  TWindowPlacement& w = config.window;
  w.left = readInt32(ini, "WINDOW", "left", w.left, warnings);
  w.top = readInt32(ini, "WINDOW", "top", w.top, warnings);
  w.width = readInt32(ini, "WINDOW", "width", w.width, warnings);
  w.height = readInt32(ini, "WINDOW", "height", w.height, warnings);
  config.editorHistory = readHistory(ini, warnings);
  config.acqStyle = readStyle(ini, "STYLE_ACQ", defaultAcqStyle(), warnings);
  config.procStyle = readStyle(ini, "STYLE_PROC", defaultProcStyle(), warnings);
  config.link = readLinkSettings(ini);
  config.gpib = readGPIBSettings(ini);
  // An unknown GPIB backend fails only when the instrument is opened; the
  // warning says at once which key holds what.
  if (auto text = ini.value("GPIB", "device"); text && warnings && !isGPIBBackend(config.gpib.device))
    warnings->push_back("nmr.ini: [GPIB] device=" + *text + " is not a GPIB device (choose " + gpibBackendChoices() +
                        ")");
  return config;
}

void writeConfiguration(TIniFile& ini, const TConfiguration& config) {
  ini.writeInteger("MISC", "useGPIB", config.useGPIB);
  if (config.memoryLimitMB > 0) ini.writeInteger("MISC", "memoryLimitMB", static_cast<long long>(config.memoryLimitMB));
  // A value with a line break would end its key and begin other ones, so
  // it is not written (the commands that take names refuse such names;
  // this keeps nmr.ini loadable whatever reached the state).
  auto plain = [](const std::string& v) { return v.find_first_of("\r\n") == std::string::npos; };
  if (plain(config.dataFilePath)) ini.writeString("FILE", "DataFilePath", config.dataFilePath);
  if (plain(config.ppgFolder)) ini.writeString("FILE", "ppgFilePath", config.ppgFolder);
  ini.writeInteger("WINDOW", "left", config.window.left);
  ini.writeInteger("WINDOW", "top", config.window.top);
  ini.writeInteger("WINDOW", "width", config.window.width);
  ini.writeInteger("WINDOW", "height", config.window.height);
  std::vector<std::string> history;
  for (const std::string& file : config.editorHistory)
    if (plain(file)) history.push_back(file);
  ini.writeInteger("HISTORY", "count", static_cast<long long>(history.size()));
  for (std::size_t i = 0; i < history.size(); ++i)
    ini.writeString("HISTORY", kHistoryKeyPrefix + std::to_string(i), history[i]);
  writeStyle(ini, "STYLE_ACQ", config.acqStyle);
  writeStyle(ini, "STYLE_PROC", config.procStyle);
  // The backends are named only where the file named them or the value is
  // not the default: a default written where the file said nothing would
  // become a choice the user never made (a later start on the virtual
  // spectrometer then takes the GPIB library instead of its own supply).
  const TLinkSettings usb;
  const TGPIBSettings gpib;
  auto chosen = [&ini](const char* section, const char* key, const std::string& value, const std::string& fallback) {
    if (value != fallback || ini.value(section, key)) ini.writeString(section, key, value);
  };
  chosen("USB", "device", config.link.device, usb.device);
  chosen("USB", "simConfig", simConfigText(config.link.simConfigFile, ini.fileName()), usb.simConfigFile);
  chosen("GPIB", "device", config.gpib.device, gpib.device);
  chosen("GPIB", "library", config.gpib.libraryName, gpib.libraryName);
}

TConfiguration loadConfiguration(const std::string& iniFileName, TIniFile& nmrIni, const std::string& defaultFolder,
                                 std::vector<std::string>* warnings) {
  nmrIni.loadFromFile(iniFileName);
  return readConfiguration(nmrIni, defaultFolder, warnings);
}

bool saveConfiguration(const TConfiguration& config, TIniFile& nmrIni, std::string* error) {
  writeConfiguration(nmrIni, config);
  std::string folder = directoryOf(nmrIni.fileName());
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      if (error) *error = "Cannot write the file \"" + nmrIni.fileName() + "\": " + ec.message();
      return false;
    }
  }
  return nmrIni.saveToFile("", error);
}

std::string dataFileName(const std::string& dataFilePath) {
  auto p = dataFilePath.find_last_of("/\\");
  if (p == std::string::npos) return dataFilePath;
  return dataFilePath.substr(p + 1);
}

std::string historyCaption(const std::string& fileName) {
  return fileNameOf(fileName) + "  (" + directoryOf(fileName) + ")";
}

std::string chooseIniFileName(const std::string& executableFolder, bool executableFolderWritable,
                              const std::string& xdgConfigHome, const std::string& home) {
  if (executableFolderWritable && !executableFolder.empty()) return withSeparator(executableFolder) + "nmr.ini";
  // Relative XDG folders are to be ignored: they would depend on where the
  // program was started.
  if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/')
    return withSeparator(xdgConfigHome) + "mirvaleNMR/nmr.ini";
  if (!home.empty()) return withSeparator(home) + ".config/mirvaleNMR/nmr.ini";
  return executableFolder.empty() ? std::string("nmr.ini") : withSeparator(executableFolder) + "nmr.ini";
}

// Whether the program keeps its files beside itself. An installed program
// (bin/ beside share/mirvaleNMR) keeps them per user even where root could
// write into bin/.
static bool programFolderUsable(const std::string& folder) {
  bool writable = !folder.empty() && ::access(folder.c_str(), W_OK) == 0;
  if (writable && ::access((withSeparator(folder) + "../share/mirvaleNMR").c_str(), F_OK) == 0) writable = false;
  return writable;
}

std::string nmrIniFileName() {
  const std::string folder = executableFolder();
  return chooseIniFileName(folder, programFolderUsable(folder), environment("XDG_CONFIG_HOME"), homeFolder());
}

std::string chooseTemporaryFIDFolder(const std::string& executableFolder, bool executableFolderWritable,
                                     const std::string& xdgCacheHome, const std::string& home) {
  if (executableFolderWritable && !executableFolder.empty()) return executableFolder;
  if (!xdgCacheHome.empty() && xdgCacheHome.front() == '/') return withSeparator(xdgCacheHome) + "mirvaleNMR";
  if (!home.empty()) return withSeparator(home) + ".cache/mirvaleNMR";
  return executableFolder;
}

std::string temporaryFIDFolder() {
  const std::string folder = executableFolder();
  return chooseTemporaryFIDFolder(folder, programFolderUsable(folder), environment("XDG_CACHE_HOME"), homeFolder());
}

std::optional<std::uint32_t> applyAcqStyle(const TPlotStyle& acqStyle, TPlotView& acqView, const TFID_2D& acqData) {
  acqView.setStyle(acqStyle);
  return redrawIndex(acqData, acqData.length_2D() == 0 ? 0 : acqData.length_2D() - 1);
}

std::optional<std::uint32_t> applyProcStyle(const TPlotStyle& procStyle, TPlotView& procView,
                                            const TFID_2D& procData) {
  procView.setStyle(procStyle);
  return redrawIndex(procData, procView.currentFID);
}

}  // namespace mirvale
