/*
 * Prepares the environment for Qt and then creates the application object, unless one exists
 * already. The order matters: Qt reads the runtime folder and the platform variables while that
 * object is constructed.
 */
#include "canvas/qtGuiSession.h"

#include <QGuiApplication>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace mirvale {

bool displayAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

void provideRuntimeFolder() {
  const char* given = std::getenv("XDG_RUNTIME_DIR");
  if (given && *given) return;
  const char* temporary = std::getenv("TMPDIR");
  std::string folder = temporary && *temporary ? temporary : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const uid_t uid = ::getuid();
  const passwd* user = ::getpwuid(uid);
  folder += "/runtime-" + (user && user->pw_name ? std::string(user->pw_name) : std::to_string(uid));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  struct stat made {};
  // lstat does not follow a link, so a link at this path fails the directory test even when it
  // leads to a directory.
  if (::lstat(folder.c_str(), &made) != 0 || !S_ISDIR(made.st_mode) || made.st_uid != uid ||
      (made.st_mode & 0777) != 0700)
    return;
  ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 0);
}

TQtGuiSession::TQtGuiSession() {
  if (QGuiApplication::instance()) return;
  provideRuntimeFolder();
  // A platform chosen by the user is kept.
  if (!displayAvailable() && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  FApp = std::make_unique<QGuiApplication>(FArgc, FArgv);
}

// Defined here, where QGuiApplication is a complete type, as the unique_ptr needs in order to
// delete it.
TQtGuiSession::~TQtGuiSession() = default;

}  // namespace mirvale
