/*
 * Checks what the info command prints, and with which status, for data sets in its own, Bruker and
 * VNMR formats. Most tests call the command inside the test process through runInfo, on small
 * files written to a scratch folder or on sets from the test data. Status 0 goes with a listing, 1
 * with files the reader refuses and 2 with arguments that lead to no data set. The
 * InfoCommandProgram tests start the built program through a shell instead, and the memory test
 * forks a child for each case so that its limit ends with the child.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../common/scratchFolder.h"
#include "commandRun.h"
#include "commands.h"
#include "common/memoryLimit.h"
#include "data/dataFiles.h"

using namespace mirvale;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Some compilers define a macro for the address sanitizer, others answer through __has_feature.
// That one is called only where it is known to exist, as the line would not parse elsewhere. The
// memory test picks its way of limiting memory by this value.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

TRun runInfo(const std::vector<std::string>& args) { return runCommand(infoCommand, args); }

class InfoCommand : public test::TScratchFolderTest {
 protected:
  InfoCommand() : TScratchFolderTest("mirvale_info") {}
  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before a command reads them. Binary mode keeps the line ends as given.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
};

const std::string kTestData = MIRVALE_TESTDATA_DIR;

}  // namespace

TEST_F(InfoCommand, Sm2PairByEitherName) {
  // The interval and the frequency are floats and are printed with 15 significant digits, which is
  // why the expected text has 0.100000001490116 for 0.1f.
  TFID_2D set(0.1f, 4);
  set.Setsf1(100.4f);
  for (int i = 0; i < 2; ++i) set.add();
  ASSERT_TRUE(saveProcessedData(set, path("pair.sm2p"), false, false));
  const std::string expected = "parameters: " + path("pair.sm2p") + "\ndata: " + path("pair.sm2d") +
                               "\nal: 4\ndw: 0.100000001490116 us\nsf1: 100.400001525879 MHz\nFIDs: 2\n"
                               "FID 1: time\nFID 2: time\n";
  // Either file of the pair leads to both, and the listing is the same to the byte.
  for (const char* name : {"pair.sm2p", "pair.sm2d"}) {
    const TRun r = runInfo({path(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(InfoCommand, BrukerFolderOrItsAcqus) {
  // The real acqus with TD 8 (4 points) and a big-endian ser of two FIDs.
  std::ifstream in(kTestData + "/bruker/acqus", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string acqus = ss.str();
  // The search text is 9 characters long, line end included. If the test file lost that line, find
  // would give npos and replace would throw.
  acqus.replace(acqus.find("##$TD= 1\n"), 9, "##$TD= 8\n");
  write("acqus", acqus);
  // Two FIDs of 4 points, each point two 4-byte values: 2 * 4 * 2 * 4 = 64 bytes.
  write("ser", std::string(64, '\1'));
  const std::string tail = "al: 4\ndw: 100 us\nsf1: 600.130004882812 MHz\nFIDs: 2\nFID 1: time\nFID 2: time\n";
  for (const std::string& arg : {dir.string(), path("acqus")}) {
    const TRun r = runInfo({arg});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("(big-endian)\n" + tail));
  }
}

// Parameters without recorded data are still a success here: the listing just ends before the data
// and FID lines. The plot command refuses the same file.
TEST_F(InfoCommand, VnmrProcparHasNoPoints) {
  const TRun r = runInfo({kTestData + "/vnmr/satrec2D.procpar"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "parameters: " + kTestData + "/vnmr/satrec2D.procpar\nal: 1024\ndw: 24.8000011444092 us\n"
                   "sf1: 100.612838745117 MHz\n");
}

TEST_F(InfoCommand, BadFilesGiveTheReadersMessage) {
  write("nodata.sm2p", "point=4\r\n");
  write("zero.sm2p", "point=0\r\n");
  write("nopoint.sm2p", "dw=2\r\n");
  write("procpar", "sfrq 1\n1 400 \n");
  // The bad parameter files must be told apart by message. For zero the missing .sm2d is named on
  // purpose: the command goes to its .sm2p partner and objects to the point count there. For
  // nodata the parameters are good, and the message names the absent data file.
  struct Case {
    std::string file;
    std::string inMessage;
  } cases[] = {
      {kTestData + "/bruker/acqus", "TD"},
      {path("nodata.sm2p"), path("nodata.sm2d")},
      {path("zero.sm2d"), "not a positive number of points"},
      {path("nopoint.sm2p"), "no point count"},
      {path("procpar"), "np"},
  };
  for (const auto& c : cases) {
    const TRun r = runInfo({c.file});
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_THAT(r.err, HasSubstr(c.inMessage)) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
  }
}

TEST_F(InfoCommand, UsageErrors) {
  // A folder that exists but holds no data set is treated like a missing file: status 2, not the
  // reader's 1.
  fs::create_directories(path("empty"));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"a", "b"}, {"--fid"}, {path("missing.sm2p")}, {path("empty")}}) {
    const TRun r = runInfo(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_THAT(r.err, HasSubstr("mirvale info"));
  }
}

TEST_F(InfoCommand, PartialFIDIsReportedAsAWarning) {
  write("w.sm2p", "point=1\r\n");
  // A point takes 8 bytes, so 12 bytes hold one FID of one point and 4 bytes over. The remainder
  // is reported on the error stream while the status stays 0.
  write("w.sm2d", std::string(12, '\0'));
  const TRun r = runInfo({path("w.sm2p")});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("FIDs: 1\n"));
  EXPECT_THAT(r.err, HasSubstr("4 bytes"));
}

TEST(InfoCommandProgram, RunsFromTheCommandLine) {
  const std::string command = std::string(MIRVALE_CLI_PATH) + " info " + kTestData + "/vnmr/satrec2D.procpar > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  const std::string bad = std::string(MIRVALE_CLI_PATH) + " info 2> /dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(bad.c_str())), 2);
}

// The USB libraries are loaded by the commands that open the bridge, not
// by those that only read files: the dynamic loader's trace of `info`
// names none of them, that of `devices --device ftdi` does.
TEST(InfoCommandProgram, LoadsNoUSBLibrary) {
  auto librariesLoaded = [](const std::string& args) {
    // The loader writes its trace to the error stream. The order of the redirections matters: the
    // error stream is first joined to the pipe, then the normal output is dropped. The other way
    // round both would be lost.
    const std::string command = "LD_DEBUG=libs " + std::string(MIRVALE_CLI_PATH) + " " + args + " 2>&1 >/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string trace;
    char buffer[4096];
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) trace.append(buffer, n);
    if (pipe) ::pclose(pipe);
    // Lines "calling init: /lib/.../libusb-1.0.so.0", one a library.
    std::vector<std::string> usb;
    std::istringstream lines(trace);
    // Only "calling init" lines count, because the trace also names paths that were merely
    // searched. One library can match at most once per name on each such line.
    for (std::string line; std::getline(lines, line);)
      for (const char* name : {"libftdi1", "libusb", "libudev"})
        if (line.find("calling init: ") != std::string::npos && line.find(name) != std::string::npos)
          usb.push_back(name);
    return usb;
  };
  EXPECT_THAT(librariesLoaded("info " + kTestData + "/vnmr/satrec2D.procpar"), ::testing::IsEmpty());
  // This shows that the trace works at all: with an empty trace the check above would pass for
  // nothing. The program's status is ignored, so no bridge has to be attached.
  EXPECT_THAT(librariesLoaded("devices --device ftdi"), ::testing::Contains("libftdi1"));
}

TEST_F(InfoCommand, RealDataSetsByFolderOrAnyOfTheirFiles) {
  const std::string real = kTestData + "/real/";
  const std::string naphthoic = real + "bruker/naphthoic-acid-1h/";
  const std::string coffee = real + "bruker/coffee-2d/";
  const std::string proton = real + "vnmr/proton/";
  struct Case {
    std::string arg;
    std::string out;  // the first lines
  } cases[] = {
      {naphthoic, "parameters: " + naphthoic + "acqus\ndata: " + naphthoic + "fid (big-endian)\nal: 8192\n"},
      {naphthoic + "acqus", "parameters: " + naphthoic + "acqus\ndata: " + naphthoic + "fid (big-endian)\n"},
      {naphthoic + "fid", "parameters: " + naphthoic + "acqus\ndata: " + naphthoic + "fid (big-endian)\n"},
      {coffee.substr(0, coffee.size() - 1), "parameters: " + coffee + "acqus\ndata: " + coffee +
                                                "ser (little-endian)\nal: 4096\ndw: 121.599998474121 us\n"},
      {proton, "parameters: " + proton + "procpar\ndata: " + proton + "fid\nal: 32768\ndw: 83.1999969482422 us\n"},
      {proton + "procpar", "parameters: " + proton + "procpar\ndata: " + proton + "fid\n"},
      {proton + "fid", "parameters: " + proton + "procpar\ndata: " + proton + "fid\n"},
  };
  for (const auto& c : cases) {
    const TRun r = runInfo({c.arg});
    EXPECT_EQ(r.status, 0) << c.arg << ": " << r.err;
    // Only the opening lines are compared. An output shorter than expected is returned whole by
    // substr and so still differs.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.arg;
    EXPECT_EQ(r.err, "") << c.arg;
  }
  EXPECT_THAT(runInfo({coffee}).out, HasSubstr("FIDs: 40\n"));
  EXPECT_THAT(runInfo({proton}).out, HasSubstr("FIDs: 1\nFID 1: time\n"));
}

// A data set larger than the memory budget is refused with a message that
// names the size, before anything is allocated: under a 1 GB address-space
// limit for info (a sparse 512 MB pair and Bruker ser), and under
// --memory-limit for process.
TEST_F(InfoCommand, ASetLargerThanTheMemoryBudgetIsRefused) {
  std::ofstream(path("big.sm2p")) << "point=1024\r\n";
  fs::create_directories(dir / "bruker");
  // TD counts single values, so 2048 make 1024 points, the same shape as the pair above.
  std::ofstream(dir / "bruker" / "acqus") << "##$TD= 2048\n##$SW_h= 100000\n##$BF1= 100\n##$BYTORDA= 0\n##$DTYPA= 0\n";
  for (const fs::path& data : {dir / "big.sm2d", dir / "bruker" / "ser"}) {
    std::ofstream(data, std::ios::binary).close();
    // 512 MB at 1024 * 8 = 8192 bytes a FID make 65536 FIDs. The expected 1.61 GB is 24 bytes for
    // each of the 67108864 points, three times the size on disk.
    fs::resize_file(data, 512ull << 20);
  }
  const struct {
    TCommand command;
    std::vector<std::string> args;
    bool limitAddressSpace;
  } cases[] = {
      {infoCommand, {path("big.sm2p")}, true},
      {infoCommand, {(dir / "bruker").string()}, true},
      {processCommand, {path("big.sm2p"), path("out.sm2p"), "--op", "transpose", "--memory-limit", "100"}, false},
  };
  // Each case runs in a child process: a lowered hard limit cannot be raised again without
  // privileges and would bind the tests that follow. The child sends its output through the pipe
  // and leaves by _exit, so that it neither returns into the test runner nor flushes buffers
  // copied from the parent.
  for (const auto& k : cases) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(out[0]);
      if (k.limitAddressSpace && kAddressSanitizer) {
        // The sanitizer's shadow memory does not fit a 1 GB address space:
        // the same budget, set by hand.
        setMemoryLimitBytes(1000000000);
      } else if (k.limitAddressSpace) {
        const rlimit limit{1000000000, 1000000000};
        ::setrlimit(RLIMIT_AS, &limit);
      }
      const TRun r = runCommand(k.command, k.args);
      const std::string said = r.all();
      (void)!::write(out[1], said.data(), said.size());
      ::_exit(r.status);
    }
    ::close(out[1]);
    std::string said;
    char buffer[4096];
    // The read ends once every writing end is closed, so the parent has to close its own first.
    // Reading before waitpid keeps a child with much to say from blocking on a full pipe.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << k.args[0];
    EXPECT_NE(WEXITSTATUS(status), 0) << said;
    // The text stops before the limit itself, which differs between the cases.
    EXPECT_THAT(said, HasSubstr("(65536 FIDs of 1024 points) needs 1.61 GB of memory, more than the ")) << k.args[0];
  }
  EXPECT_FALSE(fs::exists(dir / "out.sm2d"));
}
