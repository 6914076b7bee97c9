// The list of applied operations.
#include "process/process.h"

namespace mirvale {

void TProcessOperations::add(TProcessMode mode) { FItems.push_back(createProcessElement(mode)); }

void TProcessOperations::add(std::unique_ptr<TProcessElement> element) {
  // A null element is dropped without a message.
  if (element) FItems.push_back(std::move(element));
}

void TProcessOperations::Delete(std::uint32_t k) {
  if (k >= Count()) return;
  FItems.erase(FItems.begin() + k);
}

// Empties the list from the back, so the operation added last is destroyed first.
void TProcessOperations::Delete() {
  while (!FItems.empty()) FItems.pop_back();
}

}  // namespace mirvale
