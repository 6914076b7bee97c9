// The variables page: the list of the compiled program's variables, the
// text of where one is used, and the edit box whose Apply patches the
// compiled program and sends the changed lines to the pulse programmer.
// "Magnet Current" goes to the magnet supply over GPIB instead; a changed
// NA sends the loop counts of the accumulation loop. The run's arrays set
// their values through setValue.
#pragma once

#include <string>

#include "experiment/acquisition/acquisitionContext.h"
#include "experiment/acquisition/terminals.h"
#include "gpib/GPIB.h"

namespace mirvale {

// The variable a compile adds when a GPIB instrument is in use.
constexpr const char* kMagnetCurrentName = "Magnet Current";

// What the variables page tells the window besides its controls and panes.
class TVariableView {
 public:
  virtual ~TVariableView() = default;
  // A message box with one OK button ("Invalid expression.").
  virtual void showMessage(const std::string& text) = 0;
  // The variables tab is brought to the front.
  virtual void showPage(TPageId page) = 0;
};

class TVariableEditor : private TAcquisitionService {
 public:
  TVariableEditor(TAcquisitionContext& shared, TVariableView& view, TInstrumentTerminals& terminals);

  // The link the magnet current is set through when useGPIB is 1; it must
  // outlive the editor. Without one the setting is refused.
  void setGPIBLink(TGPIBLink* gpib) { FGPIB = gpib; }

  // The list shows the variables' values anew.
  void refreshList();
  // The variable of table index `index` takes x (in `unit` for a time
  // variable): the compiled program is patched and the lines sent.
  void setValue(int index, TUnitOfTime unit, double x);
  // The edit box shows the variable's value again.
  void restoreEdit(int index);
  // A row of the list chosen: the edit box and where the variable is used.
  void select(int row);
  // The edit box's text and unit as the user changes them, and a key
  // typed at its end (Enter applies).
  void editValue(const std::string& text);
  void chooseUnit(int itemIndex);
  void typeValueKey(char key);
  // Apply: the edit box's value to the chosen variable.
  void applyValue();
  int selectedRow() const { return FSelectedRow; }
  // The variable of table index `index`, or null.
  TVariable* variableAt(int index);
  // The edit box back to its empty state: no variable chosen, nothing to
  // apply, no unit box, no repeated scan.
  void clearEditor();
  // The list emptied with the edit box (a new program was compiled).
  void clearList();
  // NA times the FIDs per scan set into the loop counts of the compiled
  // tables, sent to the pulse programmer.
  void sendNALoopCount();

 private:
  void setMagnetCurrent(TVariable& v, double x);

  TVariableView& FView;
  TInstrumentTerminals& FTerminals;
  TGPIBLink* FGPIB = nullptr;
  int FSelectedRow = -1;
};

}  // namespace mirvale
