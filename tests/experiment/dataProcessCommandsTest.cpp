// The data-process page's commands that are not recorded operations, on the
// page's controller without a window: what each does to procData, its
// memos and files, and that a refused command shows its message and
// changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <complex>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "../common/recordingCanvas.h"
#include "common/dispatcher.h"
#include "common/numberText.h"
#include "data/FIDPlot.h"
#include "experiment/dataprocess/dataProcessCommands.h"
#include "process/memoryBudget.h"
#include "processPageFixture.h"

using namespace mirvale;
using mirvale::testing::TCallKind;
using mirvale::testing::TCanvasCall;
using mirvale::testing::TRecordingCanvas;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

class TRecordingCommandsView : public TProcessCommandsView {
 public:
  void controlChanged(TProcessCommandId, const TControl&) override {}
  void showReturnValues() override { ++returnValuesShown; }
  int returnValuesShown = 0;
};

std::string bytesOf(const std::string& fn) {
  std::ifstream in(fn, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The texts the axis of FID k is labelled with.
std::vector<std::string> axisTexts(TDataProcessController& page, std::uint32_t k) {
  TRecordingCanvas canvas(600, 400);
  draw(page.procView(), page.procData(), canvas, k);
  std::vector<std::string> texts;
  for (const TCanvasCall* c : canvas.ofKind(TCallKind::text)) texts.push_back(c->text);
  return texts;
}

class DataProcessCommands : public test::TScratchFolderTest {
 protected:
  DataProcessCommands() : TScratchFolderTest("mirvale_process_commands") {}

  // procData from the text table: one FID of the given points.
  void table(std::vector<std::string> lines, const char* dw = "10", const char* sf1 = "100") {
    commands.textTableEdited(std::move(lines));
    commands.fieldEdited(TProcessCommandId::tableDwEdit, dw);
    commands.fieldEdited(TProcessCommandId::tableSf1Edit, sf1);
    commands.createFromTextTable();
  }
  std::vector<std::string> listLines() const { return page.control(TProcessControlId::operationsListBox).items; }

  test::TRecordingProcessView view;
  TRecordingCommandsView commandsView;
  TDataProcessController page{view, (fs::temp_directory_path() / "unused").string()};
  TDataProcessCommands commands{page, &commandsView};
};

TEST_F(DataProcessCommands, TextTableBuildsTheSetAndDiscardsTheRecordedOperations) {
  std::ofstream(path("t.txt"), std::ios::binary) << "1 2\r\n3 4\r\n\r\n";
  view.answers = {path("missing.txt"), path("t.txt")};
  commands.openTextTable();
  EXPECT_THAT(view.messages, ElementsAre("File does not exist."));
  commands.openTextTable();
  EXPECT_THAT(commands.control(TProcessCommandId::textTableMemo).items, ElementsAre("1 2", "3 4", ""));

  table({"1 2", "3 4"});
  ASSERT_EQ(page.applyOperation(TProcessMode::phaseZero, {{0, "10"}}).outcome, TApplyOutcome::recorded);
  EXPECT_EQ(listLines().size(), 1u);

  commands.openTextTable();  // the dialog is cancelled: nothing changes
  commands.setTableDomain(1);
  commands.textTableEdited({"1 2", "3 4", ""});
  commands.createFromTextTable();
  ASSERT_EQ(page.procData().al(), 3u);
  EXPECT_EQ(page.procData().FID(0).domain, TDomain::dmFrequency);
  EXPECT_EQ(page.procData().FID(0).real.sig[2], 0.0);
  EXPECT_TRUE(listLines().empty());
  EXPECT_EQ(page.operations().Count(), 0u);

  commands.clearTextTable();
  EXPECT_TRUE(commands.control(TProcessCommandId::textTableMemo).items.empty());
}

// Every refusal shows its message and leaves procData and the recorded
// operations as they were.
TEST_F(DataProcessCommands, RefusedCommandsShowTheirMessageAndChangeNothing) {
  table({"1 0", "2 0", "3 0", "4 0"});
  ASSERT_EQ(page.applyOperation(TProcessMode::phaseZero, {{0, "10"}}).outcome, TApplyOutcome::recorded);
  const TFID_2D* before = &page.procData();
  const std::vector<double> points = before->FID(0).real.sig;

  struct TCase {
    const char* what;
    std::function<void()> run;
    const char* message;
  };
  const TCase cases[] = {
      {"noise al beyond the receiver",
       [&] {
         commands.fieldEdited(TProcessCommandId::noiseALEdit, "40000");
         commands.generate();
         commands.fieldEdited(TProcessCommandId::noiseALEdit, "1024");
       },
       "out of range"},
      {"noise amplitude",
       [&] {
         commands.fieldEdited(TProcessCommandId::noiseAmplitudeEdit, "loud");
         commands.generate();
         commands.fieldEdited(TProcessCommandId::noiseAmplitudeEdit, "1.0");
       },
       "Invalid expression for the noise amplitude."},
      {"point value",
       [&] {
         commands.fieldEdited(TProcessCommandId::pointRealEdit, "1,5");
         commands.addPoint();
         commands.fieldEdited(TProcessCommandId::pointRealEdit, "0.0");
       },
       "Invalid expression."},
      {"text table", [&] { table({"1 2 3"}); }, "Too many columns?"},
      {"text table dwell time", [&] { table({"1 2"}, ""); }, "dw is empty."},
  };
  for (const TCase& c : cases) {
    view.messages.clear();
    c.run();
    EXPECT_THAT(view.messages, ElementsAre(c.message)) << c.what;
    EXPECT_EQ(&page.procData(), before) << c.what;
    EXPECT_EQ(page.procData().FID(0).real.sig, points) << c.what;
    EXPECT_EQ(page.operations().Count(), 1u) << c.what;
    EXPECT_EQ(listLines().size(), 1u) << c.what;
  }

  // On an arrayed set the point is refused too.
  commands.fieldEdited(TProcessCommandId::aliasCountEdit, "2");
  commands.alias();
  view.messages.clear();
  commands.addPoint();
  EXPECT_THAT(view.messages, ElementsAre("Sorry, this operation can be used only for non-arrayed data."));
  EXPECT_EQ(page.procData().al(), 4u);
}

TEST_F(DataProcessCommands, SnrFieldAndAlias) {
  table({"1 0", "2 0", "3 0", "4 0"});
  commands.snr();
  // Mean 2.5, population deviation sqrt(1.25).
  EXPECT_THAT(commands.pane(TProcessCommandPane::SNRMemo),
              ElementsAre("average: 2.5 standard deviation: 1.11803398874989 SNR: 2.23606797749979"));

  // The field at the largest magnitude (point 3 of 4 at dw 10 us):
  // (f0 + 0.5 / dw - c / (dw al)) / gamma = (10 + 0.05 - 0.075) / 2.
  commands.fieldEdited(TProcessCommandId::gyromagneticRatioEdit, "2");
  commands.fieldEdited(TProcessCommandId::carrierFrequencyEdit, "10");
  commands.getField();
  EXPECT_THAT(commands.pane(TProcessCommandPane::fieldMemo), ElementsAre("4.9875"));
  view.answers = {path("field.txt")};
  commands.saveField();
  EXPECT_EQ(bytesOf(path("field.txt")), "4.9875\r\n");
  commands.fieldEdited(TProcessCommandId::gyromagneticRatioEdit, "0");
  commands.getField();
  EXPECT_THAT(view.messages, ElementsAre(HasSubstr("gyromagnetic ratio")));
  EXPECT_THAT(commands.pane(TProcessCommandPane::fieldMemo), ElementsAre("4.9875"));

  commands.fieldEdited(TProcessCommandId::aliasCountEdit, "4");
  commands.alias();
  ASSERT_EQ(page.procData().length_2D(), 4u);
  for (std::uint32_t j = 1; j < 4; ++j) EXPECT_EQ(page.procData().FID(j).real.sig, page.procData().FID(0).real.sig);
  EXPECT_EQ(page.control(TProcessControlId::FIDCounterLabel).caption, "/4");
  // An arrayed set is neither aliased again nor measured for noise.
  commands.alias();
  commands.snr();
  EXPECT_EQ(page.procData().length_2D(), 4u);
  EXPECT_EQ(commands.pane(TProcessCommandPane::SNRMemo).size(), 1u);
  commands.getField();
  EXPECT_EQ(commands.pane(TProcessCommandPane::fieldMemo).size(), 1u);  // the refused ratio of 0
  commands.fieldEdited(TProcessCommandId::gyromagneticRatioEdit, "2");
  commands.getField();
  EXPECT_EQ(commands.pane(TProcessCommandPane::fieldMemo).size(), 4u);
}

TEST_F(DataProcessCommands, PointsPrependedAndAppendedMoveTheShownRange) {
  table({"1 0", "2 0"});
  commands.fieldEdited(TProcessCommandId::pointRealEdit, "5");
  commands.addPoint();  // "Prepend" is the default
  EXPECT_EQ(page.procData().FID(0).real.sig, (std::vector<double>{5, 1, 2}));
  EXPECT_EQ(page.procView().xfin, 2u);
  commands.setChecked(TProcessCommandId::appendRadioButton, true);
  commands.fieldEdited(TProcessCommandId::pointImagEdit, "0.1");
  commands.addPoint();
  const TFID& f = page.procData().FID(0);
  EXPECT_EQ(f.real.sig, (std::vector<double>{5, 1, 2, 5}));
  EXPECT_EQ(f.imag.sig[3], static_cast<double>(0.1f));
  EXPECT_EQ(page.procData().al(), 4u);
  EXPECT_EQ(page.procView().xini, 0u);
  EXPECT_EQ(page.procView().xfin, 3u);
}

// The axis follows the domain of the FID shown; spectra may be shown in ppm
// of sf1 instead of kHz, for every set the page shows after.
TEST_F(DataProcessCommands, ToggleDomainAndThePpmAxis) {
  std::vector<std::string> lines(1000, "1 0");
  table(lines, "10", "100");
  EXPECT_THAT(axisTexts(page, 0), ::testing::Contains("ms"));
  commands.toggleDomain();
  EXPECT_EQ(page.procData().FID(0).domain, TDomain::dmFrequency);
  // 1000 points at 10 us: +50 kHz at the left, 0 in the middle.
  auto texts = axisTexts(page, 0);
  EXPECT_THAT(texts, ::testing::Contains("kHz"));
  EXPECT_THAT(texts, ::testing::Contains("50"));
  commands.setChecked(TProcessCommandId::ppmCheckBox, true);
  // 50 kHz of 100 MHz is 500 ppm.
  texts = axisTexts(page, 0);
  EXPECT_THAT(texts, ::testing::Contains("ppm"));
  EXPECT_THAT(texts, ::testing::Contains("500"));
  EXPECT_THAT(texts, ::testing::Not(::testing::Contains("kHz")));

  // A new set keeps the ppm axis; the time domain is labelled as before.
  table({"1 0", "2 0", "3 0"}, "10", "100");
  EXPECT_THAT(axisTexts(page, 0), ::testing::Contains("ms"));
  commands.toggleDomain();
  EXPECT_THAT(axisTexts(page, 0), ::testing::Contains("ppm"));
  commands.toggleDomain();
  EXPECT_EQ(page.procData().FID(0).domain, TDomain::dmTime);
  // Without a carrier frequency there is no ppm: the axis stays in kHz,
  // and ticking the box says why (a set with a scale says nothing).
  table({"1 0", "2 0", "3 0"}, "10", "0");
  commands.toggleDomain();
  EXPECT_THAT(axisTexts(page, 0), ::testing::Contains("kHz"));
  view.messages.clear();
  commands.setChecked(TProcessCommandId::ppmCheckBox, false);
  commands.setChecked(TProcessCommandId::ppmCheckBox, true);
  EXPECT_THAT(view.messages, ::testing::ElementsAre("The frequency axis stays in kHz: the data set has no spectrometer "
                                                    "frequency (sf1), so it has no ppm scale."));
  table({"1 0", "2 0", "3 0"}, "10", "100");
  view.messages.clear();
  commands.setChecked(TProcessCommandId::ppmCheckBox, false);
  commands.setChecked(TProcessCommandId::ppmCheckBox, true);
  EXPECT_TRUE(view.messages.empty());
}

TEST_F(DataProcessCommands, ExportAmplitudeAndPhaseFileByFile) {
  table({"3 4", "0 0", "-1 0"});
  view.answers = {path("x.txt")};
  commands.exportAmplitudeAndPhase();
  EXPECT_EQ(bytesOf(path("x.txt")), "5.00   53.13\r\n0.00   0.00\r\n1.00   180.00\r\n");
  commands.setChecked(TProcessCommandId::reversePhaseCheckBox, true);
  commands.fieldEdited(TProcessCommandId::aliasCountEdit, "2");
  commands.alias();
  view.answers = {path("y.txt")};
  commands.exportAmplitudeAndPhase();
  EXPECT_FALSE(fs::exists(path("y.txt")));
  EXPECT_EQ(bytesOf(path("y.txt_2")), "5.00   -53.13\r\n0.00   0.00\r\n1.00   -180.00\r\n");
  // A folder that cannot be written: the message names the file.
  view.answers = {path("no/such/folder/z.txt")};
  commands.exportAmplitudeAndPhase();
  EXPECT_THAT(view.messages, ElementsAre(HasSubstr("z.txt")));
}

// At once, and off the main thread for a big set (the page then refuses
// what would change the data until the set has been read); a set that
// cannot be read leaves the data shown as they were.
TEST_F(DataProcessCommands, BrukerAndVnmrDataSetsAreImported) {
  const std::string real = std::string(MIRVALE_TESTDATA_DIR) + "/real/";
  fs::create_directories(path("cut"));
  fs::copy_file(real + "bruker/coffee-2d/acqus", path("cut/acqus"));
  // Half of the first FID of 4096 points.
  std::string ser(16384, '\0');
  std::ifstream(real + "bruker/coffee-2d/ser", std::ios::binary).read(ser.data(), 16384);
  std::ofstream(path("cut/ser"), std::ios::binary) << ser;

  TQueueDispatcher dispatcher;
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "off the main thread" : "at once");
    if (background) {
      page.setDispatcher(&dispatcher);
      page.setBackgroundPoints(1000);
    }
    const auto imported = [&](const std::string& name) {
      if (!background) return;
      ASSERT_TRUE(page.busy());
      EXPECT_EQ(page.runningOperation(), name);
      page.applyRequest(fftCommand());
      for (int turns = 0; page.busy() && turns < 20000; ++turns) dispatcher.waitAndProcess(50);
      ASSERT_FALSE(page.busy());
      ASSERT_THAT(view.messages, ElementsAre(HasSubstr("\"" + name + "\" is still running")));
      view.messages.clear();
    };
    view.answers = {real + "bruker/coffee-2d/acqus"};
    commands.importBrukerData();
    imported("Import Bruker data");
    ASSERT_TRUE(view.messages.empty()) << view.messages.front();
    EXPECT_EQ(page.procData().length_2D(), 40u);
    EXPECT_EQ(page.procData().al(), 4096u);
    EXPECT_FLOAT_EQ(page.procData().sf1(), 400.13f);
    EXPECT_EQ(page.procData().FID(39).real.sig[100], 3859.0);
    EXPECT_EQ(page.procData().FID(39).domain, TDomain::dmTime);
    EXPECT_EQ(page.control(TProcessControlId::fileNameLabel).caption, real + "bruker/coffee-2d/");
    EXPECT_EQ(page.control(TProcessControlId::FIDCounterLabel).caption, "/40");

    // Less than one FID: refused, the set shown stays.
    view.answers = {path("cut/acqus")};
    commands.importBrukerData();
    for (int turns = 0; page.busy() && turns < 20000; ++turns) dispatcher.waitAndProcess(50);
    EXPECT_THAT(view.messages, ElementsAre(HasSubstr("cut/ser")));
    view.messages.clear();
    EXPECT_EQ(page.procData().length_2D(), 40u);
    EXPECT_EQ(page.procData().FID(39).real.sig[100], 3859.0);
    EXPECT_EQ(page.control(TProcessControlId::fileNameLabel).caption, real + "bruker/coffee-2d/");

    view.answers = {real + "vnmr/proton/procpar"};
    commands.readVnmr();
    imported("Vnmr");
    ASSERT_TRUE(view.messages.empty()) << view.messages.front();
    EXPECT_EQ(page.procData().length_2D(), 1u);
    EXPECT_EQ(page.procData().al(), 32768u);
    EXPECT_EQ(page.procData().FID(0).real.sig[0], -214394.875);
    EXPECT_EQ(page.control(TProcessControlId::FIDCounterLabel).caption, "/1");

    // A parameter file without its data is refused: the set keeps its
    // points and a point count that matches them.
    std::ofstream(path("procpar"), std::ios::binary) << "np 1 1 1 1 1 1 1 1 0 0\n1 16384 \n";
    view.answers = {path("procpar")};
    commands.readVnmr();
    ASSERT_EQ(view.messages.size(), 1u);
    view.messages.clear();
    EXPECT_EQ(page.procData().al(), 32768u);
    EXPECT_EQ(page.procData().FID(0).AL(), 32768u);
  }
}

TEST_F(DataProcessCommands, ClickReadoutAndValuesAcrossTheArray) {
  table({"1 0", "2 0", "3 0", "4 0", "5 0"}, "10");
  commands.fieldEdited(TProcessCommandId::aliasCountEdit, "2");
  commands.alias();
  page.procData().FID(1).real.sig[4] = -5;
  page.procData().FID(1).updateAbs();
  commands.pickOnPlot(1000, 600);  // right of the frame: the last point
  EXPECT_EQ(commandsView.returnValuesShown, 1);
  const auto& memo = commands.pane(TProcessCommandPane::returnValueMemo);
  ASSERT_FALSE(memo.empty());
  EXPECT_EQ(memo[0], "Clicked point: 4 (0.04 ms)");
  EXPECT_EQ(memo[1], "Real: 5");
  EXPECT_THAT(memo, ::testing::Contains("Previous point:0 (Delta = 0.04 ms)"));
  EXPECT_THAT(memo, ::testing::Contains("[Real]"));
  commands.valuesAcrossArray();
  EXPECT_THAT(commands.pane(TProcessCommandPane::returnValueArrayMemo), ElementsAre("5 0 5 0", "-5 0 5 180"));

  // "Set Pivot" asks for the pivot and takes one click: the next click
  // places the cursor again. Pivots picked one after the other are
  // recorded once.
  commands.setChecked(TProcessCommandId::setPivotCheckBox, true);
  EXPECT_TRUE(commands.control(TProcessCommandId::pivotHintLabel).visible);
  EXPECT_EQ(commands.control(TProcessCommandId::pivotHintLabel).caption, "Click the pivot point");
  commands.pickOnPlot(0, 600);
  EXPECT_FALSE(commands.control(TProcessCommandId::setPivotCheckBox).checked);
  EXPECT_FALSE(commands.control(TProcessCommandId::pivotHintLabel).visible);
  EXPECT_EQ(page.procData().FID(1).pivot, 0u);
  commands.pickOnPlot(1000, 600);
  EXPECT_EQ(page.procData().FID(1).pivot, 0u);
  EXPECT_EQ(commandsView.returnValuesShown, 2);
  commands.setChecked(TProcessCommandId::setPivotCheckBox, true);
  commands.pickOnPlot(1000, 600);
  EXPECT_THAT(listLines(), ElementsAre("1: Set phase pivot at 4-th point"));
  EXPECT_EQ(page.procData().FID(1).pivot, 4u);
  EXPECT_EQ(commandsView.returnValuesShown, 2);
}

// Sets too large for the memory are refused before anything is made.
TEST_F(DataProcessCommands, AliasAndNoiseBeyondTheMemoryAreRefused) {
  table(std::vector<std::string>(1000, "1 0"));
  setMemoryLimitBytes(1 << 20);
  commands.fieldEdited(TProcessCommandId::aliasCountEdit, "1000");
  commands.alias();
  commands.fieldEdited(TProcessCommandId::noiseALEdit, "32768");
  commands.fieldEdited(TProcessCommandId::noiseLengthEdit, "100");
  commands.generate();
  setMemoryLimitBytes(0);
  EXPECT_THAT(view.messages, ElementsAre(HasSubstr("memory"), HasSubstr("memory")));
  EXPECT_EQ(page.procData().length_2D(), 1u);
  EXPECT_EQ(page.procData().al(), 1000u);
}

// A big noise set is made off the main thread: until it is complete the
// page keeps its data and its list; a cancelled one never arrives.
TEST_F(DataProcessCommands, GenerateOfABigSetRunsOffTheMainThread) {
  TQueueDispatcher dispatcher;
  page.setDispatcher(&dispatcher);
  // A point of noise weighs more than a point of an ordinary operation:
  // 2048 of them leave the main thread when 4096 points of work do.
  page.setBackgroundPoints(4096);
  table({"1 0", "2 0", "3 0", "4 0"});
  ASSERT_EQ(page.applyOperation(TProcessMode::phaseZero, {{0, "10"}}).outcome, TApplyOutcome::recorded);
  const std::vector<double> points = page.procData().FID(0).real.sig;
  commands.fieldEdited(TProcessCommandId::noiseALEdit, "512");
  commands.fieldEdited(TProcessCommandId::noiseLengthEdit, "4");

  commands.generate();
  ASSERT_TRUE(page.busy());
  EXPECT_EQ(page.runningOperation(), "Generate");
  // What would change procData waits.
  commands.toggleDomain();
  EXPECT_THAT(view.messages, ElementsAre(HasSubstr("is still running")));
  page.cancelOperation();
  dispatcher.processPending();
  EXPECT_EQ(page.procData().FID(0).real.sig, points);
  EXPECT_EQ(page.procData().FID(0).domain, TDomain::dmTime);
  EXPECT_EQ(listLines().size(), 1u);

  commands.generate();
  for (int turns = 0; page.busy() && turns < 20000; ++turns) dispatcher.waitAndProcess(50);
  ASSERT_FALSE(page.busy());
  EXPECT_EQ(page.procData().al(), 512u);
  EXPECT_EQ(page.procData().length_2D(), 4u);
  EXPECT_EQ(page.control(TProcessControlId::FIDCounterLabel).caption, "/4");
  EXPECT_TRUE(listLines().empty());
  EXPECT_EQ(page.operations().Count(), 0u);
  EXPECT_NE(page.procData().FID(3).abs.Max(), 0);
}

}  // namespace

// "Pick peaks" lists the peaks of the spectrum shown (as the CSV it saves)
// and marks them on the plot with their ppm; with "Pick integral regions"
// two clicks make a region, listed with its integral and ratio, drawn as
// its running integral; "Clear" takes all of it away.
TEST_F(DataProcessCommands, PeaksAndIntegralRegionsFromThePlot) {
  // Two Lorentzian lines of height 1 and 0.5 and half width 1.5 points on
  // 64 points 100 kHz wide at 100 MHz: 1562.5 Hz, 15.625 ppm a point, the
  // first at point 16 (+25000 Hz, 250 ppm).
  std::vector<std::string> lines;
  for (int k = 0; k < 64; ++k) {
    std::complex<double> z = 1.5 / std::complex<double>(1.5, -(k - 16.0)) + 0.5 * 1.5 / std::complex<double>(1.5, -(k - 44.0));
    lines.push_back(formatGeneral(z.real(), 12) + " " + formatGeneral(z.imag(), 12));
  }
  commands.setTableDomain(1);
  table(lines, "10", "100");
  commands.pickPeaks();
  const auto& peaks = commands.pane(TProcessCommandPane::peaksMemo);
  ASSERT_EQ(peaks.size(), 3u);
  EXPECT_EQ(peaks[0], "ppm,hz,height,width_hz");
  // Within a tenth of a point (1.5625 ppm) of each line.
  EXPECT_NEAR(std::stod(peaks[1]), 250, 1.5625 / 10) << peaks[1];
  EXPECT_NEAR(std::stod(peaks[2]), -187.5, 1.5625 / 10) << peaks[2];
  ASSERT_EQ(page.procView().peakMarks.size(), 2u);
  EXPECT_NEAR(std::stod(page.procView().peakMarks[0].label), 250, 1.5625 / 10);
  EXPECT_THAT(axisTexts(page, 0), ::testing::Contains(page.procView().peakMarks[1].label));

  // The frame is 560 pixels wide from x = 20: point p at 20 + p x 560 / 63.
  auto click = [&](double p) { commands.pickOnPlot(static_cast<int>(std::lround(20 + p * 560.0 / 63)), 600); };
  commands.setChecked(TProcessCommandId::integralCheckBox, true);
  click(0);
  EXPECT_TRUE(commands.control(TProcessCommandId::integralHintLabel).visible);
  click(31);
  EXPECT_FALSE(commands.control(TProcessCommandId::integralHintLabel).visible);
  click(63);
  click(32);
  const auto& integrals = commands.pane(TProcessCommandPane::integralMemo);
  ASSERT_EQ(integrals.size(), 3u);
  EXPECT_EQ(integrals[0], "from_ppm,to_ppm,integral,relative");
  EXPECT_THAT(integrals[1], ::testing::EndsWith(",1"));
  EXPECT_THAT(integrals[2], ::testing::HasSubstr(",0.5"));
  EXPECT_EQ(page.procView().integralMarks.size(), 2u);
  EXPECT_EQ(commandsView.returnValuesShown, 0);

  view.answers = {path("integrals.csv")};
  commands.saveIntegrals();
  EXPECT_EQ(bytesOf(path("integrals.csv")), integrals[0] + "\n" + integrals[1] + "\n" + integrals[2] + "\n");

  commands.clearMarks();
  EXPECT_TRUE(page.procView().peakMarks.empty());
  EXPECT_TRUE(page.procView().integralMarks.empty());
  EXPECT_TRUE(commands.pane(TProcessCommandPane::integralMemo).empty());
}

// The ppm axis is labelled at round values between its two ends: 1000
// points 100 kHz wide at 100 MHz run from +500 ppm to -500 ppm, with
// labels every 200 ppm between; on the file's scale (0 ppm 2 kHz below
// the carrier) every label moves by 20 ppm and stays round.
TEST_F(DataProcessCommands, ThePpmAxisHasRoundValues) {
  std::vector<std::string> lines(1000, "1 0");
  table(lines, "10", "100");
  commands.toggleDomain();
  commands.setChecked(TProcessCommandId::ppmCheckBox, true);
  EXPECT_THAT(axisTexts(page, 0), ElementsAre("ppm", "500", "-500", "-400", "-200", "0", "200", "400"));
  page.procData().carrierMHz = 100;
  page.procData().zeroPpmMHz = 99.998;
  const auto texts = axisTexts(page, 0);
  EXPECT_THAT(texts, ::testing::Contains("400"));
  EXPECT_THAT(texts, ::testing::Contains("-200"));
  EXPECT_THAT(texts, ::testing::Contains("520"));
}
