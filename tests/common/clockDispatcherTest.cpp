/*
 * Checks the clocks and the queue dispatcher together, since the dispatcher takes its time for
 * delayed steps from the clock it is given. The test's own thread acts as the dispatcher's main
 * thread: it creates the dispatcher and drains it, while worker threads hand it tasks through
 * invoke and wait for the answer. Manual and zero-speed clocks let seconds of program time pass
 * without real waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "common/clock.h"
#include "common/dispatcher.h"

using namespace mirvale;

TEST(Clock, ManualClockWakesSleepersOnlyWhenAdvanced) {
  TManualClock clock;
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    clock.sleepMs(3000);
    woke = true;
  });
  while (clock.sleepers() == 0) std::this_thread::yield();
  // The sleeper must be registered before time moves, or its 3000 ms would count from a later
  // start and the join below would never return. 2999 leaves it 1 ms short.
  clock.advance(2999);
  // A real pause, so that a sleeper woken too early has time to set the flag and be caught.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(woke);
  clock.advance(1);
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock.nowMs(), 3000);

  TManualClock automatic(true);
  automatic.sleepMs(2000);
  EXPECT_EQ(automatic.nowMs(), 2000);
}

TEST(Clock, ScaledClockAtSpeedZeroSkipsWaits) {
  TScaledClock clock(0);
  std::int64_t before = clock.nowMs();
  clock.sleepMs(100000);
  EXPECT_GE(clock.nowMs() - before, 100000);
}

TEST(Dispatcher, InvokeRunsOnTheMainThread) {
  TQueueDispatcher dispatcher;
  std::thread::id ranOn;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    EXPECT_FALSE(dispatcher.isMainThread());
    // Blocks the worker until the loop below runs the task, so the main thread has to keep
    // processing until `returned` is set; joining first would deadlock.
    EXPECT_TRUE(dispatcher.invoke([&] { ranOn = std::this_thread::get_id(); }));
    returned = true;
  });
  while (!returned) dispatcher.waitAndProcess(5);
  worker.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());

  int posted = 0;
  dispatcher.post([&] { ++posted; });
  dispatcher.post([&] { ++posted; });
  EXPECT_EQ(dispatcher.processPending(), 2);
  EXPECT_EQ(posted, 2);
  bool direct = false;
  // Called on the main thread, invoke runs the task itself; no processing call follows that could
  // do it.
  EXPECT_TRUE(dispatcher.invoke([&] { direct = true; }));
  EXPECT_TRUE(direct);
}

// processQueued runs what was queued when it was called; what those tasks
// post waits for the next call (processPending runs it at once), and timed
// steps are left alone.
TEST(Dispatcher, ProcessQueuedLeavesWhatItsTasksPostForTheNextCall) {
  TManualClock clock;
  TQueueDispatcher dispatcher(clock);
  std::string ran;
  // Already due with a delay of 0, yet it stays behind until processPending at the end.
  dispatcher.postAfter(0, [&] { ran += "t"; });
  dispatcher.post([&] {
    ran += "a";
    dispatcher.post([&] { ran += "c"; });
  });
  dispatcher.post([&] { ran += "b"; });
  EXPECT_EQ(dispatcher.processQueued(), 2);
  EXPECT_EQ(ran, "ab");
  EXPECT_EQ(dispatcher.processQueued(), 1);
  EXPECT_EQ(ran, "abc");
  EXPECT_EQ(dispatcher.processQueued(), 0);
  EXPECT_EQ(dispatcher.processPending(), 1);
  EXPECT_EQ(ran, "abct");
}

TEST(Dispatcher, ShutdownReleasesWaitingWorkers) {
  TQueueDispatcher dispatcher;
  std::atomic<int> result{-1};
  std::thread worker([&] { result = dispatcher.invoke([] {}) ? 1 : 0; });
  // Nothing here processes the queue, so only shutdown can end the worker's invoke, which then
  // returns false and turns -1 into 0.
  while (dispatcher.isMainThread() && result == -1) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    dispatcher.shutdown();
  }
  worker.join();
  EXPECT_EQ(result, 0);
  // Later invokes are refused at once.
  std::thread late([&] { EXPECT_FALSE(dispatcher.invoke([] {})); });
  late.join();
}

TEST(Dispatcher, TimedStepsRunWhenTheirTimeHasComeInPostingOrder) {
  TManualClock clock;
  TQueueDispatcher dispatcher(clock);
  std::string order;
  dispatcher.postAfter(100, [&] { order += "a"; });
  dispatcher.postAfter(50, [&] { order += "b"; });
  dispatcher.postAfter(50, [&] { order += "c"; });
  dispatcher.post([&] { order += "q"; });
  EXPECT_EQ(dispatcher.processPending(), 1);
  clock.advance(49);
  EXPECT_EQ(dispatcher.processPending(), 0);
  clock.advance(1);
  // At 50 ms "b" and "c" are due and keep their posting order; "a", posted first, waits for 100.
  EXPECT_EQ(dispatcher.processPending(), 2);
  clock.advance(50);
  dispatcher.processPending();
  EXPECT_EQ(order, "qbca");

  // A step that schedules itself again at once runs once per turn of the loop.
  int turns = 0;
  // Captured by reference because it posts itself, so `again` must outlive the steps still queued.
  std::function<void()> again = [&] {
    ++turns;
    dispatcher.postAfter(0, again);
  };
  dispatcher.postAfter(0, again);
  dispatcher.processPending();
  dispatcher.processPending();
  EXPECT_EQ(turns, 2);
  // The second turn left one more step queued; shutdown drops it.
  dispatcher.shutdown();
  EXPECT_EQ(dispatcher.pendingSteps(), 0u);
}

TEST(Dispatcher, WaitingJumpsToTheNextStepOnAClockThatSkipsWaits) {
  TScaledClock clock(0);
  TQueueDispatcher dispatcher(clock);
  bool ran = false;
  const std::int64_t before = clock.nowMs();
  dispatcher.postAfter(60000, [&] { ran = true; });
  dispatcher.waitAndProcess(1);
  EXPECT_TRUE(ran);
  EXPECT_GE(clock.nowMs() - before, 60000);

  // A manual clock never moves by itself: the loop only waits for tasks.
  TManualClock manual;
  TQueueDispatcher still(manual);
  bool late = false;
  still.postAfter(10, [&] { late = true; });
  still.waitAndProcess(1);
  EXPECT_FALSE(late);
  manual.advance(10);
  still.waitAndProcess(1);
  EXPECT_TRUE(late);
}
