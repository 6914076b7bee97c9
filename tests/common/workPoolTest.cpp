#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "common/parallelRuns.h"

using namespace mirvale;

namespace {

// The threads the process has now, as the kernel counts them.
int processThreads() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "Threads:") {
      int n = 0;
      status >> n;
      return n;
    }
  }
  return -1;
}

// Keeps the calling thread (and the threads it starts) on at most two of
// the CPUs it may use, as taskset -c would, until destroyed.
class TNarrowAffinity {
 public:
  TNarrowAffinity() {
    CPU_ZERO(&FBefore);
    CPU_ZERO(&FNarrow);
    EXPECT_EQ(sched_getaffinity(0, sizeof FBefore, &FBefore), 0);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&FNarrow) < 2; ++cpu) {
      if (CPU_ISSET(cpu, &FBefore)) CPU_SET(cpu, &FNarrow);
    }
    EXPECT_EQ(sched_setaffinity(0, sizeof FNarrow, &FNarrow), 0);
  }
  ~TNarrowAffinity() { sched_setaffinity(0, sizeof FBefore, &FBefore); }
  std::uint32_t cpus() const { return static_cast<std::uint32_t>(CPU_COUNT(&FNarrow)); }
  // True when the calling thread may run only on CPUs of the narrow set.
  bool within() const {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) return false;
    cpu_set_t both;
    CPU_AND(&both, &mine, &FNarrow);
    return CPU_EQUAL(&both, &mine);
  }

 private:
  cpu_set_t FBefore;
  cpu_set_t FNarrow;
};

// What a loop saw of the threads that ran it.
struct TLoopWitness {
  std::mutex mutex;
  std::set<std::thread::id> ids;
  int mostThreads = 0;
  bool allWithin = true;
  std::atomic<int> items{0};
};

void runWitnessed(TWorkPool& pool, const TNarrowAffinity& narrow, TLoopWitness& seen) {
  // Far more items and threads asked for than allowed, each item long
  // enough that idle threads would join in.
  EXPECT_TRUE(pool.forEachItem(400, 64, [&](std::uint32_t item, std::uint32_t) {
    volatile double sink = 0;
    for (int k = 0; k < 20000; ++k) sink = sink + k * item;
    ++seen.items;
    const bool within = narrow.within();
    const int threads = processThreads();
    std::lock_guard<std::mutex> lock(seen.mutex);
    seen.ids.insert(std::this_thread::get_id());
    seen.mostThreads = std::max(seen.mostThreads, threads);
    seen.allWithin = seen.allWithin && within;
  }));
}

}  // namespace

TEST(WorkPool, NeverRunsMoreThreadsThanTheAffinityAllows) {
  TNarrowAffinity narrow;
  const std::uint32_t cpus = narrow.cpus();
  EXPECT_EQ(allowedCpuCount(), cpus);
  EXPECT_LE(workThreadCount(1ull << 40, 1000), cpus);

  // A pool sized as the program sizes its own: the process gains no more
  // threads than the CPUs allowed, all of them on those CPUs.
  const int before = processThreads();
  {
    TWorkPool pool(allowedCpuCount());
    TLoopWitness seen;
    runWitnessed(pool, narrow, seen);
    EXPECT_EQ(seen.items.load(), 400);
    EXPECT_LE(seen.ids.size(), cpus);
    EXPECT_LE(seen.mostThreads, before + static_cast<int>(cpus));
    EXPECT_TRUE(seen.allWithin);
  }
  // The program's pool may have been started under a wider affinity by
  // an earlier test; a loop on it still uses no more threads than allowed
  // now.
  TLoopWitness shared;
  runWitnessed(TWorkPool::shared(), narrow, shared);
  EXPECT_EQ(shared.items.load(), 400);
  EXPECT_LE(shared.ids.size(), cpus);
}

TEST(WorkPool, WorkGivenFromItsOwnThreadEndsOnAPoolOfOne) {
  TWorkPool pool(1);
  std::atomic<int> items{0};
  bool inner = false;
  // The only thread runs a task that shares out a loop and waits for
  // another task: both get done by it.
  TPoolTask outer = pool.start([&] {
    pool.forEachItem(50, 8, [&](std::uint32_t, std::uint32_t) { ++items; });
    TPoolTask nested = pool.start([&] { inner = true; });
    nested.wait();
  });
  outer.wait();
  EXPECT_EQ(items.load(), 50);
  EXPECT_TRUE(inner);
}

TEST(WorkPool, ATaskNobodyBeganRunsOnItsWaiterOrNotAtAll) {
  TWorkPool pool(1);
  std::promise<void> release;
  std::promise<void> begun;
  TPoolTask busy = pool.start([&, go = release.get_future().share()] {
    begun.set_value();
    go.wait();
  });
  begun.get_future().wait();

  std::thread::id ranOn;
  TPoolTask waited = pool.start([&] { ranOn = std::this_thread::get_id(); });
  waited.wait();
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  bool ran = false;
  TPoolTask dropped = pool.start([&] { ran = true; });
  dropped.dropOrWait();
  release.set_value();
  busy.wait();
  EXPECT_FALSE(ran);
}
