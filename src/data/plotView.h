// How one plot shows a data set: its style, the frame's margins, the
// points shown, the scale, the vertical offset, the cursor and the FID
// shown. The acquisition plot and the process plot each own one view; the
// data sets they draw hold signals only, so a set can be replaced, shared
// with a worker or drawn by two plots without carrying either plot's
// choices along.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/FIDUnit.h"

namespace mirvale {

// Both plots' scale buttons and vertical offset bars.
// One step of the scale buttons "+" or "-".
constexpr float kScaleStep = 1.2f;
// The scroll bar's range; its centre puts the zero line mid-plot.
constexpr int kOffsetBarMax = 1000;
constexpr int kOffsetBarCentre = 500;


enum class TplotMode : std::uint8_t { pmNormal, pmPolar };
// How the plot draws points.
enum class FpenStyle : std::uint8_t { line, circle };

// The channels the plot draws: bit 0 real, bit 1 imaginary, bit 2 magnitude.
struct TPlotFIDOption {
  std::uint8_t bits = 0;

  static constexpr TPlotFIDOption all() { return TPlotFIDOption{7}; }
  static constexpr std::uint8_t bitOf(TFIDPart p) { return static_cast<std::uint8_t>(1u << static_cast<int>(p)); }
  constexpr bool contains(TFIDPart p) const { return (bits & bitOf(p)) != 0; }
  constexpr void include(TFIDPart p) { bits = static_cast<std::uint8_t>(bits | bitOf(p)); }
  constexpr void exclude(TFIDPart p) { bits = static_cast<std::uint8_t>(bits & ~bitOf(p)); }
  friend constexpr bool operator==(TPlotFIDOption, TPlotFIDOption) = default;
};

// The look of a plot, as the style settings and nmr.ini keep it. Colours
// have red in the lowest byte, green in the next and blue in the third;
// font styles are bit sets (bit 0 bold, 1 italic, 2 underline, 3
// strike-out). The defaults are those of the acquisition plot.
struct TPlotStyle {
  std::uint32_t backgroundColor = 0;        // black
  std::uint32_t realColor = 255;            // red
  std::uint32_t imagColor = 65280;          // lime
  std::uint32_t absColor = 65535;           // yellow
  std::uint32_t polarPlotColor = 16776960;  // aqua
  std::uint32_t cursorColor = 16777215;     // white
  std::int32_t axisWidth = 1;
  std::uint32_t axisColor = 5592405;  // grey, 85 in each component
  std::int32_t penWidth = 2;
  // Kept for nmr.ini; the cursor is always drawn one pixel wide.
  std::int32_t cursorPenWidth = 2;
  std::string canvasFontName = "Tahoma";
  std::int32_t canvasFontSize = 8;
  std::uint32_t canvasFontColor = 16776960;  // aqua
  std::uint8_t canvasFontStyle = 0;
  std::string axisFontName = "Tahoma";
  std::int32_t axisFontSize = 11;
  std::uint32_t axisFontColor = 16776960;  // aqua
  std::uint8_t axisFontStyle = 0;
};

class TPlotView {
 public:
  // Takes the style; the bottom margin leaves 5 pixels per point of the
  // axis font's size for the axis labels.
  void setStyle(const TPlotStyle& s);

  // The shown range within a set of al points. setXini keeps at least one
  // point of range before xfin and at most al - 2; setXfin keeps xfin
  // after xini and at most al - 1; both set xRange = xfin - xini.
  void setXini(std::uint32_t x, std::uint32_t al);
  void setXfin(std::uint32_t x, std::uint32_t al);
  // The whole of a set of al points.
  void showAll(std::uint32_t al);
  std::int32_t xRange() const { return FxRange; }
  // The range bars of a set of al points (al of 2 or more): the start bar
  // moved to p while the end bar stands at `end`, or the end bar moved to p
  // while the start bar stands at `start`. The start stays before the end;
  // with a fixed range the range keeps its width and may not run past the
  // last point, and the other bar follows. Gives where both bars stand then.
  struct TRangeBars {
    int start = 0;
    int end = 0;
  };
  TRangeBars startBarMoved(int p, int end, bool fixedRange, std::uint32_t al);
  TRangeBars endBarMoved(int p, int start, bool fixedRange, std::uint32_t al);
  // Zoom and pan within a set of al points; each keeps at least one point
  // of range and stays inside the set. zoomTo shows the points a .. b (in
  // either order); zoomAbout narrows (factor < 1) or widens the range
  // about `point`, which keeps its place in the frame; panBy moves the
  // range by `points` (negative: towards the start) and stops at either
  // end.
  void zoomTo(std::uint32_t a, std::uint32_t b, std::uint32_t al);
  void zoomAbout(std::uint32_t point, double factor, std::uint32_t al);
  void panBy(std::int64_t points, std::uint32_t al);
  // Limits the vertical offset to -0.5 .. 0.5.
  void setVoffset(float v);

  // A new data set in the plot: the cursor and the previous click are
  // forgotten, and the shown FID, the range and the cursor point are
  // brought inside the set (the whole set when the range lay beyond it).
  void dataReplaced(const TFID_2D& set);
  // The same without forgetting the cursor: after the set changed in
  // place (an operation, an appended FID).
  void fitTo(const TFID_2D& set);

  TPlotStyle style;
  // Margins of the frame, pixels.
  std::uint16_t lMargin = 20;
  std::uint16_t rMargin = 20;
  std::uint16_t tMargin = 45;
  std::uint16_t bMargin = 45;
  // First and last point shown.
  std::uint32_t xini = 0;
  std::uint32_t xfin = 0;
  // Vertical shift of the zero line as a fraction of the plot height.
  float vOffset = 0;
  bool autoscale = true;
  bool receiverScale = false;
  // Pixels per data unit (written by the data and receiver scales), and
  // the vertical offset in data units.
  float plotScale = 1.0f;
  float plotOffset = 0.0f;
  TPlotFIDOption plotOption = TPlotFIDOption::all();
  TplotMode plotMode = TplotMode::pmNormal;
  // Spectra are shown against the offset from the carrier in ppm of sf1
  // instead of kHz (while sf1 is above 0).
  bool ppmAxis = false;
  // The bit lines of a time signal also carry their values in receiver
  // units at the left edge of the frame.
  bool amplitudeAxis = false;
  // Every FID of an arrayed set drawn, one above the other (the first at
  // the bottom), as a T1 or nutation series is shown.
  bool stacked = false;
  // A spectrum shows its FID's phase pivot as a vertical line.
  bool showPivot = false;
  FpenStyle penStyle = FpenStyle::line;

  // Marks over a spectrum: peaks (a tick above the point with its label,
  // the shift in ppm) and integral regions (the running integral of the
  // real part over the region, drawn as a curve, with its label), points
  // fractional.
  struct TPeakMark {
    double point = 0;
    std::string label;
  };
  struct TIntegralMark {
    double from = 0;
    double to = 0;
    std::string label;
  };
  std::vector<TPeakMark> peakMarks;
  std::vector<TIntegralMark> integralMarks;

  // The FID shown and read out.
  std::uint32_t currentFID = 0;

  // The cursor: whether it is on, whether no line of it is on the screen,
  // the point under it, the point of the previous click, the pixel column
  // of the last click and the column of the line now on the screen.
  bool cursorOn = false;
  bool cursorWasOff = false;
  std::uint32_t xPointLeft = 0;
  std::uint32_t latestClickedXPosition = 0;
  std::uint16_t cursorX = 0;
  std::int32_t oldx = 0;
  // The point of the last click, which the next click's distance is
  // measured from.
  std::uint32_t lastClickPoint = 0;

 private:
  std::int32_t FxRange = 0;
};

}  // namespace mirvale
