// PNG pictures for mirvale plot and mirvale filter. The pictures are drawn
// through Qt, which takes a few dozen shared libraries (fonts, X11, GL,
// ICU) to start: they live in a small drawing library of their own that is
// opened only when a picture is written, so that every other command
// starts without them.
#pragma once

#include <functional>
#include <string>

#include "common/plotCanvas.h"

namespace mirvale {

// Paints a picture of widthPx x heightPx through `paint` and writes it to
// `png`; false with the reason in `message` when the drawing library is
// missing or the file cannot be written.
bool writePngPicture(int widthPx, int heightPx, const std::string& png,
                     const std::function<void(TPlotCanvas&)>& paint, std::string& message);

}  // namespace mirvale

// The drawing library's entry, found by name when the library is opened.
// A program that links the drawing code itself (the tests) uses it as it is.
extern "C" bool mirvaleDrawPng(int widthPx, int heightPx, const std::string& png,
                               const std::function<void(mirvale::TPlotCanvas&)>& paint, std::string& message);
