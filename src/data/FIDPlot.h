// The picture of a data set: one record drawn as traces against time or
// frequency (the normal plot) or as imaginary against real (the polar
// plot), and the vertical cursor with its read-out above the plot. Both the
// acquisition plot and the processing plot are drawn here, from the display
// fields the data set carries (margins, shown range, scale mode, colours,
// fonts).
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

namespace mirvale {

// The start and end dots of the polar plot.
inline constexpr TCanvasColour kPolarStartColour = canvasColour(0x00, 0xFF, 0x00);  // lime
inline constexpr TCanvasColour kPolarEndColour = canvasColour(0xFF, 0x00, 0x00);    // red
inline constexpr int kPolarDotRadiusPx = 5;

// Draws record k over the whole canvas: the polar plot when plotMode is
// pmPolar, the normal plot otherwise. In data-scale and receiver-scale mode
// the scale used is stored in plotScale. Nothing is drawn when the set holds
// no record k. A repaint removes any cursor line from the picture; cursorOn
// is left as it was.
void draw(TFID_2D& data, TPlotCanvas& canvas, std::uint32_t k);

// Draws the cursor line at xPointLeft and the read-out, after a redraw.
// Nothing unless the set holds records, the plot is normal and cursorOn is
// set.
void drawCursor(TFID_2D& data, TPlotCanvas& canvas);

// Moves the cursor after a click, by inverting pixels: the old line is
// inverted back and the new one inverted in, so the traces under it come
// back without a redraw. A click on the column where the cursor stands
// switches it off. Same conditions as drawCursor.
void overWriteCursor(TFID_2D& data, TPlotCanvas& canvas);

// A left click at pixel column xPx of a normal plot: puts the cursor on the
// point under the click (xini left of the frame, xfin right of it), switches
// it on if it was off, moves it, and keeps the point as the previous click
// for the next distance read-out.
void placeCursor(TFID_2D& data, TPlotCanvas& canvas, int xPx);

// Frequency-axis units per kHz of offset from the carrier: 1 for kHz, or
// 1000 / (the frequency of 0 ppm, MHz) for ppm (ppmScale.h); a set without
// a carrier frequency stays in kHz. The axis, the cursor read-out and
// "Return values" all use it, with frequencyAxisOrigin.
double frequencyUnitPerKHz(const TFID_2D& data);
// The axis value of the carrier: its shift in ppm, 0 in kHz. A point at
// offsetKHz from the carrier shows origin + perKHz x offsetKHz.
double frequencyAxisOrigin(const TFID_2D& data);
// "kHz" or "ppm", the unit of frequencyUnitPerKHz.
const char* frequencyUnitName(const TFID_2D& data);

// The point index under pixel column xPx of an area widthPx wide.
std::uint32_t cursorPointAt(const TFID_2D& data, int widthPx, int xPx);
// The pixel column of point p, kept within the frame.
int cursorColumn(const TFID_2D& data, int widthPx, std::uint32_t p);

// The values of every record at the previous click, one line per record:
// real, imaginary, absolute value and phase in degrees, each with five
// significant digits, separated by single spaces.
std::vector<std::string> valuesAcrossArray(const TFID_2D& data);
// The same at point `point`.
std::vector<std::string> valuesAcrossArray(const TFID_2D& data, std::uint32_t point);

}  // namespace mirvale
