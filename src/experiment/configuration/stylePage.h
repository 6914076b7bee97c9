// The "Style settings" dialog: the two plot styles (the acquisition plot's
// and the data-process plot's) edited control by control; every change is
// applied at once to its data set and the plot repainted. The styles are
// written to nmr.ini at a normal exit with the rest of the state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/pageControls.h"
#include "experiment/acquisition/appState.h"

namespace mirvale {

class TMainController;

enum class TStyleControlId : int {
  acqRadioButton,        // "Acquisition"
  procRadioButton,       // "Process"
  // Colour swatches; position holds the colour (red in the lowest byte).
  backgroundColorPanel,  // "Background"
  realColorPanel,        // "Real"
  imagColorPanel,        // "Imaginary"
  absColorPanel,         // "Absolute"
  polarPlotColorPanel,   // "Polar"
  axisColorPanel,        // "Axis"
  // Font fields: text "Tahoma (11 pt)", position the background colour
  // they are shown on.
  axisFontEdit,    // "Axis font"
  canvasFontEdit,  // "Canvas font"
  // Up-down fields: position the width, minValue … maxValue its range.
  axisWidthEdit,  // "Axis width", 1 … 5
  penWidthEdit,   // "Pen width", 1 … 10
  count
};
const char* controlName(TStyleControlId id);

// A font as the font dialog gives it.
struct TStyleFont {
  std::string name;
  std::uint8_t style = 0;  // bold 1, italic 2, underline 4, strike-out 8
  std::int32_t size = 8;   // points
  std::uint32_t color = 0;
};

class TStylePageController {
 public:
  // The main controller must outlive the dialog.
  TStylePageController(TMainController& main, TPageView<TStyleControlId>& view);

  const TControl& control(TStyleControlId id) const { return FPage.control(id); }
  // The record the dialog edits, for presetting the colour and font dialogs.
  const TPlotStyle& selectedStyle() const;
  bool processChosen() const { return FProcess; }
  // The font of a font field, for presetting the font dialog.
  TStyleFont font(TStyleControlId field) const;

  // "Acquisition" / "Process" chosen (also by the two "Style setting"
  // buttons before the dialog is shown): the controls load that record.
  void editAcquisitionStyle();
  void editProcessStyle();
  // The colour dialog of a swatch closed with OK; a cancelled dialog makes
  // no call.
  void colorChosen(TStyleControlId panel, std::uint32_t color);
  // The font dialog of a font field closed with OK.
  void fontChosen(TStyleControlId field, const TStyleFont& font);
  // The up-down fields moved to this width.
  void setAxisWidth(int width);
  void setPenWidth(int width);

  // The data-process plot takes the process style through this, when a
  // process page is there.
  std::function<void(const TPlotStyle&)> applyProcStyle;

 private:
  TPlotStyle& style();
  void loadControls();
  void apply();

  TMainController& FMain;
  TPageControls<TStyleControlId> FPage;
  bool FProcess = false;
};

}  // namespace mirvale
