/*
 * Keeps the table of USB backends and creates the one that the settings name. readLinkSettings
 * fills a TLinkSettings from the ini file, and createUSBDriver looks its device up in the table
 * and calls that entry's create function. Name lists, help texts and the unknown-device message
 * are built from the same table, so a new entry shows up in all of them.
 */
#include "link/usbDrivers.h"

#include "common/numberText.h"
#include "common/textFile.h"
#include "link/d2xx/d2xxBackend.h"
#include "link/ftdi/ftdiBackend.h"
#include "link/sim/simBackend.h"

namespace mirvale {

namespace {

// Takes the settings, error, warnings and clock only to fit the table's function type; none of
// them is used.
std::unique_ptr<TUSBDriver> ftdi(const TLinkSettings&, std::string&, std::vector<std::string>*, TClock*) {
  return createFtdiDriver();
}

std::unique_ptr<TUSBDriver> d2xx(const TLinkSettings&, std::string&, std::vector<std::string>*, TClock*) {
  return createD2xxDriver();
}

std::unique_ptr<TUSBDriver> sim(const TLinkSettings& settings, std::string& error, std::vector<std::string>* warnings,
                                TClock* clock) {
  // Stays empty when no file is named, and readSimConfig then works from an ini without keys.
  TIniFile ini;
  // A settings file that was named describes the sample meant: measuring the
  // default sample instead would give data of something else.
  if (!settings.simConfigFile.empty() && !ini.loadFromFile(settings.simConfigFile)) {
    error = "cannot read the virtual spectrometer's settings file \"" + settings.simConfigFile + "\"";
    return nullptr;
  }
  TSimConfig config = readSimConfig(ini, warnings);
  // Applied after the file is read so that it wins. Zero counts as a given speed; only a negative
  // value leaves the file's.
  if (settings.simSpeed >= 0) config.speed = settings.simSpeed;
  return createSimDriver(config, clock);
}

}  // namespace

// Order matters: readLinkSettings takes the front entry when the device value is blank.
const std::vector<TUSBBackend>& usbBackends() {
  static const std::vector<TUSBBackend> backends = {
      {"ftdi", "the bridge through libftdi1", ftdi},
      {"d2xx", "the FTDI driver library", d2xx},
      {"sim", "the virtual spectrometer", sim},
  };
  return backends;
}

const std::vector<std::string>& usbDriverNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const TUSBBackend& b : usbBackends()) n.push_back(b.name);
    return n;
  }();
  return names;
}

std::string usbBackendChoices() { return choiceList(usbDriverNames()); }

std::string usbBackendDescriptions() {
  std::vector<std::string> items;
  for (const TUSBBackend& b : usbBackends()) items.push_back(std::string(b.name) + " (" + b.description + ")");
  return choiceList(items);
}

TLinkSettings readLinkSettings(const TIniFile& nmrIni) {
  TLinkSettings s;
  s.device = trimBlanks(nmrIni.readString("USB", "device", s.device));
  if (s.device.empty()) s.device = usbBackends().front().name;
  // Tests that the key is present, not that it has a value: a blank "device=" is recorded here
  // with the default name already filled in.
  if (nmrIni.value("USB", "device")) {
    s.deviceKey = "[USB] device in " + (nmrIni.fileName().empty() ? std::string("nmr.ini") : nmrIni.fileName());
    s.deviceAsRead = s.device;
  }
  s.simConfigFile = trimBlanks(nmrIni.readString("USB", "simConfig", ""));
  // Only a bare file name gets the ini file's folder put in front; a name with a directory part
  // stays as written, and so does any name when the ini has no file name.
  if (!s.simConfigFile.empty() && !hasDirectory(s.simConfigFile) && !nmrIni.fileName().empty()) {
    std::string folder = directoryOf(nmrIni.fileName());
    s.simConfigFile = folder + s.simConfigFile;
  }
  return s;
}

// Saves simConfigFile as it now stands, including a folder added on reading. simSpeed is not
// saved.
void writeLinkSettings(TIniFile& nmrIni, const TLinkSettings& settings) {
  nmrIni.writeString("USB", "device", settings.device);
  nmrIni.writeString("USB", "simConfig", settings.simConfigFile);
}

std::unique_ptr<TUSBDriver> createUSBDriver(const TLinkSettings& settings, std::string& error,
                                            std::vector<std::string>* warnings, TClock* clock) {
  error.clear();
  const std::string& name = settings.device;
  // The first match decides: if its create function returns null, that is the result, with no
  // other backend tried.
  for (const TUSBBackend& backend : usbBackends())
    if (equalsNoCase(name, backend.name)) return backend.create(settings, error, warnings, clock);
  // A name from nmr.ini says where it stands: a comment written after the
  // value, for one, is part of it.
  const bool fromFile = !settings.deviceKey.empty() && name == settings.deviceAsRead;
  // The key is named only while device still equals the text read from the file; a name set later
  // from elsewhere is reported without it. Example: unknown device "usb3" ([USB] device in
  // nmr.ini; choose ftdi, d2xx or sim).
  error = "unknown device \"" + name + "\" (" + (fromFile ? settings.deviceKey + "; " : std::string()) +
          "choose " + usbBackendChoices() + ")";
  return nullptr;
}

}  // namespace mirvale
