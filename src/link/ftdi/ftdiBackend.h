// The real bridge through libftdi1. Each FTDI chip with several channels
// (an FT2232 has two) appears as one device per channel, channel A first,
// with the description the chip reports followed by " A", " B", ... as
// FTDI's own driver lists them, so descriptions written into nmr setups for
// that driver still match.
#pragma once

#include <memory>

#include "link/usbDriver.h"

namespace mirvale {

std::unique_ptr<TUSBDriver> createFtdiDriver();

}  // namespace mirvale
