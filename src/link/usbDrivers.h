// Choosing the USB backend by name at run time. All backends are always
// built; the name comes from nmr.ini ([USB] device=ftdi|d2xx|sim, default
// the real bridge through libftdi1) or from --device NAME.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/iniFile.h"
#include "link/usbDriver.h"

namespace mirvale {

struct TLinkSettings;

// One USB backend as the program offers it: the name it is chosen by, what
// it is (for the help texts) and how it is made. The virtual spectrometer
// is registered exactly like the real bridges. `create` hands its problems
// with the settings' values to warnings (which may be null) and the
// defaults stand in; a settings file it cannot read gives null with `error`.
struct TUSBBackend {
  const char* name;
  const char* description;
  std::unique_ptr<TUSBDriver> (*create)(const TLinkSettings& settings, std::string& error,
                                        std::vector<std::string>* warnings, TClock* clock);
};

// Every backend, the default first: the one table the option parsers, the
// help, the error texts and the completion script read.
const std::vector<TUSBBackend>& usbBackends();
// The names a backend is chosen by, the default first.
const std::vector<std::string>& usbDriverNames();
// "ftdi, d2xx or sim".
std::string usbBackendChoices();
// "ftdi (the bridge through libftdi1), d2xx (...) or sim (...)".
std::string usbBackendDescriptions();

struct TLinkSettings {
  std::string device = "ftdi";
  // The virtual spectrometer's settings file; empty: every key at its
  // default. A relative name is taken from the folder of nmr.ini.
  std::string simConfigFile;
  // Where the device name was read ("[USB] device in FILE") and the name
  // as read there, so that an unknown name read from the file is reported
  // with its key; empty when no file gave it.
  std::string deviceKey, deviceAsRead;
  // The virtual spectrometer's speed given on the command line, which wins
  // over the settings file's; below 0: the file's.
  double simSpeed = -1;
};

// [USB] device and [USB] simConfig of nmr.ini.
TLinkSettings readLinkSettings(const TIniFile& nmrIni);
void writeLinkSettings(TIniFile& nmrIni, const TLinkSettings& settings);

// Creates the backend of that name (compared without regard to case). For
// "sim" the settings file is read; problems with its values are appended to
// warnings and the defaults stand in. An unknown name, or a settings file
// that was named and cannot be read, gives null and says why in `error`. clock is handed to the virtual spectrometer (null: its own clock
// at the configured speed).
std::unique_ptr<TUSBDriver> createUSBDriver(const TLinkSettings& settings, std::string& error,
                                            std::vector<std::string>* warnings = nullptr, TClock* clock = nullptr);

}  // namespace mirvale
