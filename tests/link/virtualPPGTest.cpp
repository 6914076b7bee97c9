// The virtual pulse programmer: its line protocol and how it runs a stored
// program in time (durations, loops, waits on the receiver, start and stop).
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "common/numberText.h"
#include "link/sim/simPulseProgrammer.h"
#include "testHost.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::HasSubstr;

namespace {

std::string line(int address, const char* op, std::uint64_t argument, std::uint32_t upper, std::uint32_t lower) {
  return hexField(static_cast<std::uint32_t>(address), 3) + " = " + op + " " +
         hexField(static_cast<std::uint32_t>(argument >> 32), 2) + hexField(static_cast<std::uint32_t>(argument), 8) +
         " " + hexField(upper, 8) + " " + hexField(lower, 8);
}

// An OUT line lasting `us` at 160 MHz with the given lower output word.
std::string out(int address, double us, std::uint32_t lower) {
  return line(address, "A1", static_cast<std::uint64_t>(us * 160) - 4, 0, lower);
}

TEST(InstructionLine, ParsedOnlyInItsExactForm) {
  auto ok = parseInstructionLine("0A5 = A1 00000186A0 80000000 00000003");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->address, 0xA5);
  EXPECT_EQ(ok->instruction.opcode, opOut);
  EXPECT_EQ(ok->instruction.argument, 0x186A0u);
  EXPECT_EQ(ok->instruction.lines, 0x8000000000000003ULL);
  EXPECT_TRUE(parseInstructionLine("7ff = af 01ffffffff 00000000 0000000a  "));

  const char* bad[] = {
      "0A5 = A1 00000186A 00000000 00000000",    // argument one digit short
      "0A5 = A1 00000186A0 00000000 000000000",  // one digit too many
      "0A5 - A1 00000186A0 00000000 00000000",   // not " = "
      "0A5 = A1 00000186G0 00000000 00000000",   // not hexadecimal
      "800 = A1 00000186A0 00000000 00000000",   // beyond the 2048 lines
      "0A5 = 42 00000186A0 00000000 00000000",   // no such instruction
      "",
  };
  for (const char* text : bad) EXPECT_FALSE(parseInstructionLine(text)) << text;
}

class VirtualPPG : public ::testing::Test {
 protected:
  void SetUp() override { useDriver(simDriver("[TIMING]\nspeed=0\n")); }
  void useDriver(std::unique_ptr<TSimDriver> d) {
    host.reset();
    driver = std::move(d);
    ASSERT_EQ(driver->openByDescription("mirvale virtual spectrometer A", ppg), ftOk);
    ASSERT_EQ(driver->openByDescription("mirvale virtual spectrometer B", rcvr), ftOk);
    host = std::make_unique<THost>(*driver, ppg, rcvr);
  }
  std::string say(const std::string& text) {
    host->sendLinesToPPG({text});
    return host->readPPG();
  }
  TVirtualSpectrometer& sim() { return driver->spectrometer(); }

  std::unique_ptr<TSimDriver> driver;
  TFTHandle ppg = kNoHandle, rcvr = kNoHandle;
  std::unique_ptr<THost> host;
};

TEST_F(VirtualPPG, AnswersEachLineAndStoresInstructionsInTheSelectedMemory) {
  struct TCase {
    std::string sent;
    std::string answer;
  };
  const std::string stored = "005 = A1 000000009C 00000000 00000001";
  const TCase cases[] = {
      {"", "\r>"},
      {"V", "\rVirtual pulse programmer, build 1\r>"},
      {"C", "\rCLK = 160 MHz\r>"},
      {"v", "\rVirtual pulse programmer, build 1\r>"},
      {"CH2", "\r>"},
      {"i", "\rVirtual pulse programmer ready, channel 2 selected\r>"},
      {stored, "\r>"},
      {"005 = A1 00000009C 00000000 00000002", "\rERROR: malformed instruction line\r>"},
      {"CH4", "\rERROR: channel must be 1, 2 or 3\r>"},
      {"HELLO", "\rERROR: unknown command\r>"},
      {"CH1", "\r>"},
  };
  for (const TCase& c : cases) EXPECT_EQ(say(c.sent), c.answer) << "sent \"" << c.sent << "\"";
  EXPECT_EQ(sim().ppgInstruction(2, 5).lines, 1u) << "the malformed line changed nothing";
  EXPECT_EQ(sim().ppgInstruction(2, 5).argument, 0x9Cu);
  EXPECT_EQ(sim().ppgInstruction(1, 5).opcode, opEndPPG) << "channel 1 untouched";
}

TEST_F(VirtualPPG, AStartWithoutProgramEndsAtOnceWithTheEndMark) {
  host->sendLinesToPPG({"G"});
  EXPECT_EQ(host->readPPGUntil('*'), "\r>*");
  ASSERT_TRUE(sim().waitUntilIdle(5000));
  EXPECT_EQ(sim().state().sequencesFinished, 1u);
}

// LOOP0 × 3 around: a 5 us transmitter pulse, an inner loop of two 1 us
// pulses, a 10 ms acquisition window, a 1 s delay, the wait for the
// receiver, END_LOOP0; then END_PPG.
std::vector<std::string> threeScanProgram() {
  return {"CH1",
          line(0, "10", 3, 0, 0),
          out(1, 5, 1),
          line(2, "11", 2, 0, 0),
          out(3, 1, 1),
          line(4, "19", 0, 0, 0),
          out(5, 10000, 2),
          out(6, 1000000, 0),
          line(7, "A3", 2, 0, 0),
          line(8, "18", 0, 0, 0),
          line(9, "00", 0, 0, 0)};
}

TEST_F(VirtualPPG, RunsLoopsWithTheirDurationsOnItsClock) {
  TManualClock clock(true);
  useDriver(simDriver("[TIMING]\nspeed=1\n", &clock));
  host->sendLinesToPPG(threeScanProgram());
  host->readPPG();
  host->sendLinesToPPG({"G"});
  ASSERT_THAT(host->readPPGUntil('*'), HasSubstr("*"));
  auto s = sim().state();
  EXPECT_EQ(s.scans, 3u);
  // Every instruction that is not an OUT takes 4 clock periods (0.025 us):
  // LOOP0 once, then per scan the pulse, LOOP1, two pulses with their
  // END_LOOP1, the window, the delay, WAIT_LOW and END_LOOP0.
  double perScan = 5 + 0.025 + 2 * (1 + 0.025) + 10000 + 1000000 + 0.025 + 0.025;
  EXPECT_NEAR(s.sequenceUs, 0.025 + 3 * perScan, 1e-3);
  EXPECT_NEAR(s.lastScanTxUs, 7, 1e-9) << "the transmitter was on 5 us + 2 x 1 us per scan";
  // The spectrometer slept through the delays on its clock.
  EXPECT_GE(clock.nowMs(), 3 * 1010);
  EXPECT_LE(clock.nowMs(), 3 * 1010 + 25);
}

TEST_F(VirtualPPG, StopsAtOnceOnIAndRefusesASecondStart) {
  useDriver(simDriver("[TIMING]\nspeed=1\n"));
  // A delay of 1000 s, far longer than the test.
  host->sendLinesToPPG({"CH1", out(0, 1e9, 0), line(1, "00", 0, 0, 0)});
  host->readPPG();
  EXPECT_EQ(say("G"), "\r>");
  EXPECT_EQ(say("G"), "\rERROR: sequence already running\r>");
  EXPECT_TRUE(sim().state().sequenceRunning);
  EXPECT_EQ(say("I"), "\r>");
  ASSERT_TRUE(sim().waitUntilIdle(2000));
  EXPECT_EQ(sim().state().sequencesFinished, 0u);
  EXPECT_EQ(host->readPPG(), "") << "a stopped sequence sends no end mark";
  // And it can be started again.
  host->sendLinesToPPG({"CH1", line(0, "00", 0, 0, 0)});
  host->readPPG();
  host->sendLinesToPPG({"G"});
  EXPECT_EQ(host->readPPGUntil('*'), "\r>*");
}

TEST_F(VirtualPPG, WaitsOnTRIG_RUntilTheTransferIsAcknowledged) {
  host->sendLinesToPPG({"CH1", line(0, "10", 1, 0, 0), out(1, 100, 2), line(2, "A3", 2, 0, 0),
                        line(3, "18", 0, 0, 0), line(4, "00", 0, 0, 0)});
  host->readPPG();
  host->receiverCommand("SET AL 0000000F");
  host->receiverCommand("SET NA 00000001");
  host->receiverCommand("G");
  host->sendLinesToPPG({"G"});
  // The transfer arrives; the programmer is held until the host's CR.
  std::uint32_t waiting = 0;
  for (std::int64_t limitMs = systemClock().nowMs() + 10000; waiting < 16 * 8 && systemClock().nowMs() < limitMs;) {
    driver->queueStatus(rcvr, waiting);
    host->clock().sleepMs(1);
  }
  ASSERT_EQ(waiting, 16u * 8);
  EXPECT_TRUE(sim().state().sequenceRunning);
  EXPECT_TRUE(sim().state().receiverBusy);
  EXPECT_EQ(host->readPPG().find('*'), std::string::npos);
  TTransfer t = host->receiveTransfer(16);
  EXPECT_EQ(t.points.size(), 16u);
  EXPECT_THAT(host->readPPGUntil('*'), HasSubstr("*"));
}

TEST_F(VirtualPPG, WithoutAcquisitionLineTheScanStartsAtTheRelaxation) {
  useDriver(simDriver("[TIMING]\nspeed=0\n[EXCITATION]\nacqLine=-1\n"));
  // The relaxation as compiled: PD, toggle, WAIT_LOW TRIG_R, END_LOOP0.
  host->sendLinesToPPG({"CH1", line(0, "10", 2, 0, 0), out(1, 5, 1), out(2, 1000, 0), out(3, 1, 8),
                        line(4, "A3", 2, 0, 0), line(5, "18", 0, 0, 0), line(6, "00", 0, 0, 0)});
  host->readPPG();
  host->receiverCommand("SET AL 00000003");
  host->receiverCommand("SET NA 00000002");
  host->receiverCommand("G");
  host->sendLinesToPPG({"G"});
  EXPECT_EQ(host->receiveTransfer(4).points.size(), 4u);
  EXPECT_EQ(host->receiveTransfer(4).points.size(), 4u);
  EXPECT_THAT(host->readPPGUntil('*'), HasSubstr("*"));
  EXPECT_EQ(sim().state().receiverScans, 2u);
  EXPECT_NEAR(sim().state().lastScanTxUs, 5, 1e-9);
}

}  // namespace
