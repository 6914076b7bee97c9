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

#include "commandLine.h"
#include "commands.h"
#include "terminalView.h"
#include "experiment/configuration/configuration.h"
#include "common/clock.h"
#include "common/dispatcher.h"
#include "common/iniFile.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "data/dataFiles.h"
#include "experiment/queue/jobQueue.h"
#include "experiment/acquisition/mainController.h"
#include "link/usbDrivers.h"

namespace mirvale {

namespace {

// Turns the command line into one of two runs: a pulse program is compiled and run once by a TRun
// object, and a list naming any .exp file goes through TJobQueue. Both routes build driver,
// terminal view, dispatcher, link and controller in that order, since the later objects are handed
// the earlier ones. Both then pump the dispatcher on the calling thread until the controller is
// idle, looking between rounds at the stopWanted hook and at this flag, which the signal handler
// sets. Settings reach the controller through the calls behind the window's own controls, so most
// refusals show up as messages counted by the view.
std::atomic<bool> gInterrupted{false};

// Does no more than store to an atomic, because little else is allowed inside a signal handler.
// The wait loops see the flag between two rounds of the dispatcher and call stopRun from ordinary
// code.
extern "C" void onInterrupt(int) { gInterrupted = true; }

// One VAR=VALUE argument after splitNamed: the name trimmed and in upper case, the value still
// text, because how it is read depends on the option and on the variable's type.
struct TNamedValue {
  std::string name;
  std::string value;
};

// The checked settings of the program form, filled by programArguments from the raw texts of
// TRunArguments. The defaults here hold for each number whose option was not typed. TRun keeps
// only a reference to this object, so it has to outlive the run.
struct TRunOptions {
  std::string program;
  TLinkSettings link;
  std::string dataDir;
  std::vector<TNamedValue> sets, linears, randoms;
  int step = 1, scansPerSequence = 1, nst = 1;
  // Stays the text the user gave, once that has been found to be a number; empty means the
  // program's own phase is left alone.
  std::string acqPhase;
  std::string filter = "auto";
  bool text = false;
  bool overwrite = false;  // replace a data set already in the data folder
  // Negative means that no speed was asked for. Zero cannot be that mark, as it is a valid speed
  // (as fast as the host goes).
  double speed = -1;
};

int usage(std::ostream& err, const std::string& why) { return usageError(err, "mirvale run", why); }

// Splits at the first '=', so a later one stays in the value: "p1 = 10u" gives the name P1 and the
// value 10u. False when there is no '=', when the text starts with it, or when only blanks follow
// it.
bool splitNamed(const std::string& text, TNamedValue& nv) {
  auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  nv.name = toUpperAscii(trimBlanks(text.substr(0, eq)));
  nv.value = trimBlanks(text.substr(eq + 1));
  return !nv.value.empty();
}

// Empty parts are kept and there is always at least one: "1,,3" gives three parts with the middle
// one empty, and an empty text gives one empty part. The number of parts is therefore the number
// of commas plus one, which the --linear check relies on.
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

// Everything mirvale run reads, for both of its forms.
struct TRunArguments {
  std::vector<std::string> files;
  TLinkOptionText link;
  // The numeric options are held as text; programArguments and runExperiments convert them, check
  // their ranges and word the messages.
  std::string dataDir, acqPhase, filter = "auto", step, scansPerSequence, nst, interval;
  std::vector<std::string> sets, linears, randoms;
  bool text = false, overwrite = false;
};

// The options only a pulse program takes; a queue of experiment files
// takes its settings from the files.
const char* const kProgramOptions[] = {"--data", "--set", "--linear", "--random", "--step", "--scans-per-sequence",
                                       "--nst", "--acq-phase", "--filter", "--text", "--overwrite"};

// The parser writes into the fields of `a`, so `a` must stay in place until parsing is over. The
// parser itself is needed afterwards too: the later checks ask it which options were typed.
std::unique_ptr<CLI::App> runParser(TRunArguments& a) {
  auto app = newCommandParser(
      "run",
      "Compiles a pulse program, transfers it and runs it through the same controller commands as the window's "
      "buttons, then saves the experiment folder; or runs experiment files one after another as the job queue does.",
      {"mirvale run PROGRAM [--device NAME] [--sim-config FILE] [--data DIR] [--set VAR=VALUE]...",
       "  [--linear VAR=INITIAL,INCREMENT,LENGTH]... [--random VAR=V1,V2,...]... [--step N]",
       "  [--scans-per-sequence N] [--nst N] [--acq-phase DEG] [--filter off|auto|FC] [--text] [--speed X]",
       "  [--overwrite]",
       "mirvale run EXPERIMENT.exp [EXPERIMENT.exp ...] [--device NAME] [--sim-config FILE] [--interval SECONDS]",
       "  [--speed X]"});
  // Takes every positional argument, since one is right for a program and several are right for a
  // queue. Which case applies is known only after parsing; programArguments then refuses a second
  // program.
  app->add_option("PROGRAM", a.files, "The pulse program, or one or more experiment files (.exp)")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  addDeviceOptions(*app, a.link);
  addValue(*app, "--data", a.dataDir, "Experiment folder the data are saved in, under the name of its last folder",
           "DIR", "a folder named after PROGRAM in the current folder");
  addRepeated(*app, "--set", a.sets,
              "Changes a variable as the variable editor's Apply does (time values with their unit letter n, u, m "
              "or s); may be repeated",
              "VAR=VALUE", "the program's values");
  addRepeated(*app, "--linear", a.linears,
              "Arrays a variable linearly, as the Array page does (time values in microseconds); may be repeated",
              "VAR=INITIAL,INCREMENT,LENGTH", "no array");
  addRepeated(*app, "--random", a.randoms, "Arrays a variable through the values given; may be repeated",
              "VAR=V1,V2,...", "no array");
  addValue(*app, "--step", a.step, "Data transfer every N scans, 1 to 500", "N", "1");
  addValue(*app, "--scans-per-sequence", a.scansPerSequence, "Scans of one sequence run, 1 to 32", "N", "1");
  addValue(*app, "--nst", a.nst, "Acquisition mode, 1 to 16 (2: hypercomplex)", "N", "1");
  addValue(*app, "--acq-phase", a.acqPhase, "Receiver phase in degrees", "DEG", "the program's");
  addValue(*app, "--filter", a.filter,
           "Receiver FIR filter: off, auto (cutoff from the dwell time) or a cutoff from 0.005 to 0.5", "off|auto|FC",
           "auto");
  app->add_flag("--text", a.text, "Writes the text data file too");
  app->add_flag("--overwrite", a.overwrite, "Replaces a data set the data folder holds already");
  addSpeedOption(*app, a.link,
                 "Runs the virtual spectrometer and the host's waits X times faster than real time (0: as fast as "
                 "the host goes)",
                 "the settings file's");
  addValue(*app, "--interval", a.interval, "Seconds between the experiments of a queue, 1 to 30", "SECONDS", "10");
  app->footer(
      "While it runs, a terminal shows the scan and array counters on one line; a pipe\n"
      "or a file gets the log lines and the counters once each array position ends.\n"
      "Ctrl-C stops the run as \"Stop\" does, saves what was acquired and exits 130.");
  return app;
}

// The bounds are inclusive, and `n` is written only on success, so a caller's default survives a
// refusal. The range is tested before the cast, which therefore cannot cut the value off.
bool readWhole(const std::string& text, int& n, int lo, int hi) {
  const auto k = parseInteger(text);
  if (!k || *k < lo || *k > hi) return false;
  n = static_cast<int>(*k);
  return true;
}

// --device and --sim-config over the link settings of nmr.ini, and
// --speed; returns an empty text, or why they are wrong.
std::string linkArguments(const CLI::App& app, const TRunArguments& a, TLinkSettings& link, double& speed) {
  // The settings of the file go in first and the options are then written over them through the
  // pointers. In the other order the file would win over the command line.
  TIniFile nmrIni;
  nmrIni.loadFromFile(nmrIniFileName());
  link = readLinkSettings(nmrIni);
  return takeLinkOptions(app, a.link, {&link.device, &link.simConfigFile, &speed});
}

// The pulse-program form; returns an empty text, or why the arguments are
// wrong.
std::string programArguments(const CLI::App& app, const TRunArguments& a, TRunOptions& o) {
  // The parser's count tells a typed option from an absent one whatever its value, so --interval
  // is refused here even when it is given as its default, 10. The checks run one after another,
  // and the first that fails supplies the message.
  if (app.count("--interval")) return "--interval applies to a queue of experiment files";
  if (a.files.empty()) return "no pulse program given";
  if (a.files.size() > 1) return "more than one pulse program given";
  o.program = a.files[0];
  if (std::string why = linkArguments(app, a, o.link, o.speed); !why.empty()) return why;
  // An empty --data has to be refused here, because an empty dataDir later means that the option
  // was absent and the folder is named after the program.
  if (app.count("--data")) {
    if (a.dataDir.empty()) return "--data takes a value";
    // The folder's name goes into the experiment file and nmr.ini.
    if (a.dataDir.find_first_of("\r\n") != std::string::npos) return "--data takes a folder name without line breaks";
    o.dataDir = a.dataDir;
  }
  if (app.count("--acq-phase")) {
    if (!parseNumber(a.acqPhase)) return "--acq-phase takes a number of degrees";
    o.acqPhase = a.acqPhase;
  }
  // Pairs the raw texts of each option with the list they are split into, so one loop serves all
  // three; the address of the raw list picks the message. Order is kept within an option but not
  // between options: applySettings takes all --set values, then all --linear, then all --random,
  // however they were typed.
  const std::pair<const std::vector<std::string>*, std::vector<TNamedValue>*> named[] = {
      {&a.sets, &o.sets}, {&a.linears, &o.linears}, {&a.randoms, &o.randoms}};
  for (const auto& [texts, into] : named) {
    for (const std::string& text : *texts) {
      TNamedValue nv;
      if (!splitNamed(text, nv))
        return std::string(texts == &a.sets ? "--set takes VAR=VALUE" : texts == &a.linears ? "--linear takes VAR=VALUES"
                                                                                           : "--random takes VAR=VALUES");
      into->push_back(nv);
    }
  }
  if (app.count("--step") && !readWhole(a.step, o.step, 1, 500)) return "--step takes a number of scans from 1 to 500";
  if (app.count("--scans-per-sequence") && !readWhole(a.scansPerSequence, o.scansPerSequence, 1, 32))
    return "--scans-per-sequence takes a number from 1 to 32";
  if (app.count("--nst") && !readWhole(a.nst, o.nst, 1, 16)) return "--nst takes a number from 1 to 16";
  o.filter = a.filter;
  // Both limits are accepted. execute parses this same text again and uses the result without
  // testing it, so a filter text that is neither word must have passed this check.
  if (o.filter != "off" && o.filter != "auto") {
    auto fc = parseNumber(o.filter);
    if (!fc || *fc < 0.005 || *fc > 0.5) return "--filter takes off, auto or a cutoff from 0.005 to 0.5";
  }
  o.text = a.text;
  o.overwrite = a.overwrite;
  return "";
}

// A number with an optional unit letter, as the variable editor takes it.
bool valueWithUnit(const std::string& text, double& x, int& unit) {
  std::string number = text;
  unit = -1;
  const std::string letters = "numsNUMS";
  // The position modulo 4 gives the same unit for both cases: n, u, m and s are 0 to 3, and 'U',
  // found at position 5, gives 1 like 'u'. So "10u" yields 10 with unit 1, while "10" yields 10
  // with unit -1, meaning no letter.
  if (!number.empty() && letters.find(number.back()) != std::string::npos) {
    unit = static_cast<int>(letters.find(number.back()) % 4);
    number.pop_back();
  }
  auto n = parseNumber(number);
  if (!n) return false;
  x = *n;
  return true;
}

// The counters, as the terminal shows them, also to the hooks: "4/16 scans"
// and "Array(P1) 2/20" give 4 and 2.
int leadingNumber(const std::string& text) {
  // Stops at the first character that is not a digit, so a text that is empty or starts with a
  // blank gives 0.
  int n = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') break;
    n = n * 10 + (ch - '0');
  }
  return n;
}

int arrayPosition(const std::string& text) {
  // The blank after the parenthesis must go first, as leadingNumber would stop at it: "Array(P1)
  // 2/20" leaves " 2/20", then "2/20", then 2. A text without ')' counts as position 0.
  const std::size_t close = text.rfind(')');
  return close == std::string::npos ? 0 : leadingNumber(trimBlanks(text.substr(close + 1)));
}

void tellCounters(TTerminalView& view, TMainController& c, const TRunHooks& hooks) {
  // Without a `counted` hook the view gets no callback at all. The callback set below holds
  // references to the controller and the hooks, so it may run only while both exist.
  if (!hooks.counted) return;
  view.countersChanged = [&c, &hooks] {
    // The data pointer is dereferenced for the hook, so a counter change that comes before there
    // are acquisition data is passed over. The array position is reported as 0 while the array
    // counter is hidden, that is, for a run without arrays.
    if (!c.state().acqData) return;
    const bool arrayed = c.control(TControlId::arrayCountEdit).visible;
    hooks.counted(*c.state().acqData, leadingNumber(c.control(TControlId::acqCountEdit).text),
                  arrayed ? arrayPosition(c.control(TControlId::arrayCountEdit).text) : 0);
  };
}

// Carries one pulse program from source to saved folder: execute builds the objects and runs the
// loop, applySettings enters the options, finish saves and picks the exit status. The options,
// streams and hooks are held by reference and belong to the caller.
class TRun {
 public:
  TRun(const TRunOptions& o, std::ostream& out, std::ostream& err, const TRunHooks& hooks)
      : FO(o), FOut(out), FErr(err), FHooks(hooks) {}
  int execute();

 private:
  bool applySettings();
  // The position of the variable in the array page's list (arrays switched on
  // first), or -1 with the reason written.
  int arrayItem(const std::string& name);
  int finish(bool interrupted);

  const TRunOptions& FO;
  std::ostream& FOut;
  std::ostream& FErr;
  const TRunHooks& FHooks;
  // The order of these members matters. They are destroyed from the last to the first, so the
  // controller goes before the link, dispatcher and view it uses, and the driver goes before the
  // clock it may point to.
  std::unique_ptr<TClock> FClock;
  std::unique_ptr<TUSBDriver> FDriver;
  std::unique_ptr<TTerminalView> FView;
  std::unique_ptr<TQueueDispatcher> FDispatcher;
  std::unique_ptr<TUSBLink> FLink;
  std::unique_ptr<TMainController> FController;
};

// Looks the name up afresh for each array, because the list offers only what can still be arrayed
// and a position found earlier need not hold after another array is added. The comparison is
// exact; splitNamed has already put the name in upper case.
int TRun::arrayItem(const std::string& name) {
  TMainController& c = *FController;
  if (!c.state().arrayEnabled) c.run().enableArrays(true);
  const auto& items = c.control(TControlId::variableComboBox).items;
  for (std::size_t k = 0; k < items.size(); ++k)
    if (items[k] == name) return static_cast<int>(k);
  FErr << "mirvale run: " << name << " cannot be arrayed (not a variable of the program, or arrayed already)\n";
  return -1;
}

bool TRun::applySettings() {
  TMainController& c = *FController;
  TAppState& s = c.state();
  // A value of 1 is not passed on here or below, so the controller then keeps what it has set up
  // by itself.
  if (FO.nst > 1) c.options().setAcquisitionMode(FO.nst);
  if (FO.nst > 1 && FO.step > 1)
    FErr << "mirvale run: with --nst above 1 every scan is transferred; --step " << FO.step << " is not used\n";
  if (FO.step > 1) c.options().setScansPerTransfer(FO.step);
  if (FO.scansPerSequence > 1) c.options().setScansPerSequence(FO.scansPerSequence);
  for (const TNamedValue& nv : FO.sets) {
    const int row = s.ppg->Variables.index(nv.name);
    if (row < 0) {
      FErr << "mirvale run: --set " << nv.name << ": the program has no such variable\n";
      return false;
    }
    double x = 0;
    int unit = -1;
    // The variable's type decides whether a unit letter is required or forbidden: "10u" is right
    // for a time variable and "10" is refused, and for any other variable it is the other way
    // round.
    const bool time = s.ppg->Variables.Variable[static_cast<std::size_t>(row)]->typeOfVar == TType::TimeVariable;
    if (!valueWithUnit(nv.value, x, unit) || (time && unit < 0) || (!time && unit >= 0)) {
      FErr << "mirvale run: --set " << nv.name << "=" << nv.value
           << (time ? ": a time value takes its unit letter (n, u, m or s)" : ": the value is not a number") << "\n";
      return false;
    }
    // Selecting the row comes first, because the enabled state and the label read next describe
    // the variable that is selected.
    c.variables().select(row);
    // What the window's editor does not let one change (ACQTIME = DW x AL).
    if (!c.control(TControlId::VariableEdit).enabled) {
      FErr << "mirvale run: --set " << nv.name << ": cannot be set ("
           << c.control(TControlId::variableEditLabel).caption << ")\n";
      return false;
    }
    // The editor takes number and unit separately, so "10u" is entered as "10" and then unit 1.
    // Both have to be in place before applyValue.
    c.variables().editValue(nv.value.substr(0, nv.value.size() - (unit >= 0 ? 1 : 0)));
    if (time) c.variables().chooseUnit(unit);
    // applyValue's outcome is read from the view and the program: a refusal shows as a risen
    // message count together with the program's error flag. A message without that flag does not
    // stop this loop, but the test at the end of the method still catches it.
    const int messagesBefore = FView->messages;
    c.variables().applyValue();
    // The window shows why in its variable pane; here it follows the refusal.
    if (FView->messages != messagesBefore && s.ppg->erra) {
      FErr << "mirvale run: --set " << nv.name << "=" << nv.value << ":";
      for (const std::string& line : s.ppg->Messages) FErr << " " << line;
      FErr << "\n";
      return false;
    }
  }
  for (const TNamedValue& nv : FO.linears) {
    // The number of parts is checked before arrayItem is called, since that call switches arrays
    // on as a side effect.
    auto parts = splitCommas(nv.value);
    if (parts.size() != 3) {
      FErr << "mirvale run: --linear " << nv.name << " takes INITIAL,INCREMENT,LENGTH\n";
      return false;
    }
    const int item = arrayItem(nv.name);
    if (item < 0) return false;
    // Time values are given in microseconds.
    if (!c.run().addLinearArray(item, parts[0], parts[1], parts[2])) return false;
  }
  for (const TNamedValue& nv : FO.randoms) {
    // The first test keeps a position of -1 from reaching addRandomArray; arrayItem has by then
    // written the reason.
    const int item = arrayItem(nv.name);
    if (item < 0 || !c.run().addRandomArray(item, splitCommas(nv.value))) return false;
  }
  if (!FO.acqPhase.empty()) c.options().editAcqPhaseText(FO.acqPhase);
  if (FO.text) c.setChecked(TControlId::saveTextDataCheckBox, true);
  // Asks for no messages at all, not merely no new ones, so a message counted before this method,
  // for instance during the transfer, also keeps the run from starting.
  return FView->messages == 0;
}

int TRun::execute() {
  // Has to exist before the driver, which is given a pointer to it. Without --speed the driver
  // gets a null pointer here, and the real-time clock is made further down for the dispatcher and
  // the controller.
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
  // Can be checked only now, because it takes the created driver to tell whether it is simulated.
  if (FO.speed >= 0 && !FDriver->simulated()) {
    FErr << "mirvale run: --speed applies to the virtual spectrometer only\n";
    return 2;
  }
  // The driver tells the speed in force.
  FOut << "Device: " << FDriver->name() << " (" << FDriver->summary() << ")\n";
  for (const std::string& w : warnings) FErr << w << "\n";
  if (!FClock) FClock = std::make_unique<TSystemClock>();

  // Compiled before the link is opened and before the controller exists, so a program with errors
  // ends the command with its messages and nothing is transferred.
  auto ppg = std::make_unique<TnmrPPG>(3, FO.program);
  if (ppg->loadFromFile(FO.program) != 0) {
    FErr << "mirvale run: cannot read \"" << FO.program << "\"\n";
    return 1;
  }
  ppg->compile();
  for (const auto& line : ppg->Warnings) FOut << line << "\n";
  if (!ppg->compiled || ppg->erra) {
    for (const auto& line : ppg->Messages) FOut << line << "\n";
    return 1;
  }

  FView = std::make_unique<TTerminalView>(FOut, progressStream(FErr));
  FDispatcher = std::make_unique<TQueueDispatcher>(*FClock);
  FLink = std::make_unique<TUSBLink>(*FDriver, *FView);
  FController = std::make_unique<TMainController>(*FView, *FLink, *FDispatcher, *FClock);
  TMainController& c = *FController;
  TAppState& s = c.state();
  tellCounters(*FView, c, FHooks);
  // Without --data, "pulse/zg.ppg" gives the folder "./zg". Trailing slashes are removed because
  // the data file takes its name from the last path component, which is empty for "data/run/"; a
  // lone "/" is left as it is.
  std::string dir = FO.dataDir.empty() ? "./" + std::filesystem::path(FO.program).stem().string() : FO.dataDir;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  s.dataFilePath = dir;
  s.dataFileName = std::filesystem::path(dir).filename().string();

  // "auto" matches neither branch and leaves the filter as the state has it. A cutoff given as a
  // number goes through settleCutoff first and is marked as manual.
  if (FO.filter == "off") {
    s.digitalFilter.setTaps(0);
  } else if (FO.filter != "auto") {
    s.digitalFilter.setCutOff(settleCutoff(static_cast<float>(*parseNumber(FO.filter))).cutOff);
    s.manualCutoff = true;
  }
  // Ownership passes to the controller here, and `ppg` must not be used below; applySettings
  // reaches the program through the state instead.
  c.run().installCompiledProgram(std::move(ppg));
  c.run().runsAreSaved = true;
  c.run().overwriteAllowed = FO.overwrite;
  s.editorFileName = FO.program;
  FOut << "Compiled " << FO.program << "\n";
  if (!FLink->openUSBDevices()) return 1;
  c.run().transferProgram();
  if (!applySettings()) return 1;
  // The run is saved at its end: nothing is measured that cannot be saved
  // or would replace earlier data unasked.
  if (c.run().dataSetExists() && !FO.overwrite) {
    FErr << "mirvale run: " << c.run().dataFileToWrite() << " exists already; give --overwrite to replace that data set\n";
    return 1;
  }
  if (const std::string why = c.run().dataTargetProblem(); !why.empty()) {
    FErr << "mirvale run: " << why << "\n";
    return 1;
  }

  // Cleared before the handler goes in, or a Ctrl-C left over from an earlier run in the same
  // process would stop this one at once. The previous handler is put back on both ways out, after
  // a failed start and after the loop.
  gInterrupted = false;
  auto previous = std::signal(SIGINT, onInterrupt);
  if (!c.run().startRun()) {
    std::signal(SIGINT, previous);
    return 1;
  }
  bool interrupted = false;
  // The controller's steps (line transfers, the instruments' settling
  // times) run in this loop; the run has ended when none is left.
  while (c.run().runActive() || c.busy()) {
    // `interrupted` makes sure stopRun is called only once, however often the flag or the hook is
    // seen. The loop does not end here: it goes on until the controller has wound the run down, so
    // that finish can save what was acquired.
    if ((gInterrupted || (FHooks.stopWanted && FHooks.stopWanted())) && !interrupted) {
      interrupted = true;
      c.run().stopRun();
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
  // Ends the counter line first, so that the messages and the "Data:" line do not run into it.
  FView->endProgress();
  // The whole experiment folder, as the window's Save writes it: data, log,
  // the program with the values used, the experiment file and the copies.
  const int messagesBefore = FView->messages;
  TFileStatus status = FController->experimentFiles().saveExperimentFolder();
  if (!status) {
    // If the count has risen, the view has already shown a message about the failure, and printing
    // the status as well would say it twice.
    if (FView->messages == messagesBefore) FErr << "mirvale run: " << status.message << "\n";
    return 1;
  }
  FOut << "Data: " << replaceExtension(FController->run().lastSavedDataFile(), ".sm2p") << " and .sm2d (" << s.acqData->length_2D()
       << (s.acqData->length_2D() == 1 ? " FID of " : " FIDs of ") << s.acqData->al() << " points)\n";
  // Comes after the save, so a failed save gives 1 even after Ctrl-C. It comes before the test for
  // missing scans, because a stopped run may well have fewer than it asked for and that is no
  // failure here.
  if (interrupted) return 130;
  // A run that ended without finishing (the device went away) is a failure,
  // and so is one that received fewer scans than it was run for.
  if (FController->run().runEndedShort()) {
    FErr << "mirvale run: fewer scans were received than the run asked for (see the log above)\n";
    return 1;
  }
  return s.stopRequested ? 1 : 0;
}

bool isExperimentFile(const std::string& a) {
  // The size test asks for at least one character before the extension and also makes a[0] valid.
  // Case does not matter, so "A.EXP" counts, while ".exp" alone does not.
  return a.size() > 4 && a[0] != '-' && equalsNoCase(a.substr(a.size() - 4), ".exp");
}

// mirvale run EXPERIMENT.exp ...: the files through the experiment queue,
// each run saving its folder.
int runExperiments(const CLI::App& app, const TRunArguments& a, std::ostream& out, std::ostream& err,
                   const TRunHooks& hooks) {
  for (const char* option : kProgramOptions)
    if (app.count(option)) return usage(err, std::string(option) + " applies to a pulse program, not to experiment files");
  // One .exp name anywhere in the list leads to this function, so a mixed list such as "zg.ppg
  // a.exp" is refused here and is not taken for a pulse program.
  for (const std::string& f : a.files)
    if (!isExperimentFile(f)) return usage(err, "\"" + f + "\" is no experiment file (.exp); a queue runs experiment files only");
  TLinkSettings linkSettings;
  double speed = -1;
  if (std::string why = linkArguments(app, a, linkSettings, speed); !why.empty()) return usage(err, why);
  int intervalS = 10;
  if (app.count("--interval") && !readWhole(a.interval, intervalS, 1, 30))
    return usage(err, "--interval takes a number of seconds from 1 to 30");
  const std::vector<std::string>& files = a.files;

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

  TTerminalView view(out, progressStream(err));
  TQueueDispatcher dispatcher(*clock);
  TUSBLink link(*driver, view);
  if (!link.openUSBDevices()) return 1;
  int status = 0;
  {
    // The controller and the queue live in this inner scope so that they are gone before
    // closeUSBDevices is called on the link they work through. `status` stands outside it to
    // survive.
    TMainController controller(view, link, dispatcher, *clock);
    tellCounters(view, controller, hooks);
    TJobQueue queue(controller, dispatcher);
    // Every queued run saves its folder, whether or not the file asks for
    // the automatic save; a data set found there already is kept (the run
    // takes a fresh name).
    controller.run().runsAreSaved = true;
    for (const std::string& f : files) queue.addJob(f);
    queue.setIntervalSeconds(intervalS);
    gInterrupted = false;
    auto previous = std::signal(SIGINT, onInterrupt);
    queue.startQueue();
    bool interrupted = false;
    // Both are asked because either one may still have steps waiting in the dispatcher when the
    // other has none, and those steps run only in this loop.
    while (queue.running() || controller.busy()) {
      if ((gInterrupted || (hooks.stopWanted && hooks.stopWanted())) && !interrupted) {
        interrupted = true;
        // The stop goes to the controller's current run, not to the queue; the loop then goes on
        // until the queue reports that it has ended too.
        controller.run().stopRun();
      }
      dispatcher.waitAndProcess(10);
    }
    dispatcher.processPending();
    std::signal(SIGINT, previous);
    view.endProgress();
    // Ctrl-C saves what the stopped run acquired, as in the program form.
    if (interrupted && controller.run().runDataUnsaved() && controller.state().acqData->length_2D() > 0)
      (void)controller.experimentFiles().saveExperimentFolder();
    out << queue.finishedJobs() << " of " << files.size() << " experiments finished.\n";
    for (const std::string& f : queue.failures()) err << "mirvale run: failed: " << f << "\n";
    if (queue.finishedJobs() != static_cast<int>(files.size())) status = 1;
    if (controller.run().shortRuns() > 0) {
      err << "mirvale run: " << controller.run().shortRuns()
          << " of the runs received fewer scans than they asked for (see the log above)\n";
      status = 1;
    }
    // Set last, so that it replaces the 1 given above for unfinished jobs: Ctrl-C after one of
    // three experiments first makes the status 1, then 130.
    if (interrupted) status = 130;
  }
  link.closeUSBDevices();
  return status;
}

}  // namespace

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The empty hooks are tested wherever they would be called, so they simply do nothing. The
  // temporary lives until the call returns, which covers the whole run that refers to it.
  return runCommand(args, out, err, TRunHooks{});
}

int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TRunHooks& hooks) {
  TRunArguments a;
  auto app = runParser(a);
  // A negative status means that the command is to go on; zero or more is the exit status of a
  // command line that was already dealt with.
  if (int status = parseCommandLine(*app, args, out, err); status >= 0) return status;
  for (const std::string& f : a.files)
    if (isExperimentFile(f)) return runExperiments(*app, a, out, err, hooks);
  TRunOptions o;
  std::string why = programArguments(*app, a, o);
  if (!why.empty()) return usage(err, why);
  // A program that is not there gives 2, like a wrong argument; one that exists but cannot be read
  // gets as far as execute and gives 1.
  if (!fileExists(o.program)) {
    err << "mirvale run: File \"" << o.program << "\" does not exist.\n";
    return 2;
  }
  TRun run(o, out, err, hooks);
  return run.execute();
}

}  // namespace mirvale
