// The "GPIB-488" page: the terminal of the GPIB instrument. The link keeps
// the terminal's text and talks to the instrument; the page mirrors the
// text into its pane and hands typed keys to the link.
#pragma once

#include "common/pageControls.h"
#include "gpib/GPIB.h"

namespace mirvale {

enum class TGPIBControlId : int {
  GPIBPage,  // the page itself: shown only when nmr.ini says useGPIB=1
  count
};
enum class TGPIBPaneId : int { GPIBTerminalMemo, count };
const char* controlName(TGPIBControlId id);

class TGPIBPageController : public TGPIBTerminalView {
 public:
  explicit TGPIBPageController(TPageView<TGPIBControlId, TGPIBPaneId>& view);
  // The link whose terminal this page shows; it is created with this page
  // as its terminal view and must outlive nothing of the page.
  void attach(TGPIBLink* link);

  const TControl& control(TGPIBControlId id) const { return FPage.control(id); }
  const std::vector<std::string>& pane(TGPIBPaneId id) const { return FPage.pane(id); }

  // The page is disabled and removed when GPIB is not used.
  void setUsed(bool used) {
    FPage.setEnabled(TGPIBControlId::GPIBPage, used);
    FPage.setVisible(TGPIBControlId::GPIBPage, used);
  }
  void typeToTerminal(char key);

  // TGPIBTerminalView: the link's text changed.
  void terminalLineAdded(const std::string& line) override;
  void terminalLastLineSet(const std::string& line) override;
  void terminalFirstLineDeleted() override;

 private:
  TGPIBLink* FLink = nullptr;
  TPageControls<TGPIBControlId, TGPIBPaneId> FPage;
};

}  // namespace mirvale
