// Run-time updates of a compiled program: the patched lines, updateCommand,
// the messages, and refusals that change nothing.
#include <gtest/gtest.h>

#include "compilerFixture.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

const char* const kVariables =
    "time T1 = 10u;\ntime T2 = 1u;\nloop N1 = 4;\namp AM = 50;\nphase X = 90;\nint N = 5;\nfreq FR = 10;\n";

// Line 1 of channel 1: pulse(T1; TX). Line 2 (all channels): the LOOP1.
// Channel 3 then gets the frequency setting of pulse(T2; F(FR)), channel 2
// the amplitude of AM, channel 1 the phase of X and the integer N.
const char* const kBody =
    "pulse(T1; TX)\nloop(1; N1)\npulse(T2; F(FR))\npulse(1u; A2(AM), PH(X), IV(N))\nendlp(1)\n";

TCompiled compiled() {
  auto r = compileBody(kBody, kVariables);
  EXPECT_TRUE(r->compiled) << r.messages();
  return r;
}

std::vector<std::string> table(const TCompiled& r, int c) { return r.lines(c); }

}  // namespace

TEST(Update, TimeVariableInMilliseconds) {
  auto r = compiled();
  r->updateVariable("T1", 2, TUnitOfTime::milliSeconds);
  ASSERT_FALSE(r->erra) << r.messages();
  const TVariable& t1 = *r->Variables.find("T1");
  EXPECT_EQ(t1.Value, 2000);
  EXPECT_EQ(t1.Numeric, 2);
  EXPECT_EQ(t1.unitOfTimeString, "m");
  EXPECT_EQ(t1.unitOfTime, TUnitOfTime::milliSeconds);
  EXPECT_TRUE(t1.updated);
  EXPECT_EQ(r->Messages, std::vector<std::string>{"T1 has been modified to 2m."});
  // The duration is on every channel's line 1.
  const std::string tx = "001 = A1 000004E1FC 00000000 00000001";
  const std::string none = "001 = A1 000004E1FC 00000000 00000000";
  EXPECT_EQ(r.lines(1)[1], tx);
  EXPECT_EQ(r->updateCommand, (std::vector<std::string>{"CH1", tx, "CH2", none, "CH3", none, "CH1"}));
}

TEST(Update, TimeIsRequantisedToTheClock) {
  auto r = compiled();
  // 1.0031 µs is 160.496 counts, rounded to 160.
  r->updateVariable("T1", 1.0031);
  ASSERT_FALSE(r->erra) << r.messages();
  EXPECT_EQ(r->Variables.find("T1")->Value, 1);
  EXPECT_EQ(r->Messages, std::vector<std::string>{"T1 has been modified to 1u."});
  EXPECT_EQ(r.lines(1)[1], "001 = A1 000000009C 00000000 00000001");
}

TEST(Update, RefusalsChangeNothing) {
  struct TCase {
    const char* name;
    double value;
    const char* message;
  };
  const TCase cases[] = {
      {"T1", 0.02, "Out of range for variable T1."},
      {"T1", 2e10, "Out of range for variable T1."},
      // A frequency setting needs 50 counts, as in a compile: 40 and 48
      // counts are refused, and nothing of the group changes, on any channel.
      {"T2", 0.25, "Frequency setting on AD9858 requires >50/CLK."},
      {"T2", 0.3, "Frequency setting on AD9858 requires >50/CLK."},
      // FR carries profile 0, which takes no negative frequency.
      {"FR", -5, "Frequency is out of range."},
      {"N1", 0, "Out of Range for loop variable."},
      {"N1", 65536, "Out of Range for loop variable."},
      {"NA", 0, "Out of Range for loop variable."},
      {"AM", 101, "Out of Range."},
      {"N", 3e9, "Out of Range."},
      {"AL", 1, "AL (Acquisition Length) should at least be 2."},
      {"AL", 40000, "AL (Acquisition Length) should not exceed 32768."},
      {"DW", 2000, "Out of range for DW (25ns to 1 ms)."},
      {"DW", 0.02, "Out of range for variable DW."},
      {"NOPE", 1, "Cannot find the variable NOPE."},
      {"t1", 1, "Cannot find the variable t1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = compiled();
    const std::vector<std::vector<std::string>> before = {table(r, 1), table(r, 2), table(r, 3)};
    const TVariable* v = r->Variables.find(c.name);
    const double value = v ? v->Value : 0;
    r->updateVariable("T1", 2);  // a good update first: its command must not survive
    r->updateVariable("T1", 10);
    r->updateVariable(c.name, c.value);
    EXPECT_TRUE(r->erra);
    EXPECT_EQ(r->Messages, std::vector<std::string>{c.message});
    EXPECT_TRUE(r->updateCommand.empty());
    if (v) {
      EXPECT_EQ(v->Value, value);
    }
    EXPECT_EQ(table(r, 1), before[0]);
    EXPECT_EQ(table(r, 2), before[1]);
    EXPECT_EQ(table(r, 3), before[2]);
  }
  // A duration the count field cannot hold is refused too.
  auto r = compiled();
  const auto before = table(r, 1);
  r->updateVariable("T1", 7000, TUnitOfTime::Seconds);
  EXPECT_TRUE(r->erra);
  ASSERT_EQ(r->Messages.size(), 1u);
  EXPECT_NE(r->Messages[0].find("Time too long!"), std::string::npos);
  // An update names no line of the source: the compile's lines are past.
  EXPECT_EQ(r->Messages[0], "Time too long!");
  EXPECT_EQ(r->Variables.find("T1")->Value, 10);
  EXPECT_EQ(table(r, 1), before);
}

TEST(Update, FrequencyGroupTakesTheRest) {
  auto r = compiled();
  const int group = r.bodyStart(3) + 2;
  EXPECT_EQ(r.markers(3)[static_cast<size_t>(group)], "5");
  r->updateVariable("T2", 0.3125);
  ASSERT_FALSE(r->erra) << r.messages();
  // 50 counts: the first four lines keep 10 counts, the fifth gets 10.
  EXPECT_EQ(r.lines(3)[static_cast<size_t>(group + 4)].substr(6, 13), "A1 0000000006");
  EXPECT_EQ(r.lines(3)[static_cast<size_t>(group)].substr(6, 13), "A1 0000000006");
  EXPECT_EQ(r.lines(1)[3].substr(6, 13), "A1 000000002E");
  EXPECT_EQ(r->updateCommand.size(), 7u);
  EXPECT_EQ(r->updateCommand[5], r.lines(3)[static_cast<size_t>(group + 4)]);
}

TEST(Update, DwellTimeAndAcquisitionLength) {
  auto r = compiled();
  r->updateVariable("DW", 0.03);
  ASSERT_FALSE(r->erra) << r.messages();
  EXPECT_DOUBLE_EQ(r->Variables.find("DW")->Value, 0.025);
  EXPECT_DOUBLE_EQ(r->auxParams.DW(), 0.025);
  EXPECT_EQ(r->updateCommand, (std::vector<std::string>{"CH1", "CH2", "CH3", "CH1"}));
  r->updateVariable("DW", 40, TUnitOfTime::nanoSeconds);
  ASSERT_FALSE(r->erra) << r.messages();
  const TVariable& dw = *r->Variables.find("DW");
  EXPECT_DOUBLE_EQ(dw.Value, 0.05);
  EXPECT_DOUBLE_EQ(dw.Numeric, 50);
  EXPECT_EQ(r->Messages, std::vector<std::string>{"DW has been modified to 50n."});
  const TVariable& acq = *r->Variables.find("ACQTIME");
  EXPECT_DOUBLE_EQ(acq.Value, 51.2);
  EXPECT_DOUBLE_EQ(acq.Numeric, 0.0512);

  r->updateVariable("AL", 2);
  ASSERT_FALSE(r->erra) << r.messages();
  EXPECT_EQ(r->Variables.find("AL")->Value, 2);
  EXPECT_EQ(r->auxParams.AL(), 2u);
  EXPECT_DOUBLE_EQ(r->Variables.find("ACQTIME")->Value, 0.1);
  EXPECT_EQ(r->Messages, std::vector<std::string>{"AL has been modified to 2."});
}

TEST(Update, CountsAndGates) {
  auto r = compiled();
  r->updateVariable("N1", 8.4);
  ASSERT_FALSE(r->erra) << r.messages();
  EXPECT_EQ(r->Messages, std::vector<std::string>{"N1 has been modified to 8."});
  const std::string loop1 = "002 = 11 0000000008 00000000 00000000";
  EXPECT_EQ(r.lines(1)[2], loop1);
  EXPECT_EQ(r->updateCommand, (std::vector<std::string>{"CH1", loop1, "CH2", loop1, "CH3", loop1, "CH1", ""}));

  r->updateVariable("NA", 16);
  ASSERT_FALSE(r->erra);
  EXPECT_EQ(r.lines(2)[r.bodyStart(2) + 6].substr(6), "10 0000000010 00000000 00000000");

  // AM is used on channel 2 only.
  r->updateVariable("AM", 100);
  ASSERT_FALSE(r->erra) << r.messages();
  const std::string amp = "004 = A1 000000009C 000000FF 00000000";
  EXPECT_EQ(r->updateCommand, (std::vector<std::string>{"CH2", amp, ""}));
  EXPECT_EQ(r.lines(2)[4], amp);
  EXPECT_EQ(r->Messages, std::vector<std::string>{"AM has been modified to 100."});

  // Phase 90 -> 180 moves PH from line 46 to 47; N = 5 -> 10 moves IV from
  // lines 48, 50 to 49, 51; each gate keeps the other's lines.
  const std::string before = r.lines(1)[4];
  EXPECT_EQ(before, "004 = A1 000000009C 00054000 00000000");
  r->updateVariable("X", 180);
  ASSERT_FALSE(r->erra);
  EXPECT_EQ(r.lines(1)[4], "004 = A1 000000009C 00058000 00000000");
  r->updateVariable("N", 10);
  ASSERT_FALSE(r->erra);
  EXPECT_EQ(r.lines(1)[4], "004 = A1 000000009C 000A8000 00000000");
  EXPECT_EQ(r->updateCommand, (std::vector<std::string>{"CH1", r.lines(1)[4], ""}));
}

TEST(Update, FrequencyVariable) {
  auto r = compiled();
  r->updateVariable("FR", 5);
  ASSERT_FALSE(r->erra) << r.messages();
  const int g = r.bodyStart(3) + 2;
  // W(5 MHz) = 0147AE14, profile 0.
  const std::vector<std::string> words = {"00004A14", "00004BAE", "00004C47", "00004D01", "00008000"};
  ASSERT_EQ(r->updateCommand.size(), 7u);
  EXPECT_EQ(r->updateCommand[0], "CH3");
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(r.lines(3)[static_cast<size_t>(g + k)].substr(29), words[static_cast<size_t>(k)]);
    EXPECT_EQ(r->updateCommand[static_cast<size_t>(k + 1)], r.lines(3)[static_cast<size_t>(g + k)]);
  }
  EXPECT_EQ(r->updateCommand.back(), "");
}

TEST(Update, GuardsOfTheCall) {
  TnmrPPG fresh(3);
  fresh.updateVariable("T1", 1);
  EXPECT_TRUE(fresh.erra);
  EXPECT_EQ(fresh.Messages, std::vector<std::string>{"Pulse program has not been compiled yet."});
  auto r = compiled();
  r->updateVariable("N1", 2, TUnitOfTime::microSeconds);
  EXPECT_TRUE(r->erra);
  EXPECT_EQ(r->Messages, std::vector<std::string>{
                             "updateVariable(variableName:string; num:double; uni:TUnitOfTime) is valid only for time variables."});
}

// A shaped pulse whose duration changes steps through its shape in the new
// time: its update count follows, within the 16-bit counter.
TEST(Update, ShapedPulseUpdateCountFollows) {
  auto r = compileBody("pulse(T1; S1)\n", "time T1 = 20u;\nampshape S1 = (ch1; 1,2,3,4,5,6,7,8,9,10);\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  const int b = r.bodyStart(1);
  EXPECT_EQ(r.lines(1)[static_cast<size_t>(b + 1)].substr(6, 13), "22 0000000140");
  r->updateVariable("T1", 40);
  ASSERT_FALSE(r->erra) << r.messages();
  // 6400 counts over 10 steps.
  EXPECT_EQ(r.lines(1)[static_cast<size_t>(b + 1)].substr(6, 13), "22 0000000280");
  EXPECT_EQ(r.lines(1)[static_cast<size_t>(b + 2)].substr(6, 13), "AF 00000018FC");
  EXPECT_EQ(r->updateCommand[1], r.lines(1)[static_cast<size_t>(b + 1)]);
  EXPECT_EQ(r->updateCommand[2], r.lines(1)[static_cast<size_t>(b + 2)]);
  const auto before = r.lines(1);
  r->updateVariable("T1", 5000);
  EXPECT_TRUE(r->erra);
  EXPECT_EQ(r->Messages,
            std::vector<std::string>{"Out of range (the shaped pulse S1 may last at most 65535 clock counts per step)."});
  EXPECT_EQ(r.lines(1), before);
  EXPECT_EQ(r->Variables.find("T1")->Value, 40);
}

// Every line a variable reaches follows its update: DW's own delays, AL as
// an integer gate's value, next to the ACQTIME lines both recompute. A loop
// unit taken from a variable is no value the update may overwrite.
// Without uses of its own, DW takes any dwell time the receiver takes,
// whatever the clock.
TEST(Update, DwellTimeWithoutUsesIgnoresTheClock) {
  auto r = compileBody("pulse(1u)\n", "clk = 100;\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  r->updateVariable("DW", 0.025);
  EXPECT_FALSE(r->erra) << r.messages();
  EXPECT_DOUBLE_EQ(r->auxParams.DW(), 0.025);
}

TEST(Update, EveryUseFollows) {
  auto r = compileBody("delay(DW)\npulse(1u; IV(AL))\ndelay(ACQTIME)\nloop(N1; 5)\nendlp(1)\n",
                       "aux DW = 10u;\naux AL = 1024;\nloop N1 = 1;\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  const int b = r.bodyStart(1);
  auto line = [&](int c, int k) { return r.lines(c)[static_cast<size_t>(r.bodyStart(c) + k)]; };
  EXPECT_EQ(line(1, 0).substr(6, 13), "A1 000000063C");

  r->updateVariable("DW", 20);
  ASSERT_FALSE(r->erra) << r.messages();
  // 20 µs is 3200 counts on every channel; ACQTIME 20.48 ms 3276800.
  for (int c = 1; c <= 3; ++c) {
    EXPECT_EQ(line(c, 0).substr(6, 13), "A1 0000000C7C") << c;
    EXPECT_EQ(line(c, 2).substr(6, 13), "A1 000031FFFC") << c;
  }
  EXPECT_EQ(r->updateCommand, (std::vector<std::string>{"CH1", line(1, 2), line(1, 0), "CH2", line(2, 2), line(2, 0),
                                                        "CH3", line(3, 2), line(3, 0), "CH1"}));

  // AL 1024 puts 0 on the 4-bit gate, 5 raises lines 48 and 50.
  EXPECT_EQ(line(1, 1).substr(20), "00000000 00000000");
  r->updateVariable("AL", 5);
  ASSERT_FALSE(r->erra) << r.messages();
  EXPECT_EQ(line(1, 1).substr(20), "00050000 00000000");
  EXPECT_EQ(r->updateCommand,
            (std::vector<std::string>{"CH1", line(1, 2), line(1, 1), "CH2", line(2, 2), "CH3", line(3, 2), "CH1"}));

  // The loop keeps its 5 iterations; the unit is not a use.
  r->updateVariable("N1", 2);
  ASSERT_FALSE(r->erra) << r.messages();
  EXPECT_EQ(line(1, 3).substr(6), "11 0000000005 00000000 00000000");
  EXPECT_EQ(r->Variables.find("N1")->Count(0), 0);

  // A use the type's patch cannot rewrite is refused, never reported done.
  r->Variables.find("N1")->addUse(0, b + 1, r->gates.index("IV"));
  const auto before = r.lines(1);
  r->updateVariable("N1", 3);
  EXPECT_TRUE(r->erra);
  EXPECT_EQ(r->Messages, std::vector<std::string>{"The variable N1 cannot be changed at run time where line " +
                                                  std::to_string(b + 1) + " of channel 1 uses it; compile the program again."});
  EXPECT_TRUE(r->updateCommand.empty());
  EXPECT_EQ(r.lines(1), before);
  EXPECT_EQ(r->Variables.find("N1")->Value, 2);
}

// A patched line is described as a compile of the new value describes it:
// the compiled page shows the duration, count and gates the pulse
// programmer now runs with, not those of the compile.
TEST(Update, DescriptionsFollowThePatchedLines) {
  struct TCase {
    const char* name;
    double value;
    TUnitOfTime unit;
    const char* declared;  // the declaration before the update
    const char* becomes;   // and with the new value
  };
  const TCase cases[] = {
      {"T1", 2, TUnitOfTime::milliSeconds, "time T1 = 10u;", "time T1 = 2m;"},
      {"T2", 3, TUnitOfTime::noUnit, "time T2 = 1u;", "time T2 = 3u;"},
      {"N1", 8, TUnitOfTime::noUnit, "loop N1 = 4;", "loop N1 = 8;"},
      {"NA", 16, TUnitOfTime::noUnit, "aux NA = 4;", "aux NA = 16;"},
      {"PD", 250000, TUnitOfTime::noUnit, "aux PD = 10m;", "aux PD = 250m;"},
      {"AM", 100, TUnitOfTime::noUnit, "amp AM = 50;", "amp AM = 100;"},
      {"X", 180, TUnitOfTime::noUnit, "phase X = 90;", "phase X = 180;"},
      {"N", 10, TUnitOfTime::noUnit, "int N = 5;", "int N = 10;"},
      {"FR", 5, TUnitOfTime::noUnit, "freq FR = 10;", "freq FR = 5;"},
  };
  const std::string preamble = std::string(kVariables) + "aux NA = 4;\naux PD = 10m;\n";
  auto with = [&](const std::string& from, const std::string& to) {
    std::string p = preamble;
    p.replace(p.find(from), from.size(), to);
    return p;
  };
  for (const TCase& k : cases) {
    auto patched = compileBody(kBody, preamble);
    ASSERT_TRUE(patched->compiled) << patched.messages();
    if (k.unit == TUnitOfTime::noUnit)
      patched->updateVariable(k.name, k.value);
    else
      patched->updateVariable(k.name, k.value, k.unit);
    ASSERT_FALSE(patched->erra) << k.name << ": " << patched.messages();
    auto fresh = compileBody(kBody, with(k.declared, k.becomes));
    ASSERT_TRUE(fresh->compiled) << fresh.messages();
    for (int c = 1; c <= 3; ++c) {
      EXPECT_EQ(patched.lines(c), fresh.lines(c)) << k.name << " CH" << c;
      EXPECT_EQ(patched.mnemonics(c), fresh.mnemonics(c)) << k.name << " CH" << c;
    }
  }
}
