// The "Data Process" page without its window: the processing data set
// procData, the recorded operations and their list box, the page's file
// commands, one operation applied and recorded from its form, "Apply
// process", the FID navigation and the recipe files of `mirvale process`.
// Like the other pages it keeps the state of its controls as plain data and
// tells the view of every change; the forms of the operations are built
// from the operations' descriptions (process/operationTable.h), whose
// field values come back here in the same order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/dispatcher.h"
#include "data/FIDPlot.h"
#include "data/FIDUnit.h"
#include "experiment/acquisition/controls.h"
#include "experiment/dataprocess/processJob.h"
#include "experiment/dataprocess/processPhasing.h"
#include "experiment/dataprocess/processPlot.h"
#include "process/operationTable.h"
#include "process/process.h"
#include "process/processCommands.h"

namespace mirvale {

struct TRecipe;

enum class TProcessControlId : int {
  fileNameLabel,         // the file name above the plot
  applyProcessCheckBox,  // "Apply process"
  operationsListBox,     // "Data-process operations": items, one line per operation; text: the hint
  FIDNumberEdit,         // the FID number of "Arrayed data", counted from 1
  FIDCounterLabel,       // "/" and the number of FIDs
  autoScaleCheckBox,     // "Auto Scale"
  textDataCheckBox,      // "text data"
  separateReImCheckBox,  // "separate real and imag data"
  count
};
constexpr std::size_t kProcessControlCount = static_cast<std::size_t>(TProcessControlId::count);

// The file dialogs of the page.
enum class TProcessDialog {
  readFID,        // "FID File|*.sm2p; *.sm2d;" (and the other readable data sets)
  appendFID,      // the same filter
  otherDataFile,  // "FID File|*.sm2p; *.sm2d;" for "+", "-", "x", "/", "Join"
  saveProcessed,  // "mirvale NMR paramater file|*.sm2p"
  saveRecipe,
  loadRecipe,
  exportAmpPhase,  // "Export amplitude and phase": any file name
  textTable,       // "Open" of the text table
  vnmrFile,        // "Vnmr": a Vnmr parameter file, its "fid" or their folder
  brukerFile,      // "Import Bruker data": any file of the data folder
  saveField,       // "Save" of the field results
  saveCsv,         // "Save peaks", "Save integrals": a CSV file
  exportJcamp,     // "Export JCAMP-DX": a .jdx file
};


// What the page shows: its messages and questions go through the dialogs
// every page group shares; its file dialogs answer through `chosen`, once,
// later or at once, on the main thread, with the chosen file's full name
// or empty when the dialog was cancelled. Nothing waits for an answer.
class TDataProcessView : public TDialogs {
 public:
  virtual void chooseFile(TProcessDialog dialog, std::function<void(const std::string& fn)> chosen) = 0;
  virtual void processControlChanged(TProcessControlId id, const TControl& state) = 0;
  // Draw FID `fid` of procData with its cursor.
  virtual void redrawProcess(std::uint32_t fid) = 0;
  // A replay of the recorded operations failed: the Information tab comes
  // to the front and the pulse-program editor's error pane shows these
  // lines in red ("Data-process error:" and the message).
  virtual void showProcessError(const std::vector<std::string>& lines) = 0;
  // An operation runs off the main thread: its name and how far it has
  // come (done of total; 0 of 0 while it has not said); and its end.
  virtual void operationProgress(const std::string& /*name*/, std::uint64_t /*done*/, std::uint64_t /*total*/) {}
  virtual void operationEnded() {}
};

class TDataProcessController {
 public:
  // `temporaryFolder` is where "Get current FID" writes its temporary file
  // (temporaryFIDFolder() for the window).
  TDataProcessController(TDataProcessView& view, std::string temporaryFolder);

  TFID_2D& procData() { return *FProcData; }
  TDataProcessView& view() { return FView; }
  bool autoScale() const { return control(TProcessControlId::autoScaleCheckBox).checked; }
  // A new data set built by a command (a text table, the noise generator):
  // the recorded operations are discarded and the set is shown at its
  // current FID.
  void replaceProcData(std::unique_ptr<TFID_2D> set);
  // procData changed in place without a recorded operation (points or FIDs
  // added, the domain switched): the counter and the plot follow.
  void procDataChanged();
  // procData read anew in place (hadData: it held FIDs before): back to FID
  // 0 with no cursor, then as procDataChanged.
  void resetCurrentFID(bool hadData);
  void setFileNameLabel(const std::string& text);
  // The frequency axis and the cursor read-out of spectra in ppm of sf1
  // instead of kHz; kept for every data set the page shows.
  void setFrequencyAxisPpm(bool ppm);
  bool frequencyAxisPpm() const { return FProcView.ppmAxis; }
  // How the process plot shows procData.
  TPlotView& procView() { return FProcView; }
  const TPlotView& procView() const { return FProcView; }
  const TFID_2D& procData() const { return *FProcData; }
  TProcessOperations& operations() { return FOperations; }
  // The display controls of the process plot, and phasing by hand.
  TProcessPlotController& plot() { return FPlot; }
  TInteractivePhase& phasing() { return *FPhasing; }

  // With a dispatcher, the long operations (covariance, cross correlation,
  // the Householder pair, the root matrix, and any operation on a set of
  // kBackgroundPoints or more) run on a worker thread while the window goes
  // on; without one (the command line, most tests) they run at once.
  static constexpr std::uint64_t kBackgroundPoints = 4u << 20;
  void setDispatcher(TDispatcher* dispatcher) { FDispatcher = dispatcher; }
  // The size from which work leaves the main thread, kBackgroundPoints
  // unless set.
  void setBackgroundPoints(std::uint64_t points) { FBackgroundPoints = points; }
  bool busy() const { return FJob != nullptr; }
  // The operation running off the main thread; empty when none.
  std::string runningOperation() const { return FJob ? FJob->name() : std::string(); }
  // Stops it: procData stays as it was and nothing is recorded.
  void cancelOperation();
  // Returns once the running operation's worker has finished; its end is
  // still to be told through the dispatcher (tests choose that moment).
  void waitForWorker() {
    if (FJob) FJob->waitForWorker();
  }
  // True (with its message shown) while an operation runs off the main
  // thread: the commands that change procData wait for it, for the worker
  // reads procData meanwhile.
  bool refuseWhileBusy();
  // A new data set built by a command (the noise generator): `fill` fills
  // `set`, whose parameters are set, with its FIDs; then it replaces
  // procData as replaceProcData does, with an empty file name. `work` is
  // what the filling costs, counted in points of an ordinary operation:
  // from the background size on, the set is filled off the main thread,
  // and one that fails or is cancelled leaves procData and the list as
  // they were.
  void replaceWithNewSet(const std::string& name, std::uint64_t work, std::unique_ptr<TFID_2D> set,
                         TProcessJob::TWork fill);
  // A command that reads data ("Read FID from file", "Append FID", "Vnmr",
  // "Import Bruker data"): `read` fills the fresh set it is given from the
  // files, telling `progress` how far it has come; what it read then
  // replaces procData's FIDs and parameters (replace, replaceKeepingList)
  // or is appended to them (append), and `shown` follows with the reader's
  // status on the main thread. From kBackgroundPoints stored points on (the
  // size of `dataFile` tells) the reading runs off the main thread as the
  // long operations do. A read that fails or is cancelled leaves procData,
  // the list and Undo as they were.
  enum class TReadKind { replace, replaceKeepingList, append };
  using TReadSet = std::function<TFileStatus(TFID_2D& fresh, TProgress* progress)>;
  void readData(const std::string& name, const std::string& dataFile, TReadKind kind, TReadSet read,
                std::function<void(const TFileStatus&)> shown);
  // "Root Matrix": the square root of a square table into the real
  // channel and the check matrix into the imaginary one; not recorded.
  void rootMatrix();
  // The array commands that are not recorded: "2D Zero-fill" (one empty
  // FID appended), "2D MRI" (the transform of every FID, then across the
  // FIDs), "Reverse Array Order" and "sqr test" (the matrix square of a
  // square table into the real channel).
  enum class TArrayCommand { zeroFill2D, mri2D, reverseOrder, matrixSquare };
  void arrayCommand(TArrayCommand command);
  const TControl& control(TProcessControlId id) const { return FControls[static_cast<std::size_t>(id)]; }
  // A check box clicked by the user.
  void setChecked(TProcessControlId id, bool checked);

  // ------------------------------------------------------- file commands
  void readFIDFromFile();
  void appendFID();
  void getCurrentFID(const TFID_2D& acqData);
  void saveProcessedData();
  // The recorded operations as a recipe file of `mirvale process`, and a
  // recipe file applied to procData and recorded, line by line.
  void saveRecipe();
  void loadRecipe();

  // ------------------------------------------------------- operations
  // The operation of `mode` from its form: one field value per parameter
  // of its description, texts for numbers and whole numbers, the index of
  // a choice, 0 or 1 for a flag. A file operation asks for its file when
  // its file field is empty.
  TApplyResult applyOperation(TProcessMode mode, const std::vector<TParameterValue>& fields);
  // A command the page builds itself (the phase buttons, "Zero-fill up to").
  TApplyResult applyRequest(TCommandRequest request);
  // A click on line `line` (0-based) of the list box: its hint shows the
  // whole line.
  void selectOperationLine(std::size_t line);

  // A left click at pixel column xPx of the process plot, widthPx wide:
  // the cursor goes to the point under it, or off when it stands there.
  TPlotClick placeCursorAt(int xPx, int widthPx);

  // Undo replays the list without its last step on the data as read (the
  // set read, or as it stood when the list was empty), off the main thread
  // where the list's operations would (a big set, a matrix operation);
  // Redo applies the step undone last again. A new step forgets what was
  // undone.
  void undo();
  void redo();
  bool canUndo() const { return FOperations.Count() > 0 && asRead() != nullptr; }
  bool canRedo() const { return !FRedo.empty(); }

  // ------------------------------------------------------- navigation
  void next();
  void prev();
  // Enter in the FID number field.
  void goToFIDNumber(std::string_view text);

 private:
  TControl& edit(TProcessControlId id) { return FControls[static_cast<std::size_t>(id)]; }
  void changed(TProcessControlId id);
  // "Apply process" after new data: the recorded operations again, or the
  // list discarded.
  void afterNewData();
  // A set read anew into procData (hadData: procData held FIDs before):
  // the view forgets the cursor, then as afterNewData.
  void newSetShown(bool hadData);
  void showNewSet(bool hadData);
  // The data as they are now become those that Undo replays the list on.
  // They are not copied: until procData first changes, Undo starts from
  // procData itself.
  void keepDataAsRead();
  // procData is about to change in place: the data Undo starts from get a
  // copy of their own if they were procData itself.
  void ownAsRead();
  // procData takes the points and parameters of `work`, worked on a copy
  // of it; if Undo started from procData itself, procData's old points
  // become that start instead of being freed, without a copy.
  void takeResult(TFID_2D& work);
  // What Undo replays the list on; null when there is none.
  const TFID_2D* asRead() const { return FAsReadShown ? FProcData.get() : FAsRead.get(); }
  // Hands the set a read has filled to procData as `kind` says.
  void takeRead(TReadKind kind, TFID_2D& loaded);
  // Undo's replay has ended on `data`: procData takes them and the last
  // step goes to what Redo applies again; a replay that failed shows its
  // error and changes nothing.
  void undone(const TReplayResult& replay, TFID_2D& data);
  // An operation applied and recorded: the view follows the new data as
  // the request says.
  void operationShown(TCommandRequest::TRangeAfter rangeAfter, bool resetCurrentFID);
  // "Get current FID" of a big acquired set: its points copied at once, the
  // round trip through the temporary file off the main thread; false when
  // the copy does not fit (the caller then goes at once).
  bool currentFIDInBackground(const TFID_2D& acqData, bool hadData);
  void currentFIDShown(bool hadData);
  // "Save processed data": how, what the save gave and what it found to
  // tell after it (a ppm column refused, values beyond a 32-bit float).
  struct TSaveChoice {
    bool text = false, separate = false, ppm = false;
  };
  struct TSaveOutcome {
    TFileStatus status;
    std::string ppmRefusal;
    std::uint64_t beyondFloatRange = 0;
  };
  static TSaveOutcome saveAndCount(TFID_2D& data, const std::string& fn, const TSaveChoice& choice,
                                   TProgress* progress);
  void saveInBackground(const std::string& fn, const TSaveChoice& choice);
  void savedProcessedData(const TSaveOutcome& outcome);
  void discardOperations();
  void showListLines();
  void showCurrentFID();
  void redraw();
  bool hasData() const { return FProcData->length_2D() > 0; }
  // Whether work on procData of these kinds of operation leaves the main
  // thread.
  bool runsInBackground(const TProcessElement& element) const;
  bool runsInBackground(const std::vector<TProcessMode>& modes) const;
  // The same for work on `set` instead of procData, which reads
  // `filePoints` points from the data files of its operations as well.
  bool runsInBackground(const std::vector<TProcessMode>& modes, const TFID_2D& set,
                        std::uint64_t filePoints = 0) const;
  // The points an operation with a data file reads from it ("+", "Join"),
  // as far as the file's size tells; 0 for the others.
  static std::uint64_t pointsReadBy(const TProcessElement& element);
  // Starts the request's operation on a copy of procData; false when the
  // copy does not fit in memory (the caller then runs it at once).
  bool startBackground(TCommandRequest& request);
  void backgroundFinished(TCommandRequest& request, TProcessJob::TOutcome outcome);
  // Runs `work` off the main thread on `set`; with `source` (procData) the
  // worker first copies its FIDs into `set`. `end` takes the outcome on the
  // main thread once the job has gone; nothing when it is cancelled.
  using TJobEnd = std::function<void(TProcessJob::TOutcome&)>;
  void startJob(const std::string& name, std::unique_ptr<TFID_2D> set, const TFID_2D* source,
                TProcessJob::TWork work, TJobEnd end);
  // "Apply process" replayed on a copy of the new data off the main thread;
  // false when the copy does not fit (the caller then replays at once).
  bool replayInBackground();
  // A recipe applied to procData and recorded, as a whole or not at all
  // (off the main thread for a big set), and the requests it applied,
  // recorded once procData holds the result.
  void applyRecipe(TRecipe recipe);
  void recordRecipe(std::vector<TCommandRequest>& applied);

  TDataProcessView& FView;
  std::string FProgramDir;
  std::unique_ptr<TFID_2D> FProcData;
  TProcessOperations FOperations;
  std::vector<std::string> FListLines;
  // How the process plot shows procData; it outlives the data sets.
  TPlotView FProcView;
  // The data the recorded list starts from (procData itself while
  // FAsReadShown), and the steps undone.
  std::unique_ptr<TFID_2D> FAsRead;
  bool FAsReadShown = false;
  std::vector<std::unique_ptr<TProcessElement>> FRedo;
  // While a step redone runs off the main thread: what Redo offers again
  // after it, the step itself last.
  std::vector<std::unique_ptr<TProcessElement>> FRedoWhileRunning;
  std::array<TControl, kProcessControlCount> FControls;
  TProcessPlotController FPlot;
  std::unique_ptr<TInteractivePhase> FPhasing;
  TDispatcher* FDispatcher = nullptr;
  std::uint64_t FBackgroundPoints = kBackgroundPoints;
  // What a cancel of the running job tells once its worker has stopped.
  std::function<void()> FAfterCancel;
  std::unique_ptr<TProcessJob> FJob;
};

}  // namespace mirvale
