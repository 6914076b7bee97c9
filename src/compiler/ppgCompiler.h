// The pulse program compiler: turns a pulse-program source and its gate
// definition file into one table of 37-character instruction lines per rf
// channel, with the variable table that says where each value sits, and
// patches those tables when a variable changes at run time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/gates.h"
#include "compiler/phaseLists.h"
#include "compiler/variables.h"

namespace mirvale {

// Lines of one channel table the pulse programmer can hold (addresses 000..7FF).
constexpr int kMaxPPGLines = 2048;

enum class TAsyncMode { asContinue, asStandby };

class TAsyncPPG {
 public:
  int Count() const { return static_cast<int>(FWhereIs.size()); }
  int whereIs(int k) const { return k >= 0 && k < Count() ? FWhereIs[static_cast<size_t>(k)] : -1; }
  void addCall(int line) { FWhereIs.push_back(line); }

  std::string name;
  std::uint16_t channel = 2;
  std::vector<std::string> sequence;
  std::int32_t address = 0;
  bool used = false;
  TAsyncMode asyncMode = TAsyncMode::asContinue;
  // Source line of sequence line k is k + sourceLineOffset.
  int sourceLineOffset = 0;

 private:
  std::vector<int> FWhereIs;
};

class TAsyncPPGList {
 public:
  int length() const { return static_cast<int>(asyncPPG.size()); }
  void add(const TAsyncPPG& a) { asyncPPG.push_back(a); }
  int index(const std::string& name) const;

  std::vector<TAsyncPPG> asyncPPG;
  int itemIndex = -1;
};

// PD, NA, AL, DW and the acquisition time of a pulse program.
class auxParameters {
 public:
  std::uint32_t AL() const { return FAL; }
  // AL is limited to 2 … 32768 by the receiver.
  void setAL(double a);
  double DW() const { return FDW; }
  // The receiver's shortest dwell time is 25 ns.
  void setDW(double d);
  double ACQTIME() const { return FACQTIME; }

  double PD = 1000000;  // µs
  bool definePD = false;
  std::uint32_t NA = 1;
  bool defineNA = false;
  bool defineAL = false;
  bool defineDW = false;

 private:
  std::uint32_t FAL = 1024;
  double FDW = 10;  // µs
  double FACQTIME = 10240;  // µs
};

// One compiled channel table: index-aligned line texts, line-group markers
// and descriptions.
struct TChannelTable {
  std::vector<std::string> compiledPPG;
  std::vector<std::string> NOfLinesPerCommand;
  std::vector<std::string> mnemonic;
  int size() const { return static_cast<int>(compiledPPG.size()); }
};

// The count field of an OUT line lasting n clock counts (n >= 4):
// hexField(hi, 2) + hexField(lo, 8) of n - 4.
std::string countFieldOfCounts(std::uint64_t n);
// "with no active gates", "with an active gate 5", "with active gates 0,33".
std::string activeGatesText(TlineBitsSet set);
// The two line words of a line: upper word (lines 63…32), blank, lower word.
std::string lineWordsText(TlineBitsSet set);
// The whole UTF-8 character that begins at byte i of text (one byte for
// ASCII and for a byte that begins no character).
std::string utf8CharAt(const std::string& text, size_t i);
// The line words of a line text (characters 21-28 and 30-37) as a line set.
TlineBitsSet lineSetOfLine(const std::string& line);

class TnmrPPG {
 public:
  explicit TnmrPPG(int NOfChannels);
  TnmrPPG(int NOfChannels, const std::string& fn);
  TnmrPPG(const TnmrPPG&) = delete;
  TnmrPPG& operator=(const TnmrPPG&) = delete;

  int NOFChannels() const { return FNOfChannels; }
  int loadFromFile(const std::string& fn);
  void compile();
  void reportError(int n);

  // A time variable given in unit uni.
  void updateVariable(const std::string& variableName, double num, TUnitOfTime uni);
  // Any variable; a time value in microseconds.
  void updateVariable(const std::string& variableName, double num);

  // The time channel 1 takes before its accumulation loop (onceUs) and for
  // one pass of it (scanUs), waits for the receiver counted as its whole
  // acquisition time. False when no such time is known: not compiled, or
  // the program waits for an external trigger.
  bool expectedDurations(double& onceUs, double& scanUs) const;

  // Channel c counted from 1.
  const TChannelTable& table(int c) const { return FTables[static_cast<size_t>(c - 1)]; }

  // State of the reader.
  std::string lb;
  int cnum = 0;
  int cnump = 0;
  int lnum = 0;
  int lnump = 0;
  int lnum_bak = 0;
  char ch = ' ';
  bool EndOfFile = false;
  std::string err_str;
  bool Yes_Loop = false;
  bool Yes_AD9858 = false;
  TlineBitsSet AD9858Buffer[3][5] = {};
  bool lp[3] = {false, false, false};  // loop units 1 and 2
  int currentCH = 0;
  bool asyncQ = false;
  bool asyncFlag = false;
  int lineOffset = 0;
  int phListArrayOffset = 0;
  bool shapeQ = false;
  int shapedPulseIndex = 0;
  bool imported = false;
  std::uint32_t Uline = 0;
  std::uint32_t Lline = 0;
  double CLK = 160;  // MHz
  TlineBitsSet lineset = 0;

  std::vector<std::string> workingLines;
  std::vector<std::string> importedLines;
  std::vector<std::string> ppgLines;
  std::vector<std::string> preamble;
  std::vector<std::string> mainPPG;
  TAsyncPPGList asyncPPGList;
  std::vector<std::string> Messages;
  std::vector<std::string> info;
  std::vector<std::string> Warnings;
  std::vector<std::string> reservedWords;
  TVariables Variables;
  std::vector<std::string> updateCommand;
  TPhaseListArray phListArray;
  TAcqPhaseList acqPhaseList;
  TShapedPulseArray shapedPulseArray;
  TGates gates;
  auxParameters auxParams;
  bool erra = false;
  bool compiled = false;
  std::string ppgFileName;
  std::string ppgFilePath;
  std::string gateDefFileName;
  std::string gateDefFileDir;
  bool pathDefined = false;
  std::vector<std::string> importFileNames;
  int currentImportedFileIndex = -1;
  bool acqPhaseDefined = false;
  // Texts of the files a program names (the gate file of "uses", IMPORT
  // files) by their name as written, letter case aside; a name found here
  // is read from memory, so a program and its gate file can be compiled
  // without files. While it holds any text, nothing is read from the disk.
  std::map<std::string, std::string> memoryFiles;

 private:
  // Reading characters and values.
  void nextLine();
  void nextChar();
  bool atIdeographicSpace() const;
  void skipBlanks();
  bool expectChar(char c);
  void skipTo(const std::string& chars);
  bool isLetter() const { return ch >= 'A' && ch <= 'Z'; }
  bool isDigit() const { return ch >= '0' && ch <= '9'; }
  char rawChar() const;
  std::string currentCharText() const;
  // The text of a file named in the program held in memoryFiles.
  std::optional<std::string> memoryFile(const std::string& name) const;
  struct TTimeValue {
    double us = 0;
    double numeric = 0;
    TUnitOfTime unit = TUnitOfTime::microSeconds;
    TDecimal exactUs;  // the duration exactly as written, in µs
  };
  // The value of a number read from the source; error 3 when the text is
  // none.
  std::optional<double> numberOf(const std::string& text);
  double readValue();
  TTimeValue readTime();
  // "(" and a duration: the clock count of its line, or nothing after an
  // error. A duration beyond the limits gives the limited count with
  // `outOfLimits` set and erra clear, so that the statement is read to its
  // end; the statement fails then.
  std::optional<std::uint64_t> readDurationCount(bool& outOfLimits);
  double readVariableValue(bool timeWanted, TTimeValue* time);
  // The characters from the set ".", A-Z, "_" (or A-Z, "_") on the current line.
  std::string readWord(bool allowDot);
  // The characters up to the first of `stops` or the end of the text,
  // without blanks and tabs; the stop is not taken.
  std::string readUpTo(std::string_view stops);
  // The characters up to ")" without blanks and tabs (the ")" not taken);
  // false when the text ended first.
  bool readUpToClose(std::string& text);

  // Error reports.
  struct TPosition {
    int lnum;
    bool imported;
  };
  TPosition position() const { return {lnum, imported}; }
  // Errors found once a statement has been read whole name the line on
  // which the statement began, not the line the reader has moved on to.
  void reportStatementError(int n) { reportErrorAt(n, FStatementStart); }
  void reportErrorAt(int n, TPosition where);
  int sourceLine(TPosition where) const;
  std::string errorText(int n) const;

  // Compile driver.
  bool splitSource();
  bool readAsyncDeclarations(size_t firstLine);
  void compilePreamble();
  void applyDefaults();
  void compileChannel(int c);
  void statementLoop();
  // Error 22 for a loop still open at the end of a sequence.
  bool loopLeftOpen();

  // Preamble commands.
  bool readAssignedText(int noEquals, int noSemicolon, std::string& text);
  void cmdUses();
  void cmdClk();
  void cmdDeclaration(const std::string& word, int declarationLine);
  void cmdAux(int declarationLine);
  void cmdStart(bool sameLine);
  void cmdTableDeclaration(const std::string& word);
  void cmdAcqPhase();
  std::string readCaption(bool& present);
  bool endOfDeclaration(bool afterCaption);

  // Statements.
  void statement();
  void gateList();
  void gateParameter(int gateIdx);
  bool readGateValue(const std::string& text, TType type, bool whole, int notVariableError, int invalidError,
                     const std::string& invalidText, double& value, TVariable*& var);
  std::string readParameterText(bool dropBlanks, bool& closed);
  void stPulse();
  void stDelay();
  void stBurst();
  void stWait(bool high);
  void stInit();
  void stLoop();
  void stEndlp();
  void stRelax();
  void stAsync();
  void stSync();
  void stImport();
  int readLoopUnit();

  // Table output.
  TChannelTable& current() { return FTables[static_cast<size_t>(currentCH - 1)]; }
  int nextLineIndex() const;
  void appendLine(const std::string& opcodeAndFields, const std::string& marker, const std::string& mnemonicText);
  void appendOut(const std::string& opcode, std::uint64_t counts, TlineBitsSet set, const std::string& mnemonicText = "");
  std::string outMnemonic(const std::string& opcode, std::uint64_t counts, TlineBitsSet set) const;
  // Turns a duration (µs, exactly as written; `x` its binary value for the
  // texts) into a whole number of clock counts, reporting errors 27 and 28
  // and the truncation warning.
  std::uint64_t timeToCount(const TDecimal& exactUs, double x);
  std::uint64_t timeToCount(double x) { return timeToCount(decimalOfDouble(x), x); }
  // The clock counts of a duration of exactUs: its whole part, `exact`
  // false when a fraction of a count is cut off.
  TWholePart countsOf(const TDecimal& exactUs) const;
  // The clock as a decimal: as written in the program when it came from there.
  TDecimal clockDecimal() const;
  // The exact value of a variable: as declared, or as the 15 digits of
  // its number in the unit it is shown in.
  static TDecimal exactValueOf(const TVariable& v);
  // The receiver's dwell time nearest to exactUs, in its 25 ns steps.
  static std::uint64_t dwellStepsOf(const TDecimal& exactUs);
  // The acquisition time AL × DW, exactly.
  TDecimal acqTimeExact() const;
  void appendShapeTables(int c);

  // Variable uses are held until the statement knows which of its lines
  // carries the value.
  struct TPendingUse {
    TVariable* variable;
    int gateIndex;
    bool frequency;
    std::int8_t ps;
  };
  void noteUse(TVariable* v, int gateIndex = -1, bool frequency = false, std::int8_t ps = 0);
  void commitUses(int lineIndex);
  std::vector<TPendingUse> FPendingUses;

  // Run-time update.
  TVariable* beginUpdate(const std::string& variableName);
  using TWordOf = std::function<TlineBitsSet(const TGateControlWord&, std::int8_t, int)>;
  bool usesFitType(const TVariable& v);
  bool durationFits(const TVariable& v, double counts);
  void patchDurationUses(const TVariable& v, int c, std::uint64_t counts);
  void timePatch(TVariable& v, double x, TUnitOfTime u);
  void dwPatch(TVariable& v, double x, TUnitOfTime u);
  void acqTimePatch(const std::function<void(int)>& more);
  void countPatch(TVariable& v, double a);
  void integerPatch(TVariable& v, double a);
  void gatePatch(TVariable& v, double value, bool asInteger);
  void frequencyPatch(TVariable& v, double x);
  void patchGateWordsOn(const TVariable& v, int c, int lines, const TWordOf& wordOf);
  void patchGateWords(const TVariable& v, int lines, const TWordOf& wordOf);
  void storeLine(int c, int m, const std::string& text);
  // The description of a patched line: the one it had, with the duration,
  // count and active gates of the new text.
  std::string patchedMnemonic(const std::string& old, const std::string& text) const;
  TShapedPulse* shapePlayedAt(int c, int line);
  bool updateError(const std::string& message);

  std::string resolveSourceFile(const std::string& name) const;

  int FNOfChannels;
  std::vector<TChannelTable> FTables;
  // CLK as written by the program's clock command, and the value it gave.
  std::optional<TDecimal> FClkWritten;
  double FClkWrittenValue = 0;
  int FLineSerial = 0;  // counts nextLine calls: words never span two lines
  // The last character other than a blank that the reader went past.
  int FLastLine = 0, FLastColumn = 0;
  void beginValueSpan(TVariable::TSourceSpan& span);
  void endValueSpan(TVariable::TSourceSpan& span) const;
  int FInsertedLine = 0;  // 1-based index of the inserted reset pulse in mainPPG
  int FStartLine = 0;  // source line of the start command
  TPosition FStatementStart{0, false};
  bool FReportAtStatement = false;
  TPosition FLoopStart[3] = {};  // the LOOP statement that opened each unit  // set while RELAX, which has no text of its own to point at, is compiled
  std::string FActiveGatesTextFor;
  TlineBitsSet FFrequencyLines = 0;
  bool FImportPending = false;  // an IMPORT's lines begin at the next line  // lines of the frequency gates set by the statement
};

}  // namespace mirvale
