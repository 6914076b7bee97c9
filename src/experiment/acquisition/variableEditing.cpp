// The variables page (list, where-used text, Apply) and the array page
// (linear and random arrays).
#include <algorithm>
#include <cmath>

#include "common/numberText.h"
#include "experiment/acquisition/mainController.h"

namespace mirvale {

namespace {

std::string typeDescription(TType t) {
  switch (t) {
    case TType::TimeVariable:
      return "a time variable";
    case TType::LoopVariable:
      return "a loop variable";
    case TType::NAVariable:
      return "a loop variable (Number of accumulations)";
    case TType::ampVariable:
      return "an amplitude variable";
    case TType::phaseVariable:
      return "a phase variable";
    case TType::intVariable:
      return "an integer variable";
    case TType::freqVariable:
      return "a frequency variabe";
  }
  // Reached for a value outside the kinds above; the sentence in selectVariable then simply lacks
  // the kind.
  return "";
}

// Phases and frequencies wrap or are set by the synthesizer: they take any
// value in an array.
bool rangeChecked(const TVariable& v) {
  return v.typeOfVar != TType::phaseVariable && v.typeOfVar != TType::freqVariable;
}

// Both limits are inclusive. Phases and frequencies pass with any value, while for the other kinds
// a NaN fails, since every comparison with it is false.
bool inRange(const TVariable& v, double x) { return !rangeChecked(v) || (x >= v.Min() && x <= v.Max()); }

// The longest beginning of the text that reads as a number.
std::string readablePart(const std::string& text) {
  // Drops one character at a time from the end until the rest parses, so "12.5q" gives "12.5".
  // Text with no readable beginning gives an empty string. applyRandomArray quotes the result as a
  // hint.
  for (std::size_t n = text.size(); n > 0; --n)
    if (parseNumber(text.substr(0, n))) return trimBlanks(text.substr(0, n));
  return "";
}

// Takes a double so that a typed length too large for an int can still be quoted; applyLinearArray
// calls it before its cast.
std::string arrayTooLongText(double length) {
  return "Array length " + formatNumber(length) + " is more than a data set holds: at most " +
         std::to_string(kMaxFIDsPerSet) + ".";
}

// k counts positions from 1, as the operator does; a caller with a zero-based index adds 1 first.
std::string outOfRangeText(std::size_t k, double value) {
  return "Out of range at " + std::to_string(k) + "th " + "array: " + formatNumber(value) + ".";
}

}  // namespace

// Null for an index outside the table, including the -1 that FArrayVariable holds while no
// variable is chosen; callers rely on that to do nothing. A program object must exist in
// FState.ppg. The table keeps ownership, so the pointer is for use while that program stays in
// place.
TVariable* TMainController::variableAt(int index) {
  TVariables& vars = FState.ppg->Variables;
  if (index < 0 || index >= vars.count()) return nullptr;
  return vars.Variable[static_cast<std::size_t>(index)].get();
}

// Rows follow the table order without gaps, so a row number is also the index that variableAt and
// selectVariable take. Tabs separate name, caption and value; a time is shown in its own unit,
// anything else by its Value.
void TMainController::refreshVariableList() {
  std::vector<std::string> rows;
  for (const auto& v : FState.ppg->Variables.Variable) {
    std::string value =
        v->typeOfVar == TType::TimeVariable ? formatNumber(v->Numeric) + v->unitOfTimeString : formatNumber(v->Value);
    rows.push_back(v->Name + "\t" + v->Caption + "\t" + value);
  }
  setItems(TControlId::VariableListView, std::move(rows), FSelectedRow);
}

// Puts the stored value and unit back after a refused entry, so the edit field doesn't keep
// showing something the program never took.
void TMainController::restoreVariableEdit(int index) {
  TVariable* v = variableAt(index);
  if (!v) return;
  setText(TControlId::VariableEdit, formatNumber(v->Numeric));
  setItemIndex(TControlId::timeUnitBox, static_cast<int>(v->unitOfTime));
}

// The shared way to a new value, for Apply and for the first position of an array. The compiled
// program is updated first, and the lines that update produced are then sent to the pulse
// programmer.
void TMainController::setVariableValue(int index, TUnitOfTime unit, double x) {
  if (!FState.ppgCompiled) return FView.showMessage("Pulse program has not been compiled yet.");
  TVariable* v = variableAt(index);
  if (!v) return FView.showMessage("Invalid number.");
  // With GPIB in use the magnet current leaves here for setMagnetCurrent, so neither the program
  // update nor the line transfer below runs for it.
  if (FState.useGPIB == 1 && v->Name == kMagnetCurrentName) return setMagnetCurrent(*v, x);
  TnmrPPG& ppg = *FState.ppg;
  // The unit counts for time variables alone. The array functions can therefore pass microSeconds
  // for whatever kind of variable they handle.
  if (v->typeOfVar == TType::TimeVariable && unit != TUnitOfTime::noUnit)
    ppg.updateVariable(v->Name, x, unit);
  else
    ppg.updateVariable(v->Name, x);
  // Tested before the list is refreshed or any line is sent: a refused value leaves the pulse
  // programmer untouched, and the edit field goes back to the stored number.
  if (ppg.erra) {
    for (const auto& line : ppg.Messages) addLine(TPaneId::VariableInfoMemo, line);
    FView.showMessage("Cannot update variable.");
    restoreVariableEdit(index);
    return;
  }
  refreshVariableList();
  if (programEditor.compiledPatched) programEditor.compiledPatched();
  setEnabled(TControlId::applyButton, false);
  FTerminals.sendLinesToPPG(0, ppg.updateCommand);
  for (const auto& line : ppg.Messages) addLine(TPaneId::VariableInfoMemo, line);
  pause(kVariableSettleMs);
}

// The row doubles as the table index. Besides filling the edit controls, each call appends the
// where-used text to the information pane, also when applyVariableValue selects the same row
// again.
void TMainController::selectVariable(int row) {
  TVariable* v = variableAt(row);
  if (!v) return;
  FSelectedRow = row;
  setItemIndex(TControlId::VariableListView, row);
  setText(TControlId::VariableEdit, formatNumber(v->Numeric));
  // The field now shows the stored value, so there is nothing to apply until editVariableValue or
  // chooseVariableUnit reports a change.
  setEnabled(TControlId::applyButton, false);
  const bool time = v->typeOfVar == TType::TimeVariable;
  setVisible(TControlId::timeUnitBox, time);
  if (time) setItemIndex(TControlId::timeUnitBox, static_cast<int>(v->unitOfTime));
  // ACQTIME is the product of DW and AL, so it can be looked at here but not edited.
  const bool acqTime = v->Name == "ACQTIME";
  setCaption(TControlId::variableEditLabel, acqTime ? "ACQTIME=DW*AL" : "Edit " + v->Name);
  setEnabled(TControlId::VariableEdit, !acqTime);
  setEnabled(TControlId::timeUnitBox, !acqTime);
  FView.showPage(TPageId::variablesTab);
  addLine(TPaneId::VariableInfoMemo, v->Name + " (" + v->Caption + ") is " + typeDescription(v->typeOfVar) +
                                         " used at the following address(es):");
  const TGates& gates = FState.ppg->gates;
  // Channels are numbered from 1 on the screen and from 0 in the variable's tables, hence c - 1 in
  // the calls below.
  for (int c = 1; c <= FState.ppg->NOFChannels(); ++c) {
    std::string line = "  CH" + std::to_string(c) + ": ";
    for (int m = 0; m < v->Count(c - 1); ++m) {
      // The mask keeps the low 12 bits, which fit the three hex digits: 0x1A05 is listed as A05.
      line += hexField(static_cast<std::uint32_t>(v->whereIs(c - 1, m)) & 0xFFF, 3);
      const int gate = v->gateIndex(c - 1, m);
      // A negative index means no gate name is added. One past the end of the gate table gives
      // empty brackets instead of a read outside it.
      if (gate >= 0)
        line +=
            " (" + (gate < gates.Count() ? gates.gate[static_cast<std::size_t>(gate)]->name : std::string()) + "), ";
    }
    addLine(TPaneId::VariableInfoMemo, line);
  }
}

// During a run the text still changes, but Apply isn't enabled by it.
void TMainController::editVariableValue(const std::string& text) {
  setText(TControlId::VariableEdit, text);
  if (!FState.running) setEnabled(TControlId::applyButton, true);
}

void TMainController::chooseVariableUnit(int itemIndex) {
  setItemIndex(TControlId::timeUnitBox, itemIndex);
  if (!FState.running) setEnabled(TControlId::applyButton, true);
}

// Keys act on the end of the text, as there is no caret: "12" and a 5 give "125", and a backspace
// then gives "12" again. Every change goes through editVariableValue, so it also enables Apply.
void TMainController::variableValueKeyTyped(char key) {
  if (key == kEnterKey) {
    // Enter obeys the button's state, so it can't apply a value when a click couldn't, for
    // instance when nothing was edited.
    if (control(TControlId::applyButton).enabled) applyVariableValue();
    return;
  }
  const std::string text = control(TControlId::VariableEdit).text;
  if (key == kBackspaceKey) {
    // A backspace in an empty field is no edit and must not enable Apply.
    if (!text.empty()) editVariableValue(text.substr(0, text.size() - 1));
    return;
  }
  editVariableValue(text + key);
}

// Parses the field, hands the number to setVariableValue, then selects the row again so that the
// controls show what the program now holds rather than what was typed.
void TMainController::applyVariableValue() {
  TVariable* v = variableAt(FSelectedRow);
  if (!v) return FView.showMessage("Variable not selected.");
  const int row = FSelectedRow;
  auto number = parseNumber(trimBlanks(control(TControlId::VariableEdit).text));
  if (!number) {
    FView.showMessage("Invalid expression.");
    restoreVariableEdit(row);
    setEnabled(TControlId::applyButton, false);
    return;
  }
  const int unitIndex = control(TControlId::timeUnitBox).itemIndex;
  // The box index is the enum value, 0 to 3. With nothing selected (-1), or for a variable that is
  // not a time, noUnit makes setVariableValue call the update without a unit.
  const TUnitOfTime unit = v->typeOfVar == TType::TimeVariable && unitIndex >= 0 && unitIndex <= 3
                               ? static_cast<TUnitOfTime>(unitIndex)
                               : TUnitOfTime::noUnit;
  setVariableValue(row, unit, *number);
  selectVariable(row);
  setEnabled(TControlId::transferButton, false);
  // These two names need a further step once the new value is in the program: the automatic cutoff
  // is recomputed for DW, the loop count is sent for NA.
  if (v->Name == "DW") recomputeAutomaticCutoff();
  if (v->Name == "NA") sendNALoopCount();
}

// ------------------------------------------------------------- arrays

void TMainController::enableArrays(bool checked) {
  // Without a compiled program there are no variables to offer, so the tick is taken back.
  if (!FState.ppgCompiled) {
    setChecked(TControlId::enableArrayCheckBox, false);
    return;
  }
  setChecked(TControlId::enableArrayCheckBox, checked);
  TVariables& vars = FState.ppg->Variables;
  if (checked) {
    std::vector<std::string> items;
    // FComboVariables runs parallel to the combo items and gives the table index of each. A table
    // of DW, D1, NA, P1 yields the items D1 and P1 with the indices 1 and 3. Whoever removes an
    // item must remove its index too.
    FComboVariables.clear();
    for (int k = 0; k < vars.count(); ++k) {
      const std::string& name = vars.Variable[static_cast<std::size_t>(k)]->Name;
      if (name == "ACQTIME" || name == "NA" || name == "AL" || name == "DW") continue;
      items.push_back(name);
      FComboVariables.push_back(k);
    }
    setItems(TControlId::variableComboBox, std::move(items));
    setText(TControlId::variableComboBox, "Select from below");
    FArrayVariable = -1;
    FState.arrayEnabled = true;
    // Enabled but not defined is the unfinished state that leaveArrayPage looks for; applying an
    // array ends it.
    FState.arrayDefined = false;
    return;
  }
  clearArrayPage();
  // The index list is what leads to the arrayed variables, so their kinds are reset before it is
  // cleared below.
  for (int idx : vars.arrayedVariableIndex)
    if (TVariable* v = variableAt(idx)) v->kindOfArray = TKindOfArray::Fixed;
  vars.setNOfArray(0);
  vars.arrayedVariableIndex.clear();
}

// With FArrayVariable at -1 and arrayEnabled false, a later Apply or leaveArrayPage finds nothing
// to do.
void TMainController::clearArrayPage() {
  setItems(TControlId::ArrayVariableListBox, {});
  setItems(TControlId::variableComboBox, {});
  FComboVariables.clear();
  FArrayVariable = -1;
  setText(TControlId::variableComboBox, "no array");
  setEnabled(TControlId::arrayApplyButton, false);
  setVisible(TControlId::variableGroup, false);
  setVisible(TControlId::arrayKindRadioGroup, false);
  FState.arrayEnabled = false;
  FState.arrayStep = 1;
}

void TMainController::chooseVariableToArray(int itemIndex) {
  if (itemIndex < 0 || itemIndex >= static_cast<int>(FComboVariables.size())) return;
  // The item number is translated to a table index here; the two differ as soon as a variable
  // before it was left out of the list or already arrayed.
  FArrayVariable = FComboVariables[static_cast<std::size_t>(itemIndex)];
  TVariable& v = *variableAt(FArrayVariable);
  setItemIndex(TControlId::variableComboBox, itemIndex);
  setText(TControlId::variableComboBox, v.Name);
  setEnabled(TControlId::arrayApplyButton, true);
  setCaption(TControlId::variableGroup, v.Name);
  setVisible(TControlId::variableGroup, true);
  // The kind chosen for an earlier variable stays in force, so the matching panel is shown at
  // once.
  const bool random = control(TControlId::arrayKindRadioGroup).itemIndex == 1;
  setVisible(TControlId::randomPanel, random);
  setVisible(TControlId::linearPanel, !random);
  setVisible(TControlId::arrayKindRadioGroup, true);
  // The start is proposed as the present value in its own unit. The increment and its unit are
  // left open on purpose: applyLinearArray refuses an empty increment and, for a time, a unit
  // index of -1.
  setText(TControlId::initialValueEdit, formatNumber(v.Numeric));
  setText(TControlId::incrementEdit, "");
  setItemIndex(TControlId::incrementUnitBox, -1);
  setText(TControlId::arrayLengthEdit, "1");
  const bool time = v.typeOfVar == TType::TimeVariable;
  setVisible(TControlId::initialUnitBox, time);
  setVisible(TControlId::incrementUnitBox, time);
  setItemIndex(TControlId::initialUnitBox, time ? static_cast<int>(v.unitOfTime) : -1);
}

void TMainController::chooseArrayKind(int itemIndex) {
  setItemIndex(TControlId::arrayKindRadioGroup, itemIndex);
  setVisible(TControlId::randomPanel, itemIndex == 1);
  setVisible(TControlId::linearPanel, itemIndex != 1);
}

void TMainController::setArrayField(TControlId id, const std::string& text) { setText(id, text); }
void TMainController::setArrayUnit(TControlId id, int itemIndex) { setItemIndex(id, itemIndex); }

// Lines are kept as typed; trimming, parsing and range checks wait for applyRandomArray.
void TMainController::setRandomArrayLines(const std::vector<std::string>& lines) {
  setItems(TControlId::randomArrayMemo, lines);
}

// Takes back the registration of v, which must be the last one made, since the end of the index
// list is dropped. The common array length is left as it is: once the count is 0 again, the next
// array sets it anew.
void TMainController::undoLastArray(TVariable& v) {
  TVariables& vars = FState.ppg->Variables;
  v.kindOfArray = TKindOfArray::Fixed;
  v.setarrayLength(1);
  vars.setNOfArray(vars.NOfArray() - 1);
  if (!vars.arrayedVariableIndex.empty()) vars.arrayedVariableIndex.pop_back();
}

void TMainController::applyLinearArray() {
  TVariable* v = variableAt(FArrayVariable);
  if (!v) return;
  // Stays false through every refusal below, so leaveArrayPage takes the array as unfinished.
  FState.arrayDefined = false;
  FView.showPage(TPageId::variablesTab);
  TVariables& vars = FState.ppg->Variables;

  // Reads one number or says why not. Unreadable text is cleared from its field, and value is
  // written only on success.
  auto field = [&](TControlId id, const char* emptyText, const char* invalidText, double& value) {
    const std::string text = trimBlanks(control(id).text);
    if (text.empty()) {
      FView.showMessage(emptyText);
      return false;
    }
    auto n = parseNumber(text);
    if (!n) {
      FView.showMessage(invalidText);
      setText(id, "");
      return false;
    }
    value = *n;
    return true;
  };
  double initial = 0, increment = 0, lengthValue = 0;
  if (!field(TControlId::initialValueEdit, "Initial value empty.", "Invalid expression for initial value.", initial))
    return;
  if (!field(TControlId::incrementEdit, "Increment empty.", "Invalid expression for increment.", increment)) return;
  if (!field(TControlId::arrayLengthEdit, "Array Length empty.", "Invalid expression for array length.", lengthValue))
    return;
  // Tested on the double, because the cast to int further down would quietly turn 2.5 into 2.
  if (lengthValue != std::floor(lengthValue)) {
    FView.showMessage("Array length must be an integer.");
    setText(TControlId::arrayLengthEdit, "");
    return;
  }
  if (lengthValue < 1) {
    FView.showMessage("Array length must be a positive integer.");
    setText(TControlId::arrayLengthEdit, "");
    return;
  }
  // Checked before anything is sized by it: an arrayed run gives one FID
  // per position at least.
  if (lengthValue > kMaxFIDsPerSet) {
    FView.showMessage(arrayTooLongText(lengthValue));
    setText(TControlId::arrayLengthEdit, "");
    return;
  }
  const int length = static_cast<int>(lengthValue);
  // Arrayed variables share one length. After a first array of 16 positions, a second of 8 is
  // refused before anything is registered.
  if (vars.NOfArray() > 0 && length != vars.arrayLength()) {
    FView.showMessage("Array length is " + std::to_string(length) + ", but should be " +
                      std::to_string(vars.arrayLength()) + ".");
    return;
  }
  // Both numbers are brought to microseconds, each by its own unit, so a start in milliseconds can
  // go with an increment in microseconds. The list text further down shows the converted numbers.
  if (v->typeOfVar == TType::TimeVariable) {
    const int initialUnit = control(TControlId::initialUnitBox).itemIndex;
    const int incrementUnit = control(TControlId::incrementUnitBox).itemIndex;
    if (initialUnit < 0 || initialUnit > 3)
      return FView.showMessage("Unit of time (n, u, m, or s) has not been selected for the initial value.");
    if (incrementUnit < 0 || incrementUnit > 3)
      return FView.showMessage("Unit of time (n, u, m, or s) has not been selected for the increment.");
    initial *= unitFactor(static_cast<TUnitOfTime>(initialUnit));
    increment *= unitFactor(static_cast<TUnitOfTime>(incrementUnit));
  }

  vars.setNOfArray(vars.NOfArray() + 1);
  // The first array fixes the common length; later ones were checked against it above. The
  // variable gets its length before ArrayedValues is written by position.
  if (vars.NOfArray() == 1) vars.setArrayLength(length);
  v->setarrayLength(vars.arrayLength());
  v->kindOfArray = TKindOfArray::Linear;
  vars.arrayedVariableIndex.push_back(FArrayVariable);
  v->initialValue = initial;
  v->increment = increment;
  FState.arrayStep = 1;
  // Every position is checked before a value is stored or sent. Start 10, increment 5 and length 4
  // give 10, 15, 20, 25; with a maximum of 22 the fourth is reported and the registration undone.
  // Multiplying instead of adding up keeps rounding errors from accumulating.
  for (int k = 1; k <= length; ++k) {
    const double value = initial + (k - 1) * increment;
    if (inRange(*v, value)) continue;
    FView.showMessage(outOfRangeText(static_cast<std::size_t>(k), value));
    undoLastArray(*v);
    return;
  }
  FState.arrayDefined = true;
  for (int k = 1; k <= length; ++k) v->ArrayedValues[static_cast<std::size_t>(k - 1)] = initial + (k - 1) * increment;
  // The first position goes into the program and to the pulse programmer right away.
  setVariableValue(FArrayVariable, TUnitOfTime::microSeconds, v->ArrayedValues[0]);
  pause(kArraySettleMs);

  std::vector<std::string> list = control(TControlId::ArrayVariableListBox).items;
  list.push_back(v->Name + ": " + formatNumber(initial) + "+(n-1)*" + formatNumber(increment) + " (n=1.." +
                 std::to_string(length) + ")");
  setItems(TControlId::ArrayVariableListBox, std::move(list));
  const std::string name = v->Name;
  // The item and its table index are erased at the same offset, which keeps the two lists
  // parallel. The offset is taken before the erase makes the iterator invalid.
  auto at = std::find(FComboVariables.begin(), FComboVariables.end(), FArrayVariable);
  if (at != FComboVariables.end()) {
    std::vector<std::string> items = control(TControlId::variableComboBox).items;
    items.erase(items.begin() + (at - FComboVariables.begin()));
    FComboVariables.erase(at);
    setItems(TControlId::variableComboBox, std::move(items));
  }
  // Applying again without a new choice now does nothing, as variableAt returns null for -1.
  FArrayVariable = -1;
  setText(TControlId::variableComboBox, "Select from below");
  setVisible(TControlId::variableGroup, false);
  setVisible(TControlId::arrayKindRadioGroup, false);
}

// Takes one value per line, in microseconds for a time variable. All lines are parsed and the
// length compared before the array is registered; the range check follows and undoes the
// registration when it fails.
void TMainController::applyRandomArray() {
  TVariable* v = variableAt(FArrayVariable);
  if (!v) return;
  FView.showPage(TPageId::variablesTab);
  TVariables& vars = FState.ppg->Variables;
  std::vector<std::string> lines;
  // Blank lines are skipped and do not count as positions, so the position in an out-of-range
  // message counts the filled lines.
  for (const std::string& line : control(TControlId::randomArrayMemo).items)
    if (!trimBlanks(line).empty()) lines.push_back(trimBlanks(line));
  if (lines.empty()) return;
  if (lines.size() > kMaxFIDsPerSet) return FView.showMessage(arrayTooLongText(static_cast<double>(lines.size())));
  std::vector<double> values;
  for (const std::string& line : lines) {
    auto n = parseNumber(line);
    // The first unreadable line ends the attempt, with its readable beginning offered as a guess:
    // "12.5q" is followed by (12.5?).
    if (!n) return FView.showMessage("Invalid expression: " + excerpt(line) + " (" + excerpt(readablePart(line)) + "?)");
    values.push_back(*n);
  }
  const int length = static_cast<int>(values.size());
  if (vars.NOfArray() > 0 && length != vars.arrayLength()) {
    FView.showMessage("Array length is " + std::to_string(length) + ", but should be " +
                      std::to_string(vars.arrayLength()) + ".");
    return;
  }
  vars.setNOfArray(vars.NOfArray() + 1);
  // Needs no test for the first array: with others present, the length was found equal to theirs
  // above.
  vars.setArrayLength(length);
  v->setarrayLength(length);
  v->kindOfArray = TKindOfArray::Random;
  vars.arrayedVariableIndex.push_back(FArrayVariable);
  // Checks and stores in one pass, so values before a refused one have been written already; the
  // variable is Fixed again by then.
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!inRange(*v, values[k])) {
      FView.showMessage(outOfRangeText(k + 1, values[k]));
      undoLastArray(*v);
      return;
    }
    v->ArrayedValues[k] = values[k];
  }
  setVariableValue(FArrayVariable, TUnitOfTime::microSeconds, values[0]);
  pause(kArraySettleMs);
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : ",") + line;
  std::vector<std::string> list = control(TControlId::ArrayVariableListBox).items;
  list.push_back(v->Name + ": " + " (" + std::to_string(length) + " items; " + joined + ")");
  setItems(TControlId::ArrayVariableListBox, std::move(list));
  auto at = std::find(FComboVariables.begin(), FComboVariables.end(), FArrayVariable);
  if (at != FComboVariables.end()) {
    std::vector<std::string> items = control(TControlId::variableComboBox).items;
    items.erase(items.begin() + (at - FComboVariables.begin()));
    FComboVariables.erase(at);
    setItems(TControlId::variableComboBox, std::move(items));
  }
  // Emptied so that the next variable doesn't start with this one's values.
  setItems(TControlId::randomArrayMemo, {});
  FState.arrayDefined = true;
  FArrayVariable = -1;
  setText(TControlId::variableComboBox, "Select from below");
  setVisible(TControlId::variableGroup, false);
  setVisible(TControlId::arrayKindRadioGroup, false);
}

// Arrays switched on without a finished definition are switched off again, which also sets
// variables registered so far back to Fixed. With arrays off or defined, nothing happens and
// nothing is shown.
void TMainController::leaveArrayPage() {
  if (!FState.arrayEnabled || FState.arrayDefined) return;
  enableArrays(false);
  FView.showMessage("Array setting has not been finished, and has been disabled automatically.");
}

}  // namespace mirvale
