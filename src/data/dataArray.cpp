/*
 * Works out which variables an arrayed data set was stepped through and their value at each step.
 * The array comes either from the files a run left in its folder, with the experiment file tried
 * before the text lines of the parameter file, or from keys that arrayParameterLines wrote and
 * readArrayParameterLines reads back. Values from a run start in us for time variables and pass
 * once through settleArrayValues; values from keys are taken as they stand. Both ways refuse an
 * array whose variables differ in length.
 */
#include "data/dataArray.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "common/iniFile.h"
#include "common/numberText.h"
#include "common/textFile.h"

namespace fs = std::filesystem;

namespace mirvale {

namespace {

// The text of a "key=value" line after the key, when the line has it.
std::optional<std::string> valueOf(const std::string& line, const std::string& key) {
  const std::string text = trimBlanks(line);
  // The character right after the key must be "=", so "arrayUnit=us" is not taken for the key
  // "array". The size test keeps that index inside the text; "array=" alone passes and gives an
  // empty string, which differs from a missing key.
  if (text.size() <= key.size() || text.compare(0, key.size(), key) != 0 || text[key.size()] != '=') {
    return std::nullopt;
  }
  return trimBlanks(std::string_view(text).substr(key.size() + 1));
}

// Numbers separated by blanks; nothing when one does not read.
std::optional<std::vector<double>> numbersOf(const std::string& text) {
  std::vector<double> values;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    const auto v = parseNumber(word);
    // One word that is no finite number discards the whole list, because leaving it out would
    // shift the later values to the wrong steps. Text without words gives an empty list, which
    // callers test for themselves.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    values.push_back(*v);
  }
  return values;
}

// The unit in which the largest value (in us) of a time array lies between
// 1 and 1000, and its size in us.
std::pair<const char*, double> displayUnit(const std::vector<double>& valuesUs) {
  double largest = 0;
  for (double v : valuesUs) largest = std::max(largest, std::fabs(v));
  // The limits are tried from the largest down: 590000 gives ms and 1000, and dividing by that
  // leaves 590. An array of zeros stays in us, and 0.5 falls through to ns, where dividing by
  // 0.001 gives 500.
  if (largest >= 1e6) return {"s", 1e6};
  if (largest >= 1e3) return {"ms", 1e3};
  if (largest >= 1 || largest == 0) return {"us", 1};
  return {"ns", 1e-3};
}

// The time variables among the "Variables:" lines of an acquisition
// parameter file: "NAME (caption) = 10u" ends in a unit letter, every other
// type in a bare number.
std::vector<std::string> timeVariableNames(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  bool inVariables = false;
  for (const std::string& raw : lines) {
    const std::string line = trimBlanks(raw);
    if (line == "Variables:") {
      inVariables = true;
      continue;
    }
    if (line == "Array(s):") break;
    if (!inVariables || line.empty()) continue;
    // The name ends at the first " (" and the value starts after the last ") = ", so a caption may
    // hold brackets of its own.
    const auto open = line.find(" (");
    const auto equals = line.rfind(") = ");
    if (open == std::string::npos || equals == std::string::npos) continue;
    const std::string value = line.substr(equals + 4);
    // "10u" ends in one of these letters and leaves "10" to be read; a bare "10" ends in a digit
    // and is passed over. Names go into upper case because arrayOfExperimentFolder looks them up
    // by exact match.
    if (value.size() < 2 || std::string("numsNUMS").find(value.back()) == std::string::npos) continue;
    if (parseNumber(value.substr(0, value.size() - 1))) names.push_back(toUpperAscii(line.substr(0, open)));
  }
  return names;
}

// "TAU: 30 values ( 10000 30000 … )" lines after "Array(s):", values in us
// for time variables.
std::vector<TArrayedVariable> arrayLines(const std::vector<std::string>& lines) {
  std::vector<TArrayedVariable> variables;
  bool inArrays = false;
  for (const std::string& raw : lines) {
    const std::string line = trimBlanks(raw);
    if (line == "Array(s):") {
      inArrays = true;
      continue;
    }
    if (!inArrays || line.empty() || line == "no array") continue;
    const auto colon = line.find(": ");
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (colon == std::string::npos || open == std::string::npos || close == std::string::npos || close < open) continue;
    const auto values = numbersOf(line.substr(open + 1, close - open - 1));
    if (!values || values->empty()) continue;
    TArrayedVariable v;
    v.name = toUpperAscii(line.substr(0, colon));
    v.linear = false;
    v.values = *values;
    variables.push_back(std::move(v));
  }
  return variables;
}

// The experiment file of the pair in `folder`: the one whose data file
// name is `baseName`, else the only one.
std::optional<TIniFile> experimentFileOf(const std::string& folder, const std::string& baseName) {
  std::error_code ec;
  std::vector<std::string> found;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && equalsNoCase(it->path().extension().string(), ".exp")) {
      found.push_back(it->path().string());
    }
  }
  std::sort(found.begin(), found.end());
  std::optional<TIniFile> only;
  for (const std::string& path : found) {
    TIniFile ini(path);
    if (!ini.loadFromFile(path)) continue;
    if (ini.readString("File", "Filename", "") == baseName) return ini;
    // The fallback needs exactly one .exp file in the folder, counted before loading, so a second
    // one that cannot be loaded still rules it out.
    if (found.size() == 1) only = std::move(ini);
  }
  return only;
}

// The arrayed variables of an experiment file, values in us for time
// variables; empty when its array is off.
std::vector<TArrayedVariable> experimentArray(const TIniFile& ini) {
  std::vector<TArrayedVariable> variables;
  if (!ini.readBool("Array", "Enabled", false)) return variables;
  const long long count = ini.readInteger("Array", "nOfArrayedVariables", 1);
  const long long length = ini.readInteger("Array", "arrayLength", 1);
  // A length beyond what a set can hold is no array this program wrote.
  if (count < 1 || length < 1 || length > (1LL << 24)) return variables;
  for (long long i = 0; i < count; ++i) {
    TArrayedVariable v;
    v.name = toUpperAscii(ini.readString("Array", "Variable_" + std::to_string(i), ""));
    // A variable without a name drops the whole array, including the variables already read, and
    // ends the loop when the count exceeds the names present.
    if (v.name.empty()) return {};
    v.linear = equalsNoCase(ini.readString(v.name, "kindOfArray", "Linear"), "Linear");
    v.values.resize(static_cast<std::size_t>(length));
    const double initial = ini.readFloat(v.name, "initialValue", 0);
    const double increment = ini.readFloat(v.name, "increment", 0);
    for (long long k = 0; k < length; ++k) {
      // With initialValue 10000 and increment 20000, step 0 is 10000, step 1 is 30000 and step 29
      // is 590000. A list has a key for each step instead, from value_0 on.
      v.values[static_cast<std::size_t>(k)] =
          v.linear ? k * increment + initial : ini.readFloat(v.name, "value_" + std::to_string(k), 0);
    }
    variables.push_back(std::move(v));
  }
  return variables;
}

}  // namespace

bool TDataArray::fits(std::uint32_t fids, std::uint32_t al) const {
  // An array of 30 values fits a set of 30 FIDs or, once transposed, one with 30 points per FID.
  // An empty array fits no set.
  return !empty() && length() == (alongPoints ? al : fids);
}

std::string TDataArray::axisLabel(std::size_t i) const {
  if (i >= variables.size()) return "";
  const TArrayedVariable& v = variables[i];
  return v.unit.empty() ? v.name : v.name + " (" + v.unit + ")";
}

std::vector<std::string> arrayParameterLines(const TDataArray& array) {
  std::vector<std::string> lines;
  for (const TArrayedVariable& v : array.variables) {
    // "array=" has to come first for each variable, because the reader gives the unit, kind and
    // values that follow to the variable named last.
    lines.push_back("array=" + v.name);
    if (!v.unit.empty()) lines.push_back("arrayUnit=" + v.unit);
    lines.push_back(std::string("arrayKind=") + (v.linear ? "linear" : "random"));
    std::string values = "arrayValues=";
    for (std::size_t k = 0; k < v.values.size(); ++k) values += (k ? " " : "") + formatNumber(v.values[k]);
    lines.push_back(std::move(values));
  }
  if (!array.empty() && array.alongPoints) lines.emplace_back("arrayAlong=points");
  return lines;
}

namespace {

bool readArrayKeys(const std::vector<std::string>& lines, TDataArray& array, std::string& why) {
  for (const std::string& line : lines) {
    if (auto name = valueOf(line, "array")) {
      if (name->empty()) {
        why = "\"array=\" names no variable";
        return false;
      }
      // A new variable starts as linear and without values, so a missing "arrayKind=" means
      // linear, while missing "arrayValues=" fails the length check at the end.
      array.variables.push_back(TArrayedVariable{*name, "", true, {}});
      continue;
    }
    if (auto along = valueOf(line, "arrayAlong")) {
      array.alongPoints = *along == "points";
      continue;
    }
    // The other keys belong to the variable named last.
    const auto unit = valueOf(line, "arrayUnit");
    const auto kind = valueOf(line, "arrayKind");
    const auto values = valueOf(line, "arrayValues");
    if (!unit && !kind && !values) continue;
    if (array.variables.empty()) {
      why = "an array key stands before \"array=\"";
      return false;
    }
    TArrayedVariable& v = array.variables.back();
    if (unit) v.unit = *unit;
    if (kind) v.linear = *kind != "random";
    if (values) {
      const auto numbers = numbersOf(*values);
      if (!numbers) {
        why = "the values of the array " + v.name + " are not all numbers";
        return false;
      }
      v.values = *numbers;
    }
  }
  for (const TArrayedVariable& v : array.variables) {
    if (v.values.empty() || v.values.size() != array.length()) {
      why = "the array " + v.name + " has " + std::to_string(v.values.size()) + " values, the array " +
            array.variables.front().name + " " + std::to_string(array.length());
      return false;
    }
  }
  return true;
}

}  // namespace

bool readArrayParameterLines(const std::vector<std::string>& lines, TDataArray& array, std::string& why) {
  array = TDataArray{};
  if (readArrayKeys(lines, array, why)) return true;
  array = TDataArray{};
  return false;
}

TDataArray arrayOfExperimentFolder(const std::string& parameterFile, const std::vector<std::string>& parameterLines) {
  TDataArray array;
  // Only the acquisition writer's file belongs to a run; a processed pair
  // keeps its array in keys of its own, or has none.
  const bool acquired = std::any_of(parameterLines.begin(), parameterLines.end(),
                                    [](const std::string& line) { return trimBlanks(line) == "Array(s):"; });
  if (!acquired) return array;
  const std::string baseName = replaceExtension(fileNameOf(parameterFile), "");
  std::uint32_t fidsPerStep = 1;
  if (auto ini = experimentFileOf(directoryOf(parameterFile), baseName)) {
    array.variables = experimentArray(*ini);
    const long long nst = ini->readInteger("Acquisition", "2DAcquisition", 1);
    if (nst > 1 && nst <= 65535) fidsPerStep = static_cast<std::uint32_t>(nst);
  }
  // Reached without an experiment file, or with one whose array is off or does not read. An FID
  // count found in that file still applies to values taken from the lines.
  if (array.empty()) array.variables = arrayLines(parameterLines);
  if (array.empty()) return array;
  const std::vector<std::string> timeNames = timeVariableNames(parameterLines);
  // Taken before the loop because settleArrayValues lengthens the first variable, from which
  // length() is read: with 30 steps of 2 FIDs it would give 60 at the second variable, whose 30
  // values would then be refused.
  const std::size_t length = array.length();
  for (TArrayedVariable& v : array.variables) {
    if (v.values.size() != length) return TDataArray{};
    settleArrayValues(v, std::find(timeNames.begin(), timeNames.end(), v.name) != timeNames.end(), fidsPerStep);
  }
  return array;
}


// Works in place and must run once per variable, as a second run would convert and repeat again.
// Times of 10000 and 30000 with 2 FIDs per step become 10, 10, 30, 30 in ms, the copies side by
// side.
void settleArrayValues(TArrayedVariable& v, bool time, std::uint32_t fidsPerStep) {
  if (time) {
    const auto [unit, us] = displayUnit(v.values);
    v.unit = unit;
    for (double& x : v.values) x /= us;
  }
  if (fidsPerStep <= 1) return;
  std::vector<double> repeated;
  repeated.reserve(v.values.size() * fidsPerStep);
  for (double x : v.values) repeated.insert(repeated.end(), fidsPerStep, x);
  v.values = std::move(repeated);
}


}  // namespace mirvale
