// The file commands of the data-process page, without the window.
#include "data/dataPageCommands.h"
#include "data/plotView.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>

#include "data/dataFiles.h"
#include "dataFileFixture.h"

using namespace mirvale;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Writes a processed-data pair of `count` FIDs of `al` points.
void writePair(const std::string& fn, std::uint32_t al, std::uint32_t count, float dw, float sf1) {
  // The constructor takes just the dwell time and point count, so sf1 is set separately.
  TFID_2D set(dw, al);
  set.Setsf1(sf1);
  fillDistinct(set, count);
  // A failed ASSERT leaves this helper but not the calling test, which then goes on without the
  // pair and fails at its own read.
  ASSERT_TRUE(saveProcessedData(set, fn, false, false));
}

}  // namespace

TEST(DisplayRange, ComesInsideTheNewPointCount) {
  // xini and xfin are the range shown while the set had oldAl points; the expected pair is what
  // remains after fitting it to newAl points. Going from 1000 to 512 points cuts 900 to 511 and
  // keeps 10, while a larger set does not widen the range: 5 to 50 stays as it is among 200
  // points.
  struct Case {
    std::uint32_t oldAl, xini, xfin, newAl;
    std::uint32_t expectedXini, expectedXfin;
  } cases[] = {
      {1000, 10, 900, 512, 10, 511},
      {100, 5, 50, 200, 5, 50},
      // The whole range beyond the new end: xini moves back, and xfin with it.
      {1000, 500, 900, 100, 98, 99},
      {1000, 0, 999, 2, 0, 1},
  };
  for (const auto& c : cases) {
    TPlotView view;
    // The range is opened to the whole old set first, so both setters narrow it from known ends.
    view.showAll(c.oldAl);
    view.setXfin(c.xfin, c.oldAl);
    view.setXini(c.xini, c.oldAl);
    const TFID_2D set(1, c.newAl);
    // For 500 to 900 in a set of 100 points, xfin comes down to 99 and xini to 98, so xini stays
    // below xfin and the range never shrinks to nothing.
    view.fitTo(set);
    EXPECT_EQ(view.xini, c.expectedXini) << c.oldAl << " -> " << c.newAl;
    EXPECT_EQ(view.xfin, c.expectedXfin) << c.oldAl << " -> " << c.newAl;
    // xRange is the distance between the ends, not a count of points: 10 to 511 gives 501.
    EXPECT_EQ(view.xRange(), static_cast<std::int32_t>(c.expectedXfin - c.expectedXini));
  }
  // A view that has shown nothing yet opens to the last point of the set, 16 - 1 = 15.
  TPlotView zero;
  zero.fitTo(TFID_2D(1, 16));
  EXPECT_EQ(zero.xfin, 15u);
}

TEST_F(DataFileTest, ReadFIDFromFileReplacesTheSet) {
  writePair(path("a.sm2p"), 8, 3, 2, 300);
  // Point count, FID count and dwell time all differ from those in the file, so anything left of
  // the old set would show.
  TFID_2D procData(1, 1000);
  fillDistinct(procData, 2);
  TRecordingProgress progress;
  // The pair was saved under its .sm2p name and is opened by the .sm2d one; fileName then keeps
  // the name given here.
  ASSERT_TRUE(readFIDFromFile(procData, path("a.sm2d"), &progress));
  EXPECT_EQ(procData.al(), 8u);
  EXPECT_EQ(procData.dw(), 2.0f);
  EXPECT_EQ(procData.sf1(), 300.0f);
  EXPECT_EQ(procData.fileName, path("a.sm2d"));
  ASSERT_EQ(procData.length_2D(), 3u);
  EXPECT_EQ(procData.FID(2).AL(), 8u);
  // The last point of the third FID is 100 * 2 + 7 + 0.1, narrowed to the 32 bits kept in the
  // file.
  EXPECT_EQ(procData.FID(2).real.sig[7], static_cast<float>(207.1));
  EXPECT_FALSE(procData.busy);
  // The maximum is set before the bar is shown, the position counts FIDs from 0, and hiding comes
  // last.
  EXPECT_THAT(progress.calls, ElementsAre("max 3", "show", "pos 0", "pos 1", "pos 2", "hide"));
}

TEST_F(DataFileTest, ReadFIDFromABadPairLeavesTheSetAsItWas) {
  // These parameters read without trouble and only the data file is absent, so a reader that
  // applied them too early would leave al at 16.
  writeBytes(path("nodata.sm2p"), "point=16\r\n");
  writeBytes(path("bad.sm2p"), "point=16\r\ndw=x\r\n");
  // 1024 bytes make eight FIDs of 16 points at 8 bytes each, so the dwell time "x" is the only
  // reason for this pair to fail.
  writeBytes(path("bad.sm2d"), std::string(1024, '\0'));
  for (const char* name : {"nodata.sm2d", "bad.sm2p", "none.sm2p"}) {
    TFID_2D procData(1, 4);
    fillDistinct(procData, 2);
    procData.fileName = "old";
    const TFileStatus s = readFIDFromFile(procData, path(name));
    EXPECT_FALSE(s.ok) << name;
    EXPECT_FALSE(s.message.empty()) << name;
    EXPECT_EQ(procData.al(), 4u) << name;
    EXPECT_EQ(procData.dw(), 1.0f) << name;
    EXPECT_EQ(procData.length_2D(), 2u) << name;
    EXPECT_EQ(procData.fileName, "old") << name;
    EXPECT_FALSE(procData.busy) << name;
  }
}

// A reader asked to stop (a read off the main thread cancelled) ends at
// its next FID with a failure, and procData stays as it was: a pair, a
// Bruker and a Vnmr set.
TEST_F(DataFileTest, AReadAskedToStopFailsAndLeavesTheSetAsItWas) {
  class TStopping : public TRecordingProgress {
   public:
    // The request becomes true once the reader has reported its first position. The bar is
    // therefore already showing when the stop takes effect, yet no FID counts as read.
    bool stopRequested() const override { return std::count(calls.begin(), calls.end(), "pos 0") > 0; }
  };
  writePair(path("a.sm2p"), 8, 3, 2, 300);
  const std::string real = std::string(MIRVALE_TESTDATA_DIR) + "/real/";
  const struct {
    std::string path;
    const char* stopped;
  } cases[] = {{path("a.sm2p"), "reading stopped after 0 of 3 FIDs: the reading was cancelled"},
               {real + "bruker/coffee-2d/ser", "reading stopped after 0 of 40 FIDs: the reading was cancelled"},
               {real + "vnmr/proton/fid", "reading stopped after 0 of 1 FIDs: the reading was cancelled"}};
  for (const auto& c : cases) {
    TFID_2D procData(1, 4);
    fillDistinct(procData, 2);
    procData.fileName = "old";
    TStopping progress;
    // One call serves the three formats, picking the reader from the path.
    const TFileStatus s = readDataSetFile(procData, c.path, &progress);
    EXPECT_FALSE(s.ok) << c.path;
    EXPECT_THAT(s.message, HasSubstr(c.stopped)) << c.path;
    // The bar has to be hidden on the way out of a failed read too, or it would stay on screen.
    EXPECT_EQ(progress.calls.back(), "hide") << c.path;
    EXPECT_EQ(procData.al(), 4u) << c.path;
    EXPECT_EQ(procData.length_2D(), 2u) << c.path;
    EXPECT_EQ(procData.fileName, "old") << c.path;
  }
}

TEST_F(DataFileTest, AppendFIDNeedsTheSameAL) {
  // Dwell time and sf1 differ in each file, so the set's values tell which file was read into it
  // last.
  writePair(path("a.sm2p"), 4, 2, 1, 100);
  writePair(path("b.sm2p"), 4, 1, 2, 200);
  writePair(path("c.sm2p"), 8, 1, 3, 300);
  TFID_2D procData(0, 0);
  ASSERT_TRUE(readFIDFromFile(procData, path("a.sm2p")));

  ASSERT_TRUE(appendFID(procData, path("b.sm2d")));
  ASSERT_EQ(procData.length_2D(), 3u);
  // The set's own parameters and file name follow the file appended last, while its earlier FIDs
  // are left alone.
  EXPECT_EQ(procData.dw(), 2.0f);
  EXPECT_EQ(procData.sf1(), 200.0f);
  EXPECT_EQ(procData.fileName, path("b.sm2d"));
  // The FIDs keep the dwell time they were read with.
  EXPECT_EQ(procData.FID(0).DW(), 1.0f);
  EXPECT_EQ(procData.FID(2).DW(), 2.0f);
  // FID 2 is the first FID of b.sm2p, so its second point is 0 + 1 + 0.1.
  EXPECT_EQ(procData.FID(2).real.sig[1], static_cast<float>(1.1));

  // The file has 8 points against the set's 4. The refusal has to come before anything is taken
  // over, as dw, sf1 and the name are still those of b.
  const TFileStatus refused = appendFID(procData, path("c.sm2p"));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "Cannot append data with different AL.");
  EXPECT_EQ(procData.al(), 4u);
  EXPECT_EQ(procData.dw(), 2.0f);
  EXPECT_EQ(procData.sf1(), 200.0f);
  EXPECT_EQ(procData.fileName, path("b.sm2d"));
  EXPECT_EQ(procData.length_2D(), 3u);

  EXPECT_FALSE(appendFID(procData, path("none.sm2p")).ok);
  EXPECT_EQ(procData.length_2D(), 3u);
  EXPECT_EQ(procData.fileName, path("b.sm2d"));

  TFID_2D empty(1, 4);
  // A set without FIDs has nothing to append to: the call succeeds but does nothing, even though
  // both have 4 points.
  ASSERT_TRUE(appendFID(empty, path("b.sm2p")));
  EXPECT_EQ(empty.length_2D(), 0u);
  EXPECT_EQ(empty.fileName, "");
}

TEST_F(DataFileTest, GetCurrentFIDHandsOnTheArrayOfTheRun) {
  TFID_2D acq(0.5f, 4);
  fillDistinct(acq, 2);
  // Two values for two FIDs: a saved pair keeps an array only while it fits the set, so another
  // count would lose it on the way.
  acq.array.variables = {{"TAU", "ms", true, {10, 30}}};
  auto procData = std::make_unique<TFID_2D>(1.0f, 64);
  ASSERT_TRUE(getCurrentFID(acq, procData, folder()));
  ASSERT_EQ(procData->array.variables.size(), 1u);
  EXPECT_EQ(procData->array.axisLabel(), "TAU (ms)");
  EXPECT_THAT(procData->array.variables[0].values, ElementsAre(10, 30));
}

TEST_F(DataFileTest, GetCurrentFIDPassesThroughTheTemporaryFile) {
  TFID_2D acq(0.5f, 4);
  acq.Setsf1(123.25f);
  fillDistinct(acq, 2);
  acq.saveMode = TsaveMode::smBoth;
  auto procData = std::make_unique<TFID_2D>(1.0f, 64);
  fillDistinct(*procData, 1);
  // The old name must be gone afterwards, since the set now holds acquisition data and does not
  // take the temporary file's name either.
  procData->fileName = "old.sm2p";
  std::string used;
  ASSERT_TRUE(getCurrentFID(acq, procData, folder(), &used));
  EXPECT_EQ(used, path("temporaryFID.sm2d"));
  // The acquisition set's own save mode adds its text file beside it.
  EXPECT_TRUE(exists(path("temporaryFID.dat")));
  EXPECT_EQ(procData->al(), 4u);
  EXPECT_EQ(procData->dw(), 0.5f);
  EXPECT_EQ(procData->sf1(), 123.25f);
  EXPECT_TRUE(procData->fileName.empty());
  ASSERT_EQ(procData->length_2D(), 2u);
  // The narrowed value shows that the data went through the 32-bit file instead of being copied in
  // memory.
  EXPECT_EQ(procData->FID(1).imag.sig[3], static_cast<float>(acq.FID(1).imag.sig[3]));
  EXPECT_EQ(procData->FID(1).DW(), 0.5f);

  TFID_2D noData(1, 4);
  TFID_2D* before = procData.get();
  // With no FIDs acquired yet the command succeeds without touching procData, so the user's
  // processed data is not replaced by an empty set.
  ASSERT_TRUE(getCurrentFID(noData, procData, folder()));
  EXPECT_EQ(procData.get(), before);
}

TEST_F(DataFileTest, GetCurrentFIDMakesItsFolderOrReportsWhyItCannot) {
  TFID_2D acq(1, 2);
  fillDistinct(acq, 1);
  std::unique_ptr<TFID_2D> procData;
  std::string used;
  // A cache folder that does not exist yet is made, for this user only.
  const std::string cache = path("cache/mirvaleNMR");
  const TFileStatus s = getCurrentFID(acq, procData, cache, &used);
  ASSERT_TRUE(s.ok) << s.message;
  // This folder was given without a closing slash, whereas folder() ends in one; the file name is
  // joined correctly to both.
  EXPECT_EQ(used, cache + "/temporaryFID.sm2d");
  // The mask keeps the nine permission bits and drops special ones, such as a group bit inherited
  // from the parent folder.
  EXPECT_EQ(std::filesystem::status(cache).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  ASSERT_TRUE(procData);
  EXPECT_EQ(procData->length_2D(), 1u);

  // A file standing where the folder should be: the command fails, naming
  // the file, and procData stays as it was.
  writeBytes(path("program"), "x");
  TFID_2D* before = procData.get();
  const TFileStatus refused = getCurrentFID(acq, procData, path("program"));
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(refused.message, HasSubstr("temporaryFID.sm2d"));
  EXPECT_EQ(procData.get(), before);
}

TEST_F(DataFileTest, ImportBrukerDataReadsTheFolderOfTheChosenFile) {
  // TD counts real and imaginary values together, so 4 means 2 points. The dwell time in
  // microseconds is 1000000 / 50000 = 20, and BYTORDA 1 means big-endian, which is why the words
  // below are written that way.
  writeBytes(path("acqus"), "##$TD= 4\n##$SW_h= 50000\n##$BF1= 400.2\n##$BYTORDA= 1\n");
  writeBytes(path("ser"), int32s({1, 2, 3, 4, 5, 6, 7, 8}, true));
  TFID_2D procData(1, 100);
  fillDistinct(procData, 1);
  // No pulseprogram file exists here; the chosen name only tells the folder, and fileName becomes
  // that folder's acqus.
  ASSERT_TRUE(importBrukerData(procData, path("pulseprogram")));
  EXPECT_EQ(procData.al(), 2u);
  EXPECT_EQ(procData.dw(), 20.0f);
  EXPECT_EQ(procData.sf1(), 400.2f);
  EXPECT_EQ(procData.fileName, path("acqus"));
  ASSERT_EQ(procData.length_2D(), 2u);
  // Eight words make two FIDs of two points, so the very last word is the imaginary part of the
  // last point.
  EXPECT_EQ(procData.FID(1).imag.sig[1], 8);

  // The real acqus (TD 1) is refused and the set stays as it was.
  writeBytes(path("acqus"), bytesOf(std::string(MIRVALE_TESTDATA_DIR) + "/bruker/acqus"));
  // One value is not even a complete real and imaginary pair. The ser file is still in place, so
  // the refusal comes from the parameters.
  const TFileStatus s = importBrukerData(procData, path("ser"));
  EXPECT_FALSE(s.ok);
  EXPECT_THAT(s.message, HasSubstr("TD"));
  EXPECT_EQ(procData.al(), 2u);
  EXPECT_EQ(procData.length_2D(), 2u);
}
