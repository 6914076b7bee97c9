// Choosing the GPIB backend by name at run time. Both backends are always
// built; the name comes from nmr.ini ([GPIB] device, default the library
// loaded at run time) or from --gpib-device NAME.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gpib/gpibLibrary.h"
#include "gpib/gpibSettings.h"

namespace mirvale {

// One GPIB backend as the program offers it: the name it is chosen by,
// what it is (for the help texts) and how it is made. The virtual
// instrument is registered exactly like the real library.
struct TGPIBBackend {
  const char* name;
  const char* description;
  std::unique_ptr<TGPIBLibrary> (*create)(const TGPIBSettings& settings);
};

// Every backend, the default first: the one table the option parsers, the
// help, the error texts and nmr.ini's check read.
const std::vector<TGPIBBackend>& gpibBackends();
// The names a backend is chosen by, the default first.
const std::vector<std::string>& gpibDriverNames();
// Whether a backend has that name (compared without regard to case).
bool isGPIBBackend(const std::string& name);
// "library or sim".
std::string gpibBackendChoices();
// "library (the GPIB library loaded at run time) or sim (...)".
std::string gpibBackendDescriptions();
// "unknown GPIB device "NAME" (choose library or sim)".
std::string unknownGPIBDevice(const std::string& name);

// Creates the backend of that name (compared without regard to case); the
// real one loads settings.libraryName at once, and whether that worked is
// its loadResult(). An unknown name gives null and says why in `error`.
std::unique_ptr<TGPIBLibrary> createGPIBLibrary(const TGPIBSettings& settings, std::string& error);

}  // namespace mirvale
