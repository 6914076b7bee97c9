#include "common/stepQueue.h"

#include <gtest/gtest.h>

#include <string>

#include "common/clock.h"
#include "common/dispatcher.h"

using namespace mirvale;

namespace {

struct StepQueueTest : ::testing::Test {
  TManualClock clock;
  TQueueDispatcher dispatcher{clock};
  TStepQueue steps{dispatcher};
  std::string order;
  // A "command" of two steps with a wait between them, as a receiver
  // command is written, waited for and answered.
  void command(const std::string& name, std::int64_t waitMs) {
    steps.then([this, name] { order += name + "<"; });
    steps.pause(waitMs);
    steps.then([this, name] { order += name + ">"; });
  }
  void advance(std::int64_t ms) {
    clock.advance(ms);
    dispatcher.processPending();
  }
};

TEST_F(StepQueueTest, StepsWithoutWaitsRunAtOnceLikeCalls) {
  steps.then([&] { order += "a"; });
  steps.then([&] {
    order += "b";
    steps.then([&] { order += "c"; });
    order += "d";
  });
  EXPECT_EQ(order, "abcd");
  EXPECT_FALSE(steps.busy());
}

TEST_F(StepQueueTest, PausesWaitOnTheClockAndKeepTheOrderOfSequentialCode) {
  // A sequence that calls two commands, each with its own wait, and then
  // goes on: nested steps run before what was queued behind their caller.
  steps.then([&] {
    command("A", 50);
    command("B", 50);
    steps.then([&] { order += "end"; });
  });
  command("later", 10);
  EXPECT_EQ(order, "A<");
  EXPECT_TRUE(steps.busy());
  advance(49);
  EXPECT_EQ(order, "A<");
  advance(1);
  EXPECT_EQ(order, "A<A>B<");
  advance(50);
  EXPECT_EQ(order, "A<A>B<B>endlater<");
  advance(10);
  EXPECT_EQ(order, "A<A>B<B>endlater<later>");
  EXPECT_FALSE(steps.busy());
}

TEST_F(StepQueueTest, ClearDropsWhatHasNotBegunAndAGoneQueueRunsNothing) {
  command("A", 50);
  command("B", 50);
  steps.clear();
  advance(100);
  EXPECT_EQ(order, "A<");
  EXPECT_FALSE(steps.busy());
  command("C", 5);
  EXPECT_EQ(order, "A<C<");
  {
    TStepQueue gone(dispatcher);
    gone.pause(5);
    gone.then([&] { order += "never"; });
  }
  advance(5);
  EXPECT_EQ(order, "A<C<C>");
}

}  // namespace
