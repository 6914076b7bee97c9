/*
 * Converts experiment records to and from INI text, and writes changed variable values back into
 * pulse program source. Reading from a file or from a string ends in the same function, which
 * fills a local record and hands it over only when every check has passed. Writer and reader share
 * one set of record checks and must agree on which keys depend on which flags. The source update
 * relies on the value positions the compiler recorded, and a last helper picks a numbered folder
 * name that is free.
 */
#include "experiment/queue/experimentFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "common/folderSave.h"
#include "common/iniFile.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "data/FIDUnit.h"

namespace mirvale {

namespace {

// Sections with a fixed name. An arrayed variable of the same name would
// merge its keys into them, so such a variable cannot be written.
const char* const kFixedSections[] = {"General", "File", "Array", "Acquisition", "Transfer", "digitalFilter"};

// Case is ignored, so a variable named "file" is refused just like "File".
bool isFixedSection(const std::string& name) {
  for (const char* s : kFixedSections)
    if (equalsNoCase(name, s)) return true;
  return false;
}

// A hostile or damaged file must not make us allocate without bound: no
// arrayed run can produce more FIDs than a data set holds.
constexpr int kMaxArrayLength = static_cast<int>(kMaxFIDsPerSet);
constexpr int kMaxArrayedVariables = 1000;
// The choices the acquisition page offers: the receiver counts
// NST x NA x scans per sequence in 32 bits.
constexpr int kMaxScansPerSequence = 32;
constexpr int kMaxScansPerTransfer = 500;

// Reads the keys of one file, remembering the first that does not parse.
class TReader {
 public:
  // The INI object is held by reference and must outlive the reader; the path is used only in
  // messages.
  TReader(const TIniFile& ini, const std::string& path) : FIni(ini), FPath(path) {}

  bool failed() const { return !FError.empty(); }
  const std::string& error() const { return FError; }
  void fail(const std::string& why) {
    // Only the first failure is kept. Reading goes on with fallback values after it, and a later
    // message would hide the original cause.
    if (FError.empty()) FError = "Experiment file \"" + FPath + "\": " + why;
  }

  // Any nonzero integer counts as true, so -1 reads as true; a missing key gives the fallback.
  bool boolean(const std::string& section, const std::string& key, bool fallback) {
    return integer(section, key, fallback ? 1 : 0, INT32_MIN, INT32_MAX) != 0;
  }
  // A missing key quietly yields the fallback, while a present one that does not parse or lies
  // outside lo to hi records a failure. Both bounds must fit an int, because the result is
  // narrowed to one.
  int integer(const std::string& section, const std::string& key, int fallback, long long lo, long long hi) {
    auto text = FIni.value(section, key);
    if (!text) return fallback;
    auto n = parseInteger(*text);
    if (!n || *n < lo || *n > hi) {
      fail("invalid value \"" + excerpt(*text) + "\" for " + key + " in [" + section + "].");
      return fallback;
    }
    return static_cast<int>(*n);
  }
  // No range is checked here; recordProblem later refuses a carrier frequency, phase or cutoff
  // that is not finite.
  double real(const std::string& section, const std::string& key, double fallback) {
    auto text = FIni.value(section, key);
    if (!text) return fallback;
    auto x = parseNumber(*text);
    if (!x) {
      fail("invalid number \"" + *text + "\" for " + key + " in [" + section + "].");
      return fallback;
    }
    return *x;
  }
  std::string text(const std::string& section, const std::string& key, const std::string& fallback) {
    return FIni.readString(section, key, fallback);
  }

 private:
  const TIniFile& FIni;
  std::string FPath;
  std::string FError;
};

// The checks both the writer and the reader make, so that a file we write
// always reads back.
std::string recordProblem(const TExperimentRecord& r) {
  if (!isPlainFileName(r.fileName))
    return "the data file name \"" + r.fileName + "\" is not a plain file name (no folder, no \"..\", no line break).";
  if (!isPlainFileName(r.ppgFileName))
    return "the pulse-program name \"" + r.ppgFileName + "\" is not a plain file name (no folder, no \"..\", no line break).";
  if (r.acquisitionMode < 1 || r.acquisitionMode > 16) return "the acquisition mode must lie from 1 to 16.";
  if (r.scansPerSequence < 1 || r.scansPerSequence > kMaxScansPerSequence)
    return "the number of scans per sequence must lie from 1 to " + std::to_string(kMaxScansPerSequence) + ".";
  if (r.scansPerTransfer < 1 || r.scansPerTransfer > kMaxScansPerTransfer)
    return "the number of scans per transfer must lie from 1 to " + std::to_string(kMaxScansPerTransfer) + ".";
  if (!std::isfinite(r.carrierFrequencyMHz) || !std::isfinite(r.acquisitionPhaseDeg) ||
      !std::isfinite(r.normalizedCutoff))
    return "a number is not finite.";
  // With arrays switched off the array fields are not written, so whatever they hold cannot make
  // the record invalid.
  if (!r.arrayEnabled) return "";
  if (r.arrays.empty() || static_cast<int>(r.arrays.size()) > kMaxArrayedVariables)
    return "an array experiment needs from 1 to " + std::to_string(kMaxArrayedVariables) + " arrayed variables.";
  if (r.arrayLength < 1 || r.arrayLength > kMaxArrayLength)
    return "the array length must lie from 1 to " + std::to_string(kMaxArrayLength) + ".";
  for (std::size_t i = 0; i < r.arrays.size(); ++i) {
    const TExperimentArray& a = r.arrays[i];
    // The name becomes a section heading of its own, and brackets or an equals sign would break
    // the INI syntax there.
    if (!isPlainFileName(a.name) || a.name.find_first_of("[]=") != std::string::npos)
      return "the arrayed variable name \"" + a.name + "\" is not a plain name.";
    if (isFixedSection(a.name)) return "an arrayed variable may not be named " + a.name + ".";
    // Two variables of one name would share a section and overwrite each other's keys. Comparing
    // with the earlier entries only still covers every pair.
    for (std::size_t j = 0; j < i; ++j)
      if (equalsNoCase(r.arrays[j].name, a.name)) return "the variable " + a.name + " is arrayed twice.";
    // A linear array is described by its initial value and increment. A random one needs exactly
    // arrayLength values, since the reader asks for value_0 up to value_(arrayLength - 1).
    if (!a.linear && static_cast<int>(a.values.size()) != r.arrayLength)
      return "the random array of " + a.name + " has " + std::to_string(a.values.size()) + " values instead of " +
             std::to_string(r.arrayLength) + ".";
  }
  return "";
}

}  // namespace

std::string shortestNumber(double x) {
  for (int precision = 15; precision < 17; ++precision) {
    std::string text = formatGeneral(x, precision);
    if (parseNumber(text) == x) return text;
  }
  return formatGeneral(x, 17);
}

// Arrayed variable names pass through this check too, because they are written as section names. A
// name made only of blanks is refused.
bool isPlainFileName(const std::string& name) {
  if (trimBlanks(name).empty()) return false;
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return false;
  // "run..2" is a name; only "." and ".." lead out of the folder.
  if (name == "." || name == "..") return false;
  // A line break would end the key in the file and begin another.
  if (name.find_first_of("\r\n") != std::string::npos) return false;
  // A drive letter would make the name absolute on the window's platform.
  return name.find(':') == std::string::npos && name.find('\0') == std::string::npos;
}

// On failure the caller's text is left unchanged. Keys that depend on a flag are written only when
// it calls for them, and readExperimentIni asks for them under the same conditions, so both
// functions have to be changed together.
TFileStatus experimentFileText(const TExperimentRecord& r, std::string& text) {
  if (std::string why = recordProblem(r); !why.empty())
    return TFileStatus::failure("Cannot write the experiment file: " + why);
  TIniFile ini;
  auto flag = [&](const char* section, const char* key, bool v) { ini.writeString(section, key, v ? "1" : "0"); };
  auto real = [&](const std::string& section, const std::string& key, double v) {
    ini.writeString(section, key, shortestNumber(v));
  };
  // readExperimentIni does not look at this key.
  ini.writeString("General", "Version", "1");
  flag("File", "automaticDataSave", r.automaticDataSave);
  flag("File", "createSubDirectory", r.createSubDirectory);
  flag("File", "saveTextFile", r.saveTextFile);
  real("File", "carrierFrequency", r.carrierFrequencyMHz);
  ini.writeString("File", "Filename", r.fileName);
  ini.writeString("File", "PPGFilename", r.ppgFileName);
  flag("Array", "Enabled", r.arrayEnabled);
  if (r.arrayEnabled) {
    ini.writeInteger("Array", "nOfArrayedVariables", static_cast<long long>(r.arrays.size()));
    ini.writeInteger("Array", "arrayLength", r.arrayLength);
    // One key for all variables: the last arrayed variable's index stays.
    for (std::size_t i = 0; i < r.arrays.size(); ++i) {
      ini.writeInteger("Array", "arrayedVariableIndex", r.arrays[i].tableIndex);
      // The reader finds the variables through these numbered names, counting from 0, and then
      // opens the section of each name.
      ini.writeString("Array", "Variable_" + std::to_string(i), r.arrays[i].name);
    }
    for (const TExperimentArray& a : r.arrays) {
      ini.writeString(a.name, "kindOfArray", a.linear ? "Linear" : "Random");
      if (a.linear) {
        real(a.name, "initialValue", a.initialValue);
        real(a.name, "increment", a.increment);
        continue;
      }
      for (std::size_t k = 0; k < a.values.size(); ++k) real(a.name, "value_" + std::to_string(k), a.values[k]);
    }
  }
  real("Acquisition", "acquisitionPhase", r.acquisitionPhaseDeg);
  ini.writeInteger("Acquisition", "2DAcquisition", r.acquisitionMode);
  flag("Acquisition", "moreThanOneScansPerSequence", r.moreThanOneScansPerSequence);
  // When this key is left out, the reader does not ask for it and keeps the default of a fresh
  // record.
  if (r.moreThanOneScansPerSequence) ini.writeInteger("Acquisition", "scansPerSequence", r.scansPerSequence);
  flag("Acquisition", "spinNoise", r.spinNoise);
  flag("Transfer", "transferEveryScan", r.transferEveryScan);
  if (!r.transferEveryScan) ini.writeInteger("Transfer", "scansPerTransfer", r.scansPerTransfer);
  flag("digitalFilter", "Enabled", r.filterOn);
  if (r.filterOn) {
    flag("digitalFilter", "Automatic", r.filterAutomatic);
    if (!r.filterAutomatic) {
      // The old key keeps the cutoff in the units of four times the
      // normalized frequency; readers take the normalized one.
      real("digitalFilter", "cutoffFreuency", 4 * r.normalizedCutoff);
      // A normalized cutoff of 0.25 is stored as 1 under the key above and as 0.25 here.
      real("digitalFilter", "normalizedCutoffFrequency", r.normalizedCutoff);
    }
  }
  text = ini.toText();
  return TFileStatus::success();
}

TFileStatus readExperimentFile(const std::string& path, TExperimentRecord& record) {
  // Tested first so that a missing file gets its own message, apart from one that exists but
  // cannot be loaded.
  if (!fileExists(path)) return TFileStatus::failure("File does not exist.");
  TIniFile ini;
  if (!ini.loadFromFile(path)) return TFileStatus::failure("Cannot read the experiment file \"" + path + "\".");
  return readExperimentIni(ini, path, record);
}

// No file is opened; the path only names the source in error messages.
TFileStatus readExperimentText(const std::string& text, const std::string& path, TExperimentRecord& record) {
  TIniFile ini;
  ini.loadFromText(text);
  return readExperimentIni(ini, path, record);
}

// Everything is read into a local record, so a failed read leaves the caller's record as it was.
// Reading does not stop at the first bad key, but the error reported at the end is that of the
// first.
TFileStatus readExperimentIni(const TIniFile& ini, const std::string& path, TExperimentRecord& record) {
  TReader in(ini, path);
  TExperimentRecord r;
  const TExperimentRecord defaults;
  r.automaticDataSave = in.boolean("File", "automaticDataSave", false);
  r.createSubDirectory = in.boolean("File", "createSubDirectory", false);
  r.saveTextFile = in.boolean("File", "saveTextFile", false);
  r.carrierFrequencyMHz = in.real("File", "carrierFrequency", defaults.carrierFrequencyMHz);
  r.fileName = in.text("File", "Filename", defaults.fileName);
  r.ppgFileName = in.text("File", "PPGFilename", defaults.ppgFileName);
  r.arrayEnabled = in.boolean("Array", "Enabled", false);
  if (r.arrayEnabled) {
    const int count = in.integer("Array", "nOfArrayedVariables", 1, 1, kMaxArrayedVariables);
    r.arrayLength = in.integer("Array", "arrayLength", 1, 1, kMaxArrayLength);
    // The loop ends at the first failure, so a damaged file does not run through the full count.
    // If the count says 2 but only Variable_0 exists, the second name is empty and fails the check
    // below.
    for (int i = 0; i < count && !in.failed(); ++i) {
      TExperimentArray a;
      a.name = in.text("Array", "Variable_" + std::to_string(i), "");
      // Checked before the name is used as a section to read from.
      if (!isPlainFileName(a.name)) {
        in.fail("the arrayed variable name \"" + a.name + "\" of Variable_" + std::to_string(i) +
                " is not a plain name.");
        break;
      }
      // A missing key means linear; any text other than exactly "Linear" is taken as a random
      // array.
      a.linear = in.text(a.name, "kindOfArray", "Linear") == "Linear";
      if (a.linear) {
        a.initialValue = in.real(a.name, "initialValue", 0);
        a.increment = in.real(a.name, "increment", 0);
      } else {
        // A missing value reads as 0 and is still added, so a loop that is not cut short gives
        // exactly arrayLength values, as recordProblem demands.
        for (int k = 0; k < r.arrayLength && !in.failed(); ++k)
          a.values.push_back(in.real(a.name, "value_" + std::to_string(k), 0));
      }
      r.arrays.push_back(std::move(a));
    }
  }
  r.acquisitionPhaseDeg = in.real("Acquisition", "acquisitionPhase", 0);
  r.acquisitionMode = in.integer("Acquisition", "2DAcquisition", 1, 1, 16);
  r.moreThanOneScansPerSequence = in.boolean("Acquisition", "moreThanOneScansPerSequence", false);
  // The dependent key is read only when its flag is set. Otherwise it is ignored even if present,
  // and the record's default stays.
  if (r.moreThanOneScansPerSequence)
    r.scansPerSequence = in.integer("Acquisition", "scansPerSequence", 1, 1, kMaxScansPerSequence);
  r.spinNoise = in.boolean("Acquisition", "spinNoise", false);
  r.transferEveryScan = in.boolean("Transfer", "transferEveryScan", true);
  if (!r.transferEveryScan)
    r.scansPerTransfer = in.integer("Transfer", "scansPerTransfer", 1, 1, kMaxScansPerTransfer);
  r.filterOn = in.boolean("digitalFilter", "Enabled", true);
  if (r.filterOn) r.filterAutomatic = in.boolean("digitalFilter", "Automatic", true);
  // Only the normalized key is read, with 0.5 when it is missing; the fourfold value the writer
  // stores beside it is passed over.
  if (r.filterOn && !r.filterAutomatic) r.normalizedCutoff = in.real("digitalFilter", "normalizedCutoffFrequency", 0.5);
  // This must come before the record check, because a bad value has already been replaced by a
  // fallback that may pass. With scansPerTransfer=900 the record holds 1, and only the reader's
  // error shows that something was wrong.
  if (in.failed()) return TFileStatus::failure(in.error());
  // Catches what the single keys cannot show: unsuitable file names, an array named like a fixed
  // section, a variable arrayed twice, or a number that is not finite.
  if (std::string why = recordProblem(r); !why.empty())
    return TFileStatus::failure("Experiment file \"" + path + "\": " + why);
  record = std::move(r);
  return TFileStatus::success();
}

std::string declaredValueText(const TVariable& v) {
  if (v.Name == "ACQTIME") return "";
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Adding 0.0 makes the argument
  // a double that is never negative zero, which keeps a minus sign off a zero.
  const std::string wholeNumber = formatNumber(roundHalfEven(v.Numeric) + 0.0);
  switch (v.typeOfVar) {
    case TType::TimeVariable: return shortestNumber(v.Numeric) + v.unitOfTimeString;
    case TType::LoopVariable:
    case TType::NAVariable:
    case TType::intVariable: return wholeNumber;
    case TType::ampVariable:
    case TType::phaseVariable:
    case TType::freqVariable: return shortestNumber(v.Numeric);
  }
  return "";
}

// Replaces only the value spans the compiler recorded, so comments, spacing and line ends around
// them survive when the original text still matches the compiled lines.
std::string updatedSourceText(const std::string& original, const std::vector<std::string>& compiled,
                              const TVariables& variables) {
  // Line starts in the text; the compiler's columns count bytes from 1.
  std::string text = original;
  // The spans refer to the compiled lines. If the original no longer splits into the same lines,
  // its offsets would point at the wrong places, so the text is rebuilt from the compiled lines
  // with CR LF ends.
  if (splitLines(text) != compiled) {
    text.clear();
    for (const std::string& line : compiled) text += line + "\r\n";
  }
  // Both vectors are indexed by line number minus 1. For "A", CR LF, "BC" the starts are 0 and 3
  // and the lengths 1 and 2, line breaks not counted.
  std::vector<std::size_t> lineStart{0}, lineLength;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lineLength.push_back(i - lineStart.back());
    // CR LF is one line break; counting the LF separately would insert an empty line and shift
    // every line after it.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lineStart.push_back(i + 1);
  }
  // The last line has no break to close it, so its length is added here and both vectors end up
  // equally long.
  lineLength.push_back(text.size() - lineStart.back());
  auto offset = [&](int line, int column) -> std::optional<std::size_t> {
    if (line < 1 || static_cast<std::size_t>(line) > lineLength.size() || column < 1 ||
        static_cast<std::size_t>(column) > lineLength[static_cast<std::size_t>(line - 1)])
      return std::nullopt;
    return lineStart[static_cast<std::size_t>(line - 1)] + static_cast<std::size_t>(column - 1);
  };
  struct TEdit {
    std::size_t from, to;
    std::string value;
  };
  std::vector<TEdit> edits;
  for (const auto& v : variables.Variable) {
    std::string value = declaredValueText(*v);
    auto from = offset(v->valueSpan.line, v->valueSpan.column);
    auto last = offset(v->valueSpan.endLine, v->valueSpan.endColumn);
    // A variable without a value text, without a usable span, or with an end before its start is
    // skipped.
    if (value.empty() || !from || !last || *last < *from) continue;
    // The end column names the last byte of the value, hence the + 1 for an end that is exclusive.
    edits.push_back({*from, *last + 1, std::move(value)});
  }
  // From the end, so the offsets of the edits still to come stay valid.
  std::sort(edits.begin(), edits.end(), [](const TEdit& x, const TEdit& y) { return x.from > y.from; });
  // The limit is the start of the edit made last, and an edit may reach up to it but not past it.
  // After replacing bytes 10 to 14, one covering 8 to 12 is skipped, while one ending at 10 is
  // still made.
  std::size_t limit = text.size();
  for (const TEdit& e : edits) {
    if (e.to > limit) continue;  // overlaps one already made: never two values in one place
    text.replace(e.from, e.to - e.from, e.value);
    limit = e.from;
  }
  return text;
}

// Tries dir/1, dir/2 and so on and returns the first usable name, so a gap in the numbers is
// filled. With 1 and 3 taken it returns dir/2. Nothing is created here.
std::string nextFreeSubdirectory(const std::string& dir) {
  std::error_code ec;
  for (unsigned n = 1;; ++n) {
    std::string candidate = dir + "/" + std::to_string(n);
    // With an error code passed in, exists returns false instead of throwing when the path cannot
    // be examined, so such a candidate is returned and the search ends there.
    if (!std::filesystem::exists(candidate, ec)) return candidate;
    // A folder that holds nothing but a save cut short before it was
    // complete was never written: it is taken again (the save clears it).
    if (TFolderSave::holdsOnlyAnUnfinishedSave(candidate)) return candidate;
  }
}

}  // namespace mirvale
