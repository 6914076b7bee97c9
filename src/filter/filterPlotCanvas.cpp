/*
 * Turns each item of a picture into canvas calls in list order, passing coordinates, colours and
 * anchors through unchanged and keeping no state between items.
 */
#include "filter/filterPlotCanvas.h"

namespace mirvale {

void drawFilterPlot(const TFilterPlot& plot, TFilterPlotCanvas& canvas) {
  for (const TPlotItem& item : plot.items) {
    switch (item.kind) {
      case TPlotItemKind::fill:
        canvas.fill(item.colour);
        break;
      case TPlotItemKind::polyline:
        // With no points, points[0] below would read past the end of the vector.
        if (item.points.empty()) break;
        canvas.setPen(item.colour);
        canvas.moveTo(item.points[0].x, item.points[0].y);
        // The loop below starts at index 1, so a lone point would only move the pen and leave no
        // dot.
        if (item.points.size() == 1) {
          canvas.lineTo(item.points[0].x, item.points[0].y);
          break;
        }
        for (std::size_t i = 1; i < item.points.size(); ++i) canvas.lineTo(item.points[i].x, item.points[i].y);
        break;
      case TPlotItemKind::text:
        if (item.points.empty()) break;
        canvas.textOut(item.points[0].x, item.points[0].y, item.text, item.colour, item.horizontal,
                       item.vertical);
        break;
    }
  }
}

}  // namespace mirvale
