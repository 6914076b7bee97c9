// The picture of a curve against an arrayed variable: values as dots joined
// in the order of the variable, a fitted model as a smooth line, the
// variable's name and unit under the horizontal axis ("TAU (ms)") and notes
// (the fitted parameters) in the top left corner. Unlike the FID plot, the
// points need not be evenly spaced: a random array is drawn at its values.
#pragma once

#include <string>
#include <vector>

#include "common/plotCanvas.h"

namespace mirvale {

struct TCurveSeries {
  std::vector<double> x;
  std::vector<double> y;
  TCanvasColour colour = 255;
  // Dots at the values and a thin line through them; otherwise a line only
  // (a fitted model, sampled finely).
  bool dots = true;
};

struct TCurvePlot {
  std::string xLabel;
  std::vector<TCurveSeries> series;
  // One a line, in the font's colour.
  std::vector<std::string> notes;
  TCanvasColour background = 0;
  TCanvasPen axisPen{5592405, 1};
  TCanvasFont font{"Tahoma", 0, 11, 16776960};
  int penWidthPx = 2;
};

// Draws the whole picture over the canvas; the ranges of both axes take in
// every series, with zero on the vertical one.
void drawCurvePlot(const TCurvePlot& plot, TPlotCanvas& canvas);

}  // namespace mirvale
