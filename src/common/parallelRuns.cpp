/*
 * Shares numbered items among threads through one atomic counter, so a quick thread simply takes
 * more of them. The calling thread works as worker 0 and is the only one to call keepGoing; its
 * refusal reaches the others through a shared flag that they read before taking an item.
 */
#include "common/parallelRuns.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace mirvale {

std::uint32_t workThreadCount(std::uint64_t points, std::uint32_t items) {
  if (points < kParallelPoints || items < 2) return 1;
  // hardware_concurrency may return 0 when the number is unknown.
  const std::uint32_t hardware = std::max(1u, std::thread::hardware_concurrency());
  return std::min({hardware, kMaxWorkThreads, items});
}

bool forEachItem(std::uint32_t count, std::uint32_t threads,
                 const std::function<void(std::uint32_t, std::uint32_t)>& body,
                 const std::function<bool(std::uint32_t)>& keepGoing) {
  std::atomic<std::uint32_t> next{0};
  std::atomic<std::uint32_t> finished{0};
  std::atomic<bool> stopped{false};
  auto work = [&](std::uint32_t worker, bool asks) {
    for (;;) {
      if (stopped.load(std::memory_order_relaxed)) return;
      if (asks && keepGoing && !keepGoing(finished.load(std::memory_order_relaxed))) {
        stopped.store(true, std::memory_order_relaxed);
        return;
      }
      const std::uint32_t item = next.fetch_add(1, std::memory_order_relaxed);
      if (item >= count) return;
      body(item, worker);
      finished.fetch_add(1, std::memory_order_relaxed);
    }
  };
  // A stop asked before the start begins nothing.
  if (count > 0 && keepGoing && !keepGoing(0)) return false;
  std::vector<std::thread> workers;
  // The lower bound of 1 also covers count 0, where threads - 1 would otherwise wrap around in
  // reserve.
  threads = std::max(1u, std::min(threads, count));
  workers.reserve(threads - 1);
  for (std::uint32_t w = 1; w < threads; ++w) {
    // A thread that cannot be started leaves its share to the others.
    try {
      workers.emplace_back(work, static_cast<std::uint32_t>(workers.size() + 1), false);
    } catch (const std::system_error&) {
      break;
    }
  }
  work(0, true);
  for (std::thread& t : workers) t.join();
  // The joins make all the workers' effects visible here, so relaxed counting suffices. A stop
  // that comes after the last item was taken still yields true.
  return finished.load() == count;
}

}  // namespace mirvale
