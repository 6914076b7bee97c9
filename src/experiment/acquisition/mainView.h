// Everything the acquisition page group makes visible goes through this
// one interface: message boxes and questions, pane lines, changed controls,
// pages brought to the front and the acquisition plot. It joins the narrow
// views of the services, and each service is given only its own: the run
// its TRunView, the terminals their TInstrumentTerminalView, the variables
// page its TVariableView, the options their TAcquisitionOptionsView, the
// acquisition plot its TAcquisitionPlotView, the experiment files their
// TExperimentFilesView; the controls and panes they
// share reach the window as a TPageView. The desktop program implements it
// with widgets, the command line on the terminal, the tests with a
// recorder. Other page groups have views of their own (TPageView<their
// ids>) and share the dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/pageControls.h"
#include "experiment/acquisition/acquisitionOptions.h"
#include "experiment/acquisition/acquisitionPlot.h"
#include "experiment/acquisition/controls.h"
#include "experiment/acquisition/runControl.h"
#include "experiment/acquisition/terminals.h"
#include "experiment/acquisition/variableEditor.h"
#include "experiment/queue/experimentFiles.h"
#include "link/modifiedD2XXUnit.h"

namespace mirvale {

class TMainView : public TLinkMessages,
                  public TDialogs,
                  public TPageView<TControlId, TPaneId>,
                  public TAcquisitionPlotView,
                  public TInstrumentTerminalView,
                  public TVariableView,
                  public TAcquisitionOptionsView,
                  public TRunView,
                  public TExperimentFilesView {
 public:
  // A message box with one OK button ("Invalid expression.").
  void showMessage(const std::string& text) override = 0;
  // An error dialog (driver errors).
  void showError(const std::string& text) override = 0;
  // A Yes/No question; the answer comes through the callback, never by
  // running a nested event loop (TDialogs).
  void ask(const std::string& text, std::function<void(bool yes)> answered) override = 0;

  // A pane's text changed; the new lines are the shared page's pane(id).
  void paneLineAdded(TPaneId id, const std::string& line) override = 0;
  void paneLastLineSet(TPaneId id, const std::string& line) override = 0;
  void paneFirstLineDeleted(TPaneId id) override = 0;
  void paneCleared(TPaneId id) override = 0;

  // A control's state changed; the new state is the shared page's control(id).
  void controlChanged(TControlId id, const TControl& state) override = 0;
  void showPage(TPageId page) override = 0;

  // The acquisition plot (TAcquisitionPlotView).
  void redrawAcquisition(std::uint32_t fid) override = 0;

  // The USB link is open, or failed (why: what happened) and must be
  // opened again.
  void usbLinkStateChanged(bool /*open*/, const std::string& /*why*/) override {}
};

}  // namespace mirvale
