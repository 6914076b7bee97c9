#include "canvas/qtPlotCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPen>
#include <QPolygon>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cmath>

namespace mirvale {

QColor qtColour(TCanvasColour colour) { return QColor(redOf(colour), greenOf(colour), blueOf(colour)); }

QFont qtFont(const TCanvasFont& font) {
  QFont f(QString::fromStdString(font.name));
  // A font the machine does not have falls back to a sans-serif one, close
  // to the look the layout was made for.
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(font.sizePt * 96.0 / 72.0))));
  f.setBold((font.style & kFontBold) != 0);
  f.setItalic((font.style & kFontItalic) != 0);
  f.setUnderline((font.style & kFontUnderline) != 0);
  f.setStrikeOut((font.style & kFontStrikeOut) != 0);
  return f;
}

namespace {

QPolygon polygonOf(const std::vector<TCanvasPoint>& points) {
  QPolygon polygon;
  polygon.reserve(static_cast<int>(points.size()));
  for (const TCanvasPoint& p : points) polygon << QPoint(p.x, p.y);
  return polygon;
}

}  // namespace

TQtPlotCanvas::TQtPlotCanvas(QPainter& painter, int widthPx, int heightPx)
    : FPainter(painter), FWidthPx(widthPx), FHeightPx(heightPx) {
  FPainter.setRenderHint(QPainter::Antialiasing, false);
  FPainter.setRenderHint(QPainter::TextAntialiasing, true);
  FPainter.setClipRect(0, 0, widthPx, heightPx);
}

void TQtPlotCanvas::usePen(const TCanvasPen& pen) {
  // Square caps cover both end points, as the core expects of a line.
  QPen p(qtColour(pen.colour), std::max(1, pen.widthPx), Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
  FPainter.setPen(p);
  FPainter.setBrush(Qt::NoBrush);
}

void TQtPlotCanvas::fillRect(int left, int top, int right, int bottom, TCanvasColour colour) {
  FPainter.fillRect(QRect(left, top, right - left, bottom - top), qtColour(colour));
}

void TQtPlotCanvas::line(TCanvasPoint from, TCanvasPoint to, const TCanvasPen& pen) {
  usePen(pen);
  FPainter.drawLine(from.x, from.y, to.x, to.y);
}

void TQtPlotCanvas::polyline(const std::vector<TCanvasPoint>& points, const TCanvasPen& pen) {
  if (points.empty()) return;
  usePen(pen);
  if (points.size() == 1) {
    FPainter.drawPoint(points[0].x, points[0].y);
    return;
  }
  FPainter.drawPolyline(polygonOf(points));
}

void TQtPlotCanvas::rectangle(int left, int top, int right, int bottom, const TCanvasPen& pen) {
  usePen(pen);
  FPainter.drawPolyline(polygonOf({{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}}));
}

void TQtPlotCanvas::ellipse(int left, int top, int right, int bottom, const TCanvasPen& pen) {
  usePen(pen);
  FPainter.drawEllipse(QRect(left, top, right - left, bottom - top));
}

void TQtPlotCanvas::filledCircle(TCanvasPoint centre, int radiusPx, TCanvasColour colour) {
  FPainter.setPen(Qt::NoPen);
  FPainter.setBrush(qtColour(colour));
  // Dots are the one shape smoothed: a jagged disc of radius 5 looks like a
  // square.
  FPainter.setRenderHint(QPainter::Antialiasing, true);
  FPainter.drawEllipse(QPoint(centre.x, centre.y), radiusPx, radiusPx);
  FPainter.setRenderHint(QPainter::Antialiasing, false);
  FPainter.setBrush(Qt::NoBrush);
}

void TQtPlotCanvas::text(int x, int y, const std::string& text, const TCanvasFont& font) {
  const QFont f = qtFont(font);
  const QFontMetrics metrics(f);
  FPainter.setFont(f);
  FPainter.setPen(qtColour(font.colour));
  FPainter.drawText(x, y + metrics.ascent(), QString::fromStdString(text));
}

void TQtPlotCanvas::opaqueText(int x, int y, const std::string& text, const TCanvasFont& font,
                               TCanvasColour background) {
  const TTextExtent extent = textExtent(text, font);
  FPainter.fillRect(QRect(x, y, extent.widthPx, extent.heightPx), qtColour(background));
  this->text(x, y, text, font);
}

TTextExtent TQtPlotCanvas::textExtent(const std::string& text, const TCanvasFont& font) const {
  // The advance counts trailing spaces, which the read-out uses to cover a
  // longer earlier text.
  const QFontMetrics metrics(qtFont(font));
  return {metrics.horizontalAdvance(QString::fromStdString(text)), metrics.height()};
}

void TQtPlotCanvas::invertLine(TCanvasPoint from, TCanvasPoint to, int widthPx) {
  FPainter.save();
  FPainter.setCompositionMode(QPainter::RasterOp_NotDestination);
  usePen({0xFFFFFF, widthPx});
  FPainter.drawLine(from.x, from.y, to.x, to.y);
  FPainter.restore();
}

TQtImageCanvas::TQtImageCanvas(int widthPx, int heightPx)
    : FImage(std::max(1, widthPx), std::max(1, heightPx), QImage::Format_RGB32) {
  FImage.fill(Qt::black);
  FPainter = std::make_unique<QPainter>(&FImage);
  FCanvas = std::make_unique<TQtPlotCanvas>(*FPainter, FImage.width(), FImage.height());
}

TQtImageCanvas::~TQtImageCanvas() = default;

const QImage& TQtImageCanvas::image() {
  if (FPainter && FPainter->isActive()) FPainter->end();
  return FImage;
}

bool TQtImageCanvas::savePng(const std::string& path, std::string& message) {
  // Written beside the target and renamed over it, so a failed write never
  // leaves half a picture in place of the previous one.
  QSaveFile file(QString::fromStdString(path));
  if (file.open(QIODevice::WriteOnly) && image().save(&file, "PNG") && file.commit()) return true;
  message = "cannot write \"" + path + "\"";
  return false;
}

}  // namespace mirvale
