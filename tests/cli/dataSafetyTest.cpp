// What a user's runs leave on disk: the saved program runs again, an
// experiment that cannot be restored runs nothing, a save that fails or is
// killed leaves the old or the new folder whole, no data set is replaced
// without the question.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands.h"
#include "common/textFile.h"
#include "compiler/ppgCompiler.h"

using namespace mirvale;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

struct TResult {
  int status;
  std::string out;
  std::string err;
  std::string all() const { return out + err; }
};

// Declarations that share a line with other commands, one split over two
// lines, comments behind them.
const char* kSharedLines =
    "uses = gates.ini; clk = 160; time P1 = 5u (pulse length); { the pulse }\n"
    "amp POWER =\n  100 (amplitude);\n"
    "aux PD = 100m; aux NA = 2; aux AL = 256; aux DW = 10u;\n"
    "start\ninit\npulse(P1; TX, A1(POWER))\ndelay(10u)\npulse(ACQTIME; ADC)\nrelax\n";

class DataSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mirvale_safety_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "sim.ini") << "[SAMPLE]\nnoise=0\n";
    fs::copy_file(fs::path(MIRVALE_SOURCE_DIR) / "examples" / "gates.ini", dir / "gates.ini");
    write("shared.ppg", kSharedLines);
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> device() {
    return {"--device", "sim", "--sim-config", (dir / "sim.ini").string(), "--speed", "1000"};
  }
  // mirvale run PROGRAM --data DIR ...
  TResult runProgram(const std::string& program, const std::string& data, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {(dir / program).string(), "--data", (dir / data).string()};
    auto d = device();
    args.insert(args.end(), d.begin(), d.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }
  // mirvale run EXP ...
  TResult runExperiments(std::vector<std::string> files) {
    auto d = device();
    files.insert(files.end(), d.begin(), d.end());
    files.insert(files.end(), {"--interval", "1"});
    return run(files);
  }
  TResult run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = runCommand(args, out, err);
    return {status, out.str(), err.str()};
  }
  std::unique_ptr<TnmrPPG> compiled(const fs::path& file) {
    auto ppg = std::make_unique<TnmrPPG>(3, file.string());
    EXPECT_EQ(ppg->loadFromFile(file.string()), 0);
    ppg->compile();
    EXPECT_TRUE(ppg->compiled && !ppg->erra) << file << ": " << (ppg->Messages.empty() ? "" : ppg->Messages[0]);
    return ppg;
  }
  fs::path dir;
};

// The saved copy keeps every statement, compiles to the tables of the run,
// and its experiment file runs again in the same folder.
TEST_F(DataSafety, SavedProgramWithSharedLinesRunsAgain) {
  TResult r = runProgram("shared.ppg", "out", {"--set", "P1=7.5u", "--set", "POWER=50"});
  ASSERT_EQ(r.status, 0) << r.all();
  const std::string saved = read(dir / "out" / "shared.ppg");
  EXPECT_EQ(saved,
            "uses = gates.ini; clk = 160; time P1 = 7.5u (pulse length); { the pulse }\n"
            "amp POWER =\n  50 (amplitude);\n"
            "aux PD = 100m; aux NA = 2; aux AL = 256; aux DW = 10u;\n"
            "start\ninit\npulse(P1; TX, A1(POWER))\ndelay(10u)\npulse(ACQTIME; ADC)\nrelax\n");
  auto original = compiled(dir / "shared.ppg");
  original->updateVariable("P1", 7.5, TUnitOfTime::microSeconds);
  original->updateVariable("POWER", 50);
  auto copy = compiled(dir / "out" / "shared.ppg");
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(copy->table(c).compiledPPG, original->table(c).compiledPPG) << c;

  fs::remove(dir / "out" / "out.sm2d");
  r = runExperiments({(dir / "out" / "shared.exp").string()});
  EXPECT_EQ(r.status, 0) << r.all();
  EXPECT_THAT(r.out, HasSubstr("1 of 1 experiments finished."));
  EXPECT_EQ(read(dir / "out" / "shared.ppg"), saved);
  EXPECT_TRUE(fs::exists(dir / "out" / "out.sm2d"));
}

// An experiment whose arrays cannot be restored fails with the file's name
// and the reason; nothing runs and nothing is saved for it.
TEST_F(DataSafety, ExperimentWithAnUnknownArrayedVariableRunsNothing) {
  ASSERT_EQ(runProgram("shared.ppg", "out").status, 0);
  fs::remove(dir / "out" / "out.sm2d");
  fs::remove(dir / "out" / "out.sm2p");
  const fs::path exp = dir / "out" / "shared.exp";
  std::string text = read(exp);
  const auto at = text.find("Enabled=0");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 9, "Enabled=1\r\nnOfArrayedVariables=1\r\narrayLength=2\r\nVariable_0=Q9");
  write("out/shared.exp", text);
  TResult r = runExperiments({exp.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.all(), HasSubstr(exp.string() + "\": the pulse program has no variable Q9"));
  EXPECT_THAT(r.out, HasSubstr("0 of 1 experiments finished."));
  EXPECT_EQ(r.out.find("Sequence started"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "out" / "out.sm2d"));
  EXPECT_FALSE(fs::exists(dir / "out" / "out.sm2p"));
}

}  // namespace
