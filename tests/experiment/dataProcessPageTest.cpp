#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <unistd.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>

#include "../common/decayingSets.h"
#include "common/textFile.h"
#include "data/dataFiles.h"
#include "data/FIDPlot.h"
#include "experiment/dataProcessPage.h"
#include "processPageFixture.h"

using namespace mirvale;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// A folder with two pairs of 3 FIDs x 1000 points, decaying cosines of two
// amplitudes.
class DataProcessPage : public test::TScratchFolderTest {
 protected:
  DataProcessPage() : TScratchFolderTest("mirvale_process_page") {}
  void SetUp() override {
    TScratchFolderTest::SetUp();
    writeSet(path("a.sm2p"), 1.0);
    writeSet(path("b.sm2p"), 2.0);
  }

  static void writeSet(const std::string& fn, double amplitude) {
    TFID_2D set(10, 1000);
    set.Setsf1(100);
    mirvale::testing::addDecayingFIDs(set, 3, amplitude);
    ASSERT_TRUE(saveProcessedData(set, fn, false, false));
  }

  void read(TDataProcessController& page, const std::string& fn) {
    view.answers.push_back(fn);
    page.readFIDFromFile();
  }
  const std::vector<std::string>& lines(const TDataProcessController& page) const {
    return page.control(TProcessControlId::operationsListBox).items;
  }

  test::TRecordingProcessView view;
};

TParameterValue text(std::string t) { return TParameterValue{0, std::move(t)}; }
TParameterValue index(double k) { return TParameterValue{k, {}}; }

}  // namespace

TEST_F(DataProcessPage, FormsApplyRecordMergeAndRefuse) {
  TDataProcessController page(view, dir.string());
  read(page, path("a.sm2p"));
  ASSERT_EQ(page.procData().length_2D(), 3u);
  EXPECT_EQ(page.control(TProcessControlId::fileNameLabel).caption, path("a.sm2p"));
  EXPECT_EQ(page.control(TProcessControlId::FIDCounterLabel).caption, "/3");

  page.applyOperation(TProcessMode::apodization, {index(1), text("5")});
  page.applyOperation(TProcessMode::FFT, {});
  page.applyRequest(phase0Command(10));
  page.applyRequest(phase0Command(1));
  page.applyOperation(TProcessMode::phaseZero, {text("-0.1")});
  EXPECT_THAT(lines(page), ElementsAre("1: Lorenzian apodization (5Hz)",
                                       "2: [FFT] Warning: The data was automatically zero-filled to 1024 points.",
                                       "3: 0th-order phase rotation: 10.9 degree"));
  EXPECT_EQ(page.procData().al(), 1024u);

  // A failing command and a value beyond its limits show their message and
  // record nothing.
  const auto redraws = view.redrawn.size();
  EXPECT_EQ(page.applyOperation(TProcessMode::cutHead, {text("5000")}).outcome, TApplyOutcome::failed);
  EXPECT_EQ(page.applyOperation(TProcessMode::multiplyScalar, {text("1e39")}).outcome, TApplyOutcome::refused);
  EXPECT_THAT(view.messages, ElementsAre("You are trying to cut more points than possible.",
                                         "\"1e39\" is out of range: the scalar lies between -3.40282347E38 and "
                                         "3.40282347E38"));
  EXPECT_EQ(page.operations().Count(), 3u);
  EXPECT_EQ(view.redrawn.size(), redraws);

  page.operationLineClicked(1);
  EXPECT_EQ(page.control(TProcessControlId::operationsListBox).text, lines(page)[1]);
}

TEST_F(DataProcessPage, FileOperationsAskForTheirFileAfterTheFieldChecks) {
  TDataProcessController page(view, dir.string());
  read(page, path("a.sm2p"));
  view.dialogs.clear();
  // A bad weight or a weight of 0 asks for no file.
  page.applyOperation(TProcessMode::subtractFID, {text(""), text("x")});
  page.applyOperation(TProcessMode::subtractFID, {text(""), text("0")});
  EXPECT_TRUE(view.dialogs.empty());
  EXPECT_THAT(view.messages, ElementsAre("Invalid expression for the weighting factor"));
  // Cancelled: nothing.
  page.applyOperation(TProcessMode::subtractFID, {text(""), text("1")});
  EXPECT_EQ(page.operations().Count(), 0u);
  view.answers.push_back(path("a.sm2d"));
  page.applyOperation(TProcessMode::subtractFID, {text(""), text("1.0")});
  EXPECT_THAT(lines(page), ElementsAre("1: Subtract by data file " + path("a.sm2d") + " with a weighting factor of 1"));
  EXPECT_EQ(page.procData().FID(2).abs.sig[10], 0);
}

TEST_F(DataProcessPage, ApplyProcessReplaysOnNewDataLikeTheSavedRecipe) {
  TDataProcessController page(view, dir.string());
  read(page, path("a.sm2p"));
  page.applyOperation(TProcessMode::ZeroFill, {text("24")});  // the direction as the form starts: append
  page.applyOperation(TProcessMode::FFT, {});
  page.applyOperation(TProcessMode::phaseFirst, {text("12.5")});
  page.applyOperation(TProcessMode::Covariance, {index(0), index(1)});
  view.answers.push_back(path("recipe.txt"));
  page.saveRecipe();
  EXPECT_THAT(*readTextLines(path("recipe.txt")), ElementsAre("zerofill:24", "fft", "phase1:12.5", "covariance:inner"));

  // "Apply process" checked: the next file gets every operation again.
  page.setChecked(TProcessControlId::applyProcessCheckBox, true);
  read(page, path("b.sm2p"));
  ASSERT_TRUE(view.processErrors.empty());
  EXPECT_EQ(lines(page).size(), 4u);
  view.answers.push_back(path("replayed.sm2p"));
  page.saveProcessedData();

  // The recipe loaded on a page of its own gives the same data and list.
  test::TRecordingProcessView otherView;
  TDataProcessController other(otherView, dir.string());
  otherView.answers = {path("b.sm2p"), path("recipe.txt"), path("loaded.sm2p")};
  other.readFIDFromFile();
  other.loadRecipe();
  other.saveProcessedData();
  EXPECT_TRUE(otherView.messages.empty());
  EXPECT_EQ(lines(other), lines(page));
  EXPECT_EQ(*readFileBytes(path("loaded.sm2d")), *readFileBytes(path("replayed.sm2d")));

  // Unchecked: new data discard the list.
  page.setChecked(TProcessControlId::applyProcessCheckBox, false);
  read(page, path("a.sm2p"));
  EXPECT_TRUE(lines(page).empty());
  EXPECT_EQ(page.operations().Count(), 0u);
}

TEST_F(DataProcessPage, AReplayThatFailsReportsAndKeepsTheList) {
  TDataProcessController page(view, dir.string());
  read(page, path("a.sm2p"));
  page.applyOperation(TProcessMode::FFT, {});
  page.applyOperation(TProcessMode::cutHead, {text("1000")});
  page.setChecked(TProcessControlId::applyProcessCheckBox, true);
  // A shorter data set: the cut is too long for it after the transform.
  TFID_2D small(10, 4);
  small.add();
  small.FID(0).SetDW(10);
  ASSERT_TRUE(saveProcessedData(small, path("small.sm2p"), false, false));
  read(page, path("small.sm2p"));
  EXPECT_THAT(view.processErrors,
              ElementsAre("Data-process error:", "Cut-head: You are trying to cut more points than possible."));
  EXPECT_EQ(page.operations().Count(), 2u);
  EXPECT_EQ(page.procData().FID(0).domain, TDomain::dmFrequency);
}

TEST_F(DataProcessPage, RecipeFilesThatCannotBeUsedChangeNothing) {
  TDataProcessController page(view, dir.string());
  page.loadRecipe();  // no data: not even the dialog
  EXPECT_TRUE(view.dialogs.empty());
  page.saveRecipe();  // nothing recorded
  read(page, path("a.sm2p"));
  std::ofstream(path("bad.txt")) << "fft\nmul:1e39\n";
  view.answers = {path("bad.txt")};
  page.loadRecipe();
  EXPECT_THAT(view.messages, ElementsAre("Read a data set first: a recipe is applied to the data shown.",
                                         "No operations are recorded.",
                                         path("bad.txt") + ": line 2: \"1e39\" is out of range: the scalar lies "
                                                           "between -3.40282347E38 and 3.40282347E38"));
  EXPECT_EQ(page.operations().Count(), 0u);
  EXPECT_EQ(page.procData().FID(0).domain, TDomain::dmTime);
}

TEST_F(DataProcessPage, NavigationWrapsAndTheNumberFieldClamps) {
  TDataProcessController page(view, dir.string());
  page.next();
  page.fidNumberEntered("2");
  EXPECT_EQ(page.control(TProcessControlId::FIDNumberEdit).text, "");
  EXPECT_TRUE(view.redrawn.empty());

  read(page, path("a.sm2p"));
  struct TStep {
    void (*act)(TDataProcessController&);
    std::string number;
  };
  const TStep steps[] = {
      {[](TDataProcessController& p) { p.prev(); }, "3"},
      {[](TDataProcessController& p) { p.next(); }, "1"},
      {[](TDataProcessController& p) { p.next(); }, "2"},
      {[](TDataProcessController& p) { p.fidNumberEntered("0"); }, "1"},
      {[](TDataProcessController& p) { p.fidNumberEntered("99"); }, "3"},
      {[](TDataProcessController& p) { p.fidNumberEntered("99999999999999999999999"); }, "3"},
      {[](TDataProcessController& p) { p.fidNumberEntered("2"); }, "2"},
      {[](TDataProcessController& p) { p.fidNumberEntered(""); }, "2"},
  };
  for (const TStep& s : steps) {
    s.act(page);
    EXPECT_EQ(page.control(TProcessControlId::FIDNumberEdit).text, s.number);
    EXPECT_EQ(view.redrawn.back() + 1, std::stoul(s.number));
    EXPECT_EQ(page.control(TProcessControlId::FIDCounterLabel).caption, "/3");
  }
}

TEST_F(DataProcessPage, PlotClicksPlaceTheCursorAndASecondClickThereRemovesIt) {
  TDataProcessController page(view, dir.string());
  page.plotClicked(300, 1000);  // no data: nothing happens
  EXPECT_FALSE(page.procData().cursorOn);
  read(page, path("a.sm2p"));
  page.plotClicked(300, 1000);
  EXPECT_TRUE(page.procData().cursorOn);
  EXPECT_EQ(page.procData().xPointLeft, cursorPointAt(page.procData(), 1000, 300));
  page.plotClicked(300, 1000);
  EXPECT_FALSE(page.procData().cursorOn);
}
