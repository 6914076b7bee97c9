// The filter page's pictures drawn onto the program's common drawing
// surface, so that the window and the PNG writer draw them with the same
// adapter as the data plots.
#pragma once

#include "common/plotCanvas.h"
#include "filter/filterPlotCanvas.h"

namespace mirvale {

// The page's labels are small: 8-point Tahoma, the window's own font.
inline const TCanvasFont kFilterPlotFont{"Tahoma", 0, 8, 0};

TCanvasColour canvasColourOf(TPlotColour colour);

// Replays every item in order: fills cover the whole area, polylines are one
// pixel wide, texts are measured in kFilterPlotFont and placed by their
// anchors.
void drawFilterPlot(const TFilterPlot& plot, TPlotCanvas& canvas);

}  // namespace mirvale
