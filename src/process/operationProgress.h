// How far a long operation has come, and the request to stop it. An
// operation that runs off the main thread (a covariance or a Householder
// decomposition of a large table) reports from its outer loops through
// operationStep; whoever started it reads the share done and may ask it to
// stop. Stopping is cooperative: the loop ends early, the operation
// finishes with a result that is then thrown away, so it must only be asked
// of an operation that works on a copy of the data.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace mirvale {

class TOperationProgress {
 public:
  // Called on the operation's thread whenever the share done changes.
  std::function<void(std::uint64_t done, std::uint64_t total)> onStep;

  void cancel() { FCancelled.store(true, std::memory_order_relaxed); }
  bool cancelled() const { return FCancelled.load(std::memory_order_relaxed); }
  // Steps done and the steps of the stage under way; 0 of 0 before the
  // first report.
  std::uint64_t done() const { return FDone.load(std::memory_order_relaxed); }
  std::uint64_t total() const { return FTotal.load(std::memory_order_relaxed); }

  void report(std::uint64_t done, std::uint64_t total);

 private:
  std::atomic<bool> FCancelled{false};
  std::atomic<std::uint64_t> FDone{0};
  std::atomic<std::uint64_t> FTotal{0};
};

// While it lives, the operations run on this thread report to `progress`.
class TOperationProgressScope {
 public:
  explicit TOperationProgressScope(TOperationProgress* progress);
  ~TOperationProgressScope();
  TOperationProgressScope(const TOperationProgressScope&) = delete;
  TOperationProgressScope& operator=(const TOperationProgressScope&) = delete;

 private:
  TOperationProgress* FPrevious;
};

// Step `done` of `total` of the operation running on this thread; false
// once it has been asked to stop (the caller then leaves its loop). Costs a
// thread-local read when nobody watches.
bool operationStep(std::uint64_t done, std::uint64_t total);
// Whether the operation running on this thread has been asked to stop,
// without a report.
bool operationStopped();

}  // namespace mirvale
