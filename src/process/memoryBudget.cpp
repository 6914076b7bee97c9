/*
 * Estimates the extra bytes an operation needs from the set's size before and after, and leaves
 * the verdict to memoryRefusal.
 */
#include "process/memoryBudget.h"

#include <algorithm>
#include <string>

#include "common/numberText.h"

namespace mirvale {

std::string operationMemoryRefusal(const std::string& what, const TFID_2D& set, double tableBytes, double fids,
                                   double points) {
  return operationMemoryRefusal(what, set.length_2D(), set.al(), tableBytes, fids, points);
}

std::string operationMemoryRefusal(const std::string& what, double nowFids, double nowPoints, double tableBytes,
                                   double fids, double points) {
  const double now = nowFids * nowPoints * kBytesPerSetPoint;
  const double after = fids * points * kBytesPerSetPoint;
  // A shrinking set counts as 0 and so never offsets the tables; 10 FIDs going from 1000 to 1500
  // points add 120000 bytes.
  return memoryRefusal(what, tableBytes + std::max(0.0, after - now));
}

}  // namespace mirvale
