#include "common/folderSave.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace mirvale {

namespace {

// Inside the target folder, so that moving a file in place is a rename on
// one file system, which replaces the old file in one step.
constexpr const char* kStagingName = ".mirvale-saving";
// Present only once every staged file is complete and flushed.
constexpr const char* kCompleteMark = ".complete";

TSaveStepHook& stepHook() {
  static TSaveStepHook hook;
  return hook;
}
int gStepCount = 0;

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

// Moves every staged file over its old namesake; the mark goes last.
bool moveIn(const fs::path& staging, const fs::path& folder, std::string* error) {
  std::error_code ec;
  std::vector<fs::path> entries = entriesOf(staging, ec);
  if (ec) return fail(error, "Cannot read the folder \"" + staging.string() + "\": " + ec.message());
  for (const fs::path& from : entries) {
    if (from.filename() == kCompleteMark) continue;
    if (!nextStep())
      return fail(error, "The save was interrupted before \"" + from.filename().string() + "\" was put in place.");
    fs::rename(from, folder / from.filename(), ec);
    if (ec) return fail(error, "Cannot put \"" + (folder / from.filename()).string() + "\" in place: " + ec.message());
  }
  if (!syncPath(folder.string(), true, error)) return false;
  fs::remove(staging / kCompleteMark, ec);
  fs::remove_all(staging, ec);
  if (ec) return fail(error, "Cannot remove the folder \"" + staging.string() + "\": " + ec.message());
  return syncPath(folder.string(), true, error);
}

}  // namespace

void setSaveStepHook(TSaveStepHook hook) {
  stepHook() = std::move(hook);
  gStepCount = 0;
}

TFolderSave::TFolderSave(std::string folder) : FFolder(std::move(folder)) {
  while (FFolder.size() > 1 && FFolder.back() == '/') FFolder.pop_back();
  FStaging = FFolder + "/" + kStagingName + "/";
}

TFolderSave::~TFolderSave() { abandon(); }

bool TFolderSave::recover(const std::string& folder, std::string* error) {
  const fs::path dir(folder.empty() ? "." : folder);
  const fs::path staging = dir / kStagingName;
  std::error_code ec;
  if (fs::exists(staging / kCompleteMark, ec)) {
    if (!moveIn(staging, dir, error)) return false;
  } else if (fs::exists(staging, ec)) {
    fs::remove_all(staging, ec);
    if (ec) return fail(error, "Cannot remove the unfinished save \"" + staging.string() + "\": " + ec.message());
  }
  for (const fs::path& p : entriesOf(dir, ec))
    if (p.filename().string().find(kTemporaryMark) != std::string::npos && fs::is_regular_file(p, ec))
      fs::remove(p, ec);
  return true;
}

bool TFolderSave::holdsOnlyAnUnfinishedSave(const std::string& folder) {
  std::error_code ec;
  const std::vector<fs::path> entries = entriesOf(folder, ec);
  return !ec && entries.size() == 1 && entries[0].filename() == kStagingName &&
         !fs::exists(entries[0] / kCompleteMark, ec);
}

bool TFolderSave::begin(std::string* error) {
  std::error_code ec;
  fs::create_directories(FFolder, ec);
  if (ec) return fail(error, "Cannot create the folder \"" + FFolder + "\": " + ec.message());
  if (!recover(FFolder, error)) return false;
  fs::create_directory(FStaging, ec);
  if (ec) return fail(error, "Cannot create the folder \"" + FStaging + "\": " + ec.message());
  FOpen = true;
  return true;
}

bool TFolderSave::step(std::string* error) {
  if (nextStep()) return true;
  return fail(error, "The save was interrupted at step " + std::to_string(gStepCount) + ".");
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
  if (moveIn(FStaging, FFolder, &why)) return true;
  return fail(error, why + " The new files are complete in \"" + FStaging +
                         "\" and are put in place by the next save or load of this folder.");
}

bool TFolderSave::markComplete(std::string* error) {
  std::error_code ec;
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

void TFolderSave::abandon() {
  if (!FOpen) return;
  FOpen = false;
  std::error_code ec;
  fs::remove_all(FStaging, ec);
}

}  // namespace mirvale
