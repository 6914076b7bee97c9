#include "process/recipe.h"

#include <cmath>

#include <optional>

#include "common/numberText.h"
#include "common/textFile.h"
#include "process/everyFID.h"
#include "process/operationTable.h"

namespace mirvale {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string> splitParams(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = s.find(',', start);
    out.push_back(trimBlanks(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The shortest text that reads back as exactly this 64-bit value.
std::string exactText(double x) {
  for (int digits = 15; digits <= 17; ++digits) {
    const std::string t = formatGeneral(x, digits);
    const auto back = parseNumber(t);
    if (back && *back == x) return t;
  }
  return formatGeneral(x, 17);
}

// The shortest text that reads back as exactly this 32-bit value.
std::string exactText(float x) {
  for (int digits = 6; digits <= 9; ++digits) {
    const std::string t = formatGeneral(x, digits);
    const auto back = parseNumber(t);
    if (back && static_cast<float>(*back) == x) return t;
  }
  return formatGeneral(x, 9);
}

std::string fileIn(const std::string& baseDir, const std::string& file) {
  if (baseDir.empty() || file.empty() || file[0] == '/') return file;
  return baseDir + (baseDir.back() == '/' ? "" : "/") + file;
}

bool isWord(const TParameter& p) { return p.type == TParameterType::choice || p.type == TParameterType::flag; }

bool unused(const TOperationDescription& d, const std::vector<TParameterValue>& values, std::size_t k) {
  const int by = d.parameters[k].unusedWhenFlag;
  return by >= 0 && values[static_cast<std::size_t>(by)].number != 0;
}

// How many parameters a line of the kind holds at the least and at the
// most: a flag that makes another parameter unused stands for it.
std::pair<std::size_t, std::size_t> parameterCounts(const TOperationDescription& d) {
  std::size_t least = 0;
  std::size_t most = d.parameters.size();
  for (const TParameter& p : d.parameters) {
    if (!p.optional) ++least;
    if (p.unusedWhenFlag >= 0) --most;
  }
  return {least, most};
}

std::string countMessage(const TOperationDescription& d) {
  const auto [least, most] = parameterCounts(d);
  const std::string name = "\"" + d.name + "\" takes ";
  if (most == 0) return name + "no parameters";
  if (least == most) return name + std::to_string(least) + " parameter(s)";
  return name + std::to_string(least) + " to " + std::to_string(most) + " parameters: " + recipeSyntax(d);
}

// A file operation's text: the file is all of it but the trailing
// parameters, which are taken from the end when they read as such, so that
// a file name with a comma still reads.
bool readFileFields(const TOperationDescription& d, const std::string& rest, std::vector<TParameterValue>& values,
                    std::string& message) {
  std::string file = trimBlanks(rest);
  for (std::size_t k = d.parameters.size(); k-- > 1;) {
    const std::size_t comma = file.rfind(',');
    TParameterValue v;
    const std::string tail = comma == std::string::npos ? std::string() : file.substr(comma + 1);
    const bool reads = comma != std::string::npos && parseNumber(tail).has_value();
    if (!reads) {
      if (d.parameters[k].optional) continue;
      message = countMessage(d);
      return false;
    }
    if (auto why = readParameter(d.parameters[k], tail, v)) {
      message = *why;
      return false;
    }
    values[k] = v;
    file = trimBlanks(file.substr(0, comma));
  }
  if (file.empty()) {
    message = "\"" + d.name + "\" needs a file name";
    return false;
  }
  values[0].text = file;
  return true;
}

// The parameters of a line, in the order the description gives them; an
// optional choice or flag may stand anywhere, the others in order.
bool readFields(const TOperationDescription& d, const std::vector<std::string>& tokens,
                std::vector<TParameterValue>& values, std::string& message) {
  std::vector<bool> given(d.parameters.size(), false);
  for (const std::string& token : tokens) {
    std::optional<std::size_t> target;
    const std::string key = lower(token);
    for (std::size_t k = 0; k < d.parameters.size() && !target; ++k) {
      const TParameter& p = d.parameters[k];
      if (given[k] || !p.optional || !isWord(p)) continue;
      TParameterValue v;
      if (!readParameter(p, key, v)) target = k;
    }
    for (std::size_t k = 0; k < d.parameters.size() && !target; ++k) {
      if (!given[k] && !(d.parameters[k].optional && isWord(d.parameters[k]))) target = k;
    }
    if (!target) {
      // Only optional words are left: the message names all of them.
      std::vector<std::string> words;
      for (std::size_t k = 0; k < d.parameters.size(); ++k) {
        if (given[k]) continue;
        for (const std::string& w : parameterWords(d.parameters[k])) words.push_back(w);
      }
      message = words.empty() ? countMessage(d) : notOneOfMessage(token, words);
      return false;
    }
    if (auto why = readParameter(d.parameters[*target], token, values[*target])) {
      message = *why;
      return false;
    }
    given[*target] = true;
  }
  for (std::size_t k = 0; k < d.parameters.size(); ++k) {
    const bool wanted = !d.parameters[k].optional && !unused(d, values, k);
    if (wanted != given[k] && (wanted || unused(d, values, k))) {
      message = countMessage(d);
      return false;
    }
  }
  return true;
}

// The text of a value as the recipe writes it: whole numbers in decimal,
// numbers as the shortest text that reads back as the stored value.
std::string valueText(const TParameter& p, const TParameterValue& v) {
  switch (p.type) {
    case TParameterType::whole: return std::to_string(static_cast<std::int64_t>(v.number));
    case TParameterType::number: return p.single ? exactText(static_cast<float>(v.number)) : exactText(v.number);
    case TParameterType::choice:
    case TParameterType::flag: return p.words[static_cast<std::size_t>(v.number)][0];
    case TParameterType::file: return v.text;
  }
  return {};
}

}  // namespace

namespace {

bool readRecipeLine(std::string_view line, const std::string& baseDir, TRecipeStep& step, std::string& message);

}  // namespace

bool parseRecipeLine(std::string_view line, const std::string& baseDir, TRecipeStep& step, std::string& message) {
  if (readRecipeLine(line, baseDir, step, message)) return true;
  // The message quotes what it could not read; a bad line of megabytes
  // is shown by a bounded excerpt.
  message = excerpt(message, 300);
  return false;
}

namespace {

bool readRecipeLine(std::string_view line, const std::string& baseDir, TRecipeStep& step, std::string& message) {
  const std::string text = trimBlanks(line);
  step.text = text;
  const std::size_t cut = text.find_first_of(":,");
  const std::string name = lower(trimBlanks(std::string_view(text).substr(0, cut)));
  const TOperationDescription* d = findOperation(name);
  if (!d) {
    message = name.empty() ? std::string("no operation name") : "unknown operation \"" + name + "\"";
    return false;
  }
  const bool hasParams = cut != std::string::npos;
  const std::string rest = hasParams ? text.substr(cut + 1) : std::string();

  // A parameter left out reads as the form shows it at first.
  std::vector<TParameterValue> values = freshFields(*d);
  if (d->family == TOperationFamily::dataFile) {
    if (!readFileFields(*d, hasParams ? rest : std::string(), values, message)) return false;
    values[0].text = fileIn(baseDir, values[0].text);
  } else {
    const std::vector<std::string> tokens = hasParams ? splitParams(rest) : std::vector<std::string>{};
    if (tokens.size() > parameterCounts(*d).second) {
      message = countMessage(*d);
      return false;
    }
    if (!readFields(*d, tokens, values, message)) return false;
  }
  step.request = [d, values](const TFID_2D& set) { return fieldCommand(*d, values, set); };
  return true;
}

}  // namespace

TRecipe parseRecipe(const std::vector<std::string>& lines, const std::string& baseDir) {
  TRecipe recipe;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string text = trimBlanks(lines[i]);
    if (text.empty() || text[0] == '#') continue;
    TRecipeStep step;
    std::string message;
    if (!parseRecipeLine(text, baseDir, step, message)) {
      recipe.ok = false;
      recipe.message = "line " + std::to_string(i + 1) + ": " + message;
      recipe.steps.clear();
      return recipe;
    }
    step.lineNumber = i + 1;
    recipe.steps.push_back(std::move(step));
  }
  return recipe;
}

std::string recipeLine(const TProcessElement& e) {
  const TOperationDescription& d = operationDescription(e.Mode());
  std::vector<TParameterValue> values;
  for (const TParameter& p : d.parameters) values.push_back(p.get(e));
  std::string line = d.name;
  bool first = true;
  for (std::size_t k = 0; k < d.parameters.size(); ++k) {
    const TParameter& p = d.parameters[k];
    if (unused(d, values, k)) continue;
    // An optional choice or flag at its default is left out, and so is a
    // number left to the data set.
    if (p.optional && isWord(p) && values[k].number == p.defaultValue) continue;
    if (p.optional && !isWord(p) && !std::isfinite(values[k].number)) continue;
    line += (first ? ":" : ",") + valueText(p, values[k]);
    first = false;
  }
  return line;
}

std::vector<std::string> recipeLines(const TProcessOperations& operations) {
  std::vector<std::string> lines;
  for (std::uint32_t i = 0; i < operations.Count(); ++i) lines.push_back(recipeLine(operations.Items(i)));
  return lines;
}

bool applyStepsTogether(TFID_2D& set, const std::vector<TRecipeStep>& steps, std::size_t first, TStepsTogether& run,
                        const std::function<void(std::size_t)>& starting) {
  run = {};
  std::vector<TProcessElement*> elements;
  for (std::size_t i = first; i < steps.size(); ++i) {
    TCommandRequest request = steps[i].request(set);
    TApplyResult checked;
    const bool goes = requestGoesAhead(set, request, checked);
    if (checked.outcome == TApplyOutcome::refused) break;
    if (goes && !pipelineTakes(request.element->Mode())) break;
    if (!goes) request.element.reset();
    if (request.element) elements.push_back(request.element.get());
    run.requests.push_back(std::move(request));
  }
  if (elements.size() < 2) return false;
  for (std::size_t i = first; starting && i < first + run.requests.size(); ++i) starting(i);
  std::vector<std::int32_t> results;
  std::vector<std::string> outOfMemory;
  if (!processFIDsTogether(elements, set, results, outOfMemory)) return false;
  std::size_t k = 0;
  for (const TCommandRequest& request : run.requests) {
    std::string failure;
    if (request.element && results[k] != 0) {
      failure = !outOfMemory[k].empty()            ? outOfMemory[k]
                : request.failureMessage.empty() ? request.element->errorMessage
                                                 : request.failureMessage;
    }
    if (request.element) ++k;
    run.failures.push_back(std::move(failure));
  }
  return true;
}

namespace {

// applyStepsTogether, its steps recorded and told of as applyRecipe does
// one by one: the number of steps taken (up to the failed one, whose result
// `applied` then holds with its index), 0 when it declined.
std::size_t applyTogether(TFID_2D& set, TProcessOperations& operations, const std::vector<TRecipeStep>& steps,
                          std::size_t first, std::vector<std::string>& listLines, TRecipeApplied& applied,
                          const std::function<void(std::size_t)>& starting,
                          const std::function<void(std::size_t, const TApplyResult&)>& done) {
  TStepsTogether run;
  if (!applyStepsTogether(set, steps, first, run, starting)) return 0;
  for (std::size_t i = first; i < first + run.requests.size(); ++i) {
    TCommandRequest& request = run.requests[i - first];
    const std::string& failure = run.failures[i - first];
    TApplyResult result;
    if (!failure.empty()) {
      result.outcome = TApplyOutcome::failed;
      result.message = failure;
    } else if (request.element) {
      result = recordApplied(operations, request);
    }
    applied.result = result;
    if (done) done(i, result);
    if (result.outcome == TApplyOutcome::failed) {
      applied.stopped = i;
      return i - first + 1;
    }
    updateListLines(listLines, result);
  }
  return run.requests.size();
}

}  // namespace

TRecipeApplied applyRecipe(TFID_2D& set, TProcessOperations& operations, const std::vector<TRecipeStep>& steps,
                           std::vector<std::string>& listLines, const std::function<void(std::size_t)>& starting,
                           const std::function<void(std::size_t, const TApplyResult&)>& done) {
  TRecipeApplied applied;
  while (applied.stopped < steps.size()) {
    // Runs of operations on every FID go through the set once.
    if (const std::size_t together =
            applyTogether(set, operations, steps, applied.stopped, listLines, applied, starting, done)) {
      if (applied.result.outcome == TApplyOutcome::failed) return applied;
      applied.stopped += together;
      continue;
    }
    const TRecipeStep& step = steps[applied.stopped];
    if (starting) starting(applied.stopped);
    applied.result = applyAndRecord(set, operations, step.request(set));
    if (done) done(applied.stopped, applied.result);
    const TApplyOutcome outcome = applied.result.outcome;
    if (outcome == TApplyOutcome::refused || outcome == TApplyOutcome::failed) return applied;
    updateListLines(listLines, applied.result);
    ++applied.stopped;
  }
  return applied;
}

}  // namespace mirvale
