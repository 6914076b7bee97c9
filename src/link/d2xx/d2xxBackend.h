// FTDI's own driver library, when the user has installed it. It is loaded
// at run time by its system name and its entry points are looked up by
// name, so the program builds and runs without it; when it is absent the
// backend says so and lists no devices.
#pragma once

#include <memory>

#include "link/usbDriver.h"

namespace mirvale {

std::unique_ptr<TUSBDriver> createD2xxDriver();

}  // namespace mirvale
