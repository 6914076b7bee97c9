#include "pictureFile.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

// Defined only where the drawing code is linked into the program.
extern "C" bool mirvaleDrawPng(int, int, const std::string&, const std::function<void(mirvale::TPlotCanvas&)>&,
                               std::string&) __attribute__((weak));

namespace mirvale {
namespace {

using TDrawPng = decltype(&mirvaleDrawPng);

// The drawing library: beside the program in the build tree, else where
// the installation puts it relative to the program's folder.
TDrawPng openDrawingLibrary(std::string& message) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  const fs::path folder = error ? fs::path(".") : program.parent_path();
  const std::vector<fs::path> places = {folder / MIRVALE_DRAW_LIBRARY_NAME,
                                        folder / MIRVALE_DRAW_LIBRARY_FROM_BINDIR / MIRVALE_DRAW_LIBRARY_NAME};
  std::string why;
  for (const fs::path& place : places) {
    if (!fs::exists(place, error)) continue;
    void* library = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* text = dlerror();
      why = text ? text : place.string();
      continue;
    }
    // Kept open for the life of the program: Qt's objects outlive a call.
    if (auto draw = reinterpret_cast<TDrawPng>(dlsym(library, "mirvaleDrawPng"))) return draw;
    why = place.string() + " has no drawing entry";
  }
  message = "The drawing library " + places.back().lexically_normal().string() + " could not be loaded" +
            (why.empty() ? std::string(": it is not installed") : ": " + why);
  return nullptr;
}

}  // namespace

bool writePngPicture(int widthPx, int heightPx, const std::string& png,
                     const std::function<void(TPlotCanvas&)>& paint, std::string& message) {
  static std::string openMessage;
  static const TDrawPng draw = mirvaleDrawPng ? &mirvaleDrawPng : openDrawingLibrary(openMessage);
  if (!draw) {
    message = openMessage;
    return false;
  }
  return draw(widthPx, heightPx, png, paint, message);
}

}  // namespace mirvale
