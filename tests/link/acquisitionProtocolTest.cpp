// The acquisition's pieces of the link: receiver commands, the decoding of
// a transfer, and the terminal reader's end-of-sequence mark.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>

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

// Every instruction set gives the bits of the plain loop: lengths around
// the vector width, buffers at every byte of a point and with the arrays
// on different boundaries, the extreme integers, and each mode of use.
class TransferKernelSets : public ::testing::Test {
 protected:
  // A transfer of n points at byte offset `shift`, its first points the
  // extremes of a signed 32-bit integer and their neighbours.
  static std::vector<std::uint8_t> transferOf(std::uint32_t n, std::size_t shift) {
    std::vector<std::uint8_t> bytes(shift + 8 * std::size_t{n});
    std::mt19937 random(n * 131 + static_cast<std::uint32_t>(shift));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const std::uint32_t edges[] = {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0, 1, 0x80000001u, 0x00FFFFFFu, 0xFF000000u};
    for (std::size_t k = 0; k < std::size(edges) && k < 2 * std::size_t{n}; ++k)
      for (int b = 0; b < 4; ++b) bytes[shift + 4 * k + b] = static_cast<std::uint8_t>(edges[k] >> (24 - 8 * b));
    return bytes;
  }
  // Three arrays of n doubles, starting `skip` doubles into their storage;
  // the sums start from values that are not round.
  struct TArrays {
    std::vector<double> storage[5];
    double* p[5];
    TArrays(std::uint32_t n, const std::size_t skip[5]) {
      for (int a = 0; a < 5; ++a) {
        storage[a].resize(skip[a] + n);
        for (std::size_t i = 0; i < storage[a].size(); ++i) storage[a][i] = 0.1 * static_cast<double>(i) - 7.3 * a;
        p[a] = storage[a].data() + skip[a];
      }
    }
  };
  static std::vector<TTransferInstructionSet> otherSets() {
    std::vector<TTransferInstructionSet> sets;
    for (auto set : {TTransferInstructionSet::avx2, TTransferInstructionSet::avx512})
      if (transferInstructionSetAvailable(set)) sets.push_back(set);
    return sets;
  }
  static void expectSameBits(const TArrays& want, const TArrays& got, std::uint32_t n, const std::string& what) {
    for (int a = 0; a < 5; ++a)
      for (std::uint32_t i = 0; i < n; ++i) {
        // An infinity turned by the phase gives a NaN; which NaN is not fixed.
        if (std::isnan(want.p[a][i]) && std::isnan(got.p[a][i])) continue;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(want.p[a][i]), std::bit_cast<std::uint64_t>(got.p[a][i]))
            << what << ", array " << a << ", point " << i << ": " << want.p[a][i] << " against " << got.p[a][i];
      }
  }
};

TEST_F(TransferKernelSets, EverySetGivesTheBitsOfThePlainLoop) {
  if (otherSets().empty()) GTEST_SKIP() << "this processor has only the baseline";
  const double phi = 37 * 3.14159265358979 / 180;
  struct TCase {
    std::uint32_t points;
    std::size_t shift;
    std::size_t skip[5];
    double scale;
  };
  const TCase cases[] = {
      {0, 0, {0, 0, 0, 0, 0}, 0.003125},     {1, 0, {0, 0, 0, 0, 0}, 0.003125},
      {3, 1, {1, 1, 1, 1, 1}, 1},            {4, 0, {0, 0, 0, 0, 0}, 0.003125},
      {5, 3, {2, 2, 2, 2, 2}, -0.5},         {7, 5, {3, 1, 2, 0, 1}, 1e-300},
      {8, 4, {1, 0, 3, 2, 2}, 0.003125},     {33, 7, {2, 2, 2, 1, 3}, 1e300},
      {1001, 2, {0, 1, 2, 3, 0}, 0.003125},  {32768, 0, {2, 2, 2, 2, 2}, 0.003125},
  };
  for (const TCase& k : cases) {
    const auto bytes = transferOf(k.points, k.shift);
    const std::uint8_t* transfer = bytes.data() + k.shift;
    for (TTransferInstructionSet set : otherSets()) {
      for (int mode = 0; mode < 5; ++mode) {
        TArrays want(k.points, k.skip), got(k.points, k.skip);
        auto run = [&](TArrays& a, TTransferInstructionSet s) {
          const bool replace = mode % 2 == 1, keepScan = mode >= 2 && mode < 4;
          if (mode == 4) return decodeTransferMagnitude(transfer, k.points, k.scale, {a.p[0], a.p[1], a.p[2]}, s);
          accumulateTransfer(transfer, k.points, k.scale, std::cos(phi), std::sin(phi), replace, {a.p[0], a.p[1], a.p[2]},
                             keepScan ? a.p[3] : nullptr, keepScan ? a.p[4] : nullptr, s);
        };
        run(want, TTransferInstructionSet::baseline);
        run(got, set);
        expectSameBits(want, got, k.points,
                       "set " + std::to_string(static_cast<int>(set)) + ", mode " + std::to_string(mode) + ", " +
                           std::to_string(k.points) + " points at byte " + std::to_string(k.shift));
      }
    }
  }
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
