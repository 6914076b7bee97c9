// The input of the commands that look at processed data (plot, peaks,
// integrate, export): a data set FILE (any that mirvale info reads), the
// operations of --op or --recipe applied to it in memory as mirvale process
// applies them, and the FID chosen with --fid.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "commandLine.h"
#include "data/FIDUnit.h"
#include "process/recipe.h"

namespace mirvale {

struct TProcessedInput {
  std::string file;
  std::vector<std::string> ops;
  std::string recipe;
  std::string fidText;
};

// The operations of --op (in order) or of a recipe file, read as mirvale
// process reads them (file names made absolute); false with the message
// printed after `prefix` ("mirvale plot: ").
bool readOperationArguments(const std::string& prefix, const std::vector<std::string>& ops, const std::string& recipeFile,
                            TRecipe& recipe, std::ostream& err);
// Applies them to the set in memory as the data-process page does; false
// with the failing operation's message printed after `prefix`.
bool applyOperationsInMemory(const std::string& prefix, TFID_2D& set, const TRecipe& recipe, std::ostream& err);

// --op, --recipe and --fid; `fidMeaning` says what the FID is for.
void addProcessedInputOptions(CLI::App& app, TProcessedInput& input, const std::string& fidMeaning);

// Reads FILE, applies the operations and checks --fid. -1 when the set and
// the FID are ready; otherwise the exit status, the message printed with
// "mirvale COMMAND: " (2 for a usage error, a missing file or a FID that is
// not there; 1 for a data set that does not read or an operation that
// fails). `what` is the verb of the message for a parameter file without
// data ("plot").
int readProcessedInput(const std::string& command, const std::string& what, const TProcessedInput& input,
                       TFID_2D& set, std::uint32_t& fid, std::ostream& err);

}  // namespace mirvale
