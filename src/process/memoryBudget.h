// The memory an operation may take for what it builds (tables, added FIDs
// and points). An operation that would need more refuses with a message
// that names the size, before it changes anything, instead of ending the
// program on a failed allocation.
#pragma once

#include <cstdint>
#include <string>

#include "data/FIDUnit.h"

namespace mirvale {

// Bytes one point takes in a data set: real, imaginary and magnitude as
// 64-bit values.
inline constexpr std::uint64_t kBytesPerSetPoint = 3 * sizeof(double);

// The limit: the one set with setMemoryLimitBytes, else the memory the
// machine has available now (never more than the process may map).
std::uint64_t memoryBudgetBytes();
// 0 gives the machine's memory back.
void setMemoryLimitBytes(std::uint64_t bytes);

// Empty when `bytes` fit the budget; else "<what> needs 8.6 GB of memory,
// more than the 4 GB available." Sizes that overflow count as too big.
std::string memoryRefusal(const std::string& what, double bytes);

// What an operation on `set` takes besides what the set holds now: tables
// of `tableBytes` and the set brought to `fids` FIDs of `points` points;
// the refusal as memoryRefusal gives it.
std::string operationMemoryRefusal(const std::string& what, const TFID_2D& set, double tableBytes, double fids,
                                   double points);
// The same for a set of `nowFids` FIDs of `nowPoints` points that is not
// held as a TFID_2D (one worked through FID by FID).
std::string operationMemoryRefusal(const std::string& what, double nowFids, double nowPoints, double tableBytes,
                                   double fids, double points);

// "8.6 GB", "512 MB", "12 kB", "100 bytes".
std::string byteSizeText(double bytes);

}  // namespace mirvale
