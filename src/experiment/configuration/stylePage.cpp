/*
 * Edits the acquisition and process plot styles in place in the main controller's state, with one
 * set of controls serving both. FProcess picks the record, and style(), selectedStyle() and the
 * loading of the controls all follow it. An edit runs in a fixed order: the value is checked or
 * clamped, written to the record, shown in its control, and then apply() passes it to the plot
 * concerned. Since the records live in the main state, a normal exit copies them from there into
 * the configuration, and the dialog saves nothing itself.
 */
#include "experiment/configuration/stylePage.h"

#include <algorithm>

#include "experiment/acquisition/mainController.h"

namespace mirvale {

namespace {

// Indexed by the value of TStyleControlId, so the order here must be that of the enum.
const char* const kStyleControlNames[] = {"acqRadioButton",      "procRadioButton", "backgroundColorPanel",
                                          "realColorPanel",      "imagColorPanel",  "absColorPanel",
                                          "polarPlotColorPanel", "axisColorPanel",  "axisFontEdit",
                                          "canvasFontEdit",      "axisWidthEdit",   "penWidthEdit"};
// Catches a name added or left out, but not two names in the wrong order.
static_assert(sizeof kStyleControlNames / sizeof kStyleControlNames[0] ==
              static_cast<std::size_t>(TStyleControlId::count));

// The ranges of the two up-down fields.
constexpr int kAxisWidthMax = 5;
constexpr int kPenWidthMax = 10;

// One mapping from swatch to style member serves both loading and editing. Controls that are not
// swatches give nullptr, which a caller must test unless it passes swatches alone, as loadControls
// does.
std::uint32_t TPlotStyle::*colorField(TStyleControlId panel) {
  switch (panel) {
    case TStyleControlId::backgroundColorPanel: return &TPlotStyle::backgroundColor;
    case TStyleControlId::realColorPanel: return &TPlotStyle::realColor;
    case TStyleControlId::imagColorPanel: return &TPlotStyle::imagColor;
    case TStyleControlId::absColorPanel: return &TPlotStyle::absColor;
    case TStyleControlId::polarPlotColorPanel: return &TPlotStyle::polarPlotColor;
    case TStyleControlId::axisColorPanel: return &TPlotStyle::axisColor;
    default: return nullptr;
  }
}

std::string fontText(const std::string& name, std::int32_t size) {
  return name + " (" + std::to_string(size) + " pt)";
}

}  // namespace

// The id must be below count, which has no name in the table.
const char* controlName(TStyleControlId id) { return kStyleControlNames[static_cast<std::size_t>(id)]; }

// FProcess starts false, so the acquisition button is checked to match the record that
// loadControls reads.
TStylePageController::TStylePageController(TMainController& main, TPageView<TStyleControlId>& view)
    : FMain(main), FPage(&view) {
  FPage.edit(TStyleControlId::axisWidthEdit).minValue = 1;
  FPage.edit(TStyleControlId::axisWidthEdit).maxValue = kAxisWidthMax;
  FPage.edit(TStyleControlId::penWidthEdit).minValue = 1;
  FPage.edit(TStyleControlId::penWidthEdit).maxValue = kPenWidthMax;
  FPage.edit(TStyleControlId::acqRadioButton).checked = true;
  loadControls();
}

// Returns a reference into the main state, so an assignment through it changes the live record and
// needs no copying back.
TPlotStyle& TStylePageController::style() { return FProcess ? FMain.state().procStyle : FMain.state().acqStyle; }

const TPlotStyle& TStylePageController::selectedStyle() const {
  return FProcess ? FMain.state().procStyle : FMain.state().acqStyle;
}

// A field other than canvasFontEdit gives the axis font; there is no refusal here as there is in
// fontChosen.
TStyleFont TStylePageController::font(TStyleControlId field) const {
  const TPlotStyle& s = selectedStyle();
  if (field == TStyleControlId::canvasFontEdit)
    return {s.canvasFontName, s.canvasFontStyle, s.canvasFontSize, s.canvasFontColor};
  return {s.axisFontName, s.axisFontStyle, s.axisFontSize, s.axisFontColor};
}

void TStylePageController::loadControls() {
  const TPlotStyle& s = selectedStyle();
  for (TStyleControlId panel :
       {TStyleControlId::backgroundColorPanel, TStyleControlId::realColorPanel, TStyleControlId::imagColorPanel,
        TStyleControlId::absColorPanel, TStyleControlId::polarPlotColorPanel, TStyleControlId::axisColorPanel})
    FPage.setPosition(panel, static_cast<int>(s.*colorField(panel)));
  // The font fields hold the background colour as their position, not the font's own colour, so
  // they have to follow the background swatch.
  FPage.setPosition(TStyleControlId::axisFontEdit, static_cast<int>(s.backgroundColor));
  FPage.setPosition(TStyleControlId::canvasFontEdit, static_cast<int>(s.backgroundColor));
  FPage.setText(TStyleControlId::axisFontEdit, fontText(s.axisFontName, s.axisFontSize));
  FPage.setText(TStyleControlId::canvasFontEdit, fontText(s.canvasFontName, s.canvasFontSize));
  FPage.setPosition(TStyleControlId::penWidthEdit, s.penWidth);
  FPage.setPosition(TStyleControlId::axisWidthEdit, s.axisWidth);
}

// The record has been changed before this is called. Without a process page the callback is empty,
// and the new process style simply stays in the state.
void TStylePageController::apply() {
  if (FProcess) {
    // Inside the class this name means the callback member, not the free function of
    // configuration.h.
    if (applyProcStyle) applyProcStyle(FMain.state().procStyle);
    return;
  }
  FMain.plot().applyStyle();
}

// FProcess must change before loadControls, which would otherwise show the other record. Nothing
// is applied, as switching alters no style.
void TStylePageController::editAcquisitionStyle() {
  FProcess = false;
  FPage.setChecked(TStyleControlId::acqRadioButton, true);
  FPage.setChecked(TStyleControlId::procRadioButton, false);
  loadControls();
}

void TStylePageController::editProcessStyle() {
  FProcess = true;
  FPage.setChecked(TStyleControlId::procRadioButton, true);
  FPage.setChecked(TStyleControlId::acqRadioButton, false);
  loadControls();
}

void TStylePageController::colorChosen(TStyleControlId panel, std::uint32_t color) {
  auto field = colorField(panel);
  if (!field) return;
  style().*field = color;
  FPage.setPosition(panel, static_cast<int>(color));
  // A new background also recolours the two font fields, repeating what loadControls does for a
  // whole record.
  if (panel == TStyleControlId::backgroundColorPanel) {
    FPage.setPosition(TStyleControlId::axisFontEdit, static_cast<int>(color));
    FPage.setPosition(TStyleControlId::canvasFontEdit, static_cast<int>(color));
  }
  apply();
}

void TStylePageController::fontChosen(TStyleControlId field, const TStyleFont& font) {
  // Without this test a wrong id would fall into the else branch below and overwrite the canvas
  // font.
  if (field != TStyleControlId::axisFontEdit && field != TStyleControlId::canvasFontEdit) return;
  TPlotStyle& s = style();
  if (field == TStyleControlId::axisFontEdit) {
    s.axisFontName = font.name;
    s.axisFontStyle = font.style;
    s.axisFontSize = font.size;
    s.axisFontColor = font.color;
  } else {
    s.canvasFontName = font.name;
    s.canvasFontStyle = font.style;
    s.canvasFontSize = font.size;
    s.canvasFontColor = font.color;
  }
  FPage.setText(field, fontText(font.name, font.size));
  apply();
}

void TStylePageController::setAxisWidth(int width) {
  // The clamped width goes to both the record and the control, so the two agree: 0 becomes 1 and 9
  // becomes 5.
  width = std::clamp(width, 1, kAxisWidthMax);
  style().axisWidth = width;
  FPage.setPosition(TStyleControlId::axisWidthEdit, width);
  apply();
}

void TStylePageController::setPenWidth(int width) {
  // Same scheme with the wider range: 12 becomes 10.
  width = std::clamp(width, 1, kPenWidthMax);
  style().penWidth = width;
  FPage.setPosition(TStyleControlId::penWidthEdit, width);
  apply();
}

}  // namespace mirvale
