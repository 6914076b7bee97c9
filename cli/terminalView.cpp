#include "terminalView.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace mirvale {

void TTerminalView::showMessage(const std::string& text) {
  endProgress();
  FOut << text << std::endl;
  ++messages;
}

void TTerminalView::showError(const std::string& text) {
  endProgress();
  FOut << "Error: " << text << "\n";
  ++messages;
}

void TTerminalView::ask(const std::string& text, std::function<void(bool)> answered) {
  showMessage(text + " (answered No)");
  answered(false);
}

void TTerminalView::paneLineAdded(TPaneId id, const std::string& line) {
  if (id != TPaneId::infoMemo2 || line.empty()) return;
  endProgress();
  // Lines go out at once, so a log watched through a pipe or a file is
  // never behind the run.
  FOut << line << std::endl;
}

void TTerminalView::controlChanged(TControlId id, const TControl& state) {
  if (id != TControlId::acqCountEdit && id != TControlId::arrayCountEdit) return;
  if (id == TControlId::acqCountEdit) FCounter = state.text;
  if (id == TControlId::arrayCountEdit) {
    // A new array position: the counter of the last one is complete.
    endProgress();
    FArray = state.visible ? state.text : "";
  } else {
    FShown = false;
  }
  if (countersChanged) countersChanged();
  if (!FProgress) return;
  // What the log has said stands before the line is drawn.
  FOut << std::flush;
  *FProgress << "\r" << progressText() << "\033[K" << std::flush;
  FDrawn = true;
}

void TTerminalView::endProgress() {
  // "0 scans" only says that a run has begun: not worth a line of its own.
  const bool worthALine = !FShown && !FCounter.empty() && FCounter != "0 scans";
  if (FProgress && FDrawn) *FProgress << "\r\033[K" << std::flush;
  if (worthALine) FOut << "  " << progressText() << "\n";
  FDrawn = false;
  FShown = true;
}

std::ostream* progressStream(std::ostream& err) {
  return &err == &std::cerr && ::isatty(STDERR_FILENO) == 1 ? &err : nullptr;
}

void printReceived(const std::vector<std::uint8_t>& bytes, std::ostream& out) {
  std::string line;
  bool any = false;
  auto flush = [&] {
    if (line.empty()) return;
    out << "< " << line << "\n";
    line.clear();
    any = true;
  };
  for (std::uint8_t b : bytes) {
    if (b == '\r') {
      flush();
    } else if (b == '\\') {
      line += "\\\\";
    } else if (b >= 32 && b < 127) {
      line += static_cast<char>(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      line += hex;
    }
  }
  flush();
  if (!any) out << "(no answer)\n";
}

}  // namespace mirvale
