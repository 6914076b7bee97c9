// The driver interface's promises, checked against the virtual bridge:
// listing, open by description, a read that never waits, queue status,
// ordered writes, and the statuses of misuse.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "common/clock.h"
#include "common/numberText.h"
#include "link/usbDrivers.h"
#include "testHost.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

TEST(FTErrorText, EveryStatusHasItsText) {
  // The texts are compared to the letter: 8 and 9 have no dash, and 17 has a blank before its
  // dots.
  const std::pair<TFTStatus, const char*> cases[] = {
      {1, " - Invalid handle..."},           {2, " - Device not found..."},
      {3, " - Device not opened..."},        {4, " - General IO error..."},
      {5, " - Insufficient resources..."},   {6, " - Invalid parameter..."},
      {7, " - Invalid baud rate..."},        {8, " Device not opened for erase..."},
      {9, " Device not opened for write..."}, {10, " - Failed to write..."},
      {11, " - EEPROM read failed..."},      {12, " - EEPROM write failed..."},
      {13, " - EEPROM erase failed..."},     {14, " - EEPROM not present..."},
      {15, " - EEPROM not programmed..."},   {16, " - Invalid arguments..."},
      {17, " - Other error ..."},
  };
  for (auto [status, text] : cases) {
    TRecordingMessages m;
    reportFTError(m, "GetFTDeviceCount", status);
    // Must hold before shown[0] is read; a failure here ends the test, so later statuses are not
    // tried.
    ASSERT_EQ(m.shown.size(), 1u) << status;
    EXPECT_EQ(m.shown[0], std::string("[error] GetFTDeviceCount") + text) << status;
  }
}

TEST(FTErrorText, SuccessShowsNothingAndUnknownStatusesAreNamed) {
  TRecordingMessages m;
  reportFTError(m, "GetFTDeviceDescription", 0);
  EXPECT_TRUE(m.shown.empty());
  // One past the last status in the table above, so the text carries the number itself. The
  // recorder is still empty from the success before it, which makes the count of one belong to
  // this call.
  reportFTError(m, "GetFTDeviceDescription", 18);
  ASSERT_EQ(m.shown.size(), 1u);
  EXPECT_EQ(m.shown[0], "[error] GetFTDeviceDescription - Unknown driver status 18...");
}

TEST(OpenDescription, CutTo49CharactersAndMatchedByThatCut) {
  std::string sixty(60, 'x');
  // Running letters instead of one repeated character make a cut at the wrong place visible: the
  // last character kept, index 48, is 'W', and the first one dropped is 'X'.
  for (int i = 0; i < 60; ++i) sixty[static_cast<std::size_t>(i)] = static_cast<char>('A' + i % 26);
  EXPECT_EQ(openDescriptionOf(sixty), sixty.substr(0, 49));
  EXPECT_EQ(openDescriptionOf("short"), "short");
  EXPECT_TRUE(openDescriptionMatches(sixty.substr(0, 49), sixty));
  EXPECT_TRUE(openDescriptionMatches("short", "short"));
  // A mere prefix is no match. "shor" is refused, and so are 48 characters of a long description,
  // because its cut has 49.
  EXPECT_FALSE(openDescriptionMatches("shor", "short"));
  EXPECT_FALSE(openDescriptionMatches(sixty.substr(0, 48), sixty));
}

class SimDriverContract : public ::testing::Test {
 protected:
  void SetUp() override { driver = simDriver("[TIMING]\nspeed=0\n"); }
  TFTHandle open(const char* description) {
    TFTHandle h = kNoHandle;
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value; a
    // test goes on after a failed open.
    EXPECT_EQ(driver->openByDescription(description, h), ftOk) << description;
    return h;
  }
  std::unique_ptr<TSimDriver> driver;
};

TEST_F(SimDriverContract, ListsTwoChannelsWithZeroEndedDescriptions) {
  std::uint32_t count = 99;
  ASSERT_EQ(driver->deviceCount(count), ftOk);
  EXPECT_EQ(count, 2u);
  char buffer[kDescriptionBufferSize];
  // Filled with a non-zero character so that the closing zero found below can only have been
  // written by the driver.
  std::memset(buffer, 'Z', sizeof buffer);
  ASSERT_EQ(driver->deviceDescription(1, buffer), ftOk);
  EXPECT_STREQ(buffer, "mirvale virtual spectrometer B");
  // Channels are numbered from 0, so with two of them index 2 is the first that does not exist.
  EXPECT_EQ(driver->deviceDescription(2, buffer), ftDeviceNotFound);
}

TEST_F(SimDriverContract, ReadTakesAtMostWhatWaitsInArrivalOrderWithoutWaiting) {
  TFTHandle a = open("mirvale virtual spectrometer A");
  (void)writeBytes(*driver, a, "V\r");
  std::uint32_t waiting = 0;
  // Asked right after the write with no wait between: at this speed setting the whole reply must
  // already be in the queue.
  ASSERT_EQ(driver->queueStatus(a, waiting), ftOk);
  std::string expected = "\rVirtual pulse programmer, build 1\r>";
  ASSERT_EQ(waiting, expected.size());

  std::uint8_t buffer[256];
  std::uint32_t got = 0;
  ASSERT_EQ(driver->read(a, buffer, 3, got), ftOk);
  EXPECT_EQ(got, 3u);
  // Continues where the first read stopped. Of the 36 bytes 3 are gone, so asking for 253 returns
  // 33, and both pieces must join without a gap.
  ASSERT_EQ(driver->read(a, buffer + 3, sizeof buffer - 3, got), ftOk);
  EXPECT_EQ(got, expected.size() - 3) << "asking for more than waits returns what waits";
  EXPECT_EQ(std::string(buffer, buffer + expected.size()), expected);
  ASSERT_EQ(driver->read(a, buffer, 8, got), ftOk);
  EXPECT_EQ(got, 0u) << "an empty queue returns at once with nothing";
}

// An idle reader waits for the bridge's bytes instead of polling it: the
// wait ends when bytes arrive (here a reply written by another thread),
// however fast the clock; on a clock that only a test moves the backend
// declines, and the reader keeps polling on that clock.
TEST_F(SimDriverContract, AWaitForBytesEndsWhenTheyArrive) {
  TFTHandle a = open("mirvale virtual spectrometer A");
  std::uint32_t waitingAtTheEnd = 0;
  bool waited = false;
  std::thread reader([&] {
    // The write below may come before or after this call starts; the wait must return true in both
    // orders, so bytes already in the queue count as well.
    waited = driver->waitForBytes(a, 60000);
    (void)driver->queueStatus(a, waitingAtTheEnd);
  });
  (void)writeBytes(*driver, a, "V\r");
  // The reader's results are plain variables, so they may be read only after the join.
  reader.join();
  EXPECT_TRUE(waited);
  EXPECT_GT(waitingAtTheEnd, 0u) << "the wait ended before the reply came";

  // Declared before the driver that uses it, so that it is destroyed after it.
  TManualClock manual;
  auto tested = simDriver("[TIMING]\nspeed=1\n", &manual);
  TFTHandle h = kNoHandle;
  ASSERT_EQ(tested->openByDescription("mirvale virtual spectrometer A", h), ftOk);
  EXPECT_FALSE(tested->waitForBytes(h, 60000));
}

TEST_F(SimDriverContract, ClosedHandlesAndSecondOpensAreRefused) {
  TFTHandle a = open("mirvale virtual spectrometer A");
  TFTHandle again = kNoHandle;
  // A channel already open gives another status than an unknown description, which lets a caller
  // tell the two apart.
  EXPECT_EQ(driver->openByDescription("mirvale virtual spectrometer A", again), ftDeviceNotOpened);
  EXPECT_EQ(driver->openByDescription("no such device", again), ftDeviceNotFound);
  ASSERT_EQ(driver->close(a), ftOk);

  std::uint32_t n = 0;
  std::uint8_t byte = 'V';
  EXPECT_EQ(driver->write(a, &byte, 1, n), ftInvalidHandle);
  EXPECT_EQ(driver->read(a, &byte, 1, n), ftInvalidHandle);
  EXPECT_EQ(driver->queueStatus(a, n), ftInvalidHandle);
  EXPECT_EQ(driver->setBaudRate(a, 38400), ftInvalidHandle);
  EXPECT_EQ(driver->close(a), ftInvalidHandle);
  EXPECT_EQ(driver->close(kNoHandle), ftInvalidHandle);
  // Closed, the channel can be opened again, with a fresh handle.
  TFTHandle reopened = open("mirvale virtual spectrometer A");
  // The old handle must not come back to life with the new connection, so the number may not be
  // reused here.
  EXPECT_NE(reopened, a);
}

TEST_F(SimDriverContract, CallsOnAHandleClosedByAnotherThreadOnlyFail) {
  TFTHandle a = open("mirvale virtual spectrometer A");
  std::atomic<bool> done{false};
  // The statuses are ignored on purpose: the close can fall between any two calls, and each of
  // them may succeed or fail.
  std::thread poller([&] {
    std::uint32_t waiting = 0;
    std::uint8_t b[16];
    std::uint32_t got = 0;
    while (!done) {
      driver->queueStatus(a, waiting);
      driver->read(a, b, sizeof b, got);
    }
  });
  for (int i = 0; i < 50; ++i) (void)writeBytes(*driver, a, "\r");
  // No ASSERT may stand between the thread's start and its join: an early return would destroy a
  // joinable std::thread, which ends the program.
  EXPECT_EQ(driver->close(a), ftOk);
  std::uint32_t waiting = 0;
  EXPECT_EQ(driver->queueStatus(a, waiting), ftInvalidHandle);
  // Set before the join, or the poller would never leave its loop.
  done = true;
  poller.join();
}

TEST(UsbDriverChoice, ByNameWithoutRegardToCaseUnknownNamesRefused) {
  std::string error;
  for (const std::string& name : usbDriverNames()) {
    TLinkSettings s;
    // The name goes in as capitals, yet the driver must report it as listed.
    s.device = toUpperAscii(name);
    auto driver = createUSBDriver(s, error);
    ASSERT_NE(driver, nullptr) << name << ": " << error;
    EXPECT_EQ(driver->name(), name);
    EXPECT_EQ(driver->simulated(), name == "sim");
  }
  TLinkSettings s;
  s.device = "gpib";
  EXPECT_EQ(createUSBDriver(s, error), nullptr);
  // The text spells out the choices, so a change to the set of drivers has to be made here too.
  EXPECT_EQ(error, "unknown device \"gpib\" (choose ftdi, d2xx or sim)");
}

TEST(UsbDriverChoice, SettingsOfNmrIniDefaultToTheRealBridge) {
  TIniFile empty;
  EXPECT_EQ(readLinkSettings(empty).device, "ftdi");
  TIniFile ini;
  // The key DEVICE in capitals and simconfig in small letters are both found.
  ini.loadFromText("[usb]\nDEVICE=sim\nsimconfig=/tmp/v.ini\n");
  TLinkSettings s = readLinkSettings(ini);
  EXPECT_EQ(s.device, "sim");
  EXPECT_EQ(s.simConfigFile, "/tmp/v.ini");
}

TEST(UsbDriverChoice, WithoutHardwareTheRealBackendsListNothing) {
  std::string error;
  TLinkSettings s;
  s.device = "d2xx";
  auto d2xx = createUSBDriver(s, error);
  // Creation succeeds even when the vendor library is absent; the driver tells so through
  // unavailableReason().
  ASSERT_NE(d2xx, nullptr);
  std::uint32_t count = 99;
  // Applies only where the library is absent; with it installed, the count would depend on what is
  // plugged in.
  if (!d2xx->unavailableReason().empty()) {
    EXPECT_EQ(d2xx->unavailableReason(), "FTDI D2XX library (libftd2xx.so) not found");
    // A missing library shows as an empty list and not as an error; only the open fails, with a
    // status left unspecified here.
    EXPECT_EQ(d2xx->deviceCount(count), ftOk);
    EXPECT_EQ(count, 0u);
    TFTHandle h = kNoHandle;
    EXPECT_NE(d2xx->openByDescription("Dual RS232 A", h), ftOk);
  }
}

}  // namespace
