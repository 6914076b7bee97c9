// The controls and panes of the acquisition page group (pulse programmer,
// receiver, run, options, variables and arrays) as plain data, kept in the
// shared context's TPageControls (common/pageControls.h). The services
// read and change them; the desktop program mirrors them into its widgets
// when the view is told that one changed; tests look at them directly.
// Other page groups name their controls in enums of their own.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "common/pageControls.h"

namespace mirvale {

// The controls the acquisition, options and variable pages use, named as
// the window names them.
enum class TControlId : int {
  // Pulse program and transfer.
  compileButton,
  transferButton,    // "TRANSFER"
  runStopButton,     // "Run" / "Stop"
  clearButton,       // "Clear" above the pulse-programmer terminal
  currentPPGLabel,   // "Current pulse program: " and the file name
  USBTxProgressBar,  // text: the position, items unused
  // Variables page.
  VariableListView,   // items: one row per variable, "Name\tCaption\tValue"
  variableEditLabel,  // "Edit Variable", "Edit " + name, "ACQTIME=DW*AL"
  VariableEdit,
  timeUnitBox,  // items "n", "u", "m", "s"; itemIndex = TUnitOfTime
  applyButton,
  // Array page.
  enableArrayCheckBox,   // "Enable Array experiment"
  arrayGroup,            // the group of the array settings
  variableComboBox,      // the variables that may be arrayed
  ArrayVariableListBox,  // the arrays applied
  variableGroup,         // titled with the chosen variable's name
  arrayKindRadioGroup,   // itemIndex 0 "Linear array", 1 "Random array"
  linearPanel,
  randomPanel,  // text: the instruction shown for random arrays
  initialValueEdit,
  incrementEdit,
  arrayLengthEdit,
  initialUnitBox,  // items "n", "u", "m", "s"; -1 = none chosen
  incrementUnitBox,
  randomArrayMemo,         // items: one value per line
  arrayApplyButton,        // linear "Apply"
  randomArrayApplyButton,  // random "Apply"
  arrayCountEdit,          // "Array (…) 1/3"
  // Acquisition.
  acqCountEdit,  // the scan counter
  RepeatScanCheckBox,
  fft_RepeatScanCheckBox,
  spinNoiseCheckBox,
  automaticDataSaveCheckBox,   // "Automatic data save"
  createSubdirectoryCheckBox,  // "Create subdirectory automatically"
  pathButton,                  // "Path"
  saveTextDataCheckBox,        // "Save a text data file (.dat)"
  dataSaveButton,              // the data "Save"
  AcqPhaseEdit,
  AcqPhaseUpDown,
  filterGroup,
  dataTransferOptionGroup,  // "Data Transfer Option"
  stepRadioButton1,         // "Data transfer every scan"
  stepRadioButton2,         // "Data transfer every" … "scans"
  stepComboBox,
  nacqRadioButton1,  // "1 (Default)"
  nacqRadioButton2,  // "More than 1"
  nacqComboBox,
  NSTComboBox,            // "Normal acquisition", "Hypercomplex acquisition", "3" … "16"
  receiverScaleCheckBox,  // "Receiver scale"
  dataScaleCheckBox,      // "Data scale"
  // The acquisition plot on the "NMR" page.
  manualScaleCheckBox,   // "Manual scale"
  realCheckBox,          // "Real"
  imagCheckBox,          // "Imag"
  absCheckBox,           // "Abs"
  polarPlotCheckBox,     // "Polar Plot"
  plusButton,            // "+", enabled with "Manual scale" only
  minusButton,           // "-"
  vOffsetScrollBar,      // 0 … 1000, centre 500
  iniTrackBar,           // first point shown, 0 … AL - 2
  finTrackBar,           // last point shown, 0 … AL - 1
  fixPlotRangeCheckBox,  // "Fix plot range"
  count
};

constexpr std::size_t kControlCount = static_cast<std::size_t>(TControlId::count);
// The control's name as the window calls it.
const char* controlName(TControlId id);

// The text panes of the group; each keeps at most 199 lines (when a change
// leaves exactly 200 lines the first is deleted).
enum class TPaneId : int { TerminalMemo, RCVRTerminalMemo, infoMemo2, VariableInfoMemo, count };
constexpr std::size_t kPaneCount = static_cast<std::size_t>(TPaneId::count);

// Pages and tabs the services bring to the front.
enum class TPageId : int { NMRPage, informationPage, variablesTab, pulseProgrammerTerminalPage, compiledPPGPage };

}  // namespace mirvale
