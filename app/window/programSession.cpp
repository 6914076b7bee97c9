#include "window/programSession.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "common/clock.h"
#include "common/numberText.h"
#include "experiment/queue/jobQueue.h"
#include "experiment/acquisition/mainController.h"
#include "experiment/workspace/ppgWorkspace.h"
#include "gpib/GPIB.h"
#include "gpib/gpibDrivers.h"
#include "link/modifiedD2XXUnit.h"
#include "process/memoryBudget.h"
#include "window/acqPlotWidget.h"
#include "window/acquisitionPages.h"
#include "window/dataProcessCommands.h"
#include "window/dataProcessPage.h"
#include "window/gpibPage.h"
#include "window/mainWindow.h"
#include "window/qtDispatcher.h"
#include "window/styleSettingForm.h"
#include "window/workspacePages.h"
#include "commandLine.h"

#ifndef MIRVALE_EXAMPLES_DIR
#define MIRVALE_EXAMPLES_DIR "examples"
#endif

namespace mirvale {

namespace {

// The window's top strip (its title bar) must show on a screen over at
// least this width, or the operator can neither see nor move the window.
constexpr int kVisibleTitlePx = 100;
constexpr int kTitleStripPx = 30;
// Coordinates beyond this are no place on any screen (and would overflow
// the rectangle sums).
constexpr std::int32_t kFarPx = 1000000;

// The place nmr.ini gives, unless it would hide the window (a screen gone
// since, a hand-edited file): then the default place on the primary
// screen, moved in so that the window starts on it. A size that is no size
// takes the default; a size larger than the screen the window comes up on
// is made to fit its available area, and the window is moved inside it, so
// that every control is within reach.
TWindowPlacement visiblePlacement(TWindowPlacement w) {
  const TWindowPlacement byDefault;
  if (w.width <= 0 || w.height <= 0 || w.width > kFarPx || w.height > kFarPx) {
    w.width = byDefault.width;
    w.height = byDefault.height;
  }
  const QRect strip(std::clamp(w.left, -kFarPx, kFarPx), std::clamp(w.top, -kFarPx, kFarPx), w.width, kTitleStripPx);
  const QScreen* home = nullptr;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect seen = strip.intersected(screen->availableGeometry());
    if (seen.width() >= std::min(kVisibleTitlePx, w.width) && seen.height() > 0) {
      home = screen;
      break;
    }
  }
  const bool seen = home != nullptr;
  if (!home) home = QGuiApplication::primaryScreen();
  if (!home) return w;
  const QRect area = home->availableGeometry();
  // The frame's title bar takes its strip above the client height.
  w.width = std::min(w.width, area.width());
  w.height = std::min(w.height, std::max(1, area.height() - kTitleStripPx));
  if (!seen) {
    w.left = area.left() + std::clamp(area.width() - w.width, 0, byDefault.left);
    w.top = area.top() + std::clamp(area.height() - w.height, 0, byDefault.top);
    return w;
  }
  w.left = std::clamp(w.left, area.left(), area.left() + area.width() - w.width);
  w.top = std::clamp(w.top, area.top(), std::max(area.top(), area.top() + area.height() - w.height - kTitleStripPx));
  return w;
}

const char* kDemoProgram = "onepulse.ppg";
const char* kDemoSample = "demo.ini";

}  // namespace

namespace {

// Every option of the program, with its meaning and default; the help is
// made from it.
std::unique_ptr<CLI::App> programParser(TProgramOptions& o, TLinkOptionText& link) {
  auto app = newProgramParser(
      "mirvaleNMR",
      "The desktop console of a small pulsed NMR spectrometer: pulse programs, runs on the instruments or on the "
      "virtual spectrometer, and processing of the signals.",
      {"mirvaleNMR [OPTIONS]", "mirvaleNMR --help | --version"});
  app->add_flag("-V,--version", o.version, "The version (and the git commit of a build from a clone)");
  addDeviceOptions(*app, link, "[USB] device of nmr.ini, else ftdi; sim with --demo and --tour",
                   "[USB] simConfig of nmr.ini; the demonstration's sample with --demo and --tour");
  addValue(*app, "--open", o.openFile, "Opens a pulse program in the editor", "FILE", "an empty editor");
  app->add_flag("--demo", o.demo,
                "The virtual spectrometer with the phase-cycled one-pulse example compiled and transferred: press "
                "Run");
  addSpeedOption(*app, link, "The virtual spectrometer runs X times faster than real time, 0 as fast as the host goes",
                 "the settings file's, else 1");
  addGpibDeviceOption(*app, link,
                      "[GPIB] device of nmr.ini, else library; sim on the virtual spectrometer unless nmr.ini names "
                      "one");
  addValue(*app, "--ini", o.iniFile, "Reads and writes this configuration file instead of nmr.ini", "FILE",
           "nmr.ini beside the program when that folder is writable and the program is not installed, else "
           "$XDG_CONFIG_HOME/mirvaleNMR/nmr.ini or ~/.config/mirvaleNMR/nmr.ini");
  addValue(*app, "--tour", o.tourDir,
           "Writes a picture of every page into DIR after running the demonstration once, then exits", "DIR");
  return app;
}

// Qt's own options ("-platform offscreen", "-style=fusion") are Qt's to
// read; they are taken out before the program's options are parsed.
std::vector<std::string> withoutQtOptions(const std::vector<std::string>& args) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool qt = a.rfind("-platform", 0) == 0 || a.rfind("-style", 0) == 0;
    if (!qt) {
      rest.push_back(a);
      continue;
    }
    if (a.find('=') == std::string::npos && i + 1 < args.size()) ++i;
  }
  return rest;
}

}  // namespace

std::string programUsage() {
  TProgramOptions o;
  TLinkOptionText link;
  return programParser(o, link)->help();
}


std::string examplesFolder() {
  // An installed program finds them under share/ beside its bin/; a build
  // in the source tree uses the tree's.
  const QString installed = QCoreApplication::applicationDirPath() + "/../share/mirvaleNMR/examples";
  if (QCoreApplication::instance() && QDir(installed).exists()) return QDir(installed).canonicalPath().toStdString();
  return MIRVALE_EXAMPLES_DIR;
}

bool parseProgramOptions(const std::vector<std::string>& args, TProgramOptions& o, std::string& error) {
  TLinkOptionText link;
  auto app = programParser(o, link);
  // Other words are left to Qt, as its own options' values are.
  std::vector<std::string> others;
  error = parseArguments(*app, withoutQtOptions(args), o.help, &others);
  if (error.empty()) error = takeLinkOptions(*app, link, {&o.device, &o.simConfig, &o.speed, &o.gpibDevice});
  if (!error.empty()) return false;
  // The demonstration and the tour run on the virtual spectrometer unless
  // a device is named.
  if ((o.demo || !o.tourDir.empty()) && o.device.empty()) o.device = "sim";
  return true;
}

TProgramSession::TProgramSession(TProgramOptions options) : FOptions(std::move(options)) {}

TProgramSession::TProgramSession(TProgramOptions options, std::unique_ptr<TUSBDriver> driver,
                                 std::unique_ptr<TClock> clock)
    : FOptions(std::move(options)), FClock(std::move(clock)), FDriver(std::move(driver)) {}

TProgramSession::~TProgramSession() {
  // Workers waiting for the main thread are let go first, then stopped.
  if (FDispatcher) FDispatcher->shutdown();
  if (FWindow) FWindow->closeRequested = nullptr;
  if (FWindow) FWindow->releasePages();
  FQueue.reset();
  FWorkspace.reset();
  FController.reset();
  FGPIBLink.reset();
  FGPIBLibrary.reset();
  if (FLink) FLink->closeUSBDevices();
  FLink.reset();
  FDriver.reset();
  FDispatcher.reset();
  FWindow.reset();
}

bool TProgramSession::start(std::string& error) {
  FIniFileName = FOptions.iniFile;
  // A tour leaves the user's configuration alone and shows the defaults.
  if (FIniFileName.empty() && !FOptions.tourDir.empty()) FIniFileName = FOptions.tourDir + "/nmr.ini";
  if (FIniFileName.empty()) FIniFileName = nmrIniFileName();
  std::vector<std::string> warnings;
  FConfig = loadConfiguration(FIniFileName, FNmrIni, defaultDataFolder(), &warnings);
  // Data-process operations refuse what would exceed this, naming the size.
  setMemoryLimitBytes(FConfig.memoryLimitMB * 1000000);
  FLinkAsRead = FConfig.link;
  FGPIBAsRead = FConfig.gpib;
  if (!FOptions.device.empty()) FConfig.link.device = FOptions.device;
  if (!FOptions.simConfig.empty()) FConfig.link.simConfigFile = FOptions.simConfig;
  // The demonstration's sample unless another is named.
  if ((FOptions.demo || !FOptions.tourDir.empty()) && FOptions.simConfig.empty() && FOptions.device == "sim")
    FConfig.link.simConfigFile = examplesFolder() + "/" + kDemoSample;
  // --speed wins over the virtual spectrometer's settings file.
  FConfig.link.simSpeed = FOptions.speed;

  if (!FDriver) {
    if (FOptions.speed >= 0) FClock = std::make_unique<TScaledClock>(FOptions.speed);
    FDriver = createUSBDriver(FConfig.link, error, &warnings, FClock.get());
    if (!FDriver) return false;
  }
  if (FOptions.speed >= 0 && !FDriver->simulated()) {
    error = "--speed applies to the virtual spectrometer only";
    return false;
  }
  if (!FClock) FClock = std::make_unique<TSystemClock>();

  FWindow = std::make_unique<TMainWindow>();
  FDispatcher = std::make_unique<TQtDispatcher>(*FClock);
  FLink = std::make_unique<TUSBLink>(*FDriver, *FWindow);
  FController = std::make_unique<TMainController>(*FWindow, *FLink, *FDispatcher, *FClock);
  FWorkspace = std::make_unique<TWorkspaceController>(*FWindow, *FController);
  FWindow->attach(*FController, *FWorkspace, FDriver->simulated());
  FQueue = std::make_unique<TJobQueue>(*FController, *FDispatcher);
  FWindow->attachExperiments(*FQueue);
  FWindow->closeRequested = [this] { return shutDown(); };

  const TWindowPlacement w = visiblePlacement(FConfig.window);
  if (FOptions.tourDir.empty()) {
    FWindow->move(w.left, w.top);
    FWindow->resize(w.width, w.height);
  } else {
    FWindow->resize(TWindowPlacement{}.width, TWindowPlacement{}.height);
  }
  attachGPIB(warnings);
  for (const std::string& warning : warnings) FController->logInformation(warning);
  FWorkspace->startUp(FConfig);
  FController->startUp(FConfig);
  if (FConfig.useGPIB != 1) FWindow->removeGPIBPage();
  if (!FOptions.openFile.empty()) FWorkspace->loadPulseProgram(FOptions.openFile);
  return true;
}

void TProgramSession::attachGPIB(std::vector<std::string>& warnings) {
  TGPIBSettings settings = FConfig.gpib;
  // The virtual spectrometer comes with the virtual magnet supply unless
  // nmr.ini names a GPIB backend.
  if (FDriver->simulated() && !FNmrIni.value("GPIB", "device")) settings.device = "sim";
  if (!FOptions.gpibDevice.empty()) settings.device = FOptions.gpibDevice;
  // A tour shows the GPIB page too, on the virtual supply.
  if (!FOptions.tourDir.empty() && FDriver->simulated()) {
    FConfig.useGPIB = 1;
    settings.device = "sim";
  }
  // The backend is loaded whether or not the instrument is used; a link
  // without one reports in its terminal that it is unavailable.
  std::string error;
  FGPIBLibrary = createGPIBLibrary(settings, error);
  if (!error.empty() && FConfig.useGPIB == 1) warnings.push_back(error);
  TGPIBPage* page = FWindow->gpibPage();
  FGPIBLink = std::make_unique<TGPIBLink>(FGPIBLibrary.get(), page->controller());
  page->controller().attach(FGPIBLink.get());
  FController->setGPIBLink(FGPIBLink.get());
}

bool TProgramSession::loadDemonstration() {
  const std::string program = examplesFolder() + "/" + kDemoProgram;
  if (!FWorkspace->loadPulseProgram(program)) return false;
  FWorkspace->compileAndTransferProgram();
  if (!FController->state().ppgCompiled) return false;
  FWindow->showPageNamed("NMR");
  // The transfer goes out in steps of the event loop; Run follows it.
  return FController->busy() || FController->control(TControlId::runStopButton).enabled;
}

bool TProgramSession::shutDown() {
  if (FShutDown) return true;
  if (FShutDownAsking) return false;
  // The window's outer place and size go into nmr.ini.
  const QRect outer = FWindow->frameGeometry();
  FConfig.window = {outer.left(), outer.top(), FWindow->width(), FWindow->height()};
  FConfig.link = FLinkAsRead;
  FConfig.gpib = FGPIBAsRead;
  FWorkspace->shutDown(FConfig);
  // The question (a run under way) is answered later: the window stays
  // open now and closes from the answer when the operator agreed.
  auto deciding = std::make_shared<bool>(true);
  FShutDownAsking = true;
  FController->shutDown(FConfig, FNmrIni, [this, deciding](TMainController::TShutdown result) {
    FShutDownAsking = false;
    if (result == TMainController::TShutdown::cancelled || FShutDown) return;
    FShutDown = true;
    // Answered later: the window closes now.
    if (!*deciding) QTimer::singleShot(0, FWindow.get(), [this] { FWindow->close(); });
  });
  *deciding = false;
  return FShutDown;
}

namespace {

// Runs the event loop until done() holds or limitMs have passed.
bool waitFor(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > limitMs) return false;
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// Brings every tab page that holds w to the front, outermost last; returns
// the tab sets changed with the index each showed before.
std::vector<std::pair<QTabWidget*, int>> bringToFront(QWidget* w) {
  std::vector<std::pair<QTabWidget*, int>> changed;
  for (QWidget* child = w; child; child = child->parentWidget()) {
    QWidget* stack = child->parentWidget();
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs || tabs->indexOf(child) < 0 || tabs->currentWidget() == child) continue;
    changed.emplace_back(tabs, tabs->currentIndex());
    tabs->setCurrentWidget(child);
  }
  return changed;
}

QString fileStem(const QString& caption) {
  QString s;
  for (QChar c : caption) s += c.isLetterOrNumber() ? c.toLower() : QChar('_');
  while (s.contains("__")) s.replace("__", "_");
  if (s.endsWith('_')) s.chop(1);
  return s;
}

}  // namespace

int TProgramSession::writeTour(const std::string& dir, std::string& error) {
  QDir().mkpath(QString::fromStdString(dir));
  FWindow->messageHook = [this](const std::string& text) { FController->logInformation(text); };
  FWindow->questionHook = [](const std::string&) { return false; };
  FWindow->fileHook = [](TWorkspaceDialog, const std::string&, const std::string&) { return std::string(); };
  FWindow->show();
  if (!loadDemonstration()) {
    error = "the demonstration did not compile and transfer";
    return -1;
  }
  if (!FController->run().startRun() || !waitFor([this] { return !FController->run().runActive() && !FController->busy(); }, 120000)) {
    error = "the demonstration did not run to its end";
    return -1;
  }
  // The pages show what they do: channel 1's compiled lines, a template
  // expanded over two rows of parameters.
  FWorkspace->showCompiledChannel(0);
  FController->variables().select(0);
  FWorkspace->editModulationParameters({"5u 80", "10u 60"});
  FWorkspace->editModulationSequence("pulse(%1; TX, A1(%2))");
  FWorkspace->mapModulation();
  FWindow->showAll();
  // The process page shows the acquired FID as a spectrum with its list.
  if (TDataProcessPage* process = FWindow->dataProcessPage()) {
    process->controller().getCurrentFID(*FController->state().acqData);
    process->controller().applyOperation(TProcessMode::FFT, {});
    // A cursor on the peak shows the read-out above the spectrum and in
    // "Return values".
    const TFID_2D& spectrum = process->controller().procData();
    if (spectrum.length_2D() > 0 && spectrum.al() > 1 && process->plot()->onLeftClick) {
      const TPlotView& view = process->controller().procView();
      const int w = process->plot()->width() - view.lMargin - view.rMargin;
      const auto peak = static_cast<double>(spectrum.FID(0).abs.AbsMaxPoint(0, static_cast<int>(spectrum.al()) - 1));
      const int x = view.lMargin + static_cast<int>(peak * w / (spectrum.al() - 1));
      // The spectrum tools: the peaks marked, and a region around the
      // largest picked with two clicks, with its running integral.
      TDataProcessCommands& tools = process->commandTabs()->commands();
      tools.pickPeaks();
      tools.setChecked(TProcessCommandId::integralCheckBox, true);
      process->plot()->onLeftClick(x - w / 40, process->plot()->width());
      process->plot()->onLeftClick(x + w / 40, process->plot()->width());
      tools.setChecked(TProcessCommandId::integralCheckBox, false);
      process->plot()->onLeftClick(x, process->plot()->width());
    }
    process->plot()->renderNow();
  }
  // The GPIB terminal shows a command typed to the virtual supply.
  if (TGPIBPage* gpib = FWindow->gpibPage())
    for (char key : std::string("*idn?\r")) gpib->controller().typeToTerminal(key);
  // A cursor on the FID shows its read-out in the pictures.
  TNMRPage* nmr = FWindow->nmrPage();
  FController->plot().placeCursor(nmr->plot()->width() / 5, nmr->plot()->width());
  waitFor([] { return false; }, 100);
  nmr->plot()->renderNow();
  int written = 0;
  QTabWidget* pages = FWindow->pages();
  auto shoot = [&](const QString& name) {
    QApplication::processEvents();
    const QString file = QString::fromStdString(dir) + "/" + QString("%1").arg(written + 1, 2, 10, QChar('0')) +
                         "_" + name + ".png";
    if (FWindow->grab().save(file, "PNG")) ++written;
  };
  for (int p = 0; p < pages->count(); ++p) {
    pages->setCurrentIndex(p);
    const QString page = fileStem(pages->tabText(p));
    const QList<QTabWidget*> inner = pages->widget(p)->findChildren<QTabWidget*>();
    if (inner.isEmpty()) {
      shoot(page);
      continue;
    }
    // Every tab of the page's tab sets, the others at their first tab; a
    // tab set inside another's page has that page brought to the front.
    for (QTabWidget* tabs : inner) {
      const auto outer = bringToFront(tabs);
      for (int t = 0; t < tabs->count(); ++t) {
        tabs->setCurrentIndex(t);
        const QString set = inner.size() > 1 ? fileStem(tabs->objectName()) + "_" : QString();
        shoot(page + "_" + set + fileStem(tabs->tabText(t)));
      }
      tabs->setCurrentIndex(0);
      for (const auto& [holder, index] : outer) holder->setCurrentIndex(index);
    }
  }
  // The style settings, opened as each "Style setting" button opens them.
  if (TStyleSettingForm* style = FWindow->styleSettingForm()) {
    for (bool process : {false, true}) {
      style->showFor(process);
      QApplication::processEvents();
      const QString file = QString::fromStdString(dir) + "/" +
                           QString("%1").arg(written + 1, 2, 10, QChar('0')) + "_style_settings_" +
                           (process ? "process" : "acquisition") + ".png";
      if (style->grab().save(file, "PNG")) ++written;
    }
    style->accept();
  }
  return written;
}

}  // namespace mirvale
