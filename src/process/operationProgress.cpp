/*
 * Lets deep loops report progress without being handed an object: each thread keeps one pointer,
 * which a scope sets on construction and puts back at its end, so scopes nest.
 */
#include "process/operationProgress.h"

namespace mirvale {

namespace {

thread_local TOperationProgress* tCurrent = nullptr;

}  // namespace

void TOperationProgress::report(std::uint64_t done, std::uint64_t total) {
  FTotal.store(total, std::memory_order_relaxed);
  FDone.store(done, std::memory_order_relaxed);
  if (onStep) onStep(done, total);
}

TOperationProgressScope::TOperationProgressScope(TOperationProgress* progress) : FPrevious(tCurrent) {
  tCurrent = progress;
}

// Scopes must end on their own thread, in reverse order of construction.
TOperationProgressScope::~TOperationProgressScope() { tCurrent = FPrevious; }

bool operationStep(std::uint64_t done, std::uint64_t total) {
  TOperationProgress* p = tCurrent;
  if (!p) return true;
  p->report(done, total);
  return !p->cancelled();
}

bool operationStopped() {
  const TOperationProgress* p = tCurrent;
  return p && p->cancelled();
}

}  // namespace mirvale
