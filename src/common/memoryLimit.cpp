/*
 * Works out how much memory may be used and words the refusal of a request that exceeds it. A
 * limit set by the user is taken as it is; otherwise each call asks the system afresh, so the
 * answer can change between calls.
 */
#include "common/memoryLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>

#include "common/numberText.h"

namespace mirvale {

namespace {

// 0 means that no limit is set.
std::atomic<std::uint64_t> gLimit{0};

// MemAvailable of /proc/meminfo: what can be had without swapping.
std::uint64_t availableMemory() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t kB = 0;
  std::string unit;
  while (in >> key >> kB >> unit)
    if (key == "MemAvailable:") return kB * 1024;
  // Without a MemAvailable line, the free physical pages are counted instead; if that fails too,
  // UINT64_MAX leaves only the process limits to bound the budget.
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : UINT64_MAX;
}

}  // namespace

void setMemoryLimitBytes(std::uint64_t bytes) { gLimit = bytes; }

std::uint64_t memoryBudgetBytes() {
  if (const std::uint64_t limit = gLimit.load(); limit > 0) return limit;
  std::uint64_t budget = availableMemory();
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit r{};
    if (::getrlimit(resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
      budget = std::min<std::uint64_t>(budget, r.rlim_cur);
  }
  return budget;
}

std::string byteSizeText(double bytes) {
  const char* units[] = {"bytes", "kB", "MB", "GB", "TB"};
  int u = 0;
  // Units are decimal: 805306368 is divided twice and gives "805 MB".
  while (bytes >= 1000 && u < 4) {
    bytes /= 1000;
    ++u;
  }
  // "." whatever the locale.
  return (u == 0 ? std::to_string(static_cast<std::uint64_t>(bytes)) : formatGeneral(bytes, 3)) + " " + units[u];
}

std::string memoryRefusal(const std::string& what, double bytes) {
  const std::uint64_t budget = memoryBudgetBytes();
  // Compared as double, so a size beyond 64 bits is still refused; a NaN fails the test and is
  // refused too.
  if (bytes <= static_cast<double>(budget)) return "";
  return what + " needs " + byteSizeText(bytes) + " of memory, more than the " +
         byteSizeText(static_cast<double>(budget)) + " available.";
}

}  // namespace mirvale
