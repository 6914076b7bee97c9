// A long operation of the data-process page run off the main thread: the
// worker gets a copy of procData's points and parameters, applies the
// operation to it while the window goes on drawing and answering, reports
// its progress and, back on the main thread through the dispatcher, hands
// the processed copy over. procData itself is never touched by the worker,
// so a cancelled or failed operation leaves it as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/dispatcher.h"
#include "common/parallelRuns.h"
#include "data/FIDUnit.h"

namespace mirvale {

// A set holding the points and the parameters the operations read and
// write (al, dw, sf1, pivot, and each FID whole), none of the display
// state. Null when it does not fit the memory budget.
std::unique_ptr<TFID_2D> copyForWork(const TFID_2D& set);
// The same in two steps, so that the points need not be copied on the main
// thread: workShell takes the parameters (null when the copy would not fit
// the memory budget), and copyFIDsForWork, on the worker, appends a copy of
// every FID of `set`, reporting its progress; false when it was asked to
// stop first.
std::unique_ptr<TFID_2D> workShell(const TFID_2D& set);
// workShell without the budget, for points already in memory.
std::unique_ptr<TFID_2D> parameterShell(const TFID_2D& set);
bool copyFIDsForWork(const TFID_2D& set, TFID_2D& shell);
// procData takes the processed points and parameters of `work` (left
// empty) and keeps its own display state.
void takeWorkResult(TFID_2D& procData, TFID_2D& work);

class TProcessJob {
 public:
  struct TOutcome {
    bool ok = false;
    // Why the operation failed.
    std::string message;
    // The processed copy, when ok.
    std::unique_ptr<TFID_2D> result;
  };
  // What the worker runs: the operation applied to the copy, false with
  // the message when it fails.
  using TWork = std::function<bool(TFID_2D& copy, std::string& message)>;

  // Starts `work` on `copy` at once. With `source`, the worker first fills
  // `copy` (a workShell of it) with the FIDs of `source`, which nobody may
  // change until the job has ended, been cancelled or destroyed; the main
  // thread may go on reading it (drawing it) meanwhile. On the main
  // thread, `step` is told of the progress (done of total, as the operation
  // reports it) at most once per turn of the loop, and `finished` once at
  // the end, unless the job was cancelled or destroyed first.
  TProcessJob(TDispatcher& dispatcher, std::string name, std::unique_ptr<TFID_2D> copy, TWork work,
              std::function<void(std::uint64_t done, std::uint64_t total)> step,
              std::function<void(TOutcome)> finished, const TFID_2D* source = nullptr);
  // Cancels and waits for the worker, which stops at its next report.
  ~TProcessJob();
  TProcessJob(const TProcessJob&) = delete;
  TProcessJob& operator=(const TProcessJob&) = delete;

  const std::string& name() const { return FName; }
  // From now on nothing more is told; the worker is asked to stop and its
  // result is thrown away.
  void cancel();
  // Returns once the worker has finished; what it posted (its progress, its
  // end) is still to be run by the dispatcher.
  void waitForWorker() { FTask.wait(); }

 private:
  struct TShared;
  std::string FName;
  std::shared_ptr<TShared> FShared;
  TPoolTask FTask;
};

}  // namespace mirvale
