/*
 * Runs page commands against small synthetic data sets and checks what each does to the data, the
 * operation list and the displayed lines. A command goes through TPage::run, which applies and
 * records it, then brings the text lines and the plot view up to date from the result. Replay
 * takes the recorded list to a second data set and must reach the same points, or stop at the
 * first operation that fails. The list is also filled directly, without applying anything, to
 * check defaults, deletion and lists that fail part way.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "data/plotView.h"
#include "process/processCommands.h"
#include "processFixture.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::ElementsAre;

namespace {

// The page's processing data set, its list and its list box.
struct TPage {
  // Point i of FID j holds 1 + i + j, so the two FIDs differ. The replay test builds its second
  // data set with the same formula, and the two must stay equal for its comparison to hold.
  std::unique_ptr<TFID_2D> procData = makeRealSet(2, 16, [](std::uint32_t j, std::uint32_t i) { return 1.0 + i + j; });
  TProcessOperations operations;
  std::vector<std::string> lines;
  // The plot's view, brought inside the data after each command.
  TPlotView view;

  // The order matters: the lines are updated from the result of applying, and the view is fitted
  // last, because a cut or a zero-fill may have changed the number of points.
  TApplyResult run(TCommandRequest request) {
    TApplyResult r = applyAndRecord(*procData, operations, std::move(request));
    updateListLines(lines, r);
    view.fitTo(*procData);
    return r;
  }
};

}  // namespace

TEST(ApplyAndRecord, MergesConsecutiveKindsOnly) {
  TPage page;
  page.run(phase0Command(10));
  page.run(phase0Command(1));
  page.run(phase0Command(-0.1));
  // Neighbouring rotations merge by adding their angles: 10 + 1 - 0.1 = 10.9, in one entry and one
  // line.
  EXPECT_THAT(page.lines, ElementsAre("1: 0th-order phase rotation: 10.9 degree"));
  ASSERT_EQ(page.operations.Count(), 1u);
  EXPECT_NEAR(static_cast<TFIDPhase0&>(page.operations.Items(0)).angle(), 10.9, 1e-12);

  page.run(fftCommand());
  // The transform now stands between the rotations, so this one starts a third entry instead of
  // joining the first.
  page.run(phase0Command(10));
  EXPECT_EQ(page.operations.Count(), 3u);
  EXPECT_EQ(page.lines.back(), "3: 0th-order phase rotation: 10 degree");

  TPage cuts;
  cuts.run(cutHeadCommand("5"));
  TApplyResult r = cuts.run(cutHeadCommand("5"));
  EXPECT_EQ(r.outcome, TApplyOutcome::merged);
  EXPECT_THAT(cuts.lines, ElementsAre("1: Cut first 10 point(s)"));
  cuts.run(cutTailCommand("1"));
  cuts.run(pivotCommand("2"));
  // A repeated pivot replaces the earlier value, unlike a cut, which adds up: the line says 3, not
  // 5.
  cuts.run(pivotCommand("3"));
  EXPECT_THAT(cuts.lines, ElementsAre("1: Cut first 10 point(s)", "2: Cut last 1 point(s)", "3: Set phase pivot at 3-th point"));
  // 16 points less 10 at the head and 1 at the tail leave 5.
  EXPECT_EQ(cuts.procData->al(), 5u);

  // Zero-fills of one direction add up; the other direction stays apart, so
  // that a replay puts the zeros where they were put.
  TPage fills;
  fills.run(zeroFillCommand("4", TZeroFillMode::zfPrepend));
  fills.run(zeroFillCommand("4", TZeroFillMode::zfPrepend));
  fills.run(zeroFillCommand("2", TZeroFillMode::zfAppend));
  EXPECT_THAT(fills.lines, ElementsAre("1: Zero fill 8 point(s)", "2: Zero fill 2 point(s)"));
}

TEST(ApplyAndRecord, FailuresAndEmptyFieldsRecordNothing) {
  TPage page;
  const TPoints before = pointsOf(page.procData->FID(1));
  struct TCase {
    TCommandRequest request;
    TApplyOutcome outcome;
    std::string message;
  };
  // A refused case is turned down because of its field text, a failed one is reported by the
  // operation when applied, and nothing means there was no work to do. All cases run on the same
  // page, so a case that altered the data or the list would also show in the checks after the
  // loop.
  std::vector<TCase> cases;
  // The set has 16 points, so cutting exactly all of them already fails.
  cases.push_back({cutHeadCommand("16"), TApplyOutcome::failed, "You are trying to cut more points than possible."});
  cases.push_back({cutTailCommand(""), TApplyOutcome::nothing, ""});
  cases.push_back({cutTailCommand("0"), TApplyOutcome::nothing, ""});
  cases.push_back({multiplyScalarCommand("1.0"), TApplyOutcome::nothing, ""});
  cases.push_back({multiplyScalarCommand("x2"), TApplyOutcome::refused, "Multiply scalar: Invalid expression."});
  cases.push_back({divideScalarCommand("two"), TApplyOutcome::refused, "Divide scalar: Invalid expression."});
  cases.push_back({divideScalarCommand("0"), TApplyOutcome::failed, "Cannot divide by 0."});
  cases.push_back({baselineCommand("-1", "0", "0", "3", "0", "0", 16), TApplyOutcome::refused, "Invalid X1."});
  // Positions count from 0, so with 16 points 16 is already outside, while the 3 used in the other
  // cases is accepted.
  cases.push_back({baselineCommand("1", "0", "0", "16", "0", "0", 16), TApplyOutcome::refused, "Invalid X2."});
  cases.push_back({baselineCommand("1", "0", "1,5", "3", "0", "0", 16), TApplyOutcome::refused, "1,5: Invalid expression."});
  cases.push_back({baselineCommand("3", "0", "0", "3", "0", "0", 16), TApplyOutcome::failed,
                   "linear baseline correction: x1 and x2 cannot be the same value"});
  cases.push_back({baselineCommand("a", "0", "0", "3", "0", "0", 16), TApplyOutcome::refused,
                   "'a' is not a valid integer value"});
  cases.push_back({laplaceCommand("fast", false), TApplyOutcome::refused, "\"a\" must be a number."});
  // The position counts from 1: the x is the fourth character.
  cases.push_back({apodizationCommand("12.x", TapodizationType::Gaussian), TApplyOutcome::refused,
                   "Invalid expression at position: 4"});
  cases.push_back({apodizationCommand("0", TapodizationType::Sinc), TApplyOutcome::nothing, ""});
  cases.push_back({phase1Command("--3"), TApplyOutcome::refused, "'--3' is not a valid floating point value"});
  cases.push_back({fileOperationCommand(TProcessMode::AddFID, "1e", "x.sm2p"), TApplyOutcome::refused,
                   "Invalid expression for the weighting factor"});
  cases.push_back({fileOperationCommand(TProcessMode::AddFID, "0", "x.sm2p"), TApplyOutcome::nothing, ""});
  cases.push_back({zeroFillCommand("70000", TZeroFillMode::zfAppend), TApplyOutcome::failed, "Zero-filling: Too many points."});
  cases.push_back({extrapolateCommand("4", ""), TApplyOutcome::nothing, ""});
  cases.push_back({covarianceCommand(true, false), TApplyOutcome::failed,
                   "Covariance: In the hypercomplex mode, array length should be at least 4."});
  for (TCase& c : cases) {
    const std::string expected = c.message;
    TApplyResult r = page.run(std::move(c.request));
    EXPECT_EQ(r.outcome, c.outcome) << expected;
    EXPECT_EQ(r.message, expected);
  }
  EXPECT_EQ(page.operations.Count(), 0u);
  EXPECT_TRUE(page.lines.empty());
  EXPECT_EQ(pointsOf(page.procData->FID(1)), before);

  // An empty set, or too few FIDs for the command, is left alone quietly.
  TPage one;
  one.procData = makeRealSet(1, 4, [](std::uint32_t, std::uint32_t) { return 1.0; });
  EXPECT_EQ(one.run(averageCommand(false)).outcome, TApplyOutcome::nothing);
  one.procData = std::make_unique<TFID_2D>(1, 4);
  EXPECT_EQ(one.run(fftCommand()).outcome, TApplyOutcome::nothing);
}

TEST(ApplyAndRecord, RecordsEveryParameterAndTheFillWarning) {
  TPage page;
  page.procData = makeRealSet(2, 10, [](std::uint32_t, std::uint32_t i) { return double(i); });
  // The data set was replaced by a shorter one, so the view has to be set to its 10 points before
  // the first command fits it.
  page.view.showAll(page.procData->al());
  page.run(apodizationCommand("5", TapodizationType::Lorenzian));
  page.run(laplaceCommand(" 2.5 ", false));
  page.run(covarianceCommand(false, true));
  // Cutting 10 of 16 points leaves indices 0 to 5, and xfin is the last index shown.
  page.run(cutTailCommand("10"));
  EXPECT_EQ(page.view.xfin, 5u);  // 16 points after the transform, 10 cut
  EXPECT_THAT(page.lines, ElementsAre("1: Lorenzian apodization (5Hz)", "2: Laplace transform: a=2.5",
                                      "3: Covariance (t1 real)", "4: Cut last 10 point(s)"));
  const auto& apod = static_cast<TFIDApodization&>(page.operations.Items(0));
  EXPECT_EQ(apod.apType(), TapodizationType::Lorenzian);
  EXPECT_FLOAT_EQ(static_cast<TFIDLT&>(page.operations.Items(1)).a(), 2.5f);
  EXPECT_TRUE(static_cast<TCovariance&>(page.operations.Items(2)).innerProductQ);

  TPage fft;
  // 1000 is not a power of two, so the transform fills up to 1024. The inverse then starts from
  // 1024 points and its line carries no warning.
  fft.procData = makeRealSet(1, 1000, [](std::uint32_t, std::uint32_t) { return 1.0; });
  fft.run(fftCommand());
  fft.run(inverseFFTCommand());
  EXPECT_THAT(fft.lines, ElementsAre("1: [FFT] Warning: The data was automatically zero-filled to 1024 points.",
                                     "2: Inverse Fast Fourier transformation (IFFT)"));
  EXPECT_EQ(fft.operations.Items(1).Mode(), TProcessMode::IFFT);
  // The warning appears in the displayed line only; the recorded operation does not keep it.
  EXPECT_FALSE(fft.operations.Items(0).warning);
}

TEST(Replay, AppliesInOrderAndStopsAtTheFirstFailure) {
  TPage page;
  // 16 + 16 gives 32 points, a power of two, so the transform adds none. No two neighbouring
  // commands are of the same kind, so nothing merges and five entries remain.
  page.run(zeroFillCommand("16", TZeroFillMode::zfAppend));
  page.run(fftCommand());
  page.run(inverseFFTCommand());
  page.run(phase0Command(90));
  page.run(cutHeadCommand("4"));
  ASSERT_EQ(page.operations.Count(), 5u);

  auto fresh = makeRealSet(2, 16, [](std::uint32_t j, std::uint32_t i) { return 1.0 + i + j; });
  TReplayResult ok = reapplyProcessOperations(page.operations, *fresh);
  ASSERT_TRUE(ok.ok);
  ASSERT_EQ(fresh->al(), page.procData->al());
  for (std::uint32_t i = 0; i < fresh->al(); ++i) {
    // The 90 degree rotation moves the originally real signal into the imaginary part, so that is
    // the part worth comparing.
    EXPECT_NEAR(fresh->FID(1).imag.sig[i], page.procData->FID(1).imag.sig[i], 1e-9);
  }

  // Data too long for the zero-fill: the first operation fails, nothing
  // after it is applied and the list stays.
  auto longData = makeRealSet(1, 65530, [](std::uint32_t, std::uint32_t) { return 1.0; });
  // 65530 + 16 = 65546 points is over the limit. The domain still being time shows that the
  // transform, second in the list, never ran.
  TReplayResult failed = reapplyProcessOperations(page.operations, *longData);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.failedIndex, 0u);
  EXPECT_THAT(failed.errorLines, ElementsAre("Data-process error:", "Zero-filling: Too many points."));
  EXPECT_EQ(longData->FID(0).domain, TDomain::dmTime);
  EXPECT_EQ(page.operations.Count(), 5u);

  // A failure part way leaves the earlier operations applied.
  TProcessOperations list;
  // add only appends an operation with default parameters, which makes it possible to build a list
  // that running commands would not record.
  list.add(TProcessMode::FFT);
  list.add(TProcessMode::phaseZero);
  list.add(TProcessMode::cutHead);
  static_cast<TFIDCutHead&>(list.Items(2)).setPoints(100);
  list.add(TProcessMode::IFFT);
  list.add(TProcessMode::Flatten);
  auto data = makeRealSet(1, 8, [](std::uint32_t, std::uint32_t) { return 1.0; });
  TReplayResult third = reapplyProcessOperations(list, *data);
  EXPECT_EQ(third.failedIndex, 2u);
  // A replay puts the operation's name before the message, which a directly applied command does
  // not.
  EXPECT_THAT(third.errorLines, ElementsAre("Data-process error:", "Cut-head: You are trying to cut more points than possible."));
  // The transform at index 0 took effect, and the inverse at index 3 was never reached.
  EXPECT_EQ(data->FID(0).domain, TDomain::dmFrequency);
  EXPECT_EQ(data->al(), 8u);
}

TEST(OperationList, AddDeleteAndDefaults) {
  TProcessOperations list;
  // The modes are numbered from 0 without gaps and added in that order, so below a mode's number
  // is also its index in the list.
  for (int m = 0; m <= static_cast<int>(TProcessMode::inverseHausholder); ++m) {
    list.add(static_cast<TProcessMode>(m));
    EXPECT_EQ(list.Items(list.Count() - 1).Mode(), static_cast<TProcessMode>(m));
  }
  EXPECT_FLOAT_EQ(static_cast<TFIDAddFID&>(list.Items(static_cast<int>(TProcessMode::AddFID))).weight(), 1);
  EXPECT_FLOAT_EQ(static_cast<TFIDMultiplyScalar&>(list.Items(static_cast<int>(TProcessMode::multiplyScalar))).scalar(), 1);
  // An index past the end is ignored, and all 30 entries stay.
  list.Delete(100);
  EXPECT_EQ(list.Count(), 30u);
  list.Delete(0);
  EXPECT_EQ(list.Items(0).Mode(), TProcessMode::cutTail);
  // Without an index, Delete empties the whole list.
  list.Delete();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_THAT(zeroFillUpToChoices(1024), ElementsAre(2048, 4096, 8192, 16384, 32768));
  // The text is the number of points to add, not the target: 2048 - 1000 = 1048.
  EXPECT_EQ(zeroFillUpToText(2048, 1000), "1048");
}
