// Opening and closing the two channels: the messages the operator sees for
// each failure, which channel gets the baud rate, that a half-open link is
// closed again, and that the link state and the reader hooks follow.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "testHost.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A link on a virtual bridge with the given settings; counts the reader
// starts and stops the link asks for.
struct TLinkFixture {
  explicit TLinkFixture(const std::string& ini) : driver(simDriver("[TIMING]\nspeed=0\n" + ini)), link(*driver, messages) {
    link.onOpened = [this] { ++readerStarts; };
    link.onClosing = [this] { ++readerStops; };
  }
  std::unique_ptr<TSimDriver> driver;
  TRecordingMessages messages;
  TUSBLink link;
  int readerStarts = 0;
  int readerStops = 0;
};

TEST(OpenUSBDevices, OpensBothChannelsSetsTheBaudRateOfAOnlyAndStartsTheReader) {
  TLinkFixture f("");
  EXPECT_EQ(f.link.openCloseCaption(), "Open");
  ASSERT_TRUE(f.link.openUSBDevices());
  EXPECT_THAT(f.messages.shown, IsEmpty());
  EXPECT_TRUE(f.link.usbOpen());
  EXPECT_TRUE(f.link.usbOpenSucceeded());
  EXPECT_EQ(f.link.openCloseCaption(), "Close");
  EXPECT_EQ(f.readerStarts, 1);
  EXPECT_NE(f.link.ppgHandle(), kNoHandle);
  EXPECT_NE(f.link.rcvrHandle(), kNoHandle);
  EXPECT_EQ(f.driver->baudRate(0), 38400u);
  EXPECT_EQ(f.driver->baudRate(1), 0u);
  EXPECT_THAT(f.driver->openDescriptions(),
              ElementsAre("mirvale virtual spectrometer A", "mirvale virtual spectrometer B"));
  // Channel A answers as the pulse programmer, B as the receiver.
  THost host(*f.driver, f.link.ppgHandle(), f.link.rcvrHandle());
  host.sendLinesToPPG({"C"});
  EXPECT_EQ(host.readPPG(), "\rCLK = 160 MHz\r>");
  EXPECT_EQ(host.receiverCommand("set st 00000002"), "OK ST=2");

  f.link.openOrCloseLink();
  EXPECT_FALSE(f.link.usbOpen());
  EXPECT_EQ(f.readerStops, 1);
  EXPECT_EQ(f.link.ppgHandle(), kNoHandle);
  EXPECT_EQ(f.link.openCloseCaption(), "Open");
  EXPECT_THAT(f.messages.shown, IsEmpty());
}

// Each failure: the messages in order; the link stays closed, no reader
// starts, and no channel stays claimed (both can be opened directly after).
TEST(OpenUSBDevices, FailuresAreShownAndLeaveNothingOpen) {
  struct TCase {
    const char* ini;
    std::vector<std::string> messages;
  };
  const TCase cases[] = {
      {"[USB]\ndevices=1\n", {"USB connection failed."}},
      {"[USB]\ndevices=0\n", {"USB connection failed."}},
      {"[FAULTS]\nfailOpenA=1\n", {"Failed to Open USB A", "Failed to set baud rate"}},
      {"[FAULTS]\nfailBaudRate=1\n", {"Failed to set baud rate"}},
      {"[FAULTS]\nfailOpenB=1\n", {"Failed to Open USB B"}},
      {"[FAULTS]\nfailOpenA=1\nfailOpenB=1\n", {"Failed to Open USB A", "Failed to set baud rate", "Failed to Open USB B"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ini);
    TLinkFixture f(c.ini);
    EXPECT_FALSE(f.link.openUSBDevices());
    EXPECT_EQ(f.messages.shown, c.messages);
    EXPECT_FALSE(f.link.usbOpen());
    EXPECT_FALSE(f.link.usbOpenSucceeded());
    EXPECT_EQ(f.link.openCloseCaption(), "Open");
    EXPECT_EQ(f.readerStarts, 0);
    EXPECT_EQ(f.link.ppgHandle(), kNoHandle);
    EXPECT_EQ(f.link.rcvrHandle(), kNoHandle);
    const TSimConfig& config = f.driver->spectrometer().config();
    for (int channel = 0; channel < std::min(config.devices, 2); ++channel) {
      bool refused = channel == 0 ? config.failOpenA : config.failOpenB;
      if (refused) continue;
      TFTHandle h = kNoHandle;
      EXPECT_EQ(f.driver->openByDescription(channel == 0 ? config.descriptionA.c_str() : config.descriptionB.c_str(), h),
                ftOk)
          << "channel " << channel << " was left open";
    }
    // Closing a link that is not open changes nothing and shows nothing.
    f.messages.shown.clear();
    f.link.closeUSBDevices();
    EXPECT_THAT(f.messages.shown, IsEmpty());
    EXPECT_EQ(f.readerStops, 0);
  }
}

TEST(OpenUSBDevices, ThreeDevicesTheFirstTwoAreUsed) {
  TLinkFixture f("[USB]\ndevices=3\n");
  ASSERT_TRUE(f.link.openUSBDevices());
  EXPECT_THAT(f.driver->openDescriptions(),
              ElementsAre("mirvale virtual spectrometer A", "mirvale virtual spectrometer B"));
}

TEST(OpenUSBDevices, ALongDescriptionIsHandedToTheOpenCutTo49Characters) {
  std::string sixty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";
  ASSERT_EQ(sixty.size(), 60u);
  TLinkFixture f("[USB]\ndescriptionA=" + sixty + "\n");
  ASSERT_TRUE(f.link.openUSBDevices());
  EXPECT_EQ(f.driver->openDescriptions().at(0), sixty.substr(0, 49));
}

TEST(OpenUSBDevices, AnOpenLinkIsNotOpenedTwice) {
  TLinkFixture f("");
  ASSERT_TRUE(f.link.openUSBDevices());
  TFTHandle a = f.link.ppgHandle();
  EXPECT_TRUE(f.link.openUSBDevices());
  EXPECT_EQ(f.link.ppgHandle(), a);
  EXPECT_EQ(f.readerStarts, 1);
  EXPECT_EQ(f.driver->openDescriptions().size(), 2u);
}

// A driver whose list queries fail as told, in front of the virtual one.
class TFailingListDriver : public TSimDriver {
 public:
  TFailingListDriver(const TSimConfig& c, TFTStatus countStatus, TFTStatus descriptionStatus)
      : TSimDriver(c), FCount(countStatus), FDescription(descriptionStatus) {}
  TFTStatus deviceCount(std::uint32_t& count) override {
    if (FCount == ftOk) return TSimDriver::deviceCount(count);
    count = 7;
    return FCount;
  }
  TFTStatus deviceDescription(std::uint32_t index, char (&buffer)[kDescriptionBufferSize]) override {
    if (FDescription == ftOk || index != 1) return TSimDriver::deviceDescription(index, buffer);
    return FDescription;
  }

 private:
  TFTStatus FCount, FDescription;
};

TEST(OpenUSBDevices, FailedListQueriesAreReportedByNameAndTheOpenGoesOn) {
  TSimConfig c;
  c.speed = 0;
  {
    TFailingListDriver d(c, ftIoError, ftOk);
    TRecordingMessages m;
    TUSBLink link(d, m);
    EXPECT_FALSE(link.openUSBDevices());
    // A failed count is no count, whatever the driver left in it.
    EXPECT_THAT(m.shown, ElementsAre("[error] GetFTDeviceCount - General IO error...", "USB connection failed."));
  }
  {
    TFailingListDriver d(c, ftOk, ftDeviceNotFound);
    TRecordingMessages m;
    TUSBLink link(d, m);
    EXPECT_FALSE(link.openUSBDevices());
    EXPECT_THAT(m.shown, ElementsAre("[error] GetFTDeviceDescription - Device not found...", "Failed to Open USB B"));
    // Channel B was opened with an empty description, not with A's.
    EXPECT_EQ(d.openDescriptions().at(1), "");
  }
}

TEST(CloseUSBDevices, FailedClosesAreShownAndTheLinkIsMarkedClosed) {
  TLinkFixture f("[FAULTS]\nvanishAfterScans=1\n");
  ASSERT_TRUE(f.link.openUSBDevices());
  THost host(*f.driver, f.link.ppgHandle(), f.link.rcvrHandle());
  // An accumulation loop of one scan: the channels vanish at its end.
  host.sendLinesToPPG({"CH1", "000 = 10 0000000001 00000000 00000000", "001 = 18 0000000000 00000000 00000000"});
  host.sendLinesToPPG({"G"});
  ASSERT_TRUE(f.driver->spectrometer().waitUntilIdle(5000));
  std::uint32_t waiting = 0;
  EXPECT_EQ(f.driver->queueStatus(f.link.ppgHandle(), waiting), ftIoError);

  f.link.closeUSBDevices();
  EXPECT_THAT(f.messages.shown, ElementsAre("Failed to close USB A", "Failed to close USB B"));
  EXPECT_FALSE(f.link.usbOpen());
  EXPECT_EQ(f.link.openCloseCaption(), "Open");
  // Plugged in again, the next open starts from the beginning and works.
  f.messages.shown.clear();
  EXPECT_TRUE(f.link.openUSBDevices());
  EXPECT_THAT(f.messages.shown, IsEmpty());
}

}  // namespace
