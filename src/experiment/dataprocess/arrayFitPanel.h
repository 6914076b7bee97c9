// The "Fit" tab of the "Data Process" page without its window: the model,
// the point (or region) each FID gives, "Fit" and "Clear", and the picture
// of an arrayed set against its variable that the process plot shows
// instead of a FID: a transposed array set's FID as a curve, and after a
// fit the values with the fitted model and its parameters on the plot.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/plotCanvas.h"
#include "data/FIDUnit.h"
#include "data/plotView.h"
#include "process/arrayFit.h"

namespace mirvale {

class TArrayFitPanel {
 public:
  // data gives procData as it is now; message shows a message box; redraw
  // asks the process plot for a new picture.
  TArrayFitPanel(std::function<const TFID_2D&()> data, std::function<void(const std::string&)> message,
                 std::function<void()> redraw);

  // "Fit" with the tab's fields: the model's name, the point (empty: 0),
  // the region FROM:TO (empty: none) and the scale of the variable (empty:
  // 1). A field that does not read, or a curve the model cannot be fitted
  // to, is shown as a message and changes nothing; otherwise the plot shows
  // the fit. False when there is no fit.
  bool fit(const std::string& model, const std::string& pointText, const std::string& regionText,
           const std::string& scaleText);
  // "Show": the same fields without the model; the plot shows the values
  // of the chosen point of every FID against the variable, unfitted.
  bool show(const std::string& pointText, const std::string& regionText, const std::string& scaleText);
  // "Clear": the plot shows the data again.
  void clear();

  // The last fit while it stands, and its lines for the tab and the plot:
  // the model, each parameter, the residual and the number of points.
  const std::optional<TFitResult>& result() const { return FResult; }
  std::vector<std::string> resultLines() const;

  // Draws the picture of the set against its array when there is one to
  // show: the fit (or the curve shown) while its curve is still that of the
  // data (an operation since then ends it), else FID k of a transposed
  // array set in the view's parts and colours. False, with nothing drawn, otherwise (and for the
  // polar plot).
  bool drawCurve(const TPlotView& view, const TFID_2D& set, TPlotCanvas& canvas, std::uint32_t k) const;

 private:
  std::function<const TFID_2D&()> FData;
  std::function<void(const std::string&)> FMessage;
  std::function<void()> FRedraw;
  // The curve of the chosen point for the fields; false with the message
  // shown.
  bool curveOf(const std::string& pointText, const std::string& regionText, const std::string& scaleText,
               TCurveChoice& choice, TArrayCurve& curve);

  std::optional<TFitResult> FResult;
  // "Show" pressed, and the curve stands.
  bool FShowing = false;
  TCurveChoice FChoice;
  TArrayCurve FCurve;
};

}  // namespace mirvale
