// Compile driver, character reader, error reports and table output.
#include "compiler/ppgCompiler.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/exactDecimal.h"
#include "common/numberText.h"
#include "common/textFile.h"

namespace mirvale {

// ---------------------------------------------------------------------------
// Small pieces of the line format

std::string countFieldOfCounts(std::uint64_t n) {
  // The count field stores the duration less 4 counts, so 40 counts become 36 and are written
  // 0000000024. Below 4 the field is held at 0, because the unsigned subtraction would wrap round
  // to a huge number.
  std::uint64_t h = n >= 4 ? n - 4 : 0;
  auto hi = static_cast<std::uint32_t>(h >> 32);
  auto lo = static_cast<std::uint32_t>(h & 0xFFFFFFFFu);
  // The two high digits and eight low digits make one 40-bit field. kLongestCounts stays below
  // 2^40, so a count that timeToCount has passed fits without losing high bits.
  return hexField(hi, 2) + hexField(lo, 8);
}

// Bit n of the set stands for output line n, so 0x5 reads "with active gates 0,2". The three
// endings keep the mnemonic grammatical for none, one and several lines.
std::string activeGatesText(TlineBitsSet set) {
  std::vector<int> lines;
  for (int n = 0; n < 64; ++n)
    if ((set >> n) & 1u) lines.push_back(n);
  if (lines.empty()) return "with no active gates";
  if (lines.size() == 1) return "with an active gate " + std::to_string(lines[0]);
  std::string text = "with active gates ";
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "," : "") + std::to_string(lines[i]);
  return text;
}

std::string lineWordsText(TlineBitsSet set) {
  return hexField(static_cast<std::uint32_t>(set >> 32), 8) + " " + hexField(static_cast<std::uint32_t>(set), 8);
}

// Reads the two line words back from a finished table line. The columns follow from appendLine and
// appendOut: three index digits, " = ", a two-digit opcode, a blank, the 10-digit field and a
// blank put the first word at column 20 and the second at 29, which needs 37 characters. A shorter
// line, such as an empty entry, gives the empty set.
TlineBitsSet lineSetOfLine(const std::string& line) {
  if (line.size() < 37) return 0;
  std::string hex = line.substr(20, 8) + line.substr(29, 8);
  TlineBitsSet set = 0;
  for (char c : hex) {
    // Capital hexadecimal digits are expected; another character counts as 0 but still takes up
    // its four bits, so the remaining digits keep their places.
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 0;
    set = (set << 4) | static_cast<TlineBitsSet>(d);
  }
  return set;
}


// Returns the whole UTF-8 character that starts at byte i, or an empty string past the end. The
// scan stops at the first byte that is not a continuation byte, so a cut-off character yields the
// bytes that are there and never swallows the next character.
std::string utf8CharAt(const std::string& text, size_t i) {
  if (i >= text.size()) return "";
  auto lead = static_cast<unsigned char>(text[i]);
  // The lead byte tells the length: 0xE3 gives 3, for example. ASCII and a stray continuation byte
  // both count as one byte, so the caller always gets at least one.
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t n = 1;
  while (n < length && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
  return text.substr(i, n);
}

// The comparison is exact. It works without case folding because readAsyncDeclarations stores
// names upper-cased and without blanks, and it relies on duplicates being refused there, since the
// first match wins.
int TAsyncPPGList::index(const std::string& name) const {
  for (size_t i = 0; i < asyncPPG.size(); ++i)
    if (asyncPPG[i].name == name) return static_cast<int>(i);
  return -1;
}

void auxParameters::setAL(double a) {
  // Written as a negated comparison so that a NaN also ends up at 2. The range is then 2 to 32768,
  // and the cast cuts off a fraction: 100.7 becomes 100.
  if (!(a >= 2)) a = 2;
  if (a > 32768) a = 32768;
  FAL = static_cast<std::uint32_t>(a);
  // FACQTIME is derived from FAL and FDW, so both setters recompute it. With 1024 points and a
  // dwell of 0.5 us it is 512 us.
  FACQTIME = FAL * FDW;
}

void auxParameters::setDW(double d) {
  // The dwell time is in microseconds, so the lower bound of 0.025 is 25 ns, one of the steps
  // dwellStepsOf counts in.
  FDW = d < 0.025 ? 0.025 : d;
  FACQTIME = FAL * FDW;
}

// ---------------------------------------------------------------------------
// Object

static int clampChannels(int n) { return n < 1 ? 1 : (n > 3 ? 3 : n); }

// The channel count is forced into 1 to 3 for each member separately, so no initializer depends on
// the order in which the members are declared. FTables gets one table per channel and is indexed
// by currentCH - 1.
TnmrPPG::TnmrPPG(int NOfChannels)
    : Variables(clampChannels(NOfChannels)),
      phListArray(clampChannels(NOfChannels)),
      shapedPulseArray(clampChannels(NOfChannels)),
      FNOfChannels(clampChannels(NOfChannels)),
      FTables(static_cast<size_t>(clampChannels(NOfChannels))) {
  reservedWords = {"ACQTIME", "NA",   "AL",      "PD",          "DW",       "TIME",         "LOOP",
                   "AUX",     "ACQ",  "FILE",    "GENERAL",     "ACQUISITION", "TRANSFER", "DIGITALFILTER"};
}

// Sets the name and folder without reading the file; loadFromFile does that. The folder is the
// base that resolveSourceFile puts in front of relative names.
TnmrPPG::TnmrPPG(int NOfChannels, const std::string& fn) : TnmrPPG(NOfChannels) {
  ppgFileName = fn;
  ppgFilePath = directoryOf(fn);
}

int TnmrPPG::loadFromFile(const std::string& fn) {
  auto lines = readTextLines(fn);
  // On failure ppgLines keeps its previous contents, and the caller learns of the failure from
  // both the return value and the report.
  if (!lines) {
    err_str = fn;
    reportError(500);
    return -1;
  }
  ppgLines = std::move(*lines);
  return 0;
}

std::optional<std::string> TnmrPPG::memoryFile(const std::string& name) const {
  // Both sides are folded to upper case because the reader upper-cases names, so the spelling in
  // the program cannot be matched directly. If two entries differ only in case, the first one in
  // iteration order is taken.
  const std::string upper = toUpperAscii(name);
  for (const auto& [fileName, text] : memoryFiles)
    if (toUpperAscii(fileName) == upper) return text;
  return std::nullopt;
}

// A file named in the program: relative names are taken from the program's
// folder, and since the reader upper-cases names, each part of the path may
// match a file whose name differs only in letter case.
std::string TnmrPPG::resolveSourceFile(const std::string& name) const {
  std::string path = name;
  if (!path.empty() && path[0] != '/') path = ppgFilePath + path;
  // An exact match is taken at once, so a file spelled as written wins over one that differs in
  // case.
  if (fileExists(path)) return path;
  // The resolved prefix grows part by part and ends in a slash after each folder, so the next part
  // can be appended directly. It starts as "/" for an absolute path and empty for a relative one.
  std::string resolved = path[0] == '/' ? "/" : "";
  size_t start = path[0] == '/' ? 1 : 0;
  // start may equal the path length after a trailing slash; the part is then empty, is skipped,
  // and the loop ends at the break.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      std::error_code ec;
      std::string candidate = resolved + part;
      // A part that exists as spelled is kept. The search for another letter case runs just for
      // the parts that do not, so one path can mix both.
      if (!std::filesystem::exists(candidate, ec)) {
        std::string dir = resolved.empty() ? "./" : resolved;
        std::string match = resolveNameNoCase(dir, part);
        std::string matchName = fileNameOf(match);
        // Reached for a part followed by a slash when resolveNameNoCase brought no other spelling;
        // the folder is then searched for directly.
        if (slash != std::string::npos && matchName == part) {
          // A folder: look for one entry with this name in any case.
          int found = 0;
          for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::string entry = it->path().filename().string();
            if (equalsNoCase(entry, part) && it->is_directory(ec)) {
              matchName = entry;
              ++found;
            }
          }
          // With no match, or with several folders that differ only in case, the written spelling
          // stays. The later open then fails instead of picking one of the folders by chance.
          if (found != 1) matchName = part;
        }
        candidate = resolved + matchName;
      }
      resolved = candidate;
      if (slash != std::string::npos) resolved += "/";
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // The result need not exist: a part without a match is passed on as written, and whoever opens
  // the file finds out.
  return resolved;
}

// ---------------------------------------------------------------------------
// Reader

void TnmrPPG::nextLine() {
  // Counts every line change, including those into and out of imported text, where lnum jumps.
  // readWord compares it to notice that the reader has moved to another line.
  ++FLineSerial;
  // An import takes effect at the next line change, not at once. lnum then counts lines of the
  // imported text, and the number of the importing line waits in lnum_bak.
  if (FImportPending) {
    FImportPending = false;
    imported = true;
    lnum_bak = lnum;
    lnum = 0;
  }
  if (imported) {
    ++lnum;
    if (lnum <= static_cast<int>(importedLines.size())) {
      lb = importedLines[static_cast<size_t>(lnum - 1)];
      cnum = 1;
      // An empty line reads as one blank, so text before and after it stays separated. ch is
      // upper-cased here and in nextChar, while lb keeps the user's spelling for reports.
      ch = lb.empty() ? ' ' : rawChar();
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      return;
    }
    // The imported text is exhausted: go on after the IMPORT line.
    imported = false;
    // Restores the importing line's number; the increment below then moves on to the line after
    // it.
    lnum = lnum_bak;
  }
  // lnum is 1-based and raised before use, which is why callers set it to 0 before the first
  // nextLine on new text.
  ++lnum;
  if (lnum > static_cast<int>(workingLines.size())) {
    // A construct still open at the end is reported at the last line of
    // the text, not at a line that does not exist.
    lnum = static_cast<int>(workingLines.size());
    EndOfFile = true;
    // At the end of the text every construct sees a character that closes
    // nothing, so no loop that waits for a delimiter can run on.
    ch = '\0';
    lb.clear();
    cnum = 1;
    return;
  }
  lb = workingLines[static_cast<size_t>(lnum - 1)];
  cnum = 1;
  ch = lb.empty() ? ' ' : rawChar();
  if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
}

// The character being read as the user wrote it: all bytes of a UTF-8
// character, so a report never shows half of one.
std::string TnmrPPG::currentCharText() const {
  // ASCII characters appear as the reader holds them, in upper case. Other bytes are taken from
  // lb, because ch has room for just the first byte.
  if (static_cast<unsigned char>(ch) < 0x80) return std::string(1, ch);
  return utf8CharAt(lb, static_cast<size_t>(cnum - 1));
}

char TnmrPPG::rawChar() const {
  // cnum is 1-based. A position outside the line reads as a blank, so callers need no range check
  // of their own.
  if (cnum < 1 || cnum > static_cast<int>(lb.size())) return ' ';
  return lb[static_cast<size_t>(cnum - 1)];
}

void TnmrPPG::nextChar() {
  if (EndOfFile) return;
  // Remembers the last non-blank character consumed, which endValueSpan uses as the end of a
  // value. Imported characters are left out because spans refer to the program's own lines.
  if (ch != ' ' && ch != '\t' && !imported) {
    FLastLine = lnum;
    FLastColumn = cnum;
  }
  ++cnum;
  // There is no end-of-line character: after the last column comes the first character of the next
  // line. Constructs may therefore span lines, and a reader that must stop at a line end has to
  // check for it, as readWord does.
  if (cnum > static_cast<int>(lb.size())) {
    nextLine();
  } else {
    ch = rawChar();
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  // "{" starts a comment that runs to the end of the line.
  while (!EndOfFile && ch == '{') nextLine();
}

// The ideographic space U+3000 (E3 80 80 in UTF-8) counts as a blank.
bool TnmrPPG::atIdeographicSpace() const {
  auto i = static_cast<size_t>(cnum - 1);
  // ch alone is not enough, since many characters start with the byte E3, so the next two bytes
  // are checked too. The bounds test keeps a character cut off at the line end from being read
  // past.
  return static_cast<unsigned char>(ch) == 0xE3 && i + 2 < lb.size() && static_cast<unsigned char>(lb[i + 1]) == 0x80 &&
         static_cast<unsigned char>(lb[i + 2]) == 0x80;
}

void TnmrPPG::beginValueSpan(TVariable::TSourceSpan& span) {
  skipBlanks();
  span = {};
  if (EndOfFile || imported) return;
  span.line = lnum;
  span.column = cnum;
}

void TnmrPPG::endValueSpan(TVariable::TSourceSpan& span) const {
  // If nothing was consumed since beginValueSpan, the last character read lies before the start
  // and the span is emptied. Otherwise the end is inclusive and leaves out trailing blanks: "12u"
  // starting in column 5 gives end column 7.
  if (span.line == 0 || FLastLine < span.line || (FLastLine == span.line && FLastColumn < span.column)) {
    span = {};
    return;
  }
  span.endLine = FLastLine;
  span.endColumn = FLastColumn;
}

void TnmrPPG::skipBlanks() {
  while (!EndOfFile && (ch == ' ' || ch == '\t' || atIdeographicSpace())) {
    // Passes the first two of the three bytes; the step in nextChar passes the third. Without it
    // the continuation bytes would be read as characters.
    if (atIdeographicSpace()) cnum += 2;
    nextChar();
  }
}

// Skips blanks and leaves the reader on c without consuming it, so on success the caller still has
// to call nextChar. At the end of the text it fails and reports.
bool TnmrPPG::expectChar(char c) {
  skipBlanks();
  if (ch == c && !EndOfFile) return true;
  err_str = std::string(1, c);
  reportError(0);
  return false;
}

// Leaves the reader on the first of the given characters, unconsumed. The search runs across line
// ends, and when none is found it stops with EndOfFile set, which the caller has to check.
void TnmrPPG::skipTo(const std::string& chars) {
  skipBlanks();
  while (!EndOfFile && chars.find(ch) == std::string::npos) nextChar();
}

std::string TnmrPPG::readUpTo(std::string_view stops) {
  std::string text;
  while (!EndOfFile && stops.find(ch) == std::string_view::npos) {
    // Blanks and tabs inside the text are dropped, so "T 1" and "T1" give the same name. The stop
    // character is left unread.
    if (ch != ' ' && ch != '\t') text.push_back(ch);
    nextChar();
  }
  return text;
}

bool TnmrPPG::readUpToClose(std::string& text) {
  text = readUpTo(")");
  // False means the text ended before a ")" came; what was read up to there is still in `text`.
  return !EndOfFile;
}

std::string TnmrPPG::readWord(bool allowDot) {
  std::string word;
  int serial = FLineSerial;
  // The serial test ends the word at the line end. As no separator lies between lines, INIT at the
  // end of one line and PULSE at the start of the next would otherwise be read as one word.
  while (!EndOfFile && FLineSerial == serial && (isLetter() || ch == '_' || (allowDot && ch == '.'))) {
    word.push_back(ch);
    nextChar();
  }
  return word;
}

// Looks up a variable by name and returns its value, filling `time` too when a duration is wanted.
// Each failure reports an error and returns 0, so the result means something only while erra is
// unset. The closing delimiter stays unread.
double TnmrPPG::readVariableValue(bool timeWanted, TTimeValue* time) {
  const std::string name = readUpTo(Yes_Loop ? ")" : ");");
  TVariable* v = Variables.find(name);
  if (!v) {
    err_str = name;
    reportError(0);
    return 0;
  }
  // A use is patched by the update of its variable's own type: a count
  // field written as a loop count cannot take a duration, nor the reverse,
  // and a gate value never sits in a count field.
  if (timeWanted && currentCH >= 1 && v->typeOfVar != TType::TimeVariable) {
    err_str = name;
    reportError(305);
    return 0;
  }
  // With Yes_Loop set the value must come from a loop variable, because a later update rewrites
  // the line as a loop count.
  if (Yes_Loop && v->typeOfVar != TType::LoopVariable) {
    err_str = name;
    reportError(306);
    return 0;
  }
  // The use is noted after the type checks, so a rejected variable leaves no pending use for
  // commitUses to record.
  noteUse(v);
  if (timeWanted && time) {
    time->us = v->Value;
    time->exactUs = exactValueOf(*v);
    // A time variable hands over its own number and unit, while another type is taken as plain
    // microseconds. The second case can arise when currentCH is 0, where the type check above does
    // not apply.
    if (v->typeOfVar == TType::TimeVariable) {
      time->numeric = v->Numeric;
      time->unit = v->unitOfTime;
    } else {
      time->numeric = v->Value;
      time->unit = TUnitOfTime::microSeconds;
    }
  }
  return v->Value;
}

std::optional<double> TnmrPPG::numberOf(const std::string& text) {
  const std::optional<double> value = parseNumber(text);
  // Code 3 prints err_str as it stands, so the full sentence is put there. The empty result lets
  // each caller choose its own fallback: readValue takes 0, readTime returns an unfinished time.
  if (!value) {
    err_str = "Invalid expression: " + text;
    reportError(3);
  }
  return value;
}

double TnmrPPG::readValue() {
  skipBlanks();
  // A minus sign or a digit starts a number; anything else is taken as a variable name. Characters
  // are gathered loosely, including minus signs and the E of an exponent such as 1E-3, and
  // numberOf then judges the whole text.
  if (ch == '-' || isDigit()) {
    std::string text;
    while (!EndOfFile && (ch == '-' || ch == '.' || ch == 'E' || isDigit())) {
      text.push_back(ch);
      nextChar();
    }
    return numberOf(text).value_or(0);
  }
  return readVariableValue(false, nullptr);
}

TnmrPPG::TTimeValue TnmrPPG::readTime() {
  TTimeValue t;
  skipBlanks();
  // A duration that does not start with a digit is a variable name. So a negative number is never
  // read as a time.
  if (!isDigit()) {
    readVariableValue(true, &t);
    return t;
  }
  std::string text;
  while (!EndOfFile && isDigit()) {
    text.push_back(ch);
    nextChar();
  }
  if (ch == '.' && !EndOfFile) {
    text.push_back(ch);
    nextChar();
    // A point must be followed by a digit: "5.u" is refused with error 2 and "5.0u" is accepted.
    if (!isDigit() || EndOfFile) {
      reportError(2);
      return t;
    }
    while (!EndOfFile && isDigit()) {
      text.push_back(ch);
      nextChar();
    }
  }
  const std::optional<double> value = numberOf(text);
  if (!value) return t;
  t.numeric = *value;
  // The unit letter must follow the number directly, because no blanks are skipped here; "5 u"
  // gives error 150. At the end of the text '\0' selects the same error.
  switch (EndOfFile ? '\0' : ch) {
    case 'N': t.unit = TUnitOfTime::nanoSeconds; break;
    case 'U': t.unit = TUnitOfTime::microSeconds; break;
    case 'M': t.unit = TUnitOfTime::milliSeconds; break;
    case 'S': t.unit = TUnitOfTime::Seconds; break;
    default: reportError(150); return t;
  }
  nextChar();
  t.us = t.numeric * unitFactor(t.unit);
  // The exact value comes from the digits as written, not from the double, so binary rounding
  // cannot shift a clock count. For "2.5m" us is 2500 and exactUs is the decimal 2.5 scaled by the
  // power of ten of the unit.
  t.exactUs = scaledByPowerOfTen(decimalOfText(text).value_or(TDecimal{}), unitPowerOfTen(t.unit));
  return t;
}

// ---------------------------------------------------------------------------
// Error reports

int TnmrPPG::sourceLine(TPosition where) const {
  // Preamble lines and lines of an imported file already carry their own numbers, so nothing is
  // added to them.
  if (where.imported || currentCH == 0) return where.lnum;
  if (asyncQ) {
    int k = asyncPPGList.itemIndex;
    int offset = k >= 0 && k < asyncPPGList.length() ? asyncPPGList.asyncPPG[static_cast<size_t>(k)].sourceLineOffset : 0;
    // sourceLineOffset is the source line on which the preceding part ended. readAsyncDeclarations
    // pads the sequence so that this one addition is right for each of its lines.
    return where.lnum + offset;
  }
  // Channel text: generated loading lines, the READY line, then the main
  // sequence with the reset pulse inserted before its init line.
  int m = where.lnum - phListArrayOffset - 1;
  // Loading lines and READY have no source line of their own, so they are reported at the start
  // line.
  if (m < 1) return FStartLine;
  // The inserted pulse at m == FInsertedLine is reported at the init line. From the next m on, one
  // is subtracted, because the inserted line pushed the rest down by one.
  if (m <= FInsertedLine) return FStartLine + m;
  return FStartLine + m - 1;
}

// Adds a message and marks the compilation as failed, but does not interrupt anything: callers
// have to return or test erra themselves. For imported text the header names the file, and the
// line number counts within that file.
void TnmrPPG::reportErrorAt(int n, TPosition where) {
  std::string header;
  int line = sourceLine(where);
  if (where.imported && currentImportedFileIndex >= 0 &&
      currentImportedFileIndex < static_cast<int>(importFileNames.size()))
    header = "[ERROR (" + std::to_string(n) + ") AT LINE " + std::to_string(line) + " OF " +
             importFileNames[static_cast<size_t>(currentImportedFileIndex)] + "] : ";
  else
    header = "[ERROR (" + std::to_string(n) + ") AT LINE " + std::to_string(line) + "] : ";
  Messages.push_back(header + errorText(n));
  erra = true;
  compiled = false;
}

// Chooses the position: the start of the statement while FReportAtStatement is set, otherwise
// where the reader stands now. Use reportErrorAt when the cause lies elsewhere, as loopLeftOpen
// does.
void TnmrPPG::reportError(int n) { reportErrorAt(n, FReportAtStatement ? FStatementStart : position()); }

// err_str supplies the variable part of a message. It has to be set before a code that shows X is
// reported, since it is not cleared here and old text would appear.
std::string TnmrPPG::errorText(int n) const {
  // A whole line of the source can stand in err_str; a bad line of
  // megabytes is named by its line number and a bounded excerpt.
  const std::string X = excerpt(err_str);
  const std::string q = "\"";
  switch (n) {
    case 0: return "Cannot find " + X + ".";
    case 1: return "Must be integer expression!";
    case 2: return "Must be number expression!";
    // The whole message comes from the caller, as in numberOf. Code 211 and unlisted codes work
    // the same way.
    case 3: return X;
    case 4: return "Duplicated ID!";
    case 5: return "Out of range!";
    case 6: return "Invalid character: " + X;
    case 7: return "Compiled ppg has " + X + " lines, which exceeds the maximum available (2048) lines.";
    case 8: return "\",\" cannot be followed by \")\".";
    case 10: return "\";\" or \")\" expected.";
    case 21: return "Available loop units are 1 or 2!";
    case 22: return "Loop counter " + X + " is not closed.";
    case 23:
      return "You are trying either to close loop " + X + " that does not exist," +
             " or to cross loop-endlp and async-sync cycles.";
    case 24: return "Loop-endlp and async-sync cycles cannot be crossed with each other.";
    // Four counts is the shortest duration because a count field of 0 already stands for 4; see
    // countFieldOfCounts.
    case 27: return "Time duration must not be shorter than 4 clock counts.";
    case 28: return "Time too long!";
    case 35: return "Phase-list definition error: " + X;
    case 36:
      return "A mandatory phaselist gate " + q + X + q + " is not defined in the" + " current gate definition file " + q +
             gateDefFileName + q + ".";
    case 37: return "Multiple use of " + X + "within the same line.";
    case 38: return "Error in acquisition-phase setting: " + X;
    case 39: return "\"=\" expected after \"ACQPHASE\"";
    case 40: return "\";\" expected at the end of ACQPHASE setting.";
    case 41: return "PPG empty (\"start\" missing?).";
    case 44:
      return "A mandatory gate " + q + X + q + " is not defined in the" + " current gate definition file " + q +
             gateDefFileName + q + ".";
    case 45:
      return "The gate " + q + X + q + " must be defined as a LOGIC_VECTOR or INTEGER gate in the current gate definition file " +
             q + gateDefFileName + q + ".";
    case 46:
      return "The gate " + q + X + q + " must be defined as a LOGIC gate in the current gate definition file " + q +
             gateDefFileName + q + ".";
    case 50: return "Invalid character after \"start\".";
    case 66: return "Invalid command: " + X;
    case 70: return "Amplitude variable " + X + " is out of range. " + "It should be between 0.0 and 100.0.";
    case 71: return "Integer variable " + X + " is out of range. ";
    case 72: return "Loop variable " + X + " is out of range. " + "It should be between 1 and 65535.";
    case 74: return "time variable " + X + " is out of range. " + "It should be between 0.04 us and 10000 s.";
    case 80: return "Shaped pulse definition error: " + X;
    case 81:
      return "The shaped pulse " + X + " is too long: one step may last at most 65535 clock counts.";
    case 101: return "Failed to read the gate-definition file " + X + ".";
    case 102: return "Invalid gate identifier" + X + ".";
    case 103: return "Gate identifier " + q + X + q + " is not defined.";
    case 104: return "The gate " + X + " is defined as a logic gate" + " and should not be followed by a parenthesis.";
    case 105: return "The gate " + X + " is defined as an amplitude gate" + " and should have a parameter.";
    case 106: return "Number can no longer be used for the gates. Please define a gate variable.";
    case 107: return "Multiple usage of gate variable " + q + X + q + ".";
    case 108: return "The gate " + q + X + q + " is defined as a logic_vector gate" + " and should have a parameter.";
    case 109: return "The gate " + q + X + q + " is defined as an AD9858 gate" + " and should have a parameter.";
    case 111:
      return "The profile parameter of AD9858 gate " + q + X + q + " must be an integer from -1 to 3.";
    case 112:
      return "The second parameter of AD9858 gate " + q + X + q + " must be a number expression " + "(frequency in MHz).";
    case 113: return "Frequency is out of range.";
    case 117:
      return "The frequency gate " + q + X + q +
             " shares output lines with another frequency gate of the statement; both cannot be set at once.";
    case 114: return "The gate " + X + " is defined as a phaselist gate" + " and should not be followed by a parenthesis.";
    case 115: return "Frequency cannot be set in the wait_H/wait_L commands.";
    case 116: return "The gate " + q + X + q + " is defined as an integer gate" + " and should have a parameter.";
    case 120: return "Unknown parameter %" + X + ". The candidates are" + " %NA, %AL, %PD, and %DW.";
    case 122: return "PD (Pulse Delay) is too long! it should not exceed 10000 s.";
    case 123: return "AL (Acquisition Length) should at least be 2.";
    case 124: return "AL (Acquisition Length) should not exceed 32768.";
    case 125: return "AL (Acquisition Length) should be an integer.";
    case 126: return "NA (Number of Acquisitions) should be an integer.";
    case 127: return "NA (Number of Acquisitions) should at least be 1, and at most be 4294967295";
    case 128: return "DW (DWell time) should at least be 25 ns.";
    case 129: return "DW (DWell time) should not exceed 1 ms.";
    case 130: return "You are trying to define a gate parameter named " + q + X + q + ", but it is a reserved word.";
    case 131: return "You are trying to define a time variable named " + q + X + q + ", but it is a reserved word.";
    case 132: return "You are trying to define a variable " + q + X + q + ", but it is a reserved word.";
    case 140: return "\"=\" expected after \"uses\".";
    case 141: return "\";\" is missing in the \"uses\" command.";
    case 142: return "Multiple usage of a \"uses\" command.";
    case 143: return "\"=\" expected after \"CLK\".";
    case 144: return "\";\" is missing in the \"CLK\" command.";
    case 145: return "Invalid number in the \"CLK\" command.";
    case 146: return "The clock in the \"CLK\" command must be a positive number of MHz.";
    case 150: return "Unit of time (n, u, m, or s) is missing!";
    case 197: return "\"Init\" command missing";
    case 198:
      return "Cannot find the start of the main part of the pulse program (PPG empty or \"Start\" command missing?).";
    case 199: return "Cannot find the end of the pulse program (PPG empty or \"Relax\" command missing?).";
    // For the declaration errors 200 to 209 that mention a line in their text, X holds that line
    // number as prepared by readAsyncDeclarations.
    case 200: return "Syntax error at line " + X;
    case 201: return "Parenthesis \"(\" missing in \"async\" declaration at line " + X + ".";
    case 202: return "Parenthesis \")\" missing in \"async\" declaration at line " + X + ".";
    case 203: return "Invalid character " + X + ".";
    case 204: return "Invalid usage of ASYNC declaration at line " + X + ". Usage: async(ch;name).";
    case 205: return "At line " + X + ", only 2 or 3 is allowed for an asynchronous channel.";
    case 206: return "Cannot find the end (\"continue\" command) of the asynchronous sequence " + X + ".";
    case 207: return "Multiple definition of an asynchronous sequence identifier " + X + ".";
    case 208:
      return "The first character of an asynchronous sequence identifier should be an alphabetical character.";
    case 209: return "Invalid character for an asynchronous sequence identifier at line " + X + ".";
    case 210: return "Asynchronous sequence channel must be an integer number.";
    case 211: return X;
    case 220: return "The command \"init\" is not allowed in an asynchronous sequence.";
    case 221: return "The command \"relax\" is not allowed in an asynchronous sequence";
    case 222: return "The command \"async\" is not allowed in an asynchronous sequence";
    case 223: return "The command \"sync\" is not allowed in an asynchronous sequence";
    case 224: return "The asynchronous sequence " + q + X + q + " does not exist!";
    case 225:
      return "Asynchronous operation has not been ended up with re-synchronization. Plaease use a \"sync\" command "
             "before the \"relax\" command.";
    case 226: return "Cannot find the other parenthesis \")\" in the \"async\" command";
    case 228: return "A parenthesis \"(\" is missing in the \"async\" command.";
    case 229: return "A parenthesis \"(\" is missing in the \"sync\" command.";
    case 230: return "Number expected for the parameter of \"sync\".";
    case 231: return "Invalid parameter for the \"sync\" command. Only 2 or 3 is allowed.";
    case 232: return "Cannot use an asynchronous sequence " + X;
    case 233: return "You are trying to finish an asynchronous sequence on channel " + X + " that has not been started.";
    case 234: return "Multiple usage of " + q + X + q + ".";
    case 250:
      return "The 1st argument of the wait_H/wait_L command should be TRIG_E, TRIG_R, TRIG_0, TRIG_1, TRIG_2, or TRIG_3";
    case 251: return "In the wait_H/wait_L command, \";\" or \")\" expected after TRIG_?";
    case 252: return "Shaped pulse cannot be used in the wait_H/wait_L commands.";
    case 300: return "The parameter for amplitude gate " + X + " is out of range (0 to 100).";
    case 301: return q + X + q + " is not an amplitude variable.";
    case 302: return q + X + q + " is not a phase variable.";
    case 303: return q + X + q + " is not an integer variable.";
    case 304: return q + X + q + " is not a frequency variable.";
    case 305: return q + X + q + " is not a time variable.";
    case 306: return q + X + q + " is not a loop variable.";
    case 400: return "Frequency setting on AD9858 requires >50/CLK.";
    case 500: return "File " + q + X + q + " does not exist.";
    case 600: return "\"(\" expected after \"burst\".";
    case 601: return "Cannot include AD9858 control in the \"burst\" command.";
    case 800: return "Cannot import from the imported file.";
    case 801: return "Import: \"(\" expected.";
    case 802: return "Import: \")\" expected.";
    case 803: return "Cannot open the input file " + q + X + q;
    case 804: return "Only one file can be imported on a line.";
    // A code without an entry still shows err_str, so a report is not lost if its text has yet to
    // be added here.
    default: return X;
  }
}

// ---------------------------------------------------------------------------
// Table output

int TnmrPPG::nextLineIndex() const { return FTables[static_cast<size_t>(currentCH - 1)].size(); }

// Adds one entry to the three parallel lists of the current channel; they must grow together, as
// one index addresses all of them. The entry's own index is written in front, so the eleventh line
// begins "00A = ". Empty fields give an empty text that still takes up an index. currentCH must be
// at least 1.
void TnmrPPG::appendLine(const std::string& opcodeAndFields, const std::string& marker, const std::string& mnemonicText) {
  TChannelTable& t = current();
  std::string text = opcodeAndFields.empty() ? "" : hexField(static_cast<std::uint32_t>(t.size()), 3) + " = " + opcodeAndFields;
  t.compiledPPG.push_back(text);
  t.NOfLinesPerCommand.push_back(marker);
  t.mnemonic.push_back(mnemonicText);
}

std::string TnmrPPG::outMnemonic(const std::string& opcode, std::uint64_t counts, TlineBitsSet set) const {
  // CLK is in MHz, so counts divided by CLK are microseconds: 40 counts at 100 MHz are 0.4 us. The
  // "+4" in the text accounts for the 4 counts the field leaves out.
  return "OUT (0x" + opcode + ") for " + formatNumber(static_cast<double>(counts) / CLK) + " us (" +
         std::to_string(counts) + "=0x" + countFieldOfCounts(counts) + "+4 counts) " + activeGatesText(set);
}

// The opcode must have two digits, or the line words leave the columns that lineSetOfLine reads.
// An empty mnemonicText asks for the standard description.
void TnmrPPG::appendOut(const std::string& opcode, std::uint64_t counts, TlineBitsSet set, const std::string& mnemonicText) {
  appendLine(opcode + " " + countFieldOfCounts(counts) + " " + lineWordsText(set), "1",
             mnemonicText.empty() ? outMnemonic(opcode, counts, set) : mnemonicText);
}

TDecimal TnmrPPG::clockDecimal() const {
  // The clock as written in the program is exact, but it counts just while CLK still has the value
  // it was written with. If CLK has been set otherwise since, the written text is out of date and
  // the double is used.
  if (FClkWritten && FClkWrittenValue == CLK) return *FClkWritten;
  return decimalOfDouble(CLK);
}

TDecimal TnmrPPG::exactValueOf(const TVariable& v) {
  // The most exact source comes first: a stored decimal, then a time variable's number scaled by
  // its unit in decimal, then the double Value. The middle step avoids the rounding of a binary
  // multiplication by the unit factor.
  if (v.exactValue) return *v.exactValue;
  if (v.typeOfVar == TType::TimeVariable && v.unitOfTime != TUnitOfTime::noUnit)
    return scaledByPowerOfTen(decimalOfDouble(v.Numeric), unitPowerOfTen(v.unitOfTime));
  return decimalOfDouble(v.Value);
}

std::uint64_t TnmrPPG::dwellStepsOf(const TDecimal& exactUs) {
  // 40 steps of 25 ns to the microsecond.
  return roundedHalfEven(product(exactUs, decimalOfInteger(40)), UINT64_MAX);
}

TDecimal TnmrPPG::acqTimeExact() const {
  // The DW variable is preferred because it can hold the exact decimal; the double in auxParams is
  // the fallback when no such variable exists.
  const TVariable* dw = Variables.find("DW");
  const TDecimal dwUs = dw ? exactValueOf(*dw) : decimalOfDouble(auxParams.DW());
  return product(decimalOfInteger(auxParams.AL()), dwUs);
}

// The longest line the count field holds, in clock counts.
static const std::uint64_t kLongestCounts = 1099000000000ULL;

TWholePart TnmrPPG::countsOf(const TDecimal& exactUs) const {
  // Microseconds times MHz gives clock counts, computed in decimal. 1.005 us at 100 MHz is 100.5
  // counts, so the whole part is 100 and the result is marked as not exact.
  return wholePart(product(exactUs, clockDecimal()), kLongestCounts);
}

// Turns a duration into clock counts, cutting off fractions and adding a warning when it does.
// After an error it still returns a count the field can hold, so a caller that carries on builds a
// well-formed line. x serves the warning text alone.
std::uint64_t TnmrPPG::timeToCount(const TDecimal& exactUs, double x) {
  const TWholePart N = countsOf(exactUs);
  if (N.whole < 4) {
    reportError(27);
    return 4;
  }
  // Exactly kLongestCounts is accepted; a fraction above it is already too long, although its
  // whole part equals the limit.
  if (N.beyond || (N.whole == kLongestCounts && !N.exact)) {
    reportError(28);
    return kLongestCounts;
  }
  if (!N.exact)
    Warnings.push_back("Time duration (" + formatNumber(x) + " us) was truncated to " +
                       formatNumber(static_cast<double>(N.whole) / CLK) + " us");
  return N.whole;
}

void TnmrPPG::noteUse(TVariable* v, int gateIndex, bool frequency, std::int8_t ps) {
  // In the preamble currentCH is 0 and there is no table line to patch later, so nothing is noted.
  // The same holds while asyncFlag is set.
  if (currentCH < 1 || asyncFlag || !v) return;
  // The line index is not known while the arguments are still being read, so the use waits here
  // until commitUses gets it.
  FPendingUses.push_back({v, gateIndex, frequency, ps});
}

// Ties the pending uses to the line their values went into, with channels counted from 0 as in
// FTables. The list is emptied afterwards, so a use cannot be attached to a second line.
void TnmrPPG::commitUses(int lineIndex) {
  for (const TPendingUse& u : FPendingUses) {
    if (u.frequency)
      u.variable->addFrequencyUse(currentCH - 1, lineIndex, u.gateIndex, u.ps);
    else
      u.variable->addUse(currentCH - 1, lineIndex, u.gateIndex);
  }
  FPendingUses.clear();
}

// Each shape of the channel becomes a select line, a line with address and step count, a second
// select line and then its data lines. Shapes of other channels are skipped, so each table carries
// its own.
void TnmrPPG::appendShapeTables(int c) {
  for (const auto& shape : shapedPulseArray.Shape) {
    if (shape->Channel() != c) continue;
    const std::string& name = shape->Name();
    const std::string select = "20 0000000" + hexField(shape->Order(), 3) + " 00000000 00000000";
    const std::string selectText = name + ": " + std::to_string(shape->Order()) + "th shaped pulse in channel " + std::to_string(c);
    appendLine(select, "1", selectText);
    // The last word packs the step count into its upper 16 bits and the starting address into the
    // lower 16: 100 steps at address 0 give 00640000.
    appendLine("21 0000000000 00000000 " + hexField(shape->Count(), 4) + hexField(shape->address, 4), "1",
               name + ": starting address is " + std::to_string(shape->address) + ", number of steps is " +
                   std::to_string(shape->Count()));
    appendLine(select, "1", selectText);
    // Five steps go on a line. A shape of 12 steps takes three lines, and the text of the last one
    // stops at 12 instead of 15.
    for (int k = 0; k < shape->nOfLines(); ++k)
      appendLine("24 " + shape->genBin(k), "1",
                 name + ": " + std::to_string(k) + "th line of the shaped pulse (" +
                     std::to_string(std::min(5 * k + 5, static_cast<int>(shape->Count()))) + "th down to " +
                     std::to_string(5 * k) + "th data )");
  }
}

// ---------------------------------------------------------------------------
// Driver

static std::string afterLeadingBlanks(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

static bool beginsWithNoCase(const std::string& s, const std::string& word) {
  // This is a prefix test, so whatever follows the keyword on the line does not matter. The length
  // test rejects lines shorter than the word.
  return s.size() >= word.size() && equalsNoCase(s.substr(0, word.size()), word);
}

// Cuts the program at its start, init and relax lines, which must come in that order. The start
// line stays in the preamble, the lines after it up to and including relax form mainPPG, and the
// rest is read as asynchronous sequences. A missing marker is reported at the last line.
bool TnmrPPG::splitSource() {
  preamble.clear();
  mainPPG.clear();
  size_t i = 0;
  const size_t n = ppgLines.size();
  auto fail = [&](int code) {
    // With currentCH at 0 sourceLine returns lnum unchanged, so the number set here is the one
    // reported.
    currentCH = 0;
    // An empty program has its (missing) start on line 1.
    lnum = std::max(static_cast<int>(n), 1);
    reportError(code);
    return false;
  };
  for (; i < n; ++i) {
    preamble.push_back(ppgLines[i]);
    if (beginsWithNoCase(afterLeadingBlanks(ppgLines[i]), "start")) break;
  }
  if (i >= n) return fail(198);
  // The preamble includes the start line, so its size is that line's 1-based number, the base for
  // sourceLine.
  FStartLine = static_cast<int>(preamble.size());
  for (++i; i < n; ++i) {
    // The init line is not stored here; i stays on it and the last loop adds it after the inserted
    // pulse.
    if (beginsWithNoCase(afterLeadingBlanks(ppgLines[i]), "init")) break;
    mainPPG.push_back(ppgLines[i]);
  }
  if (i >= n) return fail(197);
  mainPPG.push_back("pulse(1u; F1PhasePointer_Init, F2PhasePointer_Init, F3PhasePointer_Init)");
  // The 1-based position of the inserted line. sourceLine needs it to undo the shift, so both have
  // to change if more lines are ever inserted.
  FInsertedLine = static_cast<int>(mainPPG.size());
  for (; i < n; ++i) {
    mainPPG.push_back(ppgLines[i]);
    if (beginsWithNoCase(afterLeadingBlanks(ppgLines[i]), "relax")) break;
  }
  if (i >= n) return fail(199);
  // i is the 0-based index of the relax line, so i + 1 is both the index of the line after it and
  // the source line number of relax itself.
  return readAsyncDeclarations(i + 1);
}

// Reads blocks of the form async(channel;name), a body, and a closing CONTINUE or STANDBY line,
// adding each one to asyncPPGList. The first error ends the reading and makes the compilation
// stop.
bool TnmrPPG::readAsyncDeclarations(size_t first) {
  const size_t n = ppgLines.size();
  int previousEnd = static_cast<int>(first);  // source line of the relax line
  currentCH = 0;
  auto fail = [&](int code, const std::string& detail, size_t line) {
    err_str = detail;
    // Indices here count from 0 and reported lines from 1.
    lnum = static_cast<int>(line) + 1;
    reportError(code);
    return false;
  };
  for (size_t i = first; i < n; ++i) {
    const std::string& line = ppgLines[i];
    const std::string j = std::to_string(i + 1);
    std::string rest = afterLeadingBlanks(line);
    if (line.empty() || (!rest.empty() && rest[0] == '{') || line == " ") continue;
    if (!beginsWithNoCase(rest, "async")) return fail(200, j, i);
    // Starts behind the five letters of "async"; blanks may stand before the parenthesis.
    size_t p = 5;
    while (p < rest.size() && (rest[p] == ' ' || rest[p] == '\t')) ++p;
    if (p >= rest.size() || rest[p] != '(') return fail(201, j, i);
    size_t close = rest.find(')', p);
    if (close == std::string::npos) return fail(202, j, i);
    std::string declaration = trimBlanks(toUpperAscii(rest.substr(p + 1, close - p - 1)));
    // After the closing parenthesis just blanks and a "{" comment are allowed, so a statement
    // placed on the declaration line is refused instead of being ignored.
    for (size_t k = close + 1; k < rest.size(); ++k) {
      if (rest[k] == ' ' || rest[k] == '\t') continue;
      if (rest[k] == '{') break;
      return fail(203, utf8CharAt(rest, k) + " at line " + j, i);
    }
    size_t semi = declaration.find(';');
    // The shortest valid declaration is like "2;A", and the semicolon may be neither first nor
    // last.
    if (declaration.size() < 3 || semi == std::string::npos || semi == 0 || semi + 1 == declaration.size())
      return fail(204, j, i);
    std::string channelText = trimBlanks(declaration.substr(0, semi));
    std::string name = trimBlanks(declaration.substr(semi + 1));
    if (channelText.empty() || !std::all_of(channelText.begin(), channelText.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return fail(210, j, i);
    // Channel 1 is refused along with other numbers. The exact text is compared, so "02" is
    // refused too, and the single digit can be converted directly further down.
    if (channelText != "2" && channelText != "3") return fail(205, j, i);
    if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || name[0] == '_')) return fail(208, j, i);
    for (char c : name)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ' ')) return fail(209, j, i);
    // The ASYNC statement reads the name without its blanks; the
    // declaration keeps it the same way, or the sequence could never be
    // called.
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    if (asyncPPGList.index(name) >= 0) return fail(207, name, i);

    TAsyncPPG seq;
    seq.name = name;
    seq.channel = static_cast<std::uint16_t>(channelText[0] - '0');
    size_t bodyStart = i + 1;
    size_t k = bodyStart;
    bool ended = false;
    std::vector<std::string> body;
    for (; k < n; ++k) {
      std::string text = trimBlanks(toUpperAscii(ppgLines[k]));
      // The closing word decides how the sequence ends: compileChannel makes CONTINUE jump back to
      // the sequence's first line and STANDBY jump to itself.
      if (beginsWithNoCase(text, "CONTINUE") || beginsWithNoCase(text, "STANDBY")) {
        seq.asyncMode = beginsWithNoCase(text, "CONTINUE") ? TAsyncMode::asContinue : TAsyncMode::asStandby;
        ended = true;
        break;
      }
      body.push_back(text);
    }
    if (!ended) return fail(206, name, i);
    // Keep sequence line k at a fixed distance from its source line.
    int gap = static_cast<int>(bodyStart + 1) - previousEnd - 1;
    seq.sequence.assign(static_cast<size_t>(std::max(gap, 0)), "");
    seq.sequence.insert(seq.sequence.end(), body.begin(), body.end());
    seq.sequence.push_back("");
    seq.sourceLineOffset = previousEnd;
    asyncPPGList.add(seq);
    // The 1-based number of the closing line becomes the base for the next sequence's gap and
    // offset.
    previousEnd = static_cast<int>(k + 1);
    // The line after CONTINUE or STANDBY is passed over unexamined.
    i = k + 1;
  }
  return true;
}

void TnmrPPG::compile() {
  erra = false;
  compiled = false;
  currentCH = 0;
  imported = false;
  // A failed split returns before the tables and messages are reset below, so its report is still
  // there for the caller.
  if (!splitSource()) return;

  info.clear();
  Messages.clear();
  Warnings.clear();
  for (auto& t : FTables) t = TChannelTable{};
  auxParams.definePD = auxParams.defineNA = auxParams.defineAL = auxParams.defineDW = false;
  acqPhaseDefined = false;
  pathDefined = false;
  gateDefFileName.clear();
  lineOffset = 0;

  workingLines = preamble;
  lnum = 0;
  compilePreamble();
  // The channels need the lists, shapes and variables declared in the preamble, so an error there
  // ends the compilation.
  if (erra) return;

  for (int c = 1; c <= FNOfChannels; ++c) {
    // The main sequence is compiled once per channel. currentCH selects the table that receives
    // the lines and so must be set before anything is generated.
    currentCH = c;
    phListArray.gen(c);
    workingLines = phListArray.source;
    int acqLines = 0;
    // The receiver phase list is loaded by channel 1 alone; the other channels get just their own
    // transmitter lists.
    if (c == 1) {
      acqPhaseList.gen();
      workingLines.insert(workingLines.end(), acqPhaseList.source.begin(), acqPhaseList.source.end());
      acqLines = static_cast<int>(acqPhaseList.source.size());
    }
    // Must equal the number of lines placed before READY, because sourceLine subtracts it to find
    // the source line.
    phListArrayOffset = static_cast<int>(phListArray.source.size()) + acqLines;
    workingLines.push_back("READY");
    workingLines.insert(workingLines.end(), mainPPG.begin(), mainPPG.end());
    lnum = 0;
    compileChannel(c);
    // Checked after the whole channel is done, so shape tables and asynchronous sequences count
    // towards the limit as well.
    if (current().size() > kMaxPPGLines) {
      err_str = std::to_string(current().size());
      reportError(7);
      return;
    }
    if (erra) return;
  }
  compiled = true;
}

// Passes each word to statement(), which consumes its own text, and skips blanks and comments
// between statements. It ends at the end of the text or at the first error.
void TnmrPPG::statementLoop() {
  while (!EndOfFile && !erra) {
    if (ch == ' ') {
      nextChar();
    } else if (isLetter() || ch == '_') {
      statement();
      // A table that can never be sent is abandoned early rather than grown
      // without bound by repeated imports.
      if (!erra && current().size() > 64 * kMaxPPGLines) {
        err_str = std::to_string(current().size());
        reportError(7);
      }
    } else if (ch == '{') {
      // nextChar skips comments itself, but a line loaded directly by nextLine can begin with "{",
      // and that case is handled here.
      nextLine();
    } else {
      err_str = currentCharText();
      reportError(6);
    }
  }
}

// Fills the table of channel c in a fixed order: shape data, the main sequence with its loading
// lines, then the asynchronous sequences of that channel. The ASYNC lines are completed last,
// because the sequence addresses are not known before.
void TnmrPPG::compileChannel(int c) {
  erra = false;
  EndOfFile = false;
  imported = false;
  FImportPending = false;
  asyncQ = false;
  asyncFlag = false;
  lp[1] = lp[2] = false;
  FPendingUses.clear();
  // Loads the first character so that statementLoop has something to look at; appendShapeTables
  // reads no text and does not disturb it.
  nextLine();
  appendShapeTables(c);
  statementLoop();
  if (erra || loopLeftOpen()) return;

  for (int k = 0; k < asyncPPGList.length(); ++k) {
    TAsyncPPG& seq = asyncPPGList.asyncPPG[static_cast<size_t>(k)];
    if (seq.channel != c) continue;
    if (!seq.used)
      Warnings.push_back("[Warning] : An asynchronous sequence \"" + seq.name + "\" is not called by the main sequnece.");
    // The sequence begins at the next free line of the table, behind the main sequence and the
    // sequences placed earlier.
    seq.address = current().size();
    // Has to be set before the text is read, because sourceLine uses it to find the line offset
    // while asyncQ is set.
    asyncPPGList.itemIndex = k;
    workingLines = seq.sequence;
    lnum = 0;
    // The main sequence ended with EndOfFile set, and nextChar does nothing while it is, so it
    // must be cleared for each new text.
    EndOfFile = false;
    imported = false;
    FImportPending = false;
    asyncQ = true;
    lp[1] = lp[2] = false;
    nextLine();
    statementLoop();
    // A loop opens and closes within one sequence: one left open would
    // never end, as the sequence jumps back or waits at its end.
    if (erra || loopLeftOpen()) {
      asyncQ = false;
      return;
    }
    int jumpLine = current().size();
    // With a sequence at 120 and the jump at 125 (hexadecimal), CONTINUE jumps to 120 and repeats
    // the sequence, while STANDBY jumps to 125 and so stays on that line.
    int target = seq.asyncMode == TAsyncMode::asContinue ? seq.address : jumpLine;
    appendLine("B0 " + hexField(static_cast<std::uint32_t>(target), 10) + " 00000000 00000000", "1",
               "JUMP (0xB0) to " + hexField(static_cast<std::uint32_t>(target), 3));
    TChannelTable& t = current();
    // Rewrites the table lines recorded for calls of this sequence now that its address is known.
    // An index outside the table is passed over.
    for (int m = 0; m < seq.Count(); ++m) {
      int at = seq.whereIs(m);
      if (at < 0 || at >= t.size()) continue;
      // The whole text is replaced, so the index in front has to be written again; the line keeps
      // its place and the table its length.
      t.compiledPPG[static_cast<size_t>(at)] = hexField(static_cast<std::uint32_t>(at), 3) + " = AA " +
                                               hexField(static_cast<std::uint32_t>(seq.address), 10) + " 00000000 00000000";
      t.mnemonic[static_cast<size_t>(at)] = "ASYNC (0xAA): jump to " + hexField(static_cast<std::uint32_t>(seq.address), 3);
    }
    asyncQ = false;
  }
  asyncPPGList.itemIndex = -1;
}

// Reports the lower-numbered open loop unit and returns true, so one call gives at most one report
// even if both units are open. compileChannel calls it after each sequence, before it clears lp
// for the next.
bool TnmrPPG::loopLeftOpen() {
  for (int unit = 1; unit <= 2; ++unit)
    if (lp[unit]) {
      // Named at the LOOP that was left open, where the user has to look.
      err_str = std::to_string(unit);
      reportErrorAt(22, FLoopStart[unit]);
      return true;
    }
  return false;
}

}  // namespace mirvale
