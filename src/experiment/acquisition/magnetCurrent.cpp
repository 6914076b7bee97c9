// The magnet current: the variable "Magnet Current" is written to the
// magnet supply over GPIB instead of patching the compiled program.
#include "experiment/queue/experimentFile.h"
#include "experiment/acquisition/variableEditor.h"

namespace mirvale {

void TVariableEditor::setMagnetCurrent(TVariable& v, double x) {
  if (!FGPIB || !FGPIB->available()) {
    FView.showMessage("The magnet current cannot be set: the GPIB link is unavailable.");
    return;
  }
  // Busy keeps the GPIB terminal's Enter from interleaving its own bytes.
  FState.gpibBusy = true;
  FGPIB->setGpibBusy(true);
  const std::string value = shortestNumber(x);
  // The command ends with CR LF; a lone line feed follows, as at the
  // supply's start-up.
  FGPIB->gpibWrite("set mid " + value + "\r\n");
  FGPIB->gpibWrite("\n");
  FGPIB->setLastLine(std::string(kGpibPrompt) + "set mid " + value);
  FGPIB->addLine(kGpibPrompt);
  FGPIB->setGpibBusy(false);
  FState.gpibBusy = false;
  v.Value = x;
  // The list shows Numeric; an amplitude's Numeric is its value.
  v.Numeric = x;
  refreshList();
  setEnabled(TControlId::applyButton, false);
  // As at start-up, the pulse programmer gets "i" after the field changed.
  FTerminals.sendLinesToPPG(0, {"i"});
  pause(kVariableSettleMs);
}

}  // namespace mirvale
