// The Qt application object that fonts and images need. Without a display
// (a console, a build machine) it uses Qt's off-screen platform, so the
// command-line tool draws the same pictures headless.
#pragma once

#include <memory>

class QGuiApplication;

namespace mirvale {

// Qt asks for the session's private runtime folder (XDG_RUNTIME_DIR) and
// complains on standard error when there is none (a root shell, a job of
// cron): the folder it falls back to, "runtime-USER" in the temporary
// folder, is made private to the user and named, so that nothing is said.
// Such a folder that is not the user's alone is left to Qt's judgement.
void provideRuntimeFolder();

// Whether DISPLAY or WAYLAND_DISPLAY names a display to open windows on.
bool displayAvailable();

class TQtGuiSession {
 public:
  // Creates the application object unless one exists already.
  TQtGuiSession();
  ~TQtGuiSession();
  TQtGuiSession(const TQtGuiSession&) = delete;
  TQtGuiSession& operator=(const TQtGuiSession&) = delete;

 private:
  // QGuiApplication keeps references to argc and argv for its lifetime.
  int FArgc = 1;
  char FProgramName[8] = "mirvale";
  char* FArgv[2] = {FProgramName, nullptr};
  std::unique_ptr<QGuiApplication> FApp;
};

}  // namespace mirvale
