// The FID form of a one-dimensional operation applied to every FID of a
// set, the FIDs of a big set shared out over a few threads. Each thread
// works with its own copy of the element, so the FID forms need not be
// safe to call at once on one element; afterwards the element takes the
// error and warning state as the plain loop over the FIDs in order would
// have left it (the copy that worked on the latest FIDs and changed the
// state decides).
#pragma once

#include <cstdint>

namespace mirvale {

class TProcessElement;
class TFID_2D;

// element.Process(FID) for every FID; 1 when any of them gave non-zero.
std::int32_t processEachFID(TProcessElement& element, TFID_2D& set);

}  // namespace mirvale
