// The main window's controller: the commands of the pulse-programmer and
// receiver terminals, the program transfer, the acquisition run (start,
// end of sequence, stop, arrayed runs), the acquisition options and the
// variable and array pages. It holds the application state and the state
// of every control these commands read or change; every visible effect goes
// through the view. All commands run on the main thread; the two reader
// threads reach the controller only through the dispatcher.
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
  const TControl& control(TControlId id) const { return FPage.control(id); }
  const std::vector<std::string>& pane(TPaneId id) const { return FPage.pane(id); }
  TUSBLink& link() { return FLink; }
  // The time the log lines show; the local time unless a test sets it.
  std::function<TDateTime()>& now = FShared.now;
  // The automatic save of the experiment folder at the end of a run.
  std::function<void()> saveExperiment;
  // The filter page: told whenever the controller changed the filter
  // itself (the automatic cutoff, an experiment file).
  std::function<void()>& filterChanged = FShared.filterChanged;
  // The pulse-program workspace of the window, while there is one.
  TProgramEditor& programEditor = FShared.programEditor;
  // What replaces or closes the editor text asks first: answered(true)
  // when there is nothing to lose or the operator agreed to drop the edits.
  void confirmEditorDiscard(std::function<void(bool)> answered);
  // The experiment queue: told that the run finished, or to stop.
  std::function<void()> jobFinished;
  std::function<void()> stopJob;
  // Runs fn on the main thread once no run is under way and the steps
  // queued before it (line transfers, the instruments' settling waits) have
  // run: at once when there are none. For work that must not cut into a
  // run or a transfer (the experiment queue's jobs).
  void whenIdle(std::function<void()> fn);

  // --- what a successful compile sets: takes the program over, NST 1,
  // acqLength and dwellTime from AL and DW, TRANSFER enabled.
  void installCompiledProgram(std::unique_ptr<TnmrPPG> ppg);

  // --- the program
  // The compiled program to the pulse programmer.
  void transferProgram();

  // --- run
  void runOrStop();
  // False when the run was refused (no program, link closed, the overwrite
  // question answered No at once); true when it has begun or waits for the
  // answer to the overwrite question (No then starts nothing).
  bool startRun();
  void startAcquisition();
  void endOfSequence();
  void stopRun();
  void discardReceiverGarbage();
  // True while a receive thread exists that has not finished.
  bool acquisitionActive() const;
  // True from the start of a run until it has finished or been stopped,
  // over all positions of an arrayed run.
  bool runActive() const { return FShared.runActive; }
  // The last run ended by itself with fewer scans than it asked for (a
  // program that never opens the receiver's gate, transfers that never
  // came); the log says where.
  bool runEndedShort() const { return FRunShort; }
  // How many runs of this controller ended so, over a queue of them.
  int shortRuns() const { return FShortRuns; }
  // True while commands still have steps to run (lines to send, a
  // receiver's answer or an instrument's settling time to wait for). A
  // command given meanwhile runs after them; the command line and the
  // tests pump the dispatcher until this is false.
  bool busy() const { return FSteps.busy(); }

  // A check box that has no command of its own (the data location's),
  // set as a user sets it.
  void setChecked(TControlId id, bool checked) { FPage.setChecked(id, checked); }

  // --- arrays
  void enableArrays(bool checked);
  void chooseVariableToArray(int itemIndex);
  // 0 = "Linear array", 1 = "Random array".
  void chooseArrayKind(int itemIndex);
  void setArrayField(TControlId id, const std::string& text);
  void setArrayUnit(TControlId id, int itemIndex);
  void setRandomArrayLines(const std::vector<std::string>& lines);
  void applyLinearArray();
  void applyRandomArray();
  void leaveArrayPage();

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
  // The data location as the next save will write it: the data file of
  // dataFileName in dataFilePath (no subfolder of its own is made).
  std::string dataFileToWrite() const;
  // True when that data file exists already and a save would replace it.
  bool dataSetExists() const;
  // Why a save of the run about to start into the data location is certain
  // to be refused (a name the file system or our files cannot hold, a
  // folder that cannot be written, too little free space for the expected
  // data); empty when it can go ahead.
  std::string dataTargetProblem() const;
  // The refusal of a save while the data path names no data file.
  std::string noDataFileNameProblem() const;
  // Why the run's settings cannot go to the instruments (a count that
  // does not fit the receiver's register); empty when they can.
  std::string runSettingsProblem() const;
  // The run start's checks: the settings, then, when the run will be
  // saved, the overwrite question (a queued run takes a fresh name
  // instead) and the data location. go() is called at once, or from the
  // answer Yes to the question, when the run may start; false, with the
  // reason shown, when it was refused at once (a question still open
  // counts as not refused).
  bool readyForRun(std::function<void()> go);
  // The data location takes the save; else why not is shown.
  bool dataTargetReady();
  // For a queued run whose data set exists already: the next free
  // numbered base name, said in the information log.
  void takeFreshDataFileName();
  // The command line saves every run: the checks of the automatic save
  // apply whether or not it is checked.
  bool runsAreSaved = false;
  // mirvale run --overwrite: a data set in the data folder may be replaced,
  // also one that appears there while the run measures.
  bool overwriteAllowed = false;
  // True from the start of a run until its data have been saved.
  bool runDataUnsaved() const { return FRunUnsaved; }
  // The run's hold on its data folder: taken by the checks before a run
  // that will be saved, kept to the end of its save.
  bool holdsDataFolder() const { return FRunLock != nullptr; }
  void releaseDataFolder();
  // The data file (.sm2d) of the last set saved: where it landed, which
  // can be a fresh name.
  const std::string& lastSavedDataFile() const { return FLastSaved; }
  // For the job queue, which acts on the window only through these.
  void logInformation(const std::string& line) { logInfo(line); }
  // Empties the information log (a compile starts it afresh).
  void clearInformation() { clearPane(TPaneId::infoMemo2); }
  void enableControl(TControlId id, bool enabled) { setEnabled(id, enabled); }

 private:
  void initialiseControls();
  void linkOpened();
  void linkClosing();
  // The channel of `handle` stopped answering. A report about a channel of
  // an earlier opening of the link is stale and ignored.
  void deviceLost(TFTHandle handle);
  void joinReceiveThread();
  void shutDownAfterEditor(TConfiguration& config, TIniFile& nmrIni, std::function<void(TShutdown)> done);
  void exitNormally(TConfiguration& config, TIniFile& nmrIni, std::function<void(TShutdown)> done);
  // The receive thread's main-thread step for one transfer.
  void takeTransfer(std::uint64_t acquisition, const TReceivedTransfer& t);
  void enableAfterRun();
  // startRun after its checks and question: the run itself, its first
  // acquisition once the receiver has settled, and the start of every
  // acquisition after the receiver's buffer was cleaned.
  void beginRun();
  void startFirstAcquisition();
  void sendStart();
  // The end of a sequence once the receive thread has ended: the next
  // array position or the end of the run.
  void afterSequence();
  void checkScansReceived();
  // Waits in steps, not in a join, for a stopped receive thread to end.
  void joinReceiveThreadSteps();
  void applyFirstArrayValues();
  // A compile: the variable and array pages of the program before it are
  // emptied, repeat scan is off and Run waits for the transfer.
  void clearProgramPages();
  // The array page without arrays ("no array"); the variable table is left
  // alone.
  void clearArrayPage();
  std::string arrayNames() const;
  void undoLastArray(TVariable& v);
  std::string scanCounterText(std::uint32_t scans, std::uint16_t cst) const;

  TMainView& FView;
  TGPIBLink* FGPIB = nullptr;
  TAcquisitionPlot FPlot;
  TInstrumentTerminals FTerminals;
  TVariableEditor FVariables;
  TAcquisitionOptions FOptions;

  // The receive thread of the current acquisition. Replaced on the main
  // thread; the terminal reader reaches it under the mutex.
  mutable std::mutex FReceiveMutex;
  std::shared_ptr<TReceiveFIDThread> FReceiveThread;
  // Counts acquisitions, so a transfer handed over by a thread that has
  // been stopped meanwhile is recognised and dropped.
  std::uint64_t FAcquisition = 0;
  // The receive thread's settings of the current acquisition.
  std::uint32_t FNA = 0, FSTEP = 1;
  // The sequence's own time per transfer and the wait for a transfer's first
  // byte derived from it (0: no limit, the program waits for a trigger).
  double FTransferExpectedMs = 0;
  std::int64_t FFirstByteLimitMs = 0;
  double FScale = 1, FCos = 1, FSin = 0;
  bool FRepeatScan = false, FSpinNoise = false;
  bool FRunShort = false;
  int FShortRuns = 0;
  bool FTransferWithoutData = false;  // a transfer of this acquisition never came
  // Changes with every start and stop of a run, so the steps of a run that
  // has been stopped meanwhile do nothing.
  std::uint64_t FRunSerial = 0;
  bool FStopping = false;
  // The end of every run, however it ended: what waits for it goes on.
  void runEnded();
  std::vector<std::function<void()>> FIdleWaiters;
  // The lock on the data folder of the run under way (see holdsDataFolder),
  // and whether the check made that folder (an empty one goes again when a
  // run that saved nothing lets go).
  std::unique_ptr<TFolderLock> FRunLock;
  bool FRunLockMadeFolder = false;
  bool FRunUnsaved = false;
  // The data file (.sm2d) a save may replace: the one the operator agreed
  // to replace, --overwrite's, or the one this run saved itself. Any other
  // data set found where the save lands is kept.
  std::string FReplaceApproved;
  std::string FLastSaved;
  // While a failed save's set is saved into a folder of the user's.
  std::string FRescueFolder;
  // Takes the lock of the data folder for a run that will be saved; false
  // with the reason shown when another writer holds it.
  bool lockDataFolder();
  // The experiment folder written with the data set `dataName` replacing a
  // set of that name (replace) or not; see saveExperimentFolder.
  TFileStatus writeExperimentFolder(int landing);
  int FArrayVariable = -1;           // table index chosen in variableComboBox
  std::vector<int> FComboVariables;  // table index of each combo item
};

}  // namespace mirvale
