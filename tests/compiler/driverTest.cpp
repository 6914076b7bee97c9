// The compile driver: splitting the source, file import, error reports with
// their line numbers, and reading that stops at the end of the text.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/textFile.h"
#include "compilerFixture.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

std::string reportText(const std::string& message) {
  auto p = message.find("] : ");
  return p == std::string::npos ? message : message.substr(p + 4);
}

// Compiles main.ppg of a folder that also holds the standard gate file.
std::unique_ptr<TnmrPPG> compileIn(const TTempFolder& folder, const std::string& source) {
  folder.write("gates.ini", standardGates());
  std::string fn = folder.write("main.ppg", source);
  auto ppg = std::make_unique<TnmrPPG>(3, fn);
  ppg->loadFromFile(fn);
  ppg->compile();
  return ppg;
}

}  // namespace

TEST(Driver, SplitErrorsEndTheCompilation) {
  struct TCase {
    const char* source;
    int code;
    const char* text;
  };
  const TCase cases[] = {
      {"uses=gates.ini;\npulse(1u)\ninit\nrelax\n", 198,
       "Cannot find the start of the main part of the pulse program (PPG empty or \"Start\" command missing?)."},
      {"", 198, "Cannot find the start of the main part of the pulse program (PPG empty or \"Start\" command missing?)."},
      {"uses=gates.ini;\nstart\npulse(1u)\nrelax\n", 197, "\"Init\" command missing"},
      {"uses=gates.ini;\nstart\ninit\npulse(1u)\n", 199,
       "Cannot find the end of the pulse program (PPG empty or \"Relax\" command missing?)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto r = compileSource(c.source);
    EXPECT_FALSE(r->compiled);
    ASSERT_EQ(r->Messages.size(), 1u) << r.messages();
    EXPECT_NE(r->Messages[0].find("(" + std::to_string(c.code) + ")"), std::string::npos);
    EXPECT_EQ(reportText(r->Messages[0]), c.text);
    for (int ch = 1; ch <= 3; ++ch) EXPECT_TRUE(r.lines(ch).empty());
  }
}

TEST(Driver, MissingSourceFile) {
  TnmrPPG ppg(3, "/nonexistent/x.ppg");
  EXPECT_EQ(ppg.loadFromFile("/nonexistent/x.ppg"), -1);
  ASSERT_EQ(ppg.Messages.size(), 1u);
  EXPECT_EQ(reportText(ppg.Messages[0]), "File \"/nonexistent/x.ppg\" does not exist.");
  EXPECT_TRUE(ppg.erra);
  EXPECT_FALSE(ppg.compiled);
}

TEST(Driver, SecondCompilerIsIndependent) {
  auto a = compileBody("pulse(1u; TX)\n", "time T1 = 1u;\n");
  auto b = compileBody("pulse(2u)\n");
  ASSERT_TRUE(a->compiled && b->compiled);
  EXPECT_TRUE(a->Variables.defined("T1"));
  EXPECT_FALSE(b->Variables.defined("T1"));
  EXPECT_EQ(a.body(1)[0], "001 = A1 000000009C 00000000 00000001");
}

TEST(Driver, ImportReadsTheRestOfTheLineFirst) {
  TTempFolder folder;
  folder.write("sub.inc", "pulse(4u)\n{ comment }\npulse(5u; tx)\n");
  auto ppg = compileIn(folder, "uses=gates.ini;\nstart\npulse(1u)\nimport(sub.inc) pulse(2u)\npulse(3u)\ninit\nrelax\n");
  ASSERT_TRUE(ppg->compiled) << (ppg->Messages.empty() ? "" : ppg->Messages[0]);
  const auto& l = ppg->table(1).compiledPPG;
  const std::vector<std::string> body = {"001 = A1 000000009C 00000000 00000000", "002 = A1 000000013C 00000000 00000000",
                                         "003 = A1 000000027C 00000000 00000000", "004 = A1 000000031C 00000000 00000001",
                                         "005 = A1 00000001DC 00000000 00000000"};
  EXPECT_EQ(std::vector<std::string>(l.begin() + 1, l.begin() + 6), body);
  ASSERT_EQ(ppg->importFileNames.size(), 1u);
  EXPECT_EQ(ppg->importFileNames[0], folder.path() + "sub.inc");
}

TEST(Driver, ImportErrorsNameTheirFile) {
  TTempFolder folder;
  folder.write("sub.inc", "pulse(4u)\nbad(1u)\n");
  folder.write("nested.inc", "import(sub.inc)\n");
  folder.write("Parts/Deep.INC", "pulse(1u)\n");
  struct TCase {
    std::string source;
    std::string message;
  };
  const std::string head = "uses=gates.ini;\nstart\npulse(1u)\n";
  const TCase cases[] = {
      {head + "import(sub.inc)\ninit\nrelax\n", "[ERROR (66) AT LINE 2 OF " + folder.path() + "sub.inc] : Invalid command: BAD"},
      {head + "import(nested.inc)\ninit\nrelax\n",
       "[ERROR (800) AT LINE 1 OF " + folder.path() + "nested.inc] : Cannot import from the imported file."},
      {head + "import(nope.inc)\ninit\nrelax\n",
       "[ERROR (803) AT LINE 4] : Cannot open the input file \"" + folder.path() + "NOPE.INC\""},
      {head + "import sub.inc\ninit\nrelax\n", "[ERROR (801) AT LINE 4] : Import: \"(\" expected."},
      // After the imported lines the line numbers are the program's again.
      {head + "import(parts/deep.inc)\npulse(1u) bad\ninit\nrelax\n", "[ERROR (66) AT LINE 5] : Invalid command: BAD"},
      {head + "init\nrelax import(sub.inc\n", ""},
      // The rest of the IMPORT line is the program's text and names its line.
      {head + "import(parts/deep.inc) pulse(1u) bad\ninit\nrelax\n", "[ERROR (66) AT LINE 4] : Invalid command: BAD"},
      {head + "import(parts/deep.inc) pulse(1u; NOPE)\ninit\nrelax\n",
       "[ERROR (103) AT LINE 4] : Gate identifier \"NOPE\" is not defined."},
      {head + "import(parts/deep.inc) import(sub.inc)\ninit\nrelax\n",
       "[ERROR (804) AT LINE 4] : Only one file can be imported on a line."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto ppg = compileIn(folder, c.source);
    if (c.message.empty()) {
      // Nothing after RELAX is compiled.
      EXPECT_TRUE(ppg->compiled);
      continue;
    }
    EXPECT_FALSE(ppg->compiled);
    ASSERT_FALSE(ppg->Messages.empty());
    EXPECT_EQ(ppg->Messages[0], c.message);
  }
  auto open = compileIn(folder, head + "init\nimport(sub.inc\nrelax\n");
  ASSERT_FALSE(open->Messages.empty());
  EXPECT_EQ(reportText(open->Messages[0]), "Import: \")\" expected.");
}

// Names reach the compiler upper-cased; a file whose name differs only in
// letter case is found, relative names from the program's folder.
TEST(Driver, FileNamesMatchWithoutCase) {
  TTempFolder folder;
  folder.write("Setup/Gates.Ini", standardGates());
  folder.write("Setup/Lib/Part.inc", "pulse(1u; TX)\n");
  std::string fn = folder.write("prog/main.ppg", "uses=../setup/gates.ini;\nstart\nimport(../setup/lib/part.inc)\ninit\nrelax\n");
  TnmrPPG ppg(3, fn);
  ASSERT_EQ(ppg.loadFromFile(fn), 0);
  ppg.compile();
  ASSERT_TRUE(ppg.compiled) << (ppg.Messages.empty() ? "" : ppg.Messages[0]);
  EXPECT_EQ(ppg.gateDefFileName, "Gates.Ini");
  EXPECT_EQ(ppg.table(1).compiledPPG[1], "001 = A1 000000009C 00000000 00000001");
  ASSERT_EQ(ppg.importFileNames.size(), 1u);
  EXPECT_NE(ppg.importFileNames[0].find("Setup/Lib/Part.inc"), std::string::npos) << ppg.importFileNames[0];
}

// A program compiled with its gate file and imported files held in memory
// gives the tables the same files on disk give; a name not held there is
// not looked for on the disk.
TEST(Driver, FilesHeldInMemoryStandForTheDisk) {
  TTempFolder folder;
  const std::string part = "pulse(4u; TX)\n";
  folder.write("part.inc", part);
  const std::string source = "uses=gates.ini;\nstart\nimport(part.inc)\ninit\nrelax\n";
  auto onDisk = compileIn(folder, source);
  ASSERT_TRUE(onDisk->compiled);

  TnmrPPG inMemory(3, folder.path() + "main.ppg");
  inMemory.memoryFiles = {{"gates.ini", standardGates()}, {"Part.Inc", part}};
  inMemory.ppgLines = splitLines(source);
  inMemory.compile();
  ASSERT_TRUE(inMemory.compiled) << (inMemory.Messages.empty() ? "" : inMemory.Messages[0]);
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(inMemory.table(c).compiledPPG, onDisk->table(c).compiledPPG) << c;

  // part.inc lies on the disk beside the program, but is not held in memory.
  TnmrPPG missing(3, folder.path() + "main.ppg");
  missing.memoryFiles = {{"gates.ini", standardGates()}};
  missing.ppgLines = splitLines(source);
  missing.compile();
  EXPECT_FALSE(missing.compiled);
  ASSERT_FALSE(missing.Messages.empty());
  EXPECT_EQ(missing.Messages[0], "[ERROR (803) AT LINE 3] : Cannot open the input file \"PART.INC\"");

  TnmrPPG noGates(3, folder.path() + "main.ppg");
  noGates.memoryFiles = {{"other.ini", standardGates()}};
  noGates.ppgLines = splitLines(source);
  noGates.compile();
  EXPECT_FALSE(noGates.compiled);
  ASSERT_FALSE(noGates.Messages.empty());
  EXPECT_EQ(noGates.Messages[0], "Gate definition file \"GATES.INI\" is not found.");
}

// Every construct that waits for a closing character stops at the end of
// the text with a report.
TEST(Driver, ConstructsStopAtTheEndOfTheText) {
  struct TCase {
    std::string source;
    int code;
  };
  const std::string u = "uses=gates.ini;\n";
  const TCase cases[] = {
      {"uses=gates.ini\nstart\ninit\nrelax\n", 141},
      {u + "clk = 160\nstart\ninit\nrelax\n", 144},
      {u + "acqphase = x, y\nstart\ninit\nrelax\n", 40},
      {u + "time T1 = 1u (never closed\nstart\ninit\nrelax\n", 0},
      {u + "phaselist P = (ch1; x, y\nstart\ninit\nrelax\n", 0},
      {u + "ampshape S = (ch1; 1, 2\nstart\ninit\nrelax\n", 0},
      {u + "time T1\nstart\ninit\nrelax\n", 0},
      {u + "start\ninit\npulse(1u; TX\nrelax\n", 0},
      {u + "start\ninit\npulse(1u; A1(50\nrelax\n", 0},
      {u + "start\ninit\npulse(1u; F(10\nrelax\n", 0},
      {u + "start\ninit\npulse(1u; TX,\nrelax\n", 0},
      {u + "start\ninit\npulse(\nrelax\n", 0},
      {u + "start\ninit\ndelay(1u\nrelax\n", 0},
      {u + "start\ninit\nloop(1; 2\nrelax\n", 0},
      {u + "start\ninit\nloop(1\nrelax\n", 0},
      {u + "start\ninit\nendlp(\nrelax\n", 0},
      {u + "start\ninit\nwait_h(TRIG_1\nrelax\n", 250},
      {u + "start\ninit\nburst(TX\nrelax\n", 0},
      {u + "start\ninit\nasync(SEQ\nrelax\n", 226},
      {u + "start\ninit\nsync(2\nrelax\n", 230},
      {u + "start\ninit\nimport(x\nrelax\n", 802},
      {u + "start\ninit\nrelax\nasync(2;s)\npulse(1u; RX\ncontinue\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto r = compileSource(c.source);
    EXPECT_FALSE(r->compiled);
    ASSERT_FALSE(r->Messages.empty());
    EXPECT_NE(r->Messages[0].find("(" + std::to_string(c.code) + ")"), std::string::npos) << r.messages();
    // The report names a line of the file: here its last one, where the
    // text ran out.
    const int lastLine = static_cast<int>(std::count(c.source.begin(), c.source.end(), '\n'));
    for (const std::string& m : r->Messages) {
      const int line = std::stoi(m.substr(m.find("AT LINE ") + 8));
      EXPECT_GE(line, 1) << m;
      EXPECT_LE(line, lastLine) << m;
    }
  }
  // An empty program has no line 0.
  EXPECT_EQ(compileSource("")->Messages[0].substr(0, 22), "[ERROR (198) AT LINE 1");
  // ASYNC reports its missing ")" once.
  auto async = compileSource(u + "start\ninit\nasync(SEQ\nrelax\n");
  EXPECT_EQ(async->Messages.size(), 1u) << async.messages();
}

// What editors put into a text: a byte-order mark before the first line of
// the program, of an imported file or of the gate file is skipped, and a
// character that is not allowed is shown whole, however many bytes it takes.
TEST(Driver, TextAsEditorsSaveIt) {
  const std::string bom = "\xEF\xBB\xBF";
  TTempFolder folder;
  folder.write("sub.inc", bom + "pulse(2u; TX)\n");
  auto marked = compileIn(folder, bom + "uses=gates.ini;\nstart\nimport(sub.inc)\ninit\nrelax\n");
  ASSERT_TRUE(marked->compiled) << marked->Messages[0];
  EXPECT_EQ(marked->table(1).compiledPPG[1], "001 = A1 000000013C 00000000 00000001");
  auto gates = compileSource("uses=gates.ini;\nstart\npulse(1u; TX)\ninit\nrelax\n", bom + standardGates());
  EXPECT_TRUE(gates->compiled) << gates.messages();

  struct TCase {
    std::string source;
    std::string message;
  };
  const TCase cases[] = {
      {"uses=gates.ini;\nstart\npulse(1u) \xC2\xB5\ninit\nrelax\n", "[ERROR (6) AT LINE 3] : Invalid character: \xC2\xB5"},
      {"uses=gates.ini;\n\xE2\x86\x92 start\nstart\ninit\nrelax\n", "[ERROR (6) AT LINE 2] : Invalid character: \xE2\x86\x92"},
      {"uses=gates.ini;\nstart\npulse(1u; \xF0\x9F\x98\x80)\ninit\nrelax\n",
       "[ERROR (102) AT LINE 3] : Invalid gate identifier\xF0\x9F\x98\x80."},
      // A lone continuation byte is one byte.
      {"uses=gates.ini;\nstart\n\x80x\ninit\nrelax\n", "[ERROR (6) AT LINE 3] : Invalid character: \x80"},
      {"uses=gates.ini;\nstart\ninit\nrelax\nasync(2;x) \xC3\xA9\ncontinue\n",
       "[ERROR (203) AT LINE 5] : Invalid character \xC3\xA9 at line 5."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    auto r = compileSource(c.source);
    ASSERT_FALSE(r->Messages.empty());
    EXPECT_EQ(r->Messages[0], c.message);
  }
}
