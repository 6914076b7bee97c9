// The ".sm2p"/".sm2d" pair and the companion files of the data writer.
#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "common/folderLock.h"
#include "common/textFile.h"
#include "data/dataFiles.h"
#include "dataFileFixture.h"

using namespace mirvale;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Two FIDs of two points with values that are exact in 32 bits.
void fillSmall(TFID_2D& set) {
  // The indexes are FID, point, then real and imaginary. The set handed in must be empty and hold
  // at least two points a FID, since add() appends while FID(i) counts from 0.
  const double values[2][2][2] = {{{1.5, -2}, {0, 0.25}}, {{-3, 4}, {1024, -0.5}}};
  for (int i = 0; i < 2; ++i) {
    set.add();
    for (int k = 0; k < 2; ++k) {
      set.FID(i).real.sig[k] = values[i][k][0];
      set.FID(i).imag.sig[k] = values[i][k][1];
    }
    // The points go straight into the arrays, which leaves the magnitudes stale until this call.
    // CompanionFileContents expects them in the text files, such as 2.5 for (1.5, -2).
    set.FID(i).updateAbs();
  }
}

}  // namespace

// ---------------------------------------------------------------- ".sm2d"

TEST_F(DataFileTest, DataFileHoldsRealThenImaginaryAsLittleEndianFloats) {
  TFID_2D set(1, 4);
  for (int i = 0; i < 2; ++i) {
    set.add();
    for (int k = 0; k < 4; ++k) {
      // Each value tells its FID, point and channel: point 2 of FID 1 is 12 and -12.5. A swapped
      // channel or a wrong order therefore shows in the bytes.
      set.FID(i).real.sig[k] = 10 * i + k;
      set.FID(i).imag.sig[k] = -(10 * i + k) - 0.5;
    }
  }
  // The name carries the parameter file's extension, yet the points land in "two.sm2d": the writer
  // puts its own extension in place of the one given.
  ASSERT_TRUE(set.SaveToFile(path("two.sm2p")));
  EXPECT_EQ(bytesOf(path("two.sm2d")),
            floatsLE({0, -0.5f, 1, -1.5f, 2, -2.5f, 3, -3.5f, 10, -10.5f, 11, -11.5f, 12, -12.5f, 13, -13.5f}));
  // 2 FIDs of 4 points, each point two floats of 4 bytes, with no header before them.
  EXPECT_EQ(bytesOf(path("two.sm2d")).size(), 64u);
}

TEST_F(DataFileTest, PairRoundTripGivesThePointsIn32Bits) {
  TFID_2D saved(0.1f, 5);
  saved.Setsf1(100.4f);
  fillDistinct(saved, 3);
  ASSERT_TRUE(saveProcessedData(saved, path("p.sm2d"), false, false));
  // The numbers are the 32-bit values shown with 15 significant digits, so 0.1f appears as
  // 0.100000001490116. That is enough to give the same float when read back, as the checks on dw
  // and sf1 below need.
  EXPECT_EQ(bytesOf(path("p.sm2p")), "point=5\r\ndw=0.100000001490116\r\nsf1=100.400001525879\r\n");

  TFID_2D read(0, 0);
  // The parameters have to be read first: the data file holds bare floats, and its reader cuts
  // them into FIDs by the point count stored in the set, which is still 0 here.
  ASSERT_TRUE(read.Readsm2pFile(path("p.sm2d")));
  ASSERT_TRUE(read.Readsm2dFile(path("p.sm2d")));
  EXPECT_EQ(read.fileName, path("p.sm2d"));
  EXPECT_EQ(read.al(), 5u);
  EXPECT_EQ(read.dw(), 0.1f);
  EXPECT_EQ(read.sf1(), 100.4f);
  ASSERT_EQ(read.length_2D(), 3u);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const TFID& a = saved.FID(i);
    const TFID& b = read.FID(i);
    EXPECT_EQ(b.DW(), 0.1f);
    EXPECT_EQ(b.AL(), 5u);
    for (std::uint32_t k = 0; k < 5; ++k) {
      const float re = static_cast<float>(a.real.sig[k]);
      const float im = static_cast<float>(a.imag.sig[k]);
      EXPECT_EQ(b.real.sig[k], re);
      EXPECT_EQ(b.imag.sig[k], im);
      // The reader works out the magnitude in 64 bits from the rounded 32-bit parts. It can differ
      // in the last digits from the magnitude of the saved set, so the expected value is built
      // from re and im.
      EXPECT_EQ(b.abs.sig[k], std::sqrt(double(re) * re + double(im) * im));
    }
  }
}

TEST_F(DataFileTest, ASavedSpectrumComesBackAsASpectrum) {
  // One spectrum among time signals marks the whole pair.
  TFID_2D saved(2, 4);
  fillDistinct(saved, 2);
  saved.FID(1).domain = TDomain::dmFrequency;
  ASSERT_TRUE(saveProcessedData(saved, path("s.sm2p"), false, false));
  EXPECT_EQ(bytesOf(path("s.sm2p")), "point=4\r\ndw=2\r\nsf1=0\r\ndomain=frequency\r\n");
  TFID_2D read(0, 0);
  ASSERT_TRUE(read.Readsm2pFile(path("s.sm2p")));
  ASSERT_TRUE(read.Readsm2dFile(path("s.sm2p")));
  ASSERT_EQ(read.length_2D(), 2u);
  EXPECT_EQ(read.FID(0).domain, TDomain::dmFrequency);
  EXPECT_EQ(read.FID(1).domain, TDomain::dmFrequency);

  // The next pair read without the key holds time signals again.
  writeBytes(path("t.sm2p"), "Point = 4\r\n");
  // 32 bytes are one FID: 4 points of two 4-byte floats.
  writeBytes(path("t.sm2d"), std::string(32, '\0'));
  ASSERT_TRUE(read.Readsm2pFile(path("t.sm2p")));
  ASSERT_TRUE(read.Readsm2dFile(path("t.sm2p")));
  // The set already held two spectra and the reader appends, so the new FID has index 2. A domain
  // left over from the pair before would show here as dmFrequency.
  EXPECT_EQ(read.FID(2).domain, TDomain::dmTime);

  // The key is read as the others are, whatever its case and spacing.
  for (const auto& [text, ok] : {std::pair{"domain = Time\r\n", true}, std::pair{"domain=spectrum\r\n", false}}) {
    // The first line sets the opposite domain, so dmTime can only come from the second line: a
    // later key wins over an earlier one. Without it, a reader that skipped "domain = Time" could
    // pass on its default.
    writeBytes(path("d.sm2p"), std::string("domain=frequency\r\n") + text);
    const TFileStatus s = read.Readsm2pFile(path("d.sm2p"));
    EXPECT_EQ(s.ok, ok) << text;
    if (s.ok) {
      EXPECT_EQ(read.fileDomain, TDomain::dmTime);
    } else {
      EXPECT_THAT(s.message, HasSubstr("\"spectrum\" is not a domain"));
    }
  }
}

TEST_F(DataFileTest, ReaderTakesWholeFIDsOnly) {
  // At 4 points a FID takes 32 bytes, so 70 bytes are two FIDs with 6 left over, and 31 bytes fall
  // one short of the first. A remainder is only a warning when at least one whole FID was read;
  // otherwise the read fails.
  struct Case {
    std::size_t bytes;
    bool ok;
    std::uint32_t fids;
    bool warning;
  } cases[] = {
      {64, true, 2, false},  // exactly 2 FIDs of 4 points
      {70, true, 2, true},   // a partial FID at the end is ignored, and said so
      {32, true, 1, false},
      {31, false, 0, false},  // less than one FID
      {0, false, 0, false},
  };
  for (const auto& c : cases) {
    writeBytes(path("d.sm2p"), "point=4\r\ndw=2\r\nsf1=50\r\n");
    writeBytes(path("d.sm2d"), std::string(c.bytes, '\0'));
    // A fresh set for each case, because the reader appends and the FID count would otherwise
    // include those of the cases before.
    TFID_2D set(0, 0);
    ASSERT_TRUE(set.Readsm2pFile(path("d.sm2p")));
    const TFileStatus s = set.Readsm2dFile(path("d.sm2p"));
    EXPECT_EQ(s.ok, c.ok) << c.bytes;
    EXPECT_EQ(set.length_2D(), c.fids) << c.bytes;
    EXPECT_EQ(!s.warning.empty(), c.warning) << c.bytes;
    if (!s.ok) {
      EXPECT_THAT(s.message, HasSubstr(path("d.sm2d"))) << c.bytes;
    }
    if (c.warning) {
      EXPECT_THAT(s.warning, HasSubstr("6 bytes")) << c.bytes;
    }
  }
}

TEST_F(DataFileTest, DataReaderNeedsAPointCountAndAnExistingFile) {
  writeBytes(path("z.sm2d"), std::string(64, '\0'));
  // With no points a FID has no size, so the file cannot be divided into FIDs. The message has to
  // name the point count, as the file itself is there and readable.
  TFID_2D noPoints(1, 0);
  const TFileStatus s = noPoints.Readsm2dFile(path("z.sm2d"));
  EXPECT_FALSE(s.ok);
  EXPECT_THAT(s.message, HasSubstr("al is 0"));

  // A point count far beyond the file gives no FID, and allocates none.
  TFID_2D huge(1, 4000000000u);
  // At 8 bytes a point, one FID would need 32,000,000,000 bytes against the 64 in the file. The
  // size has to be compared before a FID is added, or the test itself would run out of memory.
  EXPECT_FALSE(huge.Readsm2dFile(path("z.sm2d")).ok);
  EXPECT_EQ(huge.length_2D(), 0u);

  TFID_2D set(1, 4);
  const TFileStatus missing = set.Readsm2dFile(path("none.sm2d"));
  EXPECT_FALSE(missing.ok);
  EXPECT_THAT(missing.message, HasSubstr(path("none.sm2d")));
  EXPECT_THAT(missing.message, HasSubstr("No such file"));
}

TEST_F(DataFileTest, DataReaderDrivesTheProgressBarAndAppends) {
  writeBytes(path("g.sm2d"), floatsLE({1, 2, 3, 4, 5, 6, 7, 8}));
  TFID_2D set(3, 2);
  // One FID is there beforehand, so the two from the file become FIDs 1 and 2.
  set.add();
  TRecordingProgress progress;
  ASSERT_TRUE(set.Readsm2dFile(path("g.sm2d"), progress));
  // The bar counts the FIDs in the file, not those in the set: a maximum of 2 although the set
  // ends with 3. Positions start at 0 here, and the bar is hidden again at the end.
  EXPECT_THAT(progress.calls, ElementsAre("max 2", "show", "pos 0", "pos 1", "hide"));
  ASSERT_EQ(set.length_2D(), 3u);
  EXPECT_EQ(set.FID(2).real.sig[1], 7);
  EXPECT_EQ(set.FID(2).imag.sig[1], 8);
  EXPECT_EQ(set.FID(2).DW(), 3);
  EXPECT_EQ(set.FID(1).abs.sig[0], std::sqrt(5.0));
}

// ---------------------------------------------------------------- ".sm2p"

TEST_F(DataFileTest, ParameterFileKeysAndTheirValues) {
  // The values 7, 1 and 9 are what the set holds before the read, so finding them afterwards means
  // the key was not taken. In the case with "dw=1,5", al becomes 16 but sf1 stays 9: reading stops
  // at the first bad line and what came before it is kept.
  struct Case {
    const char* what;
    const char* text;
    bool ok;
    std::uint32_t al;
    float dw;
    float sf1;
    const char* inMessage;
  } cases[] = {
      {"capital P and spaces", "Point = 512\r\n", true, 512, 7, 9, ""},
      {"all three, tabs and LF ends", "\tpoint=8\ndw= 0.5\nSF1=300.25 \n", true, 8, 0.5f, 300.25f, ""},
      {"a key present twice takes its last value", "point=4\r\npoint=16\r\n", true, 16, 7, 9, ""},
      {"variable and array lines are not keys",
       "point=4\r\ndw=2\r\nsf1=100.00\r\n\r\nVariables:\r\nDW (Dwell time) = 30u\r\nPOINT () = 5\r\n\r\n"
       "Array(s):\r\nDW: 2 values ( 1 2 )\r\n",
       true, 4, 2, 100, ""},
      {"point not a whole number", "point=12.5\r\n", false, 1, 7, 9, "\"12.5\""},
      {"point not positive", "point=0\r\n", false, 1, 7, 9, "\"0\""},
      {"point negative", "point=-4\r\n", false, 1, 7, 9, "\"-4\""},
      {"point beyond 32 bits", "point=4294967296\r\n", false, 1, 7, 9, "too many"},
      {"dw not a number keeps what was read before it", "point=16\r\ndw=1,5\r\nsf1=3\r\n", false, 16, 7, 9,
       "line 2"},
      {"sf1 empty", "sf1=\r\n", false, 1, 7, 9, "line 1"},
  };
  for (const auto& c : cases) {
    writeBytes(path("k.sm2p"), c.text);
    TFID_2D set(7, 1);
    set.Setsf1(9);
    // The data file's name is given on purpose: the reader turns it into the ".sm2p" name, and
    // that is the name expected in the result.
    const TFileStatus s = set.Readsm2pFile(path("k.sm2d"));
    expectParametersRead(s, set, c.ok, c.al, c.dw, c.sf1, path("k.sm2p"), c.what);
    if (!c.ok) {
      EXPECT_THAT(s.message, HasSubstr(c.inMessage)) << c.what;
    }
  }
}

TEST_F(DataFileTest, ParameterReaderChangesOnlyTheStoredValues) {
  writeBytes(path("r.sm2p"), "point=8\r\ndw=2\r\n");
  TFID_2D set(1, 4);
  set.add();
  set.FID(0).SetDW(1);
  ASSERT_TRUE(set.Readsm2pFile(path("r")));
  EXPECT_EQ(set.fileName, path("r"));
  EXPECT_EQ(set.al(), 8u);
  // New parameters apply to FIDs added later. The FID already there keeps its 4 points and its
  // dwell time, so its length may differ from al() of the set.
  EXPECT_EQ(set.FID(0).AL(), 4u);
  EXPECT_EQ(set.FID(0).DW(), 1);

  TFID_2D other(1, 4);
  other.fileName = "before";
  const TFileStatus s = other.Readsm2pFile(path("missing.sm2p"));
  EXPECT_FALSE(s.ok);
  EXPECT_THAT(s.message, HasSubstr(path("missing.sm2p")));
  // The name is taken over only when the file could be read, so a failed open leaves the set tied
  // to its earlier file.
  EXPECT_EQ(other.fileName, "before");
}

// -------------------------------------------------------- companion files

TEST_F(DataFileTest, CompanionFilesFollowTheSaveMode) {
  // The channel files ".bre" and ".bim" depend on the flag alone, the text file ".dat" on smBoth
  // alone, and ".real", ".imag" and ".abs" need both. The modes smAsci and smAbs add no text file
  // here.
  struct Case {
    TsaveMode mode;
    bool separate;
    std::vector<std::string> written;
  } cases[] = {
      {TsaveMode::smBinary, false, {".sm2d"}},
      {TsaveMode::smBoth, false, {".sm2d", ".dat"}},
      {TsaveMode::smBinary, true, {".bre", ".bim", ".sm2d"}},
      {TsaveMode::smBoth, true, {".bre", ".bim", ".sm2d", ".dat", ".real", ".imag", ".abs"}},
      {TsaveMode::smAsci, true, {".bre", ".bim", ".sm2d"}},
      {TsaveMode::smAbs, false, {".sm2d"}},
  };
  const std::vector<std::string> all = {".bre", ".bim", ".sm2d", ".dat", ".real", ".imag", ".abs", ".sm2p"};
  int n = 0;
  for (const auto& c : cases) {
    TFID_2D set(1, 2);
    fillSmall(set);
    set.saveMode = c.mode;
    set.saveReImSeparately = c.separate;
    // Each case gets its own base name; otherwise files of an earlier case would be found where
    // none is expected.
    const std::string base = path("c" + std::to_string(n++));
    ASSERT_TRUE(set.SaveToFile(base + ".sm2p"));
    for (const auto& ext : all) {
      // Absence is checked as well as presence. ".sm2p" is in the list but in no case, since
      // SaveToFile leaves the parameter file to its caller.
      const bool expected = std::find(c.written.begin(), c.written.end(), ext) != c.written.end();
      EXPECT_EQ(exists(base + ext), expected) << base << ext;
    }
  }
}

TEST_F(DataFileTest, CompanionFileContents) {
  TFID_2D set(1, 2);
  fillSmall(set);
  set.saveMode = TsaveMode::smBoth;
  set.saveReImSeparately = true;
  ASSERT_TRUE(set.SaveToFile(path("t.sm2d")));
  EXPECT_EQ(bytesOf(path("t.bre")), floatsLE({1.5f, 0, -3, 1024}));
  EXPECT_EQ(bytesOf(path("t.bim")), floatsLE({-2, 0.25f, 4, -0.5f}));
  // One line a point, with real, imaginary and magnitude, and no break between FIDs. The last
  // magnitude is the root of 1048576.25, cut to 15 digits.
  EXPECT_EQ(bytesOf(path("t.dat")),
            "1.5   -2   2.5\r\n0   0.25   0.25\r\n-3   4   5\r\n1024   -0.5   1024.00012207031\r\n");
  // Here a line is a whole FID, and two spaces follow each value, the last one too.
  EXPECT_EQ(bytesOf(path("t.real")), "1.5  0  \r\n-3  1024  \r\n");
  EXPECT_EQ(bytesOf(path("t.imag")), "-2  0.25  \r\n4  -0.5  \r\n");
  EXPECT_EQ(bytesOf(path("t.abs")), "2.5  0.25  \r\n5  1024.00012207031  \r\n");
}

TEST_F(DataFileTest, TextFilesShowTheFull64BitValues) {
  TFID_2D set(1, 1);
  set.add();
  set.FID(0).real.sig[0] = 0.1;
  set.FID(0).imag.sig[0] = 1.5e-6;
  set.FID(0).updateAbs();
  set.saveMode = TsaveMode::smBoth;
  ASSERT_TRUE(set.SaveToFile(path("f.sm2d")));
  // A value that had passed through 32 bits would read 0.100000001490116 instead of 0.1. The
  // magnitude is the root of 0.01 + 2.25e-12, so the tiny imaginary part still shows in its last
  // digits.
  EXPECT_EQ(bytesOf(path("f.dat")), "0.1   1.5E-6   0.10000000001125\r\n");
}

TEST_F(DataFileTest, FailedWriteIsReportedWithTheFileName) {
  TFID_2D set(1, 2);
  fillSmall(set);
  set.saveReImSeparately = true;
  // A folder where the data file should go: the rename onto it fails.
  std::filesystem::create_directories(path("busy.sm2d"));
  const TFileStatus s = set.SaveToFile(path("busy.sm2p"));
  EXPECT_FALSE(s.ok);
  EXPECT_THAT(s.message, HasSubstr(path("busy.sm2d")));

  // A save that fails part way leaves the previous data file as it was.
  writeBytes(path("old.sm2d"), "previous");
  // With separate channels ".bre" and ".bim" are written ahead of the data file, so a folder in
  // the place of ".bim" stops the save after it has begun.
  std::filesystem::create_directories(path("old.bim"));
  const TFileStatus partWay = set.SaveToFile(path("old.sm2d"));
  EXPECT_FALSE(partWay.ok);
  EXPECT_THAT(partWay.message, HasSubstr(path("old.bim")));
  EXPECT_EQ(bytesOf(path("old.sm2d")), "previous");

  const TFileStatus noFolder = set.SaveToFile(path("no/such/folder/x.sm2d"));
  EXPECT_FALSE(noFolder.ok);
  // The first file in the writing order is the one reported.
  EXPECT_THAT(noFolder.message, HasSubstr("x.bre"));
}

TEST_F(DataFileTest, SavingAgainReplacesThePreviousFiles) {
  TFID_2D big(1, 4);
  fillDistinct(big, 3);
  ASSERT_TRUE(big.SaveToFile(path("s.sm2d")));
  TFID_2D small(1, 2);
  fillSmall(small);
  ASSERT_TRUE(small.SaveToFile(path("s.sm2d")));
  // The first save wrote 3 × 4 × 8 = 96 bytes and the second needs 2 × 2 × 8 = 32, so any tail of
  // the old file would show in the size.
  EXPECT_EQ(bytesOf(path("s.sm2d")).size(), 32u);
  // Nothing but the data file is left in the folder: no temporary files.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// ---------------------------------------------------------------- big sets

// Big enough that the writer and the reader share the FIDs out over
// threads and work in batches: the bytes and the points must still come in
// the order of the FIDs, and a file cut inside a FID keeps the whole ones.
TEST_F(DataFileTest, BigPairKeepsTheOrderOfItsFIDs) {
  const std::uint32_t fids = 301, points = 4096;
  TFID_2D saved(2, points);
  std::string expected;
  for (std::uint32_t j = 0; j < fids; ++j) {
    saved.add();
    TFID& f = saved.FID(j);
    for (std::uint32_t k = 0; k < points; ++k) {
      // k / 8192 stays below 0.5, so the real parts of two FIDs do not overlap and a misplaced
      // point is recognised. They are also exact in 32 bits, while the imaginary parts are
      // rounded.
      f.real.sig[k] = j + k / 8192.0;
      f.imag.sig[k] = -static_cast<double>(j) - 0.1 * k;
    }
    f.updateAbs();
    for (std::uint32_t k = 0; k < points; ++k) {
      expected += floatsLE({static_cast<float>(f.real.sig[k]), static_cast<float>(f.imag.sig[k])});
    }
  }
  ASSERT_TRUE(saveProcessedData(saved, path("big.sm2d"), false, false));
  ASSERT_EQ(bytesOf(path("big.sm2d")), expected);

  // Cuts off one whole FID of 32768 bytes and 12 bytes of the one before. 299 whole FIDs remain,
  // followed by 32756 bytes of the next.
  writeBytes(path("cut.sm2d"), expected.substr(0, expected.size() - 8 * points - 12));
  // The point count is given here because no parameter file is read for the cut copy.
  TFID_2D read(2, points);
  const TFileStatus status = read.Readsm2dFile(path("cut.sm2d"));
  ASSERT_TRUE(status) << status.message;
  EXPECT_THAT(status.warning, HasSubstr("ends with " + std::to_string(8 * points - 12) + " bytes of an incomplete FID"));
  ASSERT_EQ(read.length_2D(), fids - 2);
  for (std::uint32_t j = 0; j < read.length_2D(); ++j) {
    const TFID& f = read.FID(j);
    ASSERT_EQ(f.AL(), points);
    EXPECT_EQ(f.DW(), 2.0f);
    for (std::uint32_t k : {0u, 1u, points - 1}) {
      ASSERT_EQ(f.real.sig[k], static_cast<float>(saved.FID(j).real.sig[k])) << j << " " << k;
      ASSERT_EQ(f.imag.sig[k], static_cast<float>(saved.FID(j).imag.sig[k])) << j << " " << k;
      ASSERT_EQ(f.abs.sig[k], std::sqrt(f.real.sig[k] * f.real.sig[k] + f.imag.sig[k] * f.imag.sig[k]));
    }
  }
}

// ---------------------------------------------------------------- stopped saves

namespace {

// Asks the writer to stop once it has told position `stopAt`.
class TStoppingProgress : public TRecordingProgress {
 public:
  explicit TStoppingProgress(std::uint32_t stopAt) : FStopAt(stopAt) {}
  void setPosition(std::uint32_t k) override {
    // Noted before the call is recorded, so the next stopRequested() already sees this position.
    FAt = k;
    TRecordingProgress::setPosition(k);
  }
  // The answer stays yes for later positions too, so a writer that asks less often than it reports
  // is still stopped.
  bool stopRequested() const override { return FAt >= FStopAt; }

 private:
  // FAt begins at 0, so a stopAt of 0 would ask for the stop before any position was told.
  std::uint32_t FStopAt, FAt = 0;
};

}  // namespace

// A pair with its text and channel files saved as one set tells every FID
// of every file (3 FIDs in 7 files), and one asked to stop, in any of its
// files or after the last, fails and leaves the old files and nothing else.
TEST_F(DataFileTest, ASaveAskedToStopKeepsTheOldPair) {
  TFID_2D old(1, 4), other(1, 4);
  fillDistinct(old, 3);
  fillDistinct(other, 3);
  // The sets must differ, or a file replaced by mistake would hold the same bytes and the
  // comparison below would miss it.
  for (std::uint32_t j = 0; j < 3; ++j) other.FID(j).real.sig[0] += 1;
  const std::string fn = path("p.sm2p");
  TRecordingProgress whole;
  ASSERT_TRUE(saveProcessedDataSet(old, fn, true, true, false, &whole));
  // One call for the maximum and 21 for the positions. Unlike the reader's, these count finished
  // FIDs from 1, and the bar is neither shown nor hidden by this save.
  ASSERT_EQ(whole.calls.size(), 22u);
  EXPECT_EQ(whole.calls.front(), "max 21");
  EXPECT_EQ(whole.calls.back(), "pos 21");
  // Names and contents together, so a changed, lost or left-over file makes the maps differ. The
  // folder's lock file is skipped, as it is no part of the saved set.
  std::map<std::string, std::string> before;
  for (const auto& e : std::filesystem::directory_iterator(folder()))
    if (e.path().filename() != kFolderLockName) before[e.path().filename().string()] = bytesOf(e.path().string());
  // The seven files with points and the parameter file.
  ASSERT_EQ(before.size(), 8u);
  // In ".bre", ".sm2d", ".dat", ".abs", and once every file is written.
  for (const std::uint32_t stopAt : {1u, 8u, 10u, 20u, 21u}) {
    SCOPED_TRACE(stopAt);
    TStoppingProgress stopping(stopAt);
    const TFileStatus status = saveProcessedDataSet(other, fn, true, true, false, &stopping);
    EXPECT_FALSE(status);
    EXPECT_EQ(status.message, "The save was cancelled.");
    // No position follows the one that asked for the stop, so the writer has to ask after each FID
    // and not just between files.
    EXPECT_EQ(stopping.calls.back(), "pos " + std::to_string(stopAt));
    std::map<std::string, std::string> now;
    for (const auto& e : std::filesystem::directory_iterator(folder()))
      if (e.path().filename() != kFolderLockName) now[e.path().filename().string()] = bytesOf(e.path().string());
    EXPECT_EQ(now, before);
  }
}
