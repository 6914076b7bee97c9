// mirvale devices and mirvale talk against the virtual spectrometer, and
// without hardware.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands.h"
#include "common/textFile.h"
#include "link/usbDrivers.h"

using namespace mirvale;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Runs the devices and talk commands in-process, as the command line would, and checks their exit
// status, output and error text. The run helper hands a command two string streams and returns
// this record, with the output split into lines and the errors left as one string. Tests that need
// special simulator settings write them to a temporary file and pass its path. Status 0 means the
// command went through, 1 that the connection failed, and 2 that the arguments were wrong.
struct TRun {
  int status;
  std::vector<std::string> out;
  std::string err;
};

TRun run(int (*command)(const std::vector<std::string>&, std::ostream&, std::ostream&),
         std::vector<std::string> args) {
  std::ostringstream out, err;
  int status = command(args, out, err);
  return {status, splitLines(out.str()), err.str()};
}

const char* kSimLine = "Device: sim (virtual spectrometer, simulated instruments and data, speed 1)";

TEST(DevicesCommand, ListsTheVirtualBridgeAndSaysItIsSimulated) {
  TRun r = run(devicesCommand, {"--device", "sim"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, ElementsAre(kSimLine, "2 devices", "0: mirvale virtual spectrometer A",
                                 "1: mirvale virtual spectrometer B"));
  EXPECT_EQ(r.err, "");
}

TEST(TalkCommand, SendsLinesToEitherInstrumentAndPrintsTheAnswers) {
  // Options may stand between the lines to send: C comes after the device option and is still sent
  // second.
  TRun ppg = run(talkCommand, {"ppg", "V", "--device", "sim", "C"});
  EXPECT_EQ(ppg.status, 0);
  EXPECT_THAT(ppg.out, ElementsAre(kSimLine, "> V", "< Virtual pulse programmer, build 1", "< >", "> C",
                                   "< CLK = 160 MHz", "< >"));
  // Lines are put in capitals before sending. The field holds the length less one in hex, so 3FF
  // is 1023 and the answer says 1024. The g is not sent at all, only answered with the hint.
  TRun rcvr = run(talkCommand, {"rcvr", "set al 3ff", "g", "--device", "sim"});
  EXPECT_EQ(rcvr.status, 0);
  EXPECT_THAT(rcvr.out, ElementsAre(kSimLine, "> SET AL 3FF", "< OK AL=1024",
                                    "Please click the RUN button to start acquisition."));
  TRun start = run(talkCommand, {"ppg", " g", "--device", "sim"});
  EXPECT_THAT(start.out, ElementsAre(kSimLine, "Please click the RUN button to start PPG."));
}

class WithSimConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number in the name keeps test programs running at the same time from overwriting
    // each other's settings.
    path = (std::filesystem::temp_directory_path() / ("mirvale_link_" + std::to_string(::getpid()) + ".ini")).string();
  }
  void TearDown() override { std::filesystem::remove(path); }
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // command reads it; each call replaces the earlier contents.
  void write(const std::string& text) { std::ofstream(path) << text; }
  std::string path;
};

TEST_F(WithSimConfig, ReportsFailuresAndShowsGarbageAsHex) {
  write("[USB]\ndevices=1\n");
  // One listed channel is not enough, even when only the pulse programmer is addressed.
  TRun one = run(talkCommand, {"ppg", "V", "--device", "sim", "--sim-config", path});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "USB connection failed.\n");

  write("[FAULTS]\ngarbageBytes=3\n[SAMPLE]\nseed=7\n");
  TRun garbage = run(talkCommand, {"rcvr", "", "--device", "sim", "--sim-config", path});
  EXPECT_EQ(garbage.status, 0);
  ASSERT_EQ(garbage.out.size(), 3u);
  EXPECT_EQ(garbage.out[1], "> ");
  // Each of the three bytes may appear either as a printable character or as \x with two capital
  // hex digits, so the pattern does not depend on which bytes the seed yields.
  EXPECT_THAT(garbage.out[2], ::testing::MatchesRegex("< (\\\\x[0-9A-F][0-9A-F]|[ -~]){3}"));

  write("[TIMING]\nspeed=slow\n");
  TRun warned = run(devicesCommand, {"--device", "sim", "--sim-config", path});
  EXPECT_EQ(warned.status, 0);
  // A bad value in the settings file is only a warning: the command still succeeds, with the
  // default speed.
  EXPECT_EQ(warned.err, "virtual spectrometer: [TIMING] speed=slow is not valid; the default is used\n");
}

// A speed from the command line is the one the virtual spectrometer runs
// at, whatever its settings file says.
TEST_F(WithSimConfig, CommandLineSpeedWinsOverTheFile) {
  write("[TIMING]\nspeed=0\n");
  TLinkSettings settings;
  settings.device = "sim";
  settings.simConfigFile = path;
  std::string error;
  // With no speed set in the link settings, the file's 0 applies; once simSpeed is 1000, the same
  // file no longer decides.
  EXPECT_EQ(createUSBDriver(settings, error)->summary(),
            "virtual spectrometer, simulated instruments and data, speed 0 (as fast as the host reads)");
  settings.simSpeed = 1000;
  EXPECT_EQ(createUSBDriver(settings, error)->summary(), "virtual spectrometer, simulated instruments and data, speed 1000");
}

TEST(LinkCommands, UsageErrors) {
  // In order: no line to send, an unknown instrument, no arguments, an option without its value,
  // and a stray argument.
  EXPECT_EQ(run(talkCommand, {"ppg", "--device", "sim"}).status, 2);
  EXPECT_EQ(run(talkCommand, {"magnet", "V", "--device", "sim"}).status, 2);
  EXPECT_EQ(run(talkCommand, {}).status, 2);
  EXPECT_EQ(run(devicesCommand, {"--device"}).status, 2);
  EXPECT_EQ(run(devicesCommand, {"extra", "--device", "sim"}).status, 2);
  TRun unknown = run(devicesCommand, {"--device", "usb3"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "mirvale devices: unknown device \"usb3\" (choose ftdi, d2xx or sim)\n");
}

// Without an FTDI bridge attached, the real backends report cleanly.
TEST(LinkCommands, RealBackendsWithoutHardwareReportCleanly) {
  for (const char* name : {"ftdi", "d2xx"}) {
    SCOPED_TRACE(name);
    TLinkSettings s;
    s.device = name;
    std::string error;
    auto driver = createUSBDriver(s, error);
    std::uint32_t count = 0;
    driver->deviceCount(count);
    // Two channels would let talk reach real hardware, so the test stops before running any
    // command. With one channel the last output line is left open, as an empty ending matches any
    // text, but talk must still fail.
    if (count >= 2) GTEST_SKIP() << "an FTDI bridge is attached";
    TRun devices = run(devicesCommand, {"--device", name});
    EXPECT_EQ(devices.status, 0);
    ASSERT_FALSE(devices.out.empty());
    EXPECT_THAT(devices.out.front(), HasSubstr(std::string("Device: ") + name + " (FTDI USB bridge"));
    EXPECT_THAT(devices.out.back(), ::testing::EndsWith(count == 1 ? "" : "0 devices"));
    TRun talk = run(talkCommand, {"ppg", "V", "--device", name});
    EXPECT_EQ(talk.status, 1);
    EXPECT_THAT(talk.err, HasSubstr("USB connection failed."));
  }
}

}  // namespace
