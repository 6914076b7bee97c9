// mirvale devices / mirvale talk: the spectrometer link from the command
// line. Both go through the same device access and driver interface as the
// desktop program, so what they show is what the program would see.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "commands.h"
#include "terminalView.h"
#include "experiment/configuration.h"
#include "common/clock.h"
#include "common/iniFile.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "link/modifiedD2XXUnit.h"
#include "link/usbDrivers.h"

namespace mirvale {

namespace {

// The host waits this long after a line before it collects the answer, as
// the receiver terminal does.
constexpr int kAnswerWaitMs = 50;

struct TLinkOptions {
  TLinkSettings settings;
  std::vector<std::string> rest;
};

// Reads --device NAME and --sim-config FILE; false (with the reason in
// `why`) for a usage error.
bool parseLinkOptions(const std::vector<std::string>& args, TLinkOptions& o, std::string& why) {
  TIniFile nmrIni;
  nmrIni.loadFromFile(nmrIniFileName());
  o.settings = readLinkSettings(nmrIni);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--device" || a == "--sim-config") {
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        why = a + " takes a value";
        return false;
      }
      if (a == "--device") {
        o.settings.device = args[++i];
      } else {
        o.settings.simConfigFile = args[++i];
      }
      continue;
    }
    o.rest.push_back(a);
  }
  return true;
}

// The first line of every link command says what is on the other end, so
// simulated data are never taken for measured ones.
std::unique_ptr<TUSBDriver> openDriver(const char* command, const TLinkOptions& o, std::ostream& out,
                                       std::ostream& err) {
  std::string error;
  std::vector<std::string> warnings;
  auto driver = createUSBDriver(o.settings, error, &warnings);
  if (!driver) {
    err << "mirvale " << command << ": " << error << "\n";
    return nullptr;
  }
  out << "Device: " << driver->name() << " (" << driver->summary() << ")\n";
  for (const std::string& w : warnings) err << w << "\n";
  if (!driver->unavailableReason().empty()) out << driver->unavailableReason() << "; no devices listed\n";
  return driver;
}

}  // namespace

int devicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TLinkOptions o;
  std::string why;
  if (!parseLinkOptions(args, o, why) || !o.rest.empty()) {
    err << "mirvale devices: " << (why.empty() ? "unexpected argument \"" + o.rest.front() + "\"" : why) << "\n";
    return 2;
  }
  auto driver = openDriver("devices", o, out, err);
  if (!driver) return 2;
  TStreamLinkMessages messages(err);
  TUSBLink link(*driver, messages);
  TFTStatus status = link.GetFTDeviceCount();
  reportFTError(messages, "GetFTDeviceCount", status);
  if (status != ftOk) return 1;
  std::uint32_t count = link.deviceCount();
  out << count << (count == 1 ? " device" : " devices") << "\n";
  int result = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    TFTStatus s = link.GetFTDeviceDescription(i);
    if (s != ftOk) {
      reportFTError(messages, "GetFTDeviceDescription", s);
      result = 1;
      continue;
    }
    out << i << ": " << link.description() << "\n";
  }
  return result;
}

int talkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TLinkOptions o;
  std::string why;
  if (!parseLinkOptions(args, o, why)) {
    err << "mirvale talk: " << why << "\n";
    return 2;
  }
  if (o.rest.empty() || (o.rest[0] != "ppg" && o.rest[0] != "rcvr")) {
    err << "mirvale talk: say ppg or rcvr, then the lines to send\n";
    return 2;
  }
  bool receiver = o.rest[0] == "rcvr";
  std::vector<std::string> lines(o.rest.begin() + 1, o.rest.end());
  if (lines.empty()) {
    err << "mirvale talk: no line to send\n";
    return 2;
  }
  auto driver = openDriver("talk", o, out, err);
  if (!driver) return 2;
  TStreamLinkMessages messages(err);
  TUSBLink link(*driver, messages);
  if (!link.openUSBDevices()) return 1;
  TFTHandle handle = receiver ? link.rcvrHandle() : link.ppgHandle();
  TClock& clock = systemClock();
  for (const std::string& typed : lines) {
    // As at the terminals: a sequence or an acquisition is started only by
    // the run controller, never by a typed line.
    if (toUpperAscii(trimBlanks(typed)) == "G") {
      out << (receiver ? "Please click the RUN button to start acquisition."
                       : "Please click the RUN button to start PPG.")
          << "\n";
      continue;
    }
    // The receiver takes upper-case letters; the programmer gets what was
    // typed. One byte per write, then CR.
    std::string text = receiver ? toUpperAscii(typed) : typed;
    out << "> " << text << "\n";
    for (char c : text) writeBytes(link.driver(), handle, std::string_view(&c, 1));
    writeBytes(link.driver(), handle, "\r");
    clock.sleepMs(kAnswerWaitMs);
    printReceived(readWaiting(link.driver(), handle), out);
  }
  link.closeUSBDevices();
  return 0;
}

}  // namespace mirvale
