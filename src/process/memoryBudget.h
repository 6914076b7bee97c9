// The memory an operation may take for what it builds (tables, added FIDs
// and points). An operation that would need more refuses with a message
// that names the size, before it changes anything, instead of ending the
// program on a failed allocation.
#pragma once

#include <cstdint>
#include <string>

#include "common/memoryLimit.h"
#include "data/FIDUnit.h"

namespace mirvale {

// Bytes one point takes in a data set: real, imaginary and magnitude as
// 64-bit values.
inline constexpr std::uint64_t kBytesPerSetPoint = 3 * sizeof(double);

// What an operation on `set` takes besides what the set holds now: tables
// of `tableBytes` and the set brought to `fids` FIDs of `points` points;
// the refusal as memoryRefusal gives it.
std::string operationMemoryRefusal(const std::string& what, const TFID_2D& set, double tableBytes, double fids,
                                   double points);
// The same for a set of `nowFids` FIDs of `nowPoints` points that is not
// held as a TFID_2D (one worked through FID by FID).
std::string operationMemoryRefusal(const std::string& what, double nowFids, double nowPoints, double tableBytes,
                                   double fids, double points);

}  // namespace mirvale
