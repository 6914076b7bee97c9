// JCAMP-DX 5.01 export of one FID or spectrum of a data set, the text form
// other NMR programs read.
//
// The real part goes into an ##XYDATA=(X++(Y..Y)) block; a set whose
// imaginary part holds anything is written as a link file of two blocks,
// the real part (block 1) and the imaginary part (block 2), each a whole
// NMR SPECTRUM (or NMR FID) block. Ordinates are whole multiples of
// ##YFACTOR, compressed as DIF with DUP counts, each line starting with its
// first ordinate in SQZ form; the last ordinate of a line is repeated as the
// first of the next (the check value), and a last line holds the last point
// alone. A spectrum's X is in Hz on the ppm scale (X / ##.OBSERVE FREQUENCY
// is the shift in ppm; without a scale, the offset from the carrier),
// falling from the first point to the last; a FID's in seconds.
#pragma once

#include <cstdint>
#include <string>

#include "data/FIDUnit.h"

namespace mirvale {

// The text of the file for FID k of `set`, lines ended by CR LF.
std::string jcampText(const TFID_2D& set, std::uint32_t k, const std::string& title);
// The title of a data set read from `path`: its file's name, or for a
// Bruker or Varian set, whose files carry fixed names (fid, ser, acqus,
// procpar), the name of its folder.
std::string jcampTitle(const std::string& path);
// Writes it to `path`, replacing the file only once it is whole.
TFileStatus writeJcampFile(const TFID_2D& set, std::uint32_t k, const std::string& path, const std::string& title);

}  // namespace mirvale
