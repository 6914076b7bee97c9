#include "common/folderLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mirvale {

namespace {

std::string lockPath(const std::string& folder) { return folder + "/" + kFolderLockName; }

// The process number the holder wrote, or empty while it has not yet.
std::string holderOf(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  std::string pid = n > 0 ? std::string(text, static_cast<std::size_t>(n)) : "";
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid.find_first_not_of("0123456789") == std::string::npos ? pid : "";
}

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool locksUnsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

bool processAlive(const std::string& pid) {
  if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) return false;
  const pid_t p = static_cast<pid_t>(std::stol(pid));
  return p > 0 && (::kill(p, 0) == 0 || errno == EPERM);
}

std::unique_ptr<TFolderLock> TFolderLock::acquire(const std::string& folderIn, std::string* error) {
  std::string folder = folderIn.empty() ? "." : folderIn;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string path = lockPath(folder);
  // The file is removed by the holder when it lets go; a lock taken on a
  // file that was removed meanwhile guards nothing, so it is taken again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      fail(error, "Cannot lock the data folder \"" + folder + "\": " + std::strerror(errno));
      return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int why = errno;
      const std::string pid = holderOf(fd);
      // Where the file system takes no locks, the folder is free once the
      // writer whose number the file holds is gone.
      const bool free = locksUnsupported(why) && !processAlive(pid);
      if (!free) {
        ::close(fd);
        if (why != EWOULDBLOCK && !locksUnsupported(why)) {
          fail(error, "Cannot lock the data folder \"" + folder + "\": " + std::strerror(why));
        } else {
          fail(error, "The data folder \"" + folder + "\" is in use by another run or save (" +
                          (pid.empty() ? std::string("another process") : "process " + pid) + ").");
        }
        return nullptr;
      }
    }
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
      const int why = errno;
      ::unlink(path.c_str());
      ::close(fd);
      fail(error, "Cannot lock the data folder \"" + folder + "\": " + std::strerror(why));
      return nullptr;
    }
    return std::unique_ptr<TFolderLock>(new TFolderLock(folder, fd));
  }
  fail(error, "Cannot lock the data folder \"" + folder + "\": its lock file keeps changing.");
  return nullptr;
}

TFolderLock::~TFolderLock() {
  // Removed while still held, so nobody takes a lock on a file on its way out.
  ::unlink(lockPath(FFolder).c_str());
  ::close(FFd);
}

bool TFolderLock::covers(const std::string& folder) const {
  struct stat mine {}, other {};
  std::string f = folder.empty() ? "." : folder;
  return ::fstat(FFd, &mine) == 0 && ::stat(lockPath(f).c_str(), &other) == 0 && mine.st_ino == other.st_ino &&
         mine.st_dev == other.st_dev;
}

}  // namespace mirvale
