/*
 * Parses phase lists, acquisition phases and shaped pulses from text, and generates the pulse
 * statements that carry the phases and the hex records that carry the shape steps. Phase-list and
 * shape declarations share a path: readHead takes name and channel, nextValue hands over one value
 * at a time, and onlyBlanksFrom checks the tail. The new object joins its array after the whole
 * declaration is accepted, so a failed array Add leaves the array unchanged, with the reason in
 * `msg`. List orders and shape addresses derive from what the channel already holds, so they
 * depend on the order of declaration.
 */
#include "compiler/phaseLists.h"

#include <cmath>

#include "common/numberText.h"

namespace mirvale {

std::string phaseListLengthMessage() {
  return "Phase-list length exceeds the maximum value of " + std::to_string(kPhaseListCapacity) + ".";
}

static bool isBlank(char c) { return c == ' ' || c == '\t'; }
static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

namespace {

// Reads the common head NAME=(CHc; of phase-list and shape declarations.
struct THead {
  std::string name;
  int channel = 0;
  size_t pos = 0;  // first character after ";"
};

template <typename Exists>
bool readHead(const std::string& s, int nOfChannels, const char* leadingDigitMessage, Exists exists, THead& head,
              std::string& msg) {
  // For "p 1 = (ch2; x, y)" the name is P1, the channel 2, and pos lies just past the semicolon.
  // Blanks are dropped and letters upper-cased throughout, so "p 1" and "P1" are the same
  // identifier. head.name is filled before the later tests, so it can be set even when the result
  // is false.
  size_t eq = s.find('=');
  if (eq == std::string::npos) {
    msg = "\"=\" expected.";
    return false;
  }
  for (size_t i = 0; i < eq; ++i)
    if (!isBlank(s[i])) head.name.push_back(upper(s[i]));
  // The callers look in their own array alone, so a phase list and a shape with the same name do
  // not clash here.
  if (exists(head.name)) {
    msg = "Duplicate identifier (" + head.name + ").";
    return false;
  }
  if (!head.name.empty() && head.name[0] >= '0' && head.name[0] <= '9') {
    msg = leadingDigitMessage;
    return false;
  }
  size_t i = eq + 1;
  while (i < s.size() && isBlank(s[i])) ++i;
  // The last condition also refuses an opening bracket that is the final character of the text.
  if (i >= s.size() || s[i] != '(' || i + 1 >= s.size()) {
    msg = "\"(\" expected.";
    return false;
  }
  ++i;
  std::string ch;
  // Takes two characters besides blanks, so "C H 1" is read as channel 1.
  while (i < s.size() && ch.size() < 2) {
    if (!isBlank(s[i])) ch.push_back(upper(s[i]));
    ++i;
  }
  if (ch != "CH") {
    msg = "\"CH\" expected.";
    return false;
  }
  std::string digits;
  bool semicolon = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (isBlank(c)) continue;
    if (c == ';') {
      semicolon = true;
      ++i;
      break;
    }
    if (c < '0' || c > '9') {
      msg = "Channel No. expected.";
      return false;
    }
    digits.push_back(c);
  }
  if (!semicolon) {
    msg = "\";\" expected after channel identifier.";
    return false;
  }
  if (digits.empty()) {
    msg = "Channel No. expected.";
    return false;
  }
  // Any number above the channel count is refused; keep huge ones from
  // overflowing on the way.
  long long channel = 0;
  for (char d : digits) channel = channel > 100000 ? channel : channel * 10 + (d - '0');
  if (channel > nOfChannels) {
    msg = "The specified channel no. " + digits + " exceeds the number of available channels.";
    return false;
  }
  head.channel = static_cast<int>(channel);
  head.pos = i;
  return true;
}

// The next value of a list: the text up to "," or `last` (blanks dropped,
// upper-cased) and the delimiter; false at the end of the text.
bool nextValue(const std::string& s, size_t& pos, char last, std::string& value, char& delimiter) {
  // pos ends just past the delimiter, ready for the next call: "x, -y)" yields X with the comma,
  // then -Y with the bracket. The caller must stop at `last`, as a further call would read the
  // text behind it. When the text runs out, `delimiter` keeps its former value.
  value.clear();
  for (; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == ',' || c == last) {
      delimiter = c;
      ++pos;
      return true;
    }
    if (!isBlank(c)) value.push_back(upper(c));
  }
  return false;
}

// After the closing ")" only blanks may follow.
bool onlyBlanksFrom(const std::string& s, size_t pos, std::string& msg) {
  for (; pos < s.size(); ++pos)
    if (!isBlank(s[pos])) {
      msg = std::string("Invalid expression: ") + s[pos] + ".";
      return false;
    }
  return true;
}

}  // namespace

// Returns 0 when the phase is stored and -1, with the list unchanged, when it is full; the parser
// turns the -1 into its message.
int TPhaseList::Add(float r) {
  if (Phase.size() >= FMaxLength) return -1;
  Phase.push_back(r);
  return 0;
}

int TPhaseList::Delete(int k) {
  if (k < 0 || k >= Count()) return -1;
  Phase.erase(Phase.begin() + k);
  return 0;
}

int TPhaseListArray::index(const std::string& s) const {
  for (size_t i = 0; i < phaseList.size(); ++i)
    if (phaseList[i]->Name() == s) return static_cast<int>(i);
  return -1;
}

int TPhaseListArray::index(int ch, int order) const {
  for (size_t i = 0; i < phaseList.size(); ++i)
    if (phaseList[i]->Channel() == ch && phaseList[i]->Order() == order) return static_cast<int>(i);
  return -1;
}

// Add gives a new list this count plus one as its order, so the orders on a channel run 1, 2, 3 in
// sequence, which gen relies on when it looks them up.
int TPhaseListArray::NOfLists(int channel) const {
  int n = 0;
  for (const auto& p : phaseList)
    if (p->Channel() == channel) ++n;
  return n;
}

int TPhaseListArray::Add(const std::string& s) {
  msg.clear();
  THead head;
  if (!readHead(s, FNOfChannels, "Phase-list identifier must not start with a number.",
                [this](const std::string& n) { return index(n) >= 0; }, head, msg))
    return -1;
  int existing = NOfLists(head.channel);
  if (existing >= kMaxPhaseListsPerChannel) {
    msg = "Channel " + std::to_string(head.channel) + " has already had the maximum definabe phase lists.";
    return -1;
  }
  auto list = std::make_unique<TPhaseList>(head.name, static_cast<std::uint16_t>(head.channel),
                                           static_cast<std::uint16_t>(existing + 1));
  size_t pos = head.pos;
  std::string value;
  char delimiter = 0;
  while (true) {
    if (!nextValue(s, pos, ')', value, delimiter)) {
      msg = "\")\" expected.";
      return -1;
    }
    if (value.empty()) {
      msg = std::string("Phase value expected before ") + delimiter + ".";
      return -1;
    }
    float phase = 0;
    // The four axis names give 0, 90, 180 and 270 degrees. Numbers lose whole turns but keep their
    // sign: 450 is stored as 90 and -90 stays -90, which TphaseWord::output encodes just as it
    // does 270.
    if (value == "+X" || value == "X") phase = 0;
    else if (value == "+Y" || value == "Y") phase = 90;
    else if (value == "-X") phase = 180;
    else if (value == "-Y") phase = 270;
    else if (auto n = parseNumber(value)) phase = static_cast<float>(degreesWithinTurn(*n));
    else {
      msg = "Invalid phase value.";
      return -1;
    }
    if (list->Add(phase) != 0) {
      msg = phaseListLengthMessage();
      return -1;
    }
    if (delimiter == ')') break;
  }
  if (!onlyBlanksFrom(s, pos, msg)) return -1;
  phaseList.push_back(std::move(list));
  return 0;
}

// Rebuilds `source` from nothing: one PhaseCycle_Init statement, then for each list a pair with
// its length and a pair for each phase. The second statement of a pair repeats the settings with
// PhaseCommand added. One list of 4 phases gives 1 + 2 + 8 = 11 statements; a channel without
// lists gives none.
void TPhaseListArray::gen(int channel) {
  source.clear();
  if (NOfLists(channel) == 0) return;
  const std::string c = std::to_string(channel);
  const std::string F = "F" + c;
  source.push_back("pulse(1u; " + F + "PhaseCycle_Init)");
  for (int o = 1; o <= NOfLists(channel); ++o) {
    int k = index(channel, o);
    if (k < 0) continue;
    const TPhaseList& list = *phaseList[static_cast<size_t>(k)];
    const std::string sel = F + "PhaseList(" + std::to_string(o) + "), ";
    const std::string len = F + "PhaseListLength(" + std::to_string(list.Count()) + "))";
    source.push_back("pulse(1u; " + sel + F + "PhaseMode(2), " + len);
    source.push_back("pulse(1u; " + F + "PhaseCommand, " + sel + F + "PhaseMode(2), " + len);
    for (int i = 0; i < list.Count(); ++i) {
      const std::string phase = F + "Phase(" + formatNumber(list.Phase[static_cast<size_t>(i)]) + "))";
      // PhasePointer_Init goes with a list's first phase and TogglePhase with each later one. They
      // stand in the first statement of a pair alone, so a phase has one of them, once.
      const std::string first = i == 0 ? F + "PhasePointer_Init, " : F + "TogglePhase, ";
      source.push_back("pulse(1u; " + first + sel + F + "PhaseMode(1), " + phase);
      source.push_back("pulse(1u; " + F + "PhaseCommand, " + sel + F + "PhaseMode(1), " + phase);
    }
  }
}

int TAcqPhaseList::Add(std::uint16_t w) {
  if (Phase.size() >= FMaxLength) return -1;
  Phase.push_back(w);
  return 0;
}

// Ends at the semicolon and does not look at text behind it. "x, -y;" adds the codes 0 and 3;
// angles in degrees are refused. Codes are appended to what Phase already holds as they are read,
// so a failure part way leaves the earlier ones in place.
int TAcqPhaseList::ReadFromString(const std::string& s) {
  msg.clear();
  size_t pos = 0;
  std::string value;
  char delimiter = 0;
  while (true) {
    if (!nextValue(s, pos, ';', value, delimiter)) {
      msg = "\";\" expected.";
      return -1;
    }
    if (value.empty()) {
      msg = std::string("Acq Phase value expected before ") + delimiter + ".";
      return -1;
    }
    std::uint16_t code = 0;
    if (value == "+X" || value == "X") code = 0;
    else if (value == "+Y" || value == "Y") code = 1;
    else if (value == "-X") code = 2;
    else if (value == "-Y") code = 3;
    else {
      msg = "Invalid acquisition phase value (should be either X,Y,-X, or -Y).";
      return -1;
    }
    if (Add(code) != 0) {
      msg = phaseListLengthMessage();
      return -1;
    }
    if (delimiter == ';') return 0;
  }
}

// Follows the pattern of TPhaseListArray::gen for channel 1, but without a PhaseCycle_Init
// statement and with ACQ_PHASE_CS in place of the list selector. n phases give 2 + 2n statements,
// and an empty list gives none.
void TAcqPhaseList::gen() {
  source.clear();
  if (Phase.empty()) return;
  const std::string len = "F1PhaseListLength(" + std::to_string(Phase.size()) + "))";
  source.push_back("pulse(1u;                 ACQ_PHASE_CS, F1PhaseMode(2), " + len);
  source.push_back("pulse(1u; F1PhaseCommand, ACQ_PHASE_CS, F1PhaseMode(2), " + len);
  for (size_t i = 0; i < Phase.size(); ++i) {
    const std::string q = "ACQ_PHASE(" + std::to_string(Phase[i]) + "))";
    const std::string first = i == 0 ? "F1PhasePointer_Init, " : "F1TogglePhase, ";
    source.push_back("pulse(1u; " + first + "ACQ_PHASE_CS, F1PhaseMode(1), " + q);
    source.push_back("pulse(1u; F1PhaseCommand, ACQ_PHASE_CS, F1PhaseMode(1), " + q);
  }
}

// Step k is amp[k] together with phase[k], so the two arrays must grow and shrink together, here
// and in Delete; genBin reads both at one index.
void TShapedPulse::Add(float ra, float rp) {
  amp.push_back(ra);
  phase.push_back(rp);
}

int TShapedPulse::Delete(int k) {
  if (k < 0 || k >= Count()) return -1;
  amp.erase(amp.begin() + k);
  phase.erase(phase.begin() + k);
  return 0;
}

// Into 0..360 as repeated steps of 360 would bring it: from above the steps
// stop at 360 (720 encodes as 360 does, 1023), from below at 0. The
// remainder is exact, so this equals the steps without taking them; the
// parser applies it while a phase is still a double, so no angle is lost to
// single precision.
static double shapePhaseWithinTurn(double p) {
  // Examples: 450 gives 90, -90 gives 270, and -720 gives 0. Unlike degreesWithinTurn, the result
  // is not negative and 360 is kept.
  if (!std::isfinite(p)) return 0;
  if (p > 360) {
    double r = std::fmod(p, 360.0);
    return r == 0 ? 360.0 : r;
  }
  if (p < 0) {
    double r = std::fmod(p, 360.0);
    return r < 0 ? r + 360.0 : 0.0;
  }
  return p;
}

// Packs a step into 20 bits: phase in bits 10..19 and amplitude in bits 0..9 as two's complement.
// For amplitude 511 and phase 180, 180 x 1023 / 360 = 511.5 goes to the even 512, so the word is
// 0x801FF.
std::uint32_t shapeStepWord(float amplitude, float phaseDeg) {
  double a = roundHalfEven(static_cast<double>(amplitude));
  if (!(a >= -511)) a = -511;  // also catches NaN
  if (a > 511) a = 511;
  // The signed cast has to come first, since turning a negative double straight into an unsigned
  // integer is undefined. An amplitude of -1 becomes 0x3FF.
  auto ampField = static_cast<std::uint32_t>(static_cast<std::int32_t>(a)) & 0x3FFu;
  double p = shapePhaseWithinTurn(static_cast<double>(phaseDeg));
  auto phaseField = static_cast<std::uint32_t>(roundHalfEven(p * 1023.0 / 360.0)) & 0x3FFu;
  return (phaseField << 10) | ampField;
}

// Record k holds steps 5k to 5k+4 with the highest first, so step 5k lands in the last digits.
// Steps past the end become zero words: with 7 steps, record 1 has zeros for 9, 8 and 7, then
// steps 6 and 5. The leading "0" and five fields of five digits make 26 characters, cut into
// groups of 10, 8 and 8.
std::string TShapedPulse::genBin(int k) const {
  std::string text = "0";
  for (int step = 5 * k + 4; step >= 5 * k; --step) {
    std::uint32_t word = 0;
    if (step >= 0 && step < Count())
      word = shapeStepWord(amp[static_cast<size_t>(step)], phase[static_cast<size_t>(step)]);
    text += hexField(word, 5);
  }
  return text.substr(0, 10) + " " + text.substr(10, 8) + " " + text.substr(18, 8);
}

int TShapedPulseArray::index(const std::string& s) const {
  for (size_t i = 0; i < Shape.size(); ++i)
    if (Shape[i]->Name() == s) return static_cast<int>(i);
  return -1;
}

int TShapedPulseArray::index(int ch, int order) const {
  for (size_t i = 0; i < Shape.size(); ++i)
    if (Shape[i]->Channel() == ch && Shape[i]->Order() == order) return static_cast<int>(i);
  return -1;
}

int TShapedPulseArray::NOfLists(int channel) const {
  int n = 0;
  for (const auto& p : Shape)
    if (p->Channel() == channel) ++n;
  return n;
}

int TShapedPulseArray::Add(const std::string& s, TKindOfShape kos) {
  msg.clear();
  THead head;
  if (!readHead(s, FNOfChannels, "Shaped pulse identifier must not start with a number.",
                [this](const std::string& n) { return index(n) >= 0; }, head, msg))
    return -1;
  // Shapes of a channel lie one behind the other: after shapes of 100 and 50 steps the next starts
  // at address 150.
  int address = 0;
  for (const auto& p : Shape)
    if (p->Channel() == head.channel) address += p->Count();
  // Shape orders start at 0, whereas phase-list orders start at 1.
  auto shape = std::make_unique<TShapedPulse>(head.name, static_cast<std::uint16_t>(head.channel),
                                              static_cast<std::uint16_t>(NOfLists(head.channel)), kos);
  shape->address = static_cast<std::uint16_t>(address);
  shape->updateCount = 1;

  size_t pos = head.pos;
  std::string value;
  char delimiter = 0;
  // Reads one number of a step; false with `msg` set on failure.
  auto readNumber = [&](bool isAmplitude, float& out) {
    if (!nextValue(s, pos, ')', value, delimiter)) {
      msg = "\")\" expected.";
      return false;
    }
    if (value.empty()) {
      msg = isAmplitude ? std::string("amplitude value expected before ") + delimiter + "."
                        : std::string("phase value expected before ") + delimiter + " .";
      return false;
    }
    auto n = parseNumber(value);
    if (!n) {
      msg = "Invalid value.";
      return false;
    }
    // Amplitudes are stored as written; shapeStepWord rounds and limits them later.
    out = static_cast<float>(isAmplitude ? *n : shapePhaseWithinTurn(*n));
    return true;
  };
  while (true) {
    float a = 0, p = 0;
    // A shPhase list holds phases alone, with amplitude 0. An shAP list alternates, so "100, 90,
    // 50, 180)" is two steps. The remaining kind holds amplitudes alone, with phase 0.
    if (kos == TKindOfShape::shPhase) {
      if (!readNumber(false, p)) return -1;
    } else {
      if (!readNumber(true, a)) return -1;
      if (kos == TKindOfShape::shAP) {
        // The bracket has already been consumed with the amplitude; without this test readNumber
        // would search for the phase in the text behind it.
        if (delimiter == ')') {
          msg = "phase value expected before ) .";
          return -1;
        }
        if (!readNumber(false, p)) return -1;
      }
    }
    // Tested before the step is stored, with earlier shapes of the channel counted through
    // `address`. A shape that fills the memory exactly is accepted.
    if (shape->Count() >= kMaxShapeSteps || address + shape->Count() >= kMaxShapeSteps) {
      msg = "The shape memory of channel " + std::to_string(head.channel) + " holds at most " +
            std::to_string(kMaxShapeSteps) + " steps.";
      return -1;
    }
    shape->Add(a, p);
    if (delimiter == ')') break;
  }
  if (!onlyBlanksFrom(s, pos, msg)) return -1;
  Shape.push_back(std::move(shape));
  return 0;
}

}  // namespace mirvale
