// The array page: the variables a run steps through, linear or random.
#include <algorithm>
#include <cmath>

#include "common/numberText.h"
#include "experiment/acquisition/runControl.h"

namespace mirvale {

namespace {

// Phases and frequencies wrap or are set by the synthesizer: they take any
// value in an array.
bool rangeChecked(const TVariable& v) {
  // Written as an exclusion, so a variable of a type other than these two has its Min and Max
  // enforced.
  return v.typeOfVar != TType::phaseVariable && v.typeOfVar != TType::freqVariable;
}

bool inRange(const TVariable& v, double x) { return !rangeChecked(v) || (x >= v.Min() && x <= v.Max()); }

// The longest beginning of the text that reads as a number.
std::string readablePart(const std::string& text) {
  // Drops one character at a time from the end until parseNumber accepts what is left, so the
  // first hit is the longest. An empty result means that no beginning of the text reads as a
  // number.
  for (std::size_t n = text.size(); n > 0; --n)
    if (parseNumber(text.substr(0, n))) return trimBlanks(text.substr(0, n));
  return "";
}

std::string arrayTooLongText(double length) {
  return "Array length " + formatNumber(length) + " is more than a data set holds: at most " +
         std::to_string(kMaxFIDsPerSet) + ".";
}

// The position k counts from 1, as the user counts the array's values, so callers with a 0-based
// index add 1.
std::string outOfRangeText(std::size_t k, double value) {
  return "Out of range at " + std::to_string(k) + "th " + "array: " + formatNumber(value) + ".";
}

}  // namespace

// Switching on only offers the variables and marks the setup as enabled but not yet defined; an
// apply method defines the arrays. Switching off clears the page and turns the arrayed variables
// of the compiled program back to fixed ones. Without a compiled program there is nothing to
// array, so the box is unticked again.
void TRunControl::enableArrays(bool checked) {
  if (!FState.ppgCompiled) {
    setChecked(TControlId::enableArrayCheckBox, false);
    return;
  }
  setChecked(TControlId::enableArrayCheckBox, checked);
  TVariables& vars = FState.ppg->Variables;
  if (checked) {
    std::vector<std::string> items;
    // FComboVariables runs parallel to the combo box items and holds each item's index in the
    // program's variable list. The skipped names make the two numberings differ: with the
    // variables NA, D1, AL, P1 the items are D1 and P1, and the vector holds 1 and 3.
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
    FState.arrayDefined = false;
    return;
  }
  clearArrayPage();
  // This walk needs arrayedVariableIndex, so the list is cleared only afterwards.
  for (int idx : vars.arrayedVariableIndex)
    if (TVariable* v = FVariables.variableAt(idx)) v->kindOfArray = TKindOfArray::Fixed;
  vars.setNOfArray(0);
  vars.arrayedVariableIndex.clear();
}

// Resets the controls and the page's own bookkeeping only. The arrays held by the compiled program
// stay as they are; enableArrays removes those itself.
void TRunControl::clearArrayPage() {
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

// itemIndex counts the items still offered, not the program's variables, and is translated through
// FComboVariables. An index outside the list changes nothing, so an earlier choice stays in force.
void TRunControl::chooseVariableToArray(int itemIndex) {
  if (itemIndex < 0 || itemIndex >= static_cast<int>(FComboVariables.size())) return;
  FArrayVariable = FComboVariables[static_cast<std::size_t>(itemIndex)];
  TVariable& v = *FVariables.variableAt(FArrayVariable);
  setItemIndex(TControlId::variableComboBox, itemIndex);
  setText(TControlId::variableComboBox, v.Name);
  setEnabled(TControlId::arrayApplyButton, true);
  setCaption(TControlId::variableGroup, v.Name);
  setVisible(TControlId::variableGroup, true);
  // The array kind chosen last is kept for the next variable, so the matching panel has to be
  // shown again here.
  const bool random = control(TControlId::arrayKindRadioGroup).itemIndex == 1;
  setVisible(TControlId::randomPanel, random);
  setVisible(TControlId::linearPanel, !random);
  setVisible(TControlId::arrayKindRadioGroup, true);
  setText(TControlId::initialValueEdit, formatNumber(v.Numeric));
  setText(TControlId::incrementEdit, "");
  // The increment starts without a unit, and applyLinearArray refuses a time variable until one is
  // chosen. The initial value takes over the variable's own unit below.
  setItemIndex(TControlId::incrementUnitBox, -1);
  setText(TControlId::arrayLengthEdit, "1");
  const bool time = v.typeOfVar == TType::TimeVariable;
  setVisible(TControlId::initialUnitBox, time);
  setVisible(TControlId::incrementUnitBox, time);
  setItemIndex(TControlId::initialUnitBox, time ? static_cast<int>(v.unitOfTime) : -1);
}

// Index 1 is the random kind; any other index, -1 included, shows the linear panel.
void TRunControl::chooseArrayKind(int itemIndex) {
  setItemIndex(TControlId::arrayKindRadioGroup, itemIndex);
  setVisible(TControlId::randomPanel, itemIndex == 1);
  setVisible(TControlId::linearPanel, itemIndex != 1);
}

void TRunControl::setArrayField(TControlId id, const std::string& text) { setText(id, text); }
void TRunControl::setArrayUnit(TControlId id, int itemIndex) { setItemIndex(id, itemIndex); }

void TRunControl::setRandomArrayLines(const std::vector<std::string>& lines) {
  setItems(TControlId::randomArrayMemo, lines);
}

// Takes back the registration made by an apply method whose values turned out to be out of range.
// It must run before another array is registered, because pop_back assumes that v is the last
// entry. The common array length is not restored; once no array is left, the next one applied sets
// it anew.
void TRunControl::undoLastArray(TVariable& v) {
  TVariables& vars = FState.ppg->Variables;
  v.kindOfArray = TKindOfArray::Fixed;
  v.setarrayLength(1);
  vars.setNOfArray(vars.NOfArray() - 1);
  if (!vars.arrayedVariableIndex.empty()) vars.arrayedVariableIndex.pop_back();
}

// Takes the variable just arrayed out of the choice, so that it can't be picked a second time. It
// looks for FArrayVariable, so callers reset that to -1 only afterwards.
void TRunControl::dropArrayedFromChoice() {
  auto at = std::find(FComboVariables.begin(), FComboVariables.end(), FArrayVariable);
  if (at == FComboVariables.end()) return;
  std::vector<std::string> items = control(TControlId::variableComboBox).items;
  // The position found in FComboVariables is also the item's position in the box. It is used
  // before the erase on the next line makes the iterator invalid, and both lists lose the same
  // entry to stay parallel.
  items.erase(items.begin() + (at - FComboVariables.begin()));
  FComboVariables.erase(at);
  setItems(TControlId::variableComboBox, std::move(items));
}

// Reads and checks all fields before it touches the program's variables, so a refused entry leaves
// the existing arrays alone. Only the range check comes after the registration, and it undoes that
// on failure. The list box gets its line at the very end, which addLinearArray uses as the sign of
// success.
void TRunControl::applyLinearArray() {
  TVariable* v = FVariables.variableAt(FArrayVariable);
  if (!v) return;
  // Until this apply succeeds the setup counts as unfinished, and leaveArrayPage would switch the
  // arrays off.
  FState.arrayDefined = false;
  FView.showPage(TPageId::variablesTab);
  TVariables& vars = FState.ppg->Variables;

  // Returns false after telling the user what is wrong, and writes value only on success. Text
  // that can't be read is cleared from its field.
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
  // A length of 2.5 differs from its floor, 2, and is refused. NaN is refused here too, since it
  // is unequal even to itself; an infinite length passes and is caught by the limits below.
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
  // All arrays of a run share one length, set by the first of them: after an array of 8 values,
  // one of 5 is refused.
  if (vars.NOfArray() > 0 && length != vars.arrayLength()) {
    FView.showMessage("Array length is " + std::to_string(length) + ", but should be " +
                      std::to_string(vars.arrayLength()) + ".");
    return;
  }
  if (v->typeOfVar == TType::TimeVariable) {
    const int initialUnit = control(TControlId::initialUnitBox).itemIndex;
    const int incrementUnit = control(TControlId::incrementUnitBox).itemIndex;
    if (initialUnit < 0 || initialUnit > 3)
      return FView.showMessage("Unit of time (n, u, m, or s) has not been selected for the initial value.");
    if (incrementUnit < 0 || incrementUnit > 3)
      return FView.showMessage("Unit of time (n, u, m, or s) has not been selected for the increment.");
    // From here on both numbers are in the unit that setValue is given below, so the two fields
    // may use different units.
    initial *= unitFactor(static_cast<TUnitOfTime>(initialUnit));
    increment *= unitFactor(static_cast<TUnitOfTime>(incrementUnit));
  }

  vars.setNOfArray(vars.NOfArray() + 1);
  if (vars.NOfArray() == 1) vars.setArrayLength(length);
  // The variable needs its full length before the loop further down, which writes ArrayedValues by
  // index without growing it.
  v->setarrayLength(vars.arrayLength());
  v->kindOfArray = TKindOfArray::Linear;
  vars.arrayedVariableIndex.push_back(FArrayVariable);
  v->initialValue = initial;
  v->increment = increment;
  FState.arrayStep = 1;
  // Every position is checked before a value is stored. With initial 10, increment 5 and length 3
  // the values are 10, 15 and 20; if Max is 18, position 3 is reported and the array undone.
  for (int k = 1; k <= length; ++k) {
    const double value = initial + (k - 1) * increment;
    if (inRange(*v, value)) continue;
    FView.showMessage(outOfRangeText(static_cast<std::size_t>(k), value));
    undoLastArray(*v);
    return;
  }
  FState.arrayDefined = true;
  for (int k = 1; k <= length; ++k) v->ArrayedValues[static_cast<std::size_t>(k - 1)] = initial + (k - 1) * increment;
  // The variable itself takes the array's first value, matching arrayStep 1.
  FVariables.setValue(FArrayVariable, TUnitOfTime::microSeconds, v->ArrayedValues[0]);
  pause(kArraySettleMs);

  std::vector<std::string> list = control(TControlId::ArrayVariableListBox).items;
  // The line gives the formula with n counted from 1, such as "10+(n-1)*5 (n=1..3)". For a time
  // variable the numbers are the converted ones, not those typed.
  list.push_back(v->Name + ": " + formatNumber(initial) + "+(n-1)*" + formatNumber(increment) + " (n=1.." +
                 std::to_string(length) + ")");
  setItems(TControlId::ArrayVariableListBox, std::move(list));
  const std::string name = v->Name;
  dropArrayedFromChoice();
  FArrayVariable = -1;
  setText(TControlId::variableComboBox, "Select from below");
  setVisible(TControlId::variableGroup, false);
  setVisible(TControlId::arrayKindRadioGroup, false);
}

// Parses all lines before it changes the program's variables, so one unreadable line refuses the
// whole array. No unit is read for the values: setValue gets the first one as microseconds.
void TRunControl::applyRandomArray() {
  TVariable* v = FVariables.variableAt(FArrayVariable);
  if (!v) return;
  FView.showPage(TPageId::variablesTab);
  TVariables& vars = FState.ppg->Variables;
  std::vector<std::string> lines;
  for (const std::string& line : control(TControlId::randomArrayMemo).items)
    if (!trimBlanks(line).empty()) lines.push_back(trimBlanks(line));
  if (lines.empty()) return;
  if (lines.size() > kMaxFIDsPerSet) return FView.showMessage(arrayTooLongText(static_cast<double>(lines.size())));
  std::vector<double> values;
  for (const std::string& line : lines) {
    auto n = parseNumber(line);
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
  // This can't change the length of earlier arrays, because the check above lets only an equal
  // length through when there are any.
  vars.setArrayLength(length);
  v->setarrayLength(length);
  v->kindOfArray = TKindOfArray::Random;
  vars.arrayedVariableIndex.push_back(FArrayVariable);
  // Checks and stores in one pass, and the first value out of range undoes the registration.
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!inRange(*v, values[k])) {
      FView.showMessage(outOfRangeText(k + 1, values[k]));
      undoLastArray(*v);
      return;
    }
    v->ArrayedValues[k] = values[k];
  }
  FVariables.setValue(FArrayVariable, TUnitOfTime::microSeconds, values[0]);
  pause(kArraySettleMs);
  std::string joined;
  for (const std::string& line : lines) joined += (joined.empty() ? "" : ",") + line;
  std::vector<std::string> list = control(TControlId::ArrayVariableListBox).items;
  list.push_back(v->Name + ": " + " (" + std::to_string(length) + " items; " + joined + ")");
  setItems(TControlId::ArrayVariableListBox, std::move(list));
  dropArrayedFromChoice();
  setItems(TControlId::randomArrayMemo, {});
  FState.arrayDefined = true;
  FArrayVariable = -1;
  setText(TControlId::variableComboBox, "Select from below");
  setVisible(TControlId::variableGroup, false);
  setVisible(TControlId::arrayKindRadioGroup, false);
}

// Goes through the same steps as a user on the page, with both units set to microseconds. After a
// success the variable leaves the choice and later items move up: once item 0 is arrayed, the
// former item 1 is the new item 0.
bool TRunControl::addLinearArray(int itemIndex, const std::string& initial, const std::string& increment,
                                 const std::string& length) {
  // applyLinearArray returns nothing, so success is read from the list box, which grows only when
  // an array was accepted.
  const std::size_t before = control(TControlId::ArrayVariableListBox).items.size();
  chooseVariableToArray(itemIndex);
  chooseArrayKind(0);
  setArrayField(TControlId::initialValueEdit, initial);
  setArrayField(TControlId::incrementEdit, increment);
  setArrayField(TControlId::arrayLengthEdit, length);
  setArrayUnit(TControlId::initialUnitBox, static_cast<int>(TUnitOfTime::microSeconds));
  setArrayUnit(TControlId::incrementUnitBox, static_cast<int>(TUnitOfTime::microSeconds));
  applyLinearArray();
  return control(TControlId::ArrayVariableListBox).items.size() > before;
}

// The random counterpart of addLinearArray, judged by the growth of the list box in the same way.
// The values replace whatever lines the memo held.
bool TRunControl::addRandomArray(int itemIndex, const std::vector<std::string>& values) {
  const std::size_t before = control(TControlId::ArrayVariableListBox).items.size();
  chooseVariableToArray(itemIndex);
  chooseArrayKind(1);
  setRandomArrayLines(values);
  applyRandomArray();
  return control(TControlId::ArrayVariableListBox).items.size() > before;
}

// Acts only when arrays are enabled but not defined. Switching them off also removes arrays
// applied earlier, since enableArrays clears the whole list.
void TRunControl::leaveArrayPage() {
  if (!FState.arrayEnabled || FState.arrayDefined) return;
  enableArrays(false);
  FView.showMessage("Array setting has not been finished, and has been disabled automatically.");
}

}  // namespace mirvale
