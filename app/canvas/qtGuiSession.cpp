/*
 * Creates the Qt application object unless one exists; FApp stays null in that case, so another
 * owner's object is left alone. The platform variable is set first because Qt reads it during
 * construction.
 */
#include "canvas/qtGuiSession.h"

#include <QGuiApplication>
#include <cstdlib>

namespace mirvale {

namespace {

bool displayAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

TQtGuiSession::TQtGuiSession() {
  if (QGuiApplication::instance()) return;
  // A platform chosen by the user is kept.
  if (!displayAvailable() && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  FApp = std::make_unique<QGuiApplication>(FArgc, FArgv);
}

TQtGuiSession::~TQtGuiSession() = default;

}  // namespace mirvale
