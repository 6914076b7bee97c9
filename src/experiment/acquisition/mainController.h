// The owner of the acquisition page group: it makes the shared context
// (application state, the pages' controls and panes, the main thread's
// steps, the link) and the services that hold the commands, wires them to
// each other and to the link's terminal reader, and hands them out: run()
// (the run, its checks and arrays), terminals() (pulse programmer and
// receiver), variables(), options() (the acquisition options) and plot()
// (the acquisition plot). It keeps what spans them all: start-up and
// shutdown, the experiment files and the experiment folder. All commands
// run on the main thread; the two reader threads reach the services only
// through the dispatcher.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/dispatcher.h"
#include "common/folderLock.h"
#include "common/stepQueue.h"
#include "experiment/acquisition/acquisitionContext.h"
#include "experiment/acquisition/acquisitionOptions.h"
#include "experiment/acquisition/acquisitionPlot.h"
#include "experiment/acquisition/appState.h"
#include "experiment/acquisition/runControl.h"
#include "experiment/acquisition/terminals.h"
#include "experiment/acquisition/variableEditor.h"
#include "experiment/acquisition/controls.h"
#include "experiment/queue/experimentFile.h"
#include "experiment/acquisition/mainView.h"
#include "gpib/GPIB.h"
#include "link/ReceiveFIDThread.h"
#include "link/USBRxThread.h"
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
  // The filter page: told whenever the controller changed the filter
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

  // --- experiment files and the experiment folder
  // The Save command of the data location.
  void saveDataNow();
  // "Path" with the name chosen in the save dialog: the data go into a
  // folder of that name (without extension) beside it.
  void setDataFolder(const std::string& chosen);
  // "Save a text data file (.dat)".
  void setTextDataSaved(bool checked);
  // "Automatic data save": every finished run is saved as an experiment folder.
  void setAutomaticDataSave(bool checked);
  // The carrier frequency field (MHz) as typed; it goes into the data's
  // parameter file as it stands and is read as a number when saved.
  void editCarrierFrequency(const std::string& text);
  // "Load Experiment" with the chosen file; a failure is shown.
  void chooseAndLoadExperiment(const std::string& file);
  // Writes the experiment folder; a failure is shown and returned. Nothing
  // is written when a field of the experiment file does not parse. The
  // saveExperiment hook calls this unless a caller replaces it.
  TFileStatus saveExperimentFolder();
  // The settings of the controls as the experiment file records them.
  TFileStatus captureExperiment(TExperimentRecord& record) const;
  // Loads, compiles, transfers and applies an experiment file; an empty
  // text on success, else why not ("File does not exist.").
  std::string loadExperiment(const std::string& file);
  // The editor takes the file; false (and the reason shown) when it
  // cannot be read.
  bool loadPulseProgram(const std::string& path);
  // Compile & Transfer of the editor's file; false when it did not compile.
  bool compileAndTransfer();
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

  // While a failed save's set is saved into a folder of the user's.
  std::string FRescueFolder;
  // The experiment folder written with the data set `dataName` replacing a
  // set of that name (replace) or not; see saveExperimentFolder.
  TFileStatus writeExperimentFolder(int landing);
};

}  // namespace mirvale
