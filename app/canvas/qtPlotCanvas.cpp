#include "canvas/qtPlotCanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPen>
#include <QLine>
#include <QPolygon>
#include <QVector>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>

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
  // A clip costs the rasteriser a detour on every fill; the area needs one
  // only when the device is larger.
  const QPaintDevice* device = FPainter.device();
  if (!device || device->width() > widthPx || device->height() > heightPx) FPainter.setClipRect(0, 0, widthPx, heightPx);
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
  // A long trace has many points in each pixel column (the minimum and
  // maximum of each step). It is drawn as its envelope: one vertical span
  // per column from the lowest to the highest point there, joined to the
  // span of the next column at the middle of the step between them. That
  // is one rectangle per column, so the cost is set by the width of the
  // plot, not by AL. Steps that jump over columns (a short record on a wide
  // plot) are drawn as lines.
  struct TSpan {
    int x, lo, hi, first, last;
  };
  std::vector<TSpan> spans;
  spans.reserve(std::min<std::size_t>(points.size(), static_cast<std::size_t>(FWidthPx) + 2));
  for (const TCanvasPoint& p : points) {
    if (!spans.empty() && spans.back().x == p.x) {
      TSpan& s = spans.back();
      s.lo = std::min(s.lo, p.y);
      s.hi = std::max(s.hi, p.y);
      s.last = p.y;
      continue;
    }
    spans.push_back({p.x, p.y, p.y, p.y, p.y});
  }
  QVector<QLine> jumps;
  for (std::size_t k = 0; k + 1 < spans.size(); ++k) {
    TSpan& a = spans[k];
    TSpan& b = spans[k + 1];
    if (std::abs(b.x - a.x) > 1) {
      jumps.append(QLine(a.x, a.last, b.x, b.first));
      continue;
    }
    const int mid = (a.last + b.first) / 2;
    a.lo = std::min(a.lo, mid);
    a.hi = std::max(a.hi, mid);
    b.lo = std::min(b.lo, mid);
    b.hi = std::max(b.hi, mid);
  }
  const int w = std::max(1, pen.widthPx);
  const QColor colour = qtColour(pen.colour);
  if (!jumps.isEmpty()) FPainter.drawLines(jumps);
  if (QImage* image = plainImage()) {
    // On an image the spans are written straight into its pixels: a dense
    // trace fills a band of many narrow rows, where the paint engine's cost
    // per row would outweigh the pixels themselves.
    const QRgb pixel = colour.rgb() | 0xFF000000u;
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    for (const TSpan& s : spans) {
      const int x0 = std::max(0, s.x - w / 2), x1 = std::min(image->width(), s.x - w / 2 + w);
      const int y0 = std::max(0, s.lo - w / 2), y1 = std::min(image->height(), s.hi - w / 2 + w);
      for (int y = y0; y < y1; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
        for (int x = x0; x < x1; ++x) row[x] = pixel;
      }
    }
    return;
  }
  QVector<QRect> rects;
  rects.reserve(static_cast<int>(spans.size()));
  for (const TSpan& s : spans) rects.append(QRect(s.x - w / 2, s.lo - w / 2, w, s.hi - s.lo + w));
  FPainter.setPen(Qt::NoPen);
  FPainter.setBrush(colour);
  FPainter.drawRects(rects);
  FPainter.setBrush(Qt::NoBrush);
}

QImage* TQtPlotCanvas::plainImage() const {
  QPaintDevice* device = FPainter.device();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format f = image->format();
  if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) return nullptr;
  // Anything that would change where or how a pixel lands goes through
  // the paint engine.
  if (FPainter.hasClipping() || !FPainter.worldTransform().isIdentity() ||
      FPainter.compositionMode() != QPainter::CompositionMode_SourceOver || image->devicePixelRatio() != 1.0)
    return nullptr;
  return image;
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
