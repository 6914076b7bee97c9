#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../common/decayingSets.h"
#include "../common/scratchFolder.h"
#include "commandRun.h"
#include "commands.h"
#include "common/textFile.h"
#include "data/FIDUnit.h"
#include "data/dataFiles.h"
#include "data/dataPageCommands.h"
#include "process/processCommands.h"
#include "process/recipe.h"

using namespace mirvale;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

TRun runProcess(const std::vector<std::string>& args) { return runCommand(processCommand, args); }

// A folder with an input pair of 2 FIDs x 1000 points (a decaying cosine).
class ProcessCommand : public test::TScratchFolderTest {
 protected:
  ProcessCommand() : TScratchFolderTest("mirvale_process_cli") {}
  void SetUp() override {
    TScratchFolderTest::SetUp();
    TFID_2D set(10, 1000);
    set.Setsf1(100);
    mirvale::testing::addDecayingFIDs(set, 2, 1.0);
    ASSERT_TRUE(saveProcessedData(set, path("in.sm2p"), false, false));
  }
};

}  // namespace

TEST_F(ProcessCommand, AppliesMergesPrintsAndWrites) {
  TRun r = runProcess({path("in.sm2p"), path("out.sm2p"), "--op", "phase0:10", "--op", "phase0:1", "--op",
                       "phase0:-0.1", "--op", "fft", "--op", "mul:1", "--op", "cuttail:24", "--text"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(splitLines(r.out),
              ElementsAre("1: 0th-order phase rotation: 10.9 degree",
                          "2: [FFT] Warning: The data was automatically zero-filled to 1024 points.",
                          "3: Cut last 24 point(s)"));
  EXPECT_THAT(r.err, HasSubstr("\"mul:1\" changes nothing and is not recorded"));
  auto par = readTextLines(path("out.sm2p"));
  ASSERT_TRUE(par);
  EXPECT_EQ((*par)[0], "point=1000");
  EXPECT_EQ(fs::file_size(path("out.sm2d")), 2u * 1000 * 8);
  EXPECT_TRUE(fs::exists(path("out.dat")));
}

// A pair named by its base name, by every command and operation that reads
// one. "run.v2" is a base name with a dot: its pair is run.v2.sm2p/.sm2d,
// not the shorter run.sm2p beside it.
TEST_F(ProcessCommand, PairsAreReadByTheirBaseName) {
  fs::copy_file(path("in.sm2p"), path("run.v2.sm2p"));
  fs::copy_file(path("in.sm2d"), path("run.v2.sm2d"));
  std::ofstream(path("run.sm2p")) << "point=500\r\n";
  const std::string base = path("in"), dotted = path("run.v2"), png = path("plot.png");
  struct TCase {
    TCommand command;
    std::vector<std::string> args;
    const char* inOut;  // a text the output holds
  } cases[] = {
      {infoCommand, {base}, "FIDs: 2"},
      {infoCommand, {dotted}, "al: 1000"},
      {plotCommand, {base, "--png", png}, ""},
      {plotCommand, {dotted, "--png", png, "--op", "fft"}, ""},
      {processCommand, {base, path("a"), "--op", "fft"}, "1: [FFT]"},        // FID by FID
      {processCommand, {dotted, path("b"), "--op", "transpose"}, "1: "},     // the whole set
      {processCommand, {base, path("c"), "--op", "add:" + dotted}, "1: "},
      {processCommand, {base, path("c"), "--op", "sub:" + base + ",0.5"}, "1: "},
      {processCommand, {base, path("c"), "--op", "mulfile:" + dotted}, "1: "},
      {processCommand, {base, path("c"), "--op", "divfile:" + base}, "1: "},
      {processCommand, {dotted, path("c"), "--op", "join:" + base}, "1: "},
  };
  for (const TCase& c : cases) {
    const TRun r = runCommand(c.command, c.args);
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(c.inOut));
  }
  EXPECT_TRUE(fs::exists(path("a.sm2d")));
  EXPECT_TRUE(fs::exists(png));

  // The window's "Read FID from file" and "Append FID" take it too.
  TFID_2D procData(1, 1);
  ASSERT_TRUE(readDataSetFile(procData, dotted));
  EXPECT_EQ(procData.length_2D(), 2u);
  ASSERT_TRUE(appendFID(procData, base));
  EXPECT_EQ(procData.length_2D(), 4u);
}

// The same bad input gives every command the same exit status: 2 for a
// name that gives no data set, 1 for a data set that does not read.
TEST_F(ProcessCommand, BadDataSetsGiveOneExitStatusInEveryCommand) {
  std::ofstream(path("nodata.sm2p")) << "point=1000\r\n";
  std::ofstream(path("short.sm2p")) << "point=1000\r\n";
  std::ofstream(path("short.sm2d"), std::ios::binary) << std::string(100, '\0');
  const struct {
    const char* name;
    int status;
  } inputs[] = {{"missing.sm2p", 2}, {"missing", 2}, {"nodata", 1}, {"short.sm2d", 1}};
  for (const auto& in : inputs) {
    const std::string file = path(in.name);
    const std::vector<std::pair<TCommand, std::vector<std::string>>> runs = {
        {infoCommand, {file}},
        {plotCommand, {file, "--png", path("p.png")}},
        {processCommand, {file, path("out"), "--op", "fft"}},        // FID by FID
        {processCommand, {file, path("out"), "--op", "transpose"}},  // the whole set
    };
    for (const auto& [command, args] : runs) {
      const TRun r = runCommand(command, args);
      EXPECT_EQ(r.status, in.status) << in.name << " " << args.back() << ": " << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(path("out.sm2d")));
}

// Values beyond a 32-bit float are written as INF, and the command says so,
// naming the step after which they are beyond the range (the input's points
// are at most 2).
TEST_F(ProcessCommand, ValuesBeyondTheFileRangeAreNamed) {
  const struct {
    std::vector<std::string> ops;
    const char* warning;  // empty: none
  } cases[] = {
      {{"mul:1e38"}, ""},
      {{"mul:1e38", "mul:10"}, "values lie beyond the range of the data file's 32-bit floats after \"mul:10\""},
      {{"mul:1e38", "mul:10", "transpose"}, "after \"transpose\" and are written as INF"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {path("in.sm2p"), path("out.sm2p")};
    for (const std::string& op : c.ops) {
      args.push_back("--op");
      args.push_back(op);
    }
    const TRun r = runProcess(args);
    SCOPED_TRACE(c.ops.back());
    EXPECT_EQ(r.status, 0) << r.err;
    if (*c.warning == '\0') {
      EXPECT_THAT(r.err, Not(HasSubstr("INF")));
    } else {
      EXPECT_THAT(r.err, HasSubstr(c.warning));
    }
  }
}

TEST_F(ProcessCommand, AFailingOperationWritesNothing) {
  TRun r = runProcess({path("in.sm2d"), path("out.sm2p"), "--op", "fft", "--op", "cuthead:5000"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("\"cuthead:5000\": You are trying to cut more points than possible."));
  EXPECT_FALSE(fs::exists(path("out.sm2d")));

  r = runProcess({path("in.sm2p"), path("out.sm2p"), "--op", "add:" + path("missing.sm2p")});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("AddFID: File " + path("missing.sm2p") + " does not exist."));
  r = runProcess({path("in.sm2p"), path("out.sm2p"), "--op", "baseline:0,0,0,1000,0,0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Invalid X2."));
  EXPECT_FALSE(fs::exists(path("out.sm2d")));
}

// A write that fails for want of space (files may not grow beyond 4 KB
// here) names the file the user asked for, on both ways of writing OUT
// (FID by FID, and the whole set with its text file), and writes nothing.
TEST_F(ProcessCommand, AFailedWriteNamesTheChosenFile) {
  for (const bool text : {false, true}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::vector<std::string> args = {path("in.sm2p"), path("out/o.sm2p"), "--op", "fft"};
      if (text) args.push_back("--text");
      const TRun r = runProcess(args);
      (void)!::write(fds[1], r.err.data(), r.err.size());
      ::_exit(r.status);
    }
    ::close(fds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << text;
    EXPECT_THAT(said, HasSubstr("mirvale process: Cannot write the file \"" + path("out/o.sm2d") + "\": File too large"))
        << text;
    EXPECT_FALSE(fs::exists(path("out/o.sm2d"))) << text;
  }
}

// A covariance too large for the memory given is refused before anything
// is allocated, with the size it would need; nothing is written.
TEST_F(ProcessCommand, CovarianceTooLargeForMemoryIsRefused) {
  TRun r = runProcess({path("in.sm2p"), path("out.sm2p"), "--op", "zerofill:31768", "--op", "covariance",
                       "--memory-limit", "1000"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("\"covariance\": Covariance needs 34.4 GB of memory, more than the 1 GB available."));
  EXPECT_FALSE(fs::exists(path("out.sm2p")));
  // The resized set counts too.
  r = runProcess({path("in.sm2p"), path("out.sm2p"), "--op", "zerofill:31768", "--memory-limit", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Zero fill 31768 point(s) needs 1.52 MB of memory, more than the 1 MB available."));
  // Within the limit the same operations run.
  r = runProcess({path("in.sm2p"), path("out.sm2p"), "--op", "covariance", "--memory-limit", "1000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(runProcess({path("in.sm2p"), path("out.sm2p"), "--op", "fft", "--memory-limit", "0"}).status, 2);
}

TEST_F(ProcessCommand, BadRecipeLinesApplyNothing) {
  std::ofstream(path("bad.txt")) << "# a recipe\n\nfft\nphase0:ten\n";
  TRun r = runProcess({path("in.sm2p"), path("out.sm2p"), "--recipe", path("bad.txt")});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("line 4: \"ten\" is not a number"));
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(path("out.sm2d")));

  EXPECT_EQ(runProcess({path("in.sm2p"), path("out.sm2p")}).status, 2);
  EXPECT_EQ(runProcess({path("in.sm2p"), path("out.sm2p"), "--op", "warp"}).status, 2);
  EXPECT_EQ(runProcess({path("nothere.sm2p"), path("out.sm2p"), "--op", "fft"}).status, 2);
}

TEST_F(ProcessCommand, SavedRecipeReplaysToTheSameListAndData) {
  std::ofstream(path("recipe.txt")) << "zerofill:24,prepend\nzerofill:1000\napodize:lorenzian,5\nfft\n"
                                       "phase0:30\nphase0:-5\nphase1:12.5\npivot:3\nlt:0.5\njoin:in.sm2d,0.25\n";
  TRun first = runProcess({path("in.sm2p"), path("a.sm2p"), "--recipe", path("recipe.txt"), "--save-recipe",
                           path("saved.txt")});
  ASSERT_EQ(first.status, 0) << first.err;
  auto saved = readTextLines(path("saved.txt"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), 9u);  // the two phase0 lines merged
  EXPECT_EQ((*saved)[4], "phase0:25");
  EXPECT_EQ((*saved)[8], "join:" + path("in.sm2d") + ",0.25");

  TRun second = runProcess({path("in.sm2p"), path("b.sm2p"), "--recipe", path("saved.txt"), "--save-recipe",
                            path("again.txt")});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(*readTextLines(path("again.txt")), *saved);
  EXPECT_EQ(*readFileBytes(path("b.sm2d")), *readFileBytes(path("a.sm2d")));

  TRun list = runProcess({path("in.sm2p"), "--recipe", path("saved.txt"), "--print-list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, first.out);
}

TEST_F(ProcessCommand, ReadsEveryFormatAndASpectrumStaysASpectrum) {
  const std::string real = std::string(MIRVALE_TESTDATA_DIR) + "/real/";
  for (const std::string& in : {real + "bruker/coffee-2d", real + "vnmr/proton/procpar", path("in.sm2d")}) {
    const TRun r = runProcess({in, path("spectra.sm2p"), "--op", "fft"});
    ASSERT_EQ(r.status, 0) << in << ": " << r.err;
    const auto par = readTextLines(path("spectra.sm2p"));
    ASSERT_TRUE(par);
    EXPECT_EQ(par->back(), "domain=frequency") << in;
    const TRun info = runCommand(infoCommand, {path("spectra.sm2p")});
    EXPECT_THAT(info.out, HasSubstr("FID 1: frequency\n")) << in;
    EXPECT_THAT(info.out, Not(HasSubstr("time"))) << in;
  }
  // Back in the time domain the line goes.
  ASSERT_EQ(runProcess({path("spectra.sm2p"), path("back.sm2p"), "--op", "ifft"}).status, 0);
  EXPECT_EQ(readTextLines(path("back.sm2p"))->size(), 3u);
}

// --text --ppm: each line of the .dat table starts with the point's shift,
// (nu - BF1) / BF1 x 10^6 with nu = SFO1 + (N/2 - k) SW_h / N, from the
// Bruker set's own keys; the other columns are those of the table without
// it, which keeps its layout. A FID, or a set without sf1, gets no column
// and a warning; --ppm without --text is a usage error.
TEST_F(ProcessCommand, TextTablesGainAPpmColumnWhenAsked) {
  const std::string bruker = std::string(MIRVALE_TESTDATA_DIR) + "/real/bruker/naphthoic-acid-1h";
  const double sfo1 = 500.13750195, bf1 = 500.13, swHz = 17482.5174825175;
  constexpr std::uint32_t n = 8192;
  TRun with = runProcess({bruker, path("ppm.sm2p"), "--op", "fft", "--text", "--ppm"});
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(with.err, "");
  TRun without = runProcess({bruker, path("plain.sm2p"), "--op", "fft", "--text"});
  ASSERT_EQ(without.status, 0) << without.err;
  const auto lines = readTextLines(path("ppm.dat"));
  const auto plain = readTextLines(path("plain.dat"));
  ASSERT_TRUE(lines && plain);
  ASSERT_EQ(lines->size(), n);
  ASSERT_EQ(plain->size(), n);
  for (const std::uint32_t k : {0u, 1u, 4095u, 4096u, 6000u, n - 1}) {
    const std::string& line = (*lines)[k];
    const std::size_t gap = line.find("   ");
    ASSERT_NE(gap, std::string::npos) << line;
    const double nu = sfo1 + (n / 2.0 - k) * swHz / n * 1e-6;
    // The set keeps its dwell time as a 32-bit float: 1e-6 ppm is 0.0005
    // Hz, where a point is 2.1 Hz.
    EXPECT_NEAR(std::stod(line.substr(0, gap)), (nu - bf1) / bf1 * 1e6, 1e-6) << k;
    EXPECT_EQ(line.substr(gap + 3), (*plain)[k]) << k;
  }

  struct TCase {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  TFID_2D noScale(10, 1000);
  mirvale::testing::addDecayingFIDs(noScale, 1, 1.0);
  noScale.Setsf1(0);
  noScale.FID(0).domain = TDomain::dmFrequency;
  ASSERT_TRUE(saveProcessedData(noScale, path("noscale.sm2p"), false, false));
  for (const TCase& c : {TCase{{bruker, path("fid.sm2p"), "--op", "groupdelay", "--text", "--ppm"}, 0,
                               "the data are not a spectrum"},
                         TCase{{path("noscale.sm2p"), path("ns.sm2p"), "--op", "mul:2", "--text", "--ppm"}, 0,
                               "no spectrometer frequency (sf1)"},
                         TCase{{bruker, path("x.sm2p"), "--op", "fft", "--ppm"}, 2, "give --text too"}}) {
    SCOPED_TRACE(c.args[3]);
    const TRun r = runProcess(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
    if (c.status == 0) {
      const auto table = readTextLines(replaceExtension(c.args[1], ".dat"));
      ASSERT_TRUE(table);
      // Three columns, as without --ppm.
      EXPECT_EQ(std::count((*table)[0].begin(), (*table)[0].end(), ' '), 6) << (*table)[0];
    }
  }
  EXPECT_FALSE(fs::exists(path("x.sm2d")));
  EXPECT_THAT(runProcess({"--help"}).out, HasSubstr("--ppm"));
}

TEST_F(ProcessCommand, HelpListsEveryOperationAndLimitsAreRefused) {
  TRun help = runProcess({"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("  zerofill:N[,prepend|append]"));
  EXPECT_THAT(help.out, HasSubstr("  apodize:gaussian|lorenzian|sinc,WIDTH_HZ"));
  EXPECT_THAT(help.out, HasSubstr("  ihouseholder"));

  // Values that a 32-bit parameter cannot hold would turn the data to NaN
  // and the saved recipe to one that does not read back.
  for (const std::string op : {"mul:1e39", "lt:1e39", "apodize:gaussian,1e39", "add:in.sm2p,1e39", "pcw:-5e40"}) {
    TRun r = runProcess({path("in.sm2p"), path("out.sm2p"), "--op", op});
    EXPECT_EQ(r.status, 2) << op;
    EXPECT_THAT(r.err, HasSubstr("is out of range")) << op;
  }
  EXPECT_FALSE(fs::exists(path("out.sm2d")));
}

namespace {

// The command's steps applied to the set held whole, one after another, as
// the data-process page applies them: the list lines, the messages and the
// saved pair.
struct TWhole {
  std::string out;
  std::string err;
  std::string data;
  std::string parameters;
};

TWhole processedWhole(const std::string& in, const std::vector<std::string>& ops, const std::string& out) {
  TWhole w;
  TFID_2D set(1, 1);
  const TFileStatus read = readDataSetFile(set, in);
  EXPECT_TRUE(read) << read.message;
  if (!read.warning.empty()) w.err += "mirvale process: " + read.warning + "\n";
  TProcessOperations operations;
  std::vector<std::string> lines;
  for (const std::string& op : ops) {
    TRecipeStep step;
    std::string message;
    EXPECT_TRUE(parseRecipeLine(op, "", step, message)) << message;
    const TApplyResult r = applyAndRecord(set, operations, step.request(set));
    if (r.outcome == TApplyOutcome::nothing) w.err += "mirvale process: \"" + op + "\" changes nothing and is not recorded\n";
    updateListLines(lines, r);
  }
  for (const std::string& line : lines) w.out += line + "\n";
  EXPECT_TRUE(saveProcessedData(set, out, false, false));
  w.data = readFileBytes(replaceExtension(out, ".sm2d")).value_or("");
  w.parameters = readFileBytes(replaceExtension(out, ".sm2p")).value_or("");
  return w;
}

}  // namespace

// Recipes of operations on each FID by itself go from file to file FID by
// FID, on several threads for a big set; what they print and write is what
// the set processed whole gives, bit for bit.
TEST_F(ProcessCommand, FIDByFIDGivesWhatTheWholeSetGives) {
  // 16 FIDs of 20000 points: enough for several threads and batches, and
  // not a power of two, so the transforms fill and say so.
  TFID_2D big(10, 20000);
  big.Setsf1(300);
  for (int j = 0; j < 16; ++j) {
    big.add();
    TFID& f = big.FID(j);
    f.SetDW(10);
    for (int i = 0; i < 20000; ++i) {
      f.real.sig[i] = std::cos(0.01 * i * (j + 1)) * std::exp(-i / 3000.0);
      f.imag.sig[i] = std::sin(0.013 * i) * std::exp(-i / 3000.0) - 0.001 * j;
    }
    f.updateAbs();
  }
  ASSERT_TRUE(saveProcessedData(big, path("big.sm2p"), false, false));
  // The same set with half a FID more at the end, which the reader warns of.
  std::string bytes = *readFileBytes(path("big.sm2d"));
  ASSERT_TRUE(writeFileAtomic(path("ragged.sm2d"), bytes + bytes.substr(0, 12)));
  fs::copy_file(path("big.sm2p"), path("ragged.sm2p"));

  const std::vector<std::vector<std::string>> recipes = {
      {"zerofill:16384", "apodize:gaussian,10", "fft", "phase0:30", "phase0:-5", "mul:1", "phase1:45"},
      {"zerofill:100,prepend", "ifft", "dcoffset:100", "lt:0.5", "div:4", "apodize:sinc,20", "ilt:0.5"},
      {"fft"},
  };
  for (const std::string in : {"big", "ragged", "in"}) {
    for (const auto& ops : recipes) {
      SCOPED_TRACE(in + ": " + ops[0]);
      std::vector<std::string> args = {path(in + ".sm2p"), path("out.sm2p")};
      for (const std::string& op : ops) args.insert(args.end(), {"--op", op});
      const TRun r = runProcess(args);
      ASSERT_EQ(r.status, 0) << r.err;
      const TWhole whole = processedWhole(path(in + ".sm2p"), ops, path("whole.sm2p"));
      EXPECT_EQ(r.out, whole.out);
      EXPECT_EQ(r.err, whole.err);
      EXPECT_EQ(*readFileBytes(path("out.sm2p")), whole.parameters);
      EXPECT_TRUE(*readFileBytes(path("out.sm2d")) == whole.data);
    }
  }
  // A FID that cannot take the zero-fill fails the step; nothing is written.
  const TRun r = runProcess({path("big.sm2p"), path("fail.sm2p"), "--op", "fft", "--op", "zerofill:40000"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("\"zerofill:40000\": Zero-filling: Too many points."));
  EXPECT_FALSE(fs::exists(path("fail.sm2d")));
  EXPECT_FALSE(fs::exists(path("fail.sm2p")));
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_THAT(entry.path().string(), Not(HasSubstr(".tmp")));
}
