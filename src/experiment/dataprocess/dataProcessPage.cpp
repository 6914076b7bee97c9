#include "experiment/dataprocess/dataProcessPage.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "common/numberText.h"
#include "common/textFile.h"
#include "data/dataFiles.h"
#include "data/dataPageCommands.h"
#include "data/dataSetFiles.h"
#include "data/FIDPlot.h"
#include "data/ppmScale.h"
#include "process/recipe.h"

namespace mirvale {
namespace {

std::string absoluteFolder(const std::string& path) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path.empty() ? std::string(".") : path, ec);
  return ec ? path : abs.lexically_normal().string();
}

}  // namespace

TDataProcessController::TDataProcessController(TDataProcessView& view, std::string temporaryFolder)
    : FView(view),
      FProgramDir(std::move(temporaryFolder)),
      FProcData(std::make_unique<TFID_2D>(1, 1)),
      FPlot([this]() -> TFID_2D& { return *FProcData; }, FProcView, [this] { redraw(); }),
      FPhasing(std::make_unique<TInteractivePhase>(*this, [this] { redraw(); })) {
  edit(TProcessControlId::FIDCounterLabel).caption = "/0";
  FProcView.amplitudeAxis = true;
  FProcView.showPivot = true;
  edit(TProcessControlId::autoScaleCheckBox).checked = true;
}

void TDataProcessController::changed(TProcessControlId id) { FView.processControlChanged(id, control(id)); }

void TDataProcessController::setChecked(TProcessControlId id, bool checked) {
  edit(id).checked = checked;
  changed(id);
}

// ---------------------------------------------------------------- display

void TDataProcessController::showListLines() {
  edit(TProcessControlId::operationsListBox).items = FListLines;
  changed(TProcessControlId::operationsListBox);
}

void TDataProcessController::showCurrentFID() {
  TControl& number = edit(TProcessControlId::FIDNumberEdit);
  number.text = hasData() ? std::to_string(FProcView.currentFID + 1) : std::string();
  changed(TProcessControlId::FIDNumberEdit);
  edit(TProcessControlId::FIDCounterLabel).caption = "/" + std::to_string(FProcData->length_2D());
  changed(TProcessControlId::FIDCounterLabel);
  FPlot.dataReplaced();
}

void TDataProcessController::redraw() {
  if (!hasData()) return;
  if (FProcView.currentFID >= FProcData->length_2D()) FProcView.currentFID = 0;
  FView.redrawProcess(FProcView.currentFID);
}

void TDataProcessController::discardOperations() {
  FOperations.Delete();
  FListLines.clear();
  showListLines();
}

void TDataProcessController::replaceProcData(std::unique_ptr<TFID_2D> set) {
  if (!set) return;
  // A preview belongs to the set that goes.
  FPhasing->discard();
  FProcData = std::move(set);
  // A set built by a command shows whole, at its last FID.
  FProcView.dataReplaced(*FProcData);
  FProcView.showAll(FProcData->al());
  if (FProcData->length_2D() > 0) FProcView.currentFID = FProcData->length_2D() - 1;
  discardOperations();
  procDataChanged();
}

void TDataProcessController::procDataChanged() {
  // A change that is not recorded becomes part of the data the list works
  // on while the list is empty; with operations recorded it cannot be
  // undone to, and undo is not offered.
  if (FOperations.Count() == 0) {
    keepDataAsRead();
  } else {
    FAsRead.reset();
    FAsReadShown = false;
  }
  FProcView.fitTo(*FProcData);
  showCurrentFID();
  redraw();
}

void TDataProcessController::resetCurrentFID(bool hadData) {
  showNewSet(hadData);
  FProcView.currentFID = 0;
  procDataChanged();
}

void TDataProcessController::setFileNameLabel(const std::string& text) {
  edit(TProcessControlId::fileNameLabel).caption = text;
  changed(TProcessControlId::fileNameLabel);
}

void TDataProcessController::setFrequencyAxisPpm(bool ppm) {
  FProcView.ppmAxis = ppm;
  redraw();
  // Said once, when the box is ticked: the axis cannot follow it.
  if (ppm && hasData() && !ppmScale(*FProcData).known()) {
    FView.showMessage("The frequency axis stays in kHz: " + ppmColumnRefusal(*FProcData) + ".");
  }
}

void TDataProcessController::showNewSet(bool hadData) {
  // A set read anew has no cursor and no previous click. It keeps the range
  // and manual scale of the set before, unless that set was empty (the
  // start-up set's two points would hide the new data).
  if (!hadData) {
    FProcView.plotScale = 1.0f;
    FProcView.showAll(FProcData->al());
  }
  FProcView.dataReplaced(*FProcData);
}

void TDataProcessController::newSetShown(bool hadData) {
  showNewSet(hadData);
  afterNewData();
}

void TDataProcessController::afterNewData() {
  FProcView.currentFID = 0;
  keepDataAsRead();
  if (!control(TProcessControlId::applyProcessCheckBox).checked) {
    discardOperations();
  } else {
    // A big set is shown as read while the recorded operations run on a
    // copy of it; a cancelled replay leaves it so.
    if (FOperations.Count() > 0 && replayInBackground()) {
      showCurrentFID();
      redraw();
      return;
    }
    const std::uint32_t alRead = FProcData->al();
    ownAsRead();
    const TReplayResult replay = reapplyProcessOperations(FOperations, *FProcData);
    // A list that made the FIDs longer shows them to their new end.
    if (FProcData->al() > alRead) operationShown(TCommandRequest::TRangeAfter::endToLast, false);
    if (!replay.ok) {
      // The data keep the operations before the failing one; the plot
      // shows them, not the picture of the set before.
      showCurrentFID();
      redraw();
      FView.showProcessError(replay.errorLines);
      return;
    }
  }
  showCurrentFID();
  redraw();
}

// ---------------------------------------------------------------- file commands

void TDataProcessController::readFIDFromFile() {
  FPhasing->settle();
  if (refuseWhileBusy()) return;
  FView.chooseFile(TProcessDialog::readFID, [this](const std::string& fn) {
    if (fn.empty()) return;
    TDataSetFiles files;
    // A name no format knows is read at once, to fail with its message.
    if (!locateDataSet(fn, files)) files.dataFile.clear();
    const bool hadData = hasData();
    readData(
        "Read FID from file", files.dataFile, TReadKind::replace,
        [fn](TFID_2D& fresh, TProgress* progress) { return readDataSetFile(fresh, fn, progress); },
        [this, fn, hadData](const TFileStatus& status) {
          setFileNameLabel(fn);
          if (!status.warning.empty()) FView.showMessage(status.warning);
          newSetShown(hadData);
        });
  });
}

void TDataProcessController::appendFID() {
  FPhasing->settle();
  if (refuseWhileBusy()) return;
  if (!hasData()) return;
  FView.chooseFile(TProcessDialog::appendFID, [this](const std::string& fn) {
    if (fn.empty()) return;
    const std::uint32_t al = FProcData->al();
    readData(
        "Append FID", sm2PairOf(fn).dataFile, TReadKind::append,
        [fn, al](TFID_2D& fresh, TProgress* progress) { return readPairToAppend(al, fn, fresh, progress); },
        [this](const TFileStatus&) { procDataChanged(); });
  });
}

void TDataProcessController::getCurrentFID(const TFID_2D& acqData) {
  FPhasing->settle();
  if (refuseWhileBusy()) return;
  if (acqData.length_2D() == 0) return;
  const bool hadData = hasData();
  if (runsInBackground(std::vector<TProcessMode>{}, acqData) && currentFIDInBackground(acqData, hadData)) return;
  const TFileStatus status = mirvale::getCurrentFID(acqData, FProcData, FProgramDir);
  if (!status) {
    FView.showMessage(status.message);
    return;
  }
  currentFIDShown(hadData);
}

void TDataProcessController::currentFIDShown(bool hadData) {
  edit(TProcessControlId::fileNameLabel).caption = "This is the latest acquired data.";
  changed(TProcessControlId::fileNameLabel);
  newSetShown(hadData);
}

void TDataProcessController::saveProcessedData() {
  FPhasing->settle();
  // The worker of an operation still reads procData.
  if (refuseWhileBusy()) return;
  if (!hasData()) return;
  FView.chooseFile(TProcessDialog::saveProcessed, [this](const std::string& fn) {
    // A dialog answered later may find an operation started meanwhile.
    if (fn.empty() || refuseWhileBusy()) return;
    // Written as `mirvale process` writes OUT: the whole new pair with its
    // text and channel files, or, when the save fails or is cut short, the
    // old one as it was; a folder that another run or save holds is
    // refused with that writer's process.
    // With the ppm box checked, the text table starts each line with the
    // point's shift, as mirvale process --text --ppm writes it.
    TSaveChoice choice;
    choice.text = control(TProcessControlId::textDataCheckBox).checked;
    choice.ppm = choice.text && frequencyAxisPpm();
    choice.separate = control(TProcessControlId::separateReImCheckBox).checked;
    // A big set is written off the main thread; what is told after the
    // save comes when it has ended.
    if (runsInBackground(std::vector<TProcessMode>{})) return saveInBackground(fn, choice);
    savedProcessedData(saveAndCount(*FProcData, fn, choice, nullptr));
  });
}

void TDataProcessController::saveRecipe() {
  FPhasing->settle();
  // A replay running off the main thread is still using the list.
  if (refuseWhileBusy()) return;
  if (FOperations.Count() == 0) {
    FView.showMessage("No operations are recorded.");
    return;
  }
  FView.chooseFile(TProcessDialog::saveRecipe, [this](const std::string& fn) {
    if (fn.empty()) return;
    // Written as `mirvale process --save-recipe` writes it, so that either
    // reads the other's files.
    std::string error;
    if (!writeTextLines(fn, recipeLines(FOperations), &error, "\n")) FView.showMessage(error);
  });
}

void TDataProcessController::loadRecipe() {
  FPhasing->settle();
  if (refuseWhileBusy()) return;
  if (!hasData()) {
    FView.showMessage("Read a data set first: a recipe is applied to the data shown.");
    return;
  }
  FView.chooseFile(TProcessDialog::loadRecipe, [this](const std::string& fn) {
    if (fn.empty()) return;
    const auto lines = readTextLines(fn);
    if (!lines) {
      FView.showMessage("Cannot read the recipe " + fn + ".");
      return;
    }
    // As `mirvale process --recipe`: names in it are taken beside it, and a
    // bad line refuses the whole recipe before anything is applied.
    TRecipe recipe = parseRecipe(*lines, absoluteFolder(directoryOf(fn)));
    if (!recipe.ok) {
      FView.showMessage(fn + ": " + recipe.message);
      return;
    }
    applyRecipe(std::move(recipe));
  });
}

// ---------------------------------------------------------------- operations

TApplyResult TDataProcessController::applyRequest(TCommandRequest request) {
  FPhasing->settle();
  if (refuseWhileBusy()) return {};
  TApplyResult checked;
  if (!requestGoesAhead(*FProcData, request, checked)) {
    if (checked.outcome == TApplyOutcome::refused) FView.showMessage(checked.message);
    return checked;
  }
  if (runsInBackground(*request.element) && startBackground(request)) return {};
  const TCommandRequest::TRangeAfter rangeAfter = request.rangeAfter;
  const bool resetFID = request.resetCurrentFID;
  ownAsRead();
  TApplyResult r = applyAndRecord(*FProcData, FOperations, std::move(request));
  if (r.outcome == TApplyOutcome::refused || r.outcome == TApplyOutcome::failed) {
    FView.showMessage(r.message);
    return r;
  }
  if (!r.applied()) return r;
  operationShown(rangeAfter, resetFID);
  updateListLines(FListLines, r);
  showListLines();
  showCurrentFID();
  redraw();
  return r;
}

TApplyResult TDataProcessController::applyOperation(TProcessMode mode, const std::vector<TParameterValue>& fields) {
  // "Apply" of a phase form whose angle is being turned by hand records
  // what is shown.
  if (FPhasing->commit(mode)) return {};
  const TOperationDescription& d = operationDescription(mode);
  if (!hasData()) return {};
  // Fields not given hold what a fresh form shows.
  std::vector<TParameterValue> values = fields;
  const std::vector<TParameterValue> fresh = freshFields(d);
  for (std::size_t k = values.size(); k < fresh.size(); ++k) values.push_back(fresh[k]);
  values.resize(d.parameters.size());
  if (d.family == TOperationFamily::dataFile && values[0].text.empty()) {
    // The fields are checked before the open dialog comes up: a bad weight
    // asks for no file, and a weight that does nothing neither.
    values[0].text = "?";
    const TCommandRequest check = fieldCommand(d, values, *FProcData);
    if (!check.element) return applyRequest(fieldCommand(d, values, *FProcData));
    // The operation goes on when a file has been chosen; a dialog answered
    // at once (a script, a test) gives the result here as well.
    auto result = std::make_shared<TApplyResult>();
    FView.chooseFile(TProcessDialog::otherDataFile, [this, mode, values, result](const std::string& fn) mutable {
      if (fn.empty()) return;
      values[0].text = fn;
      *result = applyRequest(fieldCommand(operationDescription(mode), values, *FProcData));
    });
    return *result;
  }
  return applyRequest(fieldCommand(d, values, *FProcData));
}

void TDataProcessController::selectOperationLine(std::size_t line) {
  if (line >= FListLines.size()) return;
  edit(TProcessControlId::operationsListBox).text = FListLines[line];
  edit(TProcessControlId::operationsListBox).itemIndex = static_cast<int>(line);
  changed(TProcessControlId::operationsListBox);
}

void TDataProcessController::keepDataAsRead() {
  FRedo.clear();
  FAsRead.reset();
  FAsReadShown = true;
}

void TDataProcessController::ownAsRead() {
  if (!FAsReadShown) return;
  FAsReadShown = false;
  // A set too large for a second copy has no undo.
  FAsRead = copyForWork(*FProcData);
}

void TDataProcessController::takeResult(TFID_2D& work) {
  if (FAsReadShown) {
    FAsRead = parameterShell(*FProcData);
    FAsRead->takeFIDs(*FProcData);
    FAsReadShown = false;
  }
  takeWorkResult(*FProcData, work);
}

void TDataProcessController::undo() {
  FPhasing->settle();
  if (refuseWhileBusy()) return;
  const std::uint32_t n = FOperations.Count();
  if (n == 0) return;
  const TFID_2D* start = asRead();
  if (!start) {
    FView.showMessage("Undo is not available: the data changed outside the list of operations, or a copy of them "
                      "does not fit in memory.");
    return;
  }
  // The list without its last step, replayed on the data as read.
  auto shorter = std::make_shared<TProcessOperations>();
  std::vector<TProcessMode> modes;
  std::uint64_t filePoints = 0;
  for (std::uint32_t k = 0; k + 1 < n; ++k) {
    shorter->add(FOperations.Items(k).freshCopy());
    modes.push_back(FOperations.Items(k).Mode());
    filePoints += pointsReadBy(FOperations.Items(k));
  }
  // A long replay runs on a copy of the data as read, which nothing
  // changes while it runs; a cancelled one leaves the page as it was.
  if (runsInBackground(modes, *start, filePoints)) {
    if (std::unique_ptr<TFID_2D> shell = workShell(*start)) {
      auto replay = std::make_shared<TReplayResult>();
      startJob(
          "Undo", std::move(shell), start,
          [shorter, replay](TFID_2D& set, std::string&) {
            *replay = reapplyProcessOperations(*shorter, set);
            return true;
          },
          [this, replay](TProcessJob::TOutcome& outcome) {
            if (!outcome.ok) return FView.showMessage(outcome.message);
            undone(*replay, *outcome.result);
          });
      return;
    }
  }
  std::unique_ptr<TFID_2D> data = copyForWork(*start);
  if (!data) return FView.showMessage("Undo: a copy of the data does not fit in memory.");
  undone(reapplyProcessOperations(*shorter, *data), *data);
}

void TDataProcessController::undone(const TReplayResult& replay, TFID_2D& data) {
  if (!replay.ok) return FView.showProcessError(replay.errorLines);
  const std::uint32_t n = FOperations.Count();
  FRedo.push_back(FOperations.Items(n - 1).freshCopy());
  FOperations.Delete(n - 1);
  if (!FListLines.empty()) FListLines.pop_back();
  FPhasing->discard();
  takeResult(data);
  FProcView.fitTo(*FProcData);
  showListLines();
  showCurrentFID();
  redraw();
}

void TDataProcessController::redo() {
  FPhasing->settle();
  if (FRedo.empty() || refuseWhileBusy()) return;
  std::unique_ptr<TProcessElement> step = std::move(FRedo.back());
  FRedo.pop_back();
  // Applying records the step as any operation does, which would forget
  // what is left to redo.
  auto rest = std::move(FRedo);
  std::unique_ptr<TProcessElement> again = step->freshCopy();
  applyRequest(TCommandRequest::apply(std::move(step)));
  if (busy()) {
    // Off the main thread the step is recorded when its job ends: what is
    // left to redo waits until then, with the step itself, which a Redo
    // cancelled or failed leaves to redo.
    rest.push_back(std::move(again));
    FRedoWhileRunning = std::move(rest);
    return;
  }
  FRedo = std::move(rest);
}

void TDataProcessController::operationShown(TCommandRequest::TRangeAfter rangeAfter, bool resetCurrentFID) {
  // A new step: what was undone cannot be redone after it.
  FRedo.clear();
  const std::uint32_t al = FProcData->al();
  if (rangeAfter == TCommandRequest::TRangeAfter::whole) {
    FProcView.showAll(al);
  } else if (rangeAfter == TCommandRequest::TRangeAfter::endToLast && al > 0) {
    FProcView.setXfin(al - 1, al);
  }
  if (resetCurrentFID) FProcView.currentFID = 0;
  FProcView.fitTo(*FProcData);
}

TPlotClick TDataProcessController::placeCursorAt(int xPx, int widthPx) {
  const TPlotClick click = clickCursor(FProcView, *FProcData, xPx, widthPx);
  if (click.placed) redraw();
  return click;
}

// ---------------------------------------------------------------- navigation

void TDataProcessController::next() {
  FPhasing->settle();
  if (!hasData()) return;
  FProcView.currentFID = FProcView.currentFID + 1 >= FProcData->length_2D() ? 0 : FProcView.currentFID + 1;
  redraw();
  showCurrentFID();
}

void TDataProcessController::prev() {
  FPhasing->settle();
  if (!hasData()) return;
  FProcView.currentFID = FProcView.currentFID == 0 ? FProcData->length_2D() - 1 : FProcView.currentFID - 1;
  redraw();
  showCurrentFID();
}

void TDataProcessController::goToFIDNumber(std::string_view text) {
  FPhasing->settle();
  if (!hasData()) {
    edit(TProcessControlId::FIDNumberEdit).text.clear();
    changed(TProcessControlId::FIDNumberEdit);
    return;
  }
  // The field takes digits only; a number beyond the set selects its last
  // FID, 0 its first.
  const std::string digits = trimBlanks(text);
  std::uint64_t n = FProcView.currentFID + 1;
  if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) {
    n = 0;
    for (char c : digits) {
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      if (n > FProcData->length_2D()) break;
    }
  }
  if (n < 1) n = 1;
  if (n > FProcData->length_2D()) n = FProcData->length_2D();
  FProcView.currentFID = static_cast<std::uint32_t>(n - 1);
  redraw();
  showCurrentFID();
}

}  // namespace mirvale
