/*
 * Runs a data operation on a private copy of a set in a pool thread and brings the outcome back to
 * the main thread. The constructor starts a task that fills the copy when a source is given, runs
 * the work on it and posts the outcome through the dispatcher. The job, the task and the posted
 * closures share one state block, so a closure still queued stays valid after the job is gone.
 * takeWorkResult then moves a processed copy into procData.
 */
#include "experiment/dataprocess/processJob.h"

#include <atomic>
#include <new>

#include "process/memoryBudget.h"
#include "process/operationProgress.h"

namespace mirvale {

std::unique_ptr<TFID_2D> workShell(const TFID_2D& set) {
  double points = 0;
  for (std::uint32_t j = 0; j < set.length_2D(); ++j) points += set.FID(j).AL();
  if (!memoryRefusal("A copy of the data", points * kBytesPerSetPoint).empty()) return nullptr;
  return parameterShell(set);
}

std::unique_ptr<TFID_2D> parameterShell(const TFID_2D& set) {
  // The constructor takes dw before al, while setFileParameters takes al first.
  auto copy = std::make_unique<TFID_2D>(set.dw(), set.al());
  copy->setFileParameters(set.al(), set.dw(), set.sf1());
  copy->pivot = set.pivot;
  copy->takeFrequencyRecord(set);
  copy->fileName = set.fileName;
  copy->array = set.array;
  return copy;
}

// Stops before the next FID when operationStep returns false, which leaves the shell partly
// filled. With 3 FIDs the reports are 0, 1 and 2 of 3, then 3 of 3.
bool copyFIDsForWork(const TFID_2D& set, TFID_2D& shell) {
  const std::uint32_t n = set.length_2D();
  for (std::uint32_t j = 0; j < n; ++j) {
    if (!operationStep(j, n)) return false;
    shell.add(std::make_unique<TFID>(set.FID(j)));
  }
  return operationStep(n, n);
}

std::unique_ptr<TFID_2D> copyForWork(const TFID_2D& set) {
  std::unique_ptr<TFID_2D> copy = workShell(set);
  if (copy) copyFIDsForWork(set, *copy);
  return copy;
}

void takeWorkResult(TFID_2D& procData, TFID_2D& work) {
  while (procData.length_2D() > 0) procData.Delete(procData.length_2D() - 1);
  procData.setFileParameters(work.al(), work.dw(), work.sf1());
  procData.pivot = work.pivot;
  procData.takeFrequencyRecord(work);
  procData.array = work.array;
  procData.takeFIDs(work);
}

struct TProcessJob::TShared {
  TDispatcher* dispatcher = nullptr;
  // Closures already in the dispatcher's queue test this when they run, so setting it silences
  // them too.
  std::atomic<bool> abandoned{false};
  // A progress report waits on the main thread; later reports fold into it.
  std::atomic<bool> stepPending{false};
  TOperationProgress progress;
  // Main thread only.
  std::function<void(std::uint64_t, std::uint64_t)> step;
  std::function<void(TOutcome)> finished;
};

TProcessJob::TProcessJob(TDispatcher& dispatcher, std::string name, std::unique_ptr<TFID_2D> copy, TWork work,
                         std::function<void(std::uint64_t, std::uint64_t)> step,
                         std::function<void(TOutcome)> finished, const TFID_2D* source)
    : FName(std::move(name)), FShared(std::make_shared<TShared>()) {
  FShared->dispatcher = &dispatcher;
  FShared->step = std::move(step);
  FShared->finished = std::move(finished);
  // The callback is stored inside TShared; a shared_ptr captured here would form a cycle and keep
  // the block alive for good.
  std::weak_ptr<TShared> weak = FShared;
  FShared->progress.onStep = [weak](std::uint64_t, std::uint64_t) {
    auto shared = weak.lock();
    if (!shared || shared->stepPending.exchange(true)) return;
    shared->dispatcher->post([shared] {
      // Cleared before the counts are read, so a report arriving during step posts again and is
      // not lost.
      shared->stepPending = false;
      if (shared->abandoned || !shared->step) return;
      shared->step(shared->progress.done(), shared->progress.total());
    });
  };
  // The copy waits in the outcome, which the task shares.
  auto outcome = std::make_shared<TOutcome>();
  // TOutcome is move-only because of its unique_ptr; the shared_ptr lets the worker's closure and
  // the posted one both hold it.
  outcome->result = std::move(copy);
  FTask = TWorkPool::shared().start([shared = FShared, outcome, work = std::move(work), source] {
    TFID_2D& set = *outcome->result;
    {
      TOperationProgressScope scope(&shared->progress);
      bool copied = true;
      if (source) {
        // The budget was checked before the job started; memory taken by
        // others meanwhile fails the operation instead of ending the
        // program.
        try {
          copied = copyFIDsForWork(*source, set);
        } catch (const std::bad_alloc&) {
          copied = false;
          outcome->message = "A copy of the data: not enough memory.";
        }
      }
      if (copied) outcome->ok = work(set, outcome->message);
    }
    if (shared->progress.cancelled()) return;
    if (!outcome->ok) outcome->result.reset();
    shared->dispatcher->post([shared, outcome] {
      if (shared->abandoned) return;
      // Set before the callback, so a progress closure run later finds the job ended and stays
      // silent.
      shared->abandoned = true;
      shared->finished(std::move(*outcome));
    });
  });
}

TProcessJob::~TProcessJob() {
  cancel();
  // A job no thread has begun yet is simply never run.
  FTask.dropOrWait();
}

void TProcessJob::cancel() {
  // Cancelling the progress alone would not hold back an outcome that has already been posted.
  FShared->abandoned = true;
  FShared->progress.cancel();
}

}  // namespace mirvale
