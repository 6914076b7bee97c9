// mirvale run on the virtual spectrometer: an arrayed run end to end, the
// refusals, and Ctrl-C.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "runFolder.h"
#include "common/textFile.h"
#include "data/FIDUnit.h"

using namespace mirvale;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// Fixture for runs on the virtual spectrometer. base gives a complete command line whose order the
// tests rely on: they replace item 6, the data folder, and item 8, the speed, which is also the
// last. Options inserted before these would make the tests overwrite the wrong item.
class RunCommand : public test::TRunFolderTest {
 protected:
  RunCommand() : TRunFolderTest("run_cli") {}
  std::vector<std::string> base(const std::string& program = "nutation.ppg") {
    return {std::string(MIRVALE_SOURCE_DIR) + "/examples/" + program,
            "--device",
            "sim",
            "--sim-config",
            (dir / "sim.ini").string(),
            "--data",
            (dir / "out").string(),
            "--speed",
            "1000"};
  }
};

TEST_F(RunCommand, ArrayedRunWritesTheDataPair) {
  auto args = base();
  // P1=5,5,3 means start 5, step 5 and 3 values, so P1 runs through 5, 10 and 15 us. NA=2 gives
  // the two scans in the progress line.
  for (const char* a : {"--linear", "P1=5,5,3", "--set", "NA=2", "--text"}) args.push_back(a);
  TRun r = run(args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.out, StartsWith("Device: sim (virtual spectrometer, simulated instruments and data, speed 1000)\n"));
  const auto started = r.out.find("Sequence started at ");
  const auto second = r.out.find("Array (2/3) started at ");
  const auto third = r.out.find("Array (3/3) started at ");
  const auto finished = r.out.find("Sequence FINISHED at ");
  // A missing line gives npos, the largest value, so the chain of comparisons below fails for the
  // earlier lines as well. Just the last one needs a check of its own.
  ASSERT_NE(finished, std::string::npos) << r.out;
  EXPECT_LT(started, second);
  EXPECT_LT(second, third);
  EXPECT_LT(third, finished);
  EXPECT_THAT(r.out, HasSubstr("  Array (P1) 1/3  2/2 scans\n"));
  EXPECT_THAT(r.out, HasSubstr("\"out\" saved at "));

  TFID_2D data(1, 1);
  ASSERT_TRUE(data.Readsm2pFile((dir / "out" / "out.sm2p").string()));
  ASSERT_TRUE(data.Readsm2dFile((dir / "out" / "out.sm2d").string()));
  // Must stop the test on failure, since FIDs 1 and 2 are read below.
  ASSERT_EQ(data.length_2D(), 3u);
  EXPECT_EQ(data.al(), 1024u);
  EXPECT_TRUE(fs::exists(dir / "out" / "out.dat"));
  // The rest of the experiment folder.
  for (const char* f : {"out.log", "nutation.exp", "nutation.ppg", "gates.ini"})
    EXPECT_TRUE(fs::exists(dir / "out" / f)) << f;
  // 5, 10 and 15 us: 90, 180 and 270 degrees.
  const double a90 = data.FID(0).real.sig[0];
  // The first points follow the sine of the angle, 1, 0 and -1. Dividing by the 90 degree value
  // removes the unknown scale, and that value must be positive for the signs to mean anything.
  EXPECT_GT(a90, 0);
  EXPECT_NEAR(data.FID(1).real.sig[0] / a90, 0, 0.05);
  EXPECT_NEAR(data.FID(2).real.sig[0] / a90, -1, 0.05);
}

// --speed wins over the settings file, and the first line names the speed
// the virtual spectrometer really runs at.
TEST_F(RunCommand, SpeedOnTheCommandLineWinsOverTheFile) {
  sim("[TIMING]\nspeed=7\n");
  auto args = base();
  // base ends with the value of --speed, so this replaces 1000 by 0.
  args.back() = "0";
  TRun r = run(args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_THAT(r.out, StartsWith("Device: sim (virtual spectrometer, simulated instruments and data, speed 0 (as fast as "
                                "the host reads))\n"));
}

// Two experiment folders written by program runs, run again as a queue
// with a missing file between them.
TEST_F(RunCommand, ExperimentQueueRunsTheFilesAndNamesTheFailedOne) {
  for (const char* name : {"one", "two"}) {
    auto args = base();
    args[6] = (dir / name).string();
    args.insert(args.end(), {"--set", "NA=2"});
    ASSERT_EQ(run(args).status, 0) << name;
    // The data file is removed but the .exp file stays, so finding the data again after the queue
    // proves that the experiment was run anew.
    fs::remove(dir / name / (std::string(name) + ".sm2d"));
  }
  const std::string missing = (dir / "missing.exp").string();
  TRun r = run({(dir / "one" / "nutation.exp").string(), missing, (dir / "two" / "nutation.exp").string(),
                   "--device", "sim", "--sim-config", (dir / "sim.ini").string(), "--interval", "1", "--speed",
                   "1000"});
  // One failed job makes the status 1 although the jobs before and after it finished.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(fs::exists(dir / "one" / "one.sm2d"));
  EXPECT_TRUE(fs::exists(dir / "two" / "two.sm2d"));
  EXPECT_THAT(r.out, HasSubstr("Job 2 (" + missing + ") failed: File does not exist."));
  EXPECT_THAT(r.out, HasSubstr("2 of 3 experiments finished."));
  EXPECT_THAT(r.err, HasSubstr("failed: " + missing + ": File does not exist."));
  EXPECT_EQ(run({(dir / "one" / "nutation.exp").string(), "--interval", "0"}).status, 2);
}

TEST_F(RunCommand, Refusals) {
  struct TCase {
    std::vector<std::string> extra;
    std::string sim;
    int status;
    std::string said;
  };
  const TCase cases[] = {
      {{"--set", "POWER=150"}, "", 1, "Cannot update variable."},
      // The reason of a refused value follows, as compile --set gives it.
      {{"--set", "POWER=150"}, "", 1, "mirvale run: --set POWER=150: Out of Range."},
      {{"--set", "AL=1"}, "", 1, "mirvale run: --set AL=1: AL (Acquisition Length) should at least be 2."},
      {{"--linear", "P1=1,1,0"}, "", 1, "Array length must be a positive integer."},
      {{"--random", "NA=1,2"}, "", 1, "NA cannot be arrayed"},
      {{"--set", "P1=7"}, "", 1, "a time value takes its unit letter"},
      {{}, "[USB]\ndevices=1\n", 1, "USB connection failed."},
      // A failed open or baud rate is shown and the other steps still run.
      {{}, "[FAULTS]\nfailOpenA=1\n", 1, "Failed to Open USB A\nFailed to set baud rate\n"},
      {{}, "[FAULTS]\nfailOpenB=1\n", 1, "Failed to Open USB B"},
      {{}, "[FAULTS]\nfailBaudRate=1\n", 1, "Failed to set baud rate"},
      {{"--step", "0"}, "", 2, "--step takes"},
      {{"--filter", "0.9"}, "", 2, "--filter takes"},
  };
  for (const TCase& k : cases) {
    sim(k.sim);
    auto args = base();
    args.insert(args.end(), k.extra.begin(), k.extra.end());
    TRun r = run(args);
    EXPECT_EQ(r.status, k.status) << k.said;
    EXPECT_THAT(r.out + r.err, HasSubstr(k.said));
    EXPECT_EQ(r.out.find("Sequence started"), std::string::npos) << k.said;
  }
  std::ofstream(dir / "bad.ppg") << "uses = nothere.ini;\nstart\n";
  TRun r = run({(dir / "bad.ppg").string(), "--device", "sim"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, HasSubstr("[ERROR ("));
}

// A run that ends by itself with fewer scans than it was run for says so,
// exits 1, and its parameter file records the scans each FID holds.
TEST_F(RunCommand, ShortRunsSayItAndExit1) {
  fs::copy_file(fs::path(MIRVALE_SOURCE_DIR) / "examples" / "gates.ini", dir / "gates.ini");
  std::ofstream(dir / "nogate.ppg") << "uses = gates.ini;\naux NA = 4;\naux PD = 10m;\nstart\ninit\npulse(5u; TX)\nrelax\n";
  struct TCase {
    std::string program;
    std::vector<std::string> extra;
    int status;
    std::string said;  // "" for a whole run
    std::string scans;
  };
  const TCase cases[] = {
      {(dir / "nogate.ppg").string(), {}, 1, "Only 0 of 4 scans were received.", "scans=0\r\n"},
      // One acquisition per pass where two are asked for.
      {"", {"--set", "NA=4", "--scans-per-sequence", "2"}, 1, "Only 4 of 8 scans were received.", "scans=4\r\n"},
      {"", {"--set", "NA=4"}, 0, "", ""},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.said);
    fs::remove_all(dir / "out");
    auto args = base("onepulse.ppg");
    if (!k.program.empty()) args[0] = k.program;
    args.insert(args.end(), k.extra.begin(), k.extra.end());
    TRun r = run(args);
    EXPECT_EQ(r.status, k.status) << r.out << r.err;
    const auto parameters = readFileBytes((dir / "out" / "out.sm2p").string());
    ASSERT_TRUE(parameters.has_value()) << r.out << r.err;
    if (k.said.empty()) {
      EXPECT_EQ(r.out.find("Only "), std::string::npos) << r.out;
      EXPECT_EQ(parameters->find("scans="), std::string::npos);
      continue;
    }
    EXPECT_THAT(r.out, HasSubstr(k.said));
    EXPECT_THAT(r.err, HasSubstr("fewer scans were received than the run asked for"));
    EXPECT_THAT(*parameters, HasSubstr("sf1=100.00\r\n" + k.scans));
  }
  // The same in a queue of experiment files: the run that fell short is
  // named in the log, and the queue exits 1.
  fs::remove_all(dir / "out");
  auto args = base();
  args[0] = (dir / "nogate.ppg").string();
  ASSERT_EQ(run(args).status, 1);
  TRun queue = run({(dir / "out" / "nogate.exp").string(), "--device", "sim", "--sim-config", (dir / "sim.ini").string(),
                    "--interval", "1", "--speed", "1000"});
  EXPECT_EQ(queue.status, 1) << queue.out << queue.err;
  EXPECT_THAT(queue.out, HasSubstr("1 of 1 experiments finished."));
  EXPECT_THAT(queue.out, HasSubstr("Only 0 of 4 scans were received."));
  EXPECT_THAT(queue.err, HasSubstr("1 of the runs received fewer scans than they asked for"));
}

// A settings file that was named describes the sample meant: one that
// cannot be read is an error, and nothing is measured of the default sample.
TEST_F(RunCommand, UnreadableSettingsFileMeasuresNothing) {
  auto args = base();
  const std::string missing = (dir / "nothere.ini").string();
  args[4] = missing;
  TRun r = run(args);
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_THAT(r.err, HasSubstr("cannot read the virtual spectrometer's settings file \"" + missing + "\""));
  EXPECT_EQ(r.out.find("Sequence started"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "out"));
  fs::create_directories(dir / "q");
  std::ofstream(dir / "q" / "a.exp") << "";
  TRun queue = run({(dir / "q" / "a.exp").string(), "--device", "sim", "--sim-config", missing});
  EXPECT_EQ(queue.status, 2) << queue.out << queue.err;
  EXPECT_THAT(queue.err, HasSubstr("cannot read the virtual spectrometer's settings file"));
}

// Needs a real process, because the signal must reach the program and not the test. The child
// writes its output to a log, the parent waits there for the start line, sends SIGINT, and then
// checks the exit code, the log and the saved data.
TEST_F(RunCommand, CtrlCStopsSavesAndExits130) {
  // This log lies beside the out folder, apart from the out.log that a run writes inside it.
  const fs::path log = dir / "out.log";
  std::vector<std::string> args = {MIRVALE_CLI_PATH, "run"};
  auto b = base();
  b[8] = "10";  // ten times real time: NA 4000 would take minutes
  args.insert(args.end(), b.begin(), b.end());
  for (const char* a : {"--set", "NA=4000"}) args.push_back(a);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child sends stdout to the log and becomes the program; the redirection survives execv. If
  // execv fails, _exit ends the child at once, so it does not go on as a second copy of the test.
  if (pid == 0) {
    std::FILE* f = std::freopen(log.c_str(), "w", stdout);
    (void)f;
    // The pointers refer to the strings in args, and execv needs a null pointer at the end.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  std::string text;
  // Waits for at most 2000 pauses of 5 ms, about 10 seconds, and reads the log afresh each time. A
  // signal sent before the sequence started would not test the abort of a running one.
  for (int k = 0; k < 2000 && text.find("Sequence started") == std::string::npos; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ifstream in(log);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Ends and reaps the child before failing, so that no run is left behind.
  if (text.find("Sequence started") == std::string::npos) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    FAIL() << "the run did not start: " << text;
  }
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The program must handle the signal and exit by itself; being killed by it would fail here. The
  // code 130 is 128 plus 2, the number of SIGINT.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  std::ifstream in(log);
  text.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_THAT(text, HasSubstr("Sequence aborted ("));
  // The scans taken before the abort are still saved.
  EXPECT_TRUE(fs::exists(dir / "out" / "out.sm2d"));
}

}  // namespace
