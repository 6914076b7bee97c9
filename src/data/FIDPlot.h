// The picture of a data set: one record drawn as traces against time or
// frequency (the normal plot) or as imaginary against real (the polar
// plot), and the vertical cursor with its read-out above the plot. Both the
// acquisition plot and the processing plot are drawn here: each from its
// own view (margins, shown range, scale mode, style, cursor), of a data set
// that the drawing only reads.
//
// Every routine draws onto an abstract canvas, so the same pixels reach the
// window and a PNG file. Pixel arithmetic is integer, and every rounding is
// to the nearest integer with halves to even.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/plotCanvas.h"
#include "data/FIDUnit.h"
#include "data/plotView.h"

namespace mirvale {

// The start and end dots of the polar plot.
inline constexpr TCanvasColour kPolarStartColour = canvasColour(0x00, 0xFF, 0x00);  // lime
inline constexpr TCanvasColour kPolarEndColour = canvasColour(0xFF, 0x00, 0x00);    // red
inline constexpr int kPolarDotRadiusPx = 5;

// Draws record k over the whole canvas: the polar plot when plotMode is
// pmPolar, the normal plot otherwise. In data-scale and receiver-scale mode
// the scale used is stored in plotScale. Nothing is drawn when the set holds
// no record k; otherwise k becomes the view's currentFID, the record the
// read-out reports. A repaint removes any cursor line from the picture;
// cursorOn is left as it was.
void draw(TPlotView& view, const TFID_2D& data, TPlotCanvas& canvas, std::uint32_t k);

// Draws the cursor line at xPointLeft and the read-out, after a redraw.
// Nothing unless the set holds records, the plot is normal and cursorOn is
// set.
void drawCursor(TPlotView& view, const TFID_2D& data, TPlotCanvas& canvas);

// Moves the cursor after a click, by inverting pixels: the old line is
// inverted back and the new one inverted in, so the traces under it come
// back without a redraw. A click on the column where the cursor stands
// switches it off. Same conditions as drawCursor.
void overWriteCursor(TPlotView& view, const TFID_2D& data, TPlotCanvas& canvas);

// A left click at pixel column xPx of a normal plot: puts the cursor on the
// point under the click (xini left of the frame, xfin right of it), switches
// it on if it was off, moves it, and keeps the point as the previous click
// for the next distance read-out.
void placeCursor(TPlotView& view, const TFID_2D& data, TPlotCanvas& canvas, int xPx);

// A left click on a plot: the point under it and the point of the click
// before, for the read-outs.
struct TPlotClick {
  bool placed = false;  // false: no data or a polar plot, nothing changed
  std::uint32_t point = 0;
  std::uint32_t previous = 0;
};
// A left click at pixel column xPx of a plot widthPx wide, for the picture
// to be drawn again: the cursor goes to the point under the click and
// measures from the click before, or goes off when the click is on the
// column where it stands.
TPlotClick clickCursor(TPlotView& view, const TFID_2D& data, int xPx, int widthPx);

// The range tools of a normal plot widthPx wide showing a set of al points,
// in the pixels of the mouse: the points under columns x0 .. x1 (a box
// drawn with the mouse); a zoom about the point under column x, in
// (steps > 0, each step a factor kWheelZoomStep) or out; the range dragged
// by dxPx pixels (the traces follow the mouse); a step of a tenth of the
// range towards the end (direction > 0) or the start. Each gives whether
// the shown range changed.
inline constexpr double kWheelZoomStep = 0.8;
bool zoomToColumns(TPlotView& view, std::uint32_t al, int x0Px, int x1Px, int widthPx);
bool zoomAboutColumn(TPlotView& view, std::uint32_t al, int xPx, int widthPx, int steps);
bool dragRange(TPlotView& view, std::uint32_t al, int dxPx, int widthPx);
bool stepRange(TPlotView& view, std::uint32_t al, int direction);
bool showWholeRange(TPlotView& view, std::uint32_t al);

// Frequency-axis units per kHz of offset from the carrier: 1 for kHz, or
// 1000 / (the frequency of 0 ppm, MHz) for ppm (ppmScale.h); a set without
// a carrier frequency stays in kHz. The axis, the cursor read-out and
// "Return values" all use it, with frequencyAxisOrigin.
double frequencyUnitPerKHz(const TPlotView& view, const TFID_2D& data);
// The axis value of the carrier: its shift in ppm, 0 in kHz. A point at
// offsetKHz from the carrier shows origin + perKHz x offsetKHz.
double frequencyAxisOrigin(const TPlotView& view, const TFID_2D& data);
// "kHz" or "ppm", the unit of frequencyUnitPerKHz.
const char* frequencyUnitName(const TPlotView& view, const TFID_2D& data);

// The point index under pixel column xPx of an area widthPx wide, for a
// set of al points.
std::uint32_t cursorPointAt(const TPlotView& view, std::uint32_t al, int widthPx, int xPx);
// The pixel column of point p, kept within the frame.
int cursorColumn(const TPlotView& view, std::uint32_t al, int widthPx, std::uint32_t p);

// The values of every record at the previous click, one line per record:
// real, imaginary, absolute value and phase in degrees, each with five
// significant digits, separated by single spaces.
std::vector<std::string> valuesAcrossArray(const TPlotView& view, const TFID_2D& data);
// The same at point `point`.
std::vector<std::string> valuesAcrossArray(const TFID_2D& data, std::uint32_t point);

}  // namespace mirvale
