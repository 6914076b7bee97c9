// The plot canvas drawn with a QPainter: on a widget by the desktop
// program, on an image by the PNG writer. Antialiasing is off for lines so
// that every pixel lies where the core put it and a cursor inverted twice
// leaves the picture exactly as it was; text is smoothed.
#pragma once

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "common/plotCanvas.h"

namespace mirvale {

class TQtPlotCanvas : public TPlotCanvas {
 public:
  // Draws with an active painter on its area of widthPx × heightPx; drawing
  // is clipped to that area.
  TQtPlotCanvas(QPainter& painter, int widthPx, int heightPx);

  int widthPx() const override { return FWidthPx; }
  int heightPx() const override { return FHeightPx; }
  void fillRect(int left, int top, int right, int bottom, TCanvasColour colour) override;
  void line(TCanvasPoint from, TCanvasPoint to, const TCanvasPen& pen) override;
  void polyline(const std::vector<TCanvasPoint>& points, const TCanvasPen& pen) override;
  void rectangle(int left, int top, int right, int bottom, const TCanvasPen& pen) override;
  void ellipse(int left, int top, int right, int bottom, const TCanvasPen& pen) override;
  void filledCircle(TCanvasPoint centre, int radiusPx, TCanvasColour colour) override;
  void text(int x, int y, const std::string& text, const TCanvasFont& font) override;
  void opaqueText(int x, int y, const std::string& text, const TCanvasFont& font,
                  TCanvasColour background) override;
  TTextExtent textExtent(const std::string& text, const TCanvasFont& font) const override;
  void invertLine(TCanvasPoint from, TCanvasPoint to, int widthPx) override;

 private:
  void usePen(const TCanvasPen& pen);
  // The image painted on when pixels may be written to it directly (an
  // RGB image without clip, transform or blending), else null.
  QImage* plainImage() const;

  QPainter& FPainter;
  int FWidthPx;
  int FHeightPx;
};

QColor qtColour(TCanvasColour colour);
// The Qt font of a canvas font, sized in pixels at 96 pixels per inch so
// that the layout is the same on every screen and in files.
QFont qtFont(const TCanvasFont& font);

// A canvas on an image of its own, for pictures written to files.
class TQtImageCanvas {
 public:
  // An opaque RGB image of widthPx × heightPx, filled black.
  TQtImageCanvas(int widthPx, int heightPx);
  ~TQtImageCanvas();

  TPlotCanvas& canvas() { return *FCanvas; }
  // The picture; ends the painting, after which canvas() is not used.
  const QImage& image();
  // Writes the picture as PNG. False with a message naming the file when
  // it cannot be written.
  bool savePng(const std::string& path, std::string& message);

 private:
  QImage FImage;
  std::unique_ptr<QPainter> FPainter;
  std::unique_ptr<TQtPlotCanvas> FCanvas;
};

}  // namespace mirvale
