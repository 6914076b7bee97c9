// The text of compiled lines: count fields, line words, mnemonics and the
// layout of a channel table.
#include <gtest/gtest.h>

#include "common/numberText.h"
#include "compilerFixture.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

struct TDurationCase {
  const char* duration;
  const char* field;
  const char* error;    // expected report, "" for none
  const char* warning;  // expected warning, "" for none
};

// At 160 MHz a line of N counts carries N - 4; durations become counts by
// truncation, and out-of-limit durations still make a line.
const TDurationCase kDurations[] = {
    {"1u", "000000009C", "", ""},
    {"0.025u", "0000000000", "", ""},
    {"25n", "0000000000", "", ""},
    {"0.02u", "0000000000", "[ERROR (27) AT LINE 3] : Time duration must not be shorter than 4 clock counts.", ""},
    {"30s", "011E1A2FFC", "", ""},
    {"0.065625u", "0000000006", "", "Time duration (0.065625 us) was truncated to 0.0625 us"},
    {"7000s", "FFE1812DFC", "[ERROR (28) AT LINE 3] : Time too long!", ""},
};

}  // namespace

TEST(LineFormat, DurationsBecomeCountFields) {
  for (const auto& c : kDurations) {
    SCOPED_TRACE(c.duration);
    auto r = compileBody(std::string("pulse(") + c.duration + ")\n");
    ASSERT_GE(r.body(1).size(), 1u) << r.messages();
    EXPECT_EQ(r.body(1)[0], at(1, std::string("A1 ") + c.field + " 00000000 00000000"));
    if (*c.error) {
      EXPECT_FALSE(r->compiled);
      EXPECT_EQ(r.messages(), c.error);
    } else {
      EXPECT_TRUE(r->compiled) << r.messages();
    }
    bool found = !*c.warning;
    for (const auto& w : r->Warnings) found = found || w == c.warning;
    EXPECT_TRUE(found) << c.warning;
  }
}

TEST(LineFormat, OutMnemonicAndActiveGates) {
  auto r = compileBody("pulse(1u)\npulse(1u; TX)\npulse(1u; TX, A1(0.8))\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  ASSERT_EQ(r.body(1).size(), 3u);
  EXPECT_EQ(r.bodyMnemonics(1)[0], "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with no active gates");
  EXPECT_EQ(r.bodyMnemonics(1)[1], "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active gate 0");
  // 0.8 % of 255 rounds to 2: bit 1 of A1, which is output line 33.
  EXPECT_EQ(r.body(1)[2], at(3, "A1 000000009C 00000002 00000001"));
  EXPECT_EQ(r.bodyMnemonics(1)[2], "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with active gates 0,33");
}

TEST(LineFormat, ActiveGatesTextAndLineWords) {
  EXPECT_EQ(activeGatesText(0), "with no active gates");
  EXPECT_EQ(activeGatesText(TlineBitsSet{1} << 63), "with an active gate 63");
  EXPECT_EQ(activeGatesText(1 | (TlineBitsSet{1} << 33)), "with active gates 0,33");
  EXPECT_EQ(lineSetOfLine("000 = A1 0000000000 80000002 00000001"), (TlineBitsSet{1} << 63) | (TlineBitsSet{1} << 33) | 1);
  EXPECT_EQ(hexField(4096, 3), "000");
  EXPECT_EQ(hexField(0x186A0, 10), "00000186A0");
}

// The whole table of each channel for a small program: loading part (READY
// only), main sequence with the inserted reset pulse, INIT, loop, RELAX.
TEST(LineFormat, ChannelTableLayout) {
  auto r = compileSource("uses=gates.ini;\nstart\npulse(1u; TX, RX)\ninit\npulse(2u)\nrelax\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  const std::vector<std::string> ch1 = {
      "000 = FF 0000000000 00000000 00000000", "001 = A1 000000009C 00000000 00000001",
      "002 = A1 000000009C 00000000 00000004", "003 = 10 0000000001 00000000 00000000",
      "004 = FF 0000000000 00000000 00000000", "005 = A1 000000013C 00000000 00000000",
      "006 = A1 00098967FC 00000000 00000000", "007 = A1 000000009C 00000000 00000008",
      "008 = A3 0000000002 00000000 00000000", "009 = 18 0000000000 00000000 00000000",
      "00A = A1 00000186A0 00000000 00000000", "00B = 00 0000000000 00000000 00000000"};
  EXPECT_EQ(r.lines(1), ch1);
  const std::vector<std::string> mn1 = {
      "READY (0xFF): Standby until all other rf channels have been ready for the next operation.",
      "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active gate 0",
      "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active gate 2",
      "LOOP0 (0x10) with number of iterations set by %NA=1 (0x0000000001)",
      "READY (0xFF): Standby until all other rf channels have been ready for the next operation.",
      "OUT (0xA1) for 2 us (320=0x000000013C+4 counts) with no active gates",
      "OUT (0xA1) for a time interval set by PD=1 s.",
      "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active gate 3",
      "WAIT_LOW (0xA3) for the RCVR_BUSY flag",
      "END_LOOP0 (0x18)",
      "OUT (0xA1) for 100000=0x186A0 counts",
      "END_PPG (0x00)"};
  EXPECT_EQ(r.mnemonics(1), mn1);
  EXPECT_EQ(r.markers(1), std::vector<std::string>(12, "1"));
  EXPECT_EQ(r.lines(2)[1], "001 = A1 000000009C 00000000 00000020");
  EXPECT_EQ(r.lines(2)[2], "002 = A1 000000009C 00000000 00000004");
  EXPECT_EQ(r.lines(2)[7], "007 = A1 000000009C 00000000 00000008");
  // Channel 3's reset and toggle gates sit on lines 60 and 61.
  EXPECT_EQ(r.lines(3)[2], "002 = A1 000000009C 10000000 00000000");
  EXPECT_EQ(r.lines(3)[7], "007 = A1 000000009C 20000000 00000000");
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(r.lines(c).size(), 12u);
    for (const auto& l : r.lines(c)) EXPECT_EQ(l.size(), 37u) << l;
  }
}

TEST(LineFormat, TableLimitIs2048Lines) {
  std::string body;
  // READY, the reset pulse, LOOP0, READY and six RELAX lines make ten.
  for (int i = 0; i < 2038; ++i) body += "pulse(1u)\n";
  auto ok = compileBody(body);
  EXPECT_TRUE(ok->compiled) << ok.messages();
  EXPECT_EQ(ok.lines(1).size(), 2048u);
  EXPECT_EQ(ok.lines(1).back().substr(0, 3), "7FF");

  auto tooLong = compileBody(body + "pulse(1u)\n");
  EXPECT_FALSE(tooLong->compiled);
  ASSERT_EQ(tooLong->Messages.size(), 1u);
  EXPECT_NE(tooLong.messages().find("Compiled ppg has 2049 lines, which exceeds the maximum available (2048) lines."),
            std::string::npos)
      << tooLong.messages();
}

TEST(LineFormat, OtherClockRates) {
  // At 100 MHz 1 µs is 100 counts and 10.005 µs is 1000.5 counts, cut to 1000.
  auto r = compileBody("pulse(1u)\npulse(10.005u)\n", "clk = 100;\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  EXPECT_EQ(r.body(1)[0], at(1, "A1 0000000060 00000000 00000000"));
  EXPECT_EQ(r.bodyMnemonics(1)[0], "OUT (0xA1) for 1 us (100=0x0000000060+4 counts) with no active gates");
  EXPECT_EQ(r.body(1)[1], at(2, "A1 00000003E4 00000000 00000000"));
  // Each channel compiles the statement, so each warns once.
  ASSERT_EQ(r->Warnings.size(), 5u + 3u);
  EXPECT_EQ(r->Warnings.back(), "Time duration (10.005 us) was truncated to 10 us");
}
