#include "common/folderSave.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace mirvale {

namespace {

// Inside the target folder, so that moving a file in place is a rename on
// one file system, which replaces the old file in one step. Each save adds
// its process number and a count, so no save ever writes into another's.
constexpr const char* kStagingPrefix = ".mirvale-saving";
// Present only once every staged file is complete and flushed.
constexpr const char* kCompleteMark = ".complete";
// The names of the old set's files the new set does away with, one a line.
constexpr const char* kRemovalList = ".remove";
// How long a reader waits for a marked set that its living writer is
// putting in place (a few renames).
constexpr int kSettleWaitMs = 5000;
constexpr int kSettlePollMs = 10;

TSaveStepHook& stepHook() {
  static TSaveStepHook hook;
  return hook;
}
int gStepCount = 0;
int gSaveCount = 0;

// False when the hook makes this step fail.
bool nextStep() {
  ++gStepCount;
  return !stepHook() || stepHook()(gStepCount);
}

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// fsync of a file or a folder, so a rename that follows never makes a name
// point at data still in the cache, and a rename itself survives a crash.
bool syncPath(const std::string& path, bool folder, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | (folder ? O_DIRECTORY : 0) | O_CLOEXEC);
  if (fd < 0) return fail(error, "Cannot open \"" + path + "\": " + std::strerror(errno));
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
  const int savedErrno = errno;
  ::close(fd);
  if (!ok) return fail(error, "Cannot flush \"" + path + "\": " + std::strerror(savedErrno));
  return true;
}

std::vector<fs::path> entriesOf(const fs::path& folder, std::error_code& ec) {
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  return entries;
}

std::vector<fs::path> stagingsIn(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> stagings;
  for (const fs::path& p : entriesOf(folder, ec))
    if (TFolderSave::isStagingName(p.filename().string()) && fs::is_directory(p, ec)) stagings.push_back(p);
  // Sets marked complete go in in the order they were marked, so the
  // newest one is what the folder ends up holding.
  auto markedAt = [](const fs::path& p) {
    std::error_code e;
    const auto t = fs::last_write_time(p / kCompleteMark, e);
    return e ? fs::file_time_type::min() : t;
  };
  std::sort(stagings.begin(), stagings.end(),
            [&](const fs::path& a, const fs::path& b) { return markedAt(a) < markedAt(b); });
  return stagings;
}

// The staging folder's own lock: held by its writer, and by whoever
// completes or removes it. -1 when somebody else holds it (or it is gone).
int lockStaging(const fs::path& staging, bool wait) {
  const int fd = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Without locks the writer's number in the name tells whether it lives.
  const std::string name = staging.filename().string();
  const std::size_t from = std::string(kStagingPrefix).size() + 1;
  const std::string pid = name.size() > from ? name.substr(from, name.find('.', from) - from) : "";
  for (int waited = 0;; waited += kSettlePollMs) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (locksUnsupported(errno) && !processAlive(pid)) return fd;
    if (!wait || waited >= kSettleWaitMs) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSettlePollMs));
  }
  ::close(fd);
  return -1;
}

std::vector<std::string> removalsOf(const fs::path& staging) {
  std::vector<std::string> names;
  std::ifstream in(staging / kRemovalList);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line.find('/') == std::string::npos && line != "." && line != "..") names.push_back(line);
  return names;
}

// Moves every staged file over its old namesake and removes what the new
// set does away with; the mark goes last.
bool moveIn(const fs::path& staging, const fs::path& folder, std::string* error) {
  std::error_code ec;
  std::vector<fs::path> entries = entriesOf(staging, ec);
  if (ec) return fail(error, "Cannot read the folder \"" + staging.string() + "\": " + ec.message());
  const std::vector<std::string> removals = removalsOf(staging);
  for (const fs::path& from : entries) {
    if (from.filename() == kCompleteMark || from.filename() == kRemovalList) continue;
    if (!nextStep())
      return fail(error, "The save was interrupted before \"" + from.filename().string() + "\" was put in place.");
    fs::rename(from, folder / from.filename(), ec);
    if (ec) return fail(error, "Cannot put \"" + (folder / from.filename()).string() + "\" in place: " + ec.message());
  }
  for (const std::string& name : removals) {
    if (!nextStep()) return fail(error, "The save was interrupted before \"" + name + "\" was removed.");
    fs::remove(folder / name, ec);
    if (ec) return fail(error, "Cannot remove \"" + (folder / name).string() + "\": " + ec.message());
  }
  if (!syncPath(folder.string(), true, error)) return false;
  fs::remove(staging / kCompleteMark, ec);
  fs::remove_all(staging, ec);
  if (ec) return fail(error, "Cannot remove the folder \"" + staging.string() + "\": " + ec.message());
  return syncPath(folder.string(), true, error);
}

// What is done with one staged set whose writer is gone: a complete one is
// put in place; an incomplete one is removed when `removeUnfinished`.
bool settle(const fs::path& staging, const fs::path& dir, bool removeUnfinished, bool wait, std::string* error) {
  std::error_code ec;
  if (!removeUnfinished && !fs::exists(staging / kCompleteMark, ec)) return true;
  const int fd = lockStaging(staging, wait);
  if (fd < 0) return true;  // its writer is at work (or somebody settled it first)
  bool ok = true;
  if (fs::exists(staging / kCompleteMark, ec)) {
    ok = moveIn(staging, dir, error);
  } else if (removeUnfinished && fs::exists(staging, ec)) {
    fs::remove_all(staging, ec);
    if (ec) ok = fail(error, "Cannot remove the unfinished save \"" + staging.string() + "\": " + ec.message());
  }
  ::close(fd);
  return ok;
}

}  // namespace

void setSaveStepHook(TSaveStepHook hook) {
  stepHook() = std::move(hook);
  gStepCount = 0;
}

bool TFolderSave::isStagingName(const std::string& name) { return name.rfind(kStagingPrefix, 0) == 0; }

TFolderSave::TFolderSave(std::string folder, const TFolderLock* held) : FFolder(std::move(folder)), FHeld(held) {
  while (FFolder.size() > 1 && FFolder.back() == '/') FFolder.pop_back();
  FStaging = FFolder + "/" + kStagingPrefix + "." + std::to_string(::getpid()) + "." + std::to_string(++gSaveCount) +
             "/";
}

TFolderSave::~TFolderSave() { abandon(); }

bool TFolderSave::recover(const std::string& folder, std::string* error) {
  const fs::path dir(folder.empty() ? "." : folder);
  for (const fs::path& staging : stagingsIn(dir))
    if (!settle(staging, dir, true, false, error)) return false;
  std::error_code ec;
  for (const fs::path& p : entriesOf(dir, ec))
    if (p.filename().string().find(kTemporaryMark) != std::string::npos && fs::is_regular_file(p, ec))
      fs::remove(p, ec);
  return true;
}

bool TFolderSave::settleForReading(const std::string& folder, std::string* error) {
  const fs::path dir(folder.empty() ? "." : folder);
  for (const fs::path& staging : stagingsIn(dir))
    if (!settle(staging, dir, false, true, error)) return false;
  return true;
}

bool TFolderSave::holdsOnlyAnUnfinishedSave(const std::string& folder) {
  std::error_code ec;
  std::vector<fs::path> entries = entriesOf(folder, ec);
  std::erase_if(entries, [](const fs::path& p) { return p.filename() == kFolderLockName; });
  return !ec && entries.size() == 1 && isStagingName(entries[0].filename().string()) &&
         !fs::exists(entries[0] / kCompleteMark, ec);
}

bool TFolderSave::begin(std::string* error) {
  std::error_code ec;
  fs::create_directories(FFolder, ec);
  if (ec) return fail(error, "Cannot create the folder \"" + FFolder + "\": " + ec.message());
  if (!FHeld || !FHeld->covers(FFolder)) {
    FLock = TFolderLock::acquire(FFolder, error);
    if (!FLock) return false;
  }
  if (!recover(FFolder, error)) return false;
  fs::create_directory(FStaging, ec);
  if (ec) return fail(error, "Cannot create the folder \"" + FStaging + "\": " + ec.message());
  FStagingFd = ::open(FStaging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (FStagingFd < 0 || (::flock(FStagingFd, LOCK_EX | LOCK_NB) != 0 && !locksUnsupported(errno))) {
    const std::string why = std::strerror(errno);
    closeStaging();
    fs::remove_all(FStaging, ec);
    return fail(error, "Cannot lock the folder \"" + FStaging + "\": " + why);
  }
  FOpen = true;
  return true;
}

bool TFolderSave::step(std::string* error) {
  if (!nextStep()) return fail(error, "The save was interrupted at step " + std::to_string(gStepCount) + ".");
  if (FStopped && FStopped()) return fail(error, "The save was cancelled.");
  return true;
}

bool TFolderSave::commit(std::string* error) {
  if (!FOpen) return fail(error, "Nothing to save into \"" + FFolder + "\".");
  if (!markComplete(error)) {
    abandon();
    return false;
  }
  // From here on the new set is complete on disk: whatever happens, it is
  // what the folder will hold.
  FOpen = false;
  std::string why;
  const bool moved = moveIn(FStaging, FFolder, &why);
  closeStaging();
  FLock.reset();
  if (moved) return true;
  return fail(error, why + " The new files are complete in \"" + FStaging +
                         "\" and are put in place by the next save or reader of this folder.");
}

bool TFolderSave::markComplete(std::string* error) {
  std::error_code ec;
  if (!FRemovals.empty()) {
    std::string list;
    for (const std::string& name : FRemovals) list += name + "\n";
    std::ofstream out(FStaging + kRemovalList, std::ios::binary);
    out << list;
    out.close();
    if (!out) return fail(error, "Cannot write \"" + FStaging + kRemovalList + "\".");
  }
  const std::vector<fs::path> staged = entriesOf(FStaging, ec);
  if (ec) return fail(error, "Cannot read the folder \"" + FStaging + "\": " + ec.message());
  for (const fs::path& p : staged)
    if (!step(error) || !syncPath(p.string(), false, error)) return false;
  if (!syncPath(FStaging, true, error) || !step(error)) return false;
  const std::string mark = FStaging + kCompleteMark;
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(error, "Cannot write \"" + mark + "\": " + std::strerror(errno));
  const bool synced = ::fsync(fd) == 0;
  const int savedErrno = errno;
  ::close(fd);
  if (!synced) return fail(error, "Cannot flush \"" + mark + "\": " + std::strerror(savedErrno));
  return syncPath(FStaging, true, error);
}

void TFolderSave::closeStaging() {
  if (FStagingFd >= 0) ::close(FStagingFd);
  FStagingFd = -1;
}

void TFolderSave::abandon() {
  if (FOpen) {
    FOpen = false;
    std::error_code ec;
    fs::remove_all(FStaging, ec);
  }
  closeStaging();
  FLock.reset();
}

}  // namespace mirvale
