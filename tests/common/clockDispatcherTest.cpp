#include <gtest/gtest.h>

#include <atomic>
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
  clock.advance(2999);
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
  EXPECT_TRUE(dispatcher.invoke([&] { direct = true; }));
  EXPECT_TRUE(direct);
}

TEST(Dispatcher, ShutdownReleasesWaitingWorkers) {
  TQueueDispatcher dispatcher;
  std::atomic<int> result{-1};
  std::thread worker([&] { result = dispatcher.invoke([] {}) ? 1 : 0; });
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
