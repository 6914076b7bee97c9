/*
 * Compares what the compile command returns, prints and writes with exact expectations. The
 * fixture writes a gate file whose channel and line numbers decide which bits appear in the
 * expected table words, so a change there moves the expected hex text too. Tests then add a
 * program beside it and pass arguments through runCompile, which captures both streams in-process;
 * one test starts the built program through the shell instead. Status 0 stands for success, 1 for
 * a refused program or update, and 2 for unusable arguments, a missing program file included.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../common/scratchFolder.h"
#include "commandRun.h"
#include "commands.h"
#include "common/textFile.h"

using namespace mirvale;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

TRun runCompile(const std::vector<std::string>& args) { return runCommand(compileCommand, args); }

std::vector<std::string> linesOf(const std::string& text) { return splitLines(text); }

// A two-channel gate file and programs in a fresh folder.
class CompileCommand : public test::TScratchFolderTest {
 protected:
  CompileCommand() : TScratchFolderTest("mirvale_cli") {}
  void SetUp() override {
    // The base goes first because the gate file below is written under its dir.
    TScratchFolderTest::SetUp();
    std::ofstream gates(dir / "gates.ini");
    auto logic = [&](const std::string& name, int channel, int line) {
      gates << "[" << name << "]\nKind=LOGIC\nBitLength=1\nchannel=" << channel << "\n" << name << "_0=" << line << "\n";
    };
    logic("TX", 1, 0);
    logic("RX", 2, 5);
    for (int c = 1; c <= 3; ++c) {
      logic("F" + std::to_string(c) + "PhasePointer_Init", c, 10);
      logic("F" + std::to_string(c) + "TogglePhase", c, 11);
    }
    gates << "[F]\nKind=AD9858\nBitLength=16\nchannel=1\n";
    for (int i = 0; i < 16; ++i) gates << "F_" << i << "=" << 16 + i << "\n";
    gates << "[AMP]\nKind=AMPLITUDE\nBitLength=8\nchannel=2\n";
    for (int i = 0; i < 8; ++i) gates << "AMP_" << i << "=" << 40 + i << "\n";
  }

  // Puts the uses line in front of the body, so line n of the body is line n + 1 in error
  // messages. The unnamed stream closes at the end of its statement, which leaves the file
  // complete before a command reads it.
  std::string program(const std::string& name, const std::string& body) {
    std::string path = (dir / name).string();
    std::ofstream(path) << "uses = gates.ini;\n" << body;
    return path;
  }
};

TEST_F(CompileCommand, PrintsResultAndListing) {
  std::string p = program("a.ppg",
                          "time T1 = 10u;\nloop N1 = 8;\naux NA = 2;\nstart\ninit\npulse(1u; TX, RX)\n"
                          "loop(1; N1)\ndelay(T1)\nendlp(1)\nrelax\n");
  TRun r = runCompile({p, "--listing"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("Compilation has been successful, but please watch 4 warning messages.\n"));
  EXPECT_THAT(r.out, HasSubstr(" [Info] : TX (no caption) has been defined as a logic gate having 1 bit length.\n"));
  auto lines = linesOf(r.out);
  auto ch1 = std::find(lines.begin(), lines.end(), "CH1");
  ASSERT_NE(ch1, lines.end());
  // Counts run at 160 per microsecond, and the timed OUT rows hold 4 less: 1 us is 160 - 4 = 156 =
  // 0x9C, 10 us is 1596 = 0x63C. The row given directly in counts keeps its full 100000 = 0x186A0.
  // The closing CH2 entry proves that channel 1 ends after row 00D.
  std::vector<std::string> expected = {
      "000 = FF 0000000000 00000000 00000000  | 1 |  READY (0xFF): Standby until all other rf channels have been ready "
      "for the next operation.",
      "001 = A1 000000009C 00000000 00000400  | 1 |  OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active "
      "gate 10",
      "002 = 10 0000000002 00000000 00000000  | 1 |  LOOP0 (0x10) with number of iterations set by %NA=2 "
      "(0x0000000002)",
      "003 = FF 0000000000 00000000 00000000  | 1 |  READY (0xFF): Standby until all other rf channels have been ready "
      "for the next operation.",
      "004 = A1 000000009C 00000000 00000001  | 1 |  OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active "
      "gate 0",
      "005 = 11 0000000008 00000000 00000000  | 1 |  LOOP1 (0x11) with number of iterations 8 (0x0000000008)",
      "006 = A1 000000063C 00000000 00000000  | 1 |  OUT (0xA1) for 10 us (1600=0x000000063C+4 counts) with no active "
      "gates",
      "007 = 19 0000000000 00000000 00000000  | 1 |  END_LOOP1 (0x19)",
      "008 = A1 00098967FC 00000000 00000000  | 1 |  OUT (0xA1) for a time interval set by PD=1 s.",
      "009 = A1 000000009C 00000000 00000800  | 1 |  OUT (0xA1) for 1 us (160=0x000000009C+4 counts) with an active "
      "gate 11",
      "00A = A3 0000000002 00000000 00000000  | 1 |  WAIT_LOW (0xA3) for the RCVR_BUSY flag",
      "00B = 18 0000000000 00000000 00000000  | 1 |  END_LOOP0 (0x18)",
      "00C = A1 00000186A0 00000000 00000000  | 1 |  OUT (0xA1) for 100000=0x186A0 counts",
      "00D = 00 0000000000 00000000 00000000  | 1 |  END_PPG (0x00)",
      "CH2",
  };
  // The extra one is the CH1 heading itself; without this check the loop could read past the last
  // line.
  ASSERT_GE(std::distance(ch1, lines.end()), static_cast<long>(expected.size()) + 1);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(*(ch1 + 1 + static_cast<long>(i)), expected[i]) << i;
  // The receiver gate of channel 2 appears on channel 2 only.
  EXPECT_THAT(r.out, HasSubstr("CH2\n000 = FF"));
  EXPECT_THAT(r.out, HasSubstr("004 = A1 000000009C 00000000 00000020  | 1 |"));
}

// Three updates run in order, and the lower-case t1 must reach T1. The two accepted ones print the
// rows they changed, while the refused third turns the status to 1 without hiding them.
TEST_F(CompileCommand, FrequencyGroupAndUpdates) {
  std::string p = program("f.ppg",
                          "time T1 = 10u;\namp A = 50;\nstart\ninit\npulse(T1; F(10))\npulse(2u; AMP(A))\nrelax\n");
  TRun r = runCompile({p, "--listing", "--channels", "2", "--set", "t1=2m", "--set", "A=100", "--set", "T1=0.25u"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;  // the last update is refused
  // Five lines on the gate's channel: 10, 10, 10, 10 and N - 40 counts; the
  // first carries W's low byte (29 hex), address 10 and the strobe bit 14.
  EXPECT_THAT(r.out, HasSubstr("004 = A1 0000000006 00000000 4A290000  | 5 |"));
  // 2 ms is 320000 counts; less the 40 of the first four lines and the usual 4, the fifth holds
  // 319956 = 0x4E1D4. Channel 2 has no frequency group, so its single line holds 319996 = 0x4E1FC.
  EXPECT_THAT(r.out, HasSubstr("008 = A1 000004E1D4 00000000 80000000  | 0 |"));
  // T1 = 2 ms is patched into the fifth line of the group only.
  EXPECT_THAT(r.out, HasSubstr("T1 has been modified to 2m.\nCH1\n008 = A1 000004E1D4 00000000 80000000\nCH2\n"
                               "004 = A1 000004E1FC 00000000 00000000\nCH1\n"));
  // A = 100 sets all eight AMP bits; the 2 us pulse stays at 320 - 4 = 316 = 0x13C.
  EXPECT_THAT(r.out, HasSubstr("A has been modified to 100.\nCH2\n005 = A1 000000013C 0000FF00 00000000\n\n"));
  // 40 counts are too short for a frequency setting, as in a compile.
  EXPECT_THAT(r.out, HasSubstr("Frequency setting on AD9858 requires >50/CLK."));
}

// The extension of the given name is replaced by .ch1 to .ch3. The 39 bytes compared are 37
// characters of table row plus CR and LF, so the exported row carries no listing text after its
// words.
TEST_F(CompileCommand, ExportWritesOneFilePerChannel) {
  std::string p = program("e.ppg", "start\ninit\nrelax\n");
  std::string base = (dir / "run.txt").string();
  TRun r = runCompile({p, "--export", base});
  ASSERT_EQ(r.status, 0) << r.err;
  for (int c = 1; c <= 3; ++c) {
    auto text = readFileBytes((dir / ("run.ch" + std::to_string(c))).string());
    ASSERT_TRUE(text.has_value()) << c;
    EXPECT_EQ(text->substr(0, 39), "000 = FF 0000000000 00000000 00000000\r\n");
  }
}

TEST_F(CompileCommand, ExitStatusTellsWhatWentWrong) {
  std::string bad = program("bad.ppg", "start\ninit\npulse(1u; NOGATE)\nrelax\n");
  TRun r = runCompile({bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("[ERROR (103) AT LINE 4] : Gate identifier \"NOGATE\" is not defined.\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("successful")));

  // Most cases reuse the program that fails to compile: status 2 instead of 1 shows that the bad
  // argument decides the outcome. These messages go to err, whereas compile errors go to out.
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no pulse program given"},
      {{(dir / "missing.ppg").string()}, "does not exist"},
      {{bad, "--channels", "4"}, "--channels"},
      {{bad, "--set", "X"}, "NAME=VALUE"},
      {{bad, "--frobnicate"}, "unknown option"},
  };
  for (const auto& c : cases) {
    TRun u = runCompile(c.args);
    EXPECT_EQ(u.status, 2) << c.message;
    EXPECT_THAT(u.err, HasSubstr(c.message));
  }

  std::string good = program("good.ppg", "time T1 = 1u;\nstart\ninit\ndelay(T1)\nrelax\n");
  EXPECT_EQ(runCompile({good, "--set", "T1=5"}).status, 2);  // a time needs its unit
  TRun unknown = runCompile({good, "--set", "T9=5u"});
  // The argument is well formed, and only the program can tell that T9 is unknown, hence 1 and not
  // 2.
  EXPECT_EQ(unknown.status, 1);
  EXPECT_THAT(unknown.out, HasSubstr("Cannot find the variable T9."));
}

TEST(CompileCommandExamples, EveryExampleCompiles) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(MIRVALE_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() != ".ppg") continue;
    ++count;
    TRun r = runCompile({entry.path().string(), "--listing"});
    EXPECT_EQ(r.status, 0) << entry.path() << "\n" << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Compilation has been successful"));
    EXPECT_THAT(r.out, Not(HasSubstr("[ERROR")));
  }
  // An empty examples folder would otherwise pass without compiling anything.
  EXPECT_GT(count, 0);
}

// std::system returns a wait status, so WEXITSTATUS extracts the exit code. A program the shell
// cannot find gives 127, which matches none of the expected values.
TEST(CompileCommandBinary, ExitStatusOfTheProgram) {
  std::string exe = MIRVALE_CLI_PATH;
  std::string example = std::string(MIRVALE_SOURCE_DIR) + "/examples/onepulse.ppg";
  EXPECT_EQ(WEXITSTATUS(std::system((exe + " compile " + example + " > /dev/null").c_str())), 0);
  EXPECT_EQ(WEXITSTATUS(std::system((exe + " compile /nonexistent.ppg 2> /dev/null").c_str())), 2);
  EXPECT_EQ(WEXITSTATUS(std::system((exe + " frobnicate 2> /dev/null").c_str())), 2);
}

}  // namespace

// A bad line of 10 MB is named by its line number and a bounded excerpt,
// by the compiler and by the recipe reader alike.
TEST_F(CompileCommand, ABadHugeLineIsShownByAnExcerpt) {
  const std::string huge = "fft" + std::string(10000000, 'X');
  std::ofstream(dir / "huge.ppg") << "uses = gates.ini;\nstart\ninit\n" << huge << "\nrelax\n";
  std::ofstream(dir / "huge.recipe") << "fft\n" << huge << "\n";
  const struct {
    TCommand command;
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {compileCommand, {path("huge.ppg")}, "AT LINE 4] : "},
      {processCommand, {path("in.sm2p"), path("out.sm2p"), "--recipe", path("huge.recipe")}, ": line 2: "},
      {processCommand, {path("in.sm2p"), path("out.sm2p"), "--op", huge}, "--op 1 \""},
  };
  for (const auto& k : cases) {
    const TRun r = runCommand(k.command, k.args);
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.all(), HasSubstr(k.said));
    // The ellipsis shows that the text was cut, and the size limit below catches output that still
    // repeats the whole line elsewhere.
    EXPECT_THAT(r.all(), HasSubstr("\u2026")) << k.said;
    EXPECT_LT(r.all().size(), 10000u) << k.said;
  }
}
