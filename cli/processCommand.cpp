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
#include <string>
#include <vector>

#include "commands.h"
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

const char* kProcessUsage =
    "usage: mirvale process IN OUT (--op OP ... | --recipe FILE) [--text] [--separate] [--print-list] "
    "[--save-recipe FILE] [--memory-limit MB]\n"
    "       mirvale process --help   (lists the operations)\n";

// The usage and every operation with its syntax, from the operations'
// descriptions.
void printHelp(std::ostream& out) {
  out << kProcessUsage << "\nOP is one operation as a recipe line writes it, NAME[:PARAMETER,...]; a recipe file\n"
      << "holds one a line (\"#\" starts a comment line). The operations:\n";
  for (const std::string& line : operationHelpLines()) out << line << "\n";
}

struct TProcessArgs {
  std::vector<std::string> positional;
  std::vector<std::string> ops;
  std::string recipe;
  std::string saveRecipe;
  bool text = false;
  bool separate = false;
  bool printList = false;
  std::uint64_t memoryLimitMB = 0;  // 0: the memory the machine has
};

bool parseArgs(const std::vector<std::string>& args, TProcessArgs& a, std::string& why) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    const auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) {
        why = s + " needs a value";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (s == "--op") {
      std::string op;
      if (!value(op)) return false;
      a.ops.push_back(op);
    } else if (s == "--recipe") {
      if (!value(a.recipe)) return false;
    } else if (s == "--save-recipe") {
      if (!value(a.saveRecipe)) return false;
    } else if (s == "--text") {
      a.text = true;
    } else if (s == "--separate") {
      a.separate = true;
    } else if (s == "--print-list") {
      a.printList = true;
    } else if (s == "--memory-limit") {
      std::string text;
      if (!value(text)) return false;
      const auto mb = parseInteger(text);
      if (!mb || *mb < 1 || *mb > (1LL << 40)) {
        why = "--memory-limit takes a number of megabytes (1 or more)";
        return false;
      }
      a.memoryLimitMB = static_cast<std::uint64_t>(*mb);
    } else if (s.size() > 1 && s[0] == '-' && s[1] == '-') {
      why = "unknown option " + s;
      return false;
    } else {
      a.positional.push_back(s);
    }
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
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    printHelp(out);
    return 0;
  }
  TProcessArgs a;
  std::string why;
  if (!parseArgs(args, a, why)) {
    err << "mirvale process: " << why << "\n" << kProcessUsage;
    return 2;
  }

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
  for (const TRecipeStep& step : recipe.steps) {
    const TApplyResult r = applyAndRecord(procData, operations, step.request(procData));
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
