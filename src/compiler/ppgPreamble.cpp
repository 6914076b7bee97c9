// The preamble: gate file, clock, variable declarations, acquisition
// parameters, phase lists and shapes, and the defaults applied at START.
#include <cmath>
#include <functional>
#include <map>

#include "common/numberText.h"
#include "common/textFile.h"
#include "compiler/ppgCompiler.h"

namespace mirvale {

// The finite test is needed because floor of an infinity equals itself and would otherwise count
// as whole.
static bool isWhole(double v) { return std::isfinite(v) && std::floor(v) == v; }

// Reads declarations one at a time until START and hands each to its cmd method, which reads on
// from the character where the keyword reader stopped. A method signals failure through erra,
// which is tested at the top of each turn and once more after the loop. Declarations may be left
// out, so the defaults are filled in only after START, when it is known what the program gave.
void TnmrPPG::compilePreamble() {
  Yes_Loop = false;
  lp[1] = lp[2] = false;
  erra = false;
  currentCH = 0;
  EndOfFile = false;
  imported = false;
  nextLine();
  bool started = false;
  while (!started) {
    // START is the only regular way out of the loop, so a program that ends before it is reported
    // here.
    if (EndOfFile) {
      reportError(41);
      return;
    }
    if (erra) return;
    // Stray semicolons between declarations are skipped like blanks, so an empty declaration does
    // no harm.
    if (ch == ' ' || ch == ';') {
      nextChar();
      continue;
    }
    // A comment reaches to the end of its line; no closing brace is looked for.
    if (ch == '{') {
      nextLine();
      continue;
    }
    // These are the characters readWord(true) accepts. With any other character it would have no
    // word to read, so that character is reported itself.
    if (!(ch == '.' || ch == '_' || isLetter())) {
      err_str = currentCharText();
      reportError(6);
      return;
    }
    // Position and line are taken before the keyword is read, because reading can move on to the
    // next line. An unknown word and the errors reported through reportStatementError then still
    // name the line where the declaration began.
    TPosition wordStart = position();
    FStatementStart = wordStart;
    int declarationLine = lnum - 1;
    int serial = FLineSerial;
    std::string word = readWord(true);
    // An unchanged serial means no new line was fetched while the keyword was read; cmdStart needs
    // this to know whether lb still holds the START line.
    bool sameLine = serial == FLineSerial;
    if (word == "USES") cmdUses();
    else if (word == "CLK") cmdClk();
    else if (word == "TIME" || word == "LOOP" || word == "AMP" || word == "INT" || word == "PHASE" || word == "FREQ")
      cmdDeclaration(word, declarationLine);
    else if (word == "AUX") cmdAux(declarationLine);
    else if (word == "START") {
      cmdStart(sameLine);
      started = true;
    } else if (word == "PHASELIST" || word == "AMPSHAPE" || word == "PHASESHAPE" || word == "APSHAPE")
      cmdTableDeclaration(word);
    else if (word == "ACQPHASE") cmdAcqPhase();
    else {
      err_str = word;
      reportErrorAt(66, wordStart);
    }
  }
  // cmdStart can fail too, and the loop ends after it without another test of erra.
  if (erra) return;
  applyDefaults();
}

// "=", then the text up to ";" without blanks and tabs; the ";" is consumed.
// Reports `noEquals` or `noSemicolon` when either is missing.
bool TnmrPPG::readAssignedText(int noEquals, int noSemicolon, std::string& text) {
  skipBlanks();
  if (ch != '=' || EndOfFile) {
    reportError(noEquals);
    return false;
  }
  nextChar();
  text = readUpTo(";");
  // readUpTo also returns at the end of the text, so EndOfFile tells a missing ";" from a found
  // one.
  if (EndOfFile) {
    reportError(noSemicolon);
    return false;
  }
  nextChar();
  return true;
}

// Loads the gate definitions, once per program. PHASELIST and ACQPHASE look up their gates in this
// list, so USES has to come before them.
void TnmrPPG::cmdUses() {
  if (pathDefined) {
    reportError(142);
    return;
  }
  std::string name;
  if (!readAssignedText(140, 141, name)) return;
  // A single text in memoryFiles switches the disk off altogether: a gate file missing from the
  // map ends in error 101 even if a file of that name exists on disk.
  const bool fromMemory = !memoryFiles.empty();
  std::string full = fromMemory ? name : resolveSourceFile(name);
  // The two parts are joined again below without a separator, so the directory part has to keep
  // its trailing one.
  gateDefFileDir = directoryOf(full);
  gateDefFileName = fileNameOf(full);
  pathDefined = true;
  bool read = false;
  if (!fromMemory) {
    read = gates.readFromFile(gateDefFileDir + gateDefFileName);
  } else if (const std::optional<std::string> text = memoryFile(name)) {
    read = gates.readFromText(*text, full);
  } else {
    gates.messages.push_back("Gate definition file \"" + full + "\" is not found.");
  }
  if (!read) {
    Messages = gates.messages;
    err_str = gateDefFileName;
    reportStatementError(101);
    return;
  }
  // Stops at the first gate whose name is also a reserved word, and puts that name in the report.
  for (const auto& g : gates.gate)
    for (const auto& w : reservedWords)
      if (g->name == w) {
        err_str = g->name;
        reportStatementError(130);
        return;
      }
  // This replaces whatever info held; applyDefaults later appends its ACQTIME line.
  info = gates.info;
}

void TnmrPPG::cmdClk() {
  std::string text;
  if (!readAssignedText(143, 144, text)) return;
  auto value = parseNumber(text);
  if (!value) {
    reportStatementError(145);
    return;
  }
  // Every duration is divided into clock periods: a clock that is not a
  // positive frequency cannot time anything.
  if (!(*value > 0)) {
    // The test is written as "not greater than zero" so that a value that is not a number is
    // refused along with zero and negative ones.
    reportStatementError(146);
    return;
  }
  CLK = *value;
  // The decimal as written is kept beside the double so that clock counts can be worked out
  // without binary rounding. The double it gave is stored too, which lets a CLK set to something
  // else later be told from the written one.
  FClkWritten = decimalOfText(text);
  FClkWrittenValue = CLK;
}

// The caption in parentheses after a value, as written (letter case kept).
std::string TnmrPPG::readCaption(bool& present) {
  // Leaves the reader on the closing ")", which endOfDeclaration steps over. The flag tells empty
  // parentheses from no caption at all: "()" gives an empty caption with present set, so the
  // caller does not put its default text there.
  skipBlanks();
  present = false;
  std::string caption;
  if (ch != '(' || EndOfFile) return caption;
  present = true;
  nextChar();
  while (!EndOfFile && ch != ')') {
    caption.push_back(rawChar());
    nextChar();
  }
  if (EndOfFile) {
    err_str = ")";
    reportError(0);
  }
  return caption;
}

// After a declaration's value and caption only blanks and comments may
// stand before its ";": anything else means the value did not read whole,
// or a missing ";" would let the declaration swallow the next one.
bool TnmrPPG::endOfDeclaration(bool afterCaption) {
  // The ";" is only checked here, not taken; the caller steps past it once the declaration has
  // been stored.
  if (afterCaption && !EndOfFile) nextChar();
  skipBlanks();
  if (ch == ';' && !EndOfFile) return true;
  err_str = ";";
  reportStatementError(0);
  return false;
}

// Reads name, value, caption and ";" first, and checks and stores the variable only when the whole
// declaration has been read. The name is taken without blanks, so "D 1" declares D1.
void TnmrPPG::cmdDeclaration(const std::string& word, int declarationLine) {
  const std::string name = readUpTo("=");
  if (!expectChar('=')) return;
  nextChar();
  const bool isTime = word == "TIME";
  TTimeValue time;
  double value = 0;
  TVariable::TSourceSpan span;
  // The span opens right after "=" and is closed before the caption is read, so it covers the
  // value text alone.
  beginValueSpan(span);
  if (isTime) {
    time = readTime();
    value = time.us;
  } else {
    value = readValue();
  }
  if (erra) return;
  endValueSpan(span);
  bool hasCaption = false;
  std::string caption = readCaption(hasCaption);
  if (erra) return;
  if (!hasCaption) caption = isTime ? "No caption" : "";
  if (!endOfDeclaration(hasCaption)) return;

  // Set once for all the reports below, which name the variable.
  err_str = name;
  bool reserved = false;
  for (const auto& w : reservedWords)
    if (w == name) reserved = true;
  TType type = TType::TimeVariable;
  if (word == "TIME") {
    if (reserved) return reportError(131);
    if (Variables.defined(name)) return reportError(4);
    Variables.add(name, type);
    // The limits are in microseconds: 25 ns up to 10,000 s, both included.
    if (value < 0.025 || value > 1e10) return reportError(74);
  } else if (word == "LOOP") {
    type = TType::LoopVariable;
    // Tested before the range, so 2.5 is reported as not whole, while 0 passes here and fails the
    // range of 1 to 65535.
    if (!isWhole(value)) return reportError(1);
    if (reserved) return reportError(132);
    if (Variables.defined(name)) return reportError(4);
    Variables.add(name, type);
    if (value < 1 || value > 65535) return reportError(72);
  } else if (word == "AMP") {
    type = TType::ampVariable;
    if (reserved) return reportError(132);
    if (Variables.defined(name)) return reportError(4);
    Variables.add(name, type);
    if (value < 0 || value > 100) return reportError(70);
  } else if (word == "INT") {
    type = TType::intVariable;
    if (reserved) return reportError(132);
    if (!isWhole(value)) return reportError(1);
    if (Variables.defined(name)) return reportError(4);
    Variables.add(name, type);
    // The range is symmetric: -2147483647 is accepted and -2147483648 is not.
    if (value < -2147483647.0 || value > 2147483647.0) return reportError(71);
  } else {
    // Only PHASE and FREQ get this far, as compilePreamble passes no other words. Neither has a
    // range check here.
    type = word == "PHASE" ? TType::phaseVariable : TType::freqVariable;
    if (reserved) return reportError(132);
    if (Variables.defined(name)) return reportError(4);
    Variables.add(name, type);
  }
  TVariable& v = *Variables.find(name);
  v.Value = value;
  if (isTime) {
    // Value is in microseconds while the shown number keeps the unit of the source: 1.5 ms is
    // stored as 1500 and shown as 1.5 ms. The exact decimal goes along so that later clock counts
    // do not depend on the double.
    v.setShownTime(time.numeric, time.unit);
    v.exactValue = time.exactUs;
  } else {
    v.Numeric = value;
  }
  v.Caption = caption;
  v.declarationPosition = declarationLine;
  v.valueSpan = span;
  if (ch == ';' && !EndOfFile) nextChar();
}

// Sets the acquisition parameters in auxParams and mirrors each one as a variable. The branches
// return on a bad value, so finish runs only for an accepted one.
void TnmrPPG::cmdAux(int declarationLine) {
  const std::string name = readUpTo("=");
  if (!expectChar('=')) return;
  nextChar();
  TTimeValue time;
  double value = 0;
  TVariable* v = nullptr;
  TVariable::TSourceSpan span;
  beginValueSpan(span);
  // Common end of the branches. It captures v by reference and so sees the variable the branch
  // created. A caption in the source is read over but not stored, since these variables carry
  // fixed captions.
  auto finish = [&]() {
    endValueSpan(span);
    bool hasCaption = false;
    readCaption(hasCaption);
    if (erra || !endOfDeclaration(hasCaption)) return;
    if (v) {
      v->declarationPosition = declarationLine;
      v->valueSpan = span;
    }
    if (ch == ';' && !EndOfFile) nextChar();
  };
  if (name == "PD") {
    time = readTime();
    if (erra) return;
    // The upper limit is 1e10 µs, which is 10,000 s.
    if (time.us > 10000000000.0) return reportError(122);
    auxParams.PD = time.us;
    auxParams.definePD = true;
    v = &Variables.add("PD", TType::TimeVariable);
    v->Value = time.us;
    v->setShownTime(time.numeric, time.unit);
    v->exactValue = time.exactUs;
    v->Caption = "Pulse Delay";
  } else if (name == "AL") {
    value = readValue();
    if (erra) return;
    if (!isWhole(value)) return reportError(125);
    if (value < 2) return reportError(123);
    if (value > 32768) return reportError(124);
    auxParams.setAL(value);
    auxParams.defineAL = true;
    v = &Variables.add("AL", TType::intVariable);
    // Read back from auxParams, so the variable shows the length really in use.
    v->Value = v->Numeric = auxParams.AL();
    v->Caption = "Acquisition Length";
  } else if (name == "NA") {
    value = readValue();
    if (erra) return;
    if (!isWhole(value)) return reportError(126);
    auxParams.defineNA = true;
    // Added before the range check because the limits are asked from the variable itself.
    v = &Variables.add("NA", TType::NAVariable);
    if (value < v->Min() || value > v->Max()) return reportError(127);
    auxParams.NA = static_cast<std::uint32_t>(value);
    v->Value = v->Numeric = auxParams.NA;
    v->Caption = "Number of Accum";
  } else if (name == "DW") {
    time = readTime();
    if (erra) return;
    // The limits apply to the time as written, before rounding. Within them the nearest step count
    // lies between 1 and 40000.
    if (time.us < 0.025) return reportError(128);
    if (time.us > 1000) return reportError(129);
    // The receiver samples in whole steps of 25 ns: the program runs with
    // the step nearest to the dwell time written, and its acquisition time
    // is that of the receiver.
    const std::uint64_t steps = dwellStepsOf(time.exactUs);
    // There are 40 steps of 25 ns in a microsecond. A written 0.11 µs is 4.4 steps, becomes 4, and
    // runs as 0.1 µs with a warning.
    const double dwUs = static_cast<double>(steps) / 40;
    auxParams.setDW(dwUs);
    auxParams.defineDW = true;
    v = &Variables.add("DW", TType::TimeVariable);
    v->Value = auxParams.DW();
    // Steps times 25 gives whole nanoseconds, and moving the point three places makes them
    // microseconds without loss: 5 steps give 125, then 0.125.
    v->exactValue = scaledByPowerOfTen(product(decimalOfInteger(steps), decimalOfInteger(25)), -3);
    // Compared as decimals, so a dwell time that is a whole number of steps is not taken for a
    // rounded one through binary error.
    if (*v->exactValue == time.exactUs) {
      v->setShownTime(time.numeric, time.unit);
    } else {
      // Converts the rounded time back to the unit the program used, so the variable is still
      // shown in that unit.
      v->setShownTime(dwUs / unitFactor(time.unit), time.unit);
      Warnings.push_back(" [Warning] : Dwell time (" + formatNumber(time.us) + " us) has been rounded to " +
                         formatNumber(dwUs) + " us, a whole number of the receiver's 25 ns steps.");
    }
    v->Caption = "Dwell time";
  } else {
    err_str = name;
    return reportError(120);
  }
  finish();
}

// Scans the rest of the line in lb directly, without moving the reader.
void TnmrPPG::cmdStart(bool sameLine) {
  // Only blanks, tabs and a comment may follow on the start line; the word
  // reader may already have moved to the next line.
  if (EndOfFile || !sameLine) return;
  for (size_t i = static_cast<size_t>(cnum - 1); i < lb.size(); ++i) {
    char c = lb[i];
    if (c == ' ' || c == '\t') continue;
    if (c == '{') return;
    reportError(50);
    return;
  }
}

void TnmrPPG::cmdTableDeclaration(const std::string& word) {
  std::string text;
  if (!readUpToClose(text)) {
    err_str = ")";
    reportError(0);
    return;
  }
  // readUpToClose stops before the ")", but the list parsers get the text with its closing
  // bracket.
  text.push_back(')');
  nextChar();
  skipBlanks();
  if (ch != ';' || EndOfFile) {
    err_str = ";";
    reportError(0);
  } else {
    nextChar();
  }

  if (word == "PHASELIST") {
    if (phListArray.Add(text) != 0) {
      err_str = phListArray.msg;
      reportStatementError(35);
      return;
    }
    // Relies on Add having put the new list at the end.
    const TPhaseList& list = *phListArray.phaseList.back();
    // The selector gate is found by a name built from the channel, for example F1PHASELIST for
    // channel 1.
    std::string selector = "F" + std::to_string(list.Channel()) + "PHASELIST";
    int sel = gates.index(selector);
    if (sel < 0) {
      err_str = selector;
      reportStatementError(36);
      return;
    }
    TKindOfGate kind = gates.gate[static_cast<size_t>(sel)]->Kind();
    if (kind != TKindOfGate::logic_vector && kind != TKindOfGate::integer) {
      // The selector carries the list number, so it needs an integer word.
      err_str = selector;
      reportStatementError(45);
      return;
    }
    // Cleared first so that a message found after a failed add belongs to this add.
    gates.messages.clear();
    // The list itself becomes a gate under its own name, with its order number as value, and then
    // gets the channel of the list.
    if (!gates.add(list.Name(), "PHASELIST", list.Order())) {
      err_str = gates.messages.empty() ? list.Name() : gates.messages.back();
      reportStatementError(35);
      return;
    }
    gates.gate.back()->Setchannel(list.Channel());
    return;
  }

  // The last case stands for APSHAPE, the only other word that reaches this point.
  TKindOfShape kos = word == "AMPSHAPE" ? TKindOfShape::shAmplitude
                     : word == "PHASESHAPE" ? TKindOfShape::shPhase
                                            : TKindOfShape::shAP;
  if (shapedPulseArray.Add(text, kos) != 0) {
    err_str = shapedPulseArray.msg;
    reportStatementError(80);
    return;
  }
  const TShapedPulse& shape = *shapedPulseArray.Shape.back();
  gates.messages.clear();
  // A shape is entered as a gate in the same way as a phase list, with the declaring keyword as
  // its kind, but no selector gate is looked up for it here.
  if (!gates.add(shape.Name(), word, shape.Order())) {
    err_str = gates.messages.empty() ? shape.Name() : gates.messages.back();
    reportStatementError(80);
    return;
  }
  gates.gate.back()->Setchannel(shape.Channel());
}

void TnmrPPG::cmdAcqPhase() {
  std::string text;
  if (!readAssignedText(39, 40, text)) return;
  // readAssignedText has consumed the ";", so it is put back for the list parser.
  text.push_back(';');
  if (acqPhaseList.ReadFromString(text) != 0) {
    err_str = acqPhaseList.msg;
    reportStatementError(38);
    return;
  }
  int acq = gates.index("ACQ_PHASE");
  if (acq < 0) {
    err_str = "ACQ_PHASE";
    reportStatementError(44);
    return;
  }
  TKindOfGate kind = gates.gate[static_cast<size_t>(acq)]->Kind();
  if (kind != TKindOfGate::logic_vector && kind != TKindOfGate::integer) {
    // The gate carries the receiver phase code 0-3; any other kind of word
    // would put 0 (+x) on every scan.
    err_str = "ACQ_PHASE";
    reportStatementError(45);
    return;
  }
  // Set only when list and gate have both passed; otherwise applyDefaults would leave out its
  // warning about the +x phase.
  acqPhaseDefined = true;
}

void TnmrPPG::applyDefaults() {
  if (!acqPhaseDefined)
    Warnings.push_back(
        " [Warning] : Acquisition phase is not explicitly specified in the current pulse program, and accordingly it "
        "has been fixed to +x.");
  // An acquisition parameter the program leaves out: its variable, with the
  // warning that tells the value it was given.
  const auto byDefault = [this](const char* name, TType type, double value, const char* caption,
                                const char* warning) -> TVariable& {
    Warnings.push_back(warning);
    TVariable& v = Variables.add(name, type);
    v.Value = v.Numeric = value;
    v.Caption = caption;
    return v;
  };
  if (!auxParams.definePD) {
    TVariable& v = byDefault("PD", TType::TimeVariable, 1000000, "Pulse Delay",
                             " [Warning] : Pulse delay (PD) is not explicitly specified, and accrodingly PD has been "
                             "set to the default value of 1 s.");
    // Replaces the shown number byDefault has just set, so 1000000 µs appears as 1 s; Value stays
    // in microseconds.
    v.setShownTime(1, TUnitOfTime::Seconds);
    v.exactValue = decimalOfInteger(1000000);
    auxParams.PD = 1000000;
  }
  if (!auxParams.defineNA) {
    byDefault("NA", TType::NAVariable, 1, "Number of Accum",
              " [Warning] : Number of acquisition (NA) is not explicitly specified, and accrodingly NA has been set "
              "to the default value of 1.");
    auxParams.NA = 1;
  }
  if (!auxParams.defineAL) {
    byDefault("AL", TType::intVariable, 1024, "Acquisition Length",
              " [Warning] : Acquisition length (AL) is not explicitly specified, and accordingly AL has been set to "
              "the default value of 1024.");
    auxParams.setAL(1024);
  }
  if (!auxParams.defineDW) {
    TVariable& v = byDefault("DW", TType::TimeVariable, 10, "Dwell time",
                             " [Warning] : Dwell time (DW) is not explicitly specified, and accordingly DW has been "
                             "set to the default value of 10 us.");
    v.setShownTime(10, TUnitOfTime::microSeconds);
    v.exactValue = decimalOfInteger(10);
    auxParams.setDW(10);
  }
  // Has to come after the AL and DW defaults, as it is their product: 1024 points of 10 µs give
  // 10240 µs, shown as 10.24 ms. AUX cannot set it, since cmdAux rejects the name with error 120.
  TVariable& t = Variables.add("ACQTIME", TType::TimeVariable);
  t.Value = auxParams.ACQTIME();
  t.setShownTime(auxParams.ACQTIME() / 1000, TUnitOfTime::milliSeconds);
  t.exactValue = acqTimeExact();
  t.Caption = "DW x AL";
  info.push_back(" [Info] : ACQTIME has automatically been set to " + formatNumber(auxParams.ACQTIME()) + " us (DW x AL)");
}

}  // namespace mirvale
