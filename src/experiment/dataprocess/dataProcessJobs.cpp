// The operations of the "Data Process" page that run off the main thread:
// which ones do, starting them on a copy of procData, and taking their
// result back when they end. The worker makes its own copy of procData's
// points, so the window does not wait for it; until the job ends, the
// commands that would change procData are refused (the window disables
// them), and only the display state changes. A big set read from its
// files goes the same way: the worker reads into a set of its own, which
// procData takes when the job ends well.
#include <algorithm>
#include <filesystem>

#include "experiment/dataprocess/dataProcessPage.h"
#include "data/dataPageCommands.h"
#include "data/dataFiles.h"
#include "process/operationProgress.h"
#include "process/process.h"
#include "process/recipe.h"
#include "process/workspace.h"

namespace mirvale {

namespace {
// The name of the replay of the recorded operations on new data.
constexpr const char* kApplyProcessJob = "Apply process";
}  // namespace


namespace {

// The steps of a recipe applied in order to `data`, as loading it from the
// page does: a step that asks for nothing is skipped; one refused or failed
// stops the recipe with its message. The requests applied are kept for the
// record.
bool applyRecipeSteps(const TRecipe& recipe, TFID_2D& data, std::vector<TCommandRequest>& applied,
                      std::string& message) {
  for (std::size_t i = 0; i < recipe.steps.size(); ++i) {
    // A run of operations on every FID goes through the set once.
    if (TStepsTogether run; applyStepsTogether(data, recipe.steps, i, run)) {
      for (std::size_t k = 0; k < run.requests.size(); ++k) {
        if (!run.failures[k].empty()) {
          message = "\"" + recipe.steps[i + k].text + "\": " + run.failures[k];
          return false;
        }
        if (run.requests[k].element) applied.push_back(std::move(run.requests[k]));
      }
      i += run.requests.size() - 1;
      continue;
    }
    const TRecipeStep& step = recipe.steps[i];
    TCommandRequest request = step.request(data);
    TApplyResult checked;
    if (!requestGoesAhead(data, request, checked)) {
      if (checked.outcome != TApplyOutcome::refused) continue;
      message = "\"" + step.text + "\": " + checked.message;
      return false;
    }
    std::string failure;
    if (!processRequest(request, data, failure)) {
      message = "\"" + step.text + "\": " + failure;
      return false;
    }
    applied.push_back(std::move(request));
  }
  return true;
}

// A reader's progress told to the job as an operation's steps; the job's
// cancel asks the reader to stop.
class TReadProgress : public TProgress {
 public:
  void setMaximum(std::uint32_t n) override { FMaximum = n; }
  void setPosition(std::uint32_t k) override { FGoOn = operationStep(k, FMaximum) && FGoOn; }
  void setVisible(bool) override {}
  bool stopRequested() const override { return !FGoOn || operationStopped(); }

 private:
  std::uint32_t FMaximum = 0;
  bool FGoOn = true;
};

// The points a data file holds, as far as its size tells: two 32-bit
// words a point (wider words only make a file count for more).
std::uint64_t storedPoints(const std::string& dataFile) {
  std::error_code ec;
  const std::uintmax_t bytes = dataFile.empty() ? 0 : std::filesystem::file_size(dataFile, ec);
  return ec ? 0 : bytes / 8;
}

}  // namespace

bool TDataProcessController::refuseWhileBusy() {
  if (!FJob) return false;
  FView.showMessage("\"" + FJob->name() + "\" is still running: wait for it or cancel it first.");
  return true;
}

std::uint64_t TDataProcessController::pointsReadBy(const TProcessElement& element) {
  const auto* withFile = dynamic_cast<const TFileOperation*>(&element);
  return withFile ? storedPoints(withFile->datFilename()) : 0;
}

bool TDataProcessController::runsInBackground(const TProcessElement& element) const {
  return runsInBackground(std::vector<TProcessMode>{element.Mode()}, *FProcData, pointsReadBy(element));
}

bool TDataProcessController::runsInBackground(const std::vector<TProcessMode>& modes) const {
  return runsInBackground(modes, *FProcData);
}

bool TDataProcessController::runsInBackground(const std::vector<TProcessMode>& modes, const TFID_2D& set,
                                              std::uint64_t filePoints) const {
  if (!FDispatcher) return false;
  const auto matrix = [](TProcessMode mode) { return operationDescription(mode).matrix; };
  if (std::any_of(modes.begin(), modes.end(), matrix)) return true;
  return static_cast<std::uint64_t>(set.al()) * set.length_2D() + filePoints >= FBackgroundPoints;
}

void TDataProcessController::startJob(const std::string& name, std::unique_ptr<TFID_2D> set, const TFID_2D* source,
                                      TProcessJob::TWork work, TJobEnd end) {
  FAfterCancel = nullptr;
  FJob = std::make_unique<TProcessJob>(
      *FDispatcher, name, std::move(set), std::move(work),
      [this, name](std::uint64_t done, std::uint64_t total) { FView.operationProgress(name, done, total); },
      [this, end = std::move(end)](TProcessJob::TOutcome outcome) {
        // The job ends with this call; its worker has already finished.
        const std::unique_ptr<TProcessJob> job = std::move(FJob);
        FAfterCancel = nullptr;
        FView.operationEnded();
        end(outcome);
      },
      source);
  FView.operationProgress(name, 0, 0);
}

bool TDataProcessController::startBackground(TCommandRequest& request) {
  std::unique_ptr<TFID_2D> shell = workShell(*FProcData);
  if (!shell) return false;
  const std::string name = request.element->caption();
  // The request stays with the job: its element is what gets recorded.
  auto held = std::make_shared<TCommandRequest>(std::move(request));
  startJob(
      name, std::move(shell), FProcData.get(),
      [held](TFID_2D& set, std::string& message) { return processRequest(*held, set, message); },
      [this, held](TProcessJob::TOutcome& outcome) { backgroundFinished(*held, std::move(outcome)); });
  return true;
}

void TDataProcessController::backgroundFinished(TCommandRequest& request, TProcessJob::TOutcome outcome) {
  std::vector<std::unique_ptr<TProcessElement>> redoLeft = std::move(FRedoWhileRunning);
  FRedoWhileRunning.clear();
  if (!outcome.ok) {
    if (!redoLeft.empty()) FRedo = std::move(redoLeft);
    FView.showMessage(outcome.message);
    return;
  }
  takeResult(*outcome.result);
  if (request.element) {
    const TApplyResult r = recordApplied(FOperations, request);
    operationShown(request.rangeAfter, request.resetCurrentFID);
    updateListLines(FListLines, r);
    showListLines();
  }
  // A step redone: the steps undone before it can still be redone.
  if (!redoLeft.empty()) {
    redoLeft.pop_back();
    FRedo = std::move(redoLeft);
  }
  showCurrentFID();
  redraw();
}

void TDataProcessController::cancelOperation() {
  if (!FJob) return;
  const bool replay = FJob->name() == kApplyProcessJob;
  FJob.reset();
  if (!FRedoWhileRunning.empty()) FRedo = std::move(FRedoWhileRunning);
  FRedoWhileRunning.clear();
  FView.operationEnded();
  // The worker has finished: a save it took past the point where the new
  // files are complete is told as a save.
  if (const auto after = std::move(FAfterCancel)) after();
  // The list stays, to be applied again; the data shown are not its result.
  if (replay) {
    FView.showMessage("Apply process was cancelled: the data are shown as read, without the recorded operations.");
  }
}

void TDataProcessController::rootMatrix() {
  FPhasing->settle();
  if (refuseWhileBusy() || !hasData()) return;
  auto run = [](TFID_2D& set, std::string& message) {
    THausholder element;
    if (element.hausholder_2(set, nullptr) == 0) return true;
    message = element.errorMessage;
    return false;
  };
  std::unique_ptr<TFID_2D> shell = FDispatcher ? workShell(*FProcData) : nullptr;
  if (!shell) {
    ownAsRead();
    std::string message;
    if (!run(*FProcData, message)) return FView.showMessage(message);
    showCurrentFID();
    redraw();
    return;
  }
  // Not recorded: the finished step takes the result and records nothing.
  auto held = std::make_shared<TCommandRequest>();
  startJob("Root Matrix", std::move(shell), FProcData.get(), run,
           [this, held](TProcessJob::TOutcome& outcome) { backgroundFinished(*held, std::move(outcome)); });
}

void TDataProcessController::arrayCommand(TArrayCommand command) {
  FPhasing->settle();
  if (refuseWhileBusy() || !hasData()) return;
  TFID_2D& set = *FProcData;
  switch (command) {
    case TArrayCommand::zeroFill2D:
      if (zeroFill2D(set) != 0)
        return FView.showMessage("The data set holds the most FIDs it may (" + std::to_string(kMaxFIDsPerSet) + ").");
      break;
    case TArrayCommand::mri2D: mri2D(set); break;
    case TArrayCommand::reverseOrder: set.reverse(); break;
    case TArrayCommand::matrixSquare: {
      THausholder element;
      if (element.sqr(set) != 0) return FView.showMessage(element.errorMessage);
      break;
    }
  }
  procDataChanged();
}

// ---------------------------------------------------------------- replay and recipes

bool TDataProcessController::replayInBackground() {
  std::vector<TProcessMode> modes;
  std::uint64_t filePoints = 0;
  for (std::uint32_t i = 0; i < FOperations.Count(); ++i) {
    modes.push_back(FOperations.Items(i).Mode());
    filePoints += pointsReadBy(FOperations.Items(i));
  }
  if (!runsInBackground(modes, *FProcData, filePoints)) return false;
  std::unique_ptr<TFID_2D> shell = workShell(*FProcData);
  if (!shell) return false;
  // The worker runs the recorded elements themselves (a replayed element
  // keeps what its last run reported); nothing else touches the list until
  // the job ends.
  auto replay = std::make_shared<TReplayResult>();
  startJob(
      kApplyProcessJob, std::move(shell), FProcData.get(),
      [this, replay](TFID_2D& set, std::string&) {
        *replay = reapplyProcessOperations(FOperations, set);
        return true;
      },
      [this, replay](TProcessJob::TOutcome& outcome) {
        if (!outcome.ok) {
          FView.showMessage(outcome.message);
          return;
        }
        // A replay that stops keeps the operations before the failing one,
        // as one on the main thread does.
        takeResult(*outcome.result);
        if (FProcView.currentFID >= FProcData->length_2D()) FProcView.currentFID = 0;
        FProcView.fitTo(*FProcData);
        showCurrentFID();
        // The plot shows the new data also when the replay stopped.
        redraw();
        if (!replay->ok) FView.showProcessError(replay->errorLines);
      });
  return true;
}

void TDataProcessController::recordRecipe(std::vector<TCommandRequest>& applied) {
  for (const TCommandRequest& request : applied) {
    updateListLines(FListLines, recordApplied(FOperations, request));
    operationShown(request.rangeAfter, request.resetCurrentFID);
  }
  showListLines();
  showCurrentFID();
  redraw();
}

void TDataProcessController::applyRecipe(TRecipe recipe) {
  std::vector<TProcessMode> modes;
  std::uint64_t filePoints = 0;
  for (const TRecipeStep& step : recipe.steps) {
    if (const TCommandRequest r = step.request(*FProcData); r.element) {
      modes.push_back(r.element->Mode());
      filePoints += pointsReadBy(*r.element);
    }
  }
  auto held = std::make_shared<TRecipe>(std::move(recipe));
  auto applied = std::make_shared<std::vector<TCommandRequest>>();
  // The whole recipe or nothing of it: the steps run on a copy, which
  // procData takes only when every step has succeeded.
  auto work = [held, applied](TFID_2D& set, std::string& message) {
    return applyRecipeSteps(*held, set, *applied, message);
  };
  if (runsInBackground(modes, *FProcData, filePoints)) {
    if (std::unique_ptr<TFID_2D> shell = workShell(*FProcData)) {
      startJob("Load recipe", std::move(shell), FProcData.get(), work,
               [this, applied](TProcessJob::TOutcome& outcome) {
                 if (!outcome.ok) return FView.showMessage(outcome.message);
                 takeResult(*outcome.result);
                 recordRecipe(*applied);
               });
      return;
    }
  }
  std::string message;
  std::unique_ptr<TFID_2D> copy = copyForWork(*FProcData);
  if (!copy) {
    // No room for a copy: the steps run on procData itself, and those
    // applied before a failing one stay applied and recorded.
    ownAsRead();
    const bool ok = work(*FProcData, message);
    recordRecipe(*applied);
    if (!ok) FView.showMessage(message);
    return;
  }
  if (!work(*copy, message)) return FView.showMessage(message);
  takeResult(*copy);
  recordRecipe(*applied);
}

// ---------------------------------------------------------------- the acquired data

bool TDataProcessController::currentFIDInBackground(const TFID_2D& acqData, bool hadData) {
  // A run goes on changing its set: the points are taken here, which is
  // quick beside the file's round trip on the worker.
  std::unique_ptr<TFID_2D> taken = workShell(acqData);
  if (!taken) return false;
  copyFIDsForWork(acqData, *taken);
  taken->saveMode = acqData.saveMode;
  taken->saveReImSeparately = acqData.saveReImSeparately;
  auto fresh = std::make_shared<std::unique_ptr<TFID_2D>>();
  startJob(
      "Get current FID", std::move(taken), nullptr,
      [folder = FProgramDir, fresh](TFID_2D& set, std::string& message) {
        TReadProgress progress;
        const TFileStatus status = mirvale::getCurrentFID(set, *fresh, folder, nullptr, &progress);
        // The points taken are not needed beside the new set any more.
        while (set.length_2D() > 0) set.Delete(set.length_2D() - 1);
        message = status.message;
        return status.ok;
      },
      [this, fresh, hadData](TProcessJob::TOutcome& outcome) {
        if (!outcome.ok) return FView.showMessage(outcome.message);
        FProcData = std::move(*fresh);
        currentFIDShown(hadData);
      });
  return true;
}

// ---------------------------------------------------------------- saving

void TDataProcessController::saveInBackground(const std::string& fn, const TSaveChoice& choice) {
  // The worker writes procData itself, which the commands that would
  // change it leave alone until the job has ended, and counts what is told
  // after the save.
  struct TSaving {
    TSaveOutcome outcome;
    bool finished = false;
  };
  auto saving = std::make_shared<TSaving>();
  TFID_2D* data = FProcData.get();
  startJob(
      "Save processed data", std::make_unique<TFID_2D>(0, 0), nullptr,
      [data, fn, choice, saving](TFID_2D&, std::string&) {
        TReadProgress progress;
        saving->outcome = saveAndCount(*data, fn, choice, &progress);
        saving->finished = true;
        return true;
      },
      [this, saving](TProcessJob::TOutcome&) { savedProcessedData(saving->outcome); });
  // A cancel that came once the new files were complete did not stop the
  // save: it is told as one.
  FAfterCancel = [this, saving] {
    if (!saving->finished || !saving->outcome.status) return;
    FView.showMessage("The cancel came too late: the processed data were saved.");
    savedProcessedData(saving->outcome);
  };
}

TDataProcessController::TSaveOutcome TDataProcessController::saveAndCount(TFID_2D& data, const std::string& fn,
                                                                          const TSaveChoice& choice,
                                                                          TProgress* progress) {
  TSaveOutcome outcome;
  outcome.status = saveProcessedDataSet(data, fn, choice.text, choice.separate, choice.ppm, progress);
  if (!outcome.status) return outcome;
  if (choice.ppm) outcome.ppmRefusal = ppmColumnRefusal(data);
  outcome.beyondFloatRange = valuesBeyondFloatRange(data);
  return outcome;
}

void TDataProcessController::savedProcessedData(const TSaveOutcome& outcome) {
  if (!outcome.status) {
    FView.showMessage("The processed data were not saved: " + outcome.status.message);
    return;
  }
  if (!outcome.ppmRefusal.empty()) FView.showMessage("The text table has no ppm column: " + outcome.ppmRefusal + ".");
  if (outcome.beyondFloatRange > 0) {
    const std::uint32_t n = FOperations.Count();
    FView.showMessage(infiniteValuesWarning(outcome.beyondFloatRange,
                                            n > 0 ? FOperations.Items(n - 1).caption() : "reading") +
                      ".");
  }
}

// ---------------------------------------------------------------- new data sets

void TDataProcessController::takeRead(TReadKind kind, TFID_2D& loaded) {
  // A preview belongs to the data that go.
  if (kind != TReadKind::append) FPhasing->discard();
  if (kind == TReadKind::append)
    appendReadPair(*FProcData, loaded);
  else
    takeReadSet(*FProcData, loaded);
}

void TDataProcessController::readData(const std::string& name, const std::string& dataFile, TReadKind kind,
                                      TReadSet read, std::function<void(const TFileStatus&)> shown) {
  if (!FDispatcher || storedPoints(dataFile) < FBackgroundPoints) {
    TFID_2D loaded(0, 0);
    const TFileStatus status = read(loaded, nullptr);
    if (!status) return FView.showMessage(status.message);
    takeRead(kind, loaded);
    shown(status);
    return;
  }
  // The worker reads into a set of its own, which procData takes only
  // once the job has ended well.
  auto status = std::make_shared<TFileStatus>();
  startJob(
      name, std::make_unique<TFID_2D>(0, 0), nullptr,
      [read = std::move(read), status](TFID_2D& set, std::string& message) {
        TReadProgress progress;
        *status = read(set, &progress);
        if (!*status) message = status->message;
        return status->ok;
      },
      [this, kind, status, shown = std::move(shown)](TProcessJob::TOutcome& outcome) {
        if (!outcome.ok) return FView.showMessage(outcome.message);
        takeRead(kind, *outcome.result);
        shown(*status);
      });
}

void TDataProcessController::replaceWithNewSet(const std::string& name, std::uint64_t work,
                                               std::unique_ptr<TFID_2D> set, TProcessJob::TWork fill) {
  if (!set) return;
  if (!FDispatcher || work < FBackgroundPoints) {
    std::string message;
    if (!fill(*set, message)) return FView.showMessage(message);
    setFileNameLabel("");
    replaceProcData(std::move(set));
    return;
  }
  startJob(name, std::move(set), nullptr, std::move(fill), [this](TProcessJob::TOutcome& outcome) {
    if (!outcome.ok) return FView.showMessage(outcome.message);
    setFileNameLabel("");
    replaceProcData(std::move(outcome.result));
  });
}

}  // namespace mirvale
