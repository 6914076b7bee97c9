// Statements of the main sequence: the gate list with its parameters and the
// lines of PULSE, DELAY, BURST, WAIT_H, WAIT_L, EXTTRIG, READY and ACCUM.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "compilerFixture.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

// Variables, two phase lists and a 10-step shape on channel 1. With the uses
// line before it and the start line after it, the first statement is on
// source line 12.
const char* const kDeclarations =
    "phase X = 90;\n"
    "amp AM = 50;\n"
    "int N = 5;\n"
    "freq FR = 10;\n"
    "time T1 = 10u;\n"
    "loop L1 = 8;\n"
    "phaselist P1 = (ch1; x, y);\n"
    "phaselist P2 = (ch1; 0);\n"
    "ampshape S1 = (ch1; 1,2,3,4,5,6,7,8,9,10);\n";
// The number is the sum of one uses line, the nine lines of kDeclarations and the start line, 11
// in all, plus one. Adding or removing a declaration line shifts every reported position, so this
// constant has to change with it or all the error cases fail.
constexpr int kFirstStatementLine = 12;

// The line texts without their addresses.
std::vector<std::string> fields(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  // A listing line starts with an address such as "001 = ", six characters with a three-digit
  // number. Dropping it lets a case state its words without knowing where the body starts. Text of
  // six characters or fewer is kept whole, because substr(6) throws on a string shorter than six.
  for (const auto& l : lines) out.push_back(l.size() > 6 ? l.substr(6) : l);
  return out;
}

// One statement compiled on its own, with the lines it must leave on one channel. The same source
// can appear again with another channel, because a gate belongs to a channel while the duration
// goes to all of them.
struct TLinesCase {
  const char* source;
  // Counted from 1, as in the ch1 of the declarations.
  int channel;
  // An empty list is a real expectation: the statement must compile and add no line to the body,
  // as accum does.
  std::vector<std::string> lines;  // without addresses
};

}  // namespace

TEST(Statements, LinesOfEachStatement) {
  const TLinesCase cases[] = {
      {"pulse(1u; TX, RX)", 1, {"A1 000000009C 00000000 00000001"}},
      {"pulse(1u; TX, RX)", 2, {"A1 000000009C 00000000 00000020"}},
      {"pulse(1u)", 1, {"A1 000000009C 00000000 00000000"}},
      {"pulse(1u;)", 1, {"A1 000000009C 00000000 00000000"}},
      {"pulse ( 1u ; TX )", 1, {"A1 000000009C 00000000 00000001"}},
      {"pulse(1u;\tTX)", 1, {"A1 000000009C 00000000 00000001"}},
      {"pulse(1u; {a comment\n TX)", 1, {"A1 000000009C 00000000 00000001"}},
      {"pulse(1u;\nTX\n)", 1, {"A1 000000009C 00000000 00000001"}},
      {"PULSE(1U; tx)", 1, {"A1 000000009C 00000000 00000001"}},
      // 255 / 100 x 50 is a hair below 127.5 in binary: 127, lines 32-38.
      // 255 x 50 % is exactly 127.5, which goes to even.
      {"pulse(1u; A1(50))", 1, {"A1 000000009C 00000080 00000000"}},
      {"pulse(1u; A1(AM))", 1, {"A1 000000009C 00000080 00000000"}},
      {"pulse(1u; A1(100))", 1, {"A1 000000009C 000000FF 00000000"}},
      {"pulse(1u; A1(0))", 1, {"A1 000000009C 00000000 00000000"}},
      // 90 degrees of an 8-bit phase word is 64: bit 6, line 46.
      {"pulse(1u; PH(90))", 1, {"A1 000000009C 00004000 00000000"}},
      {"pulse(1u; PH( X ))", 1, {"A1 000000009C 00004000 00000000"}},
      {"pulse(1u; PH(-270))", 1, {"A1 000000009C 00004000 00000000"}},
      {"pulse(1u; IV(5))", 1, {"A1 000000009C 00050000 00000000"}},
      {"pulse(1u; IV(N))", 1, {"A1 000000009C 00050000 00000000"}},
      {"pulse(1u; LV(-1))", 1, {"A1 000000009C 00F00000 00000000"}},
      // A phase list selects its number on F1PHASELIST (lines 6-8).
      {"pulse(1u; P2)", 1, {"A1 000000009C 00000000 00000080"}},
      {"pulse(1u; RX)", 1, {"A1 000000009C 00000000 00000000"}},
      {"delay(2u)", 1, {"A1 000000013C 00000000 00000000"}},
      {"delay(T1)", 1, {"A1 000000063C 00000000 00000000"}},
      {"burst(TX)", 1, {"BA 0000000000 00000000 00000001"}},
      {"wait_h(TRIG_1; TX)", 1, {"A2 0000000008 00000000 00000001"}},
      {"wait_l(TRIG_R)", 1, {"A3 0000000002 00000000 00000000"}},
      {"wait_l(TRIG_3;)", 1, {"A3 0000000020 00000000 00000000"}},
      {"wait_h(TRIG_E)", 2, {"A2 0000000001 00000000 00000000"}},
      {"exttrig", 1, {"A2 0000000001 00000000 00000000"}},
      {"ready", 3, {"FF 0000000000 00000000 00000000"}},
      {"accum", 1, {}},
      // Five lines of 10, 10, 10, 10 and 120 counts on the frequency gate's
      // channel: W(10 MHz) = 028F5C29, one byte per step to the profile-0
      // addresses 10-13 with the strobe on bit 14, then the end strobe (15).
      {"pulse(1u; F(10))",
       3,
       {"A1 0000000006 00000000 00004A29", "A1 0000000006 00000000 00004B5C", "A1 0000000006 00000000 00004C8F",
        "A1 0000000006 00000000 00004D02", "A1 0000000074 00000000 00008000"}},
      {"pulse(1u; F(10))", 1, {"A1 000000009C 00000000 00000000"}},
      {"pulse(1u; F(0; FR))", 3,
       {"A1 0000000006 00000000 00004A29", "A1 0000000006 00000000 00004B5C", "A1 0000000006 00000000 00004C8F",
        "A1 0000000006 00000000 00004D02", "A1 0000000074 00000000 00008000"}},
      // Profile -1 writes the single-tone registers 4-7, without the offset.
      {"pulse(1u; F(-1; 5))", 3,
       {"A1 0000000006 00000000 00004414", "A1 0000000006 00000000 000045AE", "A1 0000000006 00000000 00004647",
        "A1 0000000006 00000000 00004701", "A1 0000000074 00000000 00008000"}},
      // FO adds its 1 MHz offset: W(11 MHz) = 02D0E560, on lines 16-31.
      {"pulse(1u; FO(10))", 3,
       {"A1 0000000006 00000000 4A600000", "A1 0000000006 00000000 4BE50000", "A1 0000000006 00000000 4CD00000",
        "A1 0000000006 00000000 4D020000", "A1 0000000074 00000000 80000000"}},
      // Profile 3 writes addresses 28-31.
      {"pulse(1u; F(3; 10))", 3,
       {"A1 0000000006 00000000 00005C29", "A1 0000000006 00000000 00005D5C", "A1 0000000006 00000000 00005E8F",
        "A1 0000000006 00000000 00005F02", "A1 0000000074 00000000 00008000"}},
      // 20 µs = 3200 counts over 10 steps: update count 320 (0140).
      {"pulse(20u; S1, TX)", 1,
       {"20 0000000000 00000000 00000000", "22 0000000140 00000000 00000000", "AF 0000000C7C 00000000 00000001"}},
      {"pulse(20u; S1)", 2, {"A1 0000000C7C 00000000 00000000"}},
  };
  for (const auto& c : cases) {
    // The cases share one set of assertions, so a failure would not tell which source and channel
    // it came from without this trace.
    SCOPED_TRACE(std::string(c.source) + " on channel " + std::to_string(c.channel));
    auto r = compileBody(std::string(c.source) + "\n", kDeclarations);
    // The body is meaningful only after a successful compile. A failed ASSERT leaves the whole
    // test, so the cases after it do not run, while a mismatch in the EXPECT below lets the loop
    // go on.
    ASSERT_TRUE(r->compiled) << r.messages();
    // The vectors are compared whole, so a surplus or missing line fails as well as a wrong word.
    EXPECT_EQ(fields(r.body(c.channel)), c.lines);
  }
}

// Checks the readable description of each line and the markers that tell which lines form one
// frequency setting. Both run parallel to the lines of a channel, so the indices below depend on
// how many lines each statement takes there.
TEST(Statements, MnemonicsAndMarkers) {
  // The first four statements take one line each on both channels examined. The shaped pulse then
  // takes three lines on channel 1 and one on channel 3, and the frequency pulse one and five,
  // which gives 8 descriptions on channel 1 and 10 on channel 3.
  auto r = compileBody("burst(TX)\nwait_h(TRIG_1; TX, A1(100))\nexttrig\nready\npulse(20u; S1)\npulse(1u; F(10))\n",
                       kDeclarations);
  ASSERT_TRUE(r->compiled) << r.messages();
  // The shaped pulse is described by three entries, one for each of its lines: the shape chosen,
  // the update count and the output. Durations are printed in full and as the stored word plus 4,
  // so 3200 counts appear as C7C+4. A1(100) drives its eight lines with 255, hence gates 32 to 39
  // are all listed.
  const std::vector<std::string> ch1 = {
      "BURST (0xBA) with an active gate 0",
      "WAIT_HIGH (0xA2) for the TRIG_1 flag with active gates 0,32,33,34,35,36,37,38,39",
      "WAIT_HIGH (0xA2): Standby until the external triger has been detected.",
      "READY (0xFF): Standby until all other rf channels have been ready for the next operation.",
      "S1: 0th shaped pulse in channel 1",
      "S1: update count is 320",
      "OUT (0xAF) for 20 us (3200=0x0000000C7C+4 counts) with no active gates",
      "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with no active gates"};
  EXPECT_EQ(r.bodyMnemonics(1), ch1);
  auto m3 = r.bodyMnemonics(3);
  // Guards the indexing below, since operator[] does not check its range.
  ASSERT_EQ(m3.size(), 10u);
  // Entry 5 is the first line of the frequency setting. Its gate word 4A29 has bits 0, 3, 5, 9, 11
  // and 14 set, and its 10 counts are 10/160 = 0.0625 us.
  EXPECT_EQ(m3[5], "OUT (0xA1) for 0.0625 us (10=0x0000000006+4 counts) with active gates 0,3,5,9,11,14");
  EXPECT_EQ(m3[9], "OUT (0xA1) for 0.75 us (120=0x0000000074+4 counts) with an active gate 15");
  // Markers cover the whole channel, not just the body, so the body start is added to the five
  // single lines that precede the frequency setting.
  const int first = r.bodyStart(3) + 5;
  // Six values are taken although the setting has five lines: the sixth belongs to the line just
  // after the body and shows where the group ends. Both begin() calls must refer to the same
  // vector for this to be a valid range.
  const std::vector<std::string> markers(r.markers(3).begin() + first, r.markers(3).begin() + first + 6);
  // The first line of a group carries the group's length, the lines that continue it carry 0, and
  // an ordinary line carries 1.
  EXPECT_EQ(markers, (std::vector<std::string>{"5", "0", "0", "0", "0", "1"}));
}

namespace {

// A source that must be refused, with the position, code and text of its first report.
struct TErrorCase {
  const char* source;
  int line;  // offset from the first statement line
  int code;
  const char* text;
};

}  // namespace

// Each source must fail to compile and its first message must match exactly. The position is not
// always the statement's first line: a bad gate parameter is reported on the line where it stands,
// but a duration too short for a frequency setting on the line where the statement begins.
TEST(Statements, ErrorReports) {
  // Blanks inside the gate list are dropped before names are looked up, which is why TX TX is
  // reported as TXTX. A pulse of 0.25u has 40 counts, all used by the first four 10-count lines of
  // a frequency setting, leaving none for the fifth. NA, AL and DW are not in kDeclarations, yet
  // they are reported as the wrong kind of variable, whereas the unknown T9 is reported as not
  // found.
  const TErrorCase cases[] = {
      {"pulse(1u; TX,)", 0, 8, "\",\" cannot be followed by \")\"."},
      {"pulse(1u; TX TX)", 0, 103, "Gate identifier \"TXTX\" is not defined."},
      {"pulse(1u; 5)", 0, 106, "Number can no longer be used for the gates. Please define a gate variable."},
      {"pulse(1u; ~)", 0, 102, "Invalid gate identifier~."},
      {"pulse(1u; TX(1))", 0, 104, "The gate TX is defined as a logic gate and should not be followed by a parenthesis."},
      // 10 steps of 160000 counts do not fit the 16-bit update counter.
      {"pulse(10m; S1)", 0, 81, "The shaped pulse S1 is too long: one step may last at most 65535 clock counts."},
      {"pulse(1u; TX, TX)", 0, 107, "Multiple usage of gate variable \"TX\"."},
      {"pulse(1u; A1)", 0, 105, "The gate A1 is defined as an amplitude gate and should have a parameter."},
      {"pulse(1u; PH)", 0, 105, "The gate PH is defined as an amplitude gate and should have a parameter."},
      {"pulse(1u; A1(120))", 0, 300, "The parameter for amplitude gate A1 is out of range (0 to 100)."},
      {"pulse(1u; A1(-1))", 0, 300, "The parameter for amplitude gate A1 is out of range (0 to 100)."},
      {"pulse(1u; A1(X))", 0, 301, "\"X\" is not an amplitude variable."},
      {"pulse(1u; A1(1.2.3))", 0, 3, "Invalid expression: A1(1.2.3)"},
      {"pulse(1u; PH(AM))", 0, 302, "\"AM\" is not a phase variable."},
      {"pulse(1u; PH(1.2.3))", 0, 3, "Invalid expression: 1.2.3"},
      {"pulse(1u; LV)", 0, 108, "The gate \"LV\" is defined as a logic_vector gate and should have a parameter."},
      {"pulse(1u; IV)", 0, 116, "The gate \"IV\" is defined as an integer gate and should have a parameter."},
      {"pulse(1u; IV(X))", 0, 303, "\"X\" is not an integer variable."},
      {"pulse(1u; IV(2.5))", 0, 3, "Invalid expression: 2.5"},
      {"pulse(1u; F)", 0, 109, "The gate \"F\" is defined as an AD9858 gate and should have a parameter."},
      {"pulse(1u; F(4; 5))", 0, 111, "The profile parameter of AD9858 gate \"F\" must be an integer from -1 to 3."},
      {"pulse(1u; F(-2; 5))", 0, 111, "The profile parameter of AD9858 gate \"F\" must be an integer from -1 to 3."},
      {"pulse(1u; F(1.5; 5))", 0, 111, "The profile parameter of AD9858 gate \"F\" must be an integer from -1 to 3."},
      {"pulse(1u; F(1; AM))", 0, 304, "\"AM\" is not a frequency variable."},
      {"pulse(1u; F(1; 1.2.3))", 0, 112,
       "The second parameter of AD9858 gate \"F\" must be a number expression (frequency in MHz)."},
      {"pulse(1u; F(-5))", 0, 113, "Frequency is out of range."},
      {"pulse(0.25u; F(10))", 0, 400, "Frequency setting on AD9858 requires >50/CLK."},
      {"pulse(1u; P1(1))", 0, 114, "The gate P1 is defined as a phaselist gate and should not be followed by a parenthesis."},
      {"pulse(1u; P1, P2)", 0, 37, "Multiple use of F1PHASELIST within the same line."},
      {"pulse(1u x)", 0, 10, "\";\" or \")\" expected."},
      {"pulse 1u", 0, 0, "Cannot find (."},
      {"pulse(10)", 0, 150, "Unit of time (n, u, m, or s) is missing!"},
      {"pulse(1.u)", 0, 2, "Must be number expression!"},
      {"pulse(T9)", 0, 0, "Cannot find T9."},
      // A duration takes a time variable and a loop count a loop variable:
      // an update of any other kind would write the wrong field, or none.
      {"pulse(L1; TX)", 0, 305, "\"L1\" is not a time variable."},
      {"delay(AM)", 0, 305, "\"AM\" is not a time variable."},
      {"delay(X)", 0, 305, "\"X\" is not a time variable."},
      {"delay(N)", 0, 305, "\"N\" is not a time variable."},
      {"delay(FR)", 0, 305, "\"FR\" is not a time variable."},
      {"delay(NA)", 0, 305, "\"NA\" is not a time variable."},
      {"delay(AL)", 0, 305, "\"AL\" is not a time variable."},
      {"loop(1; T1)\nendlp(1)", 0, 306, "\"T1\" is not a loop variable."},
      {"loop(1; AM)\nendlp(1)", 0, 306, "\"AM\" is not a loop variable."},
      {"loop(2; N)\nendlp(2)", 0, 306, "\"N\" is not a loop variable."},
      {"loop(1; NA)\nendlp(1)", 0, 306, "\"NA\" is not a loop variable."},
      {"loop(1; DW)\nendlp(1)", 0, 306, "\"DW\" is not a loop variable."},
      {"delay(1u\npulse(1u)", 1, 0, "Cannot find )."},
      {"burst TX", 0, 600, "\"(\" expected after \"burst\"."},
      {"burst (TX)", 0, 600, "\"(\" expected after \"burst\"."},
      {"burst(F(10))", 0, 601, "Cannot include AD9858 control in the \"burst\" command."},
      {"wait_l(TRIG_9)", 0, 250,
       "The 1st argument of the wait_H/wait_L command should be TRIG_E, TRIG_R, TRIG_0, TRIG_1, TRIG_2, or TRIG_3"},
      {"wait_h(TRIG_E; F(10))", 0, 115, "Frequency cannot be set in the wait_H/wait_L commands."},
      {"wait_h(TRIG_1; S1)", 0, 252, "Shaped pulse cannot be used in the wait_H/wait_L commands."},
      {"puls(1u)", 0, 66, "Invalid command: PULS"},
      {"pulse(1u); delay(1u)", 0, 6, "Invalid character: ;"},
      {"\tpulse(1u)", 0, 6, "Invalid character: \t"},
      {"pulse(1u) puls\n(1u)", 0, 66, "Invalid command: PULS"},
      {"pulse(1u; TX,\nRX,\nF(0.25u; F(10))", 2, 111,
       "The profile parameter of AD9858 gate \"F\" must be an integer from -1 to 3."},
      {"pulse(0.25u;\n F(10))", 0, 400, "Frequency setting on AD9858 requires >50/CLK."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto r = compileBody(std::string(c.source) + "\n", kDeclarations);
    EXPECT_FALSE(r->compiled);
    const std::string expected = "[ERROR (" + std::to_string(c.code) + ") AT LINE " +
                                 std::to_string(kFirstStatementLine + c.line) + "] : " + c.text;
    // Stops the test before Messages[0] would read from an empty vector.
    ASSERT_FALSE(r->Messages.empty());
    // Only the first message is compared; any further ones after it are left unchecked.
    EXPECT_EQ(r->Messages[0], expected);
  }
}

// A value taken from a variable is recorded at the line that carries it.
TEST(Statements, UseRecords) {
  // The line counts decide every position below. On channel 1 the statements take 1, 3, 1 and 1
  // lines, on channel 3 they take 1, 1, 5 and 1.
  auto r = compileBody("pulse(T1; A1(AM), PH(X))\npulse(20u; S1, A1(AM))\npulse(1u; F(2; FR))\ndelay(T1)\n",
                       kDeclarations);
  ASSERT_TRUE(r->compiled) << r.messages();
  // bodyStart counts channels from 1, but the use records below count them from 0, so channel 1 is
  // index 0 there.
  const int b1 = r.bodyStart(1);
  // The reference points into the variables held by r and is valid only while r lives. find gives
  // null for an unknown name, so dereferencing it directly relies on the name being declared.
  const TVariable& t1 = *r->Variables.find("T1");
  ASSERT_EQ(t1.Count(0), 2);
  EXPECT_EQ(t1.whereIs(0, 0), b1);
  // A use as a duration belongs to no gate, which is recorded as -1.
  EXPECT_EQ(t1.gateIndex(0, 0), -1);
  // The DELAY comes after a PULSE, a three-line shaped PULSE and a
  // one-line PULSE on channel 1.
  EXPECT_EQ(t1.whereIs(0, 1), b1 + 5);
  // Every channel carries the duration in its own line, so T1 has both uses on each of the three,
  // whichever gates are named.
  EXPECT_EQ(t1.Count(1), 2);
  EXPECT_EQ(t1.Count(2), 2);
  // On channel 3 the frequency setting takes five lines.
  EXPECT_EQ(t1.whereIs(2, 1), r.bodyStart(3) + 7);

  const TVariable& am = *r->Variables.find("AM");
  ASSERT_EQ(am.Count(0), 2);
  EXPECT_EQ(am.whereIs(0, 0), b1);
  EXPECT_EQ(am.gateIndex(0, 0), r->gates.index("A1"));
  // The shaped pulse's values sit in its OUT line, the third of three.
  EXPECT_EQ(am.whereIs(0, 1), b1 + 3);
  // A1 is a gate of channel 1, so its parameter leaves no record elsewhere. Asking for a use that
  // does not exist then gives -1 for both the line and the gate.
  EXPECT_EQ(am.Count(1), 0);
  EXPECT_EQ(am.whereIs(1, 0), -1);
  EXPECT_EQ(am.gateIndex(1, 0), -1);

  const TVariable& fr = *r->Variables.find("FR");
  EXPECT_EQ(fr.Count(0), 0);
  ASSERT_EQ(fr.Count(2), 1);
  // The record points to the first of the five lines of the setting, after one line for each of
  // the two earlier pulses.
  EXPECT_EQ(fr.whereIs(2, 0), r.bodyStart(3) + 2);
  EXPECT_EQ(fr.gateIndex(2, 0), r->gates.index("F"));
  // The last 2 is the profile from F(2; FR), not a channel or a use number. It is kept with the
  // use because the profile decides which register addresses the frequency bytes go to.
  EXPECT_EQ(fr.psAD9858(2, 0), 2);

  const TVariable& l1 = *r->Variables.find("L1");
  // L1 is declared but no statement names it, and a declaration alone must not count as a use on
  // any channel.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(l1.Count(k), 0);
}


// Two synthesizers of one channel are set in the same five lines, each on
// its own output lines; an update of one leaves the other's word alone.
// Frequency gates that share lines cannot be set together.
TEST(Statements, TwoFrequencyGatesOfOneChannel) {
  auto group = [](const TCompiled& r) {
    const auto body = r.body(3);
    return std::vector<std::string>(body.begin(), body.begin() + std::min<size_t>(5, body.size()));
  };
  auto f = compileBody("pulse(1u; F(10))\n");
  auto fo = compileBody("pulse(1u; FO(20))\n");
  auto both = compileBody("pulse(1u; F(FA), FO(FB))\n", "freq FA = 10;\nfreq FB = 20;\n");
  ASSERT_TRUE(both->compiled) << both.messages();
  ASSERT_EQ(group(both).size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(group(both)[k].substr(0, 20), group(f)[k].substr(0, 20)) << k;
    EXPECT_EQ(lineSetOfLine(group(both)[k]), lineSetOfLine(group(f)[k]) | lineSetOfLine(group(fo)[k])) << k;
  }
  const auto compiledTable = both.lines(3);
  both->updateVariable("FA", 10);
  ASSERT_FALSE(both->erra) << both.messages();
  EXPECT_EQ(both.lines(3), compiledTable);
  both->updateVariable("FA", 5);
  ASSERT_FALSE(both->erra) << both.messages();
  EXPECT_EQ(group(both), group(compileBody("pulse(1u; F(5), FO(20))\n")));

  auto shared = compileSource(program("pulse(1u; F(10), FX(20))\n"), standardGates() + gateSection("FX", "AD9858", 16, 3, 0));
  EXPECT_FALSE(shared->compiled);
  EXPECT_EQ(shared.messages(),
            "[ERROR (117) AT LINE 3] : The frequency gate \"FX\" shares output lines with another frequency gate of the "
            "statement; both cannot be set at once.");
}

// A phase beyond the range of single precision keeps its angle: whole
// turns come off while it is a double, in a gate parameter, a phase
// variable, a phase list and an update alike.
TEST(Statements, HugePhasesKeepTheirAngle) {
  char reduced[64];
  std::snprintf(reduced, sizeof reduced, "%.17g", std::fmod(1e39, 360.0));
  const std::string expected = compileBody(std::string("pulse(1u; PH(") + reduced + "))\n").body(1)[0];
  auto literal = compileBody("pulse(1u; PH(1e39))\n");
  ASSERT_TRUE(literal->compiled) << literal.messages();
  EXPECT_EQ(literal.body(1)[0], expected);
  auto variable = compileBody("pulse(1u; PH(X))\n", "phase X = 1e39;\n");
  ASSERT_TRUE(variable->compiled) << variable.messages();
  EXPECT_EQ(variable.body(1)[0], expected);
  auto updated = compileBody("pulse(1u; PH(X))\n", "phase X = 0;\n");
  updated->updateVariable("X", 1e39);
  ASSERT_FALSE(updated->erra) << updated.messages();
  EXPECT_EQ(updated.body(1)[0], expected);

  auto list = compileBody("pulse(1u; P1)\n", "phaselist P1 = (CH1; 1e39, x);\n");
  ASSERT_TRUE(list->compiled) << list.messages();
  auto same = compileBody("pulse(1u; P1)\n", std::string("phaselist P1 = (CH1; ") + reduced + ", x);\n");
  EXPECT_EQ(list.lines(1), same.lines(1));
}
