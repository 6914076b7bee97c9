// One writer per data folder. A run holds the lock of its data folder from
// the check before it measures to the end of its save; every save of a set
// takes it too. It is an advisory flock on a small file in the folder that
// holds the writer's process number, so a second writer is refused with the
// name of the process that holds the folder; the kernel frees the lock of a
// process that dies, so a killed writer never keeps a folder locked.
#pragma once

#include <memory>
#include <string>

namespace mirvale {

class TFolderLock {
 public:
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // The lock of `folder`, which must exist; null, with the reason, when
  // another writer holds it or the lock file cannot be made.
  static std::unique_ptr<TFolderLock> acquire(const std::string& folder, std::string* error = nullptr);
  // The folder as given, without a trailing separator.
  const std::string& folder() const { return FFolder; }
  // True when this lock covers `folder` (the same folder by another name
  // counts).
  bool covers(const std::string& folder) const;

 private:
  TFolderLock(std::string folder, int fd) : FFolder(std::move(folder)), FFd(fd) {}
  std::string FFolder;
  int FFd;
};

// Some network file systems take no locks (NFS without its lock service):
// there the process number a writer leaves stands in for the lock, and a
// writer counts as gone when no process of that number lives.
bool locksUnsupported(int error);
bool processAlive(const std::string& pid);

// The lock file's name; it exists only while a writer holds the folder (or
// after a writer was killed, when it is free again).
inline constexpr const char* kFolderLockName = ".mirvale-lock";

}  // namespace mirvale
