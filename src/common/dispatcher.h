// Worker threads hand every action on shared state to the main thread
// through a dispatcher, and the main thread schedules its own timed steps
// on it (a wait the instruments need becomes a step that runs later, so the
// event loop never sleeps). The desktop program implements it with its
// event loop and its timers; the command line and the tests use
// TQueueDispatcher and pump it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/clock.h"

namespace mirvale {

class TDispatcher {
 public:
  virtual ~TDispatcher() = default;
  // Queues fn to run on the main thread and returns at once.
  virtual void post(std::function<void()> fn) = 0;
  // Runs fn on the main thread once ms milliseconds have passed on the
  // dispatcher's clock (the real clock in the window), and returns at once;
  // ms <= 0 runs it as soon as the loop turns. Steps due at the same moment
  // run in the order they were posted. Callable from any thread; a step
  // still pending when the dispatcher shuts down never runs.
  virtual void postAfter(std::int64_t ms, std::function<void()> fn) = 0;
  // Runs fn on the main thread and waits until it has run. Called on the
  // main thread it runs fn directly. Returns false, without running fn, once
  // the dispatcher has been shut down, so a worker never waits for a main
  // thread that no longer pumps.
  virtual bool invoke(std::function<void()> fn) = 0;
  virtual bool isMainThread() const = 0;
};

class TQueueDispatcher : public TDispatcher {
 public:
  // The thread that creates the dispatcher is its main thread; timed steps
  // fall due on clock.
  explicit TQueueDispatcher(TClock& clock = systemClock());
  ~TQueueDispatcher() override;

  void post(std::function<void()> fn) override;
  void postAfter(std::int64_t ms, std::function<void()> fn) override;
  bool invoke(std::function<void()> fn) override;
  bool isMainThread() const override { return std::this_thread::get_id() == FMainThread; }

  // Runs every queued task and every timed step that is due (on the main
  // thread); returns how many ran. A step posted meanwhile waits for the
  // next call, so a step that posts itself again cannot hold the loop.
  int processPending();
  // Runs the tasks queued when it is called, none posted while they run,
  // and no timed step; returns how many ran. A task that starts work whose
  // end is posted later leaves that end for the next call.
  int processQueued();
  // Waits up to timeoutMs of real time for a task or the next timed step,
  // then runs what is due. On a clock that jumps over waits the next step's
  // time is jumped to at once.
  int waitAndProcess(int timeoutMs);
  // Timed steps not yet run.
  std::size_t pendingSteps();
  // Refuses further invokes, wakes waiting workers and drops queued tasks.
  void shutdown();

 private:
  // State of an invoked task: queued, running or done; shared with the
  // waiting worker so neither side outlives what it touches.
  enum class TState { queued, running, done };
  struct TTask {
    std::function<void()> fn;
    std::shared_ptr<TState> state;
  };
  // Runs a task taken off the queue and marks it done for its invoker.
  void run(TTask& task);
  std::mutex FMutex;
  std::condition_variable FQueued;
  std::condition_variable FFinished;
  std::deque<TTask> FTasks;
  // Timed steps by due time and posting order.
  std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void()>> FTimers;
  std::uint64_t FTimerSerial = 0;
  TClock& FClock;
  bool FShutdown = false;
  std::thread::id FMainThread;
};

}  // namespace mirvale
