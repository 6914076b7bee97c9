// The pulse programmer: line transfers, the program transfer and the
// terminal.
#include "common/numberText.h"
#include "experiment/acquisition/terminals.h"

namespace mirvale {

TInstrumentTerminals::TInstrumentTerminals(TAcquisitionContext& shared, TInstrumentTerminalView& view)
    : TAcquisitionService(shared), FView(view) {}

void TInstrumentTerminals::sendLinesToPPG(int mode, const std::vector<std::string>& lines) {
  if (!FLink.usbOpen()) return;
  // Busy from now on, so a worker that waits for the transfer sees it even
  // while earlier steps still run.
  ++FTransfersPending;
  FState.lineTransferBusy = true;
  then([this, mode, count = lines.size()] {
    setEnabled(TControlId::transferButton, false);
    setEnabled(TControlId::runStopButton, false);
    setEnabled(TControlId::clearButton, false);
    setEnabled(TControlId::VariableEdit, false);
    setEnabled(TControlId::VariableListView, false);
    setEnabled(TControlId::enableArrayCheckBox, false);
    ctl(TControlId::USBTxProgressBar).maxValue = static_cast<int>(count);
    ctl(TControlId::USBTxProgressBar).position = 0;
    setVisible(TControlId::USBTxProgressBar, true);
    if (FShared.rxThread) FShared.rxThread->Mode = mode;
  });
  // One line per step: the programmer's input buffer holds a single line,
  // so each line is given 1 ms before the next; the event loop runs (and
  // the progress bar repaints) in between.
  auto shared = std::make_shared<const std::vector<std::string>>(lines);
  FSteps.repeat([this, shared](int pass) {
    const auto k = static_cast<std::size_t>(pass);
    if (k > 0) {
      ctl(TControlId::USBTxProgressBar).position = pass - 1;
      changed(TControlId::USBTxProgressBar);
    }
    if (k >= shared->size()) return false;
    // The rest of a transfer that lost a line would only make the program
    // in the instrument look whole.
    if (FLink.usbOpen() && !writeToLink(FLink.ppgHandle(), ppgLineBytes((*shared)[k]))) return false;
    pause(kPPGLinePauseMs);
    return true;
  });
  then([this] {
    setEnabled(TControlId::runStopButton, true);
    setEnabled(TControlId::clearButton, true);
    setEnabled(TControlId::VariableEdit, true);
    setEnabled(TControlId::VariableListView, true);
    setEnabled(TControlId::enableArrayCheckBox, true);
    setVisible(TControlId::USBTxProgressBar, false);
    if (FShared.rxThread) FShared.rxThread->Mode = 1;
    if (--FTransfersPending == 0) FState.lineTransferBusy = false;
  });
}

void TInstrumentTerminals::typeToPPG(char key) {
  const std::string last = lastLine(TPaneId::TerminalMemo);
  if (key == kEnterKey) {
    const std::string rest = last.size() > 1 ? trimBlanks(last.substr(1)) : std::string();
    if (toUpperAscii(rest) == "G") {
      setLastLine(TPaneId::TerminalMemo, last.substr(0, 1));
      FView.showMessage("Please click the RUN button to start PPG.");
      return;
    }
    // Typed lines wait for a line transfer under way, never cut into it.
    then([this, last] {
      if (FLink.usbOpen()) writeTypedToLink(FLink.ppgHandle(), std::string_view(last).substr(1));
    });
    return;
  }
  if (key == kBackspaceKey) {
    if (last.size() > 1) setLastLine(TPaneId::TerminalMemo, last.substr(0, last.size() - 1));
    return;
  }
  setLastLine(TPaneId::TerminalMemo, last + key);
}

void TInstrumentTerminals::clearPPG() {
  clearPane(TPaneId::TerminalMemo);
  addLine(TPaneId::TerminalMemo, "");
  then([this] {
    if (FLink.usbOpen()) writeToLink(FLink.ppgHandle(), "\r");
  });
}

void TInstrumentTerminals::askPPGBuildNumber() {
  if (!FLink.usbOpen()) return;
  FView.showPage(TPageId::pulseProgrammerTerminalPage);
  then([this] {
    if (FLink.usbOpen()) writeToLink(FLink.ppgHandle(), "V\r");
  });
}

void TInstrumentTerminals::askPPGClockFrequency() {
  if (!FLink.usbOpen()) return;
  FView.showPage(TPageId::pulseProgrammerTerminalPage);
  then([this] {
    if (FLink.usbOpen()) writeToLink(FLink.ppgHandle(), "C\r");
  });
}

void TInstrumentTerminals::showPPGText(const std::string& text) {
  for (char ch : text) {
    if (ch == '\r') {
      addLine(TPaneId::TerminalMemo, "");
      continue;
    }
    setLastLine(TPaneId::TerminalMemo, lastLine(TPaneId::TerminalMemo) + ch);
  }
}

}  // namespace mirvale
