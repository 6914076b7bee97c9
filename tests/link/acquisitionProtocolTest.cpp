// The acquisition's pieces of the link: receiver commands, the decoding of
// a transfer, and the terminal reader's end-of-sequence mark.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "common/dispatcher.h"
#include "link/ReceiveFIDThread.h"
#include "link/USBRxThread.h"
#include "link/receiverCommands.h"
#include "link/transferKernel.h"
#include "queueDriver.h"

using namespace mirvale;

namespace {

TEST(ReceiverCommands, ValuesAreEightHexDigits) {
  EXPECT_EQ(setALCommand(1024), "SET AL 000003FF");
  EXPECT_EQ(setDWCommand(dwellCountOf(10.0f)), "SET DW 00000190");
  EXPECT_EQ(setDWCommand(dwellCountOf(0.025f)), "SET DW 00000001");
  EXPECT_EQ(setNACommand(8), "SET NA 00000008");
  EXPECT_EQ(setNACommand(2 * 8 * 3), "SET NA 00000030");
  EXPECT_EQ(setAFCommand(false), "SET AF 00000000");
  EXPECT_EQ(setAFCommand(true), "SET AF 00000004");
}

// Point 0: 00 00 01 00 FF FF FF FE (256, -2); point 1: (1, 0).
const std::vector<std::uint8_t> kBytes = {0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 1, 0, 0, 0, 0};

TEST(TransferKernel, DecodesScalesRotatesAndAccumulates) {
  EXPECT_EQ(transferReal(kBytes.data(), 0), 256);
  EXPECT_EQ(transferImag(kBytes.data(), 0), -2);
  std::vector<double> re(2, 0), im(2, 0), abs(2, 0), scanRe(2), scanIm(2);
  TTransferTarget t{re.data(), im.data(), abs.data()};

  accumulateTransfer(kBytes.data(), 2, 0.003125, 1, 0, false, t, scanRe.data(), scanIm.data());
  EXPECT_DOUBLE_EQ(re[0], 0.8);
  EXPECT_DOUBLE_EQ(im[0], -0.00625);
  EXPECT_DOUBLE_EQ(scanRe[0], 0.8);
  EXPECT_DOUBLE_EQ(abs[0], std::sqrt(0.8 * 0.8 + 0.00625 * 0.00625));

  // 90 degrees: (1, 0) is added as (cos 90, sin 90).
  const double phi = 90 * 3.14159265358979 / 180;
  accumulateTransfer(kBytes.data(), 2, 1, std::cos(phi), std::sin(phi), false, t);
  EXPECT_NEAR(re[1], 0.003125, 1e-12);
  EXPECT_NEAR(im[1], 1, 1e-12);
  EXPECT_NEAR(re[0], 0.8 + 2, 1e-9);
  EXPECT_NEAR(im[0], -0.00625 + 256, 1e-9);

  // Repeat scan writes over what was there.
  accumulateTransfer(kBytes.data(), 1, 1, 1, 0, true, t);
  EXPECT_EQ(re[0], 256);
  EXPECT_EQ(im[0], -2);
  EXPECT_NEAR(im[1], 1, 1e-12);
}

TEST(TransferKernel, SpinNoiseKeepsOnlyTheMagnitude) {
  std::vector<double> re(2), im(2), abs(2);
  decodeTransferMagnitude(kBytes.data(), 2, 1, {re.data(), im.data(), abs.data()});
  EXPECT_DOUBLE_EQ(abs[0], std::sqrt(256.0 * 256 + 4));
  EXPECT_DOUBLE_EQ(abs[1], 1);
}

using test::TQueueDriver;

class RxThreadTest : public ::testing::Test {
 protected:
  void pump(const std::function<bool()>& until, int maxMs = 5000) {
    for (int k = 0; k < maxMs && !until(); ++k) dispatcher.waitAndProcess(1);
  }
  TQueueDriver driver;
  TQueueDispatcher dispatcher;
  TScaledClock clock{100};
  std::atomic<bool> running{false};
  std::string shown;
  int ends = 0;
  bool lost = false;
  std::unique_ptr<TUSBRxThread> make() {
    TUSBRxThread::THooks hooks;
    hooks.showText = [this](const std::string& s) { shown += s; };
    hooks.endOfSequence = [this] { ++ends; };
    hooks.deviceLost = [this] { lost = true; };
    return std::make_unique<TUSBRxThread>(driver, 1, dispatcher, clock, running, hooks);
  }
};

TEST_F(RxThreadTest, TheEndMarkCountsOnlyDuringARun) {
  auto rx = make();
  driver.send(">*\r");
  pump([&] { return shown == ">*\r"; });
  EXPECT_EQ(shown, ">*\r");
  EXPECT_EQ(ends, 0);
  running = true;
  driver.send("*");
  pump([&] { return ends == 1; });
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(running.load());
  // Quiet mode consumes what arrives without showing it.
  rx->Mode = 0;
  driver.send("quiet\r");
  pump([&] { return driver.waiting() == 0; });
  pump([&] { return false; }, 20);
  rx->Mode = 1;
  driver.send("x");
  pump([&] { return shown.back() == 'x'; });
  EXPECT_EQ(shown, ">*\r*x");
}

TEST_F(RxThreadTest, StopBreaksTheWaitForTheMainThread) {
  auto rx = make();
  running = true;
  driver.send("*");
  // The main thread never pumps: the reader waits in its hand-off until
  // stop() breaks it, and the join returns.
  for (int k = 0; k < 1000 && running.load(); ++k) systemClock().sleepMs(1);
  rx->stop();
  EXPECT_TRUE(rx->ended());
  EXPECT_EQ(ends, 0);
}

TEST_F(RxThreadTest, AVanishedChannelIsReportedOnce) {
  auto rx = make();
  driver.vanish();
  pump([&] { return lost && rx->ended(); });
  EXPECT_TRUE(lost);
  EXPECT_TRUE(rx->ended());
}

// A transfer whose first byte never comes is given up at the limit the
// run controller derived from the sequence, and taken as a transfer without
// points; the next one is read as usual. Without a limit the thread waits.
TEST(ReceiveThread, AFirstByteThatNeverComesIsGivenUpAtItsLimit) {
  TQueueDriver driver;
  TQueueDispatcher dispatcher;
  TManualClock clock(true);  // every sleep moves the clock: the waits cost nothing
  TReceiveFIDThread::TSettings settings;
  settings.handle = 1;
  settings.al = 2;
  settings.na = 2;
  settings.firstByteTimeoutMs = 100;
  settings.realClock = &clock;
  settings.firstByteRealMarginMs = 150;  // the real clock here is the same manual one
  struct TSeen {
    TReceivedTransfer transfer;
    std::int64_t atMs;
  };
  std::vector<TSeen> seen;
  TReceiveFIDThread::THooks hooks;
  hooks.transfer = [&](const TReceivedTransfer& t) {
    seen.push_back({t, clock.nowMs()});
    // The receiver comes back for the second scan.
    if (seen.size() == 1) driver.send(std::string(kBytes.begin(), kBytes.end()));
  };
  TReceiveFIDThread thread(driver, dispatcher, clock, settings, hooks);
  for (int k = 0; k < 5000 && !thread.finished(); ++k) dispatcher.waitAndProcess(1);
  ASSERT_TRUE(thread.finished());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].transfer.neverStarted);
  EXPECT_TRUE(seen[0].transfer.timedOut);
  EXPECT_EQ(seen[0].transfer.points, 0u);
  EXPECT_EQ(seen[0].atMs, 150);
  EXPECT_FALSE(seen[1].transfer.timedOut);
  EXPECT_EQ(seen[1].transfer.points, 2u);
  EXPECT_EQ(seen[1].transfer.FCA, 1u);
  EXPECT_EQ(thread.ca(), 2u);

  settings.firstByteTimeoutMs = 0;
  seen.clear();
  TReceiveFIDThread patient(driver, dispatcher, clock, settings, hooks);
  const std::int64_t from = clock.nowMs();
  for (int k = 0; k < 5000 && clock.nowMs() - from < 100000; ++k) dispatcher.waitAndProcess(1);
  EXPECT_GE(clock.nowMs() - from, 100000);
  EXPECT_TRUE(seen.empty());
  EXPECT_FALSE(patient.finished());
  patient.requestStop();
  patient.join();
}

}  // namespace
