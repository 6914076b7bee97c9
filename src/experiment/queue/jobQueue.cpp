#include "experiment/queue/jobQueue.h"

#include <algorithm>

namespace mirvale {

namespace {

// The fixed settling waits around a job: the previous run's last transfer
// and the spectrometer's idle state before the next program goes out.
constexpr std::int64_t kSettleMs = 2000;

}  // namespace

std::function<void()> TJobQueue::guarded(std::function<void()> fn) {
  return [this, alive = FAlive, run = FRun.get(), fn = std::move(fn)] {
    // A step of a queue that has been told to stop, has ended or is gone
    // does nothing.
    if (*alive && FRun.get() == run && run && !run->terminated) fn();
  };
}

void TJobQueue::after(std::int64_t ms, std::function<void()> fn) {
  FSteps.pause(ms);
  FSteps.then(guarded(std::move(fn)));
}

void TJobQueue::afterIdle(std::int64_t settleMs, std::function<void()> fn) {
  FController.run().whenIdle(guarded([this, settleMs, fn = std::move(fn)] { after(settleMs, fn); }));
}

void TJobQueue::beginJob() {
  FRun->runStarted = false;
  FRun->jobFinished = false;
  FRun->failure.clear();
  // Each job takes at least three settling waits besides its interval and
  // its run.
  afterIdle(kSettleMs, [this] {
    selectRow(static_cast<int>(FRun->counter));
    after(kSettleMs, [this] { afterIdle(kSettleMs, [this] { loadJob(); }); });
  });
}

void TJobQueue::failJob(const std::string& why) {
  const std::string& file = FRun->expFiles[FRun->counter];
  FRun->failure = why;
  FController.logInformation("Job " + std::to_string(FRun->counter + 1) + " (" + file + ") failed: " + why);
  FFailures.push_back(file + ": " + why);
}

void TJobQueue::loadJob() {
  FRun->err_str = FController.experimentFiles().loadExperiment(FRun->expFiles[FRun->counter]);
  // A job that cannot be loaded would only run the previous settings again.
  if (!FRun->err_str.empty()) failJob(FRun->err_str);
  if (FRun->failure.empty() && !FController.state().ppgCompiled) failJob("the pulse program did not compile.");
  if (!FRun->failure.empty()) return nextJob();
  // The interval begins once the program has gone out.
  afterIdle(FRun->interval, [this] { startJobRun(); });
}

void TJobQueue::startJobRun() {
  FController.enableControl(TControlId::runStopButton, true);
  FRun->runStarted = FController.run().startRun();
  if (FRun->runStarted) return;  // goes on in jobRunEnded or terminate
  failJob("the run did not start.");
  nextJob();
}

void TJobQueue::jobRunEnded() {
  // The run ends in a step of the controller; the queue goes on after it.
  FDispatcher.post(guarded([this] {
    if (FController.state().stopRequested) {
      failJob("the run was stopped.");
      return terminate();
    }
    ++FFinished;
    nextJob();
  }));
}

void TJobQueue::nextJob() {
  // Rows added while the queue runs are run after the others.
  for (std::size_t k = FRun->expFiles.size(); k < FRows.size(); ++k) FRun->expFiles.push_back(FRows[k]);
  ++FRun->counter;
  FRun->allFinished = FRun->counter > FRun->expFiles.size() - 1;
  if (FRun->allFinished) return endQueue();
  beginJob();
}

void TJobQueue::terminate() {
  if (!FRun || FRun->terminated) return;
  // A job that waits loads and sends nothing more; a run under way has
  // been told to stop by whoever stopped the queue, and the job says so
  // after the run's own report.
  FRun->terminated = true;
  FSteps.clear();
  FDispatcher.post([this, alive = FAlive, run = FRun.get()] {
    if (!*alive || FRun.get() != run) return;
    if (run->runStarted && !run->jobFinished && run->failure.empty()) failJob("the run was stopped.");
    endQueue();
  });
}

void TJobQueue::endQueue() {
  FSteps.clear();
  FController.state().jobRunning = false;
  FRunJobEnabled = true;
  notify();
}

// ----------------------------------------------------------------- queue

TJobQueue::TJobQueue(TMainController& controller, TDispatcher& dispatcher)
    : FController(controller), FDispatcher(dispatcher), FSteps(dispatcher) {
  FController.run().jobFinished = [this] {
    if (!FRun || FRun->terminated || FRun->jobFinished) return;
    FRun->jobFinished = true;
    jobRunEnded();
  };
  FController.run().stopJob = [this] { terminate(); };
}

TJobQueue::~TJobQueue() {
  *FAlive = false;
  FController.run().jobFinished = nullptr;
  FController.run().stopJob = nullptr;
  FController.state().jobRunning = false;
}

bool TJobQueue::running() const { return FController.state().jobRunning; }

void TJobQueue::addJob(const std::string& file) {
  FRows.push_back(file);
  FController.enableControl(TControlId::runStopButton, false);
  notify();
}

void TJobQueue::clearJobs() {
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
    if (yes && *alive) startQueue();
  });
}

bool TJobQueue::startQueue() {
  if (FRows.empty() || running()) return false;
  FController.state().jobRunning = true;
  FRunJobEnabled = false;
  FFailures.clear();
  FFinished = 0;
  notify();
  FSteps.clear();
  FRun = std::make_unique<TExpJobRun>();
  FRun->expFiles = FRows;
  FRun->interval = static_cast<std::int64_t>(FIntervalS) * 1000;
  beginJob();
  return true;
}

}  // namespace mirvale
