#include "filter/filterPlotReplay.h"

#include <algorithm>

namespace mirvale {

TCanvasColour canvasColourOf(TPlotColour colour) { return canvasColour(colour.red, colour.green, colour.blue); }

namespace {

// The top-left corner of a text whose anchor point is (x, y).
TCanvasPoint topLeftOf(const TPlotItem& item, TTextExtent extent) {
  TCanvasPoint p{item.points[0].x, item.points[0].y};
  if (item.horizontal == THorizontalAnchor::centre) p.x -= extent.widthPx / 2;
  if (item.horizontal == THorizontalAnchor::right) p.x -= extent.widthPx;
  if (item.vertical == TVerticalAnchor::middle) p.y -= extent.heightPx / 2;
  if (item.vertical == TVerticalAnchor::bottom) p.y -= extent.heightPx;
  return p;
}

}  // namespace

void drawFilterPlot(const TFilterPlot& plot, TPlotCanvas& canvas) {
  for (const TPlotItem& item : plot.items) {
    const TCanvasColour colour = canvasColourOf(item.colour);
    switch (item.kind) {
      case TPlotItemKind::fill:
        canvas.fill(colour);
        break;
      case TPlotItemKind::polyline: {
        if (item.points.empty()) break;
        std::vector<TCanvasPoint> points;
        points.reserve(item.points.size());
        for (const TPlotPoint& p : item.points) points.push_back({p.x, p.y});
        canvas.polyline(points, {colour, 1});
        break;
      }
      case TPlotItemKind::text: {
        if (item.points.empty()) break;
        TCanvasFont font = kFilterPlotFont;
        font.colour = colour;
        // A label beside the frame ("-100" right-aligned in the left
        // margin) is moved in just far enough to be read whole.
        const TTextExtent extent = canvas.textExtent(item.text, font);
        TCanvasPoint at = topLeftOf(item, extent);
        at.x = std::max(0, std::min(at.x, canvas.widthPx() - extent.widthPx));
        at.y = std::max(0, std::min(at.y, canvas.heightPx() - extent.heightPx));
        canvas.text(at.x, at.y, item.text, font);
        break;
      }
    }
  }
}

}  // namespace mirvale
