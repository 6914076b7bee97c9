/*
 * Lets a command take a data set together with operations to apply in memory before use. A command
 * registers the options into a TProcessedInput, parses its arguments, then calls
 * readProcessedInput, which checks the values, locates the set, parses the operations, reads the
 * points, applies the steps and finally checks the FID number. The cheap checks come first, so a
 * mistyped operation is reported before the points are read. Messages go to err under the
 * command's own prefix, except a failed read, which is printed as it stands.
 */
#include "processedInput.h"

#include <filesystem>

#include "common/numberText.h"
#include "common/textFile.h"
#include "data/dataSetFiles.h"
#include "process/processCommands.h"
#include "process/recipe.h"

namespace fs = std::filesystem;

namespace mirvale {
namespace {

// An empty folder counts as the current one, and a path that cannot be made absolute comes back
// unchanged. The tidying of "." and ".." works on the text alone, so symbolic links are not
// resolved.
std::string absoluteFolder(const std::string& folder) {
  std::error_code ec;
  const fs::path abs = fs::absolute(folder.empty() ? std::string(".") : folder, ec);
  return ec ? folder : abs.lexically_normal().string();
}

}  // namespace

// A recipe file wins over ops if both are given; readProcessedInput rules that out beforehand. The
// file replaces recipe, whereas ops are appended to it, so pass an empty one. After a false return
// recipe may hold the steps parsed so far.
bool readOperationArguments(const std::string& prefix, const std::vector<std::string>& ops, const std::string& recipeFile,
                            TRecipe& recipe, std::ostream& err) {
  if (!recipeFile.empty()) {
    const auto lines = readTextLines(recipeFile);
    if (!lines) {
      err << prefix << "cannot read the recipe " << recipeFile << "\n";
      return false;
    }
    // Relative names inside a recipe file start from the file's own folder, those in --op from the
    // current one.
    recipe = parseRecipe(*lines, absoluteFolder(directoryOf(recipeFile)));
    if (!recipe.ok) err << prefix << recipeFile << ": " << recipe.message << "\n";
    return recipe.ok;
  }
  const std::string cwd = absoluteFolder(".");
  for (std::size_t i = 0; i < ops.size(); ++i) {
    TRecipeStep step;
    std::string message;
    if (!parseRecipeLine(ops[i], cwd, step, message)) {
      err << prefix << "--op " << (i + 1) << " \"" << ops[i] << "\": " << message << "\n";
      return false;
    }
    step.lineNumber = i + 1;
    recipe.steps.push_back(std::move(step));
  }
  return true;
}

// Each request is built from the set as the earlier steps left it, so requests cannot be prepared
// ahead of the loop. On failure the set keeps the steps already applied.
bool applyOperationsInMemory(const std::string& prefix, TFID_2D& set, const TRecipe& recipe, std::ostream& err) {
  TProcessOperations operations;
  for (const TRecipeStep& step : recipe.steps) {
    const TApplyResult r = applyAndRecord(set, operations, step.request(set));
    if (r.outcome == TApplyOutcome::refused || r.outcome == TApplyOutcome::failed) {
      err << prefix << "\"" << step.text << "\": " << r.message << "\n";
      return false;
    }
    if (r.outcome == TApplyOutcome::nothing) err << prefix << "\"" << step.text << "\" changes nothing\n";
  }
  return true;
}

void addProcessedInputOptions(CLI::App& app, TProcessedInput& input, const std::string& fidMeaning) {
  addRepeated(app, "--op", input.ops, "Processes the data in memory first, as mirvale process does; may be repeated",
              "OP", "none: the data as read");
  addValue(app, "--recipe", input.recipe, "Processes the data in memory with the operations of a recipe file",
           "FILE", "none: the data as read");
  addValue(app, "--fid", input.fidText, fidMeaning + ", counted from 0", "K", "0");
}

// Returns -1 when the caller may go on, otherwise the exit status to end with. fid is set only on
// success, but set may already be changed when a later check fails.
int readProcessedInput(const std::string& command, const std::string& what, const TProcessedInput& input,
                       TFID_2D& set, std::uint32_t& fid, std::ostream& err) {
  const std::string name = "mirvale " + command;
  const std::string prefix = name + ": ";
  std::int64_t k = 0;
  if (!input.fidText.empty()) {
    const auto n = parseInteger(input.fidText);
    if (!n || *n < 0) return usageError(err, name, "--fid takes a FID number counted from 0");
    k = *n;
  }
  if (input.file.empty()) return usageError(err, name, "a data file is needed");
  if (!input.ops.empty() && !input.recipe.empty()) {
    return usageError(err, name, "give either --op operations or --recipe FILE");
  }
  // A name that gives no data set is a usage error; a data set that does
  // not read is work that failed.
  TDataSetFiles files;
  if (auto located = locateDataSet(input.file, files); !located) {
    std::error_code ec;
    if (!fs::exists(input.file, ec)) return usageError(err, name, "cannot find \"" + input.file + "\"");
    return usageError(err, name, located.message);
  }
  TRecipe recipe;
  if (!readOperationArguments(prefix, input.ops, input.recipe, recipe, err)) return 2;

  TFileStatus read = readDataSet(files, set);
  if (read && set.length_2D() == 0) {
    read = TFileStatus::failure("Cannot " + what + " \"" + input.file + "\": \"" + files.parameterFile +
                                "\" has no data file beside it, so there are no points to " + (what == "plot" ? "draw" : what));
  }
  if (!read) {
    err << read.message << "\n";
    return 1;
  }
  if (!read.warning.empty()) err << prefix << read.warning << "\n";
  if (!applyOperationsInMemory(prefix, set, recipe, err)) return 1;
  // The number is checked against the processed set, not the file: with 3 FIDs left, --fid 2 is
  // the last accepted.
  if (k >= set.length_2D()) {
    err << prefix << "\"" << input.file << "\" holds " << set.length_2D() << " FID"
        << (set.length_2D() == 1 ? "" : "s") << " (0 to " << static_cast<std::int64_t>(set.length_2D()) - 1
        << "); there is no FID " << k << "\n";
    return 2;
  }
  fid = static_cast<std::uint32_t>(k);
  return -1;
}

}  // namespace mirvale
