// The display controls of the process plot on the "Data Process" page:
// the "Real", "Imag" and "Abs" check boxes and "Polar plot" under "Display
// option", "Auto Scale" with "+" and "-" under "Scale", the vertical offset
// scroll bar, and the two range bars with "Fix plot range". Each command
// changes the process plot's view and asks for a redraw of the current
// FID with its cursor; none changes a point, and none is recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/pageControls.h"
#include "data/FIDUnit.h"
#include "data/plotView.h"

namespace mirvale {

enum class TProcessPlotControlId : int {
  realCheckBox,          // "Real"
  imagCheckBox,          // "Imag"
  absCheckBox,           // "Abs"
  polarPlotCheckBox,     // "Polar plot"
  plusButton,            // "+", only without "Auto Scale"
  minusButton,           // "-"
  vOffsetScrollBar,      // 0 … 1000, centre 500
  ProcIniTrackBar,       // first point shown, 0 … AL - 1
  ProcFinTrackBar,       // last point shown, 0 … AL - 1
  fixPlotRangeCheckBox,  // "Fix plot range"
  count
};

class TProcessPlotController {
 public:
  using TView = TPageView<TProcessPlotControlId>;
  // data gives procData as it is now (the page replaces it), view is how
  // the plot shows it; redraw draws the FID shown and the cursor.
  TProcessPlotController(std::function<TFID_2D&()> data, TPlotView& view, std::function<void()> redraw);

  void setView(TView* view) { FControls.setView(view); }
  const TControl& control(TProcessPlotControlId id) const { return FControls.control(id); }

  // The user's commands.
  void showProcessPart(TProcessPlotControlId id, bool checked);
  void setProcessPolarPlot(bool checked);
  // "Auto Scale" (its check mark is the page's control): the data scale,
  // or the manual scale with "+" and "-".
  void setAutoScale(bool checked);
  void scaleUp();
  void scaleDown();
  void setVerticalOffset(int position);
  void setFirstPointShown(int position);
  void setLastPointShown(int position);
  void fixProcessPlotRange(bool checked);
  // The plot's range tools changed its shown range: the bars follow.
  void rangeChanged();

  // New data in procData (read, generated, or an operation that changed
  // the length): both bars reach AL - 1 and stand where the set's shown
  // range is, and the view takes the controls' display choices.
  void dataReplaced();

 private:
  bool hasData() { return FData().length_2D() > 0; }
  void redraw() {
    if (hasData()) FRedraw();
  }

  void showRangeBars(const TPlotView::TRangeBars& bars);

  std::function<TFID_2D&()> FData;
  TPlotView& FView;
  std::function<void()> FRedraw;
  TPageControls<TProcessPlotControlId> FControls;
};

}  // namespace mirvale
