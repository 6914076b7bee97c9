#include "experiment/acquisition/gpibPage.h"

namespace mirvale {

const char* controlName(TGPIBControlId) { return "GPIBPage"; }

TGPIBPageController::TGPIBPageController(TPageView<TGPIBControlId, TGPIBPaneId>& view) : FPage(&view) {}

void TGPIBPageController::attach(TGPIBLink* link) {
  FLink = link;
  FPage.clearPane(TGPIBPaneId::GPIBTerminalMemo);
  if (!link) return;
  for (const std::string& line : link->lines()) FPage.addLine(TGPIBPaneId::GPIBTerminalMemo, line);
}

void TGPIBPageController::typeToTerminal(char key) {
  if (FLink) FLink->typeToTerminal(key);
}

void TGPIBPageController::terminalLineAdded(const std::string& line) {
  FPage.addLine(TGPIBPaneId::GPIBTerminalMemo, line);
}

void TGPIBPageController::terminalLastLineSet(const std::string& line) {
  FPage.setLastLine(TGPIBPaneId::GPIBTerminalMemo, line);
}

void TGPIBPageController::terminalFirstLineDeleted() {
  // The pane keeps the same 200-line limit and has dropped the line
  // already, unless it was attached to a link holding more.
  if (!FLink) return;
  auto& lines = FPage.editPane(TGPIBPaneId::GPIBTerminalMemo);
  if (lines.size() > FLink->lines().size()) lines.erase(lines.begin());
}

}  // namespace mirvale
