/*
 * Turns page events into work on procData. A command reads its parameters as text from FControls,
 * lets a free function compute, then puts lines in a pane, shows a message or reports the change
 * through FPage. Commands that directly change or replace the set first ask refuseWhileBusy. File
 * commands finish in the callback given to chooseFile, where an empty name ends them. Clicks leave
 * state behind: pickOnPlot stores the point valuesAcrossArray reads, and pairs of clicks fill
 * FRegionsHz, from which showIntegrals rebuilds both table and marks.
 */
#include "experiment/dataprocess/dataProcessCommands.h"

#include <cmath>
#include <memory>
#include <utility>

#include "common/numberText.h"
#include "common/textFile.h"
#include "data/FIDPlot.h"
#include "data/dataFiles.h"
#include "data/dataPageCommands.h"
#include "data/dataSetFiles.h"
#include "data/jcampFile.h"
#include "data/ppmScale.h"
#include "process/spectrumAnalysis.h"
#include "process/noise.h"
#include "process/workspace.h"

namespace mirvale {

// Numeric fields hold text, not numbers, so the defaults here go through the same parsing as typed
// input when a command runs.
TDataProcessCommands::TDataProcessCommands(TDataProcessController& page, TProcessCommandsView* view)
    : FPage(page), FView(view), FControls(view) {
  FControls.edit(TProcessCommandId::tableSf1Edit).text = "100.0";
  FControls.edit(TProcessCommandId::tableDwEdit).text = "1.0";
  TControl& domain = FControls.edit(TProcessCommandId::tableDomainRadioGroup);
  domain.items = {"time", "frequency"};
  domain.itemIndex = 0;
  // This ratio and the carrier below are what getField passes on; with the defaults, 63.87 MHz
  // over 42.58 MHz/T makes 1.5 T.
  FControls.edit(TProcessCommandId::gyromagneticRatioEdit).text = "42.58";
  FControls.edit(TProcessCommandId::carrierFrequencyEdit).text = "63.87";
  FControls.edit(TProcessCommandId::aliasCountEdit).text = "1";
  FControls.edit(TProcessCommandId::noiseALEdit).text = "1024";
  FControls.edit(TProcessCommandId::noiseLengthEdit).text = "1";
  FControls.edit(TProcessCommandId::noiseAmplitudeEdit).text = "1.0";
  TControl& hint = FControls.edit(TProcessCommandId::pivotHintLabel);
  hint.caption = "Click the pivot point";
  hint.visible = false;
  FControls.edit(TProcessCommandId::pointRealEdit).text = "0.0";
  FControls.edit(TProcessCommandId::pointImagEdit).text = "0.0";
  // Taken from the page, not set to a constant, so that the box and the axis agree from the start.
  FControls.edit(TProcessCommandId::ppmCheckBox).checked = page.frequencyAxisPpm();
  FControls.edit(TProcessCommandId::peakThresholdEdit).text = "0.05";
  TControl& regionHint = FControls.edit(TProcessCommandId::integralHintLabel);
  regionHint.caption = "Click the other end of the region";
  regionHint.visible = false;
}

// Text is stored unchecked, even if it is no number; a bad value is reported when a command uses
// the field.
void TDataProcessCommands::fieldEdited(TProcessCommandId id, const std::string& text) {
  FControls.edit(id).text = text;
}

void TDataProcessCommands::textTableEdited(std::vector<std::string> lines) {
  FControls.edit(TProcessCommandId::textTableMemo).items = std::move(lines);
}

// pickOnPlot also comes through here to end pivot picking, so the hint disappears together with
// the check mark.
void TDataProcessCommands::setChecked(TProcessCommandId id, bool checked) {
  FControls.setChecked(id, checked);
  if (id == TProcessCommandId::ppmCheckBox) FPage.setFrequencyAxisPpm(checked);
  if (id == TProcessCommandId::setPivotCheckBox) FControls.setVisible(TProcessCommandId::pivotHintLabel, checked);
  if (id == TProcessCommandId::integralCheckBox) {
    // Switching region picking on or off drops a half-made region, so an old first end cannot pair
    // with a later click. Finished regions stay in FRegionsHz.
    FRegionStarted = false;
    FControls.setVisible(TProcessCommandId::integralHintLabel, false);
  }
}

void TDataProcessCommands::setTableDomain(int index) {
  // An index other than 1, such as -1 for no choice, becomes 0 ("time"), so itemIndex stays within
  // the two items.
  FControls.setItemIndex(TProcessCommandId::tableDomainRadioGroup, index == 1 ? 1 : 0);
}

void TDataProcessCommands::showLines(TProcessCommandPane pane, const std::vector<std::string>& lines) {
  // The new lines replace the old ones; an empty list just clears the pane, which is how
  // clearMarks uses it.
  FControls.clearPane(pane);
  for (const std::string& line : lines) FControls.addLine(pane, line);
}

// ---------------------------------------------------------------- file commands

void TDataProcessCommands::exportAmplitudeAndPhase() {
  if (!hasData()) return;
  FPage.view().chooseFile(TProcessDialog::exportAmpPhase, [this](const std::string& fn) {
    if (fn.empty()) return;
    // The qualified name is needed: inside the class the plain name finds the member, which takes
    // no arguments. The check box is read once the file is chosen, not when the command starts.
    const TFileStatus status =
        mirvale::exportAmplitudeAndPhase(data(), fn, control(TProcessCommandId::reversePhaseCheckBox).checked);
    if (!status) FPage.view().showMessage(status.message);
  });
}

void TDataProcessCommands::openTextTable() {
  FPage.view().chooseFile(TProcessDialog::textTable, [this](const std::string& fn) {
    if (fn.empty()) return;
    // Loading into a local list keeps the present table when the file cannot be read.
    std::vector<std::string> lines;
    const TFileStatus status = loadTextTable(fn, lines);
    if (!status) {
      FPage.view().showMessage(status.message);
      return;
    }
    FControls.setItems(TProcessCommandId::textTableMemo, std::move(lines));
  });
}

void TDataProcessCommands::clearTextTable() { FControls.setItems(TProcessCommandId::textTableMemo, {}); }

void TDataProcessCommands::createFromTextTable() {
  // A running job may still be reading procData on its worker, and its result could later take the
  // place of a set made here.
  if (FPage.refuseWhileBusy()) return;
  const TDomain domain =
      control(TProcessCommandId::tableDomainRadioGroup).itemIndex == 1 ? TDomain::dmFrequency : TDomain::dmTime;
  // The set is built apart from procData, so a table that is refused leaves the present data and
  // label untouched.
  std::unique_ptr<TFID_2D> fresh;
  const TFileStatus status =
      mirvale::createFromTextTable(control(TProcessCommandId::textTableMemo).items, text(TProcessCommandId::tableSf1Edit),
                                   text(TProcessCommandId::tableDwEdit), domain, fresh);
  if (!status) {
    FPage.view().showMessage(status.message);
    return;
  }
  // The new set comes from no file, so the name of the previous one must not stay above the plot.
  FPage.setFileNameLabel("");
  FPage.replaceProcData(std::move(fresh));
}

void TDataProcessCommands::readVnmr() {
  if (FPage.refuseWhileBusy()) return;
  FPage.view().chooseFile(TProcessDialog::vnmrFile, [this](const std::string& fn) {
    if (fn.empty()) return;
    // The points come with the parameters: a parameter file alone would give
    // procData a point count its FIDs do not have, so it is refused, naming
    // the missing data file.
    TDataSetFiles files;
    // storedPoints counts an empty name as 0 points, so a set that was not located does not pass
    // for a big one. The reader still gets fn, and its status tells the outcome.
    if (!locateDataSet(fn, files)) files.dataFile.clear();
    // The reader holds fn by value because it may run on the worker after this callback has
    // returned.
    readNewSet(
        "Vnmr", files.dataFile,
        [fn](TFID_2D& fresh, TProgress* progress) { return readDataSetFile(fresh, fn, progress); }, fn);
  });
}

void TDataProcessCommands::importBrukerData() {
  if (FPage.refuseWhileBusy()) return;
  FPage.view().chooseFile(TProcessDialog::brukerFile, [this](const std::string& fn) {
    if (fn.empty()) return;
    // The data file found in the directory serves to judge the size of the read; the reader itself
    // gets the chosen name, and the label shows the directory.
    readNewSet(
        "Import Bruker data", avanceDataFileIn(directoryOf(fn)),
        [fn](TFID_2D& fresh, TProgress* progress) { return mirvale::importBrukerData(fresh, fn, progress); },
        directoryOf(fn));
  });
}

void TDataProcessCommands::readNewSet(const std::string& name, const std::string& dataFile,
                                      TDataProcessController::TReadSet read, const std::string& label) {
  // Must be noted before the read: when the callback runs, the new set is already in procData and
  // hasData would tell about that one.
  const bool hadData = hasData();
  // The callback runs after a successful read, at once or when the background job ends. On failure
  // readData shows the message and skips it, so the old label and data stay.
  FPage.readData(name, dataFile, TDataProcessController::TReadKind::replaceKeepingList, std::move(read),
                 [this, label, hadData](const TFileStatus& status) {
                   FPage.setFileNameLabel(label);
                   if (!status.warning.empty()) FPage.view().showMessage(status.warning);
                   FPage.resetCurrentFID(hadData);
                 });
}

// ---------------------------------------------------------------- inspection

void TDataProcessCommands::pickOnPlot(int xPx, int widthPx) {
  const TPlotClick click = FPage.placeCursorAt(xPx, widthPx);
  if (!click.placed) return;
  showLines(TProcessCommandPane::returnValueMemo, clickReadoutLines(FPage.procView(), data(), click.point, click.previous));
  // Stored before the modes are looked at, so a click that sets a pivot or a region end also moves
  // the point "Array" reads.
  FClickedPoint = click.point;
  // Regions go before the pivot: with both boxes checked the click becomes a region end, and "Set
  // Pivot" goes on waiting.
  if (control(TProcessCommandId::integralCheckBox).checked) {
    markIntegralBound(click.point);
    return;
  }
  if (control(TProcessCommandId::setPivotCheckBox).checked) {
    // One click picks one pivot; the next clicks place the cursor again.
    setChecked(TProcessCommandId::setPivotCheckBox, false);
    FPage.applyOperation(TProcessMode::Pivot, {TParameterValue{0, std::to_string(click.point)}});
    return;
  }
  // Reached by plain clicks alone, so marking regions or a pivot does not switch the tab. Without
  // a view the lines are still kept in the pane.
  if (FView) FView->showReturnValues();
}

// ---------------------------------------------------------------- peaks and integrals

namespace {

// NaN or infinity becomes an empty field, which keeps the columns in place: a peak without a ppm
// value gives a line starting with a comma.
std::string csvNumber(double v, int digits) { return std::isfinite(v) ? formatGeneral(v, digits) : std::string(); }

// A mark's label: the shift to a thousandth of a ppm, or the offset in Hz.
std::string markLabel(const TPeak& p) {
  // Rounding is done here, and the 12 digits leave it alone: 7.26449 becomes 7264.49, then 7264,
  // then 7.264.
  if (std::isfinite(p.ppm)) return formatGeneral(std::round(p.ppm * 1000) / 1000, 12);
  // Used when the peak has no finite ppm; 120.46 is rounded to 120.5 and shown as "120.5 Hz".
  return formatGeneral(std::round(p.offsetHz * 10) / 10, 12) + " Hz";
}

}  // namespace

void TDataProcessCommands::pickPeaks() {
  if (!hasData()) return;
  TPlotView& view = FPage.procView();
  // currentFID may lie past the end of the set, so it is held to the last FID. The subtraction
  // needs at least one FID, which the check above ensures.
  const std::uint32_t k = std::min(view.currentFID, data().length_2D() - 1);
  if (data().FID(k).domain != TDomain::dmFrequency) {
    FPage.view().showMessage("Peaks are picked in a spectrum; transform the data first.");
    return;
  }
  const auto threshold = parseNumber(text(TProcessCommandId::peakThresholdEdit));
  // The negated comparison also refuses NaN, which a plain "< 0" would let through. 0 and 1 are
  // both allowed; 5 typed for 5 % is refused, 0.05 is right.
  if (!threshold || !(*threshold >= 0) || *threshold > 1) {
    FPage.view().showMessage("Threshold: a fraction of the largest line, 0 to 1.");
    return;
  }
  // From here on nothing is refused, so a failed check above leaves the earlier list and marks.
  // The header is shown even when no peak is found.
  std::vector<std::string> lines = {"ppm,hz,height,width_hz"};
  view.peakMarks.clear();
  for (const TPeak& p : findPeaks(data(), k, *threshold)) {
    lines.push_back(csvNumber(p.ppm, 10) + "," + csvNumber(p.offsetHz, 12) + "," + csvNumber(p.height, 10) + "," +
                    csvNumber(p.widthHz, 8));
    view.peakMarks.push_back({p.point, markLabel(p)});
  }
  showLines(TProcessCommandPane::peaksMemo, lines);
  FPage.view().redrawProcess(view.currentFID);
}

void TDataProcessCommands::clearMarks() {
  TPlotView& view = FPage.procView();
  view.peakMarks.clear();
  view.integralMarks.clear();
  FRegionsHz.clear();
  // A first end still waiting is forgotten too; the check box stays as it is, so with picking on,
  // the next click starts a new region.
  FRegionStarted = false;
  FControls.setVisible(TProcessCommandId::integralHintLabel, false);
  showLines(TProcessCommandPane::peaksMemo, {});
  showLines(TProcessCommandPane::integralMemo, {});
  // Clearing works without data as well; just the redraw needs a set.
  if (hasData()) FPage.view().redrawProcess(view.currentFID);
}

void TDataProcessCommands::markIntegralBound(std::uint32_t point) {
  const std::uint32_t k = std::min(FPage.procView().currentFID, data().length_2D() - 1);
  // Checked before the region state changes, so a click refused here leaves a waiting first end in
  // place.
  if (data().FID(k).domain != TDomain::dmFrequency) {
    FPage.view().showMessage("Integral regions are picked in a spectrum; transform the data first.");
    return;
  }
  if (!FRegionStarted) {
    FRegionStarted = true;
    FRegionStart = point;
    FControls.setVisible(TProcessCommandId::integralHintLabel, true);
    return;
  }
  // The state is reset before the ends are compared: two clicks on the same point make no region,
  // and the next click is a first end again.
  FRegionStarted = false;
  FControls.setVisible(TProcessCommandId::integralHintLabel, false);
  if (point == FRegionStart) return;
  const std::uint32_t n = data().FID(k).AL();
  // Kept in Hz, not as points, so showIntegrals can place the regions with the point count of the
  // FID shown. The ends are stored in the order they were clicked.
  FRegionsHz.push_back({offsetHzOfPoint(data(), n, FRegionStart), offsetHzOfPoint(data(), n, point)});
  showIntegrals();
}

void TDataProcessCommands::showIntegrals() {
  TPlotView& view = FPage.procView();
  const std::uint32_t k = std::min(view.currentFID, data().length_2D() - 1);
  const std::uint32_t n = data().FID(k).AL();
  const TPpmScale scale = ppmScale(data());
  // Without a known ppm scale this gives NaN, which csvNumber turns into empty ppm fields; the
  // integrals are listed all the same.
  auto ppmOf = [&](double hz) { return scale.known() ? scale.ppmOfOffset(hz) : std::nan(""); };
  std::vector<std::string> lines = {"from_ppm,to_ppm,integral,relative"};
  view.integralMarks.clear();
  // The whole list of regions is integrated again after each new one, and rows and marks are
  // rebuilt together, so they match one to one.
  for (const TIntegral& g : integrateRegions(data(), k, FRegionsHz)) {
    lines.push_back(csvNumber(ppmOf(g.fromHz), 10) + "," + csvNumber(ppmOf(g.toHz), 10) + "," +
                    csvNumber(g.value, 10) + "," + csvNumber(g.relative, 10));
    view.integralMarks.push_back(
        {pointOfOffsetHz(data(), n, g.fromHz), pointOfOffsetHz(data(), n, g.toHz), formatGeneral(g.relative, 4)});
  }
  showLines(TProcessCommandPane::integralMemo, lines);
  FPage.view().redrawProcess(view.currentFID);
}

void TDataProcessCommands::saveLines(TProcessCommandPane which) {
  // An empty pane opens no dialog, but a header without rows counts as content. The parameter is
  // named "which" because one named "pane" would hide the accessor used here.
  if (pane(which).empty()) return;
  FPage.view().chooseFile(TProcessDialog::saveCsv, [this, which](const std::string& fn) {
    if (fn.empty()) return;
    std::string error;
    if (!writeTextLines(fn, pane(which), &error, "\n")) FPage.view().showMessage(error);
  });
}

void TDataProcessCommands::savePeaks() { saveLines(TProcessCommandPane::peaksMemo); }

void TDataProcessCommands::saveIntegrals() { saveLines(TProcessCommandPane::integralMemo); }

void TDataProcessCommands::exportJcamp() {
  if (!hasData()) return;
  FPage.view().chooseFile(TProcessDialog::exportJcamp, [this](const std::string& fn) {
    // The set is checked again when the file name arrives, since the last-FID index below needs at
    // least one FID.
    if (fn.empty() || !hasData()) return;
    const std::uint32_t k = std::min(FPage.procView().currentFID, data().length_2D() - 1);
    std::string title = data().fileName.empty() ? std::string("mirvaleNMR data") : jcampTitle(data().fileName);
    // FIDs are numbered from 0, so the second of eight gets " FID 1"; a set with a single FID gets
    // no number.
    if (data().length_2D() > 1) title += " FID " + std::to_string(k);
    if (auto s = writeJcampFile(data(), k, fn, title); !s) FPage.view().showMessage(s.message);
  });
}

void TDataProcessCommands::valuesAcrossArray() {
  if (!hasData()) return;
  // Before any click the stored point is 0, so the first point of the FIDs is asked for.
  showLines(TProcessCommandPane::returnValueArrayMemo, mirvale::valuesAcrossArray(data(), FClickedPoint));
}

void TDataProcessCommands::snr() {
  std::string line;
  if (!snrLine(data(), line)) return;
  // Added without clearing the pane, so earlier results stay above the new one.
  FControls.addLine(TProcessCommandPane::SNRMemo, line);
}

void TDataProcessCommands::getField() {
  std::vector<std::string> lines;
  const TWorkspaceResult r = fieldLines(data(), text(TProcessCommandId::gyromagneticRatioEdit),
                                        text(TProcessCommandId::carrierFrequencyEdit), lines);
  if (!r.ok) {
    FPage.view().showMessage(r.message);
    return;
  }
  // Neither an error nor a result: the lines already in the pane stay.
  if (r.nothing) return;
  showLines(TProcessCommandPane::fieldMemo, lines);
}

void TDataProcessCommands::saveField() {
  FPage.view().chooseFile(TProcessDialog::saveField, [this](const std::string& fn) {
    if (fn.empty()) return;
    std::string error;
    if (!writeTextLines(fn, pane(TProcessCommandPane::fieldMemo), &error)) FPage.view().showMessage(error);
  });
}

// ---------------------------------------------------------------- changes

void TDataProcessCommands::alias() {
  if (FPage.refuseWhileBusy()) return;
  const TWorkspaceResult r = aliasFID(data(), text(TProcessCommandId::aliasCountEdit));
  if (!r.ok) {
    FPage.view().showMessage(r.message);
    return;
  }
  // The page is told just when the data really changed; a request that came to nothing ends
  // quietly.
  if (!r.nothing) FPage.procDataChanged();
}

void TDataProcessCommands::generate() {
  if (FPage.refuseWhileBusy()) return;
  TNoiseFields fields;
  const TWorkspaceResult r = readNoiseFields(text(TProcessCommandId::noiseALEdit), text(TProcessCommandId::noiseLengthEdit),
                                             text(TProcessCommandId::noiseAmplitudeEdit), fields);
  if (!r.ok) {
    FPage.view().showMessage(r.message);
    return;
  }
  // The largest set takes seconds to fill: it is made off the main thread,
  // and procData with the recorded operations stays until it is complete.
  // A point of noise (a modulus drawn by rejection, about five tries, and
  // a phase) costs some 30 times a point of an ordinary operation.
  constexpr std::uint64_t kNoisePointCost = 32;
  // Drawn here and captured by value, so the fill on the worker depends on nothing but the fields
  // and this seed.
  const std::uint64_t seed = TNoiseGenerator::clockSeed();
  // The cast comes first so that the product is formed in 64 bits: 65536 points by 65536 FIDs
  // would already overflow 32. The defaults give 1024 * 1 * 32 = 32768, which replaceWithNewSet
  // compares with the background limit.
  const std::uint64_t work = static_cast<std::uint64_t>(fields.al) * fields.length * kNoisePointCost;
  FPage.replaceWithNewSet("Generate", work, noiseSet(fields),
                          [fields, seed](TFID_2D& set, std::string&) {
                            return fillNoise(set, fields, seed);
                          });
}

void TDataProcessCommands::toggleDomain() {
  if (FPage.refuseWhileBusy()) return;
  if (!hasData()) return;
  mirvale::toggleDomain(data());
  FPage.procDataChanged();
}

void TDataProcessCommands::addPoint() {
  if (FPage.refuseWhileBusy()) return;
  TFID_2D& set = data();
  TPlotView& view = FPage.procView();
  // Read before the point is added, as al() gives the new count afterwards.
  const std::uint32_t oldAl = set.al();
  const bool append = control(TProcessCommandId::appendRadioButton).checked;
  const TWorkspaceResult r =
      mirvale::addPoint(set, text(TProcessCommandId::pointRealEdit), text(TProcessCommandId::pointImagEdit), append);
  if (!r.ok) {
    FPage.view().showMessage(r.message);
    return;
  }
  if (r.nothing) return;
  // The shown range follows the new point: to the new end after an
  // append; from point 0 after a prepend, and to the new end when it
  // reached the old one.
  if (append) {
    // The last index is one less than the count: going from 1024 to 1025 points moves the end to
    // 1024. The start of the range stays.
    view.setXfin(set.al() - 1, set.al());
  } else {
    // Judged before the range is touched. With 1024 old points an end at 1023 follows to 1024,
    // while one at 500 stays there. Adding 1 on the left avoids subtracting from a count of 0.
    const bool wholeEnd = view.xfin + 1 >= oldAl;
    view.setXini(0, set.al());
    if (wholeEnd) view.setXfin(set.al() - 1, set.al());
  }
  FPage.procDataChanged();
}

}  // namespace mirvale
