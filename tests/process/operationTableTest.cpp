// Every registered operation, walked through its description: a new
// operation is covered here as soon as it is described.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

#include "common/numberText.h"
#include "process/operationTable.h"
#include "process/recipe.h"
#include "processFixture.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::HasSubstr;

namespace {

// 8 FIDs of 8 real points, a square table with a positive diagonal and no
// point of magnitude 0, and a spectrometer frequency, so that every kind
// can apply to it; spectra, for the kinds that work on spectra only.
std::unique_ptr<TFID_2D> squareSet() {
  auto set = makeRealSet(8, 8, [](std::uint32_t j, std::uint32_t i) { return 1.0 + i + 2.0 * j + (i == j ? 20 : 0); });
  set->Setsf1(100);
  for (std::uint32_t j = 0; j < set->length_2D(); ++j) set->FID(j).domain = TDomain::dmFrequency;
  return set;
}

bool isWord(const TParameter& p) { return p.type == TParameterType::choice || p.type == TParameterType::flag; }

// A value of every parameter that is not its default, so that a lost
// parameter shows; with `wordsOn` false, choices and flags take their first
// value instead (the prepend zero-fill, the increment of the PCW).
TParameterValue sampleValue(const TParameter& p, std::size_t k, bool wordsOn, const std::string& file) {
  switch (p.type) {
    case TParameterType::whole: return {3.0 + static_cast<double>(k), {}};
    case TParameterType::number: return {0.5 + static_cast<double>(k), {}};
    case TParameterType::choice: return {wordsOn ? p.maximum : 0, {}};
    case TParameterType::flag: return {wordsOn ? 1.0 : 0.0, {}};
    case TParameterType::file: return {0, file};
  }
  return {};
}

std::unique_ptr<TProcessElement> sampleElement(const TOperationDescription& d, bool wordsOn, const std::string& file) {
  auto e = createProcessElement(d.mode);
  for (std::size_t k = 0; k < d.parameters.size(); ++k) {
    d.parameters[k].set(*e, sampleValue(d.parameters[k], k, wordsOn, file));
  }
  return e;
}

std::string textOf(const TParameterValue& v) { return v.text + "|" + formatNumber(v.number); }

}  // namespace

TEST(OperationTable, EveryKindIsDescribedOnceWithItsDefaults) {
  const auto& table = operationDescriptions();
  // The kinds of today, and any described after them.
  ASSERT_GE(table.size(), static_cast<std::size_t>(TProcessMode::inverseHausholder) + 1);
  for (std::size_t m = 0; m < table.size(); ++m) {
    const TOperationDescription& d = table[m];
    SCOPED_TRACE(d.name);
    EXPECT_EQ(static_cast<std::size_t>(d.mode), m);
    EXPECT_EQ(findOperation(d.name), &d);
    EXPECT_EQ(findOperation(toUpperAscii(d.name)), &d);
    auto fresh = createProcessElement(d.mode);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Mode(), d.mode);
    EXPECT_FALSE(d.caption(*fresh).empty());
    // The family the window groups the kind by and the recipe reader reads
    // its file by: only a one-dimensional kind has a FID form, and a
    // data-file kind's first parameter is its file.
    auto set = squareSet();
    fresh->Process(set->FID(0));
    EXPECT_EQ(fresh->errorMessage.find("not on a single FID") == std::string::npos,
              d.family == TOperationFamily::oneDimensional)
        << fresh->errorMessage;
    EXPECT_EQ(!d.parameters.empty() && d.parameters[0].type == TParameterType::file,
              d.family == TOperationFamily::dataFile);
    fresh = createProcessElement(d.mode);
    for (const TParameter& p : d.parameters) {
      if (p.type == TParameterType::file) continue;
      EXPECT_EQ(p.get(*fresh).number, p.defaultValue) << p.name;
      EXPECT_LE(p.minimum, p.defaultValue) << p.name;
      EXPECT_GE(p.maximum, p.defaultValue) << p.name;
    }
  }
  EXPECT_EQ(findOperation("warp"), nullptr);
}

// For every kind: its recipe line reads back to the same kind and
// parameters, and applying it records one list line with the caption the
// description builds.
TEST(OperationTable, EveryKindRoundTripsAndRecordsItsCaption) {
  TTempDir dir("table");
  writePair(*squareSet(), dir.path("ref"));
  const std::string file = dir.path("ref.sm2d");
  for (const TOperationDescription& d : operationDescriptions()) {
    for (bool wordsOn : {true, false}) {
      SCOPED_TRACE(d.name + (wordsOn ? " (words on)" : " (words off)"));
      const auto sample = sampleElement(d, wordsOn, file);
      const std::string line = recipeLine(*sample);

      TRecipeStep step;
      std::string message;
      ASSERT_TRUE(parseRecipeLine(line, "", step, message)) << line << ": " << message;
      auto set = squareSet();
      TCommandRequest request = step.request(*set);
      ASSERT_TRUE(request.element) << line << " " << request.refusal;
      EXPECT_EQ(request.element->Mode(), d.mode);
      EXPECT_EQ(recipeLine(*request.element), line);
      for (const TParameter& p : d.parameters) {
        // A parameter its flag makes unused is not written.
        const int by = p.unusedWhenFlag;
        if (by >= 0 && d.parameters[static_cast<std::size_t>(by)].get(*sample).number != 0) continue;
        EXPECT_EQ(textOf(p.get(*request.element)), textOf(p.get(*sample))) << p.name;
      }

      TProcessOperations operations;
      const TApplyResult r = applyAndRecord(*set, operations, std::move(request));
      ASSERT_EQ(r.outcome, TApplyOutcome::recorded) << line << ": " << r.message;
      // A caption may show what the operation found in the data (the
      // angles of the automatic phase): the sample finds it in the same.
      sample->Process(*squareSet());
      EXPECT_EQ(r.line, "1: " + sample->caption());
      EXPECT_EQ(operations.Items(0).caption(), sample->caption());
    }
  }
}

// A value beyond a parameter's limits is refused by the recipe reader and
// by the page's command for the same field, with the limit message, so that
// no recorded list holds a value that cannot be written and read back.
TEST(OperationTable, ValuesOutsideTheLimitsAreRefused) {
  const std::string file = "/data/ref.sm2d";
  int checked = 0;
  for (const TOperationDescription& d : operationDescriptions()) {
    for (std::size_t k = 0; k < d.parameters.size(); ++k) {
      const TParameter& p = d.parameters[k];
      std::vector<std::string> bad;
      if (p.type == TParameterType::whole) bad = {std::to_string(static_cast<std::uint64_t>(p.maximum) + 1)};
      if (p.type == TParameterType::number && p.single) bad = {"1e39", "-5e40"};
      for (const std::string& value : bad) {
        SCOPED_TRACE(d.name + " " + p.name + " " + value);
        // The line and the fields with plain values and the bad one at k.
        std::string line = d.name;
        bool first = true;
        std::vector<TParameterValue> fields;
        for (std::size_t j = 0; j < d.parameters.size(); ++j) {
          const TParameter& q = d.parameters[j];
          TParameterValue v = sampleValue(q, j, false, file);
          std::string token = q.type == TParameterType::file ? file
                              : isWord(q)                    ? parameterWords(q).front()
                                                             : formatNumber(v.number);
          if (j == k) token = value;
          if (q.type != TParameterType::flag) {
            line += (first ? ":" : ",") + token;
            first = false;
          }
          if (!isWord(q)) v.text = token;
          fields.push_back(v);
        }
        TParameterValue parsed;
        const auto expected = readParameter(p, value, parsed);
        ASSERT_TRUE(expected);
        EXPECT_THAT(*expected, HasSubstr("\"" + value + "\" is out of range: the " + p.name + " lies between "));

        const TRecipe recipe = parseRecipe({line}, "");
        EXPECT_FALSE(recipe.ok);
        EXPECT_EQ(recipe.message, "line 1: " + *expected);

        const TCommandRequest request = fieldCommand(d, fields, *squareSet());
        EXPECT_FALSE(request.element);
        EXPECT_FALSE(request.refusal.empty());
        // A whole-number field that is too large is refused by the number
        // parser already; a 32-bit number needs the limit.
        if (p.type == TParameterType::number) {
          EXPECT_EQ(request.refusal, *expected);
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 20);
  // The largest 32-bit value itself is kept and reads back.
  TRecipeStep step;
  std::string message;
  ASSERT_TRUE(parseRecipeLine("mul:3.40282347E38", "", step, message)) << message;
  auto set = squareSet();
  auto request = step.request(*set);
  ASSERT_TRUE(request.element);
  EXPECT_EQ(recipeLine(*request.element), "mul:3.4028235E38");
}

// The README's operation list shows every operation as its description
// writes it.
TEST(OperationTable, ReadmeListsEveryOperation) {
  std::ifstream in(std::string(MIRVALE_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  const std::string readme = text.str();
  for (const TOperationDescription& d : operationDescriptions()) {
    EXPECT_NE(readme.find("`" + recipeSyntax(d) + "`"), std::string::npos) << recipeSyntax(d);
  }
  const std::vector<std::string> help = operationHelpLines();
  ASSERT_EQ(help.size(), operationDescriptions().size());
  EXPECT_THAT(help[static_cast<std::size_t>(TProcessMode::apodization)],
              HasSubstr("apodize:gaussian|lorenzian|sinc,WIDTH_HZ"));
}
