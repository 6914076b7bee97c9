// The acquisition run and its arrays. A compiled program is taken over and
// transferred; Run checks the settings and the data location (the
// overwrite question, the lock on the data folder), configures the
// receiver, starts the receive thread and both instruments, adds up each
// transfer into the data set, and at the end of a sequence goes on to the
// next array position or ends the run (saved when the automatic save or a
// queued job asks for it); Stop ends it at once and keeps what was
// acquired. The array page defines the variables an arrayed run steps
// through. The receive thread reaches the run only through the dispatcher.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/folderLock.h"
#include "experiment/acquisition/acquisitionContext.h"
#include "experiment/acquisition/acquisitionPlot.h"
#include "experiment/acquisition/terminals.h"
#include "experiment/acquisition/variableEditor.h"
#include "link/ReceiveFIDThread.h"

namespace mirvale {

// What the run tells the window besides its controls and panes.
class TRunView {
 public:
  virtual ~TRunView() = default;
  // A message box with one OK button.
  virtual void showMessage(const std::string& text) = 0;
  // A Yes/No question ("… already exists. Overwrite?"); the answer comes
  // through the callback, never by a nested event loop.
  virtual void ask(const std::string& text, std::function<void(bool yes)> answered) = 0;
  // The information page or the variables tab brought to the front.
  virtual void showPage(TPageId page) = 0;
  // The USB link failed (why: what happened) and must be opened again.
  virtual void usbLinkStateChanged(bool /*open*/, const std::string& /*why*/) {}
};

class TRunControl : private TAcquisitionService {
 public:
  TRunControl(TAcquisitionContext& shared, TRunView& view, TInstrumentTerminals& terminals,
              TVariableEditor& variables, TAcquisitionPlot& plot);
  ~TRunControl();

  // --- what a successful compile sets: takes the program over, NST 1,
  // acqLength and dwellTime from AL and DW, TRANSFER enabled.
  void installCompiledProgram(std::unique_ptr<TnmrPPG> ppg);
  // The compiled program to the pulse programmer; the variable and array
  // pages start afresh and the acquisition plot shows an empty set.
  void transferProgram();

  // --- run
  void runOrStop();
  // False when the run was refused (no program, link closed, the overwrite
  // question answered No at once); true when it has begun or waits for the
  // answer to the overwrite question (No then starts nothing).
  bool startRun();
  void startAcquisition();
  // The pulse programmer's end mark of a sequence came.
  void endOfSequence();
  void stopRun();
  // Reads away what the receiver still holds, then ends with a CR.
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
  // How many runs ended so, over a queue of them.
  int shortRuns() const { return FShortRuns; }
  // Runs fn on the main thread once no run is under way and the steps
  // queued before it (line transfers, the instruments' settling waits) have
  // run: at once when there are none. For work that must not cut into a
  // run or a transfer (the experiment queue's jobs).
  void whenIdle(std::function<void()> fn);
  // The end of every run, however it ended: what waits for it goes on.
  void runEnded();

  // --- the link
  // The channel of `handle` stopped answering. A report about a channel of
  // an earlier opening of the link is stale and ignored.
  void deviceLost(TFTHandle handle);
  // For the terminal reader: the end mark came (the receive thread takes
  // what is left and finishes), and whether the receive thread is done.
  void receiverEndMark();
  bool receiverFinished() const;
  // The channels are about to close: the receive thread ends first.
  void linkClosing();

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
  // The whole array page for one variable, item `itemIndex` of the
  // variables it offers: a linear array from `initial` by `increment` over
  // `length` positions, or a random one of the values given; time values
  // in microseconds. True when the array was added; false when the page
  // refused it and showed why.
  bool addLinearArray(int itemIndex, const std::string& initial, const std::string& increment,
                      const std::string& length);
  bool addRandomArray(int itemIndex, const std::vector<std::string>& values);
  // A compile: the variable and array pages of the program before it are
  // emptied, repeat scan is off and Run waits for the transfer.
  void clearProgramPages();

  // --- the run's data location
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
  // True from the start of a run until its data have been saved.
  bool runDataUnsaved() const { return FRunUnsaved; }
  // The run's hold on its data folder: taken by the checks before a run
  // that will be saved, kept to the end of its save.
  bool holdsDataFolder() const { return FRunLock != nullptr; }
  const TFolderLock* dataFolderLock() const { return FRunLock.get(); }
  void releaseDataFolder();
  // A save may replace this data file (.sm2d): the operator agreed,
  // --overwrite allows it, or this run saved it itself.
  bool replaceApproved(const std::string& dataFile) const { return FReplaceApproved == dataFile; }
  // The run's set was saved as this data file; once the run is over its
  // hold on the folder ends.
  void dataSaved(const std::string& dataFile);
  // The data file (.sm2d) of the last set saved: where it landed, which
  // can be a fresh name.
  const std::string& lastSavedDataFile() const { return FLastSaved; }

  // --- what the owner sets
  // The command line saves every run: the checks of the automatic save
  // apply whether or not it is checked.
  bool runsAreSaved = false;
  // mirvale run --overwrite: a data set in the data folder may be replaced,
  // also one that appears there while the run measures.
  bool overwriteAllowed = false;
  // The automatic save of the experiment folder at the end of a run.
  std::function<void()> saveExperiment;
  // Why the experiment file cannot record the run's settings; empty when
  // it can.
  std::function<std::string()> experimentFileProblem;
  // The experiment queue: told that the run finished, or to stop.
  std::function<void()> jobFinished;
  std::function<void()> stopJob;

 private:
  void joinReceiveThread();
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
  // The array page without arrays ("no array"); the variable table is left
  // alone.
  void clearArrayPage();
  std::string arrayNames() const;
  void undoLastArray(TVariable& v);
  // The variable just arrayed leaves the list of those that can be.
  void dropArrayedFromChoice();
  std::string scanCounterText(std::uint32_t scans, std::uint16_t cst) const;
  // Takes the lock of the data folder for a run that will be saved; false
  // with the reason shown when another writer holds it.
  bool lockDataFolder();

  TRunView& FView;
  TInstrumentTerminals& FTerminals;
  TVariableEditor& FVariables;
  TAcquisitionPlot& FPlot;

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
  int FArrayVariable = -1;           // table index chosen in variableComboBox
  std::vector<int> FComboVariables;  // table index of each combo item
};

}  // namespace mirvale
