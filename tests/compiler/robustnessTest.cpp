// Bad input never crashes, hangs or runs away: truncated and byte-mutated
// versions of the example programs (and of our own programs that use every
// construct) are compiled, and whatever compiles is updated with random
// values. The seed is fixed, so a failure repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "common/textFile.h"
#include "compilerFixture.h"

using namespace mirvale;
using namespace mirvale::test;

namespace fs = std::filesystem;

namespace {

struct TProgram {
  std::string name;
  std::string text;
  std::string gates;
};

const fs::path kExamples = fs::path(MIRVALE_SOURCE_DIR) / "examples";

// Every file of the examples folder other than the programs (gate file,
// imported files), by name.
std::vector<std::pair<std::string, std::string>> exampleCompanions() {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code ec;
  for (fs::directory_iterator it(kExamples, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() == ".ppg") continue;
    if (auto text = readFileBytes(it->path().string())) files.emplace_back(it->path().filename().string(), *text);
  }
  return files;
}

const char* const kOwnPrograms[] = {
    "uses=gates.ini;\nclk = 160;\ntime T1 = 10u (pulse);\nloop N1 = 4;\namp AM = 50;\nphase X = 90;\nint N = 5;\n"
    "freq FR = 10;\naux NA = 4; aux AL = 512; aux DW = 1u; aux PD = 10m;\n"
    "phaselist P1 = (ch1; x, y, -x, -y);\nacqphase = x, y, -x, -y;\n"
    "ampshape S1 = (ch1; 10, 20, 30, 40, 50, 60, 70);\napshape S2 = (ch1; 10, 90, 20, 180);\n"
    "start {main part}\npulse(T1; TX, P1, A1(AM), PH(X), IV(N))\npulse(2u; F(1; FR))\ninit\n"
    "loop(1; N1)\n  pulse(20u; S1)\n  delay(T1)\nendlp(1)\nburst(TX)\nwait_h(TRIG_1; TX)\nwait_l(TRIG_R)\n"
    "exttrig\nready\naccum\nrelax\n",
    "uses=gates.ini;\ntime T1 = 1u;\nstart\npulse(1u; TX)\nasync(SEQ)\nasync(B)\npulse(T1; RX)\nsync(2,3)\n"
    "init\nloop(2; 3)\npulse(1u)\nendlp(2)\nrelax\n\nasync(2;seq)\npulse(3u; RX, A2(100))\ncontinue\n\n"
    "async(3;b)\n{ waits }\nexttrig\nstandby\n",
    "uses=gates.ini;\nstart\nimport(sub.inc)\ninit\npulse(1u)\nrelax\n",
};

std::vector<TProgram> programs() {
  std::vector<TProgram> list;
  std::error_code ec;
  for (fs::directory_iterator it(kExamples, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".ppg") continue;
    auto text = readFileBytes(it->path().string());
    if (!text) continue;
    list.push_back({it->path().filename().string(), *text, ""});
  }
  std::sort(list.begin(), list.end(), [](const TProgram& a, const TProgram& b) { return a.name < b.name; });
  int k = 0;
  for (const char* p : kOwnPrograms) list.push_back({"own" + std::to_string(k++) + ".ppg", p, standardGates()});
  return list;
}

// Characters that steer the reader: delimiters, comment, blanks, digits,
// signs, letters, the end-of-text character and bytes above 127.
char interestingByte(std::mt19937& rng) {
  static const char pick[] = {'(', ')', ';', ',', '{', '}', ' ', '\t', '\n', '\r', '=', '-', '.', '0', '9', 'E',
                              'u', 's', 'x', '_', '@', '%', '\0', '\x80', '\xE3', '\xFF'};
  return pick[std::uniform_int_distribution<size_t>(0, sizeof pick - 1)(rng)];
}

std::string mutate(const std::string& text, std::mt19937& rng) {
  std::string s = text;
  const int edits = std::uniform_int_distribution<int>(1, 6)(rng);
  for (int e = 0; e < edits && !s.empty(); ++e) {
    const size_t at = std::uniform_int_distribution<size_t>(0, s.size() - 1)(rng);
    const char c = std::uniform_int_distribution<int>(0, 1)(rng) ? interestingByte(rng)
                                                                  : static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
      case 0: s[at] = c; break;
      case 1: s.insert(at, 1, c); break;
      case 2: s.erase(at, 1); break;
      default: s.insert(at, s.substr(at, std::min<size_t>(40, s.size() - at))); break;  // repeat a piece
    }
  }
  return s;
}

// The three views of a table stay index-aligned; a compiled table holds
// only whole lines within the pulse programmer's memory.
void checkTables(const TnmrPPG& ppg) {
  for (int c = 1; c <= ppg.NOFChannels(); ++c) {
    const TChannelTable& t = ppg.table(c);
    ASSERT_EQ(t.compiledPPG.size(), t.NOfLinesPerCommand.size());
    ASSERT_EQ(t.compiledPPG.size(), t.mnemonic.size());
    if (!ppg.compiled) continue;
    EXPECT_LE(t.size(), kMaxPPGLines);
    for (const auto& l : t.compiledPPG) EXPECT_EQ(l.size(), 37u) << l;
  }
}

}  // namespace

TEST(Robustness, TruncatedAndMutatedProgramsAlwaysReturn) {
  const auto list = programs();
  ASSERT_FALSE(list.empty());
  std::mt19937 rng(20240611);
  const int variantsPerProgram = std::max(40, 400 / static_cast<int>(list.size()));
  const auto companions = exampleCompanions();
  int compiledCount = 0;
  for (const auto& p : list) {
    const bool own = !p.gates.empty();
    for (int v = 0; v < variantsPerProgram; ++v) {
      std::string source;
      if (v < variantsPerProgram / 4) {
        // Cut anywhere, also inside a word or before a closing character.
        source = p.text.substr(0, std::uniform_int_distribution<size_t>(0, p.text.size())(rng));
      } else {
        source = mutate(p.text, rng);
      }
      SCOPED_TRACE(p.name + " variant " + std::to_string(v) + ":\n" + source);
      // Now and then the gate file or the imported file is damaged too.
      const bool damageCompanions = v >= variantsPerProgram / 4 && v % 10 == 0;
      TTempFolder folder;
      if (own) {
        folder.write("gates.ini", damageCompanions ? mutate(p.gates, rng) : p.gates);
        folder.write("sub.inc", damageCompanions ? mutate("pulse(2u; TX)\nimport(sub.inc)\n", rng) : "pulse(2u; TX)\n");
      } else {
        for (const auto& [name, text] : companions) folder.write(name, damageCompanions ? mutate(text, rng) : text);
      }
      const std::string fn = folder.write(p.name, source);
      TnmrPPG ppg(3, fn);
      ppg.loadFromFile(fn);
      ppg.compile();
      checkTables(ppg);
      if (!ppg.compiled) {
        EXPECT_FALSE(ppg.Messages.empty());
        continue;
      }
      ++compiledCount;
      std::uniform_real_distribution<double> value(-1e6, 1e11);
      for (int i = 0; i < ppg.Variables.count(); ++i) {
        const std::string name = ppg.Variables.Variable[static_cast<size_t>(i)]->Name;
        ppg.updateVariable(name, value(rng));
        ppg.updateVariable(name, 1.5);
        ppg.updateVariable(name, 0.3, TUnitOfTime::microSeconds);
        EXPECT_EQ(ppg.Messages.size(), 1u);
      }
      checkTables(ppg);
    }
  }
  // The mutations keep some programs valid, so the update path is exercised.
  EXPECT_GT(compiledCount, 0);
}

// Each example program compiles cleanly with the gate file beside it.
TEST(Robustness, ExamplesCompile) {
  std::error_code ec;
  for (fs::directory_iterator it(kExamples, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".ppg") continue;
    SCOPED_TRACE(it->path().string());
    TnmrPPG ppg(3, it->path().string());
    ASSERT_EQ(ppg.loadFromFile(it->path().string()), 0);
    ppg.compile();
    EXPECT_TRUE(ppg.compiled) << (ppg.Messages.empty() ? "" : ppg.Messages[0]);
    checkTables(ppg);
  }
}

// A program of 100 000 declarations compiles (each statement looks its
// names up in the table), and each name finds its own variable.
TEST(Robustness, HundredThousandDeclarationsCompile) {
  constexpr int kCount = 100000;
  std::string preamble;
  for (int i = 0; i < kCount; ++i) preamble += "time T" + std::to_string(i) + " = " + std::to_string(i % 7 + 1) + "u;\n";
  std::string before;
  for (int i : {0, 54321, kCount - 1}) before += "delay(T" + std::to_string(i) + ")\n";
  const TCompiled c = compileSource(program(before, preamble));
  ASSERT_TRUE(c->compiled && !c->erra) << c.messages();
  for (int i : {0, 1, 54321, kCount - 1}) {
    const std::string name = "T" + std::to_string(i);
    const int k = c->Variables.index(name);
    ASSERT_GE(k, 0) << name;
    EXPECT_EQ(c->Variables.Variable[static_cast<std::size_t>(k)]->Name, name);
    EXPECT_DOUBLE_EQ(c->Variables.find(name)->Value, i % 7 + 1) << name;
  }
  EXPECT_EQ(c->Variables.find("T" + std::to_string(kCount)), nullptr);
}
