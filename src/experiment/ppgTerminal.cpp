// The pulse programmer: line transfers, the program transfer and the
// terminal.
#include "common/numberText.h"
#include "experiment/mainController.h"

namespace mirvale {

// Does nothing while the USB link is closed. Otherwise it locks the run, transfer, clear and
// variable controls, writes the lines, and unlocks them before returning; transferButton alone is
// left disabled.
void TMainController::sendLinesToPPG(int mode, const std::vector<std::string>& lines) {
  if (!FLink.usbOpen()) return;
  setEnabled(TControlId::transferButton, false);
  setEnabled(TControlId::runStopButton, false);
  setEnabled(TControlId::clearButton, false);
  setEnabled(TControlId::VariableEdit, false);
  setEnabled(TControlId::VariableListView, false);
  setEnabled(TControlId::enableArrayCheckBox, false);
  // The maximum is the number of lines, so the index the callback receives can be used directly as
  // the bar's position.
  ctl(TControlId::USBTxProgressBar).maxValue = static_cast<int>(lines.size());
  ctl(TControlId::USBTxProgressBar).position = 0;
  setVisible(TControlId::USBTxProgressBar, true);
  // The receive thread, when there is one, gets the caller's mode before the first line goes out
  // and is put back to 1 after the last.
  if (FRxThread) FRxThread->Mode = mode;
  // The job queue's worker polls this flag and holds back its run while it is set, so it must
  // cover the whole write.
  FState.lineTransferBusy = true;
  writePPGLines(FLink.driver(), FLink.ppgHandle(), FClock, lines,
                [this](std::size_t k) {
                  ctl(TControlId::USBTxProgressBar).position = static_cast<int>(k);
                  changed(TControlId::USBTxProgressBar);
                });
  // These controls are enabled whatever their state was before the call. A caller that wants one
  // of them disabled has to do so afterwards.
  setEnabled(TControlId::runStopButton, true);
  setEnabled(TControlId::clearButton, true);
  setEnabled(TControlId::VariableEdit, true);
  setEnabled(TControlId::VariableListView, true);
  setEnabled(TControlId::enableArrayCheckBox, true);
  setVisible(TControlId::USBTxProgressBar, false);
  if (FRxThread) FRxThread->Mode = 1;
  FState.lineTransferBusy = false;
}

// All three refusals come before the first change, so a refused transfer leaves the window as it
// was.
void TMainController::transferButtonClick() {
  if (!FState.ppgCompiled) return FView.showMessage("Please do this after compiling PPG.");
  if (!FLink.usbOpen()) return FView.showMessage("Please do this after openingUSB communication with the pulser.");
  if (FState.running || FRunActive) return FView.showMessage("Cannot transfer, because the pulse program is running.");

  setEnabled(TControlId::compileButton, false);
  clearPane(TPaneId::TerminalMemo);
  setCaption(TControlId::variableEditLabel, "Edit Variable");
  setText(TControlId::VariableEdit, "");
  setEnabled(TControlId::VariableEdit, false);
  setEnabled(TControlId::applyButton, false);
  setVisible(TControlId::timeUnitBox, false);
  setChecked(TControlId::RepeatScanCheckBox, false);
  recomputeAutomaticCutoff();
  FView.showPage(TPageId::NMRPage);
  setItems(TControlId::ArrayVariableListBox, {});
  // The click handler runs only if the box is still checked, so this test has to precede the line
  // that clears it.
  if (control(TControlId::enableArrayCheckBox).checked) enableArrayCheckBoxClick(false);
  setChecked(TControlId::enableArrayCheckBox, false);
  setVisible(TControlId::variableGroup, false);
  refreshVariableList();
  FView.showPage(TPageId::variablesTab);
  setCaption(TControlId::currentPPGLabel, "Current pulse program: " + FState.ppg->ppgFileName);

  std::vector<std::string> lines;
  // Each channel's table follows a line naming the channel, and a final CH1 selects the first
  // channel again. Two channels with 3 and 2 table lines give 1 + 3 + 1 + 2 + 1 = 8 lines.
  for (int c = 1; c <= FState.ppg->NOFChannels(); ++c) {
    lines.push_back("CH" + std::to_string(c));
    const auto& table = FState.ppg->table(c).compiledPPG;
    lines.insert(lines.end(), table.begin(), table.end());
  }
  lines.push_back("CH1");
  setEnabled(TControlId::runStopButton, true);
  sendLinesToPPG(0, lines);

  // The new data set takes the present dwell time and length, replacing the one held before the
  // transfer.
  FState.acqData = std::make_unique<TFID_2D>(FState.dwellTime, FState.acqLength);
  applyStyle(FState.acqStyle, *FState.acqData);
  setEnabled(TControlId::dataSaveButton, true);
}

// The pane's last line serves as the input buffer. Its first character is never sent: with ">ab"
// in it, Enter writes "a", "b" and then a carriage return.
void TMainController::TerminalMemoKeyPress(char key) {
  const std::string last = lastLine(TPaneId::TerminalMemo);
  if (key == kEnterKey) {
    // The size test keeps substr(1) from throwing on an empty line.
    const std::string rest = last.size() > 1 ? trimBlanks(last.substr(1)) : std::string();
    // A lone G, in either case and with blanks around it, is held back from the device. The line
    // is cut to its first character so that typing can go on.
    if (toUpperAscii(rest) == "G") {
      setLastLine(TPaneId::TerminalMemo, last.substr(0, 1));
      FView.showMessage("Please click the RUN button to start PPG.");
      return;
    }
    if (!FLink.usbOpen()) return;
    for (std::size_t k = 1; k < last.size(); ++k) writeBytes(FLink.driver(), FLink.ppgHandle(), last.substr(k, 1));
    writeBytes(FLink.driver(), FLink.ppgHandle(), "\r");
    return;
  }
  if (key == kBackspaceKey) {
    // Backspace stops at the first character, which Enter does not send either.
    if (last.size() > 1) setLastLine(TPaneId::TerminalMemo, last.substr(0, last.size() - 1));
    return;
  }
  setLastLine(TPaneId::TerminalMemo, last + key);
}

void TMainController::clearButtonClick() {
  clearPane(TPaneId::TerminalMemo);
  // The empty line gives later key presses a last line to extend.
  addLine(TPaneId::TerminalMemo, "");
  if (FLink.usbOpen()) writeBytes(FLink.driver(), FLink.ppgHandle(), "\r");
}

void TMainController::getBuildNumberButtonClick() {
  if (!FLink.usbOpen()) return;
  FView.showPage(TPageId::pulseProgrammerTerminalPage);
  writeBytes(FLink.driver(), FLink.ppgHandle(), "V\r");
}

void TMainController::getCLKFreqButtonClick() {
  if (!FLink.usbOpen()) return;
  FView.showPage(TPageId::pulseProgrammerTerminalPage);
  writeBytes(FLink.driver(), FLink.ppgHandle(), "C\r");
}

}  // namespace mirvale
