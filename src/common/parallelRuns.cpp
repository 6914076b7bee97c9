#include "common/parallelRuns.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace mirvale {

std::uint32_t allowedCpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // More CPUs than a cpu_set_t holds.
  for (int cpus = 2 * CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* big = CPU_ALLOC(cpus);
    if (!big) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, big);
    const bool read = sched_getaffinity(0, bytes, big) == 0;
    const int count = read ? CPU_COUNT_S(bytes, big) : 0;
    CPU_FREE(big);
    if (read) return static_cast<std::uint32_t>(std::max(1, count));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

std::uint32_t workThreadCount(std::uint64_t points, std::uint32_t items) {
  if (points < kParallelPoints || items < 2) return 1;
  return std::min({allowedCpuCount(), kMaxWorkThreads, items});
}

// ------------------------------------------------------------------ tasks

struct TPoolTask::TState {
  std::function<void()> task;
  std::mutex mutex;
  std::condition_variable ended;
  enum class TPhase { waiting, running, done } phase = TPhase::waiting;

  // True for the one caller that is to run the task.
  bool claim() {
    std::lock_guard<std::mutex> lock(mutex);
    if (phase != TPhase::waiting) return false;
    phase = TPhase::running;
    return true;
  }
  void run() {
    task();
    task = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    phase = TPhase::done;
    ended.notify_all();
  }
  void drop() {
    std::lock_guard<std::mutex> lock(mutex);
    phase = TPhase::done;
  }
  void waitForEnd() {
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait(lock, [this] { return phase == TPhase::done; });
  }
};

TPoolTask& TPoolTask::operator=(TPoolTask&& other) noexcept {
  if (this != &other) {
    wait();
    FState = std::move(other.FState);
  }
  return *this;
}

void TPoolTask::wait() {
  if (!FState) return;
  if (FState->claim())
    FState->run();
  else
    FState->waitForEnd();
  FState.reset();
}

void TPoolTask::dropOrWait() {
  if (!FState) return;
  if (FState->claim())
    FState->drop();
  else
    FState->waitForEnd();
  FState.reset();
}

// ------------------------------------------------------------------- pool

struct TWorkPool::TImpl {
  std::uint32_t limit;
  std::mutex mutex;
  std::condition_variable wake;
  // What waits for a thread, with the loop it belongs to (null for a task).
  struct TJob {
    std::function<void()> run;
    const void* loop = nullptr;
  };
  std::deque<TJob> queue;
  std::vector<std::thread> threads;
  std::uint32_t idle = 0;
  bool closing = false;

  void serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      while (queue.empty() && !closing) {
        ++idle;
        wake.wait(lock);
        --idle;
      }
      if (queue.empty()) return;
      std::function<void()> job = std::move(queue.front().run);
      queue.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  // Queues `jobs` copies of `job` (of `loop`, when given), starting threads
  // for them up to the limit; the number of threads the pool then has.
  std::size_t post(const std::function<void()>& job, std::uint32_t jobs, const void* loop = nullptr) {
    std::lock_guard<std::mutex> lock(mutex);
    for (std::uint32_t k = 0; k < jobs; ++k) queue.push_back({job, loop});
    while (queue.size() > idle && threads.size() < limit) {
      // A thread that cannot be started leaves its share to the others.
      try {
        threads.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    if (jobs == 1)
      wake.notify_one();
    else
      wake.notify_all();
    return threads.size();
  }

  // The tickets of a loop that has ended and that no thread took: they
  // would do nothing, and would only keep threads starting.
  void withdraw(const void* loop) {
    std::lock_guard<std::mutex> lock(mutex);
    std::erase_if(queue, [loop](const TJob& j) { return j.loop == loop; });
  }
};

TWorkPool::TWorkPool(std::uint32_t threads) : FImpl(std::make_unique<TImpl>()) {
  FImpl->limit = std::max(1u, threads);
}

TWorkPool::~TWorkPool() {
  {
    std::lock_guard<std::mutex> lock(FImpl->mutex);
    FImpl->closing = true;
  }
  FImpl->wake.notify_all();
  for (std::thread& t : FImpl->threads) t.join();
}

TWorkPool& TWorkPool::shared() {
  // Never destroyed: a task still under way at exit keeps its threads.
  static TWorkPool* pool = new TWorkPool(allowedCpuCount());
  return *pool;
}

std::uint32_t TWorkPool::size() const { return FImpl->limit; }

TPoolTask TWorkPool::start(std::function<void()> task) {
  auto state = std::make_shared<TPoolTask::TState>();
  state->task = std::move(task);
  const std::size_t threads = FImpl->post(
      [state] {
        if (state->claim()) state->run();
      },
      1);
  if (threads == 0 && state->claim()) state->run();
  return TPoolTask(std::move(state));
}

namespace {

// One loop shared out: the caller and the threads that take one of its
// tickets claim the items from one counter.
struct TLoop {
  std::uint32_t count = 0;
  const std::function<void(std::uint32_t, std::uint32_t)>* body = nullptr;
  std::atomic<std::uint32_t> next{0};
  std::atomic<std::uint32_t> finished{0};
  std::atomic<std::uint32_t> worker{1};
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  std::condition_variable idle;
  // Tickets at work; none enters once the caller has closed the loop, so
  // body is only touched while the caller waits.
  std::uint32_t busy = 0;
  bool closed = false;
  std::exception_ptr failure;

  void work(std::uint32_t w, const std::function<bool(std::uint32_t)>* keepGoing) {
    for (;;) {
      if (stopped.load(std::memory_order_relaxed)) return;
      if (keepGoing && !(*keepGoing)(finished.load(std::memory_order_relaxed))) {
        stopped.store(true, std::memory_order_relaxed);
        return;
      }
      const std::uint32_t item = next.fetch_add(1, std::memory_order_relaxed);
      if (item >= count) return;
      (*body)(item, w);
      finished.fetch_add(1, std::memory_order_relaxed);
    }
  }

  void ticket() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (closed) return;
      ++busy;
    }
    try {
      work(worker.fetch_add(1, std::memory_order_relaxed), nullptr);
    } catch (...) {
      stopped.store(true, std::memory_order_relaxed);
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (--busy == 0) idle.notify_all();
  }

  void close() {
    std::unique_lock<std::mutex> lock(mutex);
    closed = true;
    idle.wait(lock, [this] { return busy == 0; });
  }
};

}  // namespace

bool TWorkPool::forEachItem(std::uint32_t count, std::uint32_t threads,
                            const std::function<void(std::uint32_t, std::uint32_t)>& body,
                            const std::function<bool(std::uint32_t)>& keepGoing) {
  // A stop asked before the start begins nothing.
  if (count > 0 && keepGoing && !keepGoing(0)) return false;
  threads = std::max(1u, std::min({threads, count, allowedCpuCount()}));
  auto loop = std::make_shared<TLoop>();
  loop->count = count;
  loop->body = &body;
  if (threads > 1) FImpl->post([loop] { loop->ticket(); }, threads - 1, loop.get());
  try {
    loop->work(0, keepGoing ? &keepGoing : nullptr);
  } catch (...) {
    loop->stopped.store(true, std::memory_order_relaxed);
    loop->close();
    FImpl->withdraw(loop.get());
    throw;
  }
  loop->close();
  FImpl->withdraw(loop.get());
  if (loop->failure) std::rethrow_exception(loop->failure);
  return loop->finished.load() == count;
}

bool forEachItem(std::uint32_t count, std::uint32_t threads,
                 const std::function<void(std::uint32_t, std::uint32_t)>& body,
                 const std::function<bool(std::uint32_t)>& keepGoing) {
  return TWorkPool::shared().forEachItem(count, threads, body, keepGoing);
}

}  // namespace mirvale
