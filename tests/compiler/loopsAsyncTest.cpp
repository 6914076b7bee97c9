// LOOP/ENDLP, INIT, RELAX, ASYNC/SYNC and the asynchronous sequences with
// their declarations.
#include <gtest/gtest.h>

#include "compilerFixture.h"

using namespace mirvale;
using namespace mirvale::test;

TEST(Loops, LinesAndUses) {
  auto r = compileBody("loop(1; 10)\nloop(2; N1)\npulse(1u)\nendlp(2)\nendlp(1)\n", "loop N1 = 8;\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  const std::vector<std::string> body = {"001 = 11 000000000A 00000000 00000000", "002 = 12 0000000008 00000000 00000000",
                                         "003 = A1 000000009C 00000000 00000000", "004 = 1A 0000000000 00000000 00000000",
                                         "005 = 19 0000000000 00000000 00000000"};
  EXPECT_EQ(r.body(1), body);
  const std::vector<std::string> mn = {"LOOP1 (0x11) with number of iterations 10 (0x000000000A)",
                                       "LOOP2 (0x12) with number of iterations 8 (0x0000000008)",
                                       "OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with no active gates",
                                       "END_LOOP2 (0x1A)", "END_LOOP1 (0x19)"};
  EXPECT_EQ(r.bodyMnemonics(1), mn);
  const TVariable& n1 = *r->Variables.find("N1");
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(n1.Count(k), 1);
    EXPECT_EQ(n1.whereIs(k, 0), 2);
    EXPECT_EQ(n1.gateIndex(k, 0), -1);
  }
  // INIT carries NA at its LOOP0 line.
  const TVariable& na = *r->Variables.find("NA");
  EXPECT_EQ(na.whereIs(0, 0), 7);
  EXPECT_EQ(r.lines(1)[7], "007 = 10 0000000001 00000000 00000000");
}

TEST(Loops, ErrorReports) {
  struct TCase {
    const char* body;  // from source line 4 (after "loop N1 = 8;")
    int line;
    int code;
    const char* text;
  };
  const TCase cases[] = {
      {"loop(3; 10)\nendlp(3)", 4, 21, "Available loop units are 1 or 2!"},
      {"loop(0; 10)", 4, 21, "Available loop units are 1 or 2!"},
      {"loop(1; 0)\nendlp(1)", 4, 5, "Out of range!"},
      {"loop(1; 70000)\nendlp(1)", 4, 5, "Out of range!"},
      {"loop(1; 2)\nloop(1; 2)\nendlp(1)", 5, 22, "Loop counter 1 is not closed."},
      {"endlp(2)", 4, 23,
       "You are trying either to close loop 2 that does not exist, or to cross loop-endlp and async-sync cycles."},
      {"loop(1; X)\nendlp(1)", 4, 0, "Cannot find X."},
      {"loop(1; 5 x\nendlp(1)", 4, 0, "Cannot find )."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = compileBody(std::string(c.body) + "\n", "loop N1 = 8;\n");
    EXPECT_FALSE(r->compiled);
    ASSERT_FALSE(r->Messages.empty());
    EXPECT_EQ(r->Messages[0], "[ERROR (" + std::to_string(c.code) + ") AT LINE " + std::to_string(c.line) + "] : " + c.text);
  }
  // A loop left open is found when the channel is done and named at its LOOP.
  auto open = compileBody("pulse(1u)\nloop(2; 2)\npulse(1u)\n");
  EXPECT_EQ(open.messages(), "[ERROR (22) AT LINE 4] : Loop counter 2 is not closed.");
}

namespace {

// Channel 2 leaves the common sequence at line 4 and comes back at line 6.
std::string asyncProgram(const std::string& between = "pulse(2u; RX)\n", const std::string& sync = "sync(2)\n",
                         const std::string& declarations = "async(2;seq)\npulse(3u; RX)\ncontinue\n") {
  return "uses=gates.ini;\nstart\npulse(1u; TX)\nasync(SEQ)\n" + between + sync + "init\nrelax\n" + declarations;
}

}  // namespace

TEST(Async, SequenceOnChannel2) {
  auto r = compileSource(asyncProgram());
  ASSERT_TRUE(r->compiled) << r.messages();
  const std::vector<std::string> ch1 = {"001 = A1 000000009C 00000000 00000001", "002 = A1 0000000000 00000000 00000000",
                                        "003 = A1 000000013C 00000000 00000000", "004 = A1 0000000000 40000000 00000000"};
  EXPECT_EQ(r.body(1), ch1);
  EXPECT_EQ(r.bodyMnemonics(1)[1], "OUT (0xA1) for 4 CLK counts (ASYNC transition)");
  EXPECT_EQ(r.bodyMnemonics(1)[3], "OUT (0xA1) for 4 CLK counts (SYNC pulse to channel 2)");

  // Channel 2: the placeholder became a jump to the sequence at 00C, the
  // statements under asynchronous operation made no lines, and the
  // sequence ends with a jump back to its start.
  const auto& ch2 = r.lines(2);
  ASSERT_EQ(ch2.size(), 14u);
  EXPECT_EQ(ch2[1], "001 = A1 000000009C 00000000 00000000");
  EXPECT_EQ(ch2[2], "002 = AA 000000000C 00000000 00000000");
  EXPECT_EQ(r.mnemonics(2)[2], "ASYNC (0xAA): jump to 00C");
  EXPECT_EQ(ch2[3], "003 = A1 000000009C 00000000 00000004");
  EXPECT_EQ(ch2[11], "00B = 00 0000000000 00000000 00000000");
  EXPECT_EQ(ch2[12], "00C = A1 00000001DC 00000000 00000020");
  EXPECT_EQ(ch2[13], "00D = B0 000000000C 00000000 00000000");
  EXPECT_EQ(r.mnemonics(2)[13], "JUMP (0xB0) to 00C");
  const TAsyncPPG& seq = r->asyncPPGList.asyncPPG[0];
  EXPECT_EQ(seq.name, "SEQ");
  EXPECT_EQ(seq.channel, 2);
  EXPECT_EQ(seq.address, 12);
  EXPECT_EQ(seq.Count(), 1);
  EXPECT_EQ(seq.whereIs(0), 2);
  EXPECT_EQ(seq.whereIs(1), -1);
  EXPECT_TRUE(seq.used);

  // Channel 3 sees neither ASYNC nor SYNC.
  EXPECT_EQ(r.body(3), (std::vector<std::string>{"001 = A1 000000009C 00000000 00000000",
                                                 "002 = A1 000000013C 00000000 00000000"}));
  bool warned = false;
  for (const auto& w : r->Warnings)
    warned = warned || w == "[Warning] : Gate parameter \"RX\" used at line 5 was ignored, because channel 2 is under "
                            "asynchronous operation.";
  EXPECT_TRUE(warned);
}

TEST(Async, StandbyAndBothChannels) {
  auto r = compileSource(
      "uses=gates.ini;\nstart\nasync(A)\nasync(B)\ndelay(1u)\nsync(2, 3)\ninit\nrelax\n"
      "async(2;A)\npulse(1u; RX, A2(100))\nstandby\n\nasync(3;B)\n{ comment }\nexttrig\ncontinue\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  EXPECT_EQ(r.body(1).back(), "004 = A1 0000000000 C0000000 00000000");
  EXPECT_EQ(r.bodyMnemonics(1).back(), "OUT (0xA1) for 4 CLK counts (SYNC pulse to channels 2 and 3)");
  // A STANDBY sequence ends in a jump to itself.
  const auto& ch2 = r.lines(2);
  EXPECT_EQ(ch2[ch2.size() - 1].substr(0, 19), ch2[ch2.size() - 1].substr(0, 3) + " = B0 0000000" + ch2[ch2.size() - 1].substr(0, 3));
  EXPECT_EQ(ch2[ch2.size() - 2].substr(6), "A1 000000009C 000000FF 00000020");
  // EXTTRIG makes its line inside a sequence too.
  const auto& ch3 = r.lines(3);
  EXPECT_EQ(ch3[ch3.size() - 2].substr(6), "A2 0000000001 00000000 00000000");
  EXPECT_EQ(ch3[1].substr(6, 2), "AA");
}

TEST(Async, UncalledSequenceWarns) {
  auto r = compileSource("uses=gates.ini;\nstart\ninit\nrelax\nasync(3;lonely)\ndelay(1u)\ncontinue\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  ASSERT_FALSE(r->Warnings.empty());
  EXPECT_EQ(r->Warnings.back(), "[Warning] : An asynchronous sequence \"LONELY\" is not called by the main sequnece.");
}

TEST(Async, StatementErrors) {
  struct TCase {
    std::string source;
    int line;
    int code;
    const char* text;
  };
  const std::string seq = "async(2;seq)\npulse(3u; RX)\ncontinue\n";
  const TCase cases[] = {
      {asyncProgram("", "sync(2,2)\n"), 5, 234, "Multiple usage of \"2\"."},
      {asyncProgram("", "sync(4)\n"), 5, 231, "Invalid parameter for the \"sync\" command. Only 2 or 3 is allowed."},
      {asyncProgram("", "sync(2 ,3)\n"), 5, 230, "Number expected for the parameter of \"sync\"."},
      {asyncProgram("", "sync(x)\n"), 5, 230, "Number expected for the parameter of \"sync\"."},
      {asyncProgram("", "sync 2\n"), 5, 229, "A parenthesis \"(\" is missing in the \"sync\" command."},
      {asyncProgram("sync(2)\nsync(2)\n", ""), 6, 233,
       "You are trying to finish an asynchronous sequence on channel 2 that has not been started."},
      {asyncProgram("async(SEQ)\n"), 5, 232,
       "Cannot use an asynchronous sequence \"SEQ\" here, because another asynchronous sequence for channel 2 is already "
       "active."},
      {asyncProgram("", ""), 6, 225,
       "Asynchronous operation has not been ended up with re-synchronization. Plaease use a \"sync\" command before the "
       "\"relax\" command."},
      {asyncProgram("async(NOPE)\n"), 5, 224, "The asynchronous sequence \"NOPE\" does not exist!"},
      {asyncProgram("async SEQ\n"), 5, 228, "A parenthesis \"(\" is missing in the \"async\" command."},
      {"uses=gates.ini;\nstart\nloop(1; 4)\nasync(SEQ)\nendlp(1)\nsync(2)\ninit\nrelax\n" + seq, 5, 24,
       "Loop-endlp and async-sync cycles cannot be crossed with each other."},
      {asyncProgram("", "sync(2)\n", "async(2;seq)\npulse(3u; TX)\ncontinue\n"), 9, 211,
       "Cannot use \"TX\" defined as a gate parameter for channel 1 in an asynchronous sequnece \"SEQ\" defined for "
       "channel 2."},
      {asyncProgram("", "sync(2)\n", "async(2;seq)\ndelay(1u)\ninit\ncontinue\n"), 10, 220,
       "The command \"init\" is not allowed in an asynchronous sequence."},
      {asyncProgram("", "sync(2)\n", "async(2;seq)\nrelax\ncontinue\n"), 9, 221,
       "The command \"relax\" is not allowed in an asynchronous sequence"},
      {asyncProgram("", "sync(2)\n", "async(2;seq)\nasync(seq)\ncontinue\n"), 9, 222,
       "The command \"async\" is not allowed in an asynchronous sequence"},
      {asyncProgram("", "sync(2)\n", "async(2;seq)\n\n\nsync(2)\ncontinue\n"), 11, 223,
       "The command \"sync\" is not allowed in an asynchronous sequence"},
      {asyncProgram("", "sync(2)\n", "\n{ a comment }\nasync(2;seq)\ndelay(1)\ncontinue\n"), 11, 150,
       "Unit of time (n, u, m, or s) is missing!"},
      // A loop opens and closes inside one sequence, and one left open is
      // named at its own line.
      {asyncProgram("", "sync(2)\n", "async(2;seq)\ndelay(1u)\nloop(1; 5)\npulse(3u; RX)\ncontinue\n"), 10, 22,
       "Loop counter 1 is not closed."},
      {asyncProgram("", "sync(2)\n", "async(2;seq)\nloop(1; 5)\ncontinue\n\nasync(2;other)\nendlp(1)\ncontinue\n"), 9,
       22, "Loop counter 1 is not closed."},
      // A second block may follow after a separating line; its errors name
      // their own source lines.
      {asyncProgram("", "sync(2)\n", seq + "\nasync(3;other)\ndelay(1u)\npulse(1u; RX)\ncontinue\n"), 14, 211,
       "Cannot use \"RX\" defined as a gate parameter for channel 2 in an asynchronous sequnece \"OTHER\" defined for "
       "channel 3."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto r = compileSource(c.source);
    EXPECT_FALSE(r->compiled);
    ASSERT_FALSE(r->Messages.empty());
    EXPECT_EQ(r->Messages[0], "[ERROR (" + std::to_string(c.code) + ") AT LINE " + std::to_string(c.line) + "] : " + c.text);
  }
}

// The ASYNC statement reads a name without its blanks; a declared name
// with blanks is called whichever way the blanks are written.
TEST(Async, NamesWithBlanks) {
  for (const char* call : {"SEQ ONE", "seqone", "seq  one"}) {
    SCOPED_TRACE(call);
    auto r = compileSource("uses=gates.ini;\nstart\nasync(" + std::string(call) + ")\npulse(2u)\nsync(2)\ninit\nrelax\n" +
                           "async(2; Seq One )\npulse(3u; RX)\ncontinue\n");
    ASSERT_TRUE(r->compiled) << r.messages();
    ASSERT_EQ(r->asyncPPGList.length(), 1);
    EXPECT_EQ(r->asyncPPGList.asyncPPG[0].name, "SEQONE");
    EXPECT_TRUE(r->asyncPPGList.asyncPPG[0].used);
    EXPECT_EQ(r.body(2)[0].substr(6, 2), "AA");
    EXPECT_TRUE(r->Warnings.empty() || r->Warnings.back().find("not called") == std::string::npos);
  }
}

TEST(Async, DeclarationErrors) {
  struct TCase {
    const char* after;  // lines after the relax line (line 4)
    int code;
    const char* text;
  };
  const TCase cases[] = {
      {"  \n", 200, "Syntax error at line 5"},
      {"pulse(1u)\n", 200, "Syntax error at line 5"},
      {"async 2;x)\n", 201, "Parenthesis \"(\" missing in \"async\" declaration at line 5."},
      {"async(2;x\n", 202, "Parenthesis \")\" missing in \"async\" declaration at line 5."},
      {"async(2;x) y\ncontinue\n", 203, "Invalid character y at line 5."},
      {"async(2;)\ncontinue\n", 204, "Invalid usage of ASYNC declaration at line 5. Usage: async(ch;name)."},
      {"async(;x)\ncontinue\n", 204, "Invalid usage of ASYNC declaration at line 5. Usage: async(ch;name)."},
      {"async(4;x)\ncontinue\n", 205, "At line 5, only 2 or 3 is allowed for an asynchronous channel."},
      {"async(a;x)\ncontinue\n", 210, "Asynchronous sequence channel must be an integer number."},
      {"async(2;1x)\ncontinue\n", 208,
       "The first character of an asynchronous sequence identifier should be an alphabetical character."},
      {"async(2;x-y)\ncontinue\n", 209, "Invalid character for an asynchronous sequence identifier at line 5."},
      {"async(2;x)\ncontinue\n\nasync(3; X )\ncontinue\n", 207,
       "Multiple definition of an asynchronous sequence identifier X."},
      {"async(2;x)\ndelay(1u)\n", 206, "Cannot find the end (\"continue\" command) of the asynchronous sequence X."},
      // Blanks do not count in a name, so these two are the same.
      {"async(2;my seq)\ncontinue\n\nasync(3;myseq)\ncontinue\n", 207,
       "Multiple definition of an asynchronous sequence identifier MYSEQ."},
      // The line after CONTINUE is passed over, so a second block directly
      // after the first loses its "async" line and its body is an error.
      {"async(2;x)\ncontinue\nasync(3;y)\ndelay(1u)\ncontinue\n", 200, "Syntax error at line 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    auto r = compileSource("uses=gates.ini;\nstart\ninit\nrelax\n" + std::string(c.after));
    EXPECT_FALSE(r->compiled);
    ASSERT_EQ(r->Messages.size(), 1u) << r.messages();
    EXPECT_NE(r->Messages[0].find("(" + std::to_string(c.code) + ")"), std::string::npos) << r->Messages[0];
    EXPECT_EQ(r->Messages[0].substr(r->Messages[0].find(" : ") + 3), c.text);
  }
  // One blank alone is an empty line; blocks separated by a line are fine.
  auto ok = compileSource("uses=gates.ini;\nstart\ninit\nrelax\n \nasync(2;x)\ncontinue\n\nasync(3;y)\ndelay(1u)\nstandby\n");
  EXPECT_TRUE(ok->compiled) << ok.messages();
  EXPECT_EQ(ok->asyncPPGList.length(), 2);
  EXPECT_EQ(ok->asyncPPGList.asyncPPG[1].asyncMode, TAsyncMode::asStandby);
}

// The time a compiled program takes, read back from channel 1: what runs
// once before the accumulation loop, and one pass of it with inner loops
// multiplied out and the wait for the receiver counted as its acquisition.
TEST(Loops, ExpectedDurations) {
  auto r = compileBody("pulse(5u)\nloop(1; 2)\ndelay(1u)\nendlp(1)\n", "aux PD = 1m;\naux AL = 64;\naux DW = 10u;\n");
  ASSERT_TRUE(r->compiled) << r.messages();
  double onceUs = 0, scanUs = 0;
  ASSERT_TRUE(r->expectedDurations(onceUs, scanUs));
  const double instruction = 4 / 160.0;
  // READY, 5 µs, the loop of 2 x 1 µs with its END_LOOP1, the 1 µs reset.
  EXPECT_NEAR(onceUs, instruction + 5 + 2 * 1 + instruction + 1, 1e-9);
  // READY, PD, the toggle, the wait for the receiver (640 µs) and END_LOOP0.
  EXPECT_NEAR(scanUs, instruction + 1000 + 1 + instruction + 640 + instruction, 1e-9);

  auto loopInScan = compileSource(program("", "aux PD = 1m;\n", "loop(2; 3)\ndelay(10u)\nendlp(2)\n"));
  ASSERT_TRUE(loopInScan->compiled) << loopInScan.messages();
  double once2 = 0, scan2 = 0;
  ASSERT_TRUE(loopInScan->expectedDurations(once2, scan2));
  EXPECT_NEAR(scan2 - scanUs, 3 * 10 + instruction + 10240 - 640, 1e-6);

  // A wait for an external trigger has no known end.
  auto triggered = compileBody("exttrig\n");
  ASSERT_TRUE(triggered->compiled) << triggered.messages();
  EXPECT_FALSE(triggered->expectedDurations(onceUs, scanUs));
  TnmrPPG fresh(3);
  EXPECT_FALSE(fresh.expectedDurations(onceUs, scanUs));
}
