// The commands of the "Data Process" page that are not recorded
// operations: the amplitude-and-phase export, the text table ("Open",
// "Clear", "CREATE"), the Vnmr and Bruker imports, the click read-out and
// "Array" of "Return values", "SNR", "Get Field" and its "Save", "Alias",
// the noise generator, the domain toggle with the ppm axis, and adding one
// point by hand. They work on the page's procData through its controller
// (experiment/dataProcessPage.h), whose message boxes and file dialogs they
// use; their own fields and memos are kept here as plain data and told to
// the view like those of every other page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/pageControls.h"
#include "experiment/dataprocess/dataProcessPage.h"

namespace mirvale {

enum class TProcessCommandId : int {
  reversePhaseCheckBox,   // "Reverse phase" of the amplitude-and-phase export
  textTableMemo,          // the text-table box: items, one line each
  tableSf1Edit,           // "MHz / ppm (sf1)"
  tableDwEdit,            // "dwell time / us"
  tableDomainRadioGroup,  // itemIndex 0 "time", 1 "frequency"
  gyromagneticRatioEdit,  // "Gyromagnetic ratio (MHz/T)"
  carrierFrequencyEdit,   // "Carrier frequency (MHz)"
  aliasCountEdit,         // the number beside "Alias"
  noiseALEdit,            // "al" of the noise generator
  noiseLengthEdit,        // "length_2D"
  noiseAmplitudeEdit,     // "Noise amplitude"
  ppmCheckBox,            // "ppm": the frequency axis in ppm of sf1
  pointRealEdit,          // "Real" of "Append/prepend data points manually"
  pointImagEdit,          // "Imag"
  appendRadioButton,      // checked: "Append"; cleared: "Prepend"
  setPivotCheckBox,       // "Set Pivot": the next click on the plot sets the phase pivot
  pivotHintLabel,         // "Click the pivot point", shown while "Set Pivot" waits for its click
  peakThresholdEdit,      // "Threshold" of "Pick peaks": a fraction of the largest line
  integralCheckBox,       // "Pick integral regions": two clicks on the plot make a region
  integralHintLabel,      // "Click the other end of the region", after the first click
  count
};

// The memos of the page's tool tabs; each keeps at most 199 lines.
enum class TProcessCommandPane : int {
  SNRMemo,               // "Statictics": one line per "SNR"
  fieldMemo,             // "tentative": one field per FID
  returnValueMemo,       // "Return values": the click read-out
  returnValueArrayMemo,  // "Return values": "Array"
  peaksMemo,             // "Peaks and integrals": the peaks, as CSV lines under their header
  integralMemo,          // "Peaks and integrals": the integral regions, as CSV lines under their header
  count
};

class TProcessCommandsView : public TPageView<TProcessCommandId, TProcessCommandPane> {
 public:
  // The tool tabs switch to "Return values" after a click on the plot.
  virtual void showReturnValues() = 0;
};

class TDataProcessCommands {
 public:
  explicit TDataProcessCommands(TDataProcessController& page, TProcessCommandsView* view = nullptr);

  void setView(TProcessCommandsView* view) {
    FView = view;
    FControls.setView(view);
  }
  const TControl& control(TProcessCommandId id) const { return FControls.control(id); }
  const std::vector<std::string>& pane(TProcessCommandPane id) const { return FControls.pane(id); }

  // What the user typed or chose; kept without being told back.
  void fieldEdited(TProcessCommandId id, const std::string& text);
  void textTableEdited(std::vector<std::string> lines);
  void setChecked(TProcessCommandId id, bool checked);
  // "time" (0) or "frequency" (1) of the text table.
  void setTableDomain(int index);

  // ------------------------------------------------------- file commands
  void exportAmplitudeAndPhase();
  void openTextTable();
  void clearTextTable();
  void createFromTextTable();
  void readVnmr();
  void importBrukerData();

  // ------------------------------------------------------- inspection
  // A left click on the process plot: the cursor as the page places it,
  // then the read-out in "Return values"; with "Set Pivot" the point also
  // becomes the phase pivot, recorded like the pivot command.
  void pickOnPlot(int xPx, int widthPx);
  // "Pick peaks": the peaks of the current spectrum above the threshold,
  // marked on the plot with their ppm and listed.
  void pickPeaks();
  // "Clear": no peak marks, no integral regions.
  void clearMarks();
  // "Save peaks" and "Save integrals": the list as a CSV file.
  void savePeaks();
  void saveIntegrals();
  // "Export JCAMP-DX": the current FID or spectrum.
  void exportJcamp();
  // "Array" of "Return values": every FID's values at the clicked point.
  void valuesAcrossArray();
  void snr();
  void getField();
  void saveField();

  // ------------------------------------------------------- changes
  void alias();
  void generate();
  void toggleDomain();
  // "Apply" of "Append/prepend data points manually".
  void addPoint();

 private:
  TFID_2D& data() { return FPage.procData(); }
  bool hasData() const { return FPage.procData().length_2D() > 0; }
  std::string text(TProcessCommandId id) const { return control(id).text; }
  void showLines(TProcessCommandPane pane, const std::vector<std::string>& lines);
  // "Vnmr" and "Import Bruker data": a new set read as the page reads one,
  // shown with `label` above the plot, the list kept.
  void readNewSet(const std::string& name, const std::string& dataFile, TDataProcessController::TReadSet read,
                  const std::string& label);

  TDataProcessController& FPage;
  TProcessCommandsView* FView;
  TPageControls<TProcessCommandId, TProcessCommandPane> FControls;
  void markIntegralBound(std::uint32_t point);
  void showIntegrals();
  void saveLines(TProcessCommandPane pane);

  // The point of the last click on the plot, where "Array" reads.
  std::uint32_t FClickedPoint = 0;
  // The first end of an integral region while the second is awaited.
  bool FRegionStarted = false;
  std::uint32_t FRegionStart = 0;
  // The integral regions, in Hz from the carrier.
  std::vector<std::pair<double, double>> FRegionsHz;
};

}  // namespace mirvale
