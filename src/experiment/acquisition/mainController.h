// The owner of the acquisition page group. It makes the shared context
// (application state, the pages' controls and panes, the main thread's
// steps, the link), builds the services that hold the commands, wires them
// to each other and to the link's terminal reader, and hands them out:
// run() (the run, its checks and arrays), terminals() (pulse programmer
// and receiver), variables() (the variables page), options() (the
// acquisition options), plot() (the acquisition plot) and
// experimentFiles() (the data location, the experiment folder and files).
// Itself it keeps only what spans them all: the controls' first state,
// start-up and shutdown. All commands run on the main thread; the two
// reader threads reach the services only through the dispatcher.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/dispatcher.h"
#include "experiment/acquisition/acquisitionContext.h"
#include "experiment/acquisition/acquisitionOptions.h"
#include "experiment/acquisition/acquisitionPlot.h"
#include "experiment/acquisition/appState.h"
#include "experiment/acquisition/controls.h"
#include "experiment/acquisition/mainView.h"
#include "experiment/acquisition/runControl.h"
#include "experiment/acquisition/terminals.h"
#include "experiment/acquisition/variableEditor.h"
#include "experiment/queue/experimentFiles.h"
#include "gpib/GPIB.h"
#include "link/modifiedD2XXUnit.h"

namespace mirvale {

struct TConfiguration;
class TIniFile;

// Holds the shared context, so that it is made before the services' base.
struct TAcquisitionContextOwner {
  TAcquisitionContextOwner(TUSBLink& link, TDispatcher& dispatcher, TClock& clock, TMainView& view)
      : FContext(link, dispatcher, clock, view, view) {}
  TAcquisitionContext FContext;
};

class TMainController : private TAcquisitionContextOwner, private TAcquisitionService {
 public:
  // The link's messages should go to the same view. The controller starts
  // the terminal reader whenever the link opens and stops it before it
  // closes; it does not own the link.
  TMainController(TMainView& view, TUSBLink& link, TDispatcher& dispatcher, TClock& clock);
  ~TMainController();
  TMainController(const TMainController&) = delete;
  TMainController& operator=(const TMainController&) = delete;

  TAppState& state() { return FState; }
  // The services, each with the commands of its part of the pages.
  TAcquisitionPlot& plot() { return FPlot; }
  TInstrumentTerminals& terminals() { return FTerminals; }
  TVariableEditor& variables() { return FVariables; }
  TAcquisitionOptions& options() { return FOptions; }
  TRunControl& run() { return FRun; }
  TExperimentFiles& experimentFiles() { return FExperimentFiles; }
  const TControl& control(TControlId id) const { return FPage.control(id); }
  const std::vector<std::string>& pane(TPaneId id) const { return FPage.pane(id); }
  TUSBLink& link() { return FLink; }
  // True while commands still have steps to run (lines to send, a
  // receiver's answer or an instrument's settling time to wait for). A
  // command given meanwhile runs after them; the command line and the
  // tests pump the dispatcher until this is false.
  bool busy() const { return FSteps.busy(); }
  // The time the log lines show; the local time unless a test sets it.
  std::function<TDateTime()>& now = FShared.now;
  // The filter page: told whenever the filter was changed by the system
  // itself (the automatic cutoff, an experiment file).
  std::function<void()>& filterChanged = FShared.filterChanged;
  // The pulse-program workspace of the window, while there is one.
  TProgramEditor& programEditor = FShared.programEditor;
  // What replaces or closes the editor text asks first: answered(true)
  // when there is nothing to lose or the operator agreed to drop the edits.
  void confirmEditorDiscard(std::function<void(bool)> answered);
  // A check box that has no command of its own (the data location's),
  // set as a user sets it.
  void setChecked(TControlId id, bool checked) { FPage.setChecked(id, checked); }

  // --- the filter
  // The automatic cutoff from the compiled DW; nothing in manual mode or
  // without a compiled program.
  void applyAutoCutoff() { recomputeAutomaticCutoff(); }

  // --- start-up and shutdown of the main window
  // The start-up after nmr.ini was read: its settings taken over, the link
  // opened, the program, filter, data set and flags reset, the first lines
  // sent, the GPIB instrument opened when the configuration uses it.
  void startUp(const TConfiguration& config);
  enum class TShutdown { cancelled, exitedDuringRun, exited };
  // The shutdown. Unsaved edits of the editor are dropped, and a run under
  // way is stopped, only when the operator agrees (else cancelled, nothing
  // changes); after a stopped run nmr.ini is not written; a
  // normal exit writes the state back into config and saves nmrIni. done
  // is told the outcome once the question (if any) has been answered;
  // config and nmrIni must live until then.
  void shutDown(TConfiguration& config, TIniFile& nmrIni, std::function<void(TShutdown)> done);

  // --- the GPIB instrument
  // The link the magnet current is set through when useGPIB is 1; it must
  // outlive the controller. Without one the setting is refused.
  void setGPIBLink(TGPIBLink* gpib) {
    FGPIB = gpib;
    FVariables.setGPIBLink(gpib);
  }

  // For the job queue, which acts on the window only through these.
  void logInformation(const std::string& line) { logInfo(line); }
  // Empties the information log (a compile starts it afresh).
  void clearInformation() { clearPane(TPaneId::infoMemo2); }
  void enableControl(TControlId id, bool enabled) { setEnabled(id, enabled); }

 private:
  void initialiseControls();
  void linkOpened();
  void linkClosing();
  void shutDownAfterEditor(TConfiguration& config, TIniFile& nmrIni, std::function<void(TShutdown)> done);
  void exitNormally(TConfiguration& config, TIniFile& nmrIni, std::function<void(TShutdown)> done);

  TMainView& FView;
  TGPIBLink* FGPIB = nullptr;
  TAcquisitionPlot FPlot;
  TInstrumentTerminals FTerminals;
  TVariableEditor FVariables;
  TAcquisitionOptions FOptions;
  TRunControl FRun;
  TExperimentFiles FExperimentFiles;
};

}  // namespace mirvale
