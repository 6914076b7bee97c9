// Processing recipes: the operation list as text, one operation a line, so
// that a recipe worked out once can be replayed from the command line and
// saved or loaded by the window.
//
// A line is a name, optionally followed by ":" and parameters separated by
// ",", as each operation's description gives them (recipeSyntax in
// operationTable.h: "zerofill:N[,prepend|append]"); values outside a
// parameter's limits are refused. Blank lines and lines starting with "#"
// are ignored.
//
// Each line is applied as its command on the data-process page applies it,
// through the same field checks, so that a factor of 1 or 0 points does
// nothing here as it does there.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/FIDUnit.h"
#include "process/process.h"
#include "process/processCommands.h"

namespace mirvale {

struct TRecipeStep {
  // 1-based line of the recipe (or position of the --op argument).
  std::size_t lineNumber = 0;
  std::string text;
  // The command's request for the data set as it is when the step runs
  // (the baseline correction checks its points against the set's length).
  std::function<TCommandRequest(const TFID_2D&)> request;
};

// Reads one recipe line; false with the reason in `message` for a line that
// is not an operation. File names that are not absolute are taken inside
// `baseDir` when it is not empty.
bool parseRecipeLine(std::string_view line, const std::string& baseDir, TRecipeStep& step, std::string& message);

struct TRecipe {
  bool ok = true;
  // "line N: reason" for the first bad line.
  std::string message;
  std::vector<TRecipeStep> steps;
};

// Every line of a recipe file; a single bad line makes the whole recipe
// fail, so that nothing of it is applied.
TRecipe parseRecipe(const std::vector<std::string>& lines, const std::string& baseDir);

// The recipe line of a recorded element; parsing it gives an element of the
// same kind and parameters.
std::string recipeLine(const TProcessElement& element);
std::vector<std::string> recipeLines(const TProcessOperations& operations);

// Applies the steps in order to a set held in memory, recording each in
// `operations` and keeping the list box's lines in `listLines`, as the
// data-process page does. `starting` (when set) is told of each step before
// it runs, `done` of its result after; a step that changes nothing is told
// and skipped. Returns the index of the step refused or failed, with its
// result (whose message says why), or steps.size() when all went through;
// the steps before it stay applied and recorded.
// The steps from `first` on that can go through the set FID by FID in one
// pass (processFIDsTogether): a run of steps whose requests are of kinds a
// pipeline takes or ask for nothing, up to a refused step or one of another
// kind; `starting` (when set) is told of each before the pass. True when
// the run was applied: `requests` holds the run's requests (null elements
// for the steps that asked for nothing) and `failures` beside each the
// message of its failure, empty where it went through; the steps after a
// failed one count for nothing then. False, with nothing applied, for a
// run of fewer than two elements or one processFIDsTogether declines: the
// caller goes on step by step.
struct TStepsTogether {
  std::vector<TCommandRequest> requests;
  std::vector<std::string> failures;
};
bool applyStepsTogether(TFID_2D& set, const std::vector<TRecipeStep>& steps, std::size_t first, TStepsTogether& run,
                        const std::function<void(std::size_t)>& starting = {});

struct TRecipeApplied {
  std::size_t stopped = 0;
  TApplyResult result;
  bool ok(std::size_t stepCount) const { return stopped == stepCount; }
};
TRecipeApplied applyRecipe(TFID_2D& set, TProcessOperations& operations, const std::vector<TRecipeStep>& steps,
                           std::vector<std::string>& listLines,
                           const std::function<void(std::size_t)>& starting = {},
                           const std::function<void(std::size_t, const TApplyResult&)>& done = {});

}  // namespace mirvale
