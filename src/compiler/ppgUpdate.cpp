// Run-time update of a compiled program: a changed variable is patched into
// every line that carries it, and the patched lines are collected, framed by
// channel selectors, for the pulse programmer.
#include <cmath>
#include <functional>

#include "common/numberText.h"
#include "compiler/ppgCompiler.h"

namespace mirvale {

namespace {

const std::uint64_t kLongestCounts = 1099000000000ULL;

std::string withCountField(const std::string& line, const std::string& field) {
  if (line.size() < 37) return line;
  return line.substr(0, 9) + field + line.substr(19);
}

std::string withWords(const std::string& line, TlineBitsSet set) {
  if (line.size() < 37) return line;
  return line.substr(0, 20) + lineWordsText(set);
}

// The argument field of a line (characters 10 to 19) as a number.
std::uint64_t argumentOf(const std::string& line) {
  std::uint64_t v = 0;
  for (char d : line.substr(9, 10)) {
    int x = d >= '0' && d <= '9' ? d - '0' : d >= 'A' && d <= 'F' ? d - 'A' + 10 : 0;
    v = v * 16 + static_cast<std::uint64_t>(x);
  }
  return v;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Where the active-gates text of a description begins; npos without one.
std::size_t activeGatesAt(const std::string& mnemonic) {
  std::size_t at = std::string::npos;
  for (const char* form : {"with no active gates", "with an active gate ", "with active gates "}) {
    std::size_t p = mnemonic.rfind(form);
    if (p != std::string::npos && (at == std::string::npos || p > at)) at = p;
  }
  return at;
}

}  // namespace

// A description tells what its line holds, so a patch that changes a count
// or a gate word changes the description with it; the compiled page then
// shows the values the instrument runs with.
std::string TnmrPPG::patchedMnemonic(const std::string& old, const std::string& text) const {
  if (text.size() < 37) return old;
  const std::string op = text.substr(6, 2);
  const std::string field = text.substr(9, 10);
  const std::uint64_t argument = argumentOf(text);
  const TlineBitsSet set = lineSetOfLine(text);
  if (op == "A1" || op == "AF") {
    const std::string pd = "OUT (0xA1) for a time interval set by PD=";
    if (startsWith(old, pd)) return pd + formatNumber(static_cast<double>(argument + 4) / CLK / 1000000) + " s.";
    if (startsWith(old, "OUT (0x" + op + ") for ") && old.find(" us (") != std::string::npos)
      return outMnemonic(op, argument + 4, set);
    return old;
  }
  if (op == "10" && startsWith(old, "LOOP0 "))
    return "LOOP0 (0x10) with number of iterations set by %NA=" + std::to_string(argument) + " (0x" + field + ")";
  if ((op == "11" || op == "12") && startsWith(old, "LOOP"))
    return "LOOP" + std::string(op == "11" ? "1" : "2") + " (0x" + op + ") with number of iterations " +
           std::to_string(argument) + " (0x" + field + ")";
  if (op == "22") {
    const std::string count = ": update count is ";
    std::size_t p = old.rfind(count);
    if (p != std::string::npos) return old.substr(0, p + count.size()) + std::to_string(argument & 0xFFFF);
    return old;
  }
  if (op == "A2" || op == "A3" || op == "BA") {
    std::size_t p = activeGatesAt(old);
    if (p != std::string::npos) return old.substr(0, p) + activeGatesText(set);
  }
  return old;
}

// The shape that the AF line `line` of channel c plays (its select line is
// two lines before it), or none.
TShapedPulse* TnmrPPG::shapePlayedAt(int c, int line) {
  const TChannelTable& t = table(c);
  if (line < 2 || line >= t.size()) return nullptr;
  const std::string& out = t.compiledPPG[static_cast<size_t>(line)];
  const std::string& select = t.compiledPPG[static_cast<size_t>(line - 2)];
  if (out.size() < 37 || out.substr(6, 2) != "AF" || select.size() < 37 || select.substr(6, 2) != "20") return nullptr;
  int order = 0;
  for (char d : select.substr(16, 3)) order = order * 16 + (d >= 'A' ? d - 'A' + 10 : d - '0');
  int k = shapedPulseArray.index(c, order);
  return k < 0 ? nullptr : shapedPulseArray.Shape[static_cast<size_t>(k)].get();
}

bool TnmrPPG::updateError(const std::string& message) {
  erra = true;
  Messages.push_back(message);
  return false;
}

void TnmrPPG::storeLine(int c, int m, const std::string& text) {
  TChannelTable& t = FTables[static_cast<size_t>(c - 1)];
  if (m < 0 || m >= t.size()) return;
  if (m < static_cast<int>(t.mnemonic.size()))
    t.mnemonic[static_cast<size_t>(m)] = patchedMnemonic(t.mnemonic[static_cast<size_t>(m)], text);
  t.compiledPPG[static_cast<size_t>(m)] = text;
  updateCommand.push_back(text);
}

// The checks every update begins with; the variable, or none after a
// reported error.
TVariable* TnmrPPG::beginUpdate(const std::string& variableName) {
  erra = false;
  Messages.clear();
  // A refused update must leave nothing that could be sent by mistake.
  updateCommand.clear();
  if (!compiled) {
    updateError("Pulse program has not been compiled yet.");
    return nullptr;
  }
  TVariable* v = Variables.find(variableName);
  if (!v) {
    updateError("Cannot find the variable " + variableName + ".");
    return nullptr;
  }
  return usesFitType(*v) ? v : nullptr;
}

// Every use must be one that the patch of the variable's type rewrites:
// a count field for durations and counts, a gate word for the others. The
// compiler records no other, so this only keeps a table that does from
// being reported as updated while a line keeps its old value.
bool TnmrPPG::usesFitType(const TVariable& v) {
  const bool gateValue = v.typeOfVar == TType::ampVariable || v.typeOfVar == TType::phaseVariable ||
                         v.typeOfVar == TType::intVariable || v.typeOfVar == TType::freqVariable;
  for (int c = 1; c <= FNOfChannels; ++c)
    for (int m = 0; m < v.Count(c - 1); ++m)
      if ((v.gateIndex(c - 1, m) >= 0) != gateValue)
        return updateError("The variable " + v.Name + " cannot be changed at run time where line " +
                           std::to_string(v.whereIs(c - 1, m)) + " of channel " + std::to_string(c) +
                           " uses it; compile the program again.");
  return true;
}

void TnmrPPG::updateVariable(const std::string& variableName, double num, TUnitOfTime uni) {
  TVariable* v = beginUpdate(variableName);
  if (!v) return;
  if (v->typeOfVar != TType::TimeVariable)
    return (void)updateError(
        "updateVariable(variableName:string; num:double; uni:TUnitOfTime) is valid only for time variables.");
  if (variableName == "DW")
    dwPatch(*v, num, uni);
  else
    timePatch(*v, num, uni);
  if (!erra) Messages.push_back(v->Name + " has been modified to " + formatNumber(v->Numeric) + v->unitOfTimeString + ".");
}

void TnmrPPG::updateVariable(const std::string& variableName, double num) {
  TVariable* v = beginUpdate(variableName);
  if (!v) return;
  switch (v->typeOfVar) {
    case TType::TimeVariable:
      if (variableName == "DW")
        dwPatch(*v, num, TUnitOfTime::microSeconds);
      else
        timePatch(*v, num, TUnitOfTime::microSeconds);
      break;
    case TType::LoopVariable:
    case TType::NAVariable: countPatch(*v, roundHalfEven(num)); break;
    case TType::intVariable: integerPatch(*v, roundHalfEven(num)); break;
    case TType::ampVariable:
    case TType::phaseVariable: gatePatch(*v, num, false); break;
    case TType::freqVariable: frequencyPatch(*v, num); break;
  }
  if (erra) return;
  std::string unit = v->typeOfVar == TType::TimeVariable ? v->unitOfTimeString : "";
  Messages.push_back(v->Name + " has been modified to " + formatNumber(v->Numeric) + unit + ".");
}

// The checks a new duration of `counts` clock periods must pass on every
// line that carries the variable; false (with the message) before anything
// has changed.
bool TnmrPPG::durationFits(const TVariable& v, double counts) {
  if (counts - 4 < 0) return updateError(errorText(27));
  // The update names no line of the source: it reports the text alone.
  if (counts > kLongestCounts) return updateError(errorText(28));
  for (int c = 1; c <= FNOfChannels; ++c) {
    const TChannelTable& t = table(c);
    for (int m = 0; m < v.Count(c - 1); ++m) {
      int line = v.whereIs(c - 1, m);
      // A frequency setting takes at least 50 counts, as when it is compiled:
      // four strobed writes of 10 counts and a last line long enough to end it.
      if (line >= 0 && line < t.size() && t.NOfLinesPerCommand[static_cast<size_t>(line)] == "5" && counts < 50)
        return updateError(errorText(400));
      const TShapedPulse* shape = shapePlayedAt(c, line);
      if (shape && shape->Count() && counts / shape->Count() > 0xFFFF)
        return updateError("Out of range (the shaped pulse " + shape->Name() +
                           " may last at most 65535 clock counts per step).");
    }
  }
  return true;
}

// Gives every line of channel c that carries the variable as a duration the
// new length, appending the lines to updateCommand.
void TnmrPPG::patchDurationUses(const TVariable& v, int c, std::uint64_t counts) {
  const TChannelTable& t = table(c);
  for (int m = 0; m < v.Count(c - 1); ++m) {
    int line = v.whereIs(c - 1, m);
    if (line < 0 || line >= t.size()) continue;
    if (t.NOfLinesPerCommand[static_cast<size_t>(line)] == "5") {
      // The first four lines of a frequency setting keep their 10 counts;
      // the fifth takes the rest.
      int last = line + 4;
      if (last < t.size())
        storeLine(c, last, withCountField(t.compiledPPG[static_cast<size_t>(last)], countFieldOfCounts(counts - 40)));
      continue;
    }
    // A shaped pulse steps through its shape in the new duration: its
    // update-count line, right before the OUT line, follows.
    if (TShapedPulse* shape = shapePlayedAt(c, line); shape && shape->Count()) {
      shape->updateCount = static_cast<std::uint16_t>(counts / shape->Count());
      storeLine(c, line - 1,
                withCountField(t.compiledPPG[static_cast<size_t>(line - 1)], "000000" + hexField(shape->updateCount, 4)));
    }
    storeLine(c, line, withCountField(t.compiledPPG[static_cast<size_t>(line)], countFieldOfCounts(counts)));
  }
}

void TnmrPPG::timePatch(TVariable& v, double x, TUnitOfTime u) {
  const double factor = unitFactor(u);
  const double f = x * factor;
  if (!(f >= v.Min() && f <= v.Max())) return (void)updateError("Out of range for variable " + v.Name + ".");
  // The new duration becomes whole clock periods by the compile's rule, so
  // the line gets the counts a compile of the value would give it.
  const TWholePart counts = countsOf(scaledByPowerOfTen(decimalOfDouble(x), unitPowerOfTen(u)));
  if (counts.beyond) return (void)updateError(errorText(28));
  const double N = static_cast<double>(counts.whole);
  const double h = N / CLK;
  // Every check comes before the first change, so a refused value leaves the
  // variable, the tables and the instrument in agreement.
  if (!durationFits(v, N)) return;
  v.Value = h;
  v.setShownTime(h / factor, u);
  v.exactValue.reset();
  v.updated = true;

  updateCommand.clear();
  for (int c = 1; c <= FNOfChannels; ++c) {
    updateCommand.push_back("CH" + std::to_string(c));
    patchDurationUses(v, c, counts.whole);
  }
  updateCommand.push_back("CH1");
}

void TnmrPPG::dwPatch(TVariable& v, double x, TUnitOfTime u) {
  const double factor = unitFactor(u);
  const double f = x * factor;
  if (!(f >= v.Min() && f <= v.Max())) return (void)updateError("Out of range for variable " + v.Name + ".");
  if (!(f >= 0.025 && f <= 1000)) return (void)updateError("Out of range for DW (25ns to 1 ms).");
  // The receiver's dwell time moves in steps of 25 ns.
  const std::uint64_t steps = dwellStepsOf(scaledByPowerOfTen(decimalOfDouble(x), unitPowerOfTen(u)));
  const double h = static_cast<double>(steps) / 40;
  const TDecimal exactUs = scaledByPowerOfTen(product(decimalOfInteger(steps), decimalOfInteger(25)), -3);
  // A program may also wait for DW itself (delay(DW)): those lines take the
  // new dwell time like any other duration, so they are checked first.
  const TWholePart counts = countsOf(exactUs);
  const double N = static_cast<double>(counts.whole);
  bool usedAsDuration = false;
  for (int c = 1; c <= FNOfChannels; ++c) usedAsDuration = usedAsDuration || v.Count(c - 1) > 0;
  if (usedAsDuration && !durationFits(v, counts.beyond ? kLongestCounts + 1 : N)) return;
  v.Value = h;
  v.setShownTime(h / factor, u);
  v.exactValue = exactUs;
  v.updated = true;
  auxParams.setDW(h);
  acqTimePatch([&](int c) { patchDurationUses(v, c, counts.whole); });
}

// The ACQTIME variable follows DW x AL, and so do the lines that carry it;
// `more`(c) adds the lines of channel c that the changed DW or AL carries
// itself.
void TnmrPPG::acqTimePatch(const std::function<void(int)>& more) {
  TVariable* acq = Variables.find("ACQTIME");
  updateCommand.clear();
  if (acq) {
    acq->Value = auxParams.ACQTIME();
    acq->Numeric = auxParams.ACQTIME() / 1000;
    acq->unitOfTime = TUnitOfTime::milliSeconds;
    acq->unitOfTimeString = "m";
    acq->exactValue = acqTimeExact();
  }
  // Whole clock periods by the compile's rule.
  const std::string field = countFieldOfCounts(countsOf(acqTimeExact()).whole);
  for (int c = 1; c <= FNOfChannels; ++c) {
    updateCommand.push_back("CH" + std::to_string(c));
    if (acq) {
      const TChannelTable& t = table(c);
      for (int m = 0; m < acq->Count(c - 1); ++m) {
        int line = acq->whereIs(c - 1, m);
        if (line >= 0 && line < t.size())
          storeLine(c, line, withCountField(t.compiledPPG[static_cast<size_t>(line)], field));
      }
    }
    if (more) more(c);
  }
  updateCommand.push_back("CH1");
}

void TnmrPPG::countPatch(TVariable& v, double a) {
  if (!(a >= v.Min() && a <= v.Max())) return (void)updateError("Out of Range for loop variable.");
  v.Value = v.Numeric = a;
  v.updated = true;
  const std::string field = hexField(static_cast<std::uint32_t>(a), 10);
  updateCommand.clear();
  for (int c = 1; c <= FNOfChannels; ++c) {
    updateCommand.push_back("CH" + std::to_string(c));
    const TChannelTable& t = table(c);
    for (int m = 0; m < v.Count(c - 1); ++m) {
      int line = v.whereIs(c - 1, m);
      if (line >= 0 && line < t.size())
        storeLine(c, line, withCountField(t.compiledPPG[static_cast<size_t>(line)], field));
    }
  }
  updateCommand.push_back("CH1");
  updateCommand.push_back("");
}

void TnmrPPG::integerPatch(TVariable& v, double a) {
  if (v.Name == "AL") {
    // The limits of the declaration, with its messages: the receiver
    // refuses a length of one point.
    if (!(a >= 2)) return (void)updateError(errorText(123));
    if (!(a <= 32768)) return (void)updateError(errorText(124));
    v.Value = v.Numeric = a;
    v.updated = true;
    auxParams.setAL(a);
    // AL may also be the value of an integer gate: those words follow.
    acqTimePatch([&](int c) {
      patchGateWordsOn(v, c, 0, [&](const TGateControlWord& gate, std::int8_t, int) {
        return gate.output(static_cast<std::int32_t>(a));
      });
    });
    return;
  }
  if (!(a >= v.Min() && a <= v.Max())) return (void)updateError("Out of Range.");
  v.Value = v.Numeric = a;
  v.updated = true;
  gatePatch(v, a, true);
}

// Rewrites the words of every line of channel c that carries the variable
// in a gate's control word: the gate's own lines are cleared and
// `wordOf`(gate, use's profile, k) is raised on the k-th line of the use (k
// from 0), for `lines` lines (0: as many as the line group of the use holds).
void TnmrPPG::patchGateWordsOn(const TVariable& v, int c, int lines, const TWordOf& wordOf) {
  const TChannelTable& t = table(c);
  for (int m = 0; m < v.Count(c - 1); ++m) {
    int line = v.whereIs(c - 1, m);
    int g = v.gateIndex(c - 1, m);
    if (line < 0 || line >= t.size() || g < 0 || g >= gates.Count()) continue;
    const TGateControlWord& gate = *gates.gate[static_cast<size_t>(g)];
    const std::int8_t ps = v.psAD9858(c - 1, m);
    int group = lines > 0 ? lines : static_cast<int>(parseInteger(t.NOfLinesPerCommand[static_cast<size_t>(line)]).value_or(1));
    for (int k = 0; k < group && line + k < t.size(); ++k) {
      const std::string& text = t.compiledPPG[static_cast<size_t>(line + k)];
      TlineBitsSet set = (lineSetOfLine(text) & ~gate.assignedLines()) | wordOf(gate, ps, k);
      storeLine(c, line + k, withWords(text, set));
    }
  }
}

// The same on every channel that has a use, each behind its selector.
void TnmrPPG::patchGateWords(const TVariable& v, int lines, const TWordOf& wordOf) {
  updateCommand.clear();
  for (int c = 1; c <= FNOfChannels; ++c) {
    if (v.Count(c - 1) == 0) continue;
    updateCommand.push_back("CH" + std::to_string(c));
    patchGateWordsOn(v, c, lines, wordOf);
  }
  updateCommand.push_back("");
}

void TnmrPPG::gatePatch(TVariable& v, double value, bool asInteger) {
  if (v.typeOfVar == TType::ampVariable) {
    if (!(value >= v.Min() && value <= v.Max())) return (void)updateError("Out of Range.");
  }
  if (!asInteger) {
    v.Value = v.Numeric = value;
    v.updated = true;
  }
  patchGateWords(v, 0, [&](const TGateControlWord& gate, std::int8_t, int) {
    if (asInteger) return gate.output(static_cast<std::int32_t>(value));
    return gate.output(static_cast<float>(v.typeOfVar == TType::phaseVariable ? degreesWithinTurn(value) : value));
  });
}

void TnmrPPG::frequencyPatch(TVariable& v, double x) {
  // A profile adds the gate's offset and takes no frequency below zero, as
  // when it is compiled; the single-tone register (-1) takes any.
  for (int c = 1; c <= FNOfChannels; ++c)
    for (int m = 0; m < v.Count(c - 1); ++m)
      if (v.psAD9858(c - 1, m) != -1 && !(x >= 0)) return (void)updateError(errorText(113));
  v.Value = v.Numeric = x;
  v.updated = true;
  // A frequency setting is the five-line group of the AD9858's steps.
  patchGateWords(v, 5, [&](const TGateControlWord& gate, std::int8_t ps, int k) {
    double hz = ps == -1 ? x * 1e6 : (x + gate.Offset) * 1e6;
    return gate.output(ps, hz, k + 1);
  });
}

}  // namespace mirvale
