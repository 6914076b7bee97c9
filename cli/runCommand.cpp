// mirvale run: one acquisition (or arrayed acquisition) from the command
// line. The program is compiled, transferred and run through the same
// controller commands the window's buttons call, so a run here is a run
// there; the terminal shows the counters and the information log, and the
// data pair is written as the window's Save writes it.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <memory>

#include "commands.h"
#include "terminalView.h"
#include "experiment/configuration.h"
#include "common/clock.h"
#include "common/dispatcher.h"
#include "common/iniFile.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "data/dataFiles.h"
#include "experiment/jobQueue.h"
#include "experiment/mainController.h"
#include "link/usbDrivers.h"

namespace mirvale {

namespace {

const char* kRunUsage =
    "usage: mirvale run PROGRAM [--device NAME] [--sim-config FILE] [--data DIR] [--set VAR=VALUE]...\n"
    "         [--linear VAR=INITIAL,INCREMENT,LENGTH]... [--random VAR=V1,V2,...]... [--step N]\n"
    "         [--scans-per-sequence N] [--nst N] [--acq-phase DEG] [--filter off|auto|FC] [--text] [--speed X]\n"
    "         [--overwrite]\n"
    "       mirvale run EXPERIMENT.exp [EXPERIMENT.exp ...] [--device NAME] [--sim-config FILE] [--interval SECONDS]\n"
    "         [--speed X]\n";

std::atomic<bool> gInterrupted{false};

extern "C" void onInterrupt(int) { gInterrupted = true; }

struct TNamedValue {
  std::string name;
  std::string value;
};

struct TRunOptions {
  std::string program;
  TLinkSettings link;
  std::string dataDir;
  std::vector<TNamedValue> sets, linears, randoms;
  int step = 1, scansPerSequence = 1, nst = 1;
  std::string acqPhase;
  std::string filter = "auto";
  bool text = false;
  bool overwrite = false;  // replace a data set already in the data folder
  double speed = -1;
};

int usage(std::ostream& err, const std::string& why) {
  err << "mirvale run: " << why << "\n" << kRunUsage;
  return 2;
}

bool splitNamed(const std::string& text, TNamedValue& nv) {
  auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  nv.name = toUpperAscii(trimBlanks(text.substr(0, eq)));
  nv.value = trimBlanks(text.substr(eq + 1));
  return !nv.value.empty();
}

std::vector<std::string> splitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == ',') {
      parts.push_back(trimBlanks(part));
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(trimBlanks(part));
  return parts;
}

// Returns an empty text, or why the arguments are wrong.
std::string parseArguments(const std::vector<std::string>& args, TRunOptions& o) {
  TIniFile nmrIni;
  nmrIni.loadFromFile(nmrIniFileName());
  o.link = readLinkSettings(nmrIni);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    auto whole = [&](int& n, int lo, int hi) {
      const std::string* v = value();
      auto k = v ? parseInteger(*v) : std::nullopt;
      if (!k || *k < lo || *k > hi) return false;
      n = static_cast<int>(*k);
      return true;
    };
    TNamedValue nv;
    if (a == "--device" || a == "--sim-config" || a == "--data" || a == "--acq-phase" || a == "--filter") {
      const std::string* v = value();
      if (!v || v->empty()) return a + " takes a value";
      if (a == "--device") o.link.device = *v;
      if (a == "--sim-config") o.link.simConfigFile = *v;
      if (a == "--data") {
        // The folder's name goes into the experiment file and nmr.ini.
        if (v->find_first_of("\r\n") != std::string::npos) return "--data takes a folder name without line breaks";
        o.dataDir = *v;
      }
      if (a == "--acq-phase") {
        if (!parseNumber(*v)) return "--acq-phase takes a number of degrees";
        o.acqPhase = *v;
      }
      if (a == "--filter") o.filter = *v;
    } else if (a == "--set" || a == "--linear" || a == "--random") {
      const std::string* v = value();
      if (!v || !splitNamed(*v, nv)) return a + " takes VAR=" + (a == "--set" ? "VALUE" : "VALUES");
      (a == "--set" ? o.sets : a == "--linear" ? o.linears : o.randoms).push_back(nv);
    } else if (a == "--step") {
      if (!whole(o.step, 1, 500)) return "--step takes a number of scans from 1 to 500";
    } else if (a == "--scans-per-sequence") {
      if (!whole(o.scansPerSequence, 1, 32)) return "--scans-per-sequence takes a number from 1 to 32";
    } else if (a == "--nst") {
      if (!whole(o.nst, 1, 16)) return "--nst takes a number from 1 to 16";
    } else if (a == "--text") {
      o.text = true;
    } else if (a == "--overwrite") {
      o.overwrite = true;
    } else if (a == "--speed") {
      const std::string* v = value();
      auto x = v ? parseNumber(*v) : std::nullopt;
      if (!x || *x < 0) return "--speed takes a factor (0: as fast as the host goes)";
      o.speed = *x;
    } else if (!a.empty() && a[0] == '-') {
      return "unknown option \"" + a + "\"";
    } else if (o.program.empty()) {
      o.program = a;
    } else {
      return "more than one pulse program given";
    }
  }
  if (o.program.empty()) return "no pulse program given";
  if (o.filter != "off" && o.filter != "auto") {
    auto fc = parseNumber(o.filter);
    if (!fc || *fc < 0.005 || *fc > 0.5) return "--filter takes off, auto or a cutoff from 0.005 to 0.5";
  }
  return "";
}

// A number with an optional unit letter, as the variable editor takes it.
bool valueWithUnit(const std::string& text, double& x, int& unit) {
  std::string number = text;
  unit = -1;
  const std::string letters = "numsNUMS";
  if (!number.empty() && letters.find(number.back()) != std::string::npos) {
    unit = static_cast<int>(letters.find(number.back()) % 4);
    number.pop_back();
  }
  auto n = parseNumber(number);
  if (!n) return false;
  x = *n;
  return true;
}

class TRun {
 public:
  TRun(const TRunOptions& o, std::ostream& out, std::ostream& err) : FO(o), FOut(out), FErr(err) {}
  int execute();

 private:
  bool applySettings();
  bool chooseArrayVariable(const std::string& name);
  int finish(bool interrupted);

  const TRunOptions& FO;
  std::ostream& FOut;
  std::ostream& FErr;
  std::unique_ptr<TClock> FClock;
  std::unique_ptr<TUSBDriver> FDriver;
  std::unique_ptr<TTerminalView> FView;
  std::unique_ptr<TQueueDispatcher> FDispatcher;
  std::unique_ptr<TUSBLink> FLink;
  std::unique_ptr<TMainController> FController;
};

bool TRun::chooseArrayVariable(const std::string& name) {
  TMainController& c = *FController;
  if (!c.state().arrayEnabled) c.enableArrayCheckBoxClick(true);
  const auto& items = c.control(TControlId::variableComboBox).items;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (items[k] != name) continue;
    c.variableComboBoxChange(static_cast<int>(k));
    return true;
  }
  FErr << "mirvale run: " << name << " cannot be arrayed (not a variable of the program, or arrayed already)\n";
  return false;
}

bool TRun::applySettings() {
  TMainController& c = *FController;
  TAppState& s = c.state();
  if (FO.nst > 1) c.NSTComboBoxChange(FO.nst - 1);
  if (FO.nst > 1 && FO.step > 1)
    FErr << "mirvale run: with --nst above 1 every scan is transferred; --step " << FO.step << " is not used\n";
  if (FO.step > 1) {
    c.setStepComboText(std::to_string(FO.step));
    c.stepRadioButton2Click();
    c.stepComboBoxKeyPress(kEnterKey);
  }
  if (FO.scansPerSequence > 1) {
    c.setNacqComboText(std::to_string(FO.scansPerSequence));
    c.nacqRadioButton2Click();
  }
  for (const TNamedValue& nv : FO.sets) {
    const int row = s.ppg->Variables.index(nv.name);
    if (row < 0) {
      FErr << "mirvale run: --set " << nv.name << ": the program has no such variable\n";
      return false;
    }
    double x = 0;
    int unit = -1;
    const bool time = s.ppg->Variables.Variable[static_cast<std::size_t>(row)]->typeOfVar == TType::TimeVariable;
    if (!valueWithUnit(nv.value, x, unit) || (time && unit < 0) || (!time && unit >= 0)) {
      FErr << "mirvale run: --set " << nv.name << "=" << nv.value
           << (time ? ": a time value takes its unit letter (n, u, m or s)" : ": the value is not a number") << "\n";
      return false;
    }
    c.VariableListViewSelectItem(row);
    // What the window's editor does not let one change (ACQTIME = DW x AL).
    if (!c.control(TControlId::VariableEdit).enabled) {
      FErr << "mirvale run: --set " << nv.name << ": cannot be set ("
           << c.control(TControlId::variableEditLabel).caption << ")\n";
      return false;
    }
    c.VariableEditChange(nv.value.substr(0, nv.value.size() - (unit >= 0 ? 1 : 0)));
    if (time) c.timeUnitBoxChange(unit);
    c.applyButtonClick();
  }
  for (const TNamedValue& nv : FO.linears) {
    auto parts = splitCommas(nv.value);
    if (parts.size() != 3) {
      FErr << "mirvale run: --linear " << nv.name << " takes INITIAL,INCREMENT,LENGTH\n";
      return false;
    }
    if (!chooseArrayVariable(nv.name)) return false;
    const std::size_t before = c.control(TControlId::ArrayVariableListBox).items.size();
    c.arrayKindRadioGroupClick(0);
    c.setArrayField(TControlId::initialValueEdit, parts[0]);
    c.setArrayField(TControlId::incrementEdit, parts[1]);
    c.setArrayField(TControlId::arrayLengthEdit, parts[2]);
    // Time values are given in microseconds.
    c.setArrayUnit(TControlId::initialUnitBox, static_cast<int>(TUnitOfTime::microSeconds));
    c.setArrayUnit(TControlId::incrementUnitBox, static_cast<int>(TUnitOfTime::microSeconds));
    c.arrayApplyButtonClick();
    if (c.control(TControlId::ArrayVariableListBox).items.size() == before) return false;
  }
  for (const TNamedValue& nv : FO.randoms) {
    if (!chooseArrayVariable(nv.name)) return false;
    const std::size_t before = c.control(TControlId::ArrayVariableListBox).items.size();
    c.arrayKindRadioGroupClick(1);
    c.setRandomArrayLines(splitCommas(nv.value));
    c.randomArrayApplyButtonClick();
    if (c.control(TControlId::ArrayVariableListBox).items.size() == before) return false;
  }
  if (!FO.acqPhase.empty()) c.setAcqPhaseText(FO.acqPhase);
  if (FO.text) c.setChecked(TControlId::saveTextDataCheckBox, true);
  return FView->messages == 0;
}

int TRun::execute() {
  if (FO.speed >= 0) FClock = std::make_unique<TScaledClock>(FO.speed);
  std::string error;
  std::vector<std::string> warnings;
  TLinkSettings link = FO.link;
  link.simSpeed = FO.speed;
  FDriver = createUSBDriver(link, error, &warnings, FClock.get());
  if (!FDriver) {
    FErr << "mirvale run: " << error << "\n";
    return 2;
  }
  if (FO.speed >= 0 && !FDriver->simulated()) {
    FErr << "mirvale run: --speed applies to the virtual spectrometer only\n";
    return 2;
  }
  // The driver tells the speed in force.
  FOut << "Device: " << FDriver->name() << " (" << FDriver->summary() << ")\n";
  for (const std::string& w : warnings) FErr << w << "\n";
  if (!FClock) FClock = std::make_unique<TSystemClock>();

  auto ppg = std::make_unique<TnmrPPG>(3, FO.program);
  if (ppg->loadFromFile(FO.program) != 0) {
    FErr << "mirvale run: cannot read \"" << FO.program << "\"\n";
    return 2;
  }
  ppg->compile();
  for (const auto& line : ppg->Warnings) FOut << line << "\n";
  if (!ppg->compiled || ppg->erra) {
    for (const auto& line : ppg->Messages) FOut << line << "\n";
    return 1;
  }

  FView = std::make_unique<TTerminalView>(FOut, ::isatty(STDOUT_FILENO) == 1 && &FOut == &std::cout);
  FDispatcher = std::make_unique<TQueueDispatcher>(*FClock);
  FLink = std::make_unique<TUSBLink>(*FDriver, *FView);
  FController = std::make_unique<TMainController>(*FView, *FLink, *FDispatcher, *FClock);
  TMainController& c = *FController;
  TAppState& s = c.state();
  std::string dir = FO.dataDir.empty() ? "./" + std::filesystem::path(FO.program).stem().string() : FO.dataDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  s.dataFilePath = dir;
  s.dataFileName = std::filesystem::path(dir).filename().string();

  if (FO.filter == "off") {
    s.digitalFilter.setTaps(0);
  } else if (FO.filter != "auto") {
    s.digitalFilter.setCutOff(settleCutoff(static_cast<float>(*parseNumber(FO.filter))).cutOff);
    s.manualCutoff = true;
  }
  c.installCompiledProgram(std::move(ppg));
  s.editorFileName = FO.program;
  FOut << "Compiled " << FO.program << "\n";
  if (!FLink->openUSBDevices()) return 1;
  c.transferButtonClick();
  if (!applySettings()) return 1;
  // The run is saved at its end: nothing is measured that cannot be saved
  // or would replace earlier data unasked.
  if (c.dataSetExists() && !FO.overwrite) {
    FErr << "mirvale run: " << c.dataFileToWrite() << " exists already; give --overwrite to replace that data set\n";
    return 1;
  }
  if (const std::string why = c.dataTargetProblem(); !why.empty()) {
    FErr << "mirvale run: " << why << "\n";
    return 1;
  }

  gInterrupted = false;
  auto previous = std::signal(SIGINT, onInterrupt);
  if (!c.startRun()) {
    std::signal(SIGINT, previous);
    return 1;
  }
  bool interrupted = false;
  // The controller's steps (line transfers, the instruments' settling
  // times) run in this loop; the run has ended when none is left.
  while (c.runActive() || c.busy()) {
    if (gInterrupted && !interrupted) {
      interrupted = true;
      c.stopRun();
    }
    FDispatcher->waitAndProcess(10);
  }
  // What the threads still report (the last clean-up) is shown too.
  FDispatcher->processPending();
  std::signal(SIGINT, previous);
  return finish(interrupted);
}

int TRun::finish(bool interrupted) {
  TAppState& s = FController->state();
  FView->endProgress();
  // The whole experiment folder, as the window's Save writes it: data, log,
  // the program with the values used, the experiment file and the copies.
  const int messagesBefore = FView->messages;
  TFileStatus status = FController->saveExperimentFolder();
  if (!status) {
    if (FView->messages == messagesBefore) FErr << "mirvale run: " << status.message << "\n";
    return 1;
  }
  FOut << "Data: " << s.dataFilePath << "/" << s.dataFileName << ".sm2p and .sm2d (" << s.acqData->length_2D()
       << " FIDs of " << s.acqData->al() << " points)\n";
  if (interrupted) return 130;
  // A run that ended without finishing (the device went away) is a failure.
  return s.stopRequested ? 1 : 0;
}

bool isExperimentFile(const std::string& a) {
  return a.size() > 4 && a[0] != '-' && equalsNoCase(a.substr(a.size() - 4), ".exp");
}

// mirvale run EXPERIMENT.exp ...: the files through the experiment queue,
// each run saving its folder.
int runExperiments(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TIniFile nmrIni;
  nmrIni.loadFromFile(nmrIniFileName());
  TLinkSettings linkSettings = readLinkSettings(nmrIni);
  std::vector<std::string> files;
  int intervalS = 10;
  double speed = -1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::string* v = i + 1 < args.size() ? &args[i + 1] : nullptr;
    if (a == "--device" || a == "--sim-config") {
      if (!v || v->empty()) return usage(err, a + " takes a value");
      (a == "--device" ? linkSettings.device : linkSettings.simConfigFile) = *v;
      ++i;
    } else if (a == "--interval") {
      auto k = v ? parseInteger(*v) : std::nullopt;
      if (!k || *k < 1 || *k > 30) return usage(err, "--interval takes a number of seconds from 1 to 30");
      intervalS = static_cast<int>(*k);
      ++i;
    } else if (a == "--speed") {
      auto x = v ? parseNumber(*v) : std::nullopt;
      if (!x || *x < 0) return usage(err, "--speed takes a factor (0: as fast as the host goes)");
      speed = *x;
      ++i;
    } else if (isExperimentFile(a)) {
      files.push_back(a);
    } else {
      return usage(err, "\"" + a + "\" is neither an experiment file (.exp) nor an option of a queue");
    }
  }

  std::unique_ptr<TClock> clock;
  if (speed >= 0) clock = std::make_unique<TScaledClock>(speed);
  std::string error;
  std::vector<std::string> warnings;
  linkSettings.simSpeed = speed;
  std::unique_ptr<TUSBDriver> driver = createUSBDriver(linkSettings, error, &warnings, clock.get());
  if (!driver) {
    err << "mirvale run: " << error << "\n";
    return 2;
  }
  if (speed >= 0 && !driver->simulated()) {
    err << "mirvale run: --speed applies to the virtual spectrometer only\n";
    return 2;
  }
  out << "Device: " << driver->name() << " (" << driver->summary() << ")\n";
  for (const std::string& w : warnings) err << w << "\n";
  if (!clock) clock = std::make_unique<TSystemClock>();

  TTerminalView view(out, ::isatty(STDOUT_FILENO) == 1 && &out == &std::cout);
  TQueueDispatcher dispatcher(*clock);
  TUSBLink link(*driver, view);
  if (!link.openUSBDevices()) return 1;
  int status = 0;
  {
    TMainController controller(view, link, dispatcher, *clock);
    TJobQueue queue(controller, dispatcher, *clock);
    // Every run keeps its folder: the file's "Automatic data save" saves
    // at the end of the run, else we save as the Save command would. A
    // data set found there already is kept (the run takes a fresh name).
    controller.runsAreSaved = true;
    auto queueFinished = controller.jobFinished;
    controller.jobFinished = [&] {
      if (!controller.control(TControlId::automaticDataSaveCheckBox).checked) (void)controller.saveExperimentFolder();
      if (queueFinished) queueFinished();
    };
    for (const std::string& f : files) queue.addJob(f);
    queue.setIntervalSeconds(intervalS);
    gInterrupted = false;
    auto previous = std::signal(SIGINT, onInterrupt);
    queue.runJobButtonClick();
    bool interrupted = false;
    while (queue.running() || controller.busy()) {
      if (gInterrupted && !interrupted) {
        interrupted = true;
        controller.stopRun();
      }
      dispatcher.waitAndProcess(10);
    }
    dispatcher.processPending();
    std::signal(SIGINT, previous);
    view.endProgress();
    out << queue.finishedJobs() << " of " << files.size() << " experiments finished.\n";
    for (const std::string& f : queue.failures()) err << "mirvale run: failed: " << f << "\n";
    if (queue.finishedJobs() != static_cast<int>(files.size())) status = 1;
    if (interrupted) status = 130;
  }
  link.closeUSBDevices();
  return status;
}

}  // namespace

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  for (const std::string& a : args)
    if (isExperimentFile(a)) return runExperiments(args, out, err);
  TRunOptions o;
  std::string why = parseArguments(args, o);
  if (!why.empty()) return usage(err, why);
  if (!fileExists(o.program)) {
    err << "mirvale run: File \"" << o.program << "\" does not exist.\n";
    return 2;
  }
  TRun run(o, out, err);
  return run.execute();
}

}  // namespace mirvale
