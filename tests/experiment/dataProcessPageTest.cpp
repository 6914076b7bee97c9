#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <thread>

#include "../common/decayingSets.h"
#include "../common/recordingCanvas.h"
#include "common/dispatcher.h"
#include "common/folderLock.h"
#include "common/folderSave.h"
#include "common/parallelRuns.h"
#include "common/textFile.h"
#include "data/dataFiles.h"
#include "data/dataPageCommands.h"
#include "data/FIDPlot.h"
#include "experiment/dataprocess/dataProcessPage.h"
#include "process/operationProgress.h"
#include "process/processCommands.h"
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

  page.selectOperationLine(1);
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
  page.goToFIDNumber("2");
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
      {[](TDataProcessController& p) { p.goToFIDNumber("0"); }, "1"},
      {[](TDataProcessController& p) { p.goToFIDNumber("99"); }, "3"},
      {[](TDataProcessController& p) { p.goToFIDNumber("99999999999999999999999"); }, "3"},
      {[](TDataProcessController& p) { p.goToFIDNumber("2"); }, "2"},
      {[](TDataProcessController& p) { p.goToFIDNumber(""); }, "2"},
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
  page.placeCursorAt(300, 1000);  // no data: nothing happens
  EXPECT_FALSE(page.procView().cursorOn);
  read(page, path("a.sm2p"));
  page.placeCursorAt(300, 1000);
  EXPECT_TRUE(page.procView().cursorOn);
  EXPECT_EQ(page.procView().xPointLeft, cursorPointAt(page.procView(), page.procData().al(), 1000, 300));
  page.placeCursorAt(300, 1000);
  EXPECT_FALSE(page.procView().cursorOn);
}

// ------------------------------------------------------------ off the main thread

namespace {

// Pumps the dispatcher until the page's operation has ended.
void waitForTheOperation(TQueueDispatcher& dispatcher, TDataProcessController& page) {
  for (int turns = 0; page.busy() && turns < 20000; ++turns) dispatcher.waitAndProcess(50);
  ASSERT_FALSE(page.busy());
}

// Runs what `name` posted until it has ended, and nothing after: its end
// may start another operation, which is then still running, however fast
// its worker is.
void waitWhileRunning(TQueueDispatcher& dispatcher, TDataProcessController& page, const std::string& name) {
  for (int turns = 0; page.runningOperation() == name && turns < 20000; ++turns) {
    page.waitForWorker();
    dispatcher.processQueued();
  }
  ASSERT_NE(page.runningOperation(), name);
}

std::vector<double> realOf(const TFID_2D& set, std::uint32_t k) { return set.FID(k).real.sig; }

// Reads the file the view answers, then apodizes (kind 1, 5), transforms and
// turns the zero-order phase by 30 degrees, each step waited for.
void readAndTakeThreeSteps(TQueueDispatcher& dispatcher, TDataProcessController& page) {
  page.readFIDFromFile();
  waitForTheOperation(dispatcher, page);
  page.applyOperation(TProcessMode::apodization, {index(1), text("5")});
  waitForTheOperation(dispatcher, page);
  page.applyOperation(TProcessMode::FFT, {});
  waitForTheOperation(dispatcher, page);
  page.applyRequest(phase0Command(30));
  waitForTheOperation(dispatcher, page);
}

}  // namespace

// "Apply process" after a new read and "Load recipe" of a big set run off
// the main thread: meanwhile the page shows the data as read, moves through
// its FIDs and refuses what would change them; the result is that of the
// same work at once; a cancelled one leaves the data and the list alone.
TEST_F(DataProcessPage, ReplayAndRecipesOfBigSetsRunOffTheMainThread) {
  std::ofstream(path("recipe.txt")) << "fft\nphase1:12.5\n";
  // At once, on a page of its own: the reference.
  TDataProcessController reference(view, dir.string());
  read(reference, path("b.sm2p"));
  view.answers.push_back(path("recipe.txt"));
  reference.loadRecipe();
  ASSERT_EQ(reference.operations().Count(), 2u);

  TQueueDispatcher dispatcher;
  test::TRecordingProcessView backgroundView;
  TDataProcessController page(backgroundView, dir.string());
  page.setDispatcher(&dispatcher);
  // 3 FIDs of 1000 points count as a big set here.
  page.setBackgroundPoints(1000);
  backgroundView.answers = {path("a.sm2p"), path("recipe.txt")};
  page.readFIDFromFile();
  waitForTheOperation(dispatcher, page);
  page.loadRecipe();
  ASSERT_TRUE(page.busy());
  EXPECT_EQ(page.runningOperation(), "Load recipe");
  EXPECT_TRUE(lines(page).empty());
  EXPECT_EQ(page.procData().FID(0).domain, TDomain::dmTime);
  waitForTheOperation(dispatcher, page);
  EXPECT_EQ(lines(page), lines(reference));

  // A new read with "Apply process": the data as read at once, the replay
  // after.
  TFID_2D b(1, 1);
  ASSERT_TRUE(readDataSetFile(b, path("b.sm2p")));
  page.setChecked(TProcessControlId::applyProcessCheckBox, true);
  backgroundView.answers = {path("b.sm2p")};
  page.readFIDFromFile();
  waitWhileRunning(dispatcher, page, "Read FID from file");
  ASSERT_TRUE(page.busy());
  EXPECT_EQ(page.runningOperation(), "Apply process");
  EXPECT_EQ(realOf(page.procData(), 1), realOf(b, 1));
  page.next();
  EXPECT_EQ(page.control(TProcessControlId::FIDNumberEdit).text, "2");
  mirvale::testing::TRecordingCanvas canvas(540, 300);
  draw(page.procView(), page.procData(), canvas, page.procView().currentFID);
  page.applyRequest(fftCommand());
  EXPECT_THAT(backgroundView.messages, ElementsAre(HasSubstr("is still running")));
  waitForTheOperation(dispatcher, page);
  EXPECT_EQ(lines(page), lines(reference));
  for (std::uint32_t j = 0; j < 3; ++j) EXPECT_EQ(realOf(page.procData(), j), realOf(reference.procData(), j)) << j;

  // Cancelled: the new data as read, the list as it was, and a message
  // that says the two do not go together.
  TFID_2D a(1, 1);
  ASSERT_TRUE(readDataSetFile(a, path("a.sm2p")));
  backgroundView.answers = {path("a.sm2p")};
  page.readFIDFromFile();
  waitWhileRunning(dispatcher, page, "Read FID from file");
  ASSERT_TRUE(page.busy());
  backgroundView.messages.clear();
  page.cancelOperation();
  dispatcher.processPending();
  EXPECT_EQ(page.procData().FID(0).domain, TDomain::dmTime);
  EXPECT_EQ(realOf(page.procData(), 2), realOf(a, 2));
  EXPECT_EQ(lines(page), lines(reference));
  EXPECT_THAT(backgroundView.messages, ElementsAre("Apply process was cancelled: the data are shown as read, without "
                                                   "the recorded operations."));

  // A recipe cancelled, or one that fails in its second step, changes
  // nothing: neither the data nor the list.
  std::ofstream(path("bad.txt")) << "fft\ncuthead:5000\n";
  backgroundView.answers = {path("recipe.txt")};
  page.loadRecipe();
  ASSERT_TRUE(page.busy());
  page.cancelOperation();
  backgroundView.answers = {path("bad.txt")};
  page.loadRecipe();
  waitForTheOperation(dispatcher, page);
  EXPECT_THAT(backgroundView.messages.back(), HasSubstr("\"cuthead:5000\": "));
  EXPECT_EQ(page.procData().FID(0).domain, TDomain::dmTime);
  EXPECT_EQ(realOf(page.procData(), 2), realOf(a, 2));
  EXPECT_EQ(lines(page), lines(reference));
}

// Undo of a big set replays the shorter list off the main thread: the page
// shows the data and the list as they were and refuses what would change
// them until it ends with the data of the shorter list replayed at once;
// a cancelled Undo changes nothing and leaves nothing to redo.
TEST_F(DataProcessPage, UndoOfABigSetReplaysOffTheMainThread) {
  // At once: the data after the first two steps, and after all three.
  TDataProcessController reference(view, dir.string());
  read(reference, path("b.sm2p"));
  reference.applyOperation(TProcessMode::apodization, {index(1), text("5")});
  reference.applyOperation(TProcessMode::FFT, {});
  // The real channel of each FID, and the domain.
  using TPoints = std::pair<std::vector<std::vector<double>>, TDomain>;
  const auto pointsOf = [](const TFID_2D& set) {
    TPoints points{{}, set.FID(0).domain};
    for (std::uint32_t j = 0; j < set.length_2D(); ++j) points.first.push_back(realOf(set, j));
    return points;
  };
  const TPoints twoSteps = pointsOf(reference.procData());
  const std::vector<std::string> twoLines = lines(reference);
  reference.applyRequest(phase0Command(30));
  const TPoints threeSteps = pointsOf(reference.procData());

  TQueueDispatcher dispatcher;
  test::TRecordingProcessView backgroundView;
  TDataProcessController page(backgroundView, dir.string());
  page.setDispatcher(&dispatcher);
  page.setBackgroundPoints(1000);
  backgroundView.answers = {path("b.sm2p")};
  readAndTakeThreeSteps(dispatcher, page);
  ASSERT_EQ(lines(page), lines(reference));
  const auto sameAs = [&](const TPoints& expected) { return pointsOf(page.procData()) == expected; };
  ASSERT_TRUE(sameAs(threeSteps));

  page.undo();
  ASSERT_TRUE(page.busy());
  EXPECT_EQ(page.runningOperation(), "Undo");
  EXPECT_EQ(lines(page).size(), 3u);
  EXPECT_TRUE(sameAs(threeSteps));
  page.cancelOperation();
  dispatcher.processPending();
  EXPECT_EQ(lines(page).size(), 3u);
  EXPECT_TRUE(sameAs(threeSteps));
  EXPECT_FALSE(page.canRedo());

  page.undo();
  ASSERT_TRUE(page.busy());
  // Meanwhile the page moves through its FIDs and refuses what would
  // change the data, a second Undo and a Redo among them.
  page.next();
  EXPECT_EQ(page.control(TProcessControlId::FIDNumberEdit).text, "2");
  backgroundView.messages.clear();
  page.undo();
  page.applyRequest(fftCommand());
  EXPECT_THAT(backgroundView.messages, ElementsAre(HasSubstr("\"Undo\" is still running"),
                                                   HasSubstr("\"Undo\" is still running")));
  waitForTheOperation(dispatcher, page);
  EXPECT_EQ(lines(page), twoLines);
  EXPECT_TRUE(sameAs(twoSteps));
  ASSERT_TRUE(page.canRedo());
  page.redo();
  waitForTheOperation(dispatcher, page);
  EXPECT_EQ(lines(page), lines(reference));
  EXPECT_TRUE(sameAs(threeSteps));
}

namespace {

// Every FID's points and domain.
struct TSetPoints {
  std::vector<std::vector<double>> real, imag;
  std::vector<TDomain> domains;
  bool operator==(const TSetPoints&) const = default;
};

TSetPoints pointsOf(const TFID_2D& set) {
  TSetPoints points;
  for (std::uint32_t j = 0; j < set.length_2D(); ++j) {
    points.real.push_back(set.FID(j).real.sig);
    points.imag.push_back(set.FID(j).imag.sig);
    points.domains.push_back(set.FID(j).domain);
  }
  return points;
}

std::string fileBytes(const std::string& fn) {
  std::ifstream in(fn, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& fn, const std::string& bytes) { std::ofstream(fn, std::ios::binary) << bytes; }

}  // namespace

// A step of a big set redone runs off the main thread as the step itself
// did, and what is left to redo stays: two steps undone come back one after
// the other, and a Redo cancelled leaves its step to redo.
TEST_F(DataProcessPage, RedoOfABigSetKeepsWhatIsLeftToRedo) {
  TDataProcessController reference(view, dir.string());
  read(reference, path("b.sm2p"));
  reference.applyOperation(TProcessMode::apodization, {index(1), text("5")});
  reference.applyOperation(TProcessMode::FFT, {});
  reference.applyRequest(phase0Command(30));

  TQueueDispatcher dispatcher;
  test::TRecordingProcessView backgroundView;
  TDataProcessController page(backgroundView, dir.string());
  page.setDispatcher(&dispatcher);
  page.setBackgroundPoints(1000);
  backgroundView.answers = {path("b.sm2p")};
  readAndTakeThreeSteps(dispatcher, page);
  for (int k = 0; k < 2; ++k) {
    page.undo();
    waitForTheOperation(dispatcher, page);
  }
  ASSERT_EQ(lines(page).size(), 1u);

  page.redo();
  ASSERT_TRUE(page.busy());
  page.cancelOperation();
  dispatcher.processPending();
  EXPECT_EQ(lines(page).size(), 1u);
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(page.canRedo()) << k;
    page.redo();
    EXPECT_TRUE(page.busy()) << k;
    waitForTheOperation(dispatcher, page);
  }
  EXPECT_FALSE(page.canRedo());
  EXPECT_EQ(lines(page), lines(reference));
  EXPECT_TRUE(pointsOf(page.procData()) == pointsOf(reference.procData()));
}

// A read or an append that fails leaves the data shown, their name, the
// list and the data Undo starts from as they were, whether it ran at once
// or off the main thread: a pair whose data end before the first FID, one
// without its data file, parameters without a valid point count beside
// whole data, and for an append a pair of another point count.
TEST_F(DataProcessPage, AReadOrAppendThatFailsChangesNothing) {
  const std::string pairParameters = fileBytes(path("b.sm2p"));
  const std::string pairData = fileBytes(path("b.sm2d"));
  writeBytes(path("short.sm2p"), pairParameters);
  writeBytes(path("short.sm2d"), pairData.substr(0, 100));
  writeBytes(path("lonely.sm2p"), pairParameters);
  writeBytes(path("hostile.sm2p"), "point=-3\ndw=10\n");
  writeBytes(path("hostile.sm2d"), pairData);
  {
    TFID_2D other(10, 500);
    mirvale::testing::addDistinctDecayingFIDs(other, 3, 500);
    ASSERT_TRUE(saveProcessedData(other, path("other.sm2p"), false, false));
  }
  TFID_2D a(1, 1);
  ASSERT_TRUE(readDataSetFile(a, path("a.sm2p")));
  const TSetPoints asRead = pointsOf(a);

  const struct {
    const char* file;
    bool append;
    const char* message;
  } cases[] = {
      {"short.sm2p", false, "short.sm2d"}, {"short.sm2p", true, "short.sm2d"},
      {"lonely.sm2p", false, "lonely.sm2d"}, {"lonely.sm2p", true, "lonely.sm2d"},
      {"hostile.sm2p", false, "is not a positive number of points"},
      {"hostile.sm2p", true, "is not a positive number of points"},
      {"other.sm2p", true, "Cannot append data with different AL."},
  };
  for (const bool background : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.file) + (c.append ? " appended" : " read") + (background ? " off the main thread" : ""));
      TQueueDispatcher dispatcher;
      test::TRecordingProcessView v;
      TDataProcessController page(v, dir.string());
      if (background) {
        page.setDispatcher(&dispatcher);
        // Every data file counts as big.
        page.setBackgroundPoints(1);
      }
      v.answers = {path("a.sm2p")};
      page.readFIDFromFile();
      waitForTheOperation(dispatcher, page);
      page.applyRequest(phase0Command(10));
      waitForTheOperation(dispatcher, page);
      ASSERT_TRUE(v.messages.empty()) << v.messages.front();
      const TSetPoints shown = pointsOf(page.procData());
      const std::vector<std::string> listed = lines(page);

      v.answers = {path(c.file)};
      c.append ? page.appendFID() : page.readFIDFromFile();
      waitForTheOperation(dispatcher, page);
      EXPECT_THAT(v.messages, ElementsAre(HasSubstr(c.message)));
      EXPECT_TRUE(pointsOf(page.procData()) == shown);
      EXPECT_EQ(page.procData().al(), 1000u);
      EXPECT_EQ(lines(page), listed);
      EXPECT_EQ(page.control(TProcessControlId::fileNameLabel).caption, path("a.sm2p"));
      page.undo();
      waitForTheOperation(dispatcher, page);
      EXPECT_TRUE(lines(page).empty());
      EXPECT_TRUE(pointsOf(page.procData()) == asRead);
    }
  }
}

// "Read FID from file" and "Append FID" of a big set read off the main
// thread: meanwhile the page shows the data before, moves through them and
// refuses what would change them; the new data are then those read at
// once, and Undo starts from them as it would after a read at once; a
// cancelled read or append leaves data, list and Undo as they were.
TEST_F(DataProcessPage, ReadsAndAppendsOfBigSetsRunOffTheMainThread) {
  TFID_2D a(1, 1), b(1, 1), bb(1, 1);
  ASSERT_TRUE(readDataSetFile(a, path("a.sm2p")));
  ASSERT_TRUE(readDataSetFile(b, path("b.sm2p")));
  ASSERT_TRUE(readDataSetFile(bb, path("b.sm2p")));
  ASSERT_TRUE(appendFID(bb, path("b.sm2p")));

  TQueueDispatcher dispatcher;
  test::TRecordingProcessView v;
  TDataProcessController page(v, dir.string());
  page.setDispatcher(&dispatcher);
  // 3 FIDs of 1000 points count as a big set here.
  page.setBackgroundPoints(1000);
  v.answers = {path("a.sm2p")};
  page.readFIDFromFile();
  ASSERT_TRUE(page.busy());
  EXPECT_EQ(page.runningOperation(), "Read FID from file");
  waitForTheOperation(dispatcher, page);
  EXPECT_TRUE(pointsOf(page.procData()) == pointsOf(a));
  page.applyRequest(phase0Command(10));
  waitForTheOperation(dispatcher, page);
  const TSetPoints turned = pointsOf(page.procData());

  v.progress.clear();
  v.answers = {path("b.sm2p")};
  page.readFIDFromFile();
  ASSERT_TRUE(page.busy());
  page.next();
  EXPECT_EQ(page.control(TProcessControlId::FIDNumberEdit).text, "2");
  page.applyRequest(fftCommand());
  page.appendFID();
  EXPECT_THAT(v.messages, ElementsAre(HasSubstr("\"Read FID from file\" is still running"),
                                      HasSubstr("\"Read FID from file\" is still running")));
  EXPECT_TRUE(pointsOf(page.procData()) == turned);
  EXPECT_EQ(lines(page).size(), 1u);
  waitForTheOperation(dispatcher, page);
  // The reading and the copy told how many of the 3 FIDs they had done.
  using Step = test::TRecordingProcessView::TStep;
  EXPECT_EQ(v.progress.front(), (Step{"Read FID from file", 0, 0}));
  EXPECT_THAT(v.progress, ::testing::Contains(::testing::Field(&Step::total, 3u)));
  for (const Step& step : v.progress) EXPECT_EQ(step.name, "Read FID from file");
  EXPECT_TRUE(pointsOf(page.procData()) == pointsOf(b));
  EXPECT_TRUE(lines(page).empty());
  EXPECT_EQ(page.control(TProcessControlId::fileNameLabel).caption, path("b.sm2p"));
  EXPECT_EQ(page.control(TProcessControlId::FIDCounterLabel).caption, "/3");
  EXPECT_EQ(page.procView().currentFID, 0u);
  page.applyRequest(fftCommand());
  waitForTheOperation(dispatcher, page);
  page.undo();
  waitForTheOperation(dispatcher, page);
  EXPECT_TRUE(pointsOf(page.procData()) == pointsOf(b));

  // Appended: Undo starts from the six FIDs.
  v.answers = {path("b.sm2p")};
  page.appendFID();
  ASSERT_TRUE(page.busy());
  EXPECT_EQ(page.runningOperation(), "Append FID");
  EXPECT_EQ(page.procData().length_2D(), 3u);
  waitForTheOperation(dispatcher, page);
  EXPECT_TRUE(pointsOf(page.procData()) == pointsOf(bb));
  page.applyRequest(fftCommand());
  waitForTheOperation(dispatcher, page);
  const TSetPoints spectra = pointsOf(page.procData());
  page.undo();
  waitForTheOperation(dispatcher, page);
  EXPECT_TRUE(pointsOf(page.procData()) == pointsOf(bb));
  page.redo();
  waitForTheOperation(dispatcher, page);
  EXPECT_TRUE(pointsOf(page.procData()) == spectra);

  // Cancelled, as soon as asked or after the reading has ended: nothing
  // changes.
  for (const bool append : {false, true}) {
    for (const bool late : {false, true}) {
      v.answers = {path("a.sm2p")};
      append ? page.appendFID() : page.readFIDFromFile();
      ASSERT_TRUE(page.busy());
      // Late: the reader has finished, its end is waiting to be told.
      if (late) page.waitForWorker();
      page.cancelOperation();
      dispatcher.processPending();
      EXPECT_FALSE(page.busy());
      EXPECT_TRUE(pointsOf(page.procData()) == spectra);
      EXPECT_EQ(page.procData().length_2D(), 6u);
      EXPECT_EQ(lines(page).size(), 1u);
    }
  }
  page.undo();
  waitForTheOperation(dispatcher, page);
  EXPECT_TRUE(pointsOf(page.procData()) == pointsOf(bb));
  EXPECT_EQ(v.messages.size(), 2u);
}

// Undo starts from the data as read whatever changes them first: an
// operation, a recipe, the replay of "Apply process", the root matrix (not
// recorded) or a phase turned by hand, each at once and off the main
// thread. Undoing every step gives back the data as read; undoing one of
// two gives the first step as applied at once.
TEST_F(DataProcessPage, UndoStartsFromTheDataAsReadWhateverChangesThemFirst) {
  std::ofstream(path("recipe.txt")) << "fft\n";
  {
    // A square table: 4 FIDs of 4 points.
    TFID_2D square(10, 4);
    square.Setsf1(100);
    mirvale::testing::addDistinctDecayingFIDs(square, 4, 4);
    for (std::uint32_t j = 0; j < 4; ++j)
      for (std::uint32_t i = 0; i < 4; ++i) square.FID(j).real.sig[i] += (i == j ? 8 : 0);
    ASSERT_TRUE(saveProcessedData(square, path("square.sm2p"), false, false));
  }
  enum class TFirst { operation, recipe, replay, rootMatrix, phaseByHand };
  const struct {
    TFirst first;
    const char* file;
  } cases[] = {{TFirst::operation, "a.sm2p"}, {TFirst::recipe, "a.sm2p"},       {TFirst::replay, "b.sm2p"},
               {TFirst::rootMatrix, "square.sm2p"}, {TFirst::phaseByHand, "a.sm2p"}};
  for (const bool background : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.first)) + (background ? " off the main thread" : " at once"));
      TFID_2D asRead(1, 1);
      ASSERT_TRUE(readDataSetFile(asRead, path(c.file)));
      TQueueDispatcher dispatcher;
      test::TRecordingProcessView v;
      TDataProcessController page(v, dir.string());
      if (background) {
        page.setDispatcher(&dispatcher);
        page.setBackgroundPoints(4);
      }
      const auto settled = [&] { waitForTheOperation(dispatcher, page); };
      if (c.first == TFirst::replay) {
        // The list to replay, recorded on a.sm2p.
        v.answers = {path("a.sm2p")};
        page.readFIDFromFile();
        settled();
        page.applyRequest(phase0Command(20));
        settled();
        page.setChecked(TProcessControlId::applyProcessCheckBox, true);
      }
      v.answers = {path(c.file)};
      page.readFIDFromFile();
      settled();
      ASSERT_EQ(pointsOf(page.procData()) == pointsOf(asRead), c.first != TFirst::replay);
      switch (c.first) {
        case TFirst::operation: page.applyRequest(phase0Command(40)); break;
        case TFirst::recipe:
          v.answers = {path("recipe.txt")};
          page.loadRecipe();
          break;
        case TFirst::replay: break;
        case TFirst::rootMatrix: page.rootMatrix(); break;
        case TFirst::phaseByHand:
          page.phasing().step(TProcessMode::phaseZero, "0", 3, 10.0);
          ASSERT_FALSE(pointsOf(page.procData()) == pointsOf(asRead));
          // Recorded as the turn ends.
          page.phasing().settle();
          break;
      }
      settled();
      // A second step; the first alone applied at once on the data read.
      TFID_2D once(1, 1);
      ASSERT_TRUE(readDataSetFile(once, path(c.file)));
      page.applyOperation(TProcessMode::apodization, {index(1), text("5")});
      settled();
      ASSERT_TRUE(v.messages.empty()) << v.messages.front();
      // The root matrix is not recorded: the list holds the second step
      // alone, and Undo goes back to the data as read.
      const std::uint32_t n = page.operations().Count();
      ASSERT_EQ(n, c.first == TFirst::rootMatrix ? 1u : 2u);
      TProcessOperations shorter;
      for (std::uint32_t k = 0; k + 1 < n; ++k) shorter.add(page.operations().Items(k).freshCopy());
      ASSERT_TRUE(reapplyProcessOperations(shorter, once).ok);
      page.undo();
      settled();
      EXPECT_TRUE(pointsOf(page.procData()) == pointsOf(once));
      while (page.canUndo()) {
        page.undo();
        settled();
      }
      EXPECT_TRUE(lines(page).empty());
      EXPECT_TRUE(pointsOf(page.procData()) == pointsOf(asRead));
    }
  }
}

// An operation that reads a big data file ("Join" of a long pair, from its
// form or a recipe) leaves the main thread although the set shown is
// small; the same set without a file stays at once. The result is that of
// the same join at once.
TEST_F(DataProcessPage, OperationsThatReadABigDataFileRunOffTheMainThread) {
  {
    TFID_2D longer(10, 4000);
    longer.Setsf1(100);
    mirvale::testing::addDistinctDecayingFIDs(longer, 3, 4000);
    ASSERT_TRUE(saveProcessedData(longer, path("long.sm2p"), false, false));
  }
  std::ofstream(path("join.txt")) << "join:long.sm2p\n";
  TDataProcessController reference(view, dir.string());
  read(reference, path("a.sm2p"));
  reference.applyOperation(TProcessMode::JoinFID, {text(path("long.sm2p")), text("1")});
  ASSERT_EQ(reference.procData().al(), 5000u);

  TQueueDispatcher dispatcher;
  test::TRecordingProcessView v;
  TDataProcessController page(v, dir.string());
  page.setDispatcher(&dispatcher);
  // a.sm2p's 3000 points alone stay at once, the 12000 of long.sm2d not.
  page.setBackgroundPoints(5000);
  v.answers = {path("a.sm2p")};
  page.readFIDFromFile();
  EXPECT_FALSE(page.busy());
  page.applyRequest(phase0Command(10));
  EXPECT_FALSE(page.busy());
  page.undo();
  ASSERT_TRUE(lines(page).empty());

  page.applyOperation(TProcessMode::JoinFID, {text(path("long.sm2p")), text("1")});
  ASSERT_TRUE(page.busy());
  EXPECT_EQ(page.procData().al(), 1000u);
  waitForTheOperation(dispatcher, page);
  EXPECT_EQ(lines(page), lines(reference));
  EXPECT_TRUE(pointsOf(page.procData()) == pointsOf(reference.procData()));
  page.undo();
  EXPECT_FALSE(page.busy());

  v.answers = {path("join.txt")};
  page.loadRecipe();
  ASSERT_TRUE(page.busy());
  EXPECT_EQ(page.runningOperation(), "Load recipe");
  waitForTheOperation(dispatcher, page);
  EXPECT_TRUE(pointsOf(page.procData()) == pointsOf(reference.procData()));
  EXPECT_TRUE(v.messages.empty()) << v.messages.front();
}

// On the main thread too, a recipe is applied whole or not at all.
TEST_F(DataProcessPage, ARecipeThatFailsPartWayChangesNothing) {
  TDataProcessController page(view, dir.string());
  read(page, path("a.sm2p"));
  page.applyRequest(phase0Command(10));
  const std::vector<double> before = realOf(page.procData(), 1);
  std::ofstream(path("bad.txt")) << "fft\ncuthead:5000\n";
  view.answers.push_back(path("bad.txt"));
  page.loadRecipe();
  EXPECT_THAT(view.messages, ElementsAre("\"cuthead:5000\": You are trying to cut more points than possible."));
  EXPECT_THAT(lines(page), ElementsAre("1: 0th-order phase rotation: 10 degree"));
  EXPECT_EQ(page.procData().FID(0).domain, TDomain::dmTime);
  EXPECT_EQ(realOf(page.procData(), 1), before);
}

// "Save processed data" says when values beyond a 32-bit float are written
// as INF, naming the last operation (the points of a.sm2p are at most 3).
TEST_F(DataProcessPage, SavingValuesBeyondTheFileRangeWarns) {
  TDataProcessController page(view, dir.string());
  read(page, path("a.sm2p"));
  page.applyOperation(TProcessMode::multiplyScalar, {text("1e38")});
  view.answers.push_back(path("fits.sm2p"));
  page.saveProcessedData();
  EXPECT_TRUE(view.messages.empty());
  page.applyOperation(TProcessMode::multiplyScalar, {text("10")});
  view.answers.push_back(path("beyond.sm2p"));
  page.saveProcessedData();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_THAT(view.messages[0], HasSubstr("beyond the range of the data file's 32-bit floats after \"" +
                                          page.operations().Items(1).caption() + "\" and are written as INF."));
  EXPECT_TRUE(fs::exists(path("beyond.sm2d")));
}

// With the ppm box checked, the text table of "Save processed data" starts
// each line with the point's shift: sf1 100 MHz, 0 ppm at the carrier, 100
// kHz over 1024 points (the transform fills 1000 to 1024), so point k at
// (512 - k) x 100000 / 1024 Hz, that over 100 ppm.
// Unchecked, the table keeps its three columns; a FID has no ppm and says so.
TEST_F(DataProcessPage, TheTextTableHasAPpmColumnWhenThePpmBoxIsChecked) {
  TDataProcessController page(view, dir.string());
  read(page, path("a.sm2p"));
  page.setChecked(TProcessControlId::textDataCheckBox, true);
  page.setFrequencyAxisPpm(true);
  view.answers.push_back(path("fid.sm2p"));
  page.saveProcessedData();
  EXPECT_THAT(view.messages, ElementsAre("The text table has no ppm column: the data are not a spectrum; transform "
                                         "them first."));
  page.applyOperation(TProcessMode::FFT, {});
  view.messages.clear();
  view.answers.push_back(path("ppm.sm2p"));
  page.saveProcessedData();
  page.setFrequencyAxisPpm(false);
  view.answers.push_back(path("plain.sm2p"));
  page.saveProcessedData();
  EXPECT_TRUE(view.messages.empty());
  const auto withPpm = readTextLines(path("ppm.dat")), plain = readTextLines(path("plain.dat")),
             fid = readTextLines(path("fid.dat"));
  ASSERT_TRUE(withPpm && plain && fid);
  ASSERT_EQ(withPpm->size(), 3072u);
  for (const std::size_t k : {0u, 250u, 512u, 1023u, 1024u, 3071u}) {
    const std::string& line = (*withPpm)[k];
    const std::size_t gap = line.find("   ");
    EXPECT_NEAR(std::stod(line.substr(0, gap)), (512.0 - k % 1024) * 100000 / 1024 / 100, 1e-6) << k;
    EXPECT_EQ(line.substr(gap + 3), (*plain)[k]) << k;
    if (k < fid->size()) {
      EXPECT_EQ(std::count((*fid)[k].begin(), (*fid)[k].end(), ' '), 6) << (*fid)[k];
    }
  }
}

namespace {

// Every file of a folder with a hash of its bytes, without the lock file a
// killed writer leaves (free again) and the unfinished staging folder it
// leaves for the next writer to remove.
std::map<std::string, std::size_t> filesOf(const fs::path& folder) {
  std::map<std::string, std::size_t> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name == kFolderLockName || TFolderSave::isStagingName(name)) continue;
    files[name] = std::hash<std::string>{}(*readFileBytes(e.path().string()));
  }
  return files;
}

// How a save in a child process ended (0 saved, 1 not saved, -1 killed)
// and what the page said.
struct TChildSave {
  int status;
  std::string said;
};
enum : int { kSaved = 0, kNotSaved = 1, kKilled = -1 };
TChildSave saveInChild(TDataProcessController& page, test::TRecordingProcessView& view, const std::string& fn,
                       const std::function<void()>& before) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    before();
    view.messages.clear();
    view.answers = {fn};
    page.saveProcessedData();
    for (const std::string& m : view.messages) (void)!::write(fds[1], m.data(), m.size());
    ::_exit(view.messages.empty() ? kSaved : kNotSaved);
  }
  ::close(fds[1]);
  TChildSave result{0, {}};
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.said.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : kKilled;
  return result;
}

}  // namespace

// "Save processed data" over the pair it was read from, with its text file,
// is one all-or-nothing step as `mirvale process` OUT = IN is: failed or
// killed at each step of the save, or short of disk space, the folder holds
// the whole old pair (or, once read again, the whole new one) and nothing
// half-written; a failure says why. A folder another writer holds is
// refused with that writer's process, and the file dialog is the only
// question.
TEST_F(DataProcessPage, SaveProcessedDataReplacesThePairAllOrNothing) {
  TDataProcessController page(view, dir.string());
  read(page, path("a.sm2p"));
  page.applyOperation(TProcessMode::FFT, {});
  page.setChecked(TProcessControlId::textDataCheckBox, true);
  const auto before = filesOf(dir);
  ASSERT_EQ(before.size(), 4u);
  std::map<std::string, std::string> oldBytes;
  for (const auto& [name, hash] : before) oldBytes[name] = *readFileBytes(path(name));
  auto frequencyDomain = [&] {
    TFID_2D read(1, 1);
    EXPECT_TRUE(readDataSetFile(read, path("a.sm2p")));
    return read.length_2D() == 3 && read.FID(0).domain == TDomain::dmFrequency;
  };

  int stopped = 0;
  for (int k = 1;; ++k) {
    int saved = 0;
    for (const bool kill : {false, true}) {
      const TChildSave child = saveInChild(page, view, path("a.sm2p"), [k, kill] {
        setSaveStepHook([k, kill](int step) {
          if (step == k && kill) ::raise(SIGKILL);
          return step != k;
        });
      });
      const int status = child.status;
      ASSERT_TRUE(status == kSaved || status == (kill ? kKilled : kNotSaved)) << "step " << k << ": " << child.said;
      if (status == kNotSaved) {
        EXPECT_THAT(child.said, ::testing::StartsWith("The processed data were not saved: "));
      }
      saved += status == kSaved;
      stopped += status != kSaved;
      // The reader completes a set the save marked complete before it
      // stopped; else the folder holds the old pair untouched.
      if (frequencyDomain()) {
        const auto now = filesOf(dir);
        EXPECT_EQ(now.size(), before.size() + 1) << k;
        EXPECT_NE(now.at("a.sm2d"), before.at("a.sm2d")) << k;
        EXPECT_TRUE(now.count("a.dat")) << k;
      } else {
        EXPECT_EQ(filesOf(dir), before) << "stopped at step " << k;
      }
      // Each case starts from the old pair.
      for (const auto& [name, bytes] : oldBytes) std::ofstream(dir / name, std::ios::binary) << bytes;
      fs::remove(dir / "a.dat");
    }
    if (saved == 2) break;
    ASSERT_LT(k, 100);
  }
  EXPECT_GE(stopped, 8);

  // A real write failure: files may not grow beyond 64 KB, which the
  // binary pair (24 KB of points) fits in and its text file does not.
  const TChildSave full = saveInChild(page, view, path("a.sm2p"), [] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 << 10, 64 << 10};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(full.status, kNotSaved);
  // The reason names the file the user chose.
  EXPECT_THAT(full.said, ::testing::StartsWith("The processed data were not saved: Cannot write the file \"" +
                                               path("a.dat") + "\": File too large"));
  EXPECT_EQ(filesOf(dir), before);

  // Another writer holds the folder: refused, naming it and its process.
  {
    std::string error;
    const auto held = TFolderLock::acquire(dir.string(), &error);
    ASSERT_TRUE(held) << error;
    view.messages.clear();
    view.answers = {path("a.sm2p")};
    page.saveProcessedData();
    EXPECT_THAT(view.messages, ElementsAre("The processed data were not saved: The data folder \"" + dir.string() +
                                           "\" is in use by another run or save (process " +
                                           std::to_string(::getpid()) + ")."));
    EXPECT_EQ(filesOf(dir), before);
  }
  // Free again: saved, with no question beyond the file dialog.
  view.messages.clear();
  view.dialogs.clear();
  view.answers = {path("a.sm2p")};
  page.saveProcessedData();
  EXPECT_TRUE(view.messages.empty()) << view.messages[0];
  EXPECT_THAT(view.dialogs, ElementsAre(TProcessDialog::saveProcessed));
  EXPECT_TRUE(frequencyDomain());
}

namespace {

// Every file of a folder with its bytes, and whether a staged set is left
// in it.
std::map<std::string, std::string> bytesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name != kFolderLockName) files[name] = TFolderSave::isStagingName(name) ? "staged" : fileBytes(e.path());
  }
  return files;
}

// From step `k` of the save on, its worker waits there until the page has
// cancelled the job; `reached` says it has got there.
void holdAtStep(int k, std::promise<void>& reached) {
  setSaveStepHook([k, &reached](int step) {
    if (step == k) {
      reached.set_value();
      while (!operationStopped()) std::this_thread::yield();
    }
    return true;
  });
}

}  // namespace

// "Save processed data" of a big set writes off the main thread: meanwhile
// the page refuses what would change the data, and what the save has to
// tell (here values beyond a 32-bit float) comes when it has ended; the
// files are those of the same save at once, byte for byte. A save that
// fails says why once it has ended; one cancelled before its new files are
// complete leaves the old ones whole, and one cancelled later is told as
// saved. Either way the file dialog is the only question.
TEST_F(DataProcessPage, ABigSaveRunsOffTheMainThreadAndCancelKeepsTheOldFiles) {
  TQueueDispatcher dispatcher;
  TDataProcessController page(view, dir.string());
  page.setDispatcher(&dispatcher);
  read(page, path("a.sm2p"));
  waitForTheOperation(dispatcher, page);
  // The points of a.sm2p reach 3: times 1e39 most lie beyond a float.
  page.applyOperation(TProcessMode::multiplyScalar, {text("1e38")});
  page.applyOperation(TProcessMode::multiplyScalar, {text("10")});
  page.setChecked(TProcessControlId::textDataCheckBox, true);
  page.setChecked(TProcessControlId::separateReImCheckBox, true);
  fs::create_directories(dir / "atOnce");
  fs::create_directories(dir / "job");
  view.answers = {(dir / "atOnce" / "x.sm2p").string()};
  page.saveProcessedData();
  ASSERT_FALSE(page.busy());
  ASSERT_EQ(view.messages.size(), 1u);
  const std::string beyond = view.messages[0];
  EXPECT_THAT(beyond, HasSubstr("written as INF"));

  // 3 FIDs of 1000 points count as a big set from here on.
  page.setBackgroundPoints(1000);
  view.messages.clear();
  view.progress.clear();
  view.dialogs.clear();
  view.answers = {(dir / "job" / "x.sm2p").string()};
  page.saveProcessedData();
  ASSERT_TRUE(page.busy());
  EXPECT_EQ(page.runningOperation(), "Save processed data");
  page.applyRequest(fftCommand());
  page.undo();
  EXPECT_THAT(view.messages, ElementsAre(HasSubstr("\"Save processed data\" is still running"),
                                         HasSubstr("\"Save processed data\" is still running")));
  page.waitForWorker();
  EXPECT_EQ(view.messages.size(), 2u);
  waitForTheOperation(dispatcher, page);
  EXPECT_THAT(view.messages, ElementsAre(HasSubstr("still running"), HasSubstr("still running"), beyond));
  EXPECT_THAT(view.dialogs, ElementsAre(TProcessDialog::saveProcessed));
  EXPECT_EQ(page.operations().Count(), 2u);
  const auto saved = bytesOf(dir / "job");
  EXPECT_EQ(saved.size(), 8u);
  EXPECT_EQ(saved, bytesOf(dir / "atOnce"));
  // Every FID of the channel files, the data file and the four text files.
  using Step = test::TRecordingProcessView::TStep;
  EXPECT_THAT(view.progress, ::testing::Contains(Step{"Save processed data", 21, 21}));

  // Other data over the same pair.
  page.applyOperation(TProcessMode::multiplyScalar, {text("-1")});
  waitForTheOperation(dispatcher, page);
  const std::string fn = (dir / "job" / "x.sm2p").string();
  auto saveAndCancelAt = [&](int k) {
    std::promise<void> reached;
    holdAtStep(k, reached);
    view.messages.clear();
    view.answers = {fn};
    page.saveProcessedData();
    reached.get_future().wait();
    page.cancelOperation();
    dispatcher.processPending();
    setSaveStepHook(nullptr);
    EXPECT_FALSE(page.busy());
  };
  // The steps of that save, counted on a save at once elsewhere.
  int steps = 0;
  setSaveStepHook([&steps](int step) {
    steps = step;
    return true;
  });
  page.setBackgroundPoints(std::numeric_limits<std::uint64_t>::max());
  view.answers = {(dir / "atOnce" / "x.sm2p").string()};
  page.saveProcessedData();
  page.setBackgroundPoints(1000);
  setSaveStepHook(nullptr);
  const auto negated = bytesOf(dir / "atOnce");
  ASSERT_NE(negated, saved);
  ASSERT_GT(steps, 3);
  int kept = 0, late = 0;
  for (int k = 1; k <= steps; ++k) {
    SCOPED_TRACE("cancelled at step " + std::to_string(k));
    saveAndCancelAt(k);
    if (view.messages.empty()) {
      ++kept;
      EXPECT_EQ(bytesOf(dir / "job"), saved);
    } else {
      ++late;
      EXPECT_THAT(view.messages, ElementsAre("The cancel came too late: the processed data were saved.",
                                             HasSubstr("written as INF")));
      EXPECT_EQ(bytesOf(dir / "job"), negated);
      for (const auto& [name, bytes] : saved) writeBytes((dir / "job" / name).string(), bytes);
    }
  }
  // Stopped while each staged file was flushed, and after the mark.
  EXPECT_GE(kept, 9);
  EXPECT_GE(late, 1);

  // A save that fails says why once it has ended.
  setSaveStepHook([](int step) { return step != 2; });
  view.messages.clear();
  view.answers = {fn};
  page.saveProcessedData();
  page.waitForWorker();
  EXPECT_TRUE(view.messages.empty());
  waitForTheOperation(dispatcher, page);
  setSaveStepHook(nullptr);
  EXPECT_THAT(view.messages, ElementsAre("The processed data were not saved: The save was interrupted at step 2."));
  EXPECT_EQ(bytesOf(dir / "job"), saved);
}

namespace {

// While it lives every thread of the work pool waits, so a job started
// meanwhile has not begun.
class TPoolHeld {
 public:
  TPoolHeld() {
    const std::shared_future<void> go = FGo.get_future().share();
    for (std::uint32_t i = 0; i < TWorkPool::shared().size(); ++i)
      FTasks.push_back(TWorkPool::shared().start([go] { go.wait(); }));
  }
  ~TPoolHeld() { FGo.set_value(); }

 private:
  std::promise<void> FGo;
  std::vector<TPoolTask> FTasks;
};

// The points of `set` as the data file's 32-bit floats give them back.
TSetPoints inFloats(const TFID_2D& set) {
  TSetPoints points = pointsOf(set);
  for (auto* channel : {&points.real, &points.imag})
    for (std::vector<double>& fid : *channel)
      for (double& v : fid) v = static_cast<float>(v);
  return points;
}

}  // namespace

// "Get current FID" of a big acquired set takes its points when asked and
// passes them through the temporary file off the main thread: the page
// then shows them in 32 bits as a round trip at once does, whatever the run
// does to its set meanwhile; until then it shows the data before and
// refuses what would change them, and a cancel leaves those.
TEST_F(DataProcessPage, GetCurrentFIDOfABigSetTakesThePointsWhenAsked) {
  TFID_2D acq(10, 1000);
  acq.Setsf1(100);
  mirvale::testing::addDistinctDecayingFIDs(acq, 3, 1000);
  acq.saveMode = TsaveMode::smBoth;
  const TSetPoints taken = inFloats(acq);
  {
    TDataProcessController atOnce(view, dir.string());
    atOnce.getCurrentFID(acq);
    EXPECT_TRUE(pointsOf(atOnce.procData()) == taken);
  }

  TQueueDispatcher dispatcher;
  TDataProcessController page(view, dir.string());
  page.setDispatcher(&dispatcher);
  // 3 FIDs of 1000 points count as a big set here.
  page.setBackgroundPoints(1000);
  read(page, path("a.sm2p"));
  waitForTheOperation(dispatcher, page);
  const TSetPoints before = pointsOf(page.procData());
  {
    const TPoolHeld held;
    page.getCurrentFID(acq);
    ASSERT_TRUE(page.busy());
    EXPECT_EQ(page.runningOperation(), "Get current FID");
    // The run goes on: new points in every FID, and one FID more.
    for (std::uint32_t j = 0; j < 3; ++j) acq.FID(j).real.sig.assign(1000, 7.0);
    mirvale::testing::addDistinctDecayingFIDs(acq, 1, 1000);
    page.applyRequest(fftCommand());
    EXPECT_THAT(view.messages, ElementsAre(HasSubstr("\"Get current FID\" is still running")));
    EXPECT_TRUE(pointsOf(page.procData()) == before);
  }
  waitForTheOperation(dispatcher, page);
  EXPECT_EQ(view.messages.size(), 1u);
  EXPECT_TRUE(pointsOf(page.procData()) == taken);
  EXPECT_EQ(page.procData().sf1(), 100.0f);
  EXPECT_EQ(page.control(TProcessControlId::fileNameLabel).caption, "This is the latest acquired data.");
  EXPECT_EQ(page.control(TProcessControlId::FIDCounterLabel).caption, "/3");
  // The set's own save mode wrote its text table beside the data file.
  EXPECT_TRUE(fs::exists(dir / "temporaryFID.dat"));

  page.getCurrentFID(acq);
  ASSERT_TRUE(page.busy());
  page.cancelOperation();
  dispatcher.processPending();
  EXPECT_FALSE(page.busy());
  EXPECT_TRUE(pointsOf(page.procData()) == taken);
  page.getCurrentFID(acq);
  waitForTheOperation(dispatcher, page);
  EXPECT_TRUE(pointsOf(page.procData()) == inFloats(acq));
  EXPECT_EQ(page.control(TProcessControlId::FIDCounterLabel).caption, "/4");
}
