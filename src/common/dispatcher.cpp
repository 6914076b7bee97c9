/*
 * Keeps a task queue and a sorted map of timed steps behind one mutex, filled from any thread and
 * emptied by the one that pumps. The pumping loops take one entry out under the lock and let go
 * before calling it, so a closure may itself post or shut down. A worker in invoke() sleeps until
 * the state it shares with its task says done, or until shutdown() drops that task unstarted.
 */
#include "common/dispatcher.h"

#include <algorithm>
#include <chrono>

namespace mirvale {

TQueueDispatcher::TQueueDispatcher(TClock& clock) : FClock(clock), FMainThread(std::this_thread::get_id()) {}

TQueueDispatcher::~TQueueDispatcher() { shutdown(); }

void TQueueDispatcher::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FShutdown) return;
  FTasks.push_back({std::move(fn), nullptr});
  FQueued.notify_all();
}

void TQueueDispatcher::postAfter(std::int64_t ms, std::function<void()> fn) {
  const std::int64_t due = FClock.nowMs() + (ms > 0 ? ms : 0);
  std::lock_guard<std::mutex> lock(FMutex);
  if (FShutdown) return;
  FTimers.emplace(std::make_pair(due, FTimerSerial++), std::move(fn));
  // A loop waiting for a later step must wait less now.
  FQueued.notify_all();
}

std::size_t TQueueDispatcher::pendingSteps() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FTimers.size();
}

bool TQueueDispatcher::invoke(std::function<void()> fn) {
  if (isMainThread()) {
    fn();
    return true;
  }
  auto state = std::make_shared<TState>(TState::queued);
  std::unique_lock<std::mutex> lock(FMutex);
  if (FShutdown) return false;
  FTasks.push_back({std::move(fn), state});
  FQueued.notify_all();
  // A task already running is waited for even after a shutdown.
  FFinished.wait(lock, [&] { return *state == TState::done || (FShutdown && *state == TState::queued); });
  return *state == TState::done;
}

void TQueueDispatcher::run(TTask& task) {
  task.fn();
  if (task.state) {
    // The state changes under the mutex the invoker waits with, so the change cannot slip in
    // between its check and its sleep.
    std::lock_guard<std::mutex> lock(FMutex);
    *task.state = TState::done;
    FFinished.notify_all();
  }
}

int TQueueDispatcher::processPending() {
  int count = 0;
  std::uint64_t serialLimit = 0;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // With FTimerSerial at 5 here, a step posted by a running task gets 5 or more and is passed
    // over below even if already due. Plain tasks have no such limit and run in this same call.
    serialLimit = FTimerSerial;
  }
  while (true) {
    TTask task;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (FTasks.empty()) {
        // The queue is empty: the first timed step that is due, if any.
        const std::int64_t now = FClock.nowMs();
        auto due = FTimers.begin();
        while (due != FTimers.end() && due->first.second >= serialLimit) ++due;
        // The map is sorted by due time, so when the first step under the limit is not due, no
        // later one under it is either.
        if (due == FTimers.end() || due->first.first > now) return count;
        task.fn = std::move(due->second);
        FTimers.erase(due);
      } else {
        task = std::move(FTasks.front());
        FTasks.pop_front();
        if (task.state) *task.state = TState::running;
      }
    }
    run(task);
    ++count;
  }
}

int TQueueDispatcher::processQueued() {
  std::size_t left = 0;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    left = FTasks.size();
  }
  int count = 0;
  for (; left > 0; --left) {
    TTask task;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      // shutdown() may have dropped the queue meanwhile.
      if (FTasks.empty()) break;
      task = std::move(FTasks.front());
      FTasks.pop_front();
      if (task.state) *task.state = TState::running;
    }
    run(task);
    ++count;
  }
  return count;
}

int TQueueDispatcher::waitAndProcess(int timeoutMs) {
  std::int64_t jumpMs = 0;
  {
    std::unique_lock<std::mutex> lock(FMutex);
    if (FTasks.empty() && !FShutdown) {
      std::int64_t waitMs = timeoutMs;
      if (!FTimers.empty()) {
        const std::int64_t left = FTimers.begin()->first.first - FClock.nowMs();
        // If realMsFor() answers 250 and the timeout is 100, the wait is 100; a negative answer
        // leaves the timeout as it is.
        const std::int64_t real = left > 0 ? FClock.realMsFor(left) : 0;
        if (left <= 0)
          waitMs = 0;
        else if (real == 0)
          jumpMs = left;
        else if (real > 0)
          waitMs = std::min<std::int64_t>(waitMs, real);
      }
      if (jumpMs == 0 && waitMs > 0)
        FQueued.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !FTasks.empty() || FShutdown; });
    }
  }
  // Done with the mutex released, so other threads can post while the clock moves.
  if (jumpMs > 0) FClock.sleepMs(jumpMs);
  return processPending();
}

void TQueueDispatcher::shutdown() {
  std::lock_guard<std::mutex> lock(FMutex);
  FShutdown = true;
  FTasks.clear();
  FTimers.clear();
  FFinished.notify_all();
  FQueued.notify_all();
}

}  // namespace mirvale
