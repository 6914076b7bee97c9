// A GPIB library installed on the machine (linux-gpib's libgpib.so.0 by
// default, or any library that offers the same calls), loaded at run time
// by name with its entry points looked up by name, so that the program
// builds and runs without one. When the library or one of its entry points
// is missing the backend reports it and never calls into the library.
#pragma once

#include <memory>
#include <string>

#include "gpib/gpibLibrary.h"

namespace mirvale {

// Loads the library of that name at once. The name must be a bare file
// name; one that contains a path separator is refused as a missing library.
std::unique_ptr<TGPIBLibrary> createRuntimeGPIBLibrary(const std::string& libraryName);

}  // namespace mirvale
