// What is checked before a run starts: the counts the instruments get must
// fit their registers, and the data location must take the save, so that a
// measurement is never made only to find that it cannot be saved, and
// never replaces an earlier data set without the question.
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "common/numberText.h"
#include "common/textFile.h"
#include "experiment/queue/experimentFile.h"
#include "experiment/acquisition/runControl.h"

namespace fs = std::filesystem;

namespace mirvale {

namespace {

// The longest file name the save writes: the base name, the longest
// extension (".sm2p", ".sm2d", ".real", ".imag") and the temporary mark
// with its number while the file is written.
constexpr std::size_t kLongestSuffix = 5 + 12 + 6;
// "_" and a number a set saved under a fresh name adds; the temporary mark
// with its number while a file is written.
constexpr std::size_t kFreshNumberRoom = 11;
constexpr const char* kTemporaryMarkRoom = ".mirvale-tmp999999";
// Room kept besides the data themselves: the log, the program, the
// experiment file and the copies.
constexpr std::uintmax_t kSpareBytes = 1u << 20;
// A line of the ".dat" text file: three numbers of up to 22 characters.
constexpr std::uintmax_t kTextBytesPerPoint = 3 * 22 + 8;

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// The nearest folder of the path that exists (the save creates the rest).
fs::path existingAncestor(fs::path p) {
  std::error_code ec;
  while (!p.empty() && !fs::exists(p, ec)) {
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
  return p.empty() ? fs::path(".") : p;
}

}  // namespace

std::string TRunControl::noDataFileNameProblem() const {
  // A data path that ends with its separator names a folder but no data
  // set: the files would be called ".sm2p" and ".sm2d".
  return "No data file name is set: the data folder \"" + FState.dataFilePath +
         "\" ends with a separator. Please choose the data folder with Path.";
}

std::string TRunControl::dataFileToWrite() const {
  std::string dir = FState.dataFilePath;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::string& name = FState.freshDataFileName.empty() ? FState.dataFileName : FState.freshDataFileName;
  return dir + "/" + name + ".sm2d";
}

bool TRunControl::dataSetExists() const {
  if (control(TControlId::createSubdirectoryCheckBox).checked) return false;
  return fileExists(dataFileToWrite());
}

void TRunControl::takeFreshDataFileName() {
  const std::string taken = FState.dataFileName;
  FState.freshDataFileName.clear();
  for (unsigned n = 1;; ++n) {
    FState.freshDataFileName = taken + "_" + std::to_string(n);
    if (!fileExists(dataFileToWrite()) && !fileExists(replaceExtension(dataFileToWrite(), ".sm2p"))) break;
  }
  logInfo("The data set \"" + taken + "\" exists already in " + FState.dataFilePath + "; this run's data are saved as \"" +
          FState.freshDataFileName + "\".");
}

std::string TRunControl::dataTargetProblem() const {
  const std::string& folder = FState.dataFilePath;
  const std::string& name = FState.freshDataFileName.empty() ? FState.dataFileName : FState.freshDataFileName;
  if (hasLineBreak(folder)) return "The data folder \"" + folder + "\" holds a line break.";
  if (name.empty()) return noDataFileNameProblem();
  if (hasLineBreak(name) || !isPlainFileName(name))
    return "The data file name \"" + name + "\" is not a plain file name.";
  if (trimBlanks(folder).empty()) return "No data folder is set.";
  if (name.size() + kLongestSuffix > NAME_MAX)
    return "The data file name \"" + name + "\" is too long: at most " + std::to_string(NAME_MAX - kLongestSuffix) +
           " characters.";
  if (folder.size() + 1 + name.size() + kLongestSuffix + 16 > PATH_MAX) return "The data folder's path is too long.";
  for (const fs::path& part : fs::path(folder))
    if (part.string().size() > NAME_MAX)
      return "The data folder's name \"" + part.string() + "\" is too long: at most " + std::to_string(NAME_MAX) +
             " characters.";
  // The other files the save writes: the program's copy and the
  // experiment file (with room for a fresh number).
  const std::string editor = FState.editorFileName.empty() ? FState.ppg->ppgFileName : FState.editorFileName;
  for (const std::string& file : {fileNameOf(FState.ppg->ppgFileName), replaceExtension(fileNameOf(editor), ".exp")}) {
    if (hasLineBreak(file)) return "The file name \"" + file + "\" holds a line break.";
    if (file.size() + kFreshNumberRoom + std::string(kTemporaryMarkRoom).size() > NAME_MAX)
      return "The file name \"" + file + "\" is too long for the data folder.";
  }
  std::error_code ec;
  if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
    return "The data folder \"" + folder + "\" is a file, not a folder.";
  const fs::path existing = existingAncestor(folder);
  if (!fs::is_directory(existing, ec))
    return "The data folder \"" + folder + "\" cannot be made: \"" + existing.string() + "\" is a file, not a folder.";
  if (::access(existing.c_str(), W_OK | X_OK) != 0)
    return "The data folder \"" + folder + "\" cannot be written (" + existing.string() + " is not writable).";

  // The experiment file must take the run's settings and arrays.
  if (experimentFileProblem)
    if (std::string problem = experimentFileProblem(); !problem.empty()) return problem;

  // What the run will hand the save: AL points of 8 bytes per FID, one
  // FID per position of an arrayed run and per FID of the scan set.
  const TVariables& vars = FState.ppg->Variables;
  const std::uintmax_t positions = FState.arrayEnabled && vars.NOfArray() > 0 ? std::max(vars.arrayLength(), 1) : 1;
  const std::uintmax_t fids = positions * std::max<std::uintmax_t>(FState.NST, 1);
  const std::uintmax_t points = fids * std::max<std::uintmax_t>(FState.acqLength, 1);
  std::uintmax_t bytes = points * 8 + kSpareBytes;
  if (control(TControlId::saveTextDataCheckBox).checked) bytes += points * kTextBytesPerPoint;
  struct statvfs fsInfo {};
  if (::statvfs(existing.c_str(), &fsInfo) == 0) {
    const std::uintmax_t available = static_cast<std::uintmax_t>(fsInfo.f_bavail) * fsInfo.f_frsize;
    if (available < bytes)
      return "Not enough free space in \"" + existing.string() + "\" for the data: " + std::to_string(bytes) +
             " bytes needed, " + std::to_string(available) + " free.";
  }
  return "";
}

std::string TRunControl::runSettingsProblem() const {
  const TVariable* na = FState.ppg->Variables.find("NA");
  const std::uint64_t accumulations = na ? static_cast<std::uint64_t>(std::max(roundHalfEven(na->Value), 1.0)) : 1;
  const std::uint64_t perSequence = control(TControlId::nacqRadioButton2).checked
                                        ? static_cast<std::uint64_t>(comboNumber(TControlId::nacqComboBox, 1))
                                        : 1;
  const TVariables& vars = FState.ppg->Variables;
  const std::uint64_t positions = FState.arrayEnabled && vars.NOfArray() > 0 ? std::max(vars.arrayLength(), 1) : 1;
  const std::uint64_t fids = positions * std::max<std::uint16_t>(FState.NST, 1);
  if (fids > kMaxFIDsPerSet)
    return "Array positions x FIDs per scan set is " + std::to_string(fids) + ", more than a data set holds (" +
           std::to_string(kMaxFIDsPerSet) + ").";
  const std::uint64_t total = std::uint64_t{std::max<std::uint16_t>(FState.NST, 1)} * accumulations * perSequence;
  if (total > UINT32_MAX)
    return "NA x scans per sequence x FIDs per scan set is " + std::to_string(total) +
           ", more than the receiver counts (" + std::to_string(UINT32_MAX) + ").";
  return "";
}

bool TRunControl::dataTargetReady() {
  const std::string problem = dataTargetProblem();
  if (problem.empty()) return true;
  FView.showMessage("The run cannot be saved, so it does not start: " + problem);
  return false;
}

bool TRunControl::lockDataFolder() {
  const std::string folder = FState.dataFilePath;
  if (FRunLock && FRunLock->covers(folder)) return true;
  releaseDataFolder();
  std::error_code ec;
  const bool existed = fs::is_directory(folder, ec);
  if (!existed) fs::create_directories(folder, ec);
  std::string why;
  if (!ec) FRunLock = TFolderLock::acquire(folder, &why);
  if (ec) why = "Cannot create the data folder \"" + folder + "\": " + ec.message();
  if (!FRunLock) {
    if (!existed) fs::remove(folder, ec);
    FView.showMessage("The run does not start: " + why);
    return false;
  }
  FRunLockMadeFolder = !existed;
  return true;
}

void TRunControl::dataSaved(const std::string& dataFile) {
  FReplaceApproved = dataFile;
  FLastSaved = dataFile;
  if (FState.running) return;
  FRunUnsaved = false;
  releaseDataFolder();
}

void TRunControl::releaseDataFolder() {
  if (!FRunLock) return;
  const std::string folder = FRunLock->folder();
  FRunLock.reset();
  // A folder the check made for a run that saved nothing goes again
  // (only when it is still empty).
  std::error_code ec;
  if (FRunLockMadeFolder && fs::is_empty(folder, ec)) fs::remove(folder, ec);
  FRunLockMadeFolder = false;
}

bool TRunControl::readyForRun(std::function<void()> go) {
  if (const std::string problem = runSettingsProblem(); !problem.empty()) {
    FView.showMessage("The run does not start: " + problem);
    return false;
  }
  FState.freshDataFileName.clear();
  FReplaceApproved.clear();
  if (!control(TControlId::automaticDataSaveCheckBox).checked && !runsAreSaved && !FState.jobRunning) {
    releaseDataFolder();
    go();
    return true;
  }
  // One writer per folder, from here to the end of the save.
  if (!dataTargetReady() || !lockDataFolder()) return false;
  if (overwriteAllowed) FReplaceApproved = dataFileToWrite();
  if (dataSetExists() && !overwriteAllowed) {
    // Nobody can answer for a queue: its run keeps the earlier data.
    if (FState.jobRunning) {
      takeFreshDataFileName();
    } else {
      // Nothing has changed yet; the run goes on in the answer, if Yes.
      auto decided = std::make_shared<int>(-1);
      FView.ask(FState.dataFilePath + " already exists. Overwrite?", guarded([this, decided, go](bool yes) {
                  if (yes) FReplaceApproved = dataFileToWrite();
                  *decided = yes && dataTargetReady() ? 1 : 0;
                  if (*decided == 1) return go();
                  releaseDataFolder();
                }));
      return *decided != 0;
    }
  }
  go();
  return true;
}

}  // namespace mirvale
