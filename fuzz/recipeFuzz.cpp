// Recipes: a recipe that parses is applied to a small two-FID set; the list
// of what was recorded, saved as a recipe, parses again and, replayed on the
// same set, records the same list.
#include <memory>

#include "common/textFile.h"
#include "fuzzInput.h"
#include "process/memoryBudget.h"
#include "process/recipe.h"

using namespace mirvale;

namespace {

std::unique_ptr<TFID_2D> smallSet() {
  constexpr std::uint32_t kPoints = 64;
  auto set = std::make_unique<TFID_2D>(10, kPoints);
  for (std::uint32_t j = 0; j < 2; ++j) {
    set->add();
    TFID& f = set->FID(j);
    f.SetDW(10);
    for (std::uint32_t i = 0; i < kPoints; ++i) {
      f.real.sig[i] = (j + 1) * 100.0 / (1 + i);
      f.imag.sig[i] = i % 7 == 0 ? -1.5 * i : 0.25 * j;
    }
    f.updateAbs();
  }
  return set;
}

// Applies every step as mirvale process does; false when a step refuses or
// fails (the recipe then stops, as there).
bool apply(const TRecipe& recipe, TFID_2D& set, TProcessOperations& operations) {
  for (const TRecipeStep& step : recipe.steps) {
    const TApplyResult r = applyAndRecord(set, operations, step.request(set));
    if (r.outcome == TApplyOutcome::refused || r.outcome == TApplyOutcome::failed) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // File operations read the file they name: keep them inside a folder that
  // does not exist, so nothing of the machine is read.
  if (text.find('/') != std::string_view::npos) return 0;
  // Operations that would build tables beyond this refuse.
  setMemoryLimitBytes(64u << 20);
  const TRecipe recipe = parseRecipe(splitLines(text), "/nonexistent-fuzz-folder/");
  if (!recipe.ok) {
    fuzz::check(recipe.steps.empty(), "a refused recipe kept steps");
    return 0;
  }
  if (recipe.steps.size() > 24) return 0;
  auto set = smallSet();
  TProcessOperations operations;
  if (!apply(recipe, *set, operations)) return 0;

  const std::vector<std::string> saved = recipeLines(operations);
  const TRecipe again = parseRecipe(saved, "/nonexistent-fuzz-folder/");
  fuzz::check(again.ok, "a saved recipe does not parse: " + again.message);
  auto replaySet = smallSet();
  TProcessOperations replayed;
  fuzz::check(apply(again, *replaySet, replayed), "a saved recipe does not apply again");
  fuzz::check(recipeLines(replayed) == saved, "a saved recipe replays to another list");
  return 0;
}
