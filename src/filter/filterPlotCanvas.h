// The pictures of the receiver's FIR filter as plain data, and the small
// drawing surface they are replayed onto. The core decides every position
// and colour; the window's adapter only turns the calls into pixels and
// measures text with its own font, which is why a text carries an anchor
// instead of a top-left corner computed here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirvale {

struct TPlotColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const TPlotColour&, const TPlotColour&) = default;
};

// The colours of the filter page.
inline constexpr TPlotColour kPlotBlack{0x00, 0x00, 0x00};
inline constexpr TPlotColour kPlotGrey{0x55, 0x55, 0x55};
inline constexpr TPlotColour kPlotLime{0x00, 0xFF, 0x00};
inline constexpr TPlotColour kPlotAqua{0x00, 0xFF, 0xFF};
// The designed response: a soft red that stays readable on black.
inline constexpr TPlotColour kPlotDesignedRed{0xEE, 0x55, 0x55};

struct TPlotPoint {
  int x = 0;
  int y = 0;

  friend bool operator==(const TPlotPoint&, const TPlotPoint&) = default;
};

// Which point of the text's box sits at the given position.
enum class THorizontalAnchor { left, centre, right };
enum class TVerticalAnchor { top, middle, bottom };

enum class TPlotItemKind {
  fill,      // the whole area in `colour`
  polyline,  // `points` joined in order, one pixel wide, in `colour`
  text,      // `text` at points[0] in `colour`, placed by the anchors
};

// One drawing step. Items are drawn in list order, so a later item lies
// over an earlier one.
struct TPlotItem {
  TPlotItemKind kind = TPlotItemKind::polyline;
  TPlotColour colour;
  std::vector<TPlotPoint> points;
  std::string text;
  THorizontalAnchor horizontal = THorizontalAnchor::left;
  TVerticalAnchor vertical = TVerticalAnchor::top;
};

// A whole picture for an area of widthPx × heightPx pixels, origin at the
// top-left corner, y growing downwards. An empty item list means the area
// is left as it is.
struct TFilterPlot {
  int widthPx = 0;
  int heightPx = 0;
  std::vector<TPlotItem> items;
};

// The drawing surface a picture is replayed onto; the window adapts its
// paint boxes to it.
class TFilterPlotCanvas {
 public:
  virtual ~TFilterPlotCanvas() = default;

  virtual int widthPx() const = 0;
  virtual int heightPx() const = 0;

  virtual void fill(TPlotColour colour) = 0;
  virtual void setPen(TPlotColour colour) = 0;
  virtual void moveTo(int x, int y) = 0;
  // A line from the pen position to (x, y), both ends included; the pen
  // then stands at (x, y).
  virtual void lineTo(int x, int y) = 0;
  virtual void textOut(int x, int y, const std::string& text, TPlotColour colour,
                       THorizontalAnchor horizontal, TVerticalAnchor vertical) = 0;
};

// Replays every item of the picture in order. A polyline of one point is a
// single dot (a line from the point to itself).
void drawFilterPlot(const TFilterPlot& plot, TFilterPlotCanvas& canvas);

}  // namespace mirvale
