// mirvale devices / mirvale talk: the spectrometer link from the command
// line. Both go through the same device access and driver interface as the
// desktop program, so what they show is what the program would see.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "commandLine.h"
#include "commands.h"
#include "terminalView.h"
#include "experiment/configuration/configuration.h"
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
  TLinkOptionText text;
};

// --device NAME and --sim-config FILE, over the link settings of nmr.ini.
void addLinkOptions(CLI::App& app, TLinkOptions& o) { addDeviceOptions(app, o.text); }

// False (with the reason in `why`) for an empty value.
bool applyLinkOptions(const CLI::App& app, TLinkOptions& o, std::string& why) {
  TIniFile nmrIni;
  nmrIni.loadFromFile(nmrIniFileName());
  o.settings = readLinkSettings(nmrIni);
  why = takeLinkOptions(app, o.text, {&o.settings.device, &o.settings.simConfigFile});
  return why.empty();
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
  auto app = newCommandParser("devices", "Lists the devices the USB backend finds, with their descriptions.",
                              {"mirvale devices [--device NAME] [--sim-config FILE]"});
  addLinkOptions(*app, o);
  if (int status = parseCommandLine(*app, args, out, err); status >= 0) return status;
  std::string why;
  if (!applyLinkOptions(*app, o, why)) return usageError(err, "mirvale devices", why);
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
  std::string target;
  std::vector<std::string> lines;
  auto app = newCommandParser("talk",
                              "Sends lines to the pulse programmer (ppg) or the receiver (rcvr) as their terminals "
                              "do, and prints what comes back.",
                              {"mirvale talk (ppg|rcvr) LINE... [--device NAME] [--sim-config FILE]"});
  app->add_option("TARGET", target, "ppg (USB channel A) or rcvr (USB channel B)");
  app->add_option("LINE", lines, "Lines to send, each followed by CR; \"G\" is never sent")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  addLinkOptions(*app, o);
  if (int status = parseCommandLine(*app, args, out, err); status >= 0) return status;
  std::string why;
  if (!applyLinkOptions(*app, o, why)) return usageError(err, "mirvale talk", why);
  if (target != "ppg" && target != "rcvr") return usageError(err, "mirvale talk", "say ppg or rcvr, then the lines to send");
  if (lines.empty()) return usageError(err, "mirvale talk", "no line to send");
  const bool receiver = target == "rcvr";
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
    if (const TFTStatus status = writeTypedLine(link.driver(), handle, text); status != ftOk) {
      err << "mirvale talk: failed to write to " << (receiver ? "USB B" : "USB A") << ftErrorText(status) << "\n";
      link.closeUSBDevices();
      return 1;
    }
    clock.sleepMs(kAnswerWaitMs);
    printReceived(readWaiting(link.driver(), handle), out);
  }
  link.closeUSBDevices();
  return 0;
}

}  // namespace mirvale
