// mirvale process IN OUT (--op OP ... | --recipe FILE) [--text [--ppm]] [--separate]
//                        [--print-list] [--save-recipe FILE] [--memory-limit MB]
//
// Reads the file pair IN as "Read FID from file" does, applies the
// operations in order through the same apply-and-record routine as the
// data-process page (so consecutive phase corrections, cuts and zero-fills
// merge), prints the numbered list lines and writes OUT as "Save processed
// data" does.
//
// When every operation works on each FID by itself and IN is a pair, the
// FIDs go from IN to OUT one batch at a time through all the operations,
// so that the set is never held in memory; the list, the messages and the
// bytes of OUT are those of the set processed whole.
#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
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
#include "data/dataSetFiles.h"
#include "data/sm2Stream.h"
#include "process/everyFID.h"
#include "process/fidStream.h"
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
  bool ppm = false;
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
      {"mirvale process IN OUT (--op OP ... | --recipe FILE) [--text [--ppm]] [--separate] [--print-list]",
       "  [--save-recipe FILE] [--memory-limit MB]"});
  app->add_option("IN", a.positional, "IN, the data set to read (any that mirvale info reads), then OUT, the .sm2p/.sm2d pair to write")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  addRepeated(*app, "--op", a.ops, "One operation, as a recipe line writes it (see below); may be repeated; this or --recipe is needed", "OP");
  addValue(*app, "--recipe", a.recipe, "Applies the operations of a recipe file, one a line; this or --op is needed",
           "FILE");
  app->add_flag("--text", a.text, "Writes the text files too");
  app->add_flag("--ppm", a.ppm,
                "With --text: each line of the .dat table starts with the point's shift in ppm (a spectrum on a "
                "known ppm scale only)");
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
  if (a.ppm && !a.text) {
    why = "--ppm adds a column to the text table: give --text too";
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

std::atomic<bool> gInterrupted{false};

// Prints the resulting list and writes it as a recipe when --save-recipe
// asks; false (with the reason on err) when the recipe cannot be written.
bool printListAndSaveRecipe(const TProcessArgs& a, const std::vector<std::string>& listLines,
                            const TProcessOperations& operations, std::ostream& out, std::ostream& err) {
  for (const std::string& line : listLines) out << line << "\n";
  if (a.saveRecipe.empty()) return true;
  std::string error;
  if (writeTextLines(a.saveRecipe, recipeLines(operations), &error, "\n")) return true;
  err << "mirvale process: " << error << "\n";
  return false;
}

extern "C" void onProcessInterrupt(int) { gInterrupted = true; }

void warnOfInfiniteValues(std::ostream& err, std::uint64_t count, const std::string& step) {
  if (count > 0) err << "mirvale process: warning: " << infiniteValuesWarning(count, step) << "\n";
}

// The recipe applied FID by FID from IN to OUT (see the top of the file);
// nothing when it cannot go so (an operation across the FIDs, a refusal, a
// format other than the pair, the text files or the list alone asked for),
// and the ordinary way then reads the set and applies the steps one by one,
// with the messages that always come from there.
std::optional<int> processStreamed(const TProcessArgs& a, const TRecipe& recipe, std::ostream& out,
                                   std::ostream& err) {
  if (a.printList || a.text || a.separate) return std::nullopt;
  TDataSetFiles files;
  if (!locateDataSet(a.positional[0], files) || files.format != TDataSetFormat::sm2Pair) return std::nullopt;
  TFID_2D procData(0, 0);
  if (!procData.Readsm2pFile(files.parameterFile) || procData.al() == 0) return std::nullopt;
  TSm2dReader reader;
  if (!reader.open(files.dataFile, procData.al())) return std::nullopt;

  // What each step asks for; the recipe lines of the kinds a pipeline takes
  // do not depend on the set's points.
  std::vector<TCommandRequest> requests;
  std::vector<TProcessElement*> elements;
  for (const TRecipeStep& step : recipe.steps) {
    TCommandRequest request = step.request(procData);
    const bool tooFewFIDs = reader.count() < std::max<std::uint32_t>(request.minimumFIDs, 1);
    if (!tooFewFIDs && !request.refusal.empty()) return std::nullopt;
    if (!tooFewFIDs && request.element) {
      if (!pipelineTakes(request.element->Mode())) return std::nullopt;
      elements.push_back(request.element.get());
    } else {
      request.element.reset();
    }
    requests.push_back(std::move(request));
  }
  TFIDPipeline pipeline(elements, reader.count(), procData.al());
  if (pipeline.firstRefused() < elements.size()) return std::nullopt;

  std::ostream* progress = static_cast<std::uint64_t>(procData.al()) * reader.count() >= kProgressPoints
                               ? progressStream(err)
                               : nullptr;
  if (progress) {
    *progress << "\r[1-" << recipe.steps.size() << "/" << recipe.steps.size() << "]";
    for (std::size_t i = 0; i < recipe.steps.size(); ++i) *progress << (i == 0 ? " " : ", ") << recipe.steps[i].text;
    *progress << "\033[K" << std::flush;
  }
  // Ctrl+C leaves no part of OUT behind: the batch in work ends, the new
  // file is thrown away and the program ends by the signal as it would have.
  gInterrupted = false;
  auto previous = std::signal(SIGINT, onProcessInterrupt);
  TStreamResult streamed;
  // The new pair lands whole or not at all, also when OUT is IN.
  TPairSave save(a.positional[1]);
  if (auto status = save.begin(); !status) {
    std::signal(SIGINT, previous);
    err << "mirvale process: " << status.message << "\n";
    return 1;
  }
  {
    TSm2dWriter writer(save.stagedName(), pipeline.finalAl(), reader.count());
    streamed = streamThroughPipeline(reader, procData.dw(), procData.fileDomain, pipeline, writer,
                                     [] { return !gInterrupted.load(); });
    if (progress) *progress << "\r\033[K" << std::flush;
    std::signal(SIGINT, previous);
    if (streamed.stopped) {
      save.abandon();
      std::raise(SIGINT);
      return 130;
    }
    if (!streamed.status) {
      err << "mirvale process: " << save.ofTarget(streamed.status).message << "\n";
      return 1;
    }
    if (!reader.warning().empty()) err << "mirvale process: " << reader.warning() << "\n";
    warnOfInfiniteValues(err, writer.infiniteValues(), recipe.steps.empty() ? "the last step" : recipe.steps.back().text);

    std::vector<std::string> outOfMemory;
    const std::vector<std::int32_t> results = pipeline.finish(outOfMemory);
    TProcessOperations operations;
    std::vector<std::string> listLines;
    std::size_t k = 0;
    for (std::size_t i = 0; i < recipe.steps.size(); ++i) {
      const TRecipeStep& step = recipe.steps[i];
      TCommandRequest& request = requests[i];
      if (!request.element) {
        err << "mirvale process: \"" << step.text << "\" changes nothing and is not recorded\n";
        continue;
      }
      if (results[k] != 0) {
        const std::string& message = !outOfMemory[k].empty()            ? outOfMemory[k]
                                     : request.failureMessage.empty() ? request.element->errorMessage
                                                                      : request.failureMessage;
        err << "mirvale process: \"" << step.text << "\": " << message << "\n";
        return 1;
      }
      procData.Setal(pipeline.alAfter(k++));
      updateListLines(listLines, recordApplied(operations, request));
    }
    if (!printListAndSaveRecipe(a, listLines, operations, out, err)) return 1;
    if (auto status = writer.commit(); !status) {
      err << "mirvale process: " << save.ofTarget(status).message << "\n";
      return 1;
    }
  }
  auto parameters = processedParameterLines(procData.al(), procData.dw(), procData.sf1(), streamed.spectrum,
                                            procData.array, reader.count());
  const std::vector<std::string> record = frequencyRecordLines(procData);
  parameters.insert(parameters.begin() + 3, record.begin(), record.end());
  if (auto status = writeProcessedParameterFile(parameters, save.stagedName()); !status) {
    err << "mirvale process: " << save.ofTarget(status).message << "\n";
    return 1;
  }
  if (auto status = save.commit(); !status) {
    err << "mirvale process: " << status.message << "\n";
    return 1;
  }
  return 0;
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
        err << "mirvale process: --op " << (i + 1) << " \"" << excerpt(a.ops[i]) << "\": " << message << "\n";
        return 2;
      }
      step.lineNumber = i + 1;
      recipe.steps.push_back(std::move(step));
    }
  }

  // Operations refuse what would not fit, naming the size.
  setMemoryLimitBytes(a.memoryLimitMB * 1000000);
  if (const auto status = processStreamed(a, recipe, out, err)) return *status;
  // A name that gives no data set is a usage error (2); a data set that
  // does not read is work that failed (1), as for info and plot.
  TDataSetFiles located;
  if (auto s = locateDataSet(a.positional[0], located); !s) {
    err << "mirvale process: " << s.message << "\n";
    return 2;
  }
  TFID_2D procData(1, 1);
  const TFileStatus read = readDataSetFile(procData, a.positional[0]);
  if (!read) {
    err << "mirvale process: " << read.message << "\n";
    return 1;
  }
  if (!read.warning.empty()) err << "mirvale process: " << read.warning << "\n";
  TProcessOperations operations;
  std::vector<std::string> listLines;
  // On a terminal, a big set shows which operation is at work.
  std::ostream* progress =
      static_cast<std::uint64_t>(procData.al()) * procData.length_2D() >= kProgressPoints ? progressStream(err) : nullptr;
  const TRecipeApplied applied = applyRecipe(
      procData, operations, recipe.steps, listLines,
      [&](std::size_t i) {
        if (progress)
          *progress << "\r[" << i + 1 << "/" << recipe.steps.size() << "] " << recipe.steps[i].text << "\033[K"
                    << std::flush;
      },
      [&](std::size_t i, const TApplyResult& r) {
        if (progress) *progress << "\r\033[K" << std::flush;
        if (r.outcome == TApplyOutcome::nothing)
          err << "mirvale process: \"" << recipe.steps[i].text << "\" changes nothing and is not recorded\n";
      });
  if (!applied.ok(recipe.steps.size())) {
    err << "mirvale process: \"" << recipe.steps[applied.stopped].text << "\": " << applied.result.message << "\n";
    return 1;
  }
  if (!printListAndSaveRecipe(a, listLines, operations, out, err)) return 1;
  if (a.printList) return 0;
  if (const std::uint64_t beyond = valuesBeyondFloatRange(procData); beyond > 0) {
    // Runs of steps go through each FID together, so the values are seen
    // after the last step, as the streamed way sees them.
    warnOfInfiniteValues(err, beyond, recipe.steps.empty() ? "the last step" : recipe.steps.back().text);
  }
  if (a.ppm) {
    if (const std::string why = ppmColumnRefusal(procData); !why.empty()) {
      err << "mirvale process: warning: the text table has no ppm column: " << why << "\n";
    }
  }
  if (auto status = saveProcessedDataSet(procData, a.positional[1], a.text, a.separate, a.ppm); !status) {
    err << "mirvale process: " << status.message << "\n";
    return 1;
  }
  return 0;
}

}  // namespace mirvale
