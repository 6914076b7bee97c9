// mirvale peaks, integrate and export on a spectrum of the system's own
// whose lines are known: what they print, the CSV headers scripts read and
// the refusals. (The numbers themselves are checked against closed forms
// with the processing library's tests.)
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <complex>
#include <sstream>

#include "../common/scratchFolder.h"
#include "commandRun.h"
#include "commands.h"
#include "common/textFile.h"
#include "data/FIDUnit.h"
#include "data/dataFiles.h"

using namespace mirvale;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The numbers of a CSV line.
std::vector<double> fields(const std::string& line) {
  std::vector<double> out;
  std::istringstream in(line);
  for (std::string f; std::getline(in, f, ',');) out.push_back(std::stod(f));
  return out;
}

// A spectrum of 4096 points, 10 kHz wide at 400 MHz with 0 ppm at the
// carrier: lines at +1000 Hz (2.5 ppm, height 1) and -2000 Hz (-5 ppm,
// height 0.5), each 4 points (9.766 Hz) wide; and the time signal the same
// points are.
class SpectrumCommands : public test::TScratchFolderTest {
 protected:
  SpectrumCommands() : TScratchFolderTest("mirvale_spectrum_cli") {}
  void SetUp() override {
    TScratchFolderTest::SetUp();
    for (const bool spectrum : {true, false}) {
      TFID_2D set(100, 4096);
      set.Setsf1(400);
      set.add();
      TFID& f = set.FID(0);
      f.domain = spectrum ? TDomain::dmFrequency : TDomain::dmTime;
      const double hzPerPoint = 1e6 / 100 / 4096;
      for (std::uint32_t k = 0; k < 4096; ++k) {
        std::complex<double> z;
        for (const auto& [hz, h] : {std::pair{1000.0, 1.0}, std::pair{-2000.0, 0.5}}) {
          z += h * 2.0 / std::complex<double>(2.0, -(k - (2048 - hz / hzPerPoint)));
        }
        f.real.sig[k] = z.real();
        f.imag.sig[k] = z.imag();
      }
      f.updateAbs();
      ASSERT_TRUE(saveProcessedData(set, path(spectrum ? "s.sm2p" : "t.sm2p"), false, false));
    }
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

TEST_F(SpectrumCommands, PeaksPrintsATableAndWritesCsv) {
  const TRun r = runCommand(peaksCommand, {path("s.sm2p"), "--csv", path("p.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string header, first, second, none;
  std::getline(lines, header);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, none));
  EXPECT_THAT(header, HasSubstr("ppm"));
  EXPECT_THAT(first, StartsWith("       2.5         1000             1       9.766"));
  EXPECT_THAT(second, StartsWith("        -5        -2000           0.5       9.766"));
  const auto csv = readTextLines(path("p.csv"));
  ASSERT_TRUE(csv);
  ASSERT_EQ(csv->size(), 3u);
  EXPECT_EQ((*csv)[0], "ppm,hz,height,width_hz");
  const std::vector<double> peak = fields((*csv)[1]);
  ASSERT_EQ(peak.size(), 4u);
  EXPECT_NEAR(peak[0], 2.5, 1e-6);
  EXPECT_NEAR(peak[1], 1000, 1e-3);
  EXPECT_NEAR(peak[2], 1, 1e-5);
  EXPECT_NEAR(peak[3], 9.766, 1e-3);
  // Above the first line's height only the first is left.
  const TRun high = runCommand(peaksCommand, {path("s.sm2p"), "--threshold", "0.6"});
  EXPECT_EQ(std::count(high.out.begin(), high.out.end(), '\n'), 2);
}

TEST_F(SpectrumCommands, IntegratePrintsRegionsInPpmOrHz) {
  const TRun r = runCommand(integrateCommand,
                            {path("s.sm2p"), "--region", "2:3", "--region", "-1800Hz:-2200Hz", "--csv", path("i.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto csv = readTextLines(path("i.csv"));
  ASSERT_TRUE(csv);
  ASSERT_EQ(csv->size(), 3u);
  EXPECT_EQ((*csv)[0], "from_ppm,to_ppm,integral,relative");
  const std::vector<double> first = fields((*csv)[1]), second = fields((*csv)[2]);
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_NEAR(first[0], 2, 1e-9);
  EXPECT_NEAR(first[1], 3, 1e-9);
  EXPECT_EQ(first[3], 1);
  // The second line, in a region as wide about it, holds half the area.
  EXPECT_NEAR(second[0], -4.5, 1e-9);
  EXPECT_NEAR(second[1], -5.5, 1e-9);
  EXPECT_NEAR(second[3], 0.5, 0.005);
}

TEST_F(SpectrumCommands, ExportWritesJcamp) {
  const TRun r = runCommand(exportCommand, {path("s.sm2p"), path("s.jdx")});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto jdx = readTextLines(path("s.jdx"));
  ASSERT_TRUE(jdx);
  EXPECT_EQ((*jdx)[0], "##TITLE= s.sm2p");
  EXPECT_EQ((*jdx)[1], "##JCAMP-DX= 5.01");
  const TRun fid = runCommand(exportCommand, {path("t.sm2p"), path("t.jdx")});
  ASSERT_EQ(fid.status, 0) << fid.err;
  EXPECT_THAT(fid.out, HasSubstr("FID 0 of 1"));
}

// Bad input is refused with the command's name, usage errors with 2.
TEST_F(SpectrumCommands, RefusalsNameTheProblem) {
  struct TCase {
    TCommand command;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const TCase cases[] = {
      {peaksCommand, {path("t.sm2p")}, 1, "mirvale peaks: FID 0 is a time signal; transform it first (--op fft)"},
      {peaksCommand, {path("s.sm2p"), "--threshold", "2"}, 2, "--threshold takes a fraction, 0 to 1"},
      {peaksCommand, {path("s.sm2p"), "--fid", "1"}, 2, "there is no FID 1"},
      {integrateCommand, {path("s.sm2p")}, 2, "give at least one --region FROM:TO"},
      {integrateCommand, {path("s.sm2p"), "--region", "3"}, 2, "--region takes FROM:TO"},
      {integrateCommand, {path("s.sm2p"), "--region", "3:x"}, 2, "\"x\" is not a number"},
      {exportCommand, {path("s.sm2p")}, 2, "OUT.jdx is needed"},
      {exportCommand, {path("missing.sm2p"), path("m.jdx")}, 2, "cannot find"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.args.back());
    const TRun r = runCommand(c.command, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message));
  }
}

}  // namespace
