// The memory the program may take for what it builds (data sets read from
// files, operation results): a limit set by the user, else what the machine
// has available now. What would need more is refused with a message that
// names the size, before anything is allocated, instead of ending the
// program on a failed allocation.
#pragma once

#include <cstdint>
#include <string>

namespace mirvale {

// The limit: the one set with setMemoryLimitBytes, else the memory the
// machine has available now (never more than the process may map).
std::uint64_t memoryBudgetBytes();
// 0 gives the machine's memory back.
void setMemoryLimitBytes(std::uint64_t bytes);

// Empty when `bytes` fit the budget; else "<what> needs 8.6 GB of memory,
// more than the 4 GB available." Sizes that overflow count as too big.
std::string memoryRefusal(const std::string& what, double bytes);

// "8.6 GB", "512 MB", "12 kB", "100 bytes".
std::string byteSizeText(double bytes);

}  // namespace mirvale
