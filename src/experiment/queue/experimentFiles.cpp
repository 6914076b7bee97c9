// The experiment folder: the Save command, the folder's files (data, log,
// the source with the values in use, the experiment file, copies of the
// gate and imported files) and the loading of an experiment file.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/folderSave.h"
#include "common/iniFile.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "experiment/queue/acquisitionSave.h"
#include "experiment/configuration/configuration.h"
#include "compiler/ppgCompiler.h"
#include "experiment/queue/experimentFiles.h"

namespace fs = std::filesystem;

namespace mirvale {

namespace {

std::string withoutTrailingSeparator(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string sameFolder(const std::string& dir) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(dir.empty() ? "." : dir), ec);
  return ec ? dir : p.string();
}

// Copies through a temporary file, so a reader never sees half a copy.
TFileStatus copyInto(const std::string& from, const std::string& dir) {
  auto bytes = readFileBytes(from);
  if (!bytes) return TFileStatus::failure("Cannot read \"" + from + "\".");
  std::string error;
  if (!writeFileAtomic(dir + fileNameOf(from), *bytes, &error)) return TFileStatus::failure(error);
  return TFileStatus::success();
}

// Why the values of an array read from a file do not suit the variable;
// empty when they do. Phases and frequencies take any value.
std::string arrayValueProblem(const TVariable& v, const TExperimentArray& a, int length) {
  if (v.typeOfVar == TType::phaseVariable || v.typeOfVar == TType::freqVariable) return "";
  for (int k = 0; k < length; ++k) {
    const double x = a.linear ? a.initialValue + k * a.increment : a.values[static_cast<std::size_t>(k)];
    if (x >= v.Min() && x <= v.Max()) continue;
    return "the value " + shortestNumber(x) + " at position " + std::to_string(k + 1) + " of the array of " + v.Name +
           " lies outside " + shortestNumber(v.Min()) + " ... " + shortestNumber(v.Max()) + ".";
  }
  return "";
}

}  // namespace

TExperimentFiles::TExperimentFiles(TAcquisitionContext& shared, TExperimentFilesView& view, TRunControl& run,
                                   TAcquisitionOptions& options)
    : TAcquisitionService(shared), FView(view), FRun(run), FOptions(options) {}

TFileStatus TExperimentFiles::captureExperiment(TExperimentRecord& r) const {
  auto real = [](const std::string& text, const char* what, double& x) {
    auto n = parseNumber(text);
    if (!n) return TFileStatus::failure("Invalid " + std::string(what) + " \"" + text + "\".");
    x = *n;
    return TFileStatus::success();
  };
  auto whole = [](const std::string& text, const char* what, int& k) {
    auto n = parseInteger(text);
    if (!n || *n < 1 || *n > INT32_MAX)
      return TFileStatus::failure("Invalid " + std::string(what) + " \"" + text + "\".");
    k = static_cast<int>(*n);
    return TFileStatus::success();
  };
  r = TExperimentRecord{};
  r.automaticDataSave = control(TControlId::automaticDataSaveCheckBox).checked;
  r.createSubDirectory = control(TControlId::createSubdirectoryCheckBox).checked;
  r.saveTextFile = control(TControlId::saveTextDataCheckBox).checked;
  if (auto s = real(FState.carrierFrequencyText, "carrier frequency", r.carrierFrequencyMHz); !s) return s;
  r.fileName = FState.dataFileName;
  const std::string editor = FState.editorFileName.empty() ? FState.ppg->ppgFileName : FState.editorFileName;
  r.ppgFileName = fileNameOf(editor);
  r.arrayEnabled = control(TControlId::enableArrayCheckBox).checked;
  const TVariables& vars = FState.ppg->Variables;
  if (r.arrayEnabled) {
    r.arrayLength = vars.arrayLength();
    for (int idx : vars.arrayedVariableIndex) {
      const TVariable& v = *vars.Variable[static_cast<std::size_t>(idx)];
      TExperimentArray a;
      a.name = v.Name;
      a.tableIndex = idx;
      a.linear = v.kindOfArray == TKindOfArray::Linear;
      a.initialValue = v.initialValue;
      a.increment = v.increment;
      if (!a.linear) {
        const std::size_t n = std::min(v.ArrayedValues.size(), static_cast<std::size_t>(std::max(r.arrayLength, 0)));
        a.values.assign(v.ArrayedValues.begin(), v.ArrayedValues.begin() + static_cast<std::ptrdiff_t>(n));
      }
      r.arrays.push_back(std::move(a));
    }
  }
  if (auto s = real(control(TControlId::AcqPhaseEdit).text, "acquisition phase", r.acquisitionPhaseDeg); !s) return s;
  r.acquisitionMode = FState.NST;
  r.moreThanOneScansPerSequence = control(TControlId::nacqRadioButton2).checked;
  if (r.moreThanOneScansPerSequence)
    if (auto s = whole(control(TControlId::nacqComboBox).text, "number of scans per sequence", r.scansPerSequence); !s)
      return s;
  r.spinNoise = control(TControlId::spinNoiseCheckBox).checked;
  r.transferEveryScan = !control(TControlId::stepRadioButton2).checked;
  if (!r.transferEveryScan)
    if (auto s = whole(control(TControlId::stepComboBox).text, "number of scans per transfer", r.scansPerTransfer); !s)
      return s;
  r.filterOn = filterOn();
  r.filterAutomatic = !FState.manualCutoff;
  // The filter keeps its cutoff as a 32-bit value; the file gets the
  // shortest text of that value (0.1, not 0.100000001490116).
  const float cutoff = FState.digitalFilter.CutOff();
  r.normalizedCutoff = cutoff;
  for (int precision = 6; precision <= 9; ++precision) {
    auto x = parseNumber(formatGeneral(cutoff, precision));
    if (x && static_cast<float>(*x) == cutoff) {
      r.normalizedCutoff = *x;
      break;
    }
  }
  return TFileStatus::success();
}

void TExperimentFiles::saveDataNow() {
  if (!FState.ppgCompiled) return;
  if (FState.dataFileName.empty()) return FView.showMessage(FRun.noDataFileNameProblem());
  if (control(TControlId::createSubdirectoryCheckBox).checked) {
    (void)saveExperimentFolder();
    return;
  }
  std::error_code ec;
  if (!fs::is_directory(FState.dataFilePath, ec) || FState.running) {
    fs::create_directories(FState.dataFilePath, ec);
    (void)saveExperimentFolder();
    return;
  }
  FView.ask(FState.dataFilePath + " already exists. Overwrite?", guarded([this](bool yes) {
              if (yes) (void)saveExperimentFolder();
            }));
}

namespace {

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Names go into the experiment file and nmr.ini, one per line.
std::string lineBreakRefusal(const std::string& name) {
  return "The name \"" + name + "\" holds a line break, which the experiment file and nmr.ini cannot keep; "
         "please choose another name.";
}

}  // namespace

void TExperimentFiles::setDataFolder(const std::string& chosen) {
  if (trimBlanks(fileNameOf(chosen)).empty()) return;
  if (hasLineBreak(chosen)) return FView.showMessage(lineBreakRefusal(chosen));
  FState.dataFileName = fs::path(fileNameOf(chosen)).stem().string();
  FState.dataFilePath = directoryOf(chosen) + FState.dataFileName;
}

void TExperimentFiles::setTextDataSaved(bool checked) {
  setChecked(TControlId::saveTextDataCheckBox, checked);
  FState.acqData->saveMode = checked ? TsaveMode::smBoth : TsaveMode::smBinary;
}

void TExperimentFiles::setAutomaticDataSave(bool checked) {
  setChecked(TControlId::automaticDataSaveCheckBox, checked);
}

void TExperimentFiles::editCarrierFrequency(const std::string& text) { FState.carrierFrequencyText = text; }

void TExperimentFiles::chooseAndLoadExperiment(const std::string& file) {
  // Loading replaces the program the instruments are running and the
  // settings its data are taken with.
  if (FState.running) {
    FView.showMessage("Cannot load an experiment, because the pulse program is running.");
    return;
  }
  const std::string error = loadExperiment(file);
  if (!error.empty()) FView.showMessage(error);
}

namespace {

// The files a data set of base name `name` may consist of: the pair, its
// log and the companion files of the text and separate-channel modes.
const char* const kDataSetExtensions[] = {".sm2p", ".sm2d", ".log", ".dat", ".bre", ".bim", ".real", ".imag", ".abs"};

// A measurement lies there: its data file (a parameter file alone holds none).
// How long the files of one save can lie apart in time: a change later
// than that is an edit.
constexpr auto kSaveDuration = std::chrono::seconds(10);

bool setExistsIn(const std::string& folder, const std::string& name) {
  return fileExists(folder + "/" + name + ".sm2d");
}

// "stem_n.ext" for "stem.ext".
std::string numbered(const std::string& fileName, unsigned n) {
  const fs::path p(fileName);
  return p.stem().string() + "_" + std::to_string(n) + p.extension().string();
}

bool sameBytes(const std::string& a, const std::string& b) {
  auto x = readFileBytes(a);
  auto y = readFileBytes(b);
  return x && y && *x == *y;
}

// The program and the copies a saved experiment file of `folder` stands
// for, by file name; empty when it cannot be read.
std::vector<std::string> filesOfExperiment(const std::string& folder, const std::string& expName,
                                           std::string* dataName) {
  TIniFile ini;
  if (!ini.loadFromFile(folder + "/" + expName)) return {};
  if (dataName) *dataName = ini.readString("File", "Filename", "Untitled");
  const std::string program = ini.readString("File", "PPGFilename", "Default");
  std::vector<std::string> files = {program};
  const std::string path = folder + "/" + program;
  if (!fileExists(path)) return files;
  TnmrPPG ppg(3, path);
  if (ppg.loadFromFile(path) != 0) return files;
  ppg.compile();
  const std::string programFolder = sameFolder(folder);
  if (!ppg.gateDefFileName.empty() && sameFolder(ppg.gateDefFileDir) == programFolder)
    files.push_back(ppg.gateDefFileName);
  for (const std::string& imported : ppg.importFileNames)
    if (sameFolder(directoryOf(imported)) == programFolder) files.push_back(fileNameOf(imported));
  return files;
}

// The files of the set `name` in `folder` that a new set writing `written`
// does not replace: its data files, the experiment files that name it, and
// their programs and copies unless another experiment file of the folder
// still uses them.
std::vector<std::string> leftOfOldSet(const std::string& folder, const std::string& name,
                                      const std::vector<std::string>& written) {
  auto isWritten = [&](const std::string& f) { return std::find(written.begin(), written.end(), f) != written.end(); };
  std::vector<std::string> gone;
  for (const char* ext : kDataSetExtensions)
    if (fileExists(folder + "/" + name + ext) && !isWritten(name + ext)) gone.push_back(name + ext);
  std::vector<std::string> candidates, kept;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string f = it->path().filename().string();
    if (!it->is_regular_file(ec) || !equalsNoCase(it->path().extension().string(), ".exp")) continue;
    std::string dataName;
    std::vector<std::string> files = filesOfExperiment(folder, f, &dataName);
    if (dataName == name && !isWritten(f)) {
      gone.push_back(f);
      candidates.insert(candidates.end(), files.begin(), files.end());
    } else if (!isWritten(f)) {
      kept.insert(kept.end(), files.begin(), files.end());
    }
  }
  // A program or copy changed after the old set was saved is somebody's
  // work (the editor edits the saved copy): it stays.
  fs::file_time_type savedUntil = fs::file_time_type::min();
  for (const std::string& f : gone) {
    std::error_code e;
    const auto t = fs::last_write_time(folder + "/" + f, e);
    if (!e) savedUntil = std::max(savedUntil, t);
  }
  for (const std::string& f : candidates) {
    if (isWritten(f) || std::find(kept.begin(), kept.end(), f) != kept.end()) continue;
    if (std::find(gone.begin(), gone.end(), f) != gone.end() || !fileExists(folder + "/" + f)) continue;
    std::error_code e;
    if (fs::last_write_time(folder + "/" + f, e) > savedUntil + kSaveDuration || e) continue;
    gone.push_back(f);
  }
  return gone;
}

}  // namespace

namespace {

// "~/mirvaleNMR/Unsaved 2027-01-04_09-05-03": where the set of a save that
// failed is kept.
std::string fallbackDataFolder(const TDateTime& t) {
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  const std::string stamp = std::to_string(t.year) + "-" + two(t.month) + "-" + two(t.day) + "_" + two(t.hour) + "-" +
                            two(t.minute) + "-" + two(t.second);
  const std::string base = defaultDataFolder() + "mirvaleNMR/Unsaved " + stamp;
  std::string folder = base;
  std::error_code ec;
  for (unsigned n = 2; fs::exists(folder, ec); ++n) folder = base + "_" + std::to_string(n);
  return folder;
}

}  // namespace

TFileStatus TExperimentFiles::saveExperimentFolder() { return writeExperimentFolder(0); }

// landing: 0 decides itself where the set lands on a data set it may not
// replace (asks where somebody can answer, else takes fresh names); 1
// replaces it; 2 takes fresh names.
TFileStatus TExperimentFiles::writeExperimentFolder(int landing) {
  auto refuse = [this](TFileStatus s) {
    FView.showMessage(s.message);
    return s;
  };
  // Everything that can fail to parse or to read is settled before the
  // first file is written, so a refused save leaves the folder as it was.
  TExperimentRecord record;
  if (auto s = captureExperiment(record); !s) return refuse(s);
  const TnmrPPG& ppg = *FState.ppg;
  auto source = readFileBytes(ppg.ppgFileName);
  if (!source) return refuse(TFileStatus::failure("Cannot read the pulse program \"" + ppg.ppgFileName + "\"."));
  const std::string editor = FState.editorFileName.empty() ? ppg.ppgFileName : FState.editorFileName;

  // A rescue after a failed save goes into a new folder of its own.
  const bool rescue = !FRescueFolder.empty();
  std::string target = rescue ? FRescueFolder : withoutTrailingSeparator(FState.dataFilePath);
  const bool subDirectory = !rescue && control(TControlId::createSubdirectoryCheckBox).checked;
  if (subDirectory) target = nextFreeSubdirectory(target);

  const std::string programFolder = sameFolder(ppg.ppgFilePath);
  std::vector<std::string> copies;
  if (!ppg.gateDefFileName.empty() && sameFolder(ppg.gateDefFileDir) == programFolder)
    copies.push_back(ppg.gateDefFileDir + ppg.gateDefFileName);
  for (const std::string& imported : ppg.importFileNames)
    if (sameFolder(directoryOf(imported)) == programFolder) copies.push_back(imported);

  // The whole set or nothing: the files are written aside and replace the
  // old ones only once every one of them is complete.
  std::string error;
  auto save = std::make_unique<TFolderSave>(target, FRun.dataFolderLock());
  auto failed = [&](const std::string& why) {
    save->abandon();
    // A Save pressed while the run measures keeps the run's hold on its
    // folder for the save at its end.
    if (!FState.running) FRun.releaseDataFolder();
    const std::string notSaved = "The experiment was not saved into \"" + target + "\": " + why;
    const bool measured = FState.dataAcquired && FState.acqData->length_2D() > 0;
    if (rescue) return TFileStatus::failure(why);
    if (!measured) return refuse(TFileStatus::failure(notSaved));
    // A measurement is never thrown away: the whole set goes into a
    // folder of the user's, and stays in memory for a save elsewhere.
    FRescueFolder = fallbackDataFolder(FShared.now ? FShared.now() : currentDateTime());
    const TFileStatus rescued = writeExperimentFolder(1);
    const std::string folder = FRescueFolder;
    FRescueFolder.clear();
    if (!rescued)
      return refuse(TFileStatus::failure(notSaved + " Nor could the data be kept in \"" + folder + "\": " +
                                         rescued.message));
    const std::string kept = notSaved + " The data were saved into \"" + folder +
                             "\" instead; they are still in memory and can be saved elsewhere with Path and Save.";
    logInfo(kept);
    return refuse(TFileStatus::failure(kept));
  };
  if (!save->begin(&error)) return failed(error);

  // Where the set lands is decided now, after the folder was put in order:
  // a data set that appeared during the run (another program's, or one an
  // interrupted save had completed) is never replaced unasked.
  std::string dataName = FState.dataFileName;
  std::string sourceName = fileNameOf(ppg.ppgFileName);
  std::string expName = replaceExtension(fileNameOf(editor), ".exp");
  bool fresh = !FState.freshDataFileName.empty();
  if (!rescue && !subDirectory && !fresh && setExistsIn(target, dataName) &&
      !FRun.replaceApproved(target + "/" + dataName + ".sm2d") && landing != 1) {
    if (landing == 0 && !FRun.runsAreSaved && !FState.jobRunning) {
      save->abandon();
      FView.ask(target + "/" + dataName + ".sm2d appeared while the run measured. Overwrite?",
                guarded([this](bool yes) { (void)writeExperimentFolder(yes ? 1 : 2); }));
      return TFileStatus::success();
    }
    fresh = true;
  }
  bool copiesShared = true;
  if (fresh) {
    // A fresh name for every file of the set, so the kept set keeps its
    // program and experiment file too; copies equal to the kept ones are
    // shared.
    unsigned n = 1;
    auto taken = [&](unsigned k) {
      const std::string name = target + "/" + FState.dataFileName + "_" + std::to_string(k);
      if (fileExists(name + ".sm2d") || fileExists(name + ".sm2p")) return true;
      return fileExists(target + "/" + numbered(sourceName, k)) || fileExists(target + "/" + numbered(expName, k));
    };
    while (taken(n)) ++n;
    const std::string freshName = FState.dataFileName + "_" + std::to_string(n);
    if (freshName != FState.freshDataFileName)
      logInfo("The data set \"" + FState.dataFileName + "\" exists already in " + target +
              "; this run's data are saved as \"" + freshName + "\".");
    FState.freshDataFileName = freshName;
    dataName = freshName;
    sourceName = numbered(sourceName, n);
    expName = numbered(expName, n);
    for (const std::string& from : copies) {
      const std::string there = target + "/" + fileNameOf(from);
      if (fileExists(there) && !sameBytes(from, there)) copiesShared = false;
    }
    if (!copiesShared) {
      // A copy of the same name but other content belongs to the kept set:
      // this set goes into a folder of its own, under its own names.
      std::string folder = target + "/" + freshName;
      for (unsigned k = 1; fs::exists(folder); ++k) folder = target + "/" + freshName + "_" + std::to_string(k);
      logInfo("Its files differ from the kept set's; the whole set is saved in " + folder + ".");
      save = std::make_unique<TFolderSave>(folder, nullptr);
      target = folder;
      dataName = FState.dataFileName;
      sourceName = fileNameOf(ppg.ppgFileName);
      expName = replaceExtension(fileNameOf(editor), ".exp");
      if (!save->begin(&error)) return failed(error);
    }
  }
  record.fileName = dataName;
  record.ppgFileName = sourceName;
  std::string experimentText;
  if (auto s = experimentFileText(record, experimentText); !s) return failed(s.message);

  const std::string dir = save->stagingDir();
  std::vector<std::string> written = {sourceName, expName};
  std::string savedAt;
  if (FState.dataAcquired && FState.acqData->length_2D() > 0) {
    TAcquisitionSave what;
    what.dir = dir;
    what.baseName = dataName;
    what.variables = &ppg.Variables;
    what.carrierFrequencyText = FState.carrierFrequencyText;
    what.dataSaving = FState.running ? &FState.dataSaving : nullptr;
    what.scansExpected = FState.scansPerSequence * FState.nOfAccumulations;
    what.later = [this](std::int64_t ms, std::function<void()> step) {
      FDispatcher.postAfter(ms, guarded(std::move(step)));
    };
    if (!save->step(&error)) return failed(error);
    if (auto s = saveAcquisitionData(*FState.acqData, what, nullptr); !s) return failed(s.message);
    noteTime();
    savedAt = savedAtLine(dataName, FState.timeStamp);
    std::vector<std::string> log = FPage.pane(TPaneId::infoMemo2);
    log.push_back(savedAt);
    if (!save->step(&error) || !writeTextLines(dir + dataName + ".log", log, &error)) return failed(error);
  }
  if (!save->step(&error) ||
      !writeFileAtomic(dir + sourceName, updatedSourceText(*source, ppg.ppgLines, ppg.Variables), &error))
    return failed(error);
  if (!save->step(&error) || !writeFileAtomic(dir + expName, experimentText, &error)) return failed(error);

  for (const std::string& from : copies) {
    if (fresh && copiesShared && fileExists(target + "/" + fileNameOf(from))) continue;
    if (!save->step(&error)) return failed(error);
    if (auto s = copyInto(from, dir); !s) return failed(s.message);
  }
  for (const std::string& from : copies) written.push_back(fileNameOf(from));
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    written.push_back(it->path().filename().string());
  // Replacing a set replaces all of it: what the old set had and the new
  // one does not write goes in the same step.
  if (!rescue && !fresh && !subDirectory && !savedAt.empty())
    for (const std::string& f : leftOfOldSet(target, dataName, written)) save->removeWithOldSet(f);
  if (!save->commit(&error)) return failed(error);
  save.reset();
  if (!savedAt.empty()) logInfo(savedAt);
  if (rescue) return TFileStatus::success();
  FRun.dataSaved(target + "/" + dataName + ".sm2d");
  // The editor now shows the saved copy, so further edits go to the folder.
  // Edits not yet saved stay in the editor with the file they belong to.
  const std::string savedCopy = target + "/" + sourceName;
  if (!FShared.programEditor.open) {
    FState.editorFileName = savedCopy;
  } else if (!FShared.programEditor.modified()) {
    FShared.programEditor.open(savedCopy);
  }
  return TFileStatus::success();
}

bool TExperimentFiles::loadPulseProgram(const std::string& path) {
  if (hasLineBreak(path)) {
    FView.showMessage(lineBreakRefusal(path));
    return false;
  }
  if (!fileExists(path)) {
    FView.showMessage("Cannot open file \"" + path + "\". " + std::strerror(ENOENT) + ".");
    return false;
  }
  FState.editorFileName = path;
  return true;
}

bool TExperimentFiles::compileAndTransfer() {
  auto ppg = std::make_unique<TnmrPPG>(FState.nOfChannels, FState.editorFileName);
  if (ppg->loadFromFile(FState.editorFileName) == 0) ppg->compile();
  const bool ok = ppg->compiled && !ppg->erra;
  if (!ok) {
    for (const std::string& m : ppg->Messages) logInfo(m);
    FView.showMessage(ppg->Messages.empty() ? "Cannot compile \"" + FState.editorFileName + "\"."
                                            : ppg->Messages.front());
    FState.ppgCompiled = false;
    return false;
  }
  FRun.installCompiledProgram(std::move(ppg));
  // The lines go out in steps; what the caller does next is sent after them.
  FRun.transferProgram();
  return true;
}

std::string TExperimentFiles::loadExperiment(const std::string& file) {
  TExperimentRecord r;
  // Its folder becomes the data location, kept in nmr.ini.
  if (hasLineBreak(file)) return lineBreakRefusal(file);
  // The whole file is read and checked first: a bad name or number loads
  // nothing at all.
  const std::string folder = withoutTrailingSeparator(directoryOf(file).empty() ? "." : directoryOf(file));
  // A save of this folder that was cut short is completed or undone first,
  // so what loads is one whole set.
  std::string recoveryError;
  std::error_code ec;
  if (fs::is_directory(folder, ec) && !TFolderSave::settleForReading(folder, &recoveryError)) return recoveryError;
  if (auto s = readExperimentFile(file, r); !s) return s.message;

  setChecked(TControlId::automaticDataSaveCheckBox, r.automaticDataSave);
  setChecked(TControlId::createSubdirectoryCheckBox, r.createSubDirectory);
  setTextDataSaved(r.saveTextFile);
  FState.carrierFrequencyText = shortestNumber(r.carrierFrequencyMHz);
  FState.dataFilePath = folder;
  FState.dataFileName = r.fileName;
  const std::string program = folder + "/" + r.ppgFileName;
  FState.editorFileName = program;
  // The caller shows the reason; the editor is not asked to open a file
  // that is not there.
  if (!fileExists(program)) return "Cannot open file \"" + program + "\". " + std::strerror(ENOENT) + ".";
  if (FShared.programEditor.open) {
    if (!FShared.programEditor.open(program)) return "Cannot open file \"" + program + "\".";
    FShared.programEditor.compileAndTransfer();
  } else {
    compileAndTransfer();
  }

  if (r.arrayEnabled && FState.ppgCompiled) {
    // An experiment whose arrays cannot be restored is not run as a plain
    // one: the caller gets the reason and the array experiment stays off.
    auto refuse = [&](const std::string& why) {
      FRun.enableArrays(false);
      return "Experiment file \"" + file + "\": " + why;
    };
    FRun.enableArrays(true);
    for (const TExperimentArray& a : r.arrays) {
      const auto& items = control(TControlId::variableComboBox).items;
      auto at = std::find_if(items.begin(), items.end(), [&](const std::string& s) { return equalsNoCase(s, a.name); });
      if (at == items.end()) return refuse("the pulse program has no variable " + a.name + " that can be arrayed.");
      const TVariable* v = FState.ppg->Variables.find(*at);
      if (std::string why = v ? arrayValueProblem(*v, a, r.arrayLength) : ""; !why.empty()) return refuse(why);
      const int item = static_cast<int>(at - items.begin());
      bool added = false;
      if (a.linear) {
        added = FRun.addLinearArray(item, shortestNumber(a.initialValue), shortestNumber(a.increment),
                                    std::to_string(r.arrayLength));
      } else {
        std::vector<std::string> lines;
        for (double x : a.values) lines.push_back(shortestNumber(x));
        added = FRun.addRandomArray(item, lines);
      }
      // The Array page has shown why it refused the values.
      if (!added) return refuse("the array of " + a.name + " cannot be set up.");
    }
  } else if (control(TControlId::enableArrayCheckBox).checked) {
    FRun.enableArrays(false);
  }

  if (!r.filterOn) {
    FState.digitalFilter.setTaps(0);
  } else {
    if (!filterOn()) FState.digitalFilter.setTaps(TDigitalFilter{}.Taps());
    FState.manualCutoff = !r.filterAutomatic;
    if (r.filterAutomatic)
      recomputeAutomaticCutoff();
    else
      FState.digitalFilter.setCutOff(settleCutoff(static_cast<float>(r.normalizedCutoff)).cutOff);
  }
  if (FShared.filterChanged) FShared.filterChanged();

  if (r.transferEveryScan) {
    FOptions.transferEveryScan();
  } else {
    FOptions.editTransferStepText(std::to_string(r.scansPerTransfer));
    FOptions.transferEveryStepOfScans();
  }

  FOptions.editAcqPhaseText(shortestNumber(r.acquisitionPhaseDeg));
  if (FState.ppgCompiled) FOptions.chooseAcquisitionMode(r.acquisitionMode - 1);
  if (r.moreThanOneScansPerSequence) {
    FOptions.editScansPerSequenceText(std::to_string(r.scansPerSequence));
    FOptions.runScansPerSequenceShown();
  } else {
    FOptions.runOneScanPerSequence();
  }
  if (r.spinNoise != control(TControlId::spinNoiseCheckBox).checked) FOptions.setSpinNoise(r.spinNoise);
  if (r.spinNoise) FState.acqData->saveMode = TsaveMode::smBoth;
  return "";
}

}  // namespace mirvale
