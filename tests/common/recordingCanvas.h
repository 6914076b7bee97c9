// A canvas that keeps every call instead of drawing, so that tests check
// the geometry of a picture call by call. Text is measured as 6 pixels per
// character (or as many as the test asks for) and 13 pixels high, whatever
// the font.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/plotCanvas.h"

namespace mirvale {

// Readable points and pens in test failures.
inline void PrintTo(const TCanvasPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const TCanvasPen& p, std::ostream* os) { *os << "pen " << p.colour << " width " << p.widthPx; }

}  // namespace mirvale

namespace mirvale::testing {

enum class TCallKind { fillRect, line, polyline, rectangle, ellipse, filledCircle, text, opaqueText, invertLine };

struct TCanvasCall {
  TCallKind kind = TCallKind::line;
  // line, invertLine: the two ends; polyline: every point; rectangle,
  // ellipse, fillRect: the two corners; filledCircle, texts: one point.
  std::vector<TCanvasPoint> points;
  TCanvasPen pen;       // line, polyline, rectangle, ellipse; invertLine: width only
  TCanvasColour colour = 0;  // fillRect, filledCircle; opaqueText: background
  int radiusPx = 0;
  std::string text;
  TCanvasFont font;
};

class TRecordingCanvas : public TPlotCanvas {
 public:
  static constexpr int kCharWidthPx = 6;
  static constexpr int kTextHeightPx = 13;

  TRecordingCanvas(int w, int h, int charWidthPx = kCharWidthPx) : FW(w), FH(h), FCharWidthPx(charWidthPx) {}

  // The height every text measures; a canvas with a larger screen font
  // sets more.
  int textHeightPx = kTextHeightPx;

  int widthPx() const override { return FW; }
  int heightPx() const override { return FH; }

  void fillRect(int left, int top, int right, int bottom, TCanvasColour colour) override {
    record(TCallKind::fillRect, {{left, top}, {right, bottom}}).colour = colour;
  }
  void line(TCanvasPoint from, TCanvasPoint to, const TCanvasPen& pen) override {
    record(TCallKind::line, {from, to}).pen = pen;
  }
  void polyline(const std::vector<TCanvasPoint>& points, const TCanvasPen& pen) override {
    record(TCallKind::polyline, points).pen = pen;
  }
  void rectangle(int left, int top, int right, int bottom, const TCanvasPen& pen) override {
    record(TCallKind::rectangle, {{left, top}, {right, bottom}}).pen = pen;
  }
  void ellipse(int left, int top, int right, int bottom, const TCanvasPen& pen) override {
    record(TCallKind::ellipse, {{left, top}, {right, bottom}}).pen = pen;
  }
  void filledCircle(TCanvasPoint centre, int radiusPx, TCanvasColour colour) override {
    TCanvasCall& c = record(TCallKind::filledCircle, {centre});
    c.colour = colour;
    c.radiusPx = radiusPx;
  }
  void text(int x, int y, const std::string& text, const TCanvasFont& font) override {
    TCanvasCall& c = record(TCallKind::text, {{x, y}});
    c.text = text;
    c.font = font;
  }
  void opaqueText(int x, int y, const std::string& text, const TCanvasFont& font,
                  TCanvasColour background) override {
    TCanvasCall& c = record(TCallKind::opaqueText, {{x, y}});
    c.text = text;
    c.font = font;
    c.colour = background;
  }
  TTextExtent textExtent(const std::string& text, const TCanvasFont&) const override {
    return {static_cast<int>(text.size()) * FCharWidthPx, textHeightPx};
  }
  void invertLine(TCanvasPoint from, TCanvasPoint to, int widthPx) override {
    record(TCallKind::invertLine, {from, to}).pen.widthPx = widthPx;
  }

  std::vector<const TCanvasCall*> ofKind(TCallKind kind) const {
    std::vector<const TCanvasCall*> found;
    for (const TCanvasCall& c : calls)
      if (c.kind == kind) found.push_back(&c);
    return found;
  }
  // The first text (plain or opaque) that is exactly `s`; null if none.
  const TCanvasCall* findText(const std::string& s) const {
    for (const TCanvasCall& c : calls)
      if ((c.kind == TCallKind::text || c.kind == TCallKind::opaqueText) && c.text == s) return &c;
    return nullptr;
  }
  // The texts (plain or opaque) whose measured box is not wholly inside
  // the area, each as "text" at (x, y).
  std::vector<std::string> textsOutside() const {
    std::vector<std::string> outside;
    for (const TCanvasCall& c : calls) {
      if (c.kind != TCallKind::text && c.kind != TCallKind::opaqueText) continue;
      const TTextExtent e = textExtent(c.text, c.font);
      const TCanvasPoint p = c.points[0];
      if (p.x < 0 || p.y < 0 || p.x + e.widthPx > FW || p.y + e.heightPx > FH) {
        outside.push_back("\"" + c.text + "\" at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
      }
    }
    return outside;
  }
  // Every point of every drawn item other than fills, for bounds checks.
  std::vector<TCanvasPoint> allPoints() const {
    std::vector<TCanvasPoint> points;
    for (const TCanvasCall& c : calls)
      if (c.kind != TCallKind::fillRect) points.insert(points.end(), c.points.begin(), c.points.end());
    return points;
  }

  std::vector<TCanvasCall> calls;

 private:
  TCanvasCall& record(TCallKind kind, std::vector<TCanvasPoint> points) {
    TCanvasCall& c = calls.emplace_back();
    c.kind = kind;
    c.points = std::move(points);
    return c;
  }

  int FW;
  int FH;
  int FCharWidthPx;
};

}  // namespace mirvale::testing
