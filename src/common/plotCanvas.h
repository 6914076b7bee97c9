// The drawing surface of every picture the program shows: the data plots
// and the filter page draw onto it, and the window (or a PNG writer) adapts
// it to its toolkit. The core decides every pixel position and colour; an
// adapter only turns the calls into pixels and measures text in its font.
//
// Coordinates are pixels of an area of widthPx × heightPx, origin at the
// top-left corner, y growing downwards. Drawing outside the area is cut off
// by the adapter; the drawing routines keep their own geometry inside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirvale {

// A colour as the style record and nmr.ini hold it: red in the lowest byte,
// green in the next, blue in the third (0x00BBGGRR).
using TCanvasColour = std::uint32_t;

constexpr TCanvasColour canvasColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<TCanvasColour>(red) | static_cast<TCanvasColour>(green) << 8 |
         static_cast<TCanvasColour>(blue) << 16;
}
constexpr std::uint8_t redOf(TCanvasColour c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t greenOf(TCanvasColour c) { return static_cast<std::uint8_t>(c >> 8 & 0xFF); }
constexpr std::uint8_t blueOf(TCanvasColour c) { return static_cast<std::uint8_t>(c >> 16 & 0xFF); }

struct TCanvasPoint {
  int x = 0;
  int y = 0;

  friend bool operator==(const TCanvasPoint&, const TCanvasPoint&) = default;
};

struct TCanvasPen {
  TCanvasColour colour = 0;
  int widthPx = 1;

  friend bool operator==(const TCanvasPen&, const TCanvasPen&) = default;
};

// Font style bits as the style record keeps them.
inline constexpr std::uint8_t kFontBold = 1;
inline constexpr std::uint8_t kFontItalic = 2;
inline constexpr std::uint8_t kFontUnderline = 4;
inline constexpr std::uint8_t kFontStrikeOut = 8;

struct TCanvasFont {
  std::string name;
  std::uint8_t style = 0;
  // Points at 96 pixels per inch, the screen the layout was made for: an
  // 8-point text is about 11 pixels high.
  int sizePt = 8;
  TCanvasColour colour = 0;

  friend bool operator==(const TCanvasFont&, const TCanvasFont&) = default;
};

struct TTextExtent {
  int widthPx = 0;
  int heightPx = 0;
};

class TPlotCanvas {
 public:
  virtual ~TPlotCanvas() = default;

  virtual int widthPx() const = 0;
  virtual int heightPx() const = 0;

  // Every pixel of left … right − 1, top … bottom − 1 in `colour`.
  virtual void fillRect(int left, int top, int right, int bottom, TCanvasColour colour) = 0;
  // A line with both end points drawn.
  virtual void line(TCanvasPoint from, TCanvasPoint to, const TCanvasPen& pen) = 0;
  // The points joined in order; a single point is a dot.
  virtual void polyline(const std::vector<TCanvasPoint>& points, const TCanvasPen& pen) = 0;
  // The outline through the four corners (left, top) and (right, bottom).
  virtual void rectangle(int left, int top, int right, int bottom, const TCanvasPen& pen) = 0;
  // The outline of the ellipse inscribed in the box (left, top) … (right, bottom).
  virtual void ellipse(int left, int top, int right, int bottom, const TCanvasPen& pen) = 0;
  virtual void filledCircle(TCanvasPoint centre, int radiusPx, TCanvasColour colour) = 0;
  // Text with its top-left corner at (x, y), in the font's colour. An opaque
  // text paints its box in `background` first, so that it covers what was
  // written there before.
  virtual void text(int x, int y, const std::string& text, const TCanvasFont& font) = 0;
  virtual void opaqueText(int x, int y, const std::string& text, const TCanvasFont& font,
                          TCanvasColour background) = 0;
  virtual TTextExtent textExtent(const std::string& text, const TCanvasFont& font) const = 0;
  // Inverts every pixel the line would cover, so that inverting the same
  // line again restores the picture exactly: the cursor moves this way
  // without a redraw of the traces.
  virtual void invertLine(TCanvasPoint from, TCanvasPoint to, int widthPx) = 0;

  void fill(TCanvasColour colour) { fillRect(0, 0, widthPx(), heightPx(), colour); }
};

}  // namespace mirvale
