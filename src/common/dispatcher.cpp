#include "common/dispatcher.h"

#include <chrono>

namespace mirvale {

TQueueDispatcher::TQueueDispatcher() : FMainThread(std::this_thread::get_id()) {}

TQueueDispatcher::~TQueueDispatcher() { shutdown(); }

void TQueueDispatcher::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FShutdown) return;
  FTasks.push_back({std::move(fn), nullptr});
  FQueued.notify_all();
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

int TQueueDispatcher::processPending() {
  int count = 0;
  while (true) {
    TTask task;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (FTasks.empty()) return count;
      task = std::move(FTasks.front());
      FTasks.pop_front();
      if (task.state) *task.state = TState::running;
    }
    task.fn();
    ++count;
    if (task.state) {
      std::lock_guard<std::mutex> lock(FMutex);
      *task.state = TState::done;
      FFinished.notify_all();
    }
  }
}

int TQueueDispatcher::waitAndProcess(int timeoutMs) {
  {
    std::unique_lock<std::mutex> lock(FMutex);
    FQueued.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !FTasks.empty() || FShutdown; });
  }
  return processPending();
}

void TQueueDispatcher::shutdown() {
  std::lock_guard<std::mutex> lock(FMutex);
  FShutdown = true;
  FTasks.clear();
  FFinished.notify_all();
  FQueued.notify_all();
}

}  // namespace mirvale
