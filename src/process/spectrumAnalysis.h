// What can be read off a spectrum: its largest line, its peaks and the
// integrals of regions, as plain data for the command line, the window and
// scripts. Positions are fractional point indices of the spectrum; the
// frequency scale is that of ppmScale.h.
#pragma once

#include <cstdint>

#include "data/FIDUnit.h"

namespace mirvale {

// The (fractional) point of the largest magnitude of `f`: the top of the
// parabola through it and its two neighbours.
double largestLinePoint(const TFID& f);

}  // namespace mirvale
