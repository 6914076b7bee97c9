
/*
 * Ties the variables page to the compiled program held in FState.ppg. Choosing a row stores its
 * index in FSelectedRow and fills the edit box; editing the box enables Apply outside a run, and
 * applying parses the text and hands the number to setValue. That method works only once a program
 * is compiled: it patches the program first, then redraws the list and sends the resulting lines
 * to the pulse programmer. The selection is an index looked up again on each use, so it has to be
 * reset when the list is emptied.
 */
#include "common/numberText.h"
#include "experiment/acquisition/variableEditor.h"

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
  return "";
}

}  // namespace

TVariableEditor::TVariableEditor(TAcquisitionContext& shared, TVariableView& view, TInstrumentTerminals& terminals)
    : TAcquisitionService(shared), FView(view), FTerminals(terminals) {}

// The returned pointer is borrowed: the program's table keeps ownership. The sign is tested before
// the cast, since -1 (nothing selected) would otherwise become a huge unsigned index.
TVariable* TVariableEditor::variableAt(int index) {
  TVariables& vars = FState.ppg->Variables;
  if (index < 0 || index >= vars.count()) return nullptr;
  return vars.Variable[static_cast<std::size_t>(index)].get();
}

void TVariableEditor::refreshList() {
  std::vector<std::string> rows;
  for (const auto& v : FState.ppg->Variables.Variable) {
    // A time variable is listed by Numeric, the number in its own unit, followed by that unit's
    // text; the others are listed by Value.
    std::string value =
        v->typeOfVar == TType::TimeVariable ? formatNumber(v->Numeric) + v->unitOfTimeString : formatNumber(v->Value);
    rows.push_back(v->Name + "\t" + v->Caption + "\t" + value);
  }
  setItems(TControlId::VariableListView, std::move(rows), FSelectedRow);
}

void TVariableEditor::restoreEdit(int index) {
  TVariable* v = variableAt(index);
  if (!v) return;
  setText(TControlId::VariableEdit, formatNumber(v->Numeric));
  setItemIndex(TControlId::timeUnitBox, static_cast<int>(v->unitOfTime));
}

void TVariableEditor::setValue(int index, TUnitOfTime unit, double x) {
  if (!FState.ppgCompiled) return FView.showMessage("Pulse program has not been compiled yet.");
  TVariable* v = variableAt(index);
  if (!v) return FView.showMessage("Invalid number.");
  // With useGPIB at 1 this variable leaves here, so none of the patching, list refresh or sending
  // below happens for it.
  if (FState.useGPIB == 1 && v->Name == kMagnetCurrentName) return setMagnetCurrent(*v, x);
  TnmrPPG& ppg = *FState.ppg;
  if (v->typeOfVar == TType::TimeVariable && unit != TUnitOfTime::noUnit)
    ppg.updateVariable(v->Name, x, unit);
  else
    ppg.updateVariable(v->Name, x);
  // A refused update returns before anything is sent: the messages go to the memo and the edit box
  // gets the variable's current number back.
  if (ppg.erra) {
    for (const auto& line : ppg.Messages) addLine(TPaneId::VariableInfoMemo, line);
    FView.showMessage("Cannot update variable.");
    restoreEdit(index);
    return;
  }
  refreshList();
  if (FShared.programEditor.compiledPatched) FShared.programEditor.compiledPatched();
  setEnabled(TControlId::applyButton, false);
  FTerminals.sendLinesToPPG(0, ppg.updateCommand);
  for (const auto& line : ppg.Messages) addLine(TPaneId::VariableInfoMemo, line);
  pause(kVariableSettleMs);
}

// An invalid row returns before FSelectedRow changes, so the previous selection stays in force.
void TVariableEditor::select(int row) {
  TVariable* v = variableAt(row);
  if (!v) return;
  FSelectedRow = row;
  setItemIndex(TControlId::VariableListView, row);
  setText(TControlId::VariableEdit, formatNumber(v->Numeric));
  setEnabled(TControlId::applyButton, false);
  const bool time = v->typeOfVar == TType::TimeVariable;
  setVisible(TControlId::timeUnitBox, time);
  if (time) setItemIndex(TControlId::timeUnitBox, static_cast<int>(v->unitOfTime));
  // ACQTIME is shown as the product of DW and AL, so its edit box and unit box are locked.
  const bool acqTime = v->Name == "ACQTIME";
  setCaption(TControlId::variableEditLabel, acqTime ? "ACQTIME=DW*AL" : "Edit " + v->Name);
  setEnabled(TControlId::VariableEdit, !acqTime);
  setEnabled(TControlId::timeUnitBox, !acqTime);
  FView.showPage(TPageId::variablesTab);
  addLine(TPaneId::VariableInfoMemo, v->Name + " (" + v->Caption + ") is " + typeDescription(v->typeOfVar) +
                                         " used at the following address(es):");
  const TGates& gates = FState.ppg->gates;
  for (int c = 1; c <= FState.ppg->NOFChannels(); ++c) {
    std::string line = "  CH" + std::to_string(c) + ": ";
    for (int m = 0; m < v->Count(c - 1); ++m) {
      // Channels count from 1 on screen but from 0 in the variable's tables. Only the low 12 bits
      // of an address are printed, as three hex digits: 0x1A2B appears as A2B.
      line += hexField(static_cast<std::uint32_t>(v->whereIs(c - 1, m)) & 0xFFF, 3);
      const int gate = v->gateIndex(c - 1, m);
      if (gate >= 0)
        line +=
            " (" + (gate < gates.Count() ? gates.gate[static_cast<std::size_t>(gate)]->name : std::string()) + "), ";
    }
    addLine(TPaneId::VariableInfoMemo, line);
  }
}

void TVariableEditor::editValue(const std::string& text) {
  setText(TControlId::VariableEdit, text);
  if (!FState.running) setEnabled(TControlId::applyButton, true);
}

void TVariableEditor::chooseUnit(int itemIndex) {
  setItemIndex(TControlId::timeUnitBox, itemIndex);
  if (!FState.running) setEnabled(TControlId::applyButton, true);
}

// Enter obeys the state of the Apply button, so it does nothing while that is disabled. Other keys
// act at the end of the text only.
void TVariableEditor::typeValueKey(char key) {
  if (key == kEnterKey) {
    if (control(TControlId::applyButton).enabled) applyValue();
    return;
  }
  const std::string text = control(TControlId::VariableEdit).text;
  if (key == kBackspaceKey) {
    if (!text.empty()) editValue(text.substr(0, text.size() - 1));
    return;
  }
  editValue(text + key);
}

void TVariableEditor::applyValue() {
  TVariable* v = variableAt(FSelectedRow);
  if (!v) return FView.showMessage("Variable not selected.");
  const int row = FSelectedRow;
  auto number = parseNumber(trimBlanks(control(TControlId::VariableEdit).text));
  if (!number) {
    FView.showMessage("Invalid expression.");
    restoreEdit(row);
    setEnabled(TControlId::applyButton, false);
    return;
  }
  const int unitIndex = control(TControlId::timeUnitBox).itemIndex;
  // Only box indexes 0 to 3 are cast to a unit; an empty selection (-1), or a variable that is not
  // a time, gives noUnit, and setValue then updates without a unit.
  const TUnitOfTime unit = v->typeOfVar == TType::TimeVariable && unitIndex >= 0 && unitIndex <= 3
                               ? static_cast<TUnitOfTime>(unitIndex)
                               : TUnitOfTime::noUnit;
  setValue(row, unit, *number);
  // Selecting the row again reloads the edit box from the variable, so it shows the number
  // actually stored rather than the text typed.
  select(row);
  setEnabled(TControlId::transferButton, false);
  if (v->Name == "DW") recomputeAutomaticCutoff();
  // This has to follow setValue, because the loop count is computed from the Value stored in NA.
  if (v->Name == "NA") sendNALoopCount();
}

// FSelectedRow is left alone here; clearList is what resets it.
void TVariableEditor::clearEditor() {
  setCaption(TControlId::variableEditLabel, "Edit Variable");
  setText(TControlId::VariableEdit, "");
  setEnabled(TControlId::VariableEdit, false);
  setEnabled(TControlId::applyButton, false);
  setVisible(TControlId::timeUnitBox, false);
  setChecked(TControlId::RepeatScanCheckBox, false);
}

void TVariableEditor::sendNALoopCount() {
  const TVariable* na = FState.ppg->Variables.find("NA");
  if (!na) return;
  setEnabled(TControlId::applyButton, false);
  const double count = roundHalfEven(na->Value * FState.NST);
  // The field is two zero digits plus eight hex digits. With NA = 16 and NST = 4 the count is 64,
  // giving 0000000040.
  const std::string field = hexField(0, 2) + hexField(static_cast<std::uint32_t>(count), 8);
  std::vector<std::string> lines;
  for (int c = 1; c <= FState.ppg->NOFChannels(); ++c) {
    lines.push_back("CH" + std::to_string(c));
    const auto& table = FState.ppg->table(c).compiledPPG;
    for (int m = 0; m < na->Count(c - 1); ++m) {
      const int at = na->whereIs(c - 1, m);
      if (at < 0 || at >= static_cast<int>(table.size())) continue;
      // The line is copied, so the count goes into the text being sent while the compiled table
      // keeps its own.
      std::string line = table[static_cast<std::size_t>(at)];
      // Characters 10 to 19 are the ten-digit count field of the line.
      if (line.size() >= 19) line.replace(9, 10, field);
      lines.push_back(line);
    }
  }
  lines.push_back("CH1");
  lines.push_back("");
  FTerminals.sendLinesToPPG(0, lines);
}

void TVariableEditor::clearList() {
  // With -1 variableAt returns null, so a later applyValue reports that no variable is selected.
  FSelectedRow = -1;
  setItems(TControlId::VariableListView, {});
  clearEditor();
}

}  // namespace mirvale
