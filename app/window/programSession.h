// The desktop program as a whole: its options, the objects that live as
// long as the main window (link, dispatcher, controllers, window) in the
// order they need each other, the start-up from nmr.ini and the shutdown
// that writes it back. main() and the window tests both build one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/iniFile.h"
#include "experiment/configuration/configuration.h"
#include "link/usbDrivers.h"

namespace mirvale {

class TClock;
class TUSBDriver;
class TUSBLink;
class TQtDispatcher;
class TMainController;
class TWorkspaceController;
class TMainWindow;
class TJobQueue;
class TGPIBLibrary;
class TGPIBLink;

struct TProgramOptions {
  bool help = false;
  // --version: the version, and the git commit of a build from a clone.
  bool version = false;
  // --device and --sim-config: the USB backend instead of nmr.ini's.
  std::string device;
  std::string simConfig;
  // --open FILE: a pulse program in the editor.
  std::string openFile;
  // --demo: the virtual spectrometer with the phase-cycled one-pulse
  // example compiled and transferred.
  bool demo = false;
  // --tour DIR: pictures of every page after running the demonstration.
  std::string tourDir;
  // --ini FILE: the configuration file instead of the usual nmr.ini.
  std::string iniFile;
  // --speed X: the virtual spectrometer runs X times faster than real time.
  double speed = -1;
  // --gpib-device NAME: the GPIB backend instead of nmr.ini's.
  std::string gpibDevice;
};

// The options; false with the reason when they do not parse.
bool parseProgramOptions(const std::vector<std::string>& args, TProgramOptions& options, std::string& error);
std::string programUsage();
// The folder of the examples that come with the program.
std::string examplesFolder();

class TProgramSession {
 public:
  explicit TProgramSession(TProgramOptions options);
  // With a backend and clock made by the caller (tests record what the
  // host writes); the clock is the one the backend runs on.
  TProgramSession(TProgramOptions options, std::unique_ptr<TUSBDriver> driver, std::unique_ptr<TClock> clock);
  ~TProgramSession();
  TProgramSession(const TProgramSession&) = delete;
  TProgramSession& operator=(const TProgramSession&) = delete;

  // Reads nmr.ini, opens the link, builds the window and runs the start-up
  // sequence; false with the reason when the backend cannot be made.
  bool start(std::string& error);
  // Opens, compiles and transfers the one-pulse example; false when it did
  // not compile or transfer.
  bool loadDemonstration();
  // The shutdown when the window is to close: true lets it close. A normal
  // exit writes nmr.ini.
  bool shutDown();
  // Writes a PNG of every page and tab into dir after the demonstration
  // ran once; returns the number written, -1 on failure (error says why).
  int writeTour(const std::string& dir, std::string& error);

  TMainWindow& window() { return *FWindow; }
  TMainController& controller() { return *FController; }
  TWorkspaceController& workspace() { return *FWorkspace; }
  TJobQueue& jobQueue() { return *FQueue; }
  TUSBDriver& driver() { return *FDriver; }
  TGPIBLink& gpibLink() { return *FGPIBLink; }
  const std::string& iniFileName() const { return FIniFileName; }

 private:
  // The GPIB backend made from nmr.ini and the options, its link handed to
  // the terminal page and to the controller.
  void attachGPIB(std::vector<std::string>& warnings);

  TProgramOptions FOptions;
  std::string FIniFileName;
  TIniFile FNmrIni;
  TConfiguration FConfig;
  // The backends as nmr.ini gave them, before the command line's options,
  // which hold for this run only: they are what an exit writes back.
  TLinkSettings FLinkAsRead;
  TGPIBSettings FGPIBAsRead;
  std::unique_ptr<TMainWindow> FWindow;
  std::unique_ptr<TClock> FClock;
  std::unique_ptr<TUSBDriver> FDriver;
  std::unique_ptr<TUSBLink> FLink;
  std::unique_ptr<TQtDispatcher> FDispatcher;
  std::unique_ptr<TMainController> FController;
  std::unique_ptr<TWorkspaceController> FWorkspace;
  std::unique_ptr<TJobQueue> FQueue;
  // The GPIB instrument: its backend and the link the terminal page and
  // the magnet current use.
  std::unique_ptr<TGPIBLibrary> FGPIBLibrary;
  std::unique_ptr<TGPIBLink> FGPIBLink;
  bool FShutDown = false;
  // A question of the shutdown is open; another close request waits for it.
  bool FShutDownAsking = false;
};

}  // namespace mirvale
