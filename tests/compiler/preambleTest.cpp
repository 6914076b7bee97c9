// The preamble: gate file, clock, declarations, acquisition parameters and
// the defaults applied at START.
#include <gtest/gtest.h>

#include "compilerFixture.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

TCompiled compilePreambleOnly(const std::string& preamble, const std::string& gates = standardGates()) {
  return compileSource("uses=gates.ini;\n" + preamble + "start\ninit\nrelax\n", gates);
}

}  // namespace

// Compiles with nothing declared, so each acquisition parameter takes its default, and then checks
// the three places where that shows: the warnings, the info lines and the variable table.
TEST(Preamble, DefaultsWarnAndSetAcqTime) {
  auto r = compilePreambleOnly("");
  ASSERT_TRUE(r->compiled) << r.messages();
  // The list is compared as a whole, so an added, missing or reordered warning fails the test just
  // as changed wording does.
  const std::vector<std::string> warnings = {
      " [Warning] : Acquisition phase is not explicitly specified in the current pulse program, and accordingly it has "
      "been fixed to +x.",
      " [Warning] : Pulse delay (PD) is not explicitly specified, and accrodingly PD has been set to the default value "
      "of 1 s.",
      " [Warning] : Number of acquisition (NA) is not explicitly specified, and accrodingly NA has been set to the "
      "default value of 1.",
      " [Warning] : Acquisition length (AL) is not explicitly specified, and accordingly AL has been set to the default "
      "value of 1024.",
      " [Warning] : Dwell time (DW) is not explicitly specified, and accordingly DW has been set to the default value of "
      "10 us."};
  EXPECT_EQ(r->Warnings, warnings);
  // Calling back() on an empty vector is undefined, so the test has to stop here rather than carry
  // on.
  ASSERT_FALSE(r->info.empty());
  // 10 us times 1024 points gives 10240 us. This line must stay the last info entry, after those
  // of the gate file.
  EXPECT_EQ(r->info.back(), " [Info] : ACQTIME has automatically been set to 10240 us (DW x AL)");
  // The gate file's info lines come first.
  EXPECT_EQ(r->info[0], " [Info] : TX (no caption) has been defined as a logic gate having 1 bit length.");

  // For times, value is in microseconds while numeric is the number in the unit given beside it:
  // PD of 1 s has value 1000000 and numeric 1, and ACQTIME of 10240 us is held as 10.24 with unit
  // m. For the other types the two are equal and the unit is empty.
  struct TExpect {
    const char* name;
    TType type;
    double value, numeric;
    const char* unit;
    const char* caption;
  };
  const TExpect vars[] = {{"PD", TType::TimeVariable, 1000000, 1, "s", "Pulse Delay"},
                          {"NA", TType::NAVariable, 1, 1, "", "Number of Accum"},
                          {"AL", TType::intVariable, 1024, 1024, "", "Acquisition Length"},
                          {"DW", TType::TimeVariable, 10, 10, "u", "Dwell time"},
                          {"ACQTIME", TType::TimeVariable, 10240, 10.24, "m", "DW x AL"}};
  for (const auto& e : vars) {
    SCOPED_TRACE(e.name);
    const TVariable* v = r->Variables.find(e.name);
    // A missing variable ends the whole test, because the checks below dereference the pointer.
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->typeOfVar, e.type);
    EXPECT_DOUBLE_EQ(v->Value, e.value);
    EXPECT_DOUBLE_EQ(v->Numeric, e.numeric);
    EXPECT_EQ(v->unitOfTimeString, e.unit);
    EXPECT_EQ(v->Caption, e.caption);
  }
  // Names are stored in upper case and the lookup does not fold case, so "pd" misses although PD
  // exists; -1 is the answer for not found.
  EXPECT_EQ(r->Variables.index("pd"), -1);
  // The preamble has no clk command, so this is the clock in force without one; the next test
  // overrides it with 100.
  EXPECT_EQ(r->CLK, 160);
}

// Runs one preamble twice: first with a blank spoiling a single time value, which must stop the
// compile, then unaltered, with the resulting variables, parameters and generated line checked.
TEST(Preamble, DeclarationsMakeVariables) {
  // The entries sit one per line because the line numbers are checked below. Mixed case and extra
  // blanks are deliberate: "  TIME   t3" must still yield a time variable named T3. Some values
  // lie on a limit: -2147483647 is accepted here while -2147483648 is rejected in ErrorReports,
  // and a DW of 25 ns is the shortest allowed.
  const std::string declarations =
      "time T1 = 10u;\n"
      "time T2 = 2m (wait);\n"
      "  TIME   t3 =  25n ;\n"
      "loop N1 = 8 (Loop Count);\n"
      "amp A = 50;\n"
      "int I = -2147483647;\n"
      "phase P = -90 (rx phase);\n"
      "freq FR = 10.5;\n"
      "aux DW = 25n;\n"
      "aux AL = 2048 (ignored);\n"
      "aux NA = 2; aux NA = 16;\n"
      "aux PD = 2s;\n"
      "clk = 100;\n"
      "acqphase = x, -y;\n";
  // "25 n" puts a blank between number and unit, which is no unit.
  std::string spaced = declarations;
  // The count of 8 is the length of the text searched for and must change with it. The edit is
  // made on a copy, since the intact declarations are compiled next.
  spaced.replace(spaced.find("=  25n ;"), 8, "=  25 n ;");
  auto r = compilePreambleOnly(spaced);
  EXPECT_FALSE(r->compiled);
  EXPECT_EQ(r.messages(), "[ERROR (150) AT LINE 4] : Unit of time (n, u, m, or s) is missing!");

  auto ok = compilePreambleOnly(declarations);
  ASSERT_TRUE(ok->compiled) << ok.messages();
  struct TExpect {
    const char* name;
    TType type;
    double value, numeric;
    const char* unit;
    const char* caption;
    int line;
  };
  // A time without a caption gets "No caption", while the other types get an empty one. The aux
  // parameters keep their built-in captions, so the "(ignored)" written after AL must not appear.
  // Values are in microseconds for times: 25 n becomes 0.025 and 2 m becomes 2000.
  const TExpect vars[] = {
      {"T1", TType::TimeVariable, 10, 10, "u", "No caption", 1},
      {"T2", TType::TimeVariable, 2000, 2, "m", "wait", 2},
      {"T3", TType::TimeVariable, 0.025, 25, "n", "No caption", 3},
      {"N1", TType::LoopVariable, 8, 8, "", "Loop Count", 4},
      {"A", TType::ampVariable, 50, 50, "", "", 5},
      {"I", TType::intVariable, -2147483647, -2147483647, "", "", 6},
      {"P", TType::phaseVariable, -90, -90, "", "rx phase", 7},
      {"FR", TType::freqVariable, 10.5, 10.5, "", "", 8},
      {"DW", TType::TimeVariable, 0.025, 25, "n", "Dwell time", 9},
      {"AL", TType::intVariable, 2048, 2048, "", "Acquisition Length", 10},
      {"NA", TType::NAVariable, 16, 16, "", "Number of Accum", 11},
      {"PD", TType::TimeVariable, 2000000, 2, "s", "Pulse Delay", 12},
  };
  for (const auto& e : vars) {
    SCOPED_TRACE(e.name);
    const TVariable* v = ok->Variables.find(e.name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->typeOfVar, e.type);
    EXPECT_DOUBLE_EQ(v->Value, e.value);
    EXPECT_DOUBLE_EQ(v->Numeric, e.numeric);
    EXPECT_EQ(v->unitOfTimeString, e.unit);
    EXPECT_EQ(v->Caption, e.caption);
    EXPECT_EQ(v->declarationPosition, e.line);
    // No statement uses them; NA and PD are carried by INIT and RELAX.
    const bool carried = e.name == std::string("NA") || e.name == std::string("PD");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(v->Count(k), carried ? 1 : 0);
  }
  // The limits of an amplitude variable match the range that error 70 reports for "amp A = 101;".
  EXPECT_EQ(ok->Variables.find("A")->Min(), 0);
  EXPECT_EQ(ok->Variables.find("A")->Max(), 100);
  EXPECT_EQ(ok->CLK, 100);
  EXPECT_EQ(ok->auxParams.AL(), 2048u);
  // NA is given twice on one line and the later value, 16, replaces the 2. Repeating an aux
  // parameter is allowed, whereas declaring the same time variable twice is error 4.
  EXPECT_EQ(ok->auxParams.NA, 16u);
  // 0.025 us times 2048 points is 51.2 us, so the fraction of the dwell time must survive the
  // product.
  EXPECT_DOUBLE_EQ(ok->auxParams.ACQTIME(), 51.2);
  EXPECT_EQ(ok->info.back(), " [Info] : ACQTIME has automatically been set to 51.2 us (DW x AL)");
  // Only the receiver-phase warning is gone; every parameter was given.
  EXPECT_TRUE(ok->Warnings.empty());
  // The phases are stored as codes, not degrees: x becomes 0 and -y becomes 3.
  EXPECT_EQ(ok->acqPhaseList.Phase, (std::vector<std::uint16_t>{0, 3}));
  // The INIT line carries NA, the RELAX line PD.
  EXPECT_EQ(ok.lines(1)[ok.bodyStart(1) + 1].substr(6), "10 0000000010 00000000 00000000");
}

// Each case compiles one faulty preamble and compares the first message in full, including its
// code and line number.
TEST(Preamble, ErrorReports) {
  // The line is the one the compiler must name. In the two-line duplicate cases it is 3, where the
  // second declaration stands; where a ";" is missing it stays 2, the line of the unfinished
  // declaration, even though another line follows.
  struct TCase {
    const char* preamble;  // from source line 2
    int line;
    int code;
    const char* text;
  };
  // Several cases fix the order of checks or an exact limit. AL = 1.5 is both below 2 and
  // fractional, and must report the fraction (125), so that check comes before the minimum (123).
  // NA = 4294967296 is one above the largest 32-bit value and must be refused as too large a
  // number, not wrapped to 0. Names are reported in upper case, as in FOO for "foo".
  const TCase cases[] = {
      {"aux DW = 20n;", 2, 128, "DW (DWell time) should at least be 25 ns."},
      {"aux DW = 2m;", 2, 129, "DW (DWell time) should not exceed 1 ms."},
      {"aux AL = 1;", 2, 123, "AL (Acquisition Length) should at least be 2."},
      {"aux AL = 40000;", 2, 124, "AL (Acquisition Length) should not exceed 32768."},
      {"aux AL = 1.5;", 2, 125, "AL (Acquisition Length) should be an integer."},
      {"aux NA = 1.5;", 2, 126, "NA (Number of Acquisitions) should be an integer."},
      {"aux NA = 0;", 2, 127, "NA (Number of Acquisitions) should at least be 1, and at most be 4294967295"},
      {"aux NA = 4294967296;", 2, 127, "NA (Number of Acquisitions) should at least be 1, and at most be 4294967295"},
      {"aux PD = 20000s;", 2, 122, "PD (Pulse Delay) is too long! it should not exceed 10000 s."},
      {"aux XY = 3;", 2, 120, "Unknown parameter %XY. The candidates are %NA, %AL, %PD, and %DW."},
      {"time T1 = 10;", 2, 150, "Unit of time (n, u, m, or s) is missing!"},
      {"time T1 = 1.u;", 2, 2, "Must be number expression!"},
      {"time T1 = 20n;", 2, 74, "time variable T1 is out of range. It should be between 0.04 us and 10000 s."},
      {"time PD = 1u;", 2, 131, "You are trying to define a time variable named \"PD\", but it is a reserved word."},
      {"time T1 = 1u;\ntime T1 = 2u;", 3, 4, "Duplicated ID!"},
      {"time T1 = 1u;\namp T1 = 2;", 3, 4, "Duplicated ID!"},
      {"loop N1 = 2.5;", 2, 1, "Must be integer expression!"},
      {"loop N1 = 70000;", 2, 72, "Loop variable N1 is out of range. It should be between 1 and 65535."},
      {"loop N1 = 0;", 2, 72, "Loop variable N1 is out of range. It should be between 1 and 65535."},
      {"loop TIME = 3;", 2, 132, "You are trying to define a variable \"TIME\", but it is a reserved word."},
      {"amp A = 101;", 2, 70, "Amplitude variable A is out of range. It should be between 0.0 and 100.0."},
      {"int I = 1.5;", 2, 1, "Must be integer expression!"},
      {"int I = -2147483648;", 2, 71, "Integer variable I is out of range. "},
      {"int I = 1..5;", 2, 3, "Invalid expression: 1..5"},
      {"phase NA = 1;", 2, 132, "You are trying to define a variable \"NA\", but it is a reserved word."},
      {"freq F = X;", 2, 0, "Cannot find X."},
      {"clk 160;", 2, 143, "\"=\" expected after \"CLK\"."},
      {"clk = abc;", 2, 145, "Invalid number in the \"CLK\" command."},
      {"clk = 0;", 2, 146, "The clock in the \"CLK\" command must be a positive number of MHz."},
      {"clk = -5;", 2, 146, "The clock in the \"CLK\" command must be a positive number of MHz."},
      {"uses=gates.ini;", 2, 142, "Multiple usage of a \"uses\" command."},
      {"phaselist P1 = (CH2; X, Y);", 2, 36,
       "A mandatory phaselist gate \"F2PHASELIST\" is not defined in the current gate definition file \"gates.ini\"."},
      {"phaselist P1 = (CH1; X,,Y);", 2, 35, "Phase-list definition error: Phase value expected before ,."},
      {"phaselist P1 = (CH1; X);\nphaselist P1 = (CH1; Y);", 3, 35, "Phase-list definition error: Duplicate identifier (P1)."},
      {"phaselist TX = (CH1; X);", 2, 35, "Phase-list definition error: Multiple declaration of the gate variable TX"},
      {"phaselist P1 = (CH1; X, Y) time", 2, 0, "Cannot find ;."},
      {"ampshape S = (CH1; 1,,2);", 2, 80, "Shaped pulse definition error: amplitude value expected before ,."},
      {"phaseshape S = (CH4; 1);", 2, 80,
       "Shaped pulse definition error: The specified channel no. 4 exceeds the number of available channels."},
      {"acqphase X,Y;", 2, 39, "\"=\" expected after \"ACQPHASE\""},
      {"acqphase = X,45;", 2, 38,
       "Error in acquisition-phase setting: Invalid acquisition phase value (should be either X,Y,-X, or -Y)."},
      {"foo = 1;", 2, 66, "Invalid command: FOO"},
      {"\ttime T1 = 1u;", 2, 6, "Invalid character: \t"},
      {"time T1 = 1u; %", 2, 6, "Invalid character: %"},
      // A declaration whose ";" is missing does not take the next one in:
      // its value must read whole, up to its caption and ";".
      {"aux PD = 2s\naux NA = 64;", 2, 0, "Cannot find ;."},
      {"time T1 = 5u\naux NA = 64;", 2, 0, "Cannot find ;."},
      {"aux NA = 64\ntime T1 = 5u;", 2, 0, "Cannot find ;."},
      {"loop N1 = 4 (count)\naux NA = 64;", 2, 0, "Cannot find ;."},
      {"aux NA = 64x;", 2, 0, "Cannot find ;."},
      {"time T1 = 5u (wait) later;", 2, 0, "Cannot find ;."},
      {"amp A = 50 {no end}\ntime T1 = 5u;", 2, 0, "Cannot find ;."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preamble);
    // The added newline keeps "start" at the beginning of its own line, also for cases that end
    // without a ";".
    auto r = compilePreambleOnly(std::string(c.preamble) + "\n");
    EXPECT_FALSE(r->compiled);
    // Guards the access to the first message below. A failure here ends the loop, so the remaining
    // cases are not run.
    ASSERT_FALSE(r->Messages.empty());
    EXPECT_EQ(r->Messages[0],
              "[ERROR (" + std::to_string(c.code) + ") AT LINE " + std::to_string(c.line) + "] : " + c.text);
  }
}

// Swaps or removes one section of the standard gate file at a time. A missing gate and a gate of
// the wrong kind have different codes, and the error is raised by the statement that needs the
// gate, not when the file is read.
TEST(Preamble, MandatoryGateKinds) {
  // Returns a changed copy of the standard gate text; an empty replacement removes the section.
  // The section must match the standard text exactly: if it is not found, replace() throws
  // std::out_of_range, so a changed fixture cannot silently leave the gates as they were.
  auto without = [](const std::string& section, const std::string& replacement) {
    std::string g = standardGates();
    g.replace(g.find(section), section.size(), replacement);
    return g;
  };
  // ACQPHASE needs the receiver phase gate.
  auto r = compilePreambleOnly("acqphase = x;\n", without(gateSection("ACQ_PHASE", "LOGIC_VECTOR", 2, 1, 28), ""));
  EXPECT_EQ(r.messages(),
            "[ERROR (44) AT LINE 2] : A mandatory gate \"ACQ_PHASE\" is not defined in the current gate definition file "
            "\"gates.ini\".");
  // It carries the receiver phase code: a logic (or amplitude) word would
  // put +x on every scan.
  for (const char* kind : {"LOGIC", "AMPLITUDE", "PHASE"}) {
    SCOPED_TRACE(kind);
    // LOGIC gets a width of 1, while the other two kinds keep the width of 2 from the section they
    // replace.
    const int bits = std::string(kind) == "LOGIC" ? 1 : 2;
    auto wrong = compilePreambleOnly("acqphase = x, y;\n", without(gateSection("ACQ_PHASE", "LOGIC_VECTOR", 2, 1, 28),
                                                                     gateSection("ACQ_PHASE", kind, bits, 1, 28)));
    EXPECT_EQ(wrong.messages(),
              "[ERROR (45) AT LINE 2] : The gate \"ACQ_PHASE\" must be defined as a LOGIC_VECTOR or INTEGER gate in the "
              "current gate definition file \"gates.ini\".");
  }
  // INTEGER is the other kind the message allows, so with it the same acqphase statement must
  // compile.
  auto integer = compilePreambleOnly("acqphase = x, y;\n", without(gateSection("ACQ_PHASE", "LOGIC_VECTOR", 2, 1, 28),
                                                                   gateSection("ACQ_PHASE", "INTEGER", 2, 1, 28)));
  EXPECT_TRUE(integer->compiled) << integer.messages();
  // The list selector carries a number, so a logic selector cannot serve.
  auto bad = compilePreambleOnly("phaselist P1 = (ch1; x);\n",
                                 without(gateSection("F1PhaseList", "LOGIC_VECTOR", 3, 1, 6),
                                         gateSection("F1PhaseList", "LOGIC", 1, 1, 6)));
  // The gate file spells the name F1PhaseList; the message gives it in upper case.
  EXPECT_EQ(bad.messages(),
            "[ERROR (45) AT LINE 2] : The gate \"F1PHASELIST\" must be defined as a LOGIC_VECTOR or INTEGER gate in the "
            "current gate definition file \"gates.ini\".");
  // The toggle gate of RELAX must be a logic gate.
  auto toggle = compilePreambleOnly("", without(gateSection("F2TogglePhase", "LOGIC", 1, 2, 3),
                                                gateSection("F2TogglePhase", "INTEGER", 1, 2, 3)));
  EXPECT_EQ(toggle.messages(),
            "[ERROR (46) AT LINE 4] : The gate \"F2TOGGLEPHASE\" must be defined as a LOGIC gate in the current gate "
            "definition file \"gates.ini\".");
  // A file without F2TOGGLEPHASE fails at RELAX of channel 2.
  auto noToggle = compilePreambleOnly("", without(gateSection("F2TogglePhase", "LOGIC", 1, 2, 3), ""));
  EXPECT_EQ(noToggle.messages(),
            "[ERROR (36) AT LINE 4] : A mandatory phaselist gate \"F2TOGGLEPHASE\" is not defined in the current gate "
            "definition file \"gates.ini\".");
  // The failed compile leaves the lines already generated for channel 1 in its table, and their
  // number shows how far it got.
  EXPECT_EQ(noToggle.lines(1).size(), 10u);
}

// Covers what may stand around the word START: blanks, a tab, a comment and either case are
// accepted, any other text after it is an error.
TEST(Preamble, StartLine) {
  auto bad = compileSource("uses=gates.ini;\nstart x\ninit\nrelax\n");
  EXPECT_EQ(bad.messages(), "[ERROR (50) AT LINE 2] : Invalid character after \"start\".");
  auto comment = compileSource("uses=gates.ini;\n  START\t {comment}\ninit\nrelax\n");
  EXPECT_TRUE(comment->compiled) << comment.messages();
  // A preamble that never reaches START: the split needs "start" at a line
  // start, the command loop needs the word START. The end of the preamble
  // is reported at its last line.
  auto noWord = compileSource("uses=gates.ini;\nstartx\ninit\nrelax\n");
  // Two messages are expected in this order: the unknown command does not end the reading, so the
  // missing START is reported as well.
  EXPECT_EQ(noWord.messages(),
            "[ERROR (66) AT LINE 2] : Invalid command: STARTX\n[ERROR (41) AT LINE 2] : PPG empty (\"start\" missing?).");
}
