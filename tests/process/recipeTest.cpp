/*
 * Checks that recipe text and processing elements convert into each other without loss, and that
 * bad text is refused with an exact message. A line is first parsed into a step without any data.
 * The step is then asked for a request against a data set, and this second stage can still refuse
 * a line that parsed.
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
  // The comparison is textual, so each entry is spelled as recipeLine writes it: zerofill:8 has no
  // word after its number, and phase1 keeps all 17 digits. The file name in the join line contains
  // a comma itself, so only the last comma separates the parameter.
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
  // Names and words match in either case, and a space may follow the comma. The relative file name
  // is joined to /base, and its .sm2p ending becomes .sm2d.
  const TRecipe ok = parseRecipe({"  # header", "", "FFT", "add:ref.sm2p,2", "Apodize:Sinc, 3"}, "/base");
  ASSERT_TRUE(ok.ok);
  ASSERT_EQ(ok.steps.size(), 3u);
  EXPECT_EQ(ok.steps[1].lineNumber, 4u);
  auto set = makeRealSet(1, 4, [](std::uint32_t, std::uint32_t) { return 1.0; });
  EXPECT_EQ(recipeLine(*ok.steps[1].request(*set).element), "add:/base/ref.sm2d,2");
}

TEST(Recipe, LinesGoThroughTheCommandChecks) {
  TRecipeStep step;
  std::string message;
  auto set = makeRealSet(1, 4, [](std::uint32_t, std::uint32_t) { return 1.0; });
  // mul:1 parses, yet its request holds no element. The baseline line names 4 while the set's
  // points run from 0 to 3. For average, the need for 2 FIDs travels in the request, although this
  // set has one.
  ASSERT_TRUE(parseRecipeLine("mul:1", "", step, message));
  EXPECT_FALSE(step.request(*set).element);
  ASSERT_TRUE(parseRecipeLine("baseline:0,0,0,4,0,0", "", step, message));
  EXPECT_EQ(step.request(*set).refusal, "Invalid X2.");
  ASSERT_TRUE(parseRecipeLine("average", "", step, message));
  EXPECT_EQ(step.request(*set).minimumFIDs, 2u);
}
