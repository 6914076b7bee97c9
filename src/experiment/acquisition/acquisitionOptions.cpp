/*
 * Options set here change the page's controls and, with them, the values in FState. A count is put
 * into its box as text first, and the step that chooses the box then reads the number back from
 * it. An acquisition mode with NST above 1 and spin noise both force a transfer of every scan.
 * Repeat scan and the mode need a compiled program and pass their changes on through FVariables. A
 * phase change rotates the stored FIDs and asks FPlot to redraw.
 */
#include <algorithm>

#include "common/numberText.h"
#include "experiment/acquisition/acquisitionOptions.h"

namespace mirvale {

namespace {

// NA while repeat scan is on: the sequence runs practically without end.
constexpr double kRepeatScanNA = 9999999;
// The most scans the receiver sums between two transfers (the last entry
// of the step box's list).
constexpr std::int64_t kMaxScansPerTransferBox = 500;

bool isDigit(char key) { return key >= '0' && key <= '9'; }

// A key typed at the end of a field: Backspace takes the last character.
std::string typedInto(const std::string& text, char key) {
  if (key != kBackspaceKey) return text + key;
  return text.empty() ? text : text.substr(0, text.size() - 1);
}

}  // namespace

TAcquisitionOptions::TAcquisitionOptions(TAcquisitionContext& shared, TAcquisitionOptionsView& view,
                                         TVariableEditor& variables, TAcquisitionPlot& plot)
    : TAcquisitionService(shared), FView(view), FVariables(variables), FPlot(plot) {}

void TAcquisitionOptions::setScansPerTransfer(int scans) {
  if (scans <= 1) return transferEveryScan();
  // The text goes in first because transferEveryStepOfScans takes its count from the box: 800
  // becomes "500" and then 500 scans per transfer. While NST is above 1 the text stays, but every
  // scan is transferred.
  editTransferStepText(std::to_string(std::min<std::int64_t>(scans, kMaxScansPerTransferBox)));
  transferEveryStepOfScans();
}

void TAcquisitionOptions::setScansPerSequence(int scans) {
  if (scans <= 1) return runOneScanPerSequence();
  editScansPerSequenceText(std::to_string(scans));
  runScansPerSequenceShown();
}

// NST counts from 1 and the list from 0, so NST 2 picks entry 1.
void TAcquisitionOptions::setAcquisitionMode(int nst) { chooseAcquisitionMode(nst - 1); }

void TAcquisitionOptions::transferEveryScan() {
  setChecked(TControlId::stepRadioButton1, true);
  setChecked(TControlId::stepRadioButton2, false);
  setEnabled(TControlId::stepComboBox, false);
  FState.scansPerTransfer = 1;
}

void TAcquisitionOptions::transferEveryStepOfScans() {
  // Several FIDs per scan set need every scan transferred: the choice is
  // locked while NST > 1.
  if (FState.NST > 1) return transferEveryScan();
  setChecked(TControlId::stepRadioButton2, true);
  setChecked(TControlId::stepRadioButton1, false);
  setEnabled(TControlId::stepComboBox, true);
  FState.scansPerTransfer = static_cast<std::uint32_t>(comboNumber(TControlId::stepComboBox, 1));
}

void TAcquisitionOptions::editTransferStepText(const std::string& text) {
  // The box takes digits only: a text with anything else leaves the text
  // before it standing (and shown again).
  const bool digits = text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) return changed(TControlId::stepComboBox);
  setText(TControlId::stepComboBox, text);
  // An empty box (the user is typing a new number) changes nothing yet.
  const auto n = parseInteger(text);
  // A text of 800 stays as typed but puts 500 in force; Enter then corrects the text. While the
  // first button is checked, the number waits in the box until the step is chosen.
  if (n && *n > 0 && control(TControlId::stepRadioButton2).checked && FState.NST == 1)
    FState.scansPerTransfer = static_cast<std::uint32_t>(std::min<std::int64_t>(*n, kMaxScansPerTransferBox));
}
// Only the text changes here; runScansPerSequenceShown puts the number in force.
void TAcquisitionOptions::editScansPerSequenceText(const std::string& text) { setText(TControlId::nacqComboBox, text); }
void TAcquisitionOptions::editAcqPhaseText(const std::string& text) { setText(TControlId::AcqPhaseEdit, text); }

bool TAcquisitionOptions::transferStepTakesKey(char key) {
  if (key == kEnterKey) {
    // The box then shows the number in force: at least one scan, at most
    // the receiver's kMaxScansPerTransferBox.
    const auto n = parseInteger(control(TControlId::stepComboBox).text);
    const std::int64_t inForce = control(TControlId::stepRadioButton2).checked ? FState.scansPerTransfer : 1;
    // With a step of 8 in force, a text that gives no number becomes "8"; "0" becomes "1" and
    // "800" becomes "500".
    const std::int64_t value = std::clamp<std::int64_t>(n ? *n : inForce, 1, kMaxScansPerTransferBox);
    editTransferStepText(std::to_string(value));
    return false;
  }
  return key == kBackspaceKey || isDigit(key);
}

void TAcquisitionOptions::typeTransferStepKey(char key) {
  if (!transferStepTakesKey(key)) return;
  setText(TControlId::stepComboBox, typedInto(control(TControlId::stepComboBox).text, key));
}

void TAcquisitionOptions::runOneScanPerSequence() {
  setChecked(TControlId::nacqRadioButton1, true);
  setChecked(TControlId::nacqRadioButton2, false);
  setEnabled(TControlId::nacqComboBox, false);
  FState.scansPerSequence = 1;
}

void TAcquisitionOptions::runScansPerSequenceShown() {
  setChecked(TControlId::nacqRadioButton2, true);
  setChecked(TControlId::nacqRadioButton1, false);
  setEnabled(TControlId::nacqComboBox, true);
  FState.scansPerSequence = static_cast<std::uint32_t>(comboNumber(TControlId::nacqComboBox, 1));
}

void TAcquisitionOptions::setRepeatScan(bool checked) {
  if (!FState.ppgCompiled) {
    setChecked(TControlId::RepeatScanCheckBox, false);
    return;
  }
  setChecked(TControlId::RepeatScanCheckBox, checked);
  setEnabled(TControlId::fft_RepeatScanCheckBox, checked);
  const int na = FState.ppg->Variables.index("NA");
  if (na < 0) return;
  if (checked) {
    // The program's own NA has to be kept before setValue overwrites it, since switching repeat
    // scan off writes rememberedNA back: 16 goes to 9999999 and returns as 16.
    FState.rememberedNA = static_cast<std::uint32_t>(roundHalfEven(FState.ppg->Variables.Variable[na]->Value));
    FVariables.setValue(na, TUnitOfTime::noUnit, kRepeatScanNA);
    return;
  }
  setChecked(TControlId::fft_RepeatScanCheckBox, false);
  FVariables.setValue(na, TUnitOfTime::noUnit, FState.rememberedNA);
}

void TAcquisitionOptions::setRepeatScanFFT(bool checked) {
  setChecked(TControlId::fft_RepeatScanCheckBox, checked);
  // The receive thread reads it with every transfer.
  if (FState.running) FShared.fftRepeatScan = checked;
}

void TAcquisitionOptions::setSpinNoise(bool checked) {
  setChecked(TControlId::spinNoiseCheckBox, checked);
  // Switching spin noise off leaves the text saving and the transfer choice as they are.
  if (!checked) return;
  setChecked(TControlId::saveTextDataCheckBox, true);
  transferEveryScan();
}

void TAcquisitionOptions::chooseAcquisitionMode(int itemIndex) {
  if (!FState.ppgCompiled) {
    setItemIndex(TControlId::NSTComboBox, 0);
    return;
  }
  if (itemIndex < 0 || itemIndex >= static_cast<int>(control(TControlId::NSTComboBox).items.size())) return;
  setItemIndex(TControlId::NSTComboBox, itemIndex);
  FState.NST = static_cast<std::uint16_t>(itemIndex + 1);
  // Entry 1 gives NST 2, which forces every scan and disables the step button. Going back to entry
  // 0 enables the button again but leaves every scan chosen.
  if (FState.NST > 1) transferEveryScan();
  setEnabled(TControlId::stepRadioButton2, FState.NST == 1);
  FVariables.sendNALoopCount();
}

bool TAcquisitionOptions::acqPhaseTakesKey(char key) {
  TFID_2D& acq = *FState.acqData;
  if (acq.length_2D() == 0) {
    setText(TControlId::AcqPhaseEdit, "0");
    return false;
  }
  if (key != kEnterKey) return key == kBackspaceKey || isDigit(key) || key == '.';
  auto value = parseNumber(control(TControlId::AcqPhaseEdit).text);
  if (!value) {
    FView.showMessage("Acq Phase: Invalid number.");
    return false;
  }
  // The FIDs already carry the phase in force, so they are rotated by the difference only: going
  // from 30 to 45 rotates them by 15. It must be taken before SetacqPhase replaces the old value.
  const double d = *value - acq.acqPhase();
  acq.SetacqPhase(static_cast<float>(*value));
  if (d != 0)
    for (std::uint32_t k = 0; k < acq.length_2D(); ++k) acq.FID(k).rotate(d);
  FPlot.requestRedraw(acq.length_2D() - 1);
  return false;
}

void TAcquisitionOptions::typeAcqPhaseKey(char key) {
  if (!acqPhaseTakesKey(key)) return;
  setText(TControlId::AcqPhaseEdit, typedInto(control(TControlId::AcqPhaseEdit).text, key));
}

void TAcquisitionOptions::stepAcqPhase(bool up) {
  // The step starts from the text, even one not yet entered: with 30 in force and "45" in the
  // field, a step up gives 55, limits permitting, and rotates the data by 25. A text that is no
  // number counts as 0.
  double value = parseNumber(control(TControlId::AcqPhaseEdit).text).value_or(0) + (up ? 10 : -10);
  const TControl& upDown = control(TControlId::AcqPhaseUpDown);
  value = std::max<double>(upDown.minValue, std::min<double>(upDown.maxValue, value));
  setText(TControlId::AcqPhaseEdit, formatNumber(value));
  TFID_2D& acq = *FState.acqData;
  // Without data only the field changes; length_2D() is unsigned, so the - 1 below would wrap
  // around at 0.
  if (acq.length_2D() == 0) return;
  const double d = value - acq.acqPhase();
  acq.SetacqPhase(static_cast<float>(value));
  if (d != 0)
    for (std::uint32_t k = 0; k < acq.length_2D(); ++k) acq.FID(k).rotate(d);
  FPlot.requestRedraw(acq.length_2D() - 1);
}

}  // namespace mirvale
