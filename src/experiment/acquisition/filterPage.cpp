/*
 * Keeps the controls of the digital filter page in step with the filter and the cutoff mode held
 * in the main controller's state. User commands change that state first and then refresh the page
 * from it, while changes made elsewhere arrive through the filterChanged callback and end in the
 * same refresh. A tap count of 0 means that the filter is off. The refresh also writes to the
 * filter: it settles the cutoff to a value the track bar can show.
 */
#include "experiment/acquisition/filterPage.h"

#include <algorithm>

#include "experiment/acquisition/mainController.h"

namespace mirvale {

namespace {

// The receiver's filter when it is on.
constexpr std::uint16_t kFilterTaps = 135;

// The names must stand in the order of TFilterControlId, because controlName uses the id as index.
// The assertion below catches a missing or extra name, but not two that are swapped.
const char* const kFilterControlNames[] = {"dfOnRadioButton",   "dfOffRadioButton", "cutoffGroup",
                                           "responsePages",     "autoRadioButton",  "manualRadioButton",
                                           "dfTrackBar1",       "cutoffFreqLabel",  "Memo1"};
static_assert(sizeof kFilterControlNames / sizeof kFilterControlNames[0] ==
              static_cast<std::size_t>(TFilterControlId::count));

}  // namespace

const char* controlName(TFilterControlId id) { return kFilterControlNames[static_cast<std::size_t>(id)]; }

// Fills the controls from the state as it stands, so the page can be opened with the filter on or
// off and in either cutoff mode.
TFilterPageController::TFilterPageController(TMainController& main, TFilterView& view)
    : FMain(main), FView(view), FPage(&view) {
  const TAppState& s = FMain.state();
  const bool on = s.digitalFilter.Taps() > 0;
  FPage.edit(TFilterControlId::dfOnRadioButton).checked = on;
  FPage.edit(TFilterControlId::dfOffRadioButton).checked = !on;
  FPage.edit(TFilterControlId::cutoffGroup).visible = on;
  FPage.edit(TFilterControlId::responsePages).visible = on;
  FPage.edit(TFilterControlId::autoRadioButton).checked = !s.manualCutoff;
  FPage.edit(TFilterControlId::manualRadioButton).checked = s.manualCutoff;
  TControl& bar = FPage.edit(TFilterControlId::dfTrackBar1);
  bar.minValue = kCutoffTrackBarMin;
  bar.maxValue = kCutoffTrackBarMax;
  bar.enabled = s.manualCutoff;
  const TCutoffSetting setting = settleCutoff(s.digitalFilter.CutOff());
  bar.position = setting.trackBarPosition;
  FPage.edit(TFilterControlId::cutoffFreqLabel).caption = setting.labelText;
  FPage.edit(TFilterControlId::Memo1).text = s.digitalFilter.HexCoeffArray();
  // The callback holds this pointer, so it must not outlive the page; the destructor clears it.
  // There is one such slot, and a second page on the same main controller would take it over.
  FMain.filterChanged = [this] { refreshFilterDisplay(); };
}

TFilterPageController::~TFilterPageController() { FMain.filterChanged = nullptr; }

const TDigitalFilter& TFilterPageController::filter() const { return FMain.state().digitalFilter; }

// The taps are set before the automatic cutoff is applied, so that the refresh finds the filter
// on. The closing refresh is needed in manual mode, where no automatic cutoff is applied.
void TFilterPageController::switchFilterOn() {
  FPage.setChecked(TFilterControlId::dfOnRadioButton, true);
  FPage.setChecked(TFilterControlId::dfOffRadioButton, false);
  FMain.state().digitalFilter.setTaps(kFilterTaps);
  FPage.setVisible(TFilterControlId::cutoffGroup, true);
  FPage.setVisible(TFilterControlId::responsePages, true);
  if (!FMain.state().manualCutoff) FMain.applyAutoCutoff();
  refreshFilterDisplay();
}

// The cutoff mode in the state is left alone, so switching on again returns to the same mode.
void TFilterPageController::switchFilterOff() {
  FPage.setChecked(TFilterControlId::dfOffRadioButton, true);
  FPage.setChecked(TFilterControlId::dfOnRadioButton, false);
  FMain.state().digitalFilter.setTaps(0);
  FPage.setVisible(TFilterControlId::cutoffGroup, false);
  FPage.setVisible(TFilterControlId::responsePages, false);
  refreshFilterDisplay();
}

void TFilterPageController::chooseAutomaticCutoff() {
  FPage.setChecked(TFilterControlId::autoRadioButton, true);
  FPage.setChecked(TFilterControlId::manualRadioButton, false);
  // The mode must change before applyAutoCutoff is called, which does nothing in manual mode.
  FMain.state().manualCutoff = false;
  FPage.setEnabled(TFilterControlId::dfTrackBar1, false);
  applyAutoCutoff();
}

// The cutoff stays where it was, and the user moves the bar on from there.
void TFilterPageController::chooseManualCutoff() {
  FPage.setChecked(TFilterControlId::manualRadioButton, true);
  FPage.setChecked(TFilterControlId::autoRadioButton, false);
  FMain.state().manualCutoff = true;
  FPage.setEnabled(TFilterControlId::dfTrackBar1, true);
}

void TFilterPageController::setCutoffFromSlider(int position) {
  // The bar is enabled in manual mode only, so a move reported in automatic mode can't override
  // the automatic cutoff.
  if (!control(TFilterControlId::dfTrackBar1).enabled) return;
  position = std::clamp(position, kCutoffTrackBarMin, kCutoffTrackBarMax);
  FMain.state().digitalFilter.setCutOff(trackBarCutoff(position));
  refreshFilterDisplay();
}

void TFilterPageController::applyAutoCutoff() {
  // The main controller settles the cutoff and tells the page to refresh.
  FMain.applyAutoCutoff();
}

// Can be called at any time, as it derives all controls from the state and relies on nothing the
// page showed before.
void TFilterPageController::refreshFilterDisplay() {
  TDigitalFilter& filter = FMain.state().digitalFilter;
  // An experiment file may have switched the filter or its mode.
  const bool on = filter.Taps() > 0;
  const bool manual = FMain.state().manualCutoff;
  FPage.setChecked(TFilterControlId::dfOnRadioButton, on);
  FPage.setChecked(TFilterControlId::dfOffRadioButton, !on);
  FPage.setVisible(TFilterControlId::cutoffGroup, on);
  FPage.setVisible(TFilterControlId::responsePages, on);
  FPage.setChecked(TFilterControlId::autoRadioButton, !manual);
  FPage.setChecked(TFilterControlId::manualRadioButton, manual);
  FPage.setEnabled(TFilterControlId::dfTrackBar1, manual);
  // Every cutoff shown goes through the bar: the filter takes the bar's.
  const TCutoffSetting setting = settleCutoff(filter.CutOff());
  // The settled cutoff goes back into the filter before the coefficient words are read and the
  // plots redrawn, so that bar, label, words and pictures all belong to the same value.
  filter.setCutOff(setting.cutOff);
  FPage.setPosition(TFilterControlId::dfTrackBar1, setting.trackBarPosition);
  FPage.setCaption(TFilterControlId::cutoffFreqLabel, setting.labelText);
  FPage.setText(TFilterControlId::Memo1, filter.HexCoeffArray());
  FView.redrawFilterPlots();
}

}  // namespace mirvale
