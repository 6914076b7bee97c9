// What a user's runs leave on disk: the saved program runs again, an
// experiment that cannot be restored runs nothing, a save that fails or is
// killed leaves the old or the new folder whole, no data set is replaced
// without the question.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "runFolder.h"
#include "common/folderSave.h"
#include "common/textFile.h"
#include "compiler/ppgCompiler.h"

using namespace mirvale;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Declarations that share a line with other commands, one split over two
// lines, comments behind them.
const char* kSharedLines =
    "uses = gates.ini; clk = 160; time P1 = 5u (pulse length); { the pulse }\n"
    "amp POWER =\n  100 (amplitude);\n"
    "aux PD = 100m; aux NA = 2; aux AL = 256; aux DW = 10u;\n"
    "start\ninit\npulse(P1; TX, A1(POWER))\ndelay(10u)\npulse(ACQTIME; ADC)\nrelax\n";

class DataSafety : public test::TRunFolderTest {
 protected:
  DataSafety() : TRunFolderTest("safety") {}
  void SetUp() override {
    TRunFolderTest::SetUp();
    // A save that fails keeps its set under the user's home: the test's own.
    FHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    fs::create_directories(dir / "home");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    fs::copy_file(fs::path(MIRVALE_SOURCE_DIR) / "examples" / "gates.ini", dir / "gates.ini");
    write("shared.ppg", kSharedLines);
  }
  void TearDown() override {
    ::setenv("HOME", FHome.c_str(), 1);
    TRunFolderTest::TearDown();
  }
  std::string FHome;
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> device() {
    return {"--device", "sim", "--sim-config", (dir / "sim.ini").string(), "--speed", "1000"};
  }
  // mirvale run PROGRAM --data DIR ...
  TRun runProgram(const std::string& program, const std::string& data, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {(dir / program).string(), "--data", (dir / data).string()};
    auto d = device();
    args.insert(args.end(), d.begin(), d.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return run(args);
  }
  // mirvale run EXP ...
  TRun runExperiments(std::vector<std::string> files) {
    auto d = device();
    files.insert(files.end(), d.begin(), d.end());
    files.insert(files.end(), {"--interval", "1"});
    return run(files);
  }
  std::unique_ptr<TnmrPPG> compiled(const fs::path& file) {
    auto ppg = std::make_unique<TnmrPPG>(3, file.string());
    EXPECT_EQ(ppg->loadFromFile(file.string()), 0);
    ppg->compile();
    EXPECT_TRUE(ppg->compiled && !ppg->erra) << file << ": " << (ppg->Messages.empty() ? "" : ppg->Messages[0]);
    return ppg;
  }
  // Runs fn in a child process and returns its exit status; -1 when it
  // was killed. The test process itself starts no thread, so what the
  // child runs begins from a clean state.
  int inChild(const std::function<int()>& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(fn());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Every file of a folder with its bytes; the lock file a killed writer
  // leaves behind (free again) is no part of a set.
  std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename() != kFolderLockName)
        files[e.path().filename().string()] = e.is_directory() ? "(folder)" : read(e.path());
    return files;
  }
  // The staging folder a save left in `folder`, or an empty path.
  static fs::path stagingIn(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
      if (TFolderSave::isStagingName(e.path().filename().string())) return e.path();
    return {};
  }
};

// The saved copy keeps every statement, compiles to the tables of the run,
// and its experiment file runs again in the same folder.
TEST_F(DataSafety, SavedProgramWithSharedLinesRunsAgain) {
  TRun r = runProgram("shared.ppg", "out", {"--set", "P1=7.5u", "--set", "POWER=50"});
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
  TRun r = runExperiments({exp.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.all(), HasSubstr(exp.string() + "\": the pulse program has no variable Q9"));
  EXPECT_THAT(r.out, HasSubstr("0 of 1 experiments finished."));
  EXPECT_EQ(r.out.find("Sequence started"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "out" / "out.sm2d"));
  EXPECT_FALSE(fs::exists(dir / "out" / "out.sm2p"));
}

// A save killed at every one of its steps in turn: the folder holds either
// the whole old set or, once the next save or load has put it in order, the
// whole new one; never a new parameter file beside old data.
TEST_F(DataSafety, SaveKilledAtAnyMomentLeavesOneWholeSet) {
  auto runInto = [&](const std::string& data, const std::string& p1) {
    return [this, data, p1] { return runProgram("shared.ppg", data, {"--set", "P1=" + p1}).status; };
  };
  // The data files are named after the folder, so every folder is "set".
  ASSERT_EQ(inChild(runInto("old/set", "5u")), 0);
  ASSERT_EQ(inChild(runInto("reference/set", "7.5u")), 0);
  const fs::path work = dir / "work" / "set";
  const auto before = snapshot(dir / "old" / "set");
  const auto reference = snapshot(dir / "reference" / "set");
  ASSERT_NE(before.at("set.sm2d"), reference.at("set.sm2d"));
  auto whole = [&](const std::map<std::string, std::string>& now) {
    int old = 0, fresh = 0;
    for (const char* f : {"set.sm2p", "set.sm2d", "shared.ppg", "set.log"}) {
      if (!now.count(f)) return false;
      if (now.at(f) == before.at(f)) ++old;
      else if (std::string(f) == "set.log" || now.at(f) == reference.at(f)) ++fresh;
      else ADD_FAILURE() << f << " is neither old nor new";
    }
    return now.size() == before.size() && (old == 4 || fresh == 4);
  };

  int killed = 0;
  for (int k = 1;; ++k) {
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(dir / "old" / "set", work);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(ready[0]);
      setSaveStepHook([&](int step) {
        if (step != k) return true;
        (void)!::write(ready[1], "k", 1);
        for (;;) ::pause();
      });
      ::_exit(runProgram("shared.ppg", "work/set", {"--set", "P1=7.5u", "--overwrite"}).status);
    }
    ::close(ready[1]);
    char c = 0;
    const bool stopped = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (stopped) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!stopped) {
      // Beyond the last step: the save ran through.
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << k;
      EXPECT_TRUE(whole(snapshot(work))) << k;
      break;
    }
    ++killed;
    // Until the set is marked complete, the old files are all there is.
    const fs::path staging = stagingIn(work);
    if (staging.empty() || !fs::exists(staging / ".complete")) {
      auto visible = snapshot(work);
      if (!staging.empty()) visible.erase(staging.filename().string());
      EXPECT_EQ(visible, before) << "killed at step " << k;
    }
    // The next save or load puts the folder in order.
    ASSERT_TRUE(TFolderSave::recover(work.string())) << k;
    EXPECT_TRUE(whole(snapshot(work))) << "killed at step " << k;
  }
  EXPECT_GE(killed, 10);
}

// A save that fails, at a file-size limit or at any one of its steps, says
// so and leaves the old set exactly as it was (no temporary file, no new
// parameter file beside old data); a failure while the complete new set is
// put in place is finished by the next save or load.
TEST_F(DataSafety, FailedSaveLeavesTheOldSet) {
  ASSERT_EQ(inChild([this] { return runProgram("shared.ppg", "old/set", {"--set", "P1=5u"}).status; }), 0);
  const fs::path work = dir / "work" / "set";
  const auto before = snapshot(dir / "old" / "set");
  auto fresh = [&] {
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(dir / "old" / "set", work);
  };
  auto rerun = [&](std::string* said) {
    std::ostringstream out, err;
    std::vector<std::string> args = {(dir / "shared.ppg").string(), "--data", work.string(), "--set", "P1=7.5u",
                                     "--overwrite"};
    auto d = device();
    args.insert(args.end(), d.begin(), d.end());
    const int status = runCommand(args, out, err);
    if (said) *said = out.str() + err.str();
    return status;
  };

  // The data file (2 KB) is larger than the limit, the parameter file not.
  fresh();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const int limited = inChild([&] {
    ::close(pipeFds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string said;
    const int status = rerun(&said);
    (void)!::write(pipeFds[1], said.data(), said.size());
    return status;
  });
  ::close(pipeFds[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  EXPECT_EQ(limited, 1);
  EXPECT_THAT(said, HasSubstr("The experiment was not saved into \"" + work.string() + "\""));
  EXPECT_THAT(said, HasSubstr(std::strerror(EFBIG)));
  EXPECT_EQ(snapshot(work), before);

  int failed = 0;
  for (int k = 1;; ++k) {
    fresh();
    const int status = inChild([&] {
      setSaveStepHook([k](int step) { return step != k; });
      return rerun(nullptr);
    });
    if (status == 0) break;  // beyond the last step
    ASSERT_EQ(status, 1) << k;
    ++failed;
    if (const fs::path staging = stagingIn(work); !staging.empty()) {
      ASSERT_TRUE(fs::exists(staging / ".complete")) << "an unfinished save was left at step " << k;
      ASSERT_TRUE(TFolderSave::recover(work.string()));
      auto now = snapshot(work);
      EXPECT_EQ(now.size(), before.size()) << k;
      EXPECT_NE(now.at("set.sm2p"), before.at("set.sm2p")) << k;
      EXPECT_NE(now.at("set.sm2d"), before.at("set.sm2d")) << k;
    } else {
      EXPECT_EQ(snapshot(work), before) << "failed at step " << k;
    }
  }
  EXPECT_GE(failed, 10);
}

// The data file the run will write decides: the command line replaces it
// only with --overwrite, a queue keeps it and saves under a fresh name,
// also when the experiment's Filename is not the folder's name.
TEST_F(DataSafety, RerunsNeverReplaceDataUnasked) {
  ASSERT_EQ(runProgram("shared.ppg", "exp1").status, 0);
  const std::string first = read(dir / "exp1" / "exp1.sm2d");
  TRun r = runProgram("shared.ppg", "exp1", {"--set", "P1=7.5u"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr((dir / "exp1" / "exp1.sm2d").string() + " exists already; give --overwrite"));
  EXPECT_EQ(r.out.find("Sequence started"), std::string::npos);
  EXPECT_EQ(read(dir / "exp1" / "exp1.sm2d"), first);
  EXPECT_EQ(runProgram("shared.ppg", "exp1", {"--set", "P1=7.5u", "--overwrite"}).status, 0);
  EXPECT_NE(read(dir / "exp1" / "exp1.sm2d"), first);

  // An automatic save of data named otherwise than the folder.
  const fs::path exp = dir / "exp1" / "shared.exp";
  std::string text = read(exp);
  text.replace(text.find("automaticDataSave=0"), 19, "automaticDataSave=1");
  text.replace(text.find("Filename=exp1"), 13, "Filename=sample");
  write("exp1/shared.exp", text);
  r = runExperiments({exp.string()});
  ASSERT_EQ(r.status, 0) << r.all();
  const std::string sample = read(dir / "exp1" / "sample.sm2d");
  ASSERT_FALSE(sample.empty());
  r = runExperiments({exp.string()});
  ASSERT_EQ(r.status, 0) << r.all();
  EXPECT_THAT(r.out, HasSubstr("The data set \"sample\" exists already in " + (dir / "exp1").string() +
                               "; this run's data are saved as \"sample_1\"."));
  EXPECT_THAT(r.out, HasSubstr("\"sample_1\" saved at "));
  EXPECT_EQ(read(dir / "exp1" / "sample.sm2d"), sample);
  EXPECT_TRUE(fs::exists(dir / "exp1" / "sample_1.sm2p"));
  EXPECT_TRUE(fs::exists(dir / "exp1" / "sample_1.log"));
  EXPECT_THAT(read(exp), HasSubstr("Filename=sample\r\n"));
  // The kept set keeps its program too; the fresh set has its own.
  EXPECT_THAT(read(dir / "exp1" / "shared_1.exp"), HasSubstr("Filename=sample_1\r\nPPGFilename=shared_1.ppg\r\n"));
  EXPECT_TRUE(fs::exists(dir / "exp1" / "shared_1.ppg"));
}

// What the window would never let through is refused from the command line
// and from files too, before anything is measured.
TEST_F(DataSafety, SettingsTheWindowRefusesAreRefused) {
  ASSERT_EQ(runProgram("shared.ppg", "exp1").status, 0);
  const fs::path exp = dir / "exp1" / "shared.exp";
  std::string text = read(exp);
  text.replace(text.find("moreThanOneScansPerSequence=0"), 29,
               "moreThanOneScansPerSequence=1\r\nscansPerSequence=2147483647");
  write("huge.exp", text);
  TRun r = runExperiments({(dir / "huge.exp").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.all(), HasSubstr((dir / "huge.exp").string() + "\": invalid value \"2147483647\" for scansPerSequence"));

  const struct {
    std::vector<std::string> args;
    int status;
    std::string said;
  } cases[] = {
      {{"--set", "ACQTIME=3m"}, 1, "--set ACQTIME: cannot be set (ACQTIME=DW*AL)"},
      {{"--set", "NA=4294967295", "--scans-per-sequence", "2"}, 1, "more than the receiver counts"},
      {{"--data", (dir / "a\nb").string()}, 2, "--data takes a folder name without line breaks"},
  };
  for (const auto& k : cases) {
    std::vector<std::string> args = {(dir / "shared.ppg").string(), "--data", (dir / "other").string()};
    auto d = device();
    args.insert(args.end(), d.begin(), d.end());
    args.insert(args.end(), k.args.begin(), k.args.end());
    r = run(args);
    EXPECT_EQ(r.status, k.status) << k.said;
    EXPECT_THAT(r.all(), HasSubstr(k.said));
    EXPECT_EQ(r.out.find("Sequence started"), std::string::npos) << k.said;
    EXPECT_FALSE(fs::exists(dir / "other")) << k.said;
  }
}

}  // namespace

namespace {

// Output of a child process, through a pipe.
struct TChildOutput {
  int fds[2];
  TChildOutput() { EXPECT_EQ(::pipe(fds), 0); }
  std::string collect() {
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    return text;
  }
};

// Two runs into one folder: while the first one saves (held at its first
// step), the second is refused before it measures, naming the folder and
// the first one's process; the first one's save then goes through whole.
TEST_F(DataSafety, ASecondWriterOfAFolderIsRefusedBeforeItMeasures) {
  const fs::path data = dir / "w" / "set";
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t first = ::fork();
  if (first == 0) {
    setSaveStepHook([&](int step) {
      if (step != 1) return true;
      (void)!::write(held[1], "h", 1);
      char c;
      (void)!::read(release[0], &c, 1);
      return true;
    });
    ::_exit(runProgram("shared.ppg", "w/set").status);
  }
  char c = 0;
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  TChildOutput said;
  const int second = inChild([&] {
    TRun r = runProgram("shared.ppg", "w/set", {"--overwrite"});
    const std::string text = r.all();
    (void)!::write(said.fds[1], text.data(), text.size());
    return r.status;
  });
  const std::string text = said.collect();
  EXPECT_EQ(second, 1);
  EXPECT_THAT(text, HasSubstr("The data folder \"" + data.string() + "\" is in use by another run or save (process " +
                              std::to_string(first) + ")."));
  EXPECT_EQ(text.find("Sequence started"), std::string::npos) << text;
  (void)!::write(release[1], "r", 1);
  int status = 0;
  ::waitpid(first, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto files = snapshot(data);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"gates.ini", "set.log", "set.sm2d", "set.sm2p", "shared.exp", "shared.ppg"}));
}

// A data set that lands in the folder after the run's check (here one an
// interrupted save had marked complete, which the save's recovery puts in
// place) is kept: the run's set takes fresh names for all of its files.
TEST_F(DataSafety, ASetThatAppearedDuringTheRunIsKept) {
  const fs::path data = dir / "w" / "set";
  const fs::path staged = data / ".mirvale-saving.999999.1";
  fs::create_directories(staged);
  write("w/set/.mirvale-saving.999999.1/set.sm2d", "kept data");
  write("w/set/.mirvale-saving.999999.1/set.sm2p", "point=1\r\n");
  write("w/set/.mirvale-saving.999999.1/shared.ppg", "kept program");
  write("w/set/.mirvale-saving.999999.1/.complete", "");
  TRun r = runProgram("shared.ppg", "w/set", {"--set", "P1=7.5u"});
  ASSERT_EQ(r.status, 0) << r.all();
  EXPECT_THAT(r.out, HasSubstr("The data set \"set\" exists already in " + data.string() +
                               "; this run's data are saved as \"set_1\"."));
  EXPECT_THAT(r.out, HasSubstr("Data: " + (data / "set_1.sm2p").string()));
  EXPECT_EQ(read(data / "set.sm2d"), "kept data");
  EXPECT_EQ(read(data / "shared.ppg"), "kept program");
  EXPECT_THAT(read(data / "shared_1.ppg"), HasSubstr("time P1 = 7.5u"));
  const std::string exp = read(data / "shared_1.exp");
  EXPECT_THAT(exp, HasSubstr("Filename=set_1\r\n"));
  EXPECT_THAT(exp, HasSubstr("PPGFilename=shared_1.ppg\r\n"));
  EXPECT_TRUE(fs::exists(data / "set_1.sm2d"));
  EXPECT_TRUE(fs::exists(data / "set_1.log"));
  EXPECT_FALSE(fs::exists(data / "shared.exp"));
}

// --overwrite replaces the whole set: the old text data file, and the
// experiment file and program of an earlier run of another program, go in
// the same step; the gate file the new program uses stays.
TEST_F(DataSafety, OverwriteReplacesTheWholeSet) {
  write("other.ppg", std::string(kSharedLines));
  ASSERT_EQ(runProgram("shared.ppg", "w/set", {"--text"}).status, 0);
  ASSERT_TRUE(fs::exists(dir / "w" / "set" / "set.dat"));
  TRun r = runProgram("other.ppg", "w/set", {"--overwrite"});
  ASSERT_EQ(r.status, 0) << r.all();
  std::vector<std::string> names;
  for (const auto& [name, bytes] : snapshot(dir / "w" / "set")) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"gates.ini", "other.exp", "other.ppg", "set.log", "set.sm2d", "set.sm2p"}));

  // A program copy edited after its set was saved is somebody's work: it
  // stays when the set is replaced.
  ASSERT_EQ(runProgram("shared.ppg", "w/edited").status, 0);
  const fs::path edited = dir / "w" / "edited" / "shared.ppg";
  fs::last_write_time(edited, fs::last_write_time(edited) + std::chrono::hours(1));
  ASSERT_EQ(runProgram("other.ppg", "w/edited", {"--overwrite"}).status, 0);
  EXPECT_TRUE(fs::exists(edited));
  EXPECT_FALSE(fs::exists(dir / "w" / "edited" / "shared.exp"));
}

}  // namespace

namespace {

// A save killed at each of its steps, then read by mirvale info: what it
// reads is the whole old set (256 points) or the whole new one (512
// points), never the parameters of one beside the data of the other.
TEST_F(DataSafety, ReadersAfterAKilledSaveSeeOneWholeSet) {
  std::string longer = kSharedLines;
  longer.replace(longer.find("AL = 256"), 8, "AL = 512");
  write("long.ppg", longer);
  const fs::path work = dir / "work" / "set";
  ASSERT_EQ(inChild([&] { return runProgram("shared.ppg", "old/set").status; }), 0);
  int killed = 0, readNew = 0;
  for (int k = 1;; ++k) {
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(dir / "old" / "set", work);
    const int status = inChild([&] {
      setSaveStepHook([k](int step) {
        if (step == k) ::raise(SIGKILL);
        return true;
      });
      return runProgram("long.ppg", "work/set", {"--overwrite"}).status;
    });
    if (status == 0) break;
    ASSERT_EQ(status, -1) << k;
    ++killed;
    const TRun info = runCommand(infoCommand, {(work / "set.sm2d").string()});
    ASSERT_EQ(info.status, 0) << k << info.all();
    const bool oldSet = info.out.find("al: 256\n") != std::string::npos && info.out.find("FIDs: 1\n") != std::string::npos;
    const bool newSet = info.out.find("al: 512\n") != std::string::npos && info.out.find("FIDs: 1\n") != std::string::npos;
    EXPECT_TRUE(oldSet || newSet) << "killed at step " << k << ":\n" << info.out;
    if (newSet) ++readNew;
  }
  EXPECT_GE(killed, 10);
  EXPECT_GE(readNew, 1) << "no kill came after the mark";
}

}  // namespace

namespace {

// mirvale process with OUT = IN, failed or killed at each step of its save,
// on both of its paths (FID by FID, and the whole set with the text file):
// the folder holds the whole old pair or, once read, the whole new one,
// and nothing else.
TEST_F(DataSafety, ProcessReplacesThePairAllOrNothing) {
  ASSERT_EQ(inChild([&] { return runProgram("shared.ppg", "old/set").status; }), 0);
  const fs::path work = dir / "work";
  const std::string in = (work / "set.sm2p").string();
  const auto before = snapshot(dir / "old" / "set");
  for (const bool text : {false, true}) {
    SCOPED_TRACE(text ? "whole set" : "FID by FID");
    int stopped = 0;
    for (int k = 1;; ++k) {
      for (const bool kill : {false, true}) {
        fs::remove_all(work);
        fs::create_directories(work);
        fs::copy(dir / "old" / "set", work);
        const int status = inChild([&] {
          setSaveStepHook([k, kill](int step) {
            if (step == k && kill) ::raise(SIGKILL);
            return step != k;
          });
          std::vector<std::string> args = {in, in, "--op", "fft"};
          if (text) args.push_back("--text");
          return runCommand(processCommand, args).status;
        });
        if (status == 0) break;
        ++stopped;
        ASSERT_EQ(status, kill ? -1 : 1) << k;
        const TRun info = runCommand(infoCommand, {in});
        ASSERT_EQ(info.status, 0) << info.all();
        auto now = snapshot(work);
        // A killed save's unfinished staging folder is the next writer's to
        // remove; a failed save leaves none.
        if (const fs::path staging = stagingIn(work); kill && !staging.empty())
          now.erase(staging.filename().string());
        const bool newSet = info.out.find("FID 1: frequency") != std::string::npos;
        if (!newSet) {
          EXPECT_EQ(now, before) << "stopped at step " << k;
          continue;
        }
        EXPECT_NE(now.at("set.sm2d"), before.at("set.sm2d")) << k;
        EXPECT_EQ(now.size(), before.size() + (text ? 1 : 0)) << k;
      }
      if (stopped < 2 * k) break;
    }
    EXPECT_GE(stopped, 8);
  }
}

}  // namespace

namespace {

// A data folder that becomes unusable while the run saves (here replaced by
// a file) does not lose the measurement: the whole set is kept in a folder
// under the user's data home, named by date and time, and the terminal
// says where.
TEST_F(DataSafety, AFailedSaveKeepsTheSetInAFolderOfTheUsers) {
  const fs::path data = dir / "w" / "set";
  setSaveStepHook([&](int step) {
    if (step == 1) {
      fs::remove_all(data);
      write("w/set", "a file now");
    }
    return true;
  });
  TRun r = runProgram("shared.ppg", "w/set");
  setSaveStepHook(nullptr);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.all(), HasSubstr("The experiment was not saved into \"" + data.string() + "\": "));
  const fs::path home = dir / "home" / "mirvaleNMR";
  ASSERT_TRUE(fs::is_directory(home)) << r.all();
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(home)) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_THAT(kept[0].filename().string(), ::testing::MatchesRegex("Unsaved [0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}"));
  EXPECT_THAT(r.all(), HasSubstr("The data were saved into \"" + kept[0].string() + "\" instead"));
  std::vector<std::string> names;
  for (const auto& [name, bytes] : snapshot(kept[0])) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"gates.ini", "set.log", "set.sm2d", "set.sm2p", "shared.exp", "shared.ppg"}));
  EXPECT_EQ(fs::file_size(kept[0] / "set.sm2d"), 256u * 8);
  EXPECT_EQ(read(data), "a file now");
}

}  // namespace

namespace {

// Ctrl-C during mirvale run EXPERIMENT.exp stops the run as "Stop" does and
// saves what it acquired, as the program form does.
TEST_F(DataSafety, CtrlCInTheQueueFormSavesWhatWasAcquired) {
  std::string slow = kSharedLines;
  slow.replace(slow.find("NA = 2"), 6, "NA = 100000");
  write("slow.ppg", slow);
  ASSERT_EQ(inChild([&] { return runProgram("slow.ppg", "w/set", {"--set", "NA=2"}).status; }), 0);
  fs::remove(dir / "w" / "set" / "set.sm2d");
  // The folder's copy of the program keeps the values it ran with: the
  // queue's run must go on long enough to be interrupted.
  const fs::path copy = dir / "w" / "set" / "slow.ppg";
  std::string kept = read(copy);
  ASSERT_NE(kept.find("NA = 2;"), std::string::npos) << kept;
  kept.replace(kept.find("NA = 2;"), 7, "NA = 100000;");
  std::ofstream(copy, std::ios::trunc) << kept;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    std::vector<std::string> args = {(dir / "w" / "set" / "slow.exp").string()};
    auto d = device();
    d.back() = "100";
    args.insert(args.end(), d.begin(), d.end());
    args.insert(args.end(), {"--interval", "1"});
    const int status = mirvale::runCommand(args, std::cout, std::cerr);
    std::cout.flush();
    ::_exit(status);
  }
  ::close(out[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; said.find("Sequence started") == std::string::npos &&
                  (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    said.append(buffer, static_cast<std::size_t>(n));
  ::kill(pid, SIGINT);
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 130) << said;
  EXPECT_THAT(said, HasSubstr("Sequence aborted ("));
  EXPECT_THAT(said, HasSubstr("\"set\" saved at "));
  ASSERT_TRUE(fs::exists(dir / "w" / "set" / "set.sm2d")) << said;
  EXPECT_EQ(fs::file_size(dir / "w" / "set" / "set.sm2d"), 256u * 8);
}

}  // namespace

namespace {

// Every path the save will write and the arrays are checked before
// anything is measured: what would only fail at the save, or allocate
// without bound, is refused with its reason.
TEST_F(DataSafety, WhatTheSaveCannotTakeIsRefusedBeforeTheRun) {
  write("plain", "a file");
  write("line\nfeed.ppg", kSharedLines);
  const std::string longName(300, 'x');
  std::string manyValues = "1";
  for (int k = 1; k < 65537; ++k) manyValues += ",1";
  const struct {
    std::string program;
    std::string data;
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {"shared.ppg", longName + "/set", {}, "The data folder's name \"" + longName + "\" is too long"},
      {"shared.ppg", "plain/set", {}, "\"" + (dir / "plain").string() + "\" is a file, not a folder."},
      {"line\nfeed.ppg", "other", {}, "holds a line break"},
      {"shared.ppg", "other", {"--linear", "P1=1,0,65537"}, "Array length 65537 is more than a data set holds: at most 65536."},
      {"shared.ppg", "other", {"--linear", "P1=1,0,1e8"}, "Array length 100000000 is more than a data set holds"},
      {"shared.ppg", "other", {"--linear", "P1=1,0,2000000000"}, "Array length 2000000000 is more than a data set holds"},
      {"shared.ppg", "other", {"--linear", "P1=1,0,3e9"}, "Array length 3000000000 is more than a data set holds"},
      {"shared.ppg", "other", {"--linear", "P1=1,0,1e300"}, "Array length 1E300 is more than a data set holds"},
      {"shared.ppg", "other", {"--random", "P1=" + manyValues}, "Array length 65537 is more than a data set holds"},
      {"shared.ppg", "other", {"--linear", "P1=1,0,40000", "--nst", "2"}, "is 80000, more than a data set holds (65536)."},
  };
  for (const auto& k : cases) {
    TRun r = runProgram(k.program, k.data, k.args);
    EXPECT_EQ(r.status, 1) << k.said << "\n" << r.all();
    EXPECT_THAT(r.all(), HasSubstr(k.said));
    EXPECT_EQ(r.out.find("Sequence started"), std::string::npos) << k.said;
    EXPECT_FALSE(fs::exists(dir / "other")) << k.said;
  }
}

}  // namespace

namespace {

// A fresh name for a set whose gate file differs from the kept set's one
// of the same name: the run's whole set goes into a folder of its own,
// under its own names, and the kept set's gate file stays as it was.
TEST_F(DataSafety, AFreshSetWithOtherCopiesGetsAFolderOfItsOwn) {
  const fs::path data = dir / "w" / "set";
  fs::create_directories(data / ".mirvale-saving.999999.1");
  write("w/set/.mirvale-saving.999999.1/set.sm2d", "kept data");
  write("w/set/.mirvale-saving.999999.1/gates.ini", "; the kept set's gates\n");
  write("w/set/.mirvale-saving.999999.1/.complete", "");
  TRun r = runProgram("shared.ppg", "w/set");
  ASSERT_EQ(r.status, 0) << r.all();
  EXPECT_THAT(r.out, HasSubstr("the whole set is saved in " + (data / "set_1").string() + "."));
  EXPECT_EQ(read(data / "gates.ini"), "; the kept set's gates\n");
  EXPECT_EQ(read(data / "set.sm2d"), "kept data");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : snapshot(data / "set_1")) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"gates.ini", "set.log", "set.sm2d", "set.sm2p", "shared.exp", "shared.ppg"}));
  EXPECT_EQ(read(data / "set_1" / "gates.ini"), read(dir / "gates.ini"));
}

}  // namespace
