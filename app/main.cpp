// mirvaleNMR: the desktop program of the spectrometer.
#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "common/hugePageHeap.h"
#include "canvas/qtGuiSession.h"
#include "common/version.h"
#include "window/mainWindow.h"
#include "window/programSession.h"

// Returns 0 after the help, the version or a written tour, 1 without a display or when the tour
// fails, and 2 for bad options or a session that does not start; otherwise the result of the event
// loop.
int main(int argc, char** argv) {
  mirvale::useHugePageHeap();
  std::vector<std::string> args(argv + 1, argv + argc);
  mirvale::TProgramOptions options;
  std::string error;
  if (!mirvale::parseProgramOptions(args, options, error)) {
    // Worded as mirvale's usage errors are.
    std::cerr << "mirvaleNMR: " << error << "\nRun \"mirvaleNMR --help\" for the options.\n";
    return 2;
  }
  // Help and version are answered before any Qt object exists, so they need no display.
  if (options.help) {
    std::cout << mirvale::programUsage();
    return 0;
  }
  if (options.version) {
    std::cout << "mirvaleNMR " << mirvale::programVersion() << "\n";
    return 0;
  }
  // The tour draws off screen unless a platform was chosen.
  if (!options.tourDir.empty() && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt would end the program with an abort of its own here.
  if (!mirvale::displayAvailable() && !std::getenv("QT_QPA_PLATFORM")) {
    std::cerr << "mirvaleNMR: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the window cannot open here;\n"
                 "\"mirvaleNMR --tour DIR\" draws its pages off screen, and mirvale works without a display.\n";
    return 1;
  }
  // Must come before QApplication, which reads the runtime folder as it starts.
  mirvale::provideRuntimeFolder();
  QApplication app(argc, argv);
  QApplication::setApplicationName("MIRVALE NMR");
  // Declared after app and so destroyed before it, while the application object that its window
  // needs still exists.
  mirvale::TProgramSession session(options);
  if (!session.start(error)) {
    std::cerr << "mirvaleNMR: " << error << "\n";
    return 2;
  }
  if (!options.tourDir.empty()) {
    // Only a negative count is a failure; zero pictures still ends with 0.
    const int written = session.writeTour(options.tourDir, error);
    if (written < 0) {
      std::cerr << "mirvaleNMR --tour: " << error << "\n";
      return 1;
    }
    std::cout << written << " pictures in " << options.tourDir << "\n";
    return 0;
  }
  session.window().show();
  // A failed demonstration is only reported; the window stays open.
  if (options.demo && !session.loadDemonstration()) std::cerr << "mirvaleNMR: the demonstration did not load\n";
  return app.exec();
}
