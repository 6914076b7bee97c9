// The Qt application object that fonts and images need. Without a display
// (a console, a build machine) it uses Qt's off-screen platform, so the
// command-line tool draws the same pictures headless.
#pragma once

#include <memory>

class QGuiApplication;

namespace mirvale {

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
