// An all-or-nothing save of a set of files into one folder (the data pair,
// the log, the experiment file, the program and its copies must describe
// the same run). The new files are written into a staging folder of their
// own inside the target, flushed, marked complete, and only then moved over
// the old ones; files of the old set the new one does not write are removed
// in that same step. A save that fails or is killed before the mark leaves
// every old file as it was; one killed after the mark is completed by the
// next save into that folder or the next reader of it (`recover`,
// `settleForReading`), so the folder always ends up holding either the
// whole old or the whole new set.
//
// A save holds the folder's lock (TFolderLock) from `begin` to its end, and
// its staging folder is locked by the saving process too: recovery only
// touches the staged sets of writers that are gone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/folderLock.h"

namespace mirvale {

class TFolderSave {
 public:
  // `held`: the caller's lock on `folder` (a run that holds its data
  // folder); without it the save takes the folder's lock itself.
  explicit TFolderSave(std::string folder, const TFolderLock* held = nullptr);
  ~TFolderSave();
  TFolderSave(const TFolderSave&) = delete;
  TFolderSave& operator=(const TFolderSave&) = delete;

  // For a writer that holds the folder's lock: finishes every complete set
  // an interrupted save left in `folder`, removes incomplete ones and the
  // temporary files of interrupted writes; staged sets of a save still
  // under way are left alone. False with the reason when the folder cannot
  // be put in order.
  static bool recover(const std::string& folder, std::string* error = nullptr);
  // For a reader: completes every set a save that is gone marked complete,
  // and waits a little for one that is being put in place right now, so
  // that what is read next is one whole set. Needs no lock. False with the
  // reason when a marked set cannot be put in place.
  static bool settleForReading(const std::string& folder, std::string* error = nullptr);

  // True when `folder` holds nothing but an incomplete staged set: a save
  // into a new folder that was cut short before its set was complete.
  static bool holdsOnlyAnUnfinishedSave(const std::string& folder);
  // True for the name of a staging folder, of any save.
  static bool isStagingName(const std::string& name);

  // Creates the folder when missing, locks it (unless held), recovers it,
  // and opens an empty staging folder of this save's own.
  bool begin(std::string* error = nullptr);
  // Where the writers put the new files; ends with a separator.
  const std::string& stagingDir() const { return FStaging; }
  // A file of the folder (a name, no path) that goes when the new set is
  // put in place: part of the replaced set that the new one does not write.
  void removeWithOldSet(const std::string& name) { FRemovals.push_back(name); }
  // One step of the save, told to the step hook; false when the hook makes
  // it fail (tests) or `stopped` (stopWhen) says the save is to end — the
  // caller then gives up as after a write error.
  bool step(std::string* error = nullptr);
  // Asked at every step up to the mark that makes the new set complete
  // (commit flushes each staged file in a step of its own); past the mark
  // the set goes in place whatever it says.
  void stopWhen(std::function<bool()> stopped) { FStopped = std::move(stopped); }
  // Flushes the staged set, marks it complete and moves it into the folder.
  bool commit(std::string* error = nullptr);
  // Drops the staged files; the folder keeps its old set. Also done by the
  // destructor of a save that was not committed.
  void abandon();

 private:
  // Flushes the staged files and writes the mark that makes them the set.
  bool markComplete(std::string* error);
  void closeStaging();

  std::string FFolder;
  std::string FStaging;
  const TFolderLock* FHeld;
  std::unique_ptr<TFolderLock> FLock;
  std::vector<std::string> FRemovals;
  std::function<bool()> FStopped;
  int FStagingFd = -1;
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
