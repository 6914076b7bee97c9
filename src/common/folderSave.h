// An all-or-nothing save of a set of files into one folder (the data pair,
// the log, the experiment file, the program and its copies must describe
// the same run). The new files are written into a staging folder inside the
// target, flushed, marked complete, and only then moved over the old ones.
// A save that fails or is killed before the mark leaves every old file as
// it was; one killed after the mark is completed by the next save or load
// of that folder (`recover`), so the folder always ends up holding either
// the whole old or the whole new set.
#pragma once

#include <functional>
#include <string>

namespace mirvale {

class TFolderSave {
 public:
  explicit TFolderSave(std::string folder);
  ~TFolderSave();
  TFolderSave(const TFolderSave&) = delete;
  TFolderSave& operator=(const TFolderSave&) = delete;

  // Finishes a complete set an interrupted save left in `folder`, removes
  // an incomplete one and the temporary files of interrupted writes. False
  // with the reason when the folder cannot be put in order.
  static bool recover(const std::string& folder, std::string* error = nullptr);

  // True when `folder` holds nothing but an incomplete staged set: a save
  // into a new folder that was cut short before its set was complete.
  static bool holdsOnlyAnUnfinishedSave(const std::string& folder);

  // Creates the folder when missing, recovers it, and opens an empty
  // staging folder.
  bool begin(std::string* error = nullptr);
  // Where the writers put the new files; ends with a separator.
  const std::string& stagingDir() const { return FStaging; }
  // One step of the save, told to the step hook; false when the hook makes
  // it fail (tests) — the caller then gives up as after a write error.
  bool step(std::string* error = nullptr);
  // Flushes the staged set, marks it complete and moves it into the folder.
  bool commit(std::string* error = nullptr);
  // Drops the staged files; the folder keeps its old set. Also done by the
  // destructor of a save that was not committed.
  void abandon();

 private:
  // Flushes the staged files and writes the mark that makes them the set.
  bool markComplete(std::string* error);

  std::string FFolder;
  std::string FStaging;
  bool FOpen = false;
};

// Called with the number of each step of every save (1, 2, … counted over
// the process), before the step is taken; returning false makes that step
// fail. Tests stop, kill or fail a save at a chosen moment with it.
using TSaveStepHook = std::function<bool(int step)>;
void setSaveStepHook(TSaveStepHook hook);

// The name part writeFileAtomic gives its temporary files, which `recover`
// removes when a write was interrupted.
inline constexpr const char* kTemporaryMark = ".mirvale-tmp";

}  // namespace mirvale
