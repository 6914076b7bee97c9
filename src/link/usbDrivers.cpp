/*
 * Carries the backend choice from the ini file to a driver object that the caller owns. Reading
 * the settings does not check the device name; an unknown one shows up only in createUSBDriver,
 * which uses the recorded key and name to point at the file. Only the sim branch loads a second
 * settings file.
 */
#include "link/usbDrivers.h"

#include "common/numberText.h"
#include "common/textFile.h"
#include "link/d2xx/d2xxBackend.h"
#include "link/ftdi/ftdiBackend.h"
#include "link/sim/simBackend.h"

namespace mirvale {

const std::vector<std::string>& usbDriverNames() {
  static const std::vector<std::string> names = {"ftdi", "d2xx", "sim"};
  return names;
}

TLinkSettings readLinkSettings(const TIniFile& nmrIni) {
  TLinkSettings s;
  s.device = trimBlanks(nmrIni.readString("USB", "device", s.device));
  if (s.device.empty()) s.device = "ftdi";
  // Recorded after trimming and defaulting, so that createUSBDriver can compare it with the name
  // then in force.
  if (nmrIni.value("USB", "device")) {
    s.deviceKey = "[USB] device in " + (nmrIni.fileName().empty() ? std::string("nmr.ini") : nmrIni.fileName());
    s.deviceAsRead = s.device;
  }
  s.simConfigFile = trimBlanks(nmrIni.readString("USB", "simConfig", ""));
  // Only a bare file name gets the ini file's folder; one with a directory stays as written.
  if (!s.simConfigFile.empty() && !hasDirectory(s.simConfigFile) && !nmrIni.fileName().empty()) {
    std::string folder = directoryOf(nmrIni.fileName());
    s.simConfigFile = folder + s.simConfigFile;
  }
  return s;
}

void writeLinkSettings(TIniFile& nmrIni, const TLinkSettings& settings) {
  nmrIni.writeString("USB", "device", settings.device);
  // A bare name completed on reading is written back with its folder.
  nmrIni.writeString("USB", "simConfig", settings.simConfigFile);
}

std::unique_ptr<TUSBDriver> createUSBDriver(const TLinkSettings& settings, std::string& error,
                                            std::vector<std::string>* warnings, TClock* clock) {
  error.clear();
  const std::string& name = settings.device;
  if (equalsNoCase(name, "ftdi")) return createFtdiDriver();
  if (equalsNoCase(name, "d2xx")) return createD2xxDriver();
  if (equalsNoCase(name, "sim")) {
    TIniFile ini;
    // The load comes before the test of warnings, so it runs even when the caller passes no list.
    if (!settings.simConfigFile.empty() && !ini.loadFromFile(settings.simConfigFile) && warnings)
      warnings->push_back("virtual spectrometer: cannot read \"" + settings.simConfigFile +
                          "\"; every setting at its default");
    TSimConfig config = readSimConfig(ini, warnings);
    // Zero also overrides the file's speed.
    if (settings.simSpeed >= 0) config.speed = settings.simSpeed;
    return createSimDriver(config, clock);
  }
  // A name from nmr.ini says where it stands: a comment written after the
  // value, for one, is part of it.
  const bool fromFile = !settings.deviceKey.empty() && name == settings.deviceAsRead;
  // If the file gave "foo" and the device was later set to "bar", the names differ and the key is
  // left out.
  error = "unknown device \"" + name + "\" (" + (fromFile ? settings.deviceKey + "; " : std::string()) +
          "choose ftdi, d2xx or sim)";
  return nullptr;
}

}  // namespace mirvale
