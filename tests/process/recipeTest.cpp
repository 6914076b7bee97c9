/*
 * Checks that recipe text, the requests it yields and two ways of running them agree. Text is
 * parsed into steps, and each step's request, given a data set, yields either an element or a
 * refusal; the first three tests stop there and process no data. The last two run the same
 * operations twice on identical generated sets, once through the batch call and once one at a
 * time, and compare points, list text and stopping place exactly. That comparison relies on the
 * generator being deterministic.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "process/recipe.h"
#include "processFixture.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::ElementsAre;

// Every kind written as a recipe line reads back as the same line: kind and
// every parameter survive.
TEST(Recipe, EveryKindRoundTrips) {
  // Each entry must already be in the exact form the writer produces, since the comparison is on
  // text. The phase1 value needs all 17 significant digits to survive, so shorter number
  // formatting would fail here, and the join entry has a comma inside its file name, which must
  // not be taken for the parameter separator.
  const std::vector<std::string> lines = {
      "cuthead:7", "cuttail:3", "zerofill:24,prepend", "zerofill:8", "fft", "ifft", "phase0:10.9",
      "phase1:-0.30000000000000004", "pivot:12", "dcoffset:16", "baseline:2,1,0.1,40,-3.5,1E-6", "lt:2.5",
      "ilt:0.1", "extrapolate:4,2", "apodize:gaussian,12.5", "apodize:lorenzian,5", "apodize:sinc,100", "mul:0.1",
      "div:3", "add:/data/ref.sm2d,0.5", "sub:/data/ref.sm2d,1", "mulfile:/data/a.sm2d", "divfile:/data/b.sm2d",
      "join:/data/c,d.sm2d,0", "flatten", "transpose", "average", "absaverage", "covariance", "covariance:inner",
      "covariance:hyper", "covariance:hyper,inner", "crosscorr", "pcw:soft", "pcw:45", "householder",
      "ihouseholder"};
  for (const std::string& line : lines) {
    TRecipeStep step;
    std::string message;
    ASSERT_TRUE(parseRecipeLine(line, "", step, message)) << line << ": " << message;
    // The element is only built and written back, never run, so the file names in the list need
    // not exist.
    auto set = makeRealSet(2, 64, [](std::uint32_t, std::uint32_t) { return 1.0; });
    TCommandRequest r = step.request(*set);
    ASSERT_TRUE(r.element) << line;
    EXPECT_EQ(recipeLine(*r.element), line);
  }
}

TEST(Recipe, BadLinesNameTheirLineAndNothingIsKept) {
  struct TCase {
    std::vector<std::string> lines;
    std::string message;
  };
  const TCase cases[] = {
      {{"fft", "# comment", "", "warp:3"}, "line 4: unknown operation \"warp\""},
      {{"cuthead"}, "line 1: \"cuthead\" takes 1 parameter(s)"},
      {{"fft:1"}, "line 1: \"fft\" takes no parameters"},
      {{"zerofill:8,sideways"}, "line 1: \"sideways\" is neither \"prepend\" nor \"append\""},
      {{"cuttail:-2"}, "line 1: \"-2\" is not a whole number"},
      {{"apodize:hann,3"}, "line 1: \"hann\" is not gaussian, lorenzian or sinc"},
      {{"baseline:1,2,3,4,5"}, "line 1: \"baseline\" takes 6 parameter(s)"},
      {{"add:"}, "line 1: \"add\" needs a file name"},
      {{"covariance:complex"}, "line 1: \"complex\" is not hyper, real or inner"},
  };
  for (const TCase& c : cases) {
    const TRecipe recipe = parseRecipe(c.lines, "");
    EXPECT_FALSE(recipe.ok);
    EXPECT_EQ(recipe.message, c.message);
    EXPECT_TRUE(recipe.steps.empty());
  }
  // Operation names in mixed case and a space after a comma are accepted. Five lines give three
  // steps, and the add step keeps its place in the text, 4, not its place among the steps.
  const TRecipe ok = parseRecipe({"  # header", "", "FFT", "add:ref.sm2p,2", "Apodize:Sinc, 3"}, "/base");
  ASSERT_TRUE(ok.ok);
  ASSERT_EQ(ok.steps.size(), 3u);
  EXPECT_EQ(ok.steps[1].lineNumber, 4u);
  auto set = makeRealSet(1, 4, [](std::uint32_t, std::uint32_t) { return 1.0; });
  // A relative file name is joined to the base folder, and the .sm2p name comes out as its .sm2d
  // partner.
  EXPECT_EQ(recipeLine(*ok.steps[1].request(*set).element), "add:/base/ref.sm2d,2");
}

TEST(Recipe, LinesGoThroughTheCommandChecks) {
  TRecipeStep step;
  std::string message;
  auto set = makeRealSet(1, 4, [](std::uint32_t, std::uint32_t) { return 1.0; });
  // Parsing succeeds for all three lines here; the values are judged only when the request is made
  // against a set.
  ASSERT_TRUE(parseRecipeLine("mul:1", "", step, message));
  EXPECT_FALSE(step.request(*set).element);
  ASSERT_TRUE(parseRecipeLine("baseline:0,0,0,4,0,0", "", step, message));
  EXPECT_EQ(step.request(*set).refusal, "Invalid X2.");
  ASSERT_TRUE(parseRecipeLine("average", "", step, message));
  // The set has one FID, and the request states the minimum of two.
  EXPECT_EQ(step.request(*set).minimumFIDs, 2u);
}

namespace {

// A set of `fids` FIDs of `points` points, no two alike, with noise so that
// every bit of the points takes part.
std::unique_ptr<TFID_2D> noisySet(std::uint32_t fids, std::uint32_t points) {
  auto set = std::make_unique<TFID_2D>(10.0f, points);
  // The fixed start value makes two calls with equal arguments return identical sets, which the
  // comparisons below depend on.
  std::uint64_t state = 12345;
  for (std::uint32_t j = 0; j < fids; ++j) {
    set->add();
    TFID& f = set->FID(j);
    f.SetDW(10);
    for (std::uint32_t i = 0; i < points; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      // The shift leaves 53 bits, as many as a double holds exactly, so dividing by 2 to the 53rd
      // gives a value from 0 up to but not including 1, and the noise lies from -0.5 up to 0.5.
      const double noise = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
      // The amplitude starts at j + 1 and falls to about e^-4, or 2 %, of that by the last point.
      const double a = (1.0 + j) * std::exp(-static_cast<double>(i) / (points / 4.0));
      f.real.sig[i] = a * std::cos(0.05 * (j + 1) * i) + 0.01 * noise;
      f.imag.sig[i] = a * std::sin(0.05 * (j + 1) * i) - 0.02 * noise;
    }
    // Must follow the filling of both parts, because the tests compare the abs values as well.
    f.updateAbs();
  }
  return set;
}

}  // namespace

// A recipe applied in memory gives, to the bit, what its steps applied one
// by one on the set give: points, length, list, captions, and where and why
// it stopped; on a small set and on one big enough to be shared out over
// threads.
TEST(Recipe, RunsOfOperationsOnEveryFIDGiveTheStepByStepBits) {
  const std::vector<std::vector<std::string>> recipes = {
      {"zerofill:1000", "apodize:gaussian,10", "fft", "phase0:30", "phase1:45"},
      {"mul:2", "mul:1", "div:3", "dcoffset:10", "lt:1", "ilt:1", "phase0:10", "phase0:5"},
      {"apodize:lorenzian,50", "fft", "ifft", "zerofill:24,prepend", "fft", "mul:0.5"},
      // A step that fails on every FID, and one refused, after others.
      {"mul:2", "apodize:sinc,20", "dcoffset:100000", "fft"},
      {"phase0:10", "apodize:gaussian,-5", "fft"},
      {"mul:2", "zerofill:x", "fft"},
      // Runs broken by operations across the FIDs.
      {"mul:2", "fft", "transpose", "phase0:20", "apodize:gaussian,3", "fft"},
  };
  for (const auto& [fids, points] : {std::pair{3u, 1000u}, std::pair{70u, 4096u}}) {
    for (const auto& ops : recipes) {
      std::vector<TRecipeStep> steps;
      for (const std::string& op : ops) {
        TRecipeStep step;
        std::string message;
        if (!parseRecipeLine(op, "", step, message)) {
          // A line the parser refuses stands for a refused step.
          step.text = op;
          // The message is captured by copy because the local string ends with this loop pass,
          // while the request is called later.
          step.request = [message](const TFID_2D&) { return TCommandRequest::refuse(message); };
        }
        steps.push_back(std::move(step));
      }
      auto together = noisySet(fids, points);
      TProcessOperations togetherOps;
      std::vector<std::string> togetherLines;
      const TRecipeApplied applied = applyRecipe(*together, togetherOps, steps, togetherLines);

      auto alone = noisySet(fids, points);
      TProcessOperations aloneOps;
      std::vector<std::string> aloneLines;
      std::size_t stopped = 0;
      TApplyResult last;
      for (; stopped < steps.size(); ++stopped) {
        // The request is made from the set as the earlier steps left it, so a step after transpose
        // sees the new shape.
        last = applyAndRecord(*alone, aloneOps, steps[stopped].request(*alone));
        // Leaving before the list is updated keeps the stopping step out of the lines, and the
        // index stays on it. If no step stops, the index ends equal to the number of steps.
        if (last.outcome == TApplyOutcome::refused || last.outcome == TApplyOutcome::failed) break;
        updateListLines(aloneLines, last);
      }
      const std::string what = ops.front() + "... on " + std::to_string(fids) + " x " + std::to_string(points);
      EXPECT_EQ(applied.stopped, stopped) << what;
      if (stopped < steps.size()) {
        EXPECT_EQ(applied.result.outcome, last.outcome) << what;
        EXPECT_EQ(applied.result.message, last.message) << what;
      }
      EXPECT_EQ(togetherLines, aloneLines) << what;
      // Asserted, not just expected, because the loop below indexes both sets by one length.
      ASSERT_EQ(together->length_2D(), alone->length_2D()) << what;
      EXPECT_EQ(together->al(), alone->al()) << what;
      for (std::uint32_t j = 0; j < alone->length_2D(); ++j) {
        const TFID& a = together->FID(j);
        const TFID& b = alone->FID(j);
        ASSERT_EQ(a.AL(), b.AL()) << what;
        EXPECT_EQ(a.domain, b.domain) << what;
        EXPECT_EQ(a.phase0, b.phase0) << what;
        // Bit for bit: memcmp-like through the doubles' equality, NaN aside.
        EXPECT_TRUE(a.real.sig == b.real.sig && a.imag.sig == b.imag.sig && a.abs.sig == b.abs.sig)
            << what << " FID " << j;
      }
    }
  }
}

// Replaying a list on new data gives, to the bit, what each element's
// data-set form in turn gives; a failure names the same element.
TEST(Recipe, ReplayedRunsGiveTheElementByElementBits) {
  const std::vector<std::vector<std::string>> lists = {
      {"zerofill:1000", "apodize:gaussian,10", "fft", "phase0:30", "phase1:45", "cuthead:3", "mul:2", "div:7"},
      {"mul:2", "dcoffset:100000", "fft"},
  };
  for (const auto& [fids, points] : {std::pair{3u, 1000u}, std::pair{70u, 4096u}}) {
    for (const auto& lines : lists) {
      // All elements are requested from the untouched set before any runs. Each path gets its own
      // list, since processing leaves captions and error messages on the elements.
      auto listOf = [&](const TFID_2D& set) {
        TProcessOperations list;
        for (const std::string& line : lines) {
          TRecipeStep step;
          std::string message;
          EXPECT_TRUE(parseRecipeLine(line, "", step, message)) << line;
          list.add(step.request(set).element);
        }
        return list;
      };
      auto replayed = noisySet(fids, points);
      TProcessOperations replayList = listOf(*replayed);
      const TReplayResult replay = reapplyProcessOperations(replayList, *replayed);

      auto alone = noisySet(fids, points);
      TProcessOperations aloneList = listOf(*alone);
      // The count stands for no failure: with the eight-line list it stays 8 if every Process call
      // returns 0.
      std::uint32_t failed = aloneList.Count();
      for (std::uint32_t i = 0; i < aloneList.Count(); ++i) {
        if (aloneList.Items(i).Process(*alone) != 0) {
          failed = i;
          break;
        }
      }
      const std::string what = lines.front() + "... on " + std::to_string(fids) + " x " + std::to_string(points);
      EXPECT_EQ(replay.ok, failed == aloneList.Count()) << what;
      if (!replay.ok) {
        EXPECT_EQ(replay.failedIndex, failed) << what;
        EXPECT_EQ(replay.errorLines.back(), aloneList.Items(failed).errorMessage) << what;
      }
      // Captions are compared for the whole list, including elements after a failed one.
      for (std::uint32_t i = 0; i < aloneList.Count(); ++i)
        EXPECT_EQ(replayList.Items(i).caption(), aloneList.Items(i).caption()) << what;
      EXPECT_EQ(replayed->al(), alone->al()) << what;
      for (std::uint32_t j = 0; j < alone->length_2D(); ++j) {
        const TFID& a = replayed->FID(j);
        const TFID& b = alone->FID(j);
        EXPECT_TRUE(a.real.sig == b.real.sig && a.imag.sig == b.imag.sig && a.abs.sig == b.abs.sig && a.domain == b.domain)
            << what << " FID " << j;
      }
    }
  }
}
