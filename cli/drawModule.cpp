// The drawing library of mirvale: the Qt image canvas behind
// writePngPicture.
#include "canvas/qtGuiSession.h"
#include "canvas/qtPlotCanvas.h"
#include "pictureFile.h"

extern "C" bool mirvaleDrawPng(int widthPx, int heightPx, const std::string& png,
                               const std::function<void(mirvale::TPlotCanvas&)>& paint, std::string& message) {
  mirvale::TQtGuiSession gui;
  mirvale::TQtImageCanvas picture(widthPx, heightPx);
  paint(picture.canvas());
  return picture.savePng(png, message);
}
