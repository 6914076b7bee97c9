// Clock counts of durations: the true value of the decimal text, truncated
// to whole clock periods, at compile time and after a run-time update; the
// dwell time in the receiver's steps.
#include <gtest/gtest.h>

#include <string>

#include "common/numberText.h"
#include "compilerFixture.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

// The counts of `duration` (digits, an optional "." fraction and a unit
// letter) at a clock of `clk` MHz (digits with an optional fraction),
// worked out in integers: value = mantissa / 10^fraction digits.
struct TExpected {
  unsigned long long counts;
  bool whole;
};

void splitDecimal(const std::string& text, unsigned __int128& mantissa, int& fractionDigits) {
  mantissa = 0;
  fractionDigits = 0;
  bool afterPoint = false;
  for (char c : text) {
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
    if (afterPoint) ++fractionDigits;
  }
}

TExpected expectedCounts(const std::string& clk, const std::string& duration) {
  const char unit = duration.back();
  unsigned __int128 m = 0, c = 0;
  int fm = 0, fc = 0;
  splitDecimal(duration.substr(0, duration.size() - 1), m, fm);
  splitDecimal(clk, c, fc);
  unsigned __int128 numerator = m * c, denominator = 1;
  for (int k = 0; k < fm + fc; ++k) denominator *= 10;
  // µs × MHz is counts; n, m and s move by powers of 1000.
  if (unit == 'n') denominator *= 1000;
  if (unit == 'm') numerator *= 1000;
  if (unit == 's') numerator *= 1000000;
  return {static_cast<unsigned long long>(numerator / denominator), numerator % denominator == 0};
}

// The clock counts of an OUT line: its count field plus 4.
unsigned long long countsOfLine(const std::string& line) {
  return std::stoull(line.substr(9, 10), nullptr, 16) + 4;
}

bool hasTruncationWarning(const TCompiled& r) {
  for (const auto& w : r->Warnings)
    if (w.find("was truncated") != std::string::npos) return true;
  return false;
}

}  // namespace

// Durations that are whole clock periods in their decimal text are whole in
// the line, with no warning, at every clock; a fraction of a count is cut off
// with the warning. Literals, time variables and PD take the same rule.
TEST(ExactCounts, DurationsFromTheDecimalText) {
  struct TCase {
    const char* clk;
    const char* duration;
  };
  const TCase cases[] = {
      {"100", "2.3u"},   {"100", "290n"},         {"160", "2.01m"},     {"160", "4.1s"},
      {"160", "26.8435456s"}, {"200", "0.7u"},    {"400", "1.1u"},      {"122.88", "2.5u"},
      {"160", "10.004u"}, {"160", "0.065625u"},   {"100", "1.0031u"},   {"160", "1000.0000001s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.duration) + " at " + c.clk);
    const TExpected e = expectedCounts(c.clk, c.duration);
    auto r = compileBody(std::string("pulse(") + c.duration + ")\ndelay(T1)\n",
                         std::string("clk = ") + c.clk + ";\ntime T1 = " + c.duration + ";\n");
    ASSERT_TRUE(r->compiled) << r.messages();
    ASSERT_EQ(r.body(1).size(), 2u);
    EXPECT_EQ(countsOfLine(r.body(1)[0]), e.counts);
    EXPECT_EQ(countsOfLine(r.body(1)[1]), e.counts);
    EXPECT_EQ(hasTruncationWarning(r), !e.whole);

    // The pulse delay is the first line after the accumulation loop's body.
    auto pd = compileBody("", std::string("clk = ") + c.clk + ";\naux PD = " + c.duration + ";\n");
    ASSERT_TRUE(pd->compiled) << pd.messages();
    const auto& l = pd.lines(1);
    size_t at = 0;
    while (at < l.size() && l[at].find(" = A3 ") == std::string::npos) ++at;
    ASSERT_GE(at, 2u);
    EXPECT_EQ(countsOfLine(l[at - 2]), e.counts);
  }
}

// Every multiple of 0.1 µs up to 100 µs is a whole number of periods at
// 100, 200 and 400 MHz.
TEST(ExactCounts, TenthsOfMicrosecondsAreWhole) {
  for (const char* clk : {"100", "200", "400"}) {
    SCOPED_TRACE(clk);
    std::string body;
    for (int k = 1; k <= 1000; ++k) body += "pulse(" + std::to_string(k / 10) + "." + std::to_string(k % 10) + "u)\n";
    auto r = compileBody(body, std::string("clk = ") + clk + ";\n");
    ASSERT_TRUE(r->compiled) << r.messages();
    ASSERT_EQ(r.body(1).size(), 1000u);
    const int mhz = std::stoi(clk);
    for (int k = 1; k <= 1000; ++k)
      ASSERT_EQ(countsOfLine(r.body(1)[static_cast<size_t>(k - 1)]), static_cast<unsigned long long>(k * mhz / 10)) << k;
    EXPECT_FALSE(hasTruncationWarning(r));
  }
}

// A duration changed at run time gets the counts a fresh compile of the new
// value gives: truncated like it, not rounded.
TEST(ExactCounts, UpdateGivesTheCountsOfAFreshCompile) {
  struct TCase {
    const char* clk;
    double number;
    TUnitOfTime unit;
    const char* written;
  };
  const TCase cases[] = {
      {"160", 10.004, TUnitOfTime::microSeconds, "10.004u"},
      {"100", 2.3, TUnitOfTime::microSeconds, "2.3u"},
      {"100", 290, TUnitOfTime::nanoSeconds, "290n"},
      {"160", 2.01, TUnitOfTime::milliSeconds, "2.01m"},
      {"160", 26.8435456, TUnitOfTime::Seconds, "26.8435456s"},
      {"100", 1.0031, TUnitOfTime::microSeconds, "1.0031u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string clk = std::string("clk = ") + c.clk + ";\n";
    auto updated = compileBody("pulse(T1; TX)\n", clk + "time T1 = 10u;\n");
    ASSERT_TRUE(updated->compiled) << updated.messages();
    updated->updateVariable("T1", c.number, c.unit);
    ASSERT_FALSE(updated->erra) << updated.messages();
    auto fresh = compileBody("pulse(T1; TX)\n", clk + "time T1 = " + c.written + ";\n");
    ASSERT_TRUE(fresh->compiled) << fresh.messages();
    EXPECT_EQ(updated.body(1), fresh.body(1));
    EXPECT_EQ(countsOfLine(updated.body(1)[0]), expectedCounts(c.clk, c.written).counts);
  }
}

// The receiver samples in steps of 25 ns: a dwell time between steps runs at
// the nearest step, and the acquisition time the program waits for is that
// of the receiver, at compile and after an update alike.
TEST(ExactCounts, DwellTimeInReceiverSteps) {
  const std::string preamble = "aux AL = 1000;\naux DW = 10.01u;\n";
  auto r = compileBody("delay(ACQTIME)\n", preamble);
  ASSERT_TRUE(r->compiled) << r.messages();
  EXPECT_DOUBLE_EQ(r->auxParams.DW(), 10);
  EXPECT_DOUBLE_EQ(r->auxParams.ACQTIME(), 10000);
  EXPECT_DOUBLE_EQ(r->Variables.find("DW")->Value, 10);
  EXPECT_DOUBLE_EQ(r->Variables.find("ACQTIME")->Value, 10000);
  // 10 ms at 160 MHz.
  EXPECT_EQ(countsOfLine(r.body(1)[0]), 1600000u);
  bool told = false;
  for (const auto& w : r->Warnings) told = told || w.find("Dwell time (10.01 us) has been rounded to 10 us") != std::string::npos;
  EXPECT_TRUE(told);
  bool info = false;
  for (const auto& i : r->info) info = info || i == " [Info] : ACQTIME has automatically been set to 10000 us (DW x AL)";
  EXPECT_TRUE(info);

  auto updated = compileBody("delay(ACQTIME)\n", "aux AL = 1000;\naux DW = 20u;\n");
  ASSERT_TRUE(updated->compiled) << updated.messages();
  updated->updateVariable("DW", 10.01);
  ASSERT_FALSE(updated->erra) << updated.messages();
  EXPECT_EQ(updated.body(1), r.body(1));
  EXPECT_DOUBLE_EQ(updated->auxParams.ACQTIME(), 10000);

  // Ties go to the even step: 10.0125 µs is 400.5 steps, 10.0375 µs 401.5.
  for (const auto& [written, us] : {std::pair{"10.0125u", 10.0}, std::pair{"10.0375u", 10.05}}) {
    auto tie = compileBody("", std::string("aux DW = ") + written + ";\n");
    ASSERT_TRUE(tie->compiled) << tie.messages();
    EXPECT_DOUBLE_EQ(tie->auxParams.DW(), us) << written;
  }
}

// A duration shorter than 4 clock counts is refused by an update as by a
// compile, with the compile's words: at 100 MHz 0.03 µs is 3 counts.
TEST(ExactCounts, UpdateRefusesWhatACompileRefuses) {
  auto compiled = compileBody("pulse(0.03u; TX)\n", "clk = 100;\n");
  EXPECT_FALSE(compiled->compiled);
  EXPECT_EQ(compiled.messages(), "[ERROR (27) AT LINE 4] : Time duration must not be shorter than 4 clock counts.");
  auto r = compileBody("pulse(T1; TX)\n", "clk = 100;\ntime T1 = 1u;\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  const auto before = r.lines(1);
  r->updateVariable("T1", 0.03);
  EXPECT_TRUE(r->erra);
  EXPECT_EQ(r->Messages, std::vector<std::string>{"Time duration must not be shorter than 4 clock counts."});
  EXPECT_EQ(r.lines(1), before);
  EXPECT_EQ(r->Variables.find("T1")->Value, 1);
}
