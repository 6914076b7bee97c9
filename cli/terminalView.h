// How the command line shows what the controllers and instruments say: the
// run's view on a terminal, a pipe or a file, and the received bytes of
// mirvale talk.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "experiment/acquisition/mainView.h"

namespace mirvale {

// The terminal as the controller's view: message boxes and the
// information log become lines, the counters a progress line.
class TTerminalView : public TMainView {
 public:
  // Log lines and the counters a run ends with go to out as plain lines.
  // progress, when given (a terminal), also shows the counters as one line
  // redrawn in place, wiped before anything else is written.
  TTerminalView(std::ostream& out, std::ostream* progress) : FOut(out), FProgress(progress) {}

  void showMessage(const std::string& text) override;
  void showError(const std::string& text) override;
  // Nobody answers on the command line: every question is answered No.
  void ask(const std::string& text, std::function<void(bool)> answered) override;
  void paneLineAdded(TPaneId id, const std::string& line) override;
  void paneLastLineSet(TPaneId, const std::string&) override {}
  void paneFirstLineDeleted(TPaneId) override {}
  void paneCleared(TPaneId) override {}
  void controlChanged(TControlId id, const TControl& state) override;
  void showPage(TPageId) override {}
  void redrawAcquisition(std::uint32_t) override {}

  // Ends the progress line, so that what follows starts a line of its own.
  void endProgress();

  int messages = 0;
  // Told after the scan or array counter changed.
  std::function<void()> countersChanged;

 private:
  std::string progressText() const { return FArray.empty() ? FCounter : FArray + "  " + FCounter; }

  std::ostream& FOut;
  std::ostream* FProgress;
  std::string FCounter, FArray;
  bool FShown = true;   // the counter has been ended (or is not worth a line)
  bool FDrawn = false;  // a progress line stands on the terminal
};

// Where a command of the real program draws its updating progress line:
// standard error when it is a terminal; a pipe or a file gets none (null).
std::ostream* progressStream(std::ostream& err);

// Received bytes as text lines ("< " and the text): CR ends a line; a
// backslash is shown as \\ and every byte that is not printable ASCII as
// \xHH, so the two can never be confused.
void printReceived(const std::vector<std::uint8_t>& bytes, std::ostream& out);

}  // namespace mirvale
