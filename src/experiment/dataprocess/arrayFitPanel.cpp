/*
 * Turns the text fields of the tab into a curve of an arrayed set, fits a model to it if asked,
 * and draws the result in place of a FID. fit() and show() both read the fields through curveOf()
 * into local variables and store them once everything has succeeded, so a refused input leaves the
 * earlier picture standing. They then ask for a redraw, and drawCurve() works from the stored
 * choice and curve. FResult holds a fit while FShowing is set, and it belongs to FCurve; show()
 * and clear() drop it.
 */
#include "experiment/dataprocess/arrayFitPanel.h"

#include <algorithm>
#include <cmath>

#include "common/numberText.h"
#include "data/curvePlot.h"

namespace mirvale {

namespace {

// The fitted model drawn with this many steps across the variable.
constexpr int kModelSamples = 400;

// Gives a plot with the view's colours, pens and font but no series; the caller adds those.
TCurvePlot styledPlot(const TPlotView& view, const std::string& xLabel) {
  TCurvePlot plot;
  plot.xLabel = xLabel;
  plot.background = view.style.backgroundColor;
  plot.axisPen = {view.style.axisColor, view.style.axisWidth};
  plot.font = {view.style.axisFontName, view.style.axisFontStyle, view.style.axisFontSize, view.style.axisFontColor};
  plot.penWidthPx = view.style.penWidth;
  return plot;
}

}  // namespace

// The three callbacks are called without a test for empty, so all of them must be set.
TArrayFitPanel::TArrayFitPanel(std::function<const TFID_2D&()> data, std::function<void(const std::string&)> message,
                               std::function<void()> redraw)
    : FData(std::move(data)), FMessage(std::move(message)), FRedraw(std::move(redraw)) {}

// choice and curve may be partly filled when this returns false, which is why callers pass locals
// and not the members.
bool TArrayFitPanel::curveOf(const std::string& pointText, const std::string& regionText,
                             const std::string& scaleText, TCurveChoice& choice, TArrayCurve& curve) {
  std::string why;
  if (!parseCurveChoice(pointText, regionText, "Point", "Region", choice, why)) {
    FMessage(why + ".");
    return false;
  }
  // A blank field leaves the scale that TCurveChoice starts with.
  if (!trimBlanks(scaleText).empty()) {
    const auto scale = parseNumber(trimBlanks(scaleText));
    // Written as !(value > 0) so that NaN is refused along with zero and negative numbers;
    // infinity needs the separate test.
    if (!scale || !(*scale > 0) || !std::isfinite(*scale)) {
      FMessage("Scale takes a positive number.");
      return false;
    }
    choice.scale = *scale;
  }
  // arrayCurve returns the reason for a refusal, and an empty text means the curve was made.
  // FData() is called anew, so the curve comes from the data as they are now.
  if (why = arrayCurve(FData(), choice, curve); !why.empty()) {
    FMessage(why + ".");
    return false;
  }
  return true;
}

bool TArrayFitPanel::fit(const std::string& model, const std::string& pointText, const std::string& regionText,
                         const std::string& scaleText) {
  const auto chosen = fitModelNamed(model);
  if (!chosen) {
    FMessage("Choose a model to fit.");
    return false;
  }
  TCurveChoice choice;
  TArrayCurve curve;
  if (!curveOf(pointText, regionText, scaleText, choice, curve)) return false;
  TFitResult result = fitCurve(curve, *chosen);
  if (!result.refusal.empty()) {
    FMessage(result.refusal + ".");
    return false;
  }
  // The members are set together and before FRedraw, because drawCurve reads them for the new
  // picture.
  FResult = std::move(result);
  FShowing = true;
  FChoice = choice;
  FCurve = std::move(curve);
  FRedraw();
  return true;
}

bool TArrayFitPanel::show(const std::string& pointText, const std::string& regionText, const std::string& scaleText) {
  TCurveChoice choice;
  TArrayCurve curve;
  if (!curveOf(pointText, regionText, scaleText, choice, curve)) return false;
  // Dropping the earlier fit keeps its model line and notes off a curve it was not made for.
  FResult.reset();
  FShowing = true;
  FChoice = choice;
  FCurve = std::move(curve);
  FRedraw();
  return true;
}

void TArrayFitPanel::clear() {
  // With nothing shown there is no picture to take back, so no redraw is asked for. FChoice and
  // FCurve keep their values below, but drawCurve ignores them while FShowing is false.
  if (!FShowing) return;
  FResult.reset();
  FShowing = false;
  FRedraw();
}

// Empty without a fit. A model with three parameters gives five lines: the heading, the three
// parameters and the residual.
std::vector<std::string> TArrayFitPanel::resultLines() const {
  if (!FResult) return {};
  std::vector<std::string> lines = {std::string(fitModelName(FResult->model)) + ": " +
                                    fitModelFormula(FResult->model) + " against " + FCurve.xLabel};
  for (const TFitParameter& p : FResult->parameters) lines.push_back(fitParameterText(p));
  lines.push_back("residual " + formatGeneral(FResult->rmsResidual, 4) + " (rms), " +
                  std::to_string(FResult->points) + " points");
  return lines;
}

bool TArrayFitPanel::drawCurve(const TPlotView& view, const TFID_2D& set, TPlotCanvas& canvas,
                               std::uint32_t k) const {
  if (view.plotMode == TplotMode::pmPolar) return false;
  if (FShowing) {
    // The curve (and its fit) stands while the data still give it.
    TArrayCurve now;
    // The curve is worked out again from the set at each drawing and compared value for value. On
    // a difference the stored curve is passed over, not erased, since this method is const; the
    // code then tries the transposed array below.
    if (arrayCurve(set, FChoice, now).empty() && now.x == FCurve.x && now.y == FCurve.y) {
      TCurvePlot plot = styledPlot(view, FCurve.xLabel);
      if (FResult) {
        const auto [low, high] = std::minmax_element(FCurve.x.begin(), FCurve.x.end());
        // The model line reaches back to zero when all values are positive: a variable from 2 to
        // 10 is drawn from 0, one from -3 to 10 from -3.
        const double from = std::min(0.0, *low);
        TCurveSeries model{{}, {}, view.style.cursorColor, false};
        // Both ends are included, which makes 401 points; from 0 to 10 they lie 0.025 apart.
        for (int i = 0; i <= kModelSamples; ++i) {
          const double x = from + (*high - from) * i / kModelSamples;
          model.x.push_back(x);
          model.y.push_back(fitModelValue(FResult->model, FResult->parameters, x));
        }
        plot.series.push_back(std::move(model));
        plot.notes = resultLines();
      }
      plot.series.push_back({FCurve.x, FCurve.y, view.style.realColor, true});
      drawCurvePlot(plot, canvas);
      return true;
    }
  }
  // A transposed array: FID k holds one value per step.
  if (!set.array.alongPoints || !set.array.fits(set.length_2D(), set.al())) return false;
  TCurveChoice choice;
  choice.point = k;
  TCurvePlot plot = styledPlot(view, set.array.axisLabel(0));
  const TCanvasColour colours[3] = {view.style.realColor, view.style.imagColor, view.style.absColor};
  // A non-empty text is a refusal. It is tested before the canvas is touched, so false still means
  // that nothing was drawn.
  if (!arrayPartCurves(set, choice, view.plotOption, colours, plot).empty()) return false;
  drawCurvePlot(plot, canvas);
  return true;
}

}  // namespace mirvale
