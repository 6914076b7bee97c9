// The processor work of the program runs on one pool of threads, as many as
// the CPUs the process may run on (its affinity, so that taskset and a
// container's CPU set are kept), started when first needed and kept for
// the next job. Two kinds of work go to it: loops over the FIDs of a big
// data set, shared out item by item, and single tasks run beside the
// caller (the reading and writing of a streamed set, a long operation of
// the window).
//
// Nobody ever waits for a thread of the pool to become free: a loop's
// caller works on its own items and waits only for items other threads
// have begun; waiting for a task nobody has begun runs it on the waiter.
// So work given to the pool from a thread of the pool cannot deadlock, and
// on a single allowed CPU everything still gets done.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace mirvale {

// Below this many points of work the threads cost more than they save.
constexpr std::uint64_t kParallelPoints = 1u << 18;
// Memory bandwidth, not the number of cores, bounds these loops: more
// threads than this only crowd a shared machine.
constexpr std::uint32_t kMaxWorkThreads = 8;

// The CPUs the calling thread may run on, at least 1.
std::uint32_t allowedCpuCount();

// Threads for `items` independent pieces of work of `points` points in all:
// 1 for small work, else up to the CPUs the caller may run on, at most
// kMaxWorkThreads and never more than the pieces.
std::uint32_t workThreadCount(std::uint64_t points, std::uint32_t items);

class TWorkPool;

// A task given to the pool. Waiting on it (or destroying the handle) runs it
// on the waiting thread when no thread of the pool has begun it yet.
class TPoolTask {
 public:
  TPoolTask() = default;
  ~TPoolTask() { wait(); }
  TPoolTask(TPoolTask&&) noexcept = default;
  TPoolTask& operator=(TPoolTask&& other) noexcept;
  TPoolTask(const TPoolTask&) = delete;
  TPoolTask& operator=(const TPoolTask&) = delete;

  // Returns once the task has run.
  void wait();
  // A task not yet begun never runs; one under way is waited for.
  void dropOrWait();

  struct TState;

 private:
  friend class TWorkPool;
  explicit TPoolTask(std::shared_ptr<TState> state) : FState(std::move(state)) {}
  std::shared_ptr<TState> FState;
};

class TWorkPool {
 public:
  // A pool that starts at most `threads` threads (at least 1).
  explicit TWorkPool(std::uint32_t threads);
  // Runs what is still queued and joins the threads.
  ~TWorkPool();
  TWorkPool(const TWorkPool&) = delete;
  TWorkPool& operator=(const TWorkPool&) = delete;

  // The program's pool, sized from the affinity the first time it is used.
  static TWorkPool& shared();

  std::uint32_t size() const;

  // Calls body(item, worker) once for every item 0 .. count - 1 on up to
  // `threads` threads, never more than the CPUs the caller may run on;
  // worker 0 is the calling thread, the others are numbered below
  // `threads`. The items are taken one at a time in increasing order.
  // Before each item it takes, the calling thread asks keepGoing (when
  // given) with the number of items finished; once it says no, no thread
  // begins another item. True when every item was done. An exception
  // thrown by body on another thread stops the loop and is thrown again
  // here.
  bool forEachItem(std::uint32_t count, std::uint32_t threads,
                   const std::function<void(std::uint32_t item, std::uint32_t worker)>& body,
                   const std::function<bool(std::uint32_t done)>& keepGoing = {});

  // Runs `task` on a thread of the pool; where no thread can be started it
  // runs at once on the caller.
  TPoolTask start(std::function<void()> task);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// TWorkPool::shared().forEachItem.
bool forEachItem(std::uint32_t count, std::uint32_t threads,
                 const std::function<void(std::uint32_t item, std::uint32_t worker)>& body,
                 const std::function<bool(std::uint32_t done)>& keepGoing = {});

}  // namespace mirvale
