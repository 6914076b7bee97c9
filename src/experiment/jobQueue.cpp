#include "experiment/jobQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mirvale {

namespace {

// The fixed settling waits around a job: the previous run's last transfer
// and the spectrometer's idle state before the next program goes out.
constexpr std::int64_t kSettleMs = 2000;
// Long sleeps are cut into slices so that a stop is seen promptly.
constexpr std::int64_t kSliceMs = 100;

// One call handed to the main thread. The worker may give it up while it
// is still queued; a call that has begun always runs to its end.
struct TMainCall {
  enum class TState { queued, running, done, dropped };
  std::mutex mutex;
  std::condition_variable cv;
  TState state = TState::queued;
};

// Marks a call dropped when the dispatcher discards it unrun (shut down).
struct TDropGuard {
  explicit TDropGuard(std::shared_ptr<TMainCall> c) : call(std::move(c)) {}
  TDropGuard(const TDropGuard&) = delete;
  TDropGuard& operator=(const TDropGuard&) = delete;
  std::shared_ptr<TMainCall> call;
  ~TDropGuard() {
    std::lock_guard<std::mutex> lock(call->mutex);
    if (call->state != TMainCall::TState::queued) return;
    call->state = TMainCall::TState::dropped;
    call->cv.notify_all();
  }
};

}  // namespace

class TExpJobThread {
 public:
  TExpJobThread(TJobQueue& queue, std::vector<std::string> files, std::int64_t intervalMs)
      : expFiles(std::move(files)), interval(intervalMs), FQueue(queue), FState(queue.FController.state()) {
    FThread = std::thread([this] { execute(); });
  }
  // The main thread goes away: every wait and every pending main-thread
  // call is given up.
  ~TExpJobThread() {
    FAbandoned = true;
    terminate();
    if (FThread.joinable()) FThread.join();
  }

  void terminate() { FTerminated = true; }
  bool terminated() const { return FTerminated; }
  void join() {
    if (FThread.joinable()) FThread.join();
  }

  std::vector<std::string> expFiles;
  std::size_t counter = 0;
  const std::int64_t interval;  // ms between loading and the run
  std::atomic<bool> jobFinished{false};
  bool allFinished = false;
  std::string err_str;

 private:
  void execute();
  // Runs fn on the main thread and waits for it; false, without running
  // it, once the queue is being destroyed or the dispatcher is gone. A
  // stopped queue still makes its calls: it has to say that it ended.
  bool onMain(std::function<void()> fn);
  template <class Pred>
  void waitUntil(Pred pred) {
    while (!pred() && !FTerminated) FQueue.FClock.sleepMs(1);
  }
  void pause(std::int64_t ms) {
    for (std::int64_t left = ms; left > 0 && !FTerminated; left -= kSliceMs)
      FQueue.FClock.sleepMs(std::min(left, kSliceMs));
  }
  bool runOneJob();

  TJobQueue& FQueue;
  TAppState& FState;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FAbandoned{false};
  std::thread FThread;
};

bool TExpJobThread::onMain(std::function<void()> fn) {
  auto call = std::make_shared<TMainCall>();
  {
    auto guard = std::make_shared<TDropGuard>(call);
    FQueue.FDispatcher.post([guard, fn = std::move(fn)] {
      TMainCall& c = *guard->call;
      {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.state != TMainCall::TState::queued) return;
        c.state = TMainCall::TState::running;
      }
      fn();
      std::lock_guard<std::mutex> lock(c.mutex);
      c.state = TMainCall::TState::done;
      c.cv.notify_all();
    });
  }
  std::unique_lock<std::mutex> lock(call->mutex);
  for (;;) {
    if (call->state == TMainCall::TState::done) return true;
    if (call->state == TMainCall::TState::dropped) return false;
    if (call->state == TMainCall::TState::queued && FAbandoned) {
      call->state = TMainCall::TState::dropped;
      return false;
    }
    // The abandon flag is not tied to this call, so it is polled.
    call->cv.wait_for(lock, std::chrono::milliseconds(5));
  }
}

// One job; false when it failed. Reports go to the information log with
// the file's name.
bool TExpJobThread::runOneJob() {
  const std::string file = expFiles[counter];
  const std::string job = "Job " + std::to_string(counter + 1) + " (" + file + ")";
  jobFinished = false;
  waitUntil([&] { return !FState.running; });
  pause(kSettleMs);
  // A queue told to stop loads nothing more.
  if (FTerminated || !onMain([&] { FQueue.selectRow(static_cast<int>(counter)); })) return false;
  pause(kSettleMs);
  waitUntil([&] { return !FState.running; });
  pause(kSettleMs);
  if (FTerminated) return false;

  std::string failure;
  auto fail = [&](const std::string& why) {
    failure = why;
    FQueue.FController.logInformation(job + " failed: " + why);
    FQueue.FFailures.push_back(file + ": " + why);
  };
  if (!onMain([&] {
        err_str = FQueue.FController.loadExperiment(file);
        if (!err_str.empty()) return fail(err_str);
        if (!FState.ppgCompiled) fail("the pulse program did not compile.");
      }))
    return false;
  // A job that cannot be loaded would only run the previous settings again.
  if (!failure.empty()) return false;
  waitUntil([&] { return !FState.lineTransferBusy; });
  pause(interval);
  if (FTerminated) return false;

  bool started = false;
  if (!onMain([&] {
        FQueue.FController.enableControl(TControlId::runStopButton, true);
        started = FQueue.FController.startRun();
        if (!started) fail("the run did not start.");
      }))
    return false;
  if (!started) return false;
  // A short run may be over before we look, hence jobFinished here too.
  // `running` alone says nothing about the end: the reader clears it at
  // every end mark, also between the positions of an arrayed run. A run
  // that ends without finishing (Stop, a lost device) stops the queue.
  waitUntil([&] { return FState.running || jobFinished; });
  waitUntil([&] { return jobFinished.load(); });
  onMain([&] {
    if (FState.stopRequested || !jobFinished) return fail("the run was stopped.");
    ++FQueue.FFinished;
  });
  return failure.empty();
}

void TExpJobThread::execute() {
  counter = 0;
  while (!FTerminated && !allFinished) {
    runOneJob();
    // Rows added while the queue runs are run after the others.
    onMain([&] {
      const auto& rows = FQueue.FRows;
      for (std::size_t k = expFiles.size(); k < rows.size(); ++k) expFiles.push_back(rows[k]);
    });
    ++counter;
    allFinished = counter > expFiles.size() - 1;
  }
  onMain([&] {
    FState.jobRunning = false;
    FQueue.FRunJobEnabled = true;
    FQueue.notify();
  });
}

// ----------------------------------------------------------------- queue

TJobQueue::TJobQueue(TMainController& controller, TDispatcher& dispatcher, TClock& clock)
    : FController(controller), FDispatcher(dispatcher), FClock(clock) {
  FController.jobFinished = [this] {
    if (FThread) FThread->jobFinished = true;
  };
  FController.stopJob = [this] {
    if (FThread) FThread->terminate();
  };
}

TJobQueue::~TJobQueue() {
  *FAlive = false;
  FController.jobFinished = nullptr;
  FController.stopJob = nullptr;
  // The worker gives up its pending main-thread call once told to stop, so
  // the join cannot wait for this very thread.
  FThread.reset();
  FController.state().jobRunning = false;
}

bool TJobQueue::running() const { return FController.state().jobRunning; }

void TJobQueue::joinWorker() {
  if (!FThread) return;
  FThread->join();
  FThread.reset();
}

void TJobQueue::addJob(const std::string& file) {
  FRows.push_back(file);
  FController.enableControl(TControlId::runStopButton, false);
  notify();
}

void TJobQueue::clearButtonClick() {
  if (running()) return;
  FRows.clear();
  FSelected = -1;
  FController.enableControl(TControlId::runStopButton, true);
  notify();
}

void TJobQueue::selectRow(int row) {
  FSelected = row >= 0 && row < static_cast<int>(FRows.size()) ? row : -1;
  notify();
}

void TJobQueue::deleteSelectedRow() {
  if (FSelected < 0 || FSelected >= static_cast<int>(FRows.size())) return;
  FRows.erase(FRows.begin() + FSelected);
  if (FRows.empty())
    FSelected = -1;
  else if (FSelected > 0)
    --FSelected;
  notify();
}

bool TJobQueue::canMoveSelectedRow(int step) const {
  const int target = FSelected + step;
  return !running() && FSelected >= 0 && target >= 0 && target < static_cast<int>(FRows.size()) &&
         target != FSelected;
}

void TJobQueue::moveSelectedRow(int step) {
  if (!canMoveSelectedRow(step)) return;
  const int target = FSelected + step;
  std::swap(FRows[static_cast<std::size_t>(FSelected)], FRows[static_cast<std::size_t>(target)]);
  FSelected = target;
  notify();
}

void TJobQueue::setIntervalSeconds(int seconds) { FIntervalS = std::clamp(seconds, 1, 30); }

void TJobQueue::runJobAfterEditorQuestion() {
  if (FRows.empty() || running()) return;
  FController.confirmEditorDiscard([this, alive = FAlive](bool yes) {
    if (yes && *alive) runJobButtonClick();
  });
}

bool TJobQueue::runJobButtonClick() {
  if (FRows.empty() || running()) return false;
  // The previous worker has made its last main-thread call; it only has
  // to return.
  joinWorker();
  FController.state().jobRunning = true;
  FRunJobEnabled = false;
  FFailures.clear();
  FFinished = 0;
  notify();
  FThread = std::make_unique<TExpJobThread>(*this, FRows, static_cast<std::int64_t>(FIntervalS) * 1000);
  return true;
}

}  // namespace mirvale
