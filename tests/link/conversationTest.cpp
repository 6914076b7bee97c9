// Whole conversations between the host and the virtual spectrometer through
// the link layer: a compiled example program is transferred, both
// instruments are started, the scans arrive in their transfers with the
// sample's signal, the end mark follows, and the link closes. Then each
// fault the spectrometer can show, reported by the host and recovered from.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>

#include "common/numberText.h"
#include "testHost.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr double kPi = 3.14159265358979323846;

// An open link to a virtual spectrometer with the given settings.
class Conversation : public ::testing::Test {
 protected:
  void start(const std::string& ini) {
    driver = simDriver("[TIMING]\nspeed=0\n" + ini);
    link = std::make_unique<TUSBLink>(*driver, messages);
    ASSERT_TRUE(link->openUSBDevices());
    host = std::make_unique<THost>(*driver, link->ppgHandle(), link->rcvrHandle());
  }
  void TearDown() override {
    host.reset();
    if (link) link->closeUSBDevices();
  }

  // Configures the receiver as the run controller does and starts both
  // instruments; returns the answers of the configuration.
  std::vector<std::string> startRun(std::uint32_t al, std::uint32_t na, double dwUs, std::uint32_t st) {
    std::vector<std::string> answers;
    answers.push_back(host->receiverCommand("SET AL " + hexField(al - 1, 8)));
    answers.push_back(host->receiverCommand("SET NA " + hexField(na, 8)));
    answers.push_back(host->receiverCommand(
        "SET DW " + hexField(static_cast<std::uint32_t>(roundHalfEven(dwUs / 0.025)), 8)));
    answers.push_back(host->receiverCommand("SET ST " + hexField(st, 8)));
    answers.push_back(host->receiverCommand("SET AF 00000000"));
    host->readPPG();
    host->sendLinesToPPG({"G"});
    (void)writeBytes(*driver, link->rcvrHandle(), "G\r");
    return answers;
  }

  std::unique_ptr<TSimDriver> driver;
  TRecordingMessages messages;
  std::unique_ptr<TUSBLink> link;
  std::unique_ptr<THost> host;
};

TEST_F(Conversation, OnePulseProgramAcquiresItsScansInTransfersAndEnds) {
  start("[SAMPLE]\nline1=1000, 5000, 5, 30\nnoise=100\n");
  std::vector<std::string> program = compiledTransfer("onepulse.ppg");
  ASSERT_GT(program.size(), 10u) << "examples/onepulse.ppg did not compile";
  host->sendLinesToPPG(program);
  // Every line of the transfer was taken: as many prompts as lines, no error.
  std::string answers = host->readPPG();
  EXPECT_EQ(answers.find("ERROR"), std::string::npos) << answers;
  EXPECT_EQ(static_cast<std::size_t>(std::count(answers.begin(), answers.end(), '>')), program.size());

  // onepulse: AL 1024, DW 10 us, NA 16; four scans per transfer.
  const std::uint32_t al = 1024, na = 16, st = 4;
  EXPECT_EQ(startRun(al, na, 10, st),
            (std::vector<std::string>{"OK AL=1024", "OK NA=16", "OK DW=400", "OK ST=4", "OK AF=00000000"}));
  std::vector<double> re(al, 0), im(al, 0);
  for (std::uint32_t transfer = 0; transfer < na / st; ++transfer) {
    TTransfer t = host->receiveTransfer(al);
    ASSERT_FALSE(t.stopped || t.timedOut) << "transfer " << transfer;
    ASSERT_EQ(t.points.size(), al);
    for (std::uint32_t k = 0; k < al; ++k) {
      re[k] += t.points[k].re;
      im[k] += t.points[k].im;
    }
  }
  EXPECT_THAT(host->readPPGUntil('*'), HasSubstr("*"));
  auto s = driver->spectrometer().state();
  EXPECT_EQ(s.scans, na);
  EXPECT_EQ(s.receiverScans, na);
  EXPECT_EQ(s.transfers, na / st);
  EXPECT_FALSE(s.receiverArmed);
  EXPECT_NEAR(s.lastScanTxUs, 5, 1e-9) << "P90 = 5 us: a 90-degree pulse";

  // The sum of 16 scans of a 90-degree pulse: 16 x 5000 at 1000 Hz with
  // T2 5 ms and phase 30 degrees; the noise of the sum is 4 x 100.
  const double noise = 5 * 4 * 100;
  for (std::uint32_t k : {0u, 25u, 100u, 500u}) {
    double t = k * 10e-6;
    double a = na * 5000 * std::exp(-t / 5e-3);
    double phi = 2 * kPi * 1000 * t + 30 * kPi / 180;
    EXPECT_NEAR(re[k], a * std::cos(phi), noise) << "point " << k;
    EXPECT_NEAR(im[k], a * std::sin(phi), noise) << "point " << k;
  }
  link->closeUSBDevices();
  EXPECT_THAT(messages.shown, IsEmpty());
  EXPECT_FALSE(link->usbOpen());
}

TEST_F(Conversation, GarbageWaitingAtTheStartIsDiscardedAndTheRunIsClean) {
  start("[FAULTS]\ngarbageBytes=100\n");
  EXPECT_EQ(waitingBytes(*driver, link->rcvrHandle()), 100u);
  EXPECT_EQ(host->discardReceiverGarbage(), 100u);
  EXPECT_EQ(waitingBytes(*driver, link->rcvrHandle()), 0u);
  host->sendLinesToPPG(compiledTransfer("onepulse.ppg"));
  EXPECT_EQ(startRun(64, 2, 10, 1)[0], "OK AL=64") << "the answers are not mixed with garbage";
  EXPECT_EQ(host->receiveTransfer(64).points.size(), 64u);
  EXPECT_EQ(host->receiveTransfer(64).points.size(), 64u);
  EXPECT_THAT(host->readPPGUntil('*'), HasSubstr("*"));
}

TEST_F(Conversation, AStalledTransferTimesOutAndTheNextOneIsWhole) {
  start("[FAULTS]\nstallTransfer=2\nstallAfterPoints=10\n[SAMPLE]\nnoise=0\n");
  host->sendLinesToPPG(compiledTransfer("onepulse.ppg"));
  startRun(64, 3, 10, 1);
  TTransfer first = host->receiveTransfer(64);
  TTransfer stalled = host->receiveTransfer(64);
  TTransfer third = host->receiveTransfer(64);
  EXPECT_FALSE(first.timedOut);
  EXPECT_TRUE(stalled.timedOut);
  EXPECT_EQ(stalled.points.size(), 10u);
  ASSERT_EQ(third.points.size(), 64u);
  EXPECT_FALSE(third.timedOut);
  // The third transfer starts at its own first point, not inside the second.
  EXPECT_EQ(third.points[0].re, first.points[0].re);
  EXPECT_EQ(third.points[63].im, first.points[63].im);
  EXPECT_THAT(host->readPPGUntil('*'), HasSubstr("*"));
}

TEST_F(Conversation, ChannelsVanishingMidRunFailEveryCallAndTheLinkRecovers) {
  start("[FAULTS]\nvanishAfterScans=2\n");
  host->sendLinesToPPG(compiledTransfer("onepulse.ppg"));
  startRun(64, 4, 10, 1);
  EXPECT_EQ(host->receiveTransfer(64).points.size(), 64u);
  EXPECT_EQ(host->receiveTransfer(64).points.size(), 64u);
  TTransfer lost = host->receiveTransfer(64, 2000);
  EXPECT_TRUE(lost.stopped);
  ASSERT_TRUE(driver->spectrometer().waitUntilIdle(5000));
  std::uint32_t n = 0;
  std::uint8_t b = '\r';
  EXPECT_EQ(driver->queueStatus(link->ppgHandle(), n), ftIoError);
  EXPECT_EQ(driver->read(link->rcvrHandle(), &b, 1, n), ftIoError);
  EXPECT_EQ(driver->write(link->ppgHandle(), &b, 1, n), ftIoError);
  EXPECT_EQ(driver->deviceCount(n), ftIoError);

  link->closeUSBDevices();
  EXPECT_EQ(messages.shown, (std::vector<std::string>{"Failed to close USB A", "Failed to close USB B"}));
  EXPECT_FALSE(link->usbOpen());

  // Plugged in again: the program memory survived, a new run goes through.
  messages.shown.clear();
  ASSERT_TRUE(link->openUSBDevices());
  host = std::make_unique<THost>(*driver, link->ppgHandle(), link->rcvrHandle());
  startRun(64, 4, 10, 2);
  EXPECT_EQ(host->receiveTransfer(64).points.size(), 64u);
  EXPECT_EQ(host->receiveTransfer(64).points.size(), 64u);
  EXPECT_THAT(host->readPPGUntil('*'), HasSubstr("*"));
  EXPECT_THAT(messages.shown, IsEmpty());
}

TEST_F(Conversation, AtASpeedFactorTheRunTakesItsTimeOnTheSpectrometersClock) {
  // 16 scans of onepulse with PD 2 s take over 32 s of the spectrometer's
  // time; at speed 1000 that is about 32 ms.
  driver = simDriver("[TIMING]\nspeed=1000\n");
  link = std::make_unique<TUSBLink>(*driver, messages);
  ASSERT_TRUE(link->openUSBDevices());
  host = std::make_unique<THost>(*driver, link->ppgHandle(), link->rcvrHandle());
  host->sendLinesToPPG(compiledTransfer("onepulse.ppg"));
  std::int64_t begin = systemClock().nowMs();
  startRun(1024, 16, 10, 16);
  EXPECT_EQ(host->receiveTransfer(1024).points.size(), 1024u);
  EXPECT_THAT(host->readPPGUntil('*'), HasSubstr("*"));
  EXPECT_GE(systemClock().nowMs() - begin, 30);
  EXPECT_GE(driver->spectrometer().state().sequenceUs, 16 * 2e6);
}

}  // namespace
