// Statements of the main sequence and of asynchronous sequences: the gate
// list and the lines every statement produces on the channel being compiled.
#include <cmath>

#include "common/numberText.h"
#include "common/textFile.h"
#include "compiler/ppgCompiler.h"

namespace mirvale {


// Turns one statement of a pulse sequence into lines for the channel held in currentCH.
// statement() reads a keyword and calls its handler, which parses the parameters from the current
// character ch and appends lines. Handlers that take gates reset lineset and let gateList() and
// gateParameter() OR each gate's bits into it, while noteUse() and commitUses() tie variables to
// the line about to be appended. Errors travel through err_str and the flag erra, so callers test
// erra after each parsing step. While asyncFlag is set, timing and gate statements are still
// parsed and checked but append nothing.
static const char* kZeroWords = " 00000000 00000000";

// Decides between number and variable name by the first character alone. "1abc" therefore counts
// as a number and is reported as an invalid expression, not as an unknown variable.
static bool startsLikeNumber(const std::string& text) {
  if (text.empty()) return false;
  char c = text[0];
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

void TnmrPPG::statement() {
  // Variables noted by an earlier statement must not be committed to this statement's lines.
  FPendingUses.clear();
  TPosition start = position();
  // Taken before the keyword is read, so it marks where the statement begins; stLoop() stores it
  // for each loop it opens.
  FStatementStart = start;
  std::string word = readWord(false);
  if (word == "INIT") stInit();
  else if (word == "PULSE") stPulse();
  else if (word == "BURST") stBurst();
  else if (word == "DELAY") stDelay();
  else if (word == "LOOP") stLoop();
  else if (word == "ENDLP") stEndlp();
  else if (word == "ASYNC") stAsync();
  else if (word == "SYNC") stSync();
  else if (word == "ACCUM") {
  } else if (word == "RELAX") stRelax();
  else if (word == "READY")
    appendLine("FF 0000000000" + std::string(kZeroWords), "1",
               "READY (0xFF): Standby until all other rf channels have been ready for the next operation.");
  else if (word == "EXTTRIG")
    appendLine("A2 0000000001" + std::string(kZeroWords), "1",
               "WAIT_HIGH (0xA2): Standby until the external triger has been detected.");
  else if (word == "WAIT_H") stWait(true);
  else if (word == "WAIT_L") stWait(false);
  else if (word == "IMPORT") stImport();
  else {
    err_str = word;
    reportErrorAt(66, start);
  }
}

// The text of a gate parameter between "(" and ")"; `closed` is false when
// the text ended first.
std::string TnmrPPG::readParameterText(bool dropBlanks, bool& closed) {
  std::string text;
  // Expects ch on "(" and steps past it. On success the last read leaves ch just after ")".
  nextChar();
  while (!EndOfFile && ch != ')') {
    // With dropBlanks, "( 2 ; 10 )" yields "2;10", so callers can split and convert the text
    // without trimming.
    if (!(dropBlanks && (ch == ' ' || ch == '\t'))) text.push_back(ch);
    nextChar();
  }
  closed = !EndOfFile;
  if (!closed) {
    err_str = ")";
    reportError(0);
    return text;
  }
  nextChar();
  return text;
}

// A gate parameter: a number (a whole number when `whole`) or the name of a
// variable of type `type`. A number that does not convert reports
// `invalidError` with `invalidText`; any other name reports
// `notVariableError` with the name.
bool TnmrPPG::readGateValue(const std::string& text, TType type, bool whole, int notVariableError, int invalidError,
                            const std::string& invalidText, double& value, TVariable*& var) {
  var = nullptr;
  if (startsLikeNumber(text)) {
    std::optional<double> n;
    if (whole) {
      if (auto k = parseInteger(text)) n = static_cast<double>(*k);
    } else {
      n = parseNumber(text);
    }
    if (!n) {
      err_str = invalidText;
      reportError(invalidError);
      return false;
    }
    value = *n;
    return true;
  }
  // An existing variable of the wrong type is treated like an unknown one, and var is reset so
  // that a caller can never record a use of it.
  var = Variables.find(text);
  if (!var || var->typeOfVar != type) {
    var = nullptr;
    err_str = text;
    reportError(notVariableError);
    return false;
  }
  value = var->Value;
  return true;
}

// Parses the parameter of one gate and adds its bits to lineset. A gate of another channel goes
// through the same syntax and value checks, so ch still ends up behind its parameter, but it
// leaves lineset, used and the variable uses untouched.
void TnmrPPG::gateParameter(int gateIdx) {
  TGateControlWord& g = *gates.gate[static_cast<size_t>(gateIdx)];
  const bool contributes = g.channel() == currentCH;
  bool closed = false;
  switch (g.Kind()) {
    case TKindOfGate::amplitude: {
      if (ch != '(') {
        err_str = g.name;
        return reportError(105);
      }
      std::string text = readParameterText(true, closed);
      if (!closed) return;
      double value = 0;
      TVariable* var = nullptr;
      if (!readGateValue(text, TType::ampVariable, false, 301, 3, "Invalid expression: " + g.name + "(" + text + ")",
                         value, var))
        return;
      // The range test covers written numbers only: 100 is accepted and 100.5 gives error 300,
      // while the value of a variable is passed on without this test.
      if (!var && (value < 0 || value > 100)) {
        err_str = g.name;
        return reportError(300);
      }
      if (!contributes) return;
      lineset |= g.output(static_cast<float>(value));
      g.used = true;
      noteUse(var, gateIdx);
      return;
    }
    case TKindOfGate::phase: {
      if (ch != '(') {
        err_str = g.name;
        return reportError(105);
      }
      std::string text = trimBlanks(readParameterText(false, closed));
      if (!closed) return;
      double value = 0;
      TVariable* var = nullptr;
      if (!readGateValue(text, TType::phaseVariable, false, 302, 3, "Invalid expression: " + text, value, var)) return;
      if (!contributes) return;
      lineset |= g.output(static_cast<float>(degreesWithinTurn(value)));
      g.used = true;
      noteUse(var, gateIdx);
      return;
    }
    case TKindOfGate::logic:
      if (!contributes) return;
      lineset |= g.output();
      g.used = true;
      return;
    case TKindOfGate::logic_vector:
    case TKindOfGate::integer: {
      if (ch != '(') {
        err_str = g.name;
        return reportError(g.Kind() == TKindOfGate::logic_vector ? 108 : 116);
      }
      std::string text = trimBlanks(readParameterText(false, closed));
      if (!closed) return;
      double number = 0;
      TVariable* var = nullptr;
      if (!readGateValue(text, TType::intVariable, true, 303, 3, "Invalid expression: " + text, number, var)) return;
      // A written number keeps its low 32 bits; a variable's value is
      // truncated to an integer.
      std::int32_t value = 0;
      // The two sources convert differently. A written 4294967295 keeps its bit pattern and
      // becomes -1, whereas a variable holding 4294967295 is limited to 2147483647 and one holding
      // -1.9 becomes -1.
      if (var) {
        double t = std::trunc(number);
        value = static_cast<std::int32_t>(t < -2147483648.0 ? -2147483648.0 : (t > 2147483647.0 ? 2147483647.0 : t));
      } else {
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(number))));
      }
      if (!contributes) return;
      lineset |= g.output(value);
      g.used = true;
      noteUse(var, gateIdx);
      return;
    }
    case TKindOfGate::AD9858: {
      if (ch != '(') {
        err_str = g.name;
        return reportError(109);
      }
      std::string text = readParameterText(true, closed);
      if (!closed) return;
      // Without a ";" the whole text is the frequency and profile 0 is used. "2;10.5" selects
      // profile 2 with frequency 10.5; a profile outside -1 to 3 is error 111.
      std::int8_t profile = 0;
      std::string freqText = text;
      auto semi = text.find(';');
      if (semi != std::string::npos) {
        auto p = parseInteger(text.substr(0, semi));
        if (!p || *p < -1 || *p > 3) {
          err_str = g.name;
          return reportError(111);
        }
        profile = static_cast<std::int8_t>(*p);
        freqText = text.substr(semi + 1);
      }
      double f = 0;
      TVariable* var = nullptr;
      if (!readGateValue(freqText, TType::freqVariable, false, 304, 112, g.name, f, var)) return;
      // A negative frequency is accepted only together with profile -1. Written as a negated test,
      // the condition also turns away a value that is not a number.
      if (!(f >= 0 || profile == -1)) return reportError(113);
      if (!contributes) return;
      // Profile -1 is the single-tone register, which takes the frequency
      // as given; the profiles add the gate's offset.
      double hz = profile == -1 ? f * 1e6 : (f + g.Offset) * 1e6;
      // Two synthesizers of one channel are written in the same five steps,
      // each on its own lines; gates that share lines would mix their words.
      if (Yes_AD9858 && (FFrequencyLines & g.assignedLines())) {
        err_str = g.name;
        return reportError(117);
      }
      for (int k = 1; k <= 5; ++k) {
        TlineBitsSet& step = AD9858Buffer[currentCH - 1][k - 1];
        // The first synthesizer of a gate list overwrites what an earlier statement left in the
        // buffer; a further one is ORed in. Yes_AD9858 makes the distinction, so it may be set
        // only after this loop and after FFrequencyLines is updated.
        step = (Yes_AD9858 ? step : 0) | g.output(profile, hz, k);
      }
      FFrequencyLines = (Yes_AD9858 ? FFrequencyLines : 0) | g.assignedLines();
      Yes_AD9858 = true;
      g.used = true;
      noteUse(var, gateIdx, true, profile);
      return;
    }
    case TKindOfGate::phaselist: {
      // The name of the gate is looked up as a phase list. The bits come from the channel's
      // selector gate, which outputs the list's order number, not from the named gate itself.
      int li = phListArray.index(g.name);
      if (!contributes || li < 0) return;
      const TPhaseList& list = *phListArray.phaseList[static_cast<size_t>(li)];
      std::string selectorName = "F" + std::to_string(list.Channel()) + "PHASELIST";
      int si = gates.index(selectorName);
      if (si < 0) {
        err_str = selectorName;
        return reportError(36);
      }
      TGateControlWord& selector = *gates.gate[static_cast<size_t>(si)];
      // One selector can hold only one order number, so a second phase list of the same channel in
      // one gate list is refused.
      if (selector.used) {
        err_str = selectorName + " ";
        return reportError(37);
      }
      lineset |= selector.output(static_cast<std::int32_t>(list.Order()));
      selector.used = true;
      g.used = true;
      return;
    }
    case TKindOfGate::shape: {
      if (!contributes) return;
      // A shape adds no bits to lineset. It only leaves its index for the caller: stPulse() plays
      // the shape, stWait() reports an error.
      shapeQ = true;
      shapedPulseIndex = static_cast<const TshapeWord&>(g).order;
      g.used = true;
      return;
    }
  }
}

// Parses gates up to and including ")". It can be entered with ch on the ";" before the list, as
// from stPulse(), or on the first character of the list, as from stBurst(). It does not clear
// lineset, so callers must do that first.
void TnmrPPG::gateList() {
  // The used flags serve to find duplicates within a single list, so they start afresh for each
  // one.
  for (auto& g : gates.gate) g->used = false;
  Yes_AD9858 = false;
  skipBlanks();
  if (ch == ';' && !EndOfFile) {
    nextChar();
    skipBlanks();
  }
  while (!erra) {
    skipBlanks();
    if (EndOfFile) {
      err_str = ")";
      return reportError(0);
    }
    if (ch == ')') break;
    if (isDigit()) return reportError(106);
    if (!(isLetter() || ch == '@')) {
      err_str = currentCharText();
      return reportError(102);
    }
    const std::string name = readUpTo("(),");
    if (EndOfFile) {
      err_str = ")";
      return reportError(0);
    }
    int gi = gates.index(name);
    if (gi < 0) {
      err_str = name;
      return reportError(103);
    }
    TGateControlWord& g = *gates.gate[static_cast<size_t>(gi)];
    // While an asynchronous sequence itself is being compiled, every gate must belong to the
    // channel of that sequence; elsewhere gates of other channels are simply parsed without
    // effect.
    if (asyncQ) {
      const TAsyncPPG& seq = asyncPPGList.asyncPPG[static_cast<size_t>(asyncPPGList.itemIndex)];
      if (g.channel() != seq.channel) {
        err_str = "Cannot use \"" + g.name + "\" defined as a gate parameter for channel " + std::to_string(g.channel()) +
                  " in an asynchronous sequnece \"" + seq.name + "\" defined for channel " + std::to_string(currentCH) + ".";
        return reportError(211);
      }
    }
    // Only a warning: the gate is still parsed and checked below, and the statement's handler
    // drops the result because asyncFlag is set.
    if (asyncFlag && g.channel() == currentCH)
      Warnings.push_back("[Warning] : Gate parameter \"" + g.name + "\" used at line " + std::to_string(sourceLine(position())) +
                         " was ignored, because channel " + std::to_string(currentCH) + " is under asynchronous operation.");
    if (ch == '(' && g.Kind() == TKindOfGate::logic) {
      err_str = g.name;
      return reportError(104);
    }
    if (ch == '(' && g.Kind() == TKindOfGate::phaselist) {
      err_str = g.name;
      return reportError(114);
    }
    // used is set only for gates of the channel being compiled, so a duplicate shows up when its
    // own channel is compiled. gateParameter() still runs after the report, and the erra test
    // behind it ends the list.
    if (g.used) {
      err_str = g.name;
      reportError(107);
    }
    gateParameter(gi);
    if (erra) return;
    skipBlanks();
    if (ch == ',' && !EndOfFile) {
      nextChar();
      skipBlanks();
      // A comma promises another gate, so "A,)" is an error.
      if (ch == ')' && !EndOfFile) return reportError(8);
    }
  }
  if (!erra && ch == ')') nextChar();
}

// Reads "(" and a time, leaving ch behind the time for the caller to judge. An empty result means
// a syntax error with erra set. Otherwise the count is valid to use, and the caller must copy
// outOfLimits back into erra once it has parsed the rest.
std::optional<std::uint64_t> TnmrPPG::readDurationCount(bool& outOfLimits) {
  outOfLimits = false;
  if (!expectChar('(')) return std::nullopt;
  nextChar();
  const TTimeValue t = readTime();
  if (erra) return std::nullopt;
  const std::uint64_t N = timeToCount(t.exactUs, t.us);
  // A duration out of limits fails the compilation, but the line is still
  // made with the limited duration.
  outOfLimits = erra;
  // gateList() loops only while erra is clear, so a limit error left standing would keep the gates
  // from being parsed.
  erra = false;
  return N;
}

void TnmrPPG::stPulse() {
  lineset = 0;
  Uline = Lline = 0;
  shapeQ = false;
  Yes_AD9858 = false;
  bool timeError = false;
  const std::optional<std::uint64_t> count = readDurationCount(timeError);
  if (!count) return;
  const std::uint64_t N = *count;
  skipBlanks();
  if (ch == ';' && !EndOfFile) {
    gateList();
  } else if (ch == ')' && !EndOfFile) {
    nextChar();
  } else {
    reportError(10);
  }
  if (erra) return;
  // Puts the postponed limit error back, now that the gates have been parsed without an error of
  // their own.
  erra = timeError;
  if (asyncFlag) return;
  // Splits the 64 output lines into words: a lineset of 0x0000000180000000 gives Uline 1 and Lline
  // 0x80000000.
  Uline = static_cast<std::uint32_t>(lineset >> 32);
  Lline = static_cast<std::uint32_t>(lineset);
  if (Yes_AD9858) {
    // Four steps of 10 counts are followed by the rest of the pulse, so 50 is the least that
    // leaves the last step 10 counts as well. With N = 1000 the steps are 10, 10, 10, 10 and 960.
    if (N < 50) return reportStatementError(400);
    // Must come before the lines are appended, since nextLineIndex() has to name the first of the
    // five.
    commitUses(nextLineIndex());
    const TlineBitsSet* buffer = AD9858Buffer[currentCH - 1];
    for (int k = 0; k < 5; ++k) {
      std::uint64_t counts = k < 4 ? 10 : N - 40;
      // The ordinary gates in lineset stay on through all five steps; only the synthesizer bits
      // change from step to step.
      TlineBitsSet set = lineset | buffer[k];
      appendLine("A1 " + countFieldOfCounts(counts) + " " + lineWordsText(set), k == 0 ? "5" : "0", outMnemonic("A1", counts, set));
    }
    return;
  }
  if (shapeQ) {
    // If no shape matches this channel and index, control falls through to the plain output line
    // at the end.
    int si = shapedPulseArray.index(currentCH, shapedPulseIndex);
    if (si >= 0) {
      TShapedPulse& shape = *shapedPulseArray.Shape[static_cast<size_t>(si)];
      // The update counter of the shape memory is 16 bits wide: a slower
      // shape cannot be played, and a wrapped count would play it wrongly.
      if (shape.Count() && N / shape.Count() > 0xFFFF) {
        err_str = shape.Name();
        return reportStatementError(81);
      }
      // Two set-up lines, 20 and 22, come first; the gate values stand in the AF line after them,
      // hence the offset of 2. Adding or removing a set-up line means changing it.
      commitUses(nextLineIndex() + 2);
      appendLine("20 0000000" + hexField(shape.Order(), 3) + kZeroWords, "1",
                 shape.Name() + ": " + std::to_string(shape.Order()) + "th shaped pulse in channel " + std::to_string(currentCH));
      // Time steps per shape step; the hardware counter is 16 bits wide.
      shape.updateCount = static_cast<std::uint16_t>(shape.Count() ? N / shape.Count() : 0);
      appendLine("22 000000" + hexField(shape.updateCount, 4) + kZeroWords, "1",
                 shape.Name() + ": update count is " + std::to_string(shape.updateCount));
      appendOut("AF", N, lineset);
      return;
    }
  }
  commitUses(nextLineIndex());
  appendOut("A1", N, lineset);
}

// A delay is an output line with all 64 output bits zero. It takes no gate list, so ")" must
// follow the time directly.
void TnmrPPG::stDelay() {
  lineset = 0;
  bool timeError = false;
  const std::optional<std::uint64_t> count = readDurationCount(timeError);
  if (!count) return;
  const std::uint64_t N = *count;
  if (!expectChar(')')) return;
  erra = timeError;
  if (!asyncFlag) {
    // Uses are committed only when a line really follows; under asynchronous operation there is
    // none to attach them to.
    commitUses(nextLineIndex());
    appendOut("A1", N, 0);
  }
  nextChar();
}

void TnmrPPG::stBurst() {
  if (ch != '(' || EndOfFile) return reportError(600);
  lineset = 0;
  Uline = Lline = 0;
  shapeQ = false;
  nextChar();
  gateList();
  if (erra || asyncFlag) return;
  // Synthesizer words need five timed lines, but a burst is a single line without a duration.
  // gateList() has reset Yes_AD9858, so the flag speaks for this list alone.
  if (Yes_AD9858) return reportStatementError(601);
  commitUses(nextLineIndex());
  appendLine("BA 0000000000 " + lineWordsText(lineset), "1", "BURST (0xBA) " + activeGatesText(lineset));
}

// Handles both wait statements, which differ only in opcode: A2 for high and A3 for low. The gates
// after the optional ";" are held on the waiting line, and without them lineset stays zero.
void TnmrPPG::stWait(bool high) {
  if (!expectChar('(')) return;
  lineset = 0;
  Uline = Lline = 0;
  shapeQ = false;
  Yes_AD9858 = false;
  nextChar();
  const std::string flag = readUpTo(";)");
  static const char* flags[] = {"TRIG_E", "TRIG_R", "TRIG_0", "TRIG_1", "TRIG_2", "TRIG_3"};
  // The position in the table is the bit number in the flag mask, so the order of the names
  // matters. TRIG_1 is at index 3 and gives 1 << 3 = 8, written as 0000000008.
  int bit = -1;
  for (int i = 0; i < 6; ++i)
    if (flag == flags[i]) bit = i;
  if (bit < 0) return reportError(250);
  if (EndOfFile) return reportError(251);
  if (ch == ';') {
    gateList();
    if (erra) return;
  } else {
    nextChar();
  }
  if (shapeQ) return reportStatementError(252);
  if (asyncFlag) return;
  if (Yes_AD9858) return reportStatementError(115);
  commitUses(nextLineIndex());
  appendLine(std::string(high ? "A2 " : "A3 ") + hexField(1u << bit, 10) + " " + lineWordsText(lineset), "1",
             std::string(high ? "WAIT_HIGH (0xA2)" : "WAIT_LOW (0xA3)") + " for the " + flag + " flag " +
                 activeGatesText(lineset));
}

// Opens LOOP0, which stRelax() closes with opcode 18, so the lines in between are repeated NA
// times. An asynchronous sequence may not contain it.
void TnmrPPG::stInit() {
  if (asyncQ) return reportStatementError(220);
  // Links NA to the loop line about to be appended. The -1 takes the place of a gate index, as no
  // gate is involved.
  if (TVariable* na = Variables.find("NA")) na->addUse(currentCH - 1, nextLineIndex(), -1);
  const std::string count = hexField(auxParams.NA, 10);
  appendLine("10 " + count + kZeroWords, "1",
             "LOOP0 (0x10) with number of iterations set by %NA=" + std::to_string(auxParams.NA) + " (0x" + count + ")");
  appendLine("FF 0000000000" + std::string(kZeroWords), "1",
             "READY (0xFF): Standby until all other rf channels have been ready for the next operation.");
}

// Returns 1 or 2, or 0 after an error, so callers must test erra before using the result as an
// index. ch is left behind the unit.
int TnmrPPG::readLoopUnit() {
  skipTo("(");
  if (EndOfFile) {
    err_str = "(";
    reportError(0);
    return 0;
  }
  nextChar();
  double unit = readValue();
  // The unit chooses the loop counter when the program is compiled; it is
  // no value in a line that an update could patch.
  FPendingUses.clear();
  if (erra) return 0;
  // The negated range also rejects a value that is not a number. A fraction inside the range is
  // cut off below: 1.5 selects unit 1.
  if (!(unit >= 1 && unit <= 2)) {
    reportError(21);
    return 0;
  }
  return static_cast<int>(unit);
}

void TnmrPPG::stLoop() {
  int unit = readLoopUnit();
  if (erra) return;
  // Each unit is one counter, so it cannot be opened again before its ENDLP; nested loops need
  // different units.
  if (lp[unit]) {
    err_str = std::to_string(unit);
    return reportError(22);
  }
  skipTo(";");
  nextChar();
  // Yes_Loop is raised only while the repeat count is read and lowered before the error test, so
  // it cannot stay set after a failure.
  Yes_Loop = true;
  double count = readValue();
  Yes_Loop = false;
  if (erra) return;
  // The range is tested before the fraction is dropped: 0.5 is refused and 3.9 becomes 3. A count
  // of 16 is written as 0000000010.
  if (!(count >= 1 && count <= 65535)) return reportError(5);
  auto n = static_cast<std::uint32_t>(count);
  if (!expectChar(')')) return;
  nextChar();
  // Under asynchronous operation the loop is not marked open, which lets stEndlp() conclude that
  // any open unit was opened before ASYNC.
  if (asyncFlag) return;
  lp[unit] = true;
  FLoopStart[unit] = FStatementStart;
  commitUses(nextLineIndex());
  const std::string op = unit == 1 ? "11" : "12";
  const std::string field = hexField(n, 10);
  appendLine(op + " " + field + kZeroWords, "1",
             "LOOP" + std::to_string(unit) + " (0x" + op + ") with number of iterations " + std::to_string(n) + " (0x" + field + ")");
}

void TnmrPPG::stEndlp() {
  int unit = readLoopUnit();
  if (erra) return;
  if (!expectChar(')')) return;
  nextChar();
  // Set ahead of both checks, as either report may name the unit.
  err_str = std::to_string(unit);
  if (asyncFlag) {
    // A loop opened before ASYNC may not close inside the asynchronous part.
    if (lp[unit]) reportStatementError(24);
    return;
  }
  if (!lp[unit]) return reportStatementError(23);
  // Frees the counter, so a later loop may use the same unit again.
  lp[unit] = false;
  const std::string op = unit == 1 ? "19" : "1A";
  appendLine(op + " 0000000000" + kZeroWords, "1", "END_LOOP" + std::to_string(unit) + " (0x" + op + ")");
}

// Ends the main sequence: the PD interval, a 1 us line with the channel's toggle gate, a wait for
// the receiver, the end of LOOP0 and the end of the program. The flag object clears itself on
// every return path.
void TnmrPPG::stRelax() {
  // The reader has already left the RELAX line; every report of it names
  // that line.
  struct TAtStatement {
    bool& flag;
    explicit TAtStatement(bool& f) : flag(f) { flag = true; }
    ~TAtStatement() { flag = false; }
  } atStatement(FReportAtStatement);
  if (asyncQ) return reportError(221);
  if (asyncFlag) return reportError(225);
  TVariable* pd = Variables.find("PD");
  if (pd) pd->addUse(currentCH - 1, nextLineIndex(), -1);
  std::uint64_t N = pd ? timeToCount(exactValueOf(*pd), auxParams.PD) : timeToCount(auxParams.PD);
  // A limit error from the PD conversion is set aside, so that the closing lines are still made,
  // and is merged back at the end without hiding an error raised meanwhile.
  bool timeError = erra;
  erra = false;
  appendOut("A1", N, 0, "OUT (0xA1) for a time interval set by PD=" + formatNumber(auxParams.PD / 1000000) + " s.");
  const std::string toggleName = "F" + std::to_string(currentCH) + "TOGGLEPHASE";
  int ti = gates.index(toggleName);
  if (ti < 0) {
    err_str = toggleName;
    return reportError(36);
  }
  const TGateControlWord& toggle = *gates.gate[static_cast<size_t>(ti)];
  // toggle.output() is called below without a value, the form used for logic gates, so another
  // kind under this name is refused.
  if (toggle.Kind() != TKindOfGate::logic) {
    err_str = toggleName;
    return reportError(46);
  }
  std::uint64_t oneUs = timeToCount(1);
  appendOut("A1", oneUs, toggle.output());
  appendLine("A3 0000000002" + std::string(kZeroWords), "1", "WAIT_LOW (0xA3) for the RCVR_BUSY flag");
  appendLine("18 0000000000" + std::string(kZeroWords), "1", "END_LOOP0 (0x18)");
  appendLine("A1 00000186A0" + std::string(kZeroWords), "1", "OUT (0xA1) for 100000=0x186A0 counts");
  appendLine("00 0000000000" + std::string(kZeroWords), "1", "END_PPG (0x00)");
  erra = erra || timeError;
  // Nothing after RELAX is compiled.
  imported = false;
  FImportPending = false;
  EndOfFile = true;
}

void TnmrPPG::stAsync() {
  if (asyncQ) return reportError(222);
  skipBlanks();
  if (ch != '(' || EndOfFile) return reportError(228);
  nextChar();
  std::string name;
  if (!readUpToClose(name)) return reportError(226);
  nextChar();
  int k = asyncPPGList.index(name);
  if (k < 0) {
    err_str = name;
    return reportStatementError(224);
  }
  TAsyncPPG& seq = asyncPPGList.asyncPPG[static_cast<size_t>(k)];
  // Compiling any other channel only checks that the sequence exists; the jump and asyncFlag
  // concern the sequence's own channel.
  if (seq.channel == currentCH) {
    if (asyncFlag) {
      err_str = "\"" + name + "\" " + "here, because another asynchronous sequence " + "for channel " +
                std::to_string(currentCH) + " is already active.";
      return reportStatementError(232);
    }
    asyncFlag = true;
    // Recorded before the placeholder is appended, so the index is that of the placeholder itself.
    seq.addCall(nextLineIndex());
    seq.used = true;
    // Placeholder, replaced by the jump once the sequence has its address.
    appendLine("", "1", "");
  }
  // Appended for every ASYNC while channel 1 is compiled, whichever channel the sequence belongs
  // to.
  if (currentCH == 1) appendOut("A1", 4, 0, "OUT (0xA1) for 4 CLK counts (ASYNC transition)");
}

void TnmrPPG::stSync() {
  if (asyncQ) return reportError(223);
  skipBlanks();
  if (ch != '(' || EndOfFile) return reportError(229);
  nextChar();
  // Indexed directly by channel number; only 2 and 3 pass the check before it is used.
  bool named[4] = {false, false, false, false};
  while (true) {
    skipBlanks();
    std::string digits;
    while (!EndOfFile && isDigit()) {
      // Ten digits always fit a long long, so the conversion below cannot overflow however long
      // the number is. Further digits are read but dropped.
      if (digits.size() < 10) digits.push_back(ch);
      nextChar();
    }
    // The separator must follow the digits at once: "2, 3" is accepted, "2 ,3" is not. An empty
    // entry is also error 230.
    if (EndOfFile || (ch != ',' && ch != ')') || digits.empty()) return reportError(230);
    long long n = std::stoll(digits);
    if (n != 2 && n != 3) return reportError(231);
    err_str = std::to_string(n);
    if (named[n]) return reportError(234);
    named[n] = true;
    if (n == currentCH) {
      if (!asyncFlag) return reportError(233);
      // Ends asynchronous operation only in the pass for the named channel, so its later
      // statements produce lines again.
      asyncFlag = false;
    }
    if (ch == ')') break;
    nextChar();
  }
  nextChar();
  if (currentCH != 1) return;
  // Output lines 62 and 63 of channel 1 carry the synchronisation pulses to
  // channels 2 and 3.
  std::string upper = named[2] && named[3] ? "C0000000" : (named[2] ? "40000000" : "80000000");
  std::string target = named[2] && named[3] ? "channels 2 and 3" : (named[2] ? "channel 2" : "channel 3");
  appendLine("A1 0000000000 " + upper + " 00000000", "1", "OUT (0xA1) for 4 CLK counts (SYNC pulse to " + target + ")");
}

void TnmrPPG::stImport() {
  // Imports do not nest: an imported line may not import another file.
  if (imported) return reportError(800);
  // The imported lines follow the IMPORT line: one file per line.
  if (FImportPending) return reportError(804);
  skipBlanks();
  if (ch != '(' || EndOfFile) return reportError(801);
  nextChar();
  std::string name;
  if (!readUpToClose(name)) return reportError(802);
  const bool fromMemory = !memoryFiles.empty();
  // An empty name reads nothing. The path of the program itself then serves as the text of error
  // 803.
  std::string full = name.empty() ? ppgFilePath : (fromMemory ? name : resolveSourceFile(name));
  std::optional<std::vector<std::string>> lines;
  if (name.empty()) {
  } else if (!fromMemory) {
    lines = readTextLines(full);
  } else if (const std::optional<std::string> text = memoryFile(name)) {
    lines = splitLines(withoutByteOrderMark(*text));
  }
  if (!lines) {
    err_str = full;
    return reportError(803);
  }
  int index = -1;
  // A file imported more than once keeps one entry in the list, so its lines always refer to the
  // same index.
  for (size_t i = 0; i < importFileNames.size(); ++i)
    if (importFileNames[i] == full) index = static_cast<int>(i);
  if (index < 0) {
    importFileNames.push_back(full);
    index = static_cast<int>(importFileNames.size()) - 1;
  }
  importedLines = std::move(*lines);
  // The rest of the IMPORT line is read first, as the program's own text
  // (its errors name the program's line), then the imported lines, then the
  // line after the IMPORT line.
  FImportPending = true;
  currentImportedFileIndex = index;
  nextChar();
}

}  // namespace mirvale
