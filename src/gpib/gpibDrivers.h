// Choosing the GPIB backend by name at run time. Both backends are always
// built; the name comes from nmr.ini ([GPIB] device, default the library
// loaded at run time) or from --gpib-device NAME.
#pragma once

#include <memory>
#include <string>

#include "gpib/gpibLibrary.h"
#include "gpib/gpibSettings.h"

namespace mirvale {

// Creates the backend of that name (compared without regard to case); the
// real one loads settings.libraryName at once, and whether that worked is
// its loadResult(). An unknown name gives null and says why in `error`.
std::unique_ptr<TGPIBLibrary> createGPIBLibrary(const TGPIBSettings& settings, std::string& error);

}  // namespace mirvale
