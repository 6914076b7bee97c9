// Whole runs on the virtual spectrometer: single and hypercomplex runs with
// their scan counters, arrayed runs with their log and the patched lines
// between positions, Stop, repeat scan, the acquisition phase, garbage in
// the receiver's buffer, a stalled transfer and a vanished device.
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "common/numberText.h"
#include "common/textFile.h"
#include "controllerFixture.h"
#include "data/dataPageCommands.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr const char* kTime = "2014/6/6 7:54:3";
// The virtual spectrometer says in the log that its data are simulated.
constexpr const char* kSimulatedNotice = "Virtual spectrometer: the instruments and their data are simulated.";

// The log without its empty lines.
std::vector<std::string> logLines(const std::vector<std::string>& info) {
  std::vector<std::string> lines;
  for (const auto& l : info)
    if (!l.empty()) lines.push_back(l);
  return lines;
}

void setStep(TMainController& c, int step) {
  if (step == 1) return c.options().transferEveryScan();
  c.options().editTransferStepText(std::to_string(step));
  c.options().transferEveryStepOfScans();
}

struct TCounterCase {
  int na, step, nst;
  std::vector<std::string> counters;
  int fids;
};

void PrintTo(const TCounterCase& k, std::ostream* os) {
  *os << "NA " << k.na << ", step " << k.step << ", NST " << k.nst;
}

class CounterTest : public ControllerTest, public ::testing::WithParamInterface<TCounterCase> {};

TEST_P(CounterTest, CountsScansAndFillsTheFIDs) {
  const TCounterCase& k = GetParam();
  start();
  ASSERT_TRUE(load(onePulseSource(k.na)));
  controller->options().chooseAcquisitionMode(k.nst - 1);
  setStep(*controller, k.step);
  ASSERT_TRUE(runToEnd());
  EXPECT_THAT(view.counter, ElementsAreArray(k.counters));
  ASSERT_EQ(acq().length_2D(), static_cast<std::uint32_t>(k.fids));
  for (std::uint32_t f = 0; f < acq().length_2D(); ++f) {
    EXPECT_EQ(acq().FID(f).actualNA, k.na) << f;
    // A 90-degree pulse gives 5000 per scan at the start of the FID.
    EXPECT_NEAR(acq().FID(f).abs.sig[0], 5000.0 * k.na, 0.05 * 5000 * k.na) << f;
  }
  EXPECT_THAT(logLines(view.info), ElementsAre(std::string("Sequence started at ") + kTime + ".", kSimulatedNotice,
                                               std::string("Sequence FINISHED at ") + kTime + "."));
  EXPECT_EQ(controller->control(TControlId::runStopButton).caption, "Run");
  EXPECT_FALSE(controller->state().running);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CounterTest,
    ::testing::Values(TCounterCase{4, 1, 1, {"0 scans", "1/4 scans", "2/4 scans", "3/4 scans", "4/4 scans"}, 1},
                      TCounterCase{4, 2, 1, {"0 scans", "2/4 scans", "4/4 scans"}, 1},
                      TCounterCase{5, 2, 1, {"0 scans", "2/5 scans", "4/5 scans", "5/5 scans"}, 1},
                      TCounterCase{
                          2, 1, 2, {"0 scans", "1 (1)/2 scans", "1 (2)/2 scans", "2 (1)/2 scans", "2 (2)/2 scans"}, 2}),
    [](const ::testing::TestParamInfo<TCounterCase>& info) {
      return "NA" + std::to_string(info.param.na) + "Step" + std::to_string(info.param.step) + "NST" +
             std::to_string(info.param.nst);
    });

TEST_F(ControllerTest, ScansPerSequenceMultiplyTheReceiverCount) {
  start();
  ASSERT_TRUE(load(onePulseSource(2)));
  controller->options().chooseAcquisitionMode(1);
  controller->options().editScansPerSequenceText("3");
  controller->options().runScansPerSequenceShown();
  controller->terminals().configureReceiver();
  pumpIdle();
  EXPECT_THAT(driver->takeLines(true), ::testing::Contains("SET NA 0000000C"));
}

TEST_F(ControllerTest, ArrayedRunSendsOnlyThePatchesAndEndsAtTheFirstValues) {
  start();
  ASSERT_TRUE(load(onePulseSource(2)));
  linearArray("P1", "2", "3", "3");
  ASSERT_THAT(view.messages, IsEmpty());
  driver->takeLines();
  ASSERT_TRUE(runToEnd());

  EXPECT_THAT(logLines(view.info), ElementsAre(std::string("Sequence started at ") + kTime + ".", kSimulatedNotice,
                                               std::string("Array (2/3) started at ") + kTime + ".",
                                               std::string("Array (3/3) started at ") + kTime + ".",
                                               std::string("Sequence FINISHED at ") + kTime + "."));
  EXPECT_EQ(acq().length_2D(), 3u);
  EXPECT_EQ(variable("P1").Value, 2);
  EXPECT_EQ(controller->state().arrayStep, 1);
  EXPECT_EQ(controller->control(TControlId::arrayCountEdit).text, "Array(P1) 3/3");

  // Between the starts only the lines that carry P1 (one per channel) go
  // out, framed by the channel selectors; after the run the first value is
  // patched back.
  const std::vector<std::string> lines = driver->takeLines();
  std::vector<std::vector<std::string>> between(1);
  for (const auto& l : lines) {
    if (l == "G") {
      between.emplace_back();
      continue;
    }
    if (l == "I" || l.empty()) continue;
    between.back().push_back(l);
  }
  ASSERT_EQ(between.size(), 4u);
  const std::string p1At = "004 = A1 ";
  for (std::size_t k = 1; k < 4; ++k) {
    ASSERT_EQ(between[k].size(), 7u) << k;
    EXPECT_EQ(between[k][0], "CH1");
    EXPECT_EQ(between[k][2], "CH2");
    EXPECT_EQ(between[k][4], "CH3");
    EXPECT_EQ(between[k][6], "CH1");
    for (std::size_t m : {1, 3, 5}) EXPECT_EQ(between[k][m].substr(0, 9), p1At) << k << " " << m;
  }
  // Positions 2 and 3 take 5 us (800 counts) and 8 us (1280), the end
  // 2 us (320); the count field holds counts - 4.
  EXPECT_EQ(between[1][1].substr(9, 10), hexField(0, 2) + hexField(800 - 4, 8));
  EXPECT_EQ(between[2][1].substr(9, 10), hexField(0, 2) + hexField(1280 - 4, 8));
  EXPECT_EQ(between[3][1].substr(9, 10), hexField(0, 2) + hexField(320 - 4, 8));
  // The three pulse lengths 2, 5 and 8 us turn the spins by 36, 90 and 144
  // degrees: the signal follows the sine of the angle.
  const double a0 = acq().FID(0).abs.sig[0], a1 = acq().FID(1).abs.sig[0], a2 = acq().FID(2).abs.sig[0];
  EXPECT_NEAR(a0 / a1, std::sin(36 * M_PI / 180), 0.03);
  EXPECT_NEAR(a2 / a1, std::sin(144 * M_PI / 180), 0.03);
}

// A program compiled and transferred after an arrayed run starts from the
// counters of a controller that has run nothing: no scans, no array
// position.
TEST_F(ControllerTest, ANewProgramClearsTheLastRunsCounters) {
  start();
  const TControl scans = controller->control(TControlId::acqCountEdit);
  const TControl array = controller->control(TControlId::arrayCountEdit);
  ASSERT_TRUE(load(onePulseSource(2)));
  linearArray("P1", "2", "3", "3");
  ASSERT_TRUE(runToEnd());
  ASSERT_EQ(controller->control(TControlId::arrayCountEdit).text, "Array(P1) 3/3");
  ASSERT_NE(controller->control(TControlId::acqCountEdit).text, scans.text);
  ASSERT_TRUE(load(onePulseSource(4, 128)));
  pumpIdle();
  EXPECT_EQ(controller->control(TControlId::acqCountEdit).text, scans.text);
  EXPECT_EQ(controller->control(TControlId::arrayCountEdit).text, array.text);
  EXPECT_EQ(controller->control(TControlId::arrayCountEdit).visible, array.visible);
  EXPECT_EQ(acq().length_2D(), 0u);
}

// The acquired set carries the carrier frequency the saved file records as
// sf1, so that the data process page gets its ppm scale with the points.
TEST_F(ControllerTest, TheAcquiredSetCarriesTheCarrierFrequency) {
  start();
  controller->experimentFiles().editCarrierFrequency("400.13");
  ASSERT_TRUE(load(onePulseSource(2)));
  ASSERT_TRUE(runToEnd());
  EXPECT_FLOAT_EQ(acq().sf1(), 400.13f);
  std::unique_ptr<TFID_2D> taken;
  ASSERT_TRUE(getCurrentFID(acq(), taken, dir));
  EXPECT_FLOAT_EQ(taken->sf1(), 400.13f);
}

TEST_F(ControllerTest, StopDuringTheSecondPositionAbortsWithoutSaving) {
  start();
  int saves = 0;
  controller->run().saveExperiment = [&] { ++saves; };
  ASSERT_TRUE(load(onePulseSource(2)));
  linearArray("P1", "2", "3", "3");
  controller->state().dataFilePath = dir + "/run";
  controller->state().dataFileName = "run";
  controller->setChecked(TControlId::automaticDataSaveCheckBox, true);
  controller->setChecked(TControlId::createSubdirectoryCheckBox, true);
  ASSERT_TRUE(controller->run().startRun());
  ASSERT_TRUE(pumpUntil([&] { return controller->state().arrayStep == 2; }));
  controller->run().stopRun();
  // Stop is heard at once; the abort is logged once the instruments settled.
  EXPECT_FALSE(controller->state().running);
  pumpIdle();
  const std::string aborted = view.info.back();
  EXPECT_THAT(aborted, HasSubstr("Sequence aborted ("));
  EXPECT_THAT(aborted, HasSubstr(std::string(") at ") + kTime + "."));
  ASSERT_TRUE(pumpUntil([&] { return !controller->run().runActive(); }));
  EXPECT_EQ(controller->state().arrayStep, 1);
  EXPECT_EQ(variable("P1").Value, 2);
  EXPECT_EQ(saves, 0);
  for (const auto& l : view.info) EXPECT_THAT(l, ::testing::Not(HasSubstr("Array (3/3)")));
  EXPECT_LE(acq().length_2D(), 2u);
  // The controller stays usable: the next run goes through.
  view.info.clear();
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(logLines(view.info).back(), std::string("Sequence FINISHED at ") + kTime + ".");
  EXPECT_EQ(saves, 1);
}

TEST_F(ControllerTest, RepeatScanOverwritesAndCountsRepeatScan) {
  start();
  ASSERT_TRUE(load(onePulseSource(4)));
  controller->options().setRepeatScan(true);
  EXPECT_EQ(variable("NA").Value, 9999999);
  ASSERT_TRUE(controller->run().startRun());
  ASSERT_TRUE(pumpUntil([&] { return view.redrawn.size() >= 6; }));
  controller->run().stopRun();
  EXPECT_THAT(view.counter, ElementsAre("0 scans", "Repeat scan"));
  // Each transfer replaced the data: one scan's worth, not an accumulation.
  EXPECT_NEAR(acq().FID(0).abs.sig[0], 5000, 250);
  controller->options().setRepeatScan(false);
  EXPECT_EQ(variable("NA").Value, 4);
  EXPECT_FALSE(controller->control(TControlId::fft_RepeatScanCheckBox).checked);
}

TEST_F(ControllerTest, RepeatScanWithFFTShowsEachScanAsASpectrum) {
  start();
  ASSERT_TRUE(load(onePulseSource(4)));
  controller->options().setRepeatScan(true);
  controller->options().setRepeatScanFFT(true);
  ASSERT_TRUE(controller->run().startRun());
  ASSERT_TRUE(pumpUntil([&] { return view.redrawn.size() >= 3; }));
  controller->run().stopRun();
  const TFID& f = acq().FID(0);
  EXPECT_EQ(f.domain, TDomain::dmFrequency);
  // The 1 kHz line of a 5 ms T2 is one sharp peak near the centre.
  std::uint32_t peak = 0;
  for (std::uint32_t i = 1; i < f.AL(); ++i)
    if (f.abs.sig[i] > f.abs.sig[peak]) peak = i;
  EXPECT_NEAR(static_cast<double>(peak), 32.0, 2.0);
}

TEST_F(ControllerTest, SpinNoiseAddsMagnitudes) {
  start();
  ASSERT_TRUE(load(onePulseSource(3)));
  controller->options().setSpinNoise(true);
  ASSERT_TRUE(controller->run().startRun());
  // The box would change the transfer step under the running receiver.
  ASSERT_TRUE(pumpUntil([&] { return controller->state().running.load(); }));
  EXPECT_FALSE(controller->control(TControlId::spinNoiseCheckBox).enabled);
  ASSERT_TRUE(pumpUntil([&] { return !controller->run().runActive() && !controller->busy(); }));
  EXPECT_TRUE(controller->control(TControlId::spinNoiseCheckBox).enabled);
  const TFID& f = acq().FID(0);
  EXPECT_NEAR(f.real.sig[0], 3 * 5000.0, 0.05 * 3 * 5000);
  EXPECT_EQ(f.imag.sig[0], 0);
  EXPECT_EQ(f.abs.sig[5], f.real.sig[5]);
}

TEST_F(ControllerTest, ArrayedHypercomplexRunAppendsNSTFIDsPerPosition) {
  start();
  ASSERT_TRUE(load(onePulseSource(1)));
  controller->options().chooseAcquisitionMode(1);
  linearArray("POWER", "40", "20", "3");
  ASSERT_TRUE(runToEnd());
  ASSERT_EQ(acq().length_2D(), 6u);
  for (std::uint32_t k = 0; k < 6; ++k) EXPECT_EQ(acq().FID(k).actualNA, 1) << k;
  EXPECT_EQ(variable("POWER").Value, 40);
}

TEST_F(ControllerTest, AnArrayedRunsDataSetKnowsItsArrayForEveryFID) {
  // Two FIDs per position: each value stands for both.
  start();
  ASSERT_TRUE(load(onePulseSource(1)));
  controller->options().chooseAcquisitionMode(1);
  linearArray("P1", "2", "3", "3");
  ASSERT_TRUE(runToEnd());
  const TDataArray& array = acq().array;
  ASSERT_EQ(array.variables.size(), 1u);
  EXPECT_EQ(array.axisLabel(), "P1 (us)");
  EXPECT_THAT(array.variables[0].values, ElementsAre(2, 2, 5, 5, 8, 8));
  EXPECT_TRUE(array.fits(acq().length_2D(), acq().al()));
  EXPECT_FALSE(array.alongPoints);
}

TEST_F(ControllerTest, TheAcquisitionPhaseTurnsIncomingData) {
  start();
  ASSERT_TRUE(load(onePulseSource(1)));
  ASSERT_TRUE(runToEnd());
  std::vector<double> re0 = acq().FID(0).real.sig, im0 = acq().FID(0).imag.sig;
  controller->options().editAcqPhaseText("90");
  ASSERT_TRUE(runToEnd());
  const TFID& f = acq().FID(0);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_NEAR(f.real.sig[i], -im0[i], 1e-6 * 5000) << i;
    EXPECT_NEAR(f.imag.sig[i], re0[i], 1e-6 * 5000) << i;
  }
}

TEST_F(ControllerTest, GarbageBeforeARunIsDiscardedAndLogged) {
  start("[FAULTS]\ngarbageBytes=100\n");
  ASSERT_TRUE(load(onePulseSource(1)));
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(view.info.front(), "Garbage data in the buffer discarded (100/100).");
  EXPECT_EQ(controller->pane(TPaneId::infoMemo2).front(), "Garbage data in the buffer discarded (100/100).");
  EXPECT_EQ(acq().FID(0).actualNA, 1);
}

TEST_F(ControllerTest, AStalledTransferIsCountedAndReported) {
  start("[FAULTS]\nstallTransfer=1\nstallAfterPoints=20\n");
  ASSERT_TRUE(load(onePulseSource(2)));
  ASSERT_TRUE(runToEnd());
  EXPECT_THAT(logLines(view.info),
              ::testing::Contains("The transfer of scan 1 was incomplete (20 of 64 points received)."));
  EXPECT_EQ(view.counter.back(), "2/2 scans");
  EXPECT_EQ(logLines(view.info).back(), std::string("Sequence FINISHED at ") + kTime + ".");
  // Usable afterwards: the next run (whose first transfer stalls again)
  // goes through as well.
  view.info.clear();
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(logLines(view.info).back(), std::string("Sequence FINISHED at ") + kTime + ".");
}

// A transfer that never begins is given up once the sequence's own time
// (and a margin) has passed: the run goes on to its end with the data of
// the other transfers.
TEST_F(ControllerTest, ATransferThatNeverBeginsIsGivenUpAndTheRunEnds) {
  start("[FAULTS]\nstallTransfer=1\nstallAfterPoints=0\n");
  ASSERT_TRUE(load(onePulseSource(2)));
  ASSERT_TRUE(runToEnd());
  const auto log = logLines(view.info);
  // One scan: PD 10 ms, the pulses, and the receiver's 0.64 ms acquisition
  // counted once more for the wait on it.
  EXPECT_THAT(log, ::testing::Contains("The receiver sent no data for scan 1 within 3.015 s (the sequence needs about "
                                       "0.011 s per transfer); the transfer was counted without data."));
  EXPECT_EQ(view.counter.back(), "2/2 scans");
  EXPECT_EQ(log.back(), std::string("Sequence FINISHED at ") + kTime + ".");
  EXPECT_NEAR(acq().FID(0).abs.sig[0], 5000.0, 0.05 * 5000);
}

// The faults count the transfers and scans of the whole run, through the
// positions of an arrayed run: the second transfer is that of position 2.
TEST_F(ControllerTest, FaultsCountOverTheWholeArrayedRun) {
  start("[FAULTS]\nstallTransfer=2\nstallAfterPoints=20\n");
  ASSERT_TRUE(load(onePulseSource(1)));
  linearArray("P1", "2", "3", "3");
  ASSERT_TRUE(runToEnd());
  const auto log = logLines(view.info);
  const auto stalled = std::find(log.begin(), log.end(), "The transfer of scan 1 was incomplete (20 of 64 points received).");
  ASSERT_NE(stalled, log.end());
  EXPECT_EQ(*(stalled - 1), std::string("Array (2/3) started at ") + kTime + ".");
  EXPECT_EQ(std::count(log.begin(), log.end(), *stalled), 1);
  EXPECT_EQ(log.back(), std::string("Sequence FINISHED at ") + kTime + ".");
}

TEST_F(ControllerTest, VanishCountsTheScansOfTheWholeArrayedRun) {
  start("[FAULTS]\nvanishAfterScans=3\n");
  ASSERT_TRUE(load(onePulseSource(2)));
  linearArray("P1", "2", "3", "3");
  ASSERT_TRUE(controller->run().startRun());
  ASSERT_TRUE(pumpUntil([&] { return !controller->run().runActive(); }));
  EXPECT_FALSE(link->usbOpen());
  const auto log = logLines(view.info);
  EXPECT_THAT(log, ::testing::Contains(std::string("Array (2/3) started at ") + kTime + "."));
  EXPECT_THAT(log, ::testing::Not(::testing::Contains(std::string("Array (3/3) started at ") + kTime + ".")));
  EXPECT_THAT(log.back(), HasSubstr("Sequence aborted ("));
}

TEST_F(ControllerTest, AVanishedDeviceEndsTheRunAndClosesTheLink) {
  start("[FAULTS]\nvanishAfterScans=2\n");
  ASSERT_TRUE(load(onePulseSource(5)));
  ASSERT_TRUE(controller->run().startRun());
  ASSERT_TRUE(pumpUntil([&] { return !controller->run().runActive(); }));
  ASSERT_THAT(view.messages, ::testing::Not(IsEmpty()));
  EXPECT_EQ(view.messages.front(), "The spectrometer does not answer any more: the USB connection has been closed.");
  EXPECT_FALSE(link->usbOpen());
  // The status bar hears of it.
  ASSERT_FALSE(view.linkStates.empty());
  EXPECT_EQ(view.linkStates.back(), "failed: the spectrometer does not answer");
  EXPECT_THAT(view.info.back(), HasSubstr("Sequence aborted ("));
  EXPECT_EQ(controller->control(TControlId::runStopButton).caption, "Run");
  // A run while the link is closed is refused and starts nothing.
  view.messages.clear();
  EXPECT_FALSE(controller->run().startRun());
  EXPECT_THAT(view.messages,
              ElementsAre("Cannot run, because the USB communication with the spectrometer is not open."));
  EXPECT_FALSE(controller->state().running);
  // Reopened, the same program runs again.
  driver->spectrometer().replug();
  ASSERT_TRUE(link->openUSBDevices());
  controller->run().transferProgram();
  view.info.clear();
  ASSERT_TRUE(runToEnd());
  EXPECT_EQ(logLines(view.info).back(), std::string("Sequence FINISHED at ") + kTime + ".");
}

// A write the instruments did not get ends the run as Stop does: the
// reason is shown once and logged, and the FIDs of the run stay in the set.
TEST_F(ControllerTest, AFailedWriteEndsTheRunSaysWhyAndKeepsTheData) {
  const struct {
    const char* name;
    bool receiver;
    // The bytes of the write that fails; with afterStart only once the
    // receiver has been started.
    const char* bytes;
    bool afterStart;
    const char* message;
    bool scansArrived;
  } cases[] = {
      {"start of the programmer", false, "G\r", false, "Failed to write to USB A - General IO error...", false},
      {"start of the receiver", true, "G\r", false, "Failed to write to USB B - General IO error...", false},
      {"acknowledgement of a transfer", true, "\r", true, "Failed to write to USB B - General IO error...", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    ASSERT_TRUE(load(onePulseSource(4)));
    view.messages.clear();
    auto started = std::make_shared<std::atomic<bool>>(false);
    const TFTHandle receiver = link->rcvrHandle();
    const TFTHandle target = c.receiver ? receiver : link->ppgHandle();
    driver->failWrite = [&c, started, receiver, target](TFTHandle handle, const std::string& bytes) {
      const bool fails = handle == target && bytes == c.bytes && (!c.afterStart || *started);
      if (handle == receiver && bytes == "G\r") *started = true;
      return static_cast<TFTStatus>(fails ? ftIoError : ftOk);
    };
    ASSERT_TRUE(controller->run().startRun());
    ASSERT_TRUE(pumpUntil([&] { return !controller->run().runActive() && !controller->busy(); }));
    EXPECT_THAT(view.messages, ElementsAre(c.message));
    const auto log = logLines(view.info);
    EXPECT_THAT(log, ::testing::Contains(c.message));
    ASSERT_THAT(log, ::testing::Not(IsEmpty()));
    EXPECT_THAT(log.back(), HasSubstr("Sequence aborted ("));
    EXPECT_EQ(controller->control(TControlId::runStopButton).caption, "Run");
    EXPECT_FALSE(controller->state().running);
    ASSERT_EQ(acq().length_2D(), 1u);
    EXPECT_EQ(acq().FID(0).actualNA > 0, c.scansArrived);
    driver->failWrite = nullptr;
    controller.reset();
    link.reset();
  }
}

// A transfer that loses a line sends none after it and says so once.
TEST_F(ControllerTest, AFailedLineEndsTheTransfer) {
  start();
  ASSERT_TRUE(compile(onePulseSource()));
  int lines = 0;
  driver->failWrite = [&](TFTHandle handle, const std::string&) {
    return static_cast<TFTStatus>(handle == link->ppgHandle() && ++lines > 2 ? ftIoError : ftOk);
  };
  controller->run().transferProgram();
  ASSERT_TRUE(pumpIdle());
  EXPECT_THAT(view.messages, ElementsAre("Failed to write to USB A - General IO error..."));
  EXPECT_EQ(driver->takeLines().size(), 2u);
  EXPECT_EQ(lines, 3);
}

// The question is about the data file the save will write, whose name
// need not be the folder's.
TEST_F(ControllerTest, OverwriteQuestionAnsweredNoStartsNothing) {
  start();
  ASSERT_TRUE(load(onePulseSource(1)));
  controller->state().dataFilePath = dir + "/run7";
  controller->state().dataFileName = "sample";
  std::filesystem::create_directories(dir + "/run7");
  std::ofstream(dir + "/run7/sample.sm2d") << "x";
  controller->setChecked(TControlId::automaticDataSaveCheckBox, true);
  view.answer = false;
  EXPECT_FALSE(controller->run().startRun());
  EXPECT_THAT(view.questions, ElementsAre(dir + "/run7 already exists. Overwrite?"));
  EXPECT_FALSE(controller->state().running);
  EXPECT_THAT(driver->takeLines(), IsEmpty());
  // A data file named after the folder is not the one the save writes.
  std::filesystem::rename(dir + "/run7/sample.sm2d", dir + "/run7/run7.sm2d");
  view.questions.clear();
  ASSERT_TRUE(runToEnd());
  EXPECT_THAT(view.questions, IsEmpty());
}

// A run whose save is certain to be refused does not start; the reason is
// shown before anything is measured.
TEST_F(ControllerTest, RunThatCannotBeSavedDoesNotStart) {
  start();
  ASSERT_TRUE(load(onePulseSource(1)));
  controller->setChecked(TControlId::automaticDataSaveCheckBox, true);
  std::filesystem::create_directories(dir + "/locked");
  std::filesystem::permissions(dir + "/locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const bool root = ::access((dir + "/locked").c_str(), W_OK) == 0;  // root writes anywhere
  struct {
    std::string folder, name, reason;
  } cases[] = {
      {dir + "/data", std::string(250, 'n'), "is too long"},
      {dir + "/data", "a\nb", "is not a plain file name"},
      // A data path ending with its separator names no data set.
      {dir + "/data/", "", "No data file name is set"},
      {dir + "/da\nta", "run", "holds a line break"},
      {dir + "/locked/run", "run", root ? "" : "cannot be written"},
  };
  for (const auto& k : cases) {
    if (k.reason.empty()) continue;
    controller->state().dataFilePath = k.folder;
    controller->state().dataFileName = k.name;
    view.messages.clear();
    EXPECT_FALSE(controller->run().startRun()) << k.reason;
    EXPECT_THAT(view.messages, ElementsAre(HasSubstr(k.reason)));
    EXPECT_THAT(driver->takeLines(), IsEmpty()) << k.reason;
  }
  std::filesystem::permissions(dir + "/locked", std::filesystem::perms::owner_all);
  // Save refuses the nameless data set the same way, and writes nothing.
  controller->state().dataFilePath = dir + "/nameless/";
  controller->state().dataFileName = "";
  view.messages.clear();
  controller->experimentFiles().saveDataNow();
  EXPECT_THAT(view.messages, ElementsAre(HasSubstr("No data file name is set")));
  EXPECT_FALSE(std::filesystem::exists(dir + "/nameless"));
  // Two dots inside a name are only a name.
  controller->state().dataFilePath = dir + "/data";
  controller->state().dataFileName = "run..2";
  ASSERT_TRUE(runToEnd());
  EXPECT_TRUE(std::filesystem::exists(dir + "/data/run..2.sm2d"));
}

TEST_F(ControllerTest, EnabledArrayWithoutArraysRunsOnceAndUnchecks) {
  start();
  ASSERT_TRUE(load(onePulseSource(1)));
  controller->run().enableArrays(true);
  ASSERT_TRUE(runToEnd());
  EXPECT_FALSE(controller->control(TControlId::enableArrayCheckBox).checked);
  EXPECT_EQ(acq().length_2D(), 1u);
}

TEST_F(ControllerTest, ClosingTheLinkDuringARunNeitherHangsNorCrashes) {
  start();
  ASSERT_TRUE(load(onePulseSource(1000)));
  ASSERT_TRUE(controller->run().startRun());
  ASSERT_TRUE(pumpUntil([&] { return view.counter.size() > 2; }));
  link->closeUSBDevices();
  EXPECT_FALSE(controller->run().acquisitionActive());
  controller->run().stopRun();
  pumpIdle();
  EXPECT_FALSE(controller->run().runActive());
  // Destroying the controller with work still queued is safe as well.
  controller.reset();
  ASSERT_TRUE(pumpUntil([&] { return dispatcher.pendingSteps() == 0; }));
}

}  // namespace

// A data set that another program saves into the folder while the run
// measures is not replaced unasked: the window asks when the save lands;
// No keeps it and saves the run under fresh names, Yes replaces it.
TEST_F(ControllerTest, ASetThatAppearedDuringTheRunIsAskedAboutWhenTheSaveLands) {
  start();
  ASSERT_TRUE(load(onePulseSource(1)));
  controller->setChecked(TControlId::automaticDataSaveCheckBox, true);
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    const std::string folder = dir + (yes ? "/yes" : "/no");
    controller->state().dataFilePath = folder;
    controller->state().dataFileName = "land";
    view.questions.clear();
    view.holdAnswers = true;
    ASSERT_TRUE(controller->run().startRun());
    ASSERT_TRUE(pumpUntil([&] { return controller->state().running.load(); }));
    std::ofstream(folder + "/land.sm2d") << "kept";
    ASSERT_TRUE(pumpUntil([&] { return !view.questions.empty(); }));
    EXPECT_THAT(view.questions, ElementsAre(folder + "/land.sm2d appeared while the run measured. Overwrite?"));
    view.holdAnswers = false;
    view.pending(yes);
    ASSERT_TRUE(pumpIdle());
    const auto kept = readFileBytes(folder + "/land.sm2d");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept == "kept", !yes);
    EXPECT_EQ(fileExists(folder + "/land_1.sm2d"), !yes);
  }
}

// The run holds its data folder from its start to the end of its save, also
// across a Save pressed while it measures; afterwards the folder is free.
TEST_F(ControllerTest, TheRunHoldsItsFolderUntilItsSaveIsDone) {
  start();
  ASSERT_TRUE(load(onePulseSource(1)));
  controller->setChecked(TControlId::automaticDataSaveCheckBox, true);
  const std::string folder = dir + "/held";
  controller->state().dataFilePath = folder;
  controller->state().dataFileName = "held";
  ASSERT_TRUE(controller->run().startRun());
  ASSERT_TRUE(pumpUntil([&] { return controller->state().running.load(); }));
  std::string why;
  EXPECT_FALSE(TFolderLock::acquire(folder, &why));
  EXPECT_THAT(why, HasSubstr("is in use by another run or save"));
  controller->experimentFiles().saveDataNow();
  EXPECT_TRUE(fileExists(folder + "/held.sm2p"));
  EXPECT_FALSE(TFolderLock::acquire(folder)) << "a Save during the run let the folder go";
  ASSERT_TRUE(pumpUntil([&] { return !controller->run().runActive() && !controller->busy(); }));
  EXPECT_THAT(view.info, Contains(HasSubstr("\"held\" saved at ")));
  EXPECT_TRUE(TFolderLock::acquire(folder, &why)) << why;
}
