// Worker threads hand every action on shared state to the main thread
// through a dispatcher. The desktop program implements it with its event
// loop; the command line and the tests use TQueueDispatcher and pump it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace mirvale {

class TDispatcher {
 public:
  virtual ~TDispatcher() = default;
  // Queues fn to run on the main thread and returns at once.
  virtual void post(std::function<void()> fn) = 0;
  // Runs fn on the main thread and waits until it has run. Called on the
  // main thread it runs fn directly. Returns false, without running fn, once
  // the dispatcher has been shut down, so a worker never waits for a main
  // thread that no longer pumps.
  virtual bool invoke(std::function<void()> fn) = 0;
  virtual bool isMainThread() const = 0;
};

class TQueueDispatcher : public TDispatcher {
 public:
  // The thread that creates the dispatcher is its main thread.
  TQueueDispatcher();
  ~TQueueDispatcher() override;

  void post(std::function<void()> fn) override;
  bool invoke(std::function<void()> fn) override;
  bool isMainThread() const override { return std::this_thread::get_id() == FMainThread; }

  // Runs every queued task (on the main thread); returns how many ran.
  int processPending();
  // Waits up to timeoutMs of real time for a task, then runs what is queued.
  int waitAndProcess(int timeoutMs);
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
  std::mutex FMutex;
  std::condition_variable FQueued;
  std::condition_variable FFinished;
  std::deque<TTask> FTasks;
  bool FShutdown = false;
  std::thread::id FMainThread;
};

}  // namespace mirvale
