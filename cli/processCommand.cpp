// mirvale process IN OUT (--op OP ... | --recipe FILE) [--text] [--separate]
//                        [--print-list] [--save-recipe FILE] [--memory-limit MB]
//
// Reads the file pair IN as "Read FID from file" does, applies the
// operations in order through the same apply-and-record routine as the
// data-process page (so consecutive phase corrections, cuts and zero-fills
// merge), prints the numbered list lines and writes OUT as "Save processed
// data" does.
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commandLine.h"
#include "commands.h"
#include "terminalView.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "data/dataFiles.h"
#include "data/dataPageCommands.h"
#include "process/memoryBudget.h"
#include "process/operationTable.h"
#include "process/processCommands.h"
#include "process/recipe.h"

namespace mirvale {
namespace {

// Sets of at least this many complex points (32 MB) take long enough per
// operation to be worth a progress line.
constexpr std::uint64_t kProgressPoints = 4u << 20;

struct TProcessArgs {
  std::vector<std::string> positional;
  std::vector<std::string> ops;
  std::string recipe;
  std::string saveRecipe;
  std::string memoryLimitText;
  bool text = false;
  bool separate = false;
  bool printList = false;
  std::uint64_t memoryLimitMB = 0;  // 0: the memory the machine has
};

// An operation's line of the help within 80 columns: its description
// wrapped under the description column, as the options' are.
std::string fittedOperationLine(const std::string& line) {
  constexpr std::size_t kWidth = 80;
  const std::size_t gap = line.find("  ", 2);
  const std::size_t column = gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
  if (line.size() <= kWidth || column == std::string::npos || column + 20 > kWidth) return line;
  std::string text = line.substr(0, column), row;
  std::istringstream words(line.substr(column));
  for (std::string word; words >> word;) {
    if (!row.empty() && column + row.size() + 1 + word.size() > kWidth) {
      text += row + "\n" + std::string(column, ' ');
      row.clear();
    }
    row += (row.empty() ? "" : " ") + word;
  }
  return text + row;
}

std::unique_ptr<CLI::App> processParser(TProcessArgs& a) {
  auto app = newCommandParser(
      "process",
      "Reads a data set as \"Read FID from file\" does, applies the operations in order as the data-process page "
      "does (consecutive phase corrections, cuts and zero-fills merge), prints the numbered list and writes OUT as "
      "\"Save processed data\" does.",
      {"mirvale process IN OUT (--op OP ... | --recipe FILE) [--text] [--separate] [--print-list]",
       "  [--save-recipe FILE] [--memory-limit MB]"});
  app->add_option("IN", a.positional, "IN, the data set to read (any that mirvale info reads), then OUT, the .sm2p/.sm2d pair to write")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  addRepeated(*app, "--op", a.ops, "One operation, as a recipe line writes it (see below); may be repeated; this or --recipe is needed", "OP");
  addValue(*app, "--recipe", a.recipe, "Applies the operations of a recipe file, one a line; this or --op is needed",
           "FILE");
  app->add_flag("--text", a.text, "Writes the text files too");
  app->add_flag("--separate", a.separate, "Writes the real and imaginary parts separately");
  app->add_flag("--print-list", a.printList, "Prints the list only; OUT may then be left out");
  addValue(*app, "--save-recipe", a.saveRecipe, "Writes the applied list as a recipe file", "FILE",
           "none: no recipe is written");
  addValue(*app, "--memory-limit", a.memoryLimitText,
           "Operations that would need more memory than this are refused", "MB", "the machine's memory");
  std::string footer = "OP is one operation as a recipe line writes it, NAME[:PARAMETER,...]; a\n"
                       "recipe file holds one a line (\"#\" starts a comment line). The operations:\n";
  for (const std::string& line : operationHelpLines()) footer += fittedOperationLine(line) + "\n";
  app->footer(footer);
  return app;
}

// Checks what the parser leaves to the command; false with the reason.
bool checkArgs(TProcessArgs& a, std::string& why) {
  if (!a.memoryLimitText.empty()) {
    const auto mb = parseInteger(a.memoryLimitText);
    if (!mb || *mb < 1 || *mb > (1LL << 40)) {
      why = "--memory-limit takes a number of megabytes (1 or more)";
      return false;
    }
    a.memoryLimitMB = static_cast<std::uint64_t>(*mb);
  }
  if (a.ops.empty() == a.recipe.empty()) {
    why = "give either --op operations or --recipe FILE";
    return false;
  }
  // OUT may be left out when only the list is wanted.
  const std::size_t needed = a.printList ? 1 : 2;
  if (a.positional.size() < needed || a.positional.size() > 2) {
    why = "give IN and OUT";
    return false;
  }
  return true;
}

std::string absoluteFolder(const std::string& path) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(path.empty() ? std::string(".") : path, ec);
  return ec ? path : abs.lexically_normal().string();
}

}  // namespace

int processCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TProcessArgs a;
  auto app = processParser(a);
  if (int status = parseCommandLine(*app, args, out, err); status >= 0) return status;
  std::string why;
  if (!checkArgs(a, why)) return usageError(err, "mirvale process", why);

  // File names in operations are made absolute, so that a saved recipe
  // names the same files wherever it is replayed from.
  TRecipe recipe;
  if (!a.recipe.empty()) {
    const auto lines = readTextLines(a.recipe);
    if (!lines) {
      err << "mirvale process: cannot read the recipe " << a.recipe << "\n";
      return 2;
    }
    recipe = parseRecipe(*lines, absoluteFolder(directoryOf(a.recipe)));
    if (!recipe.ok) {
      err << "mirvale process: " << a.recipe << ": " << recipe.message << "\n";
      return 2;
    }
  } else {
    const std::string cwd = absoluteFolder(".");
    for (std::size_t i = 0; i < a.ops.size(); ++i) {
      TRecipeStep step;
      std::string message;
      if (!parseRecipeLine(a.ops[i], cwd, step, message)) {
        err << "mirvale process: --op " << (i + 1) << " \"" << a.ops[i] << "\": " << message << "\n";
        return 2;
      }
      step.lineNumber = i + 1;
      recipe.steps.push_back(std::move(step));
    }
  }

  // Operations refuse what would not fit, naming the size.
  setMemoryLimitBytes(a.memoryLimitMB * 1000000);
  TFID_2D procData(1, 1);
  const TFileStatus read = readDataSetFile(procData, a.positional[0], true);
  if (!read) {
    err << "mirvale process: " << read.message << "\n";
    return 2;
  }
  if (!read.warning.empty()) err << "mirvale process: " << read.warning << "\n";
  TProcessOperations operations;
  std::vector<std::string> listLines;
  // On a terminal, a big set shows which operation is at work.
  std::ostream* progress =
      static_cast<std::uint64_t>(procData.al()) * procData.length_2D() >= kProgressPoints ? progressStream(err) : nullptr;
  std::size_t stepNumber = 0;
  for (const TRecipeStep& step : recipe.steps) {
    if (progress)
      *progress << "\r[" << ++stepNumber << "/" << recipe.steps.size() << "] " << step.text << "\033[K" << std::flush;
    const TApplyResult r = applyAndRecord(procData, operations, step.request(procData));
    if (progress) *progress << "\r\033[K" << std::flush;
    if (r.outcome == TApplyOutcome::refused || r.outcome == TApplyOutcome::failed) {
      err << "mirvale process: \"" << step.text << "\": " << r.message << "\n";
      return 1;
    }
    if (r.outcome == TApplyOutcome::nothing) {
      err << "mirvale process: \"" << step.text << "\" changes nothing and is not recorded\n";
      continue;
    }
    updateListLines(listLines, r);
  }
  for (const std::string& line : listLines) out << line << "\n";

  if (!a.saveRecipe.empty()) {
    std::string error;
    if (!writeTextLines(a.saveRecipe, recipeLines(operations), &error, "\n")) {
      err << "mirvale process: " << error << "\n";
      return 1;
    }
  }
  if (a.printList) return 0;
  if (auto status = saveProcessedData(procData, a.positional[1], a.text, a.separate); !status) {
    err << "mirvale process: " << status.message << "\n";
    return 1;
  }
  return 0;
}

}  // namespace mirvale
