// Which GPIB backend the program uses and which library the real one
// loads: [GPIB] device=library|sim and [GPIB] library=NAME in nmr.ini, or
// --gpib-device NAME on the command line. Kept header-only so that the
// configuration file reader can hold these settings without pulling in the
// instrument link itself.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/iniFile.h"
#include "common/numberText.h"

namespace mirvale {

// The Linux GPIB library as its installation names it.
inline constexpr const char* kDefaultGpibLibrary = "libgpib.so.0";

struct TGPIBSettings {
  // "library": the GPIB library loaded at run time; "sim": the virtual
  // magnet current supply.
  std::string device = "library";
  // Handed to the system loader; a bare file name only, so that the loader's
  // own search decides where the code comes from.
  std::string libraryName = kDefaultGpibLibrary;
};

inline TGPIBSettings readGPIBSettings(const TIniFile& nmrIni) {
  TGPIBSettings s;
  s.device = trimBlanks(nmrIni.readString("GPIB", "device", s.device));
  if (s.device.empty()) s.device = TGPIBSettings().device;
  s.libraryName = trimBlanks(nmrIni.readString("GPIB", "library", s.libraryName));
  if (s.libraryName.empty()) s.libraryName = kDefaultGpibLibrary;
  return s;
}

inline void writeGPIBSettings(TIniFile& nmrIni, const TGPIBSettings& settings) {
  nmrIni.writeString("GPIB", "device", settings.device);
  nmrIni.writeString("GPIB", "library", settings.libraryName);
}

// Takes "--gpib-device NAME" out of args into settings.device. False, with
// the reason in why, when the option lacks its value.
inline bool takeGPIBDeviceOption(std::vector<std::string>& args, TGPIBSettings& settings, std::string& why) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--gpib-device") {
      rest.push_back(args[i]);
      continue;
    }
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      why = "--gpib-device takes a value";
      return false;
    }
    settings.device = args[++i];
  }
  args = std::move(rest);
  return true;
}

}  // namespace mirvale
