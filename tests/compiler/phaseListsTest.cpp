// Phase lists, the receiver phase list and shapes: their parsers, their
// loading statements and the shape data words.
#include <gtest/gtest.h>

#include "compiler/phaseLists.h"
#include "compilerFixture.h"

using namespace mirvale;
using namespace mirvale::test;

// Feeds definition text to the phase-list, receiver-phase and shape parsers and compares the
// stored values, the error texts and the generated output with fixed expectations. Parsing returns
// 0 or -1 and leaves its message in msg; gen then turns the stored phases into pulse statements in
// source, so lists have to be read before gen is called. Two tests go through compileBody instead
// and check the finished words of a channel table, where the loading lines stand ahead of the
// body.
TEST(PhaseLists, ParseAndGenerate) {
  TPhaseListArray a(3);
  // The letters stand for quarter turns in degrees: X is 0, Y is 90, -X is 180 and -Y is 270.
  ASSERT_EQ(a.Add("P1=(CH1;X,Y,-X,-Y)"), 0) << a.msg;
  const TPhaseList& p = *a.phaseList[0];
  EXPECT_EQ(p.Channel(), 1);
  EXPECT_EQ(p.Order(), 1);
  EXPECT_EQ(p.Name(), "P1");
  EXPECT_EQ(p.Phase, (std::vector<float>{0, 90, 180, 270}));
  // Lower case, blanks inside "ch 1" and after the bracket, a plus sign and exponents are all
  // accepted; -1.5E1 is read as -15.
  ASSERT_EQ(a.Add("p2 = ( ch 1 ; +x, +y, 45.5, -1.5E1, 0.1 )  "), 0) << a.msg;
  EXPECT_EQ(a.phaseList[1]->Phase, (std::vector<float>{0, 90, 45.5f, -15, 0.1f}));
  EXPECT_EQ(a.phaseList[1]->Order(), 2);
  // Both lookups give the zero-based array position, while Order() counts from 1 within a channel:
  // channel 1, order 2 is position 1.
  EXPECT_EQ(a.index("P2"), 1);
  EXPECT_EQ(a.index(1, 2), 1);
  EXPECT_EQ(a.NOfLists(1), 2);
  EXPECT_EQ(a.NOfLists(2), 0);

  // A channel without lists gets no lines, not even the header.
  a.gen(2);
  EXPECT_TRUE(a.source.empty());
  a.gen(1);
  // One header line, then 4 + 2 (L - 1) lines per list.
  ASSERT_EQ(a.source.size(), 1u + 10u + 12u);
  const std::vector<std::string> first = {
      "pulse(1u; F1PhaseCycle_Init)",
      "pulse(1u; F1PhaseList(1), F1PhaseMode(2), F1PhaseListLength(4))",
      "pulse(1u; F1PhaseCommand, F1PhaseList(1), F1PhaseMode(2), F1PhaseListLength(4))",
      "pulse(1u; F1PhasePointer_Init, F1PhaseList(1), F1PhaseMode(1), F1Phase(0))",
      "pulse(1u; F1PhaseCommand, F1PhaseList(1), F1PhaseMode(1), F1Phase(0))",
      "pulse(1u; F1TogglePhase, F1PhaseList(1), F1PhaseMode(1), F1Phase(90))",
      "pulse(1u; F1PhaseCommand, F1PhaseList(1), F1PhaseMode(1), F1Phase(90))",
      "pulse(1u; F1TogglePhase, F1PhaseList(1), F1PhaseMode(1), F1Phase(180))",
      "pulse(1u; F1PhaseCommand, F1PhaseList(1), F1PhaseMode(1), F1Phase(180))",
      "pulse(1u; F1TogglePhase, F1PhaseList(1), F1PhaseMode(1), F1Phase(270))",
      "pulse(1u; F1PhaseCommand, F1PhaseList(1), F1PhaseMode(1), F1Phase(270))"};
  EXPECT_EQ(std::vector<std::string>(a.source.begin(), a.source.begin() + 11), first);
  // List 1 fills positions 1 to 10, so list 2 starts at 11 with two length lines, and its phases
  // follow in pairs from 13. The third phase, 45.5, therefore has its toggle line at 13 + 2 * 2 =
  // 17.
  EXPECT_EQ(a.source[17], "pulse(1u; F1TogglePhase, F1PhaseList(2), F1PhaseMode(1), F1Phase(45.5))");
  // Negative degrees are written as given, not wrapped to 345.
  EXPECT_EQ(a.source[19], "pulse(1u; F1TogglePhase, F1PhaseList(2), F1PhaseMode(1), F1Phase(-15))");
  // Phases are written from their single-precision value.
  EXPECT_EQ(a.source[21], "pulse(1u; F1TogglePhase, F1PhaseList(2), F1PhaseMode(1), F1Phase(0.100000001490116))");

  // Channel 0 passes the parser; the compiler then misses F0PHASELIST.
  EXPECT_EQ(a.Add("Q=(CH0;X)"), 0) << a.msg;
}

TEST(PhaseLists, ParseFailuresAddNothing) {
  struct TCase {
    const char* text;
    const char* msg;
  };
  // The texts also fix the order of the checks: P1(CH1;X) reuses a taken name but reports the
  // missing equals sign, and P=(CH1) complains about the channel number while P=(CH1 asks for the
  // semicolon. The twenty-digit channel does not fit a 64-bit integer and must still be echoed
  // digit for digit.
  const TCase cases[] = {
      {"P1(CH1;X)", "\"=\" expected."},
      {"P1=(CH1;X)", "Duplicate identifier (P1)."},
      {"1P=(CH1;X)", "Phase-list identifier must not start with a number."},
      {"P=CH1;X)", "\"(\" expected."},
      {"P=(", "\"(\" expected."},
      {"P=(C1;X)", "\"CH\" expected."},
      {"P=(CHA;X)", "Channel No. expected."},
      {"P=(CH;X)", "Channel No. expected."},
      {"P=(CH1)", "Channel No. expected."},
      {"P=(CH1", "\";\" expected after channel identifier."},
      {"P=(CH4;X)", "The specified channel no. 4 exceeds the number of available channels."},
      {"P=(CH99999999999999999999;X)", "The specified channel no. 99999999999999999999 exceeds the number of available channels."},
      {"P=(CH1;X,,Y)", "Phase value expected before ,."},
      {"P=(CH1;X,)", "Phase value expected before )."},
      {"P=(CH1;Z)", "Invalid phase value."},
      {"P=(CH1;X)Y", "Invalid expression: Y."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts from a new array with one good list, so the duplicate case has a name to
    // collide with and a count of 1 proves that the failed text added nothing.
    TPhaseListArray a(3);
    ASSERT_EQ(a.Add("P1=(CH1;X)"), 0);
    EXPECT_EQ(a.Add(c.text), -1);
    EXPECT_EQ(a.msg, c.msg);
    EXPECT_EQ(a.count(), 1);
  }
}

TEST(PhaseLists, SevenListsPerChannelAndCapacity) {
  TPhaseListArray a(3);
  // Seven lists fill channel 2. List numbers start at 1, so seven is also what a three-bit list
  // selector can tell apart.
  for (int i = 1; i <= 7; ++i) ASSERT_EQ(a.Add("P" + std::to_string(i) + "=(CH2;X)"), 0);
  EXPECT_EQ(a.Add("P8=(CH2;X)"), -1);
  EXPECT_EQ(a.msg, "Channel 2 has already had the maximum definabe phase lists.");
  // The limit is per channel, and the rejected P8 did not reserve its name, so the same name is
  // accepted on channel 1.
  EXPECT_EQ(a.Add("P8=(CH1;X)"), 0);

  // Joins n copies of value with commas and appends the closing text: listOf(3, "Y", ")") gives
  // "Y,Y,Y)".
  auto listOf = [](int n, const char* value, const char* end) {
    std::string s;
    for (int i = 0; i < n; ++i) s += std::string(i ? "," : "") + value;
    return s + end;
  };
  // The length limit is inclusive: 128 phases pass and 129 fail. Channel 3 is used because it has
  // no lists yet, so the limit of seven lists cannot interfere.
  EXPECT_EQ(a.Add("L=(CH3;" + listOf(128, "Y", ")")), 0);
  EXPECT_EQ(a.phaseList.back()->Count(), 128);
  EXPECT_EQ(a.Add("M=(CH3;" + listOf(129, "Y", ")")), -1);
  EXPECT_EQ(a.msg, "Phase-list length exceeds the maximum value of 128.");

  TAcqPhaseList acq;
  // The receiver list has the same length limit, but its text has no name or channel and ends at a
  // semicolon instead of a bracket.
  EXPECT_EQ(acq.ReadFromString(listOf(128, "X", ";")), 0);
  TAcqPhaseList full;
  EXPECT_EQ(full.ReadFromString(listOf(129, "X", ";")), -1);
  EXPECT_EQ(full.msg, "Phase-list length exceeds the maximum value of 128.");
}

TEST(PhaseLists, ReceiverPhaseList) {
  TAcqPhaseList a;
  ASSERT_EQ(a.ReadFromString("X,Y;"), 0);
  // Receiver phases are stored as quarter-turn codes 0 to 3, not as degrees, so Y is 1 here and 90
  // in a phase list.
  EXPECT_EQ(a.Phase, (std::vector<std::uint16_t>{0, 1}));
  TAcqPhaseList b;
  ASSERT_EQ(b.ReadFromString(" +x , +y,-X ,-y ;"), 0);
  EXPECT_EQ(b.Phase, (std::vector<std::uint16_t>{0, 1, 2, 3}));
  // Four phases give 4 + 2 * 3 = 10 lines. Unlike a channel's phase lists, the receiver list has
  // no F1PhaseCycle_Init header of its own.
  b.gen();
  const std::vector<std::string> lines = {
      "pulse(1u;                 ACQ_PHASE_CS, F1PhaseMode(2), F1PhaseListLength(4))",
      "pulse(1u; F1PhaseCommand, ACQ_PHASE_CS, F1PhaseMode(2), F1PhaseListLength(4))",
      "pulse(1u; F1PhasePointer_Init, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(0))",
      "pulse(1u; F1PhaseCommand, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(0))",
      "pulse(1u; F1TogglePhase, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(1))",
      "pulse(1u; F1PhaseCommand, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(1))",
      "pulse(1u; F1TogglePhase, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(2))",
      "pulse(1u; F1PhaseCommand, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(2))",
      "pulse(1u; F1TogglePhase, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(3))",
      "pulse(1u; F1PhaseCommand, ACQ_PHASE_CS, F1PhaseMode(1), ACQ_PHASE(3))"};
  EXPECT_EQ(b.source, lines);

  TAcqPhaseList c;
  // A phase list would take 45 degrees, but here a phase must be one of the four quarter turns.
  EXPECT_EQ(c.ReadFromString("X,45;"), -1);
  EXPECT_EQ(c.msg, "Invalid acquisition phase value (should be either X,Y,-X, or -Y).");
  // Values read before the failure stay.
  EXPECT_EQ(c.Phase, (std::vector<std::uint16_t>{0}));
  TAcqPhaseList d;
  EXPECT_EQ(d.ReadFromString("X,,Y;"), -1);
  EXPECT_EQ(d.msg, "Acq Phase value expected before ,.");
  TAcqPhaseList e;
  // With no phases read, gen writes nothing, so not even the length lines appear.
  e.gen();
  EXPECT_TRUE(e.source.empty());
}

// The loading lines are compiled like any pulse at the start of the
// channel's table, the receiver's after channel 1's own lists.
TEST(PhaseLists, LoadingLinesInTheTable) {
  // Two transmitter phases and one receiver phase keep the table short enough to check word by
  // word.
  auto r = compileBody("pulse(1u; P1)\n", "phaselist P1 = (ch1; x, y);\nacqphase = -x;\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  const auto& l = r.lines(1);
  ASSERT_GE(l.size(), 12u);
  // 1 + 4 + 2 phase-list lines and 4 receiver lines, then READY.
  EXPECT_EQ(r.bodyStart(1), 12);
  EXPECT_EQ(l[0], "000 = A1 000000009C 00000000 00000010");
  // List 1 on lines 6-8, mode 2 on lines 9-10, length 2 on lines 11-18.
  EXPECT_EQ(l[1], "001 = A1 000000009C 00000000 00001440");
  EXPECT_EQ(l[2], "002 = A1 000000009C 00000000 00001460");
  // Pointer reset (line 2), list 1, mode 1 (line 9), phase 0.
  EXPECT_EQ(l[3], "003 = A1 000000009C 00000000 00000244");
  // Toggle (line 3), phase 90 on the 8-bit F1PHASE (lines 19-26): 64.
  EXPECT_EQ(l[5], "005 = A1 000000009C 00000000 02000248");
  // Receiver: ACQ_PHASE_CS (27), mode 2, length 1 (line 11); then code 2
  // on ACQ_PHASE (lines 28-29).
  EXPECT_EQ(l[7], "007 = A1 000000009C 00000000 08000C00");
  EXPECT_EQ(l[9], "009 = A1 000000009C 00000000 28000204");
  EXPECT_EQ(l[11], "00B = FF 0000000000 00000000 00000000");
  // The phase list in the body selects list 1.
  EXPECT_EQ(l[12], "00C = A1 000000009C 00000000 00000040");
  // Channel 2 has no lists: only its READY before the body.
  EXPECT_EQ(r.bodyStart(2), 1);
}

TEST(Shapes, DataWords) {
  TShapedPulse one("S", 1, 0);
  one.Add(100, 90);
  EXPECT_EQ(one.nOfLines(), 1);
  // Amplitude sits in the low 10 bits and phase in the 10 bits above: 100 is 064, and 90 degrees
  // is 90 * 1023 / 360 = 255.75, rounded to 256, which shifted by 10 gives 40000.
  EXPECT_EQ(one.genBin(0), "0000000000 00000000 00040064");

  TShapedPulse seven("S", 1, 0);
  for (int i = 0; i < 7; ++i) seven.Add(static_cast<float>(i + 1), 0);
  // A data line holds five steps of 20 bits, so seven steps need a second line.
  EXPECT_EQ(seven.nOfLines(), 2);
  // The second line starts again at bit 0 with the sixth step (006), and the seventh (007) follows
  // at bit 20.
  EXPECT_EQ(seven.genBin(1), "0000000000 00000000 00700006");

  TShapedPulse limits("S", 1, 0, TKindOfShape::shAP);
  limits.Add(600, 0);
  limits.Add(-600, -90);
  limits.Add(0, 360);
  limits.Add(0.5f, 720);
  limits.Add(1.5f, -360);
  // Amplitudes are limited to +-511 and stored in 10-bit two's complement;
  // -90 degrees is 270 (767), 360 stays 1023; steps of 360 bring 720 down
  // to 360 (1023 again, not 0) and -360 up to 0. Amplitude ties go to even.
  EXPECT_EQ(shapeStepWord(600, 0), 0x001FFu);
  // -600 is limited to -511, which in 10 bits is 1024 - 511 = 513, or 201 hex.
  EXPECT_EQ(shapeStepWord(-600, -90), (767u << 10) | 0x201u);
  EXPECT_EQ(shapeStepWord(0, 360), 1023u << 10);
  EXPECT_EQ(shapeStepWord(0.5f, 720), 1023u << 10);
  // Three turns are taken off 1080.5, and the remaining 0.5 degrees scale to 0.5 * 1023 / 360 =
  // 1.42, which rounds to 1.
  EXPECT_EQ(shapeStepWord(0, 1080.5f), 1u << 10);  // 0.5 degrees
  EXPECT_EQ(shapeStepWord(0, -720), 0u);
  EXPECT_EQ(shapeStepWord(1.5f, -360), 2u);
}

TEST(Shapes, ParseAndAddresses) {
  TShapedPulseArray a(3);
  ASSERT_EQ(a.Add("S1=(CH1;1,2,3,4,5,6,7,8,9,10)", TKindOfShape::shAmplitude), 0) << a.msg;
  ASSERT_EQ(a.Add("S2=(CH2;10,20)", TKindOfShape::shPhase), 0) << a.msg;
  // For shAP the values alternate between amplitude and phase, so twelve numbers make six steps.
  ASSERT_EQ(a.Add("S3=(CH1;1,90,2,180,3,270,4,0,5,0,6,0)", TKindOfShape::shAP), 0) << a.msg;
  EXPECT_EQ(a.Shape[0]->address, 0);
  EXPECT_EQ(a.Shape[0]->Order(), 0);
  // Addresses count steps, not data lines, and run separately for each channel: S3 follows the ten
  // steps of S1 on channel 1, while S2 on channel 2 does not move it.
  EXPECT_EQ(a.Shape[2]->address, 10);
  EXPECT_EQ(a.Shape[2]->Order(), 1);
  EXPECT_EQ(a.Shape[2]->Count(), 6);
  EXPECT_EQ(a.Shape[2]->phase[1], 180);
  // A phase-only shape still gets an amplitude entry per step, filled with 0, so both vectors keep
  // the same length.
  EXPECT_EQ(a.Shape[1]->amp, (std::vector<float>{0, 0}));
  EXPECT_EQ(a.Shape[1]->phase, (std::vector<float>{10, 20}));
  EXPECT_EQ(a.Shape[1]->Order(), 0);
  EXPECT_EQ(a.Shape[0]->updateCount, 1);

  struct TCase {
    const char* text;
    TKindOfShape kind;
    const char* msg;
  };
  // The same text gives a different message for each kind, because the kind decides which value is
  // awaited. In the shAP case the third number is an amplitude whose phase is missing.
  const TCase cases[] = {
      {"S1=(CH1;1)", TKindOfShape::shAmplitude, "Duplicate identifier (S1)."},
      {"1S=(CH1;1)", TKindOfShape::shAmplitude, "Shaped pulse identifier must not start with a number."},
      {"T=(CH1;1,,2)", TKindOfShape::shAmplitude, "amplitude value expected before ,."},
      {"T=(CH1;1,,2)", TKindOfShape::shPhase, "phase value expected before , ."},
      {"T=(CH1;1,2,3)", TKindOfShape::shAP, "phase value expected before ) ."},
      {"T=(CH1;1,X)", TKindOfShape::shAmplitude, "Invalid value."},
      {"T=(CH1;1)2", TKindOfShape::shAmplitude, "Invalid expression: 2."},
  };
  // The array is shared by the cases, so a T left behind by one failure would make the next T fail
  // as a duplicate instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(a.Add(c.text, c.kind), -1);
    EXPECT_EQ(a.msg, c.msg);
    EXPECT_EQ(a.count(), 3);
  }
}

TEST(Shapes, TablesInTheChannelProgram) {
  // S1 is not used by the body but is loaded all the same. Its values also show the limiting to
  // 511 inside a data word.
  auto r = compileBody("pulse(2u; S2)\n", "ampshape S1 = (ch1; 100, -600, 600);\nphaseshape S2 = (ch1; 0,0,0,0,0,0);\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  const std::vector<std::string> head = {
      "000 = 20 0000000000 00000000 00000000", "001 = 21 0000000000 00000000 00030000",
      "002 = 20 0000000000 00000000 00000000", "003 = 24 0000000000 0001FF00 20100064",
      "004 = 20 0000000001 00000000 00000000", "005 = 21 0000000000 00000000 00060003",
      "006 = 20 0000000001 00000000 00000000", "007 = 24 0000000000 00000000 00000000",
      "008 = 24 0000000000 00000000 00000000", "009 = FF 0000000000 00000000 00000000"};
  // The 21 lines pack the number of steps above the starting address: 00060003 is six steps from
  // address 3. S1 takes four lines and S2 five, since its sixth step needs a second data line, so
  // READY lands on 009.
  EXPECT_EQ(std::vector<std::string>(r.lines(1).begin(), r.lines(1).begin() + 10), head);
  // In the data-line texts the first number is an exclusive end: "5th down to 0th" covers steps 0
  // to 4, and "6th down to 5th" is step 5 alone.
  const std::vector<std::string> mn = {"S1: 0th shaped pulse in channel 1",
                                       "S1: starting address is 0, number of steps is 3",
                                       "S1: 0th shaped pulse in channel 1",
                                       "S1: 0th line of the shaped pulse (3th down to 0th data )",
                                       "S2: 1th shaped pulse in channel 1",
                                       "S2: starting address is 3, number of steps is 6",
                                       "S2: 1th shaped pulse in channel 1",
                                       "S2: 0th line of the shaped pulse (5th down to 0th data )",
                                       "S2: 1th line of the shaped pulse (6th down to 5th data )"};
  EXPECT_EQ(std::vector<std::string>(r.mnemonics(1).begin(), r.mnemonics(1).begin() + 9), mn);
  // 2 µs = 320 counts over 6 steps: 53 (0035).
  const std::vector<std::string> body = {"00A = 20 0000000001 00000000 00000000", "00B = 22 0000000035 00000000 00000000",
                                         "00C = AF 000000013C 00000000 00000000"};
  // Before the pulse itself the body selects shape 1 and sets its update count. The pulse then
  // lasts 320 - 4 = 316 counts (13C).
  EXPECT_EQ(r.body(1), body);
  EXPECT_EQ(r.bodyMnemonics(1)[1], "S2: update count is 53");
  EXPECT_EQ(r.lines(2)[0], "000 = FF 0000000000 00000000 00000000");
}
