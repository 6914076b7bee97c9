// Everything the main window's controller makes visible goes through this
// one interface: message boxes and questions, pane lines, changed controls,
// pages brought to the front and redraw requests. The desktop program
// implements it with widgets, the command line on the terminal, the tests
// with a recorder.
#pragma once

#include <cstdint>
#include <string>

#include "experiment/controls.h"
#include "link/modifiedD2XXUnit.h"

namespace mirvale {

class TMainView : public TLinkMessages {
 public:
  // A message box with one OK button ("Invalid expression.").
  void showMessage(const std::string& text) override = 0;
  // An error dialog (driver errors).
  void showError(const std::string& text) override = 0;
  // A Yes/No question; true for Yes.
  virtual bool askYesNo(const std::string& text) = 0;

  // A pane's text changed; the new lines are the controller's pane(id).
  virtual void paneLineAdded(TPaneId id, const std::string& line) = 0;
  virtual void paneLastLineSet(TPaneId id, const std::string& line) = 0;
  virtual void paneFirstLineDeleted(TPaneId id) = 0;
  virtual void paneCleared(TPaneId id) = 0;

  // A control's state changed; the new state is the controller's control(id).
  virtual void controlChanged(TControlId id, const TControl& state) = 0;
  virtual void showPage(TPageId page) = 0;
  // Draw FID `fid` of the acquisition data set with its cursor.
  virtual void redrawAcquisition(std::uint32_t fid) = 0;
};

}  // namespace mirvale
