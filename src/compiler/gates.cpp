/*
 * Loads a gate definition file into a table of control words and turns a gate's value into the set
 * of output lines it raises. In loading, readFromIni hands a section to one of the add overloads,
 * which appends a word to `gate`; channel, line assignments and caption are then filled in on that
 * last word. In encoding, an output override turns its argument into bits and maps the set ones
 * through the word's bit-to-line table. Most problems become text in `messages` while loading goes
 * on, so one pass can report several.
 */
#include "compiler/gates.h"

#include <cmath>
#include <limits>

#include "common/iniFile.h"
#include "common/numberText.h"
#include "common/textFile.h"

namespace mirvale {

TGateControlWord::TGateControlWord(TKindOfGate kind, std::uint16_t length) : FKind(kind) { SetLength(length); }

void TGateControlWord::SetLength(std::uint16_t n) {
  FLength = n;
  FBits.resize(n, 0);
}

// FWord only gathers lines: reassigning bit m leaves its former line in Word(), while
// assignedLines() reads the present table. An m outside the word changes no bit but still adds its
// line to FWord.
void TGateControlWord::gateAssign(int m, TlineBits l) {
  if (m >= 0 && m < FLength) FBits[static_cast<size_t>(m)] = l;
  FWord |= lineBit(l);
}

TlineBits TGateControlWord::getAssignment(int m) const {
  return m >= 0 && m < FLength ? FBits[static_cast<size_t>(m)] : 0;
}

TlineBitsSet TGateControlWord::assignedLines() const {
  TlineBitsSet set = 0;
  for (TlineBits l : FBits) set |= lineBit(l);
  return set;
}

TlineBitsSet TGateControlWord::linesOfValue(std::uint64_t v) const {
  TlineBitsSet set = 0;
  for (int i = 0; i < FLength && i < 64; ++i)
    if ((v >> i) & 1u) set |= lineBit(FBits[static_cast<size_t>(i)]);
  return set;
}

TlineBitsSet TGateControlWord::output(float) const { return 0; }
TlineBitsSet TGateControlWord::output(std::int32_t) const { return 0; }
TlineBitsSet TGateControlWord::output() const { return 0; }
TlineBitsSet TGateControlWord::output(std::int8_t, double, std::int32_t) const { return 0; }

// 2^L - 1 as a double, and a double turned into a word value without
// overflowing for words of 64 bits or more.
static double fullScale(std::uint16_t length) { return std::ldexp(1.0, length) - 1.0; }

static std::uint64_t toWordValue(double v) {
  // Written as a negation so that NaN gives 0 too, along with zero and negative values.
  if (!(v > 0)) return 0;
  // As a double this literal is 2^64, the first value the cast below could not hold; from there on
  // the result is all ones.
  if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

// With 8 bits and r = 50, the tie 127.5 goes to 128, so bit 7 alone is set. Negative percentages
// end as 0 in toWordValue.
TlineBitsSet TampWord::output(float r) const {
  double amp = r > 100 ? 100.0 : static_cast<double>(r);
  // M x r first: for the percentages people write it is exact, so a value
  // that lies exactly halfway (255 x 50 / 100 = 127.5) stays a tie and goes
  // to even. M / 100 x r would land just below it.
  return linesOfValue(toWordValue(roundHalfEven(fullScale(FLength) * amp / 100.0)));
}

// fmod keeps the sign, so -450 becomes -90. Infinities and NaN pass through unchanged.
double degreesWithinTurn(double deg) { return std::isfinite(deg) ? std::fmod(deg, 360.0) : deg; }

TlineBitsSet TphaseWord::output(float r) const {
  double deg = static_cast<double>(r);
  if (!std::isfinite(deg)) deg = 0;
  deg = std::fmod(deg, 360.0);
  if (deg < 0) deg += 360.0;
  // A tiny negative remainder plus 360 rounds to exactly 360, which has to encode as 0 and not as
  // full scale.
  if (deg >= 360.0) deg -= 360.0;
  return linesOfValue(toWordValue(roundHalfEven(fullScale(FLength) * deg / 360.0)));
}

TlineBitsSet TLogicWord::output() const { return lineBit(getAssignment(0)); }

// The cast keeps the two's complement pattern, so k = -1 sets all bits of the word. In words
// longer than 32 bits the pattern repeats: bit 33 follows bit 1 of k.
TlineBitsSet TLogicVectorWord::output(std::int32_t k) const {
  auto bits = static_cast<std::uint32_t>(k);
  TlineBitsSet set = 0;
  for (int i = 0; i < FLength; ++i)
    if ((bits >> (i % 32)) & 1u) set |= lineBit(FBits[static_cast<size_t>(i)]);
  return set;
}

// 250 MHz gives exactly 2^30, or 0x40000000. Values outside 32 bits are wrapped while still a
// double, because casting them directly would be undefined; a negative frequency comes out as its
// two's complement, so -250 MHz gives 0xC0000000.
std::uint32_t ad9858TuningWord(double fHz) {
  double w = roundHalfEven(fHz * 4294967296.0 / 1e9);
  if (!std::isfinite(w)) return 0;
  w = std::fmod(w, 4294967296.0);
  if (w < 0) w += 4294967296.0;
  return static_cast<std::uint32_t>(w);
}

// Steps 1 to 4 put one byte of the tuning word on bits 0..7, lowest byte first, with the register
// address on bits 8..13 and bit 14 set. Step 5 sets bit 15 alone, without data or address. The
// word's Offset is not added here: f is encoded as given.
TlineBitsSet TAD9858Word::output(std::int8_t PS, double f, std::int32_t k) const {
  TlineBitsSet set = 0;
  if (k == 5) return lineBit(getAssignment(15));
  if (k < 1 || k > 4) return 0;
  std::uint32_t word = ad9858TuningWord(f);
  // Profile PS writes its four frequency registers from address PS*6+10;
  // profile -1 writes the single-tone registers 4..7.
  int address = PS * 6 + 10 + (k - 1);
  // Profile 0 starts at address 10 and profile 3 ends at 31, so the addresses of profiles -1..3
  // fit in the six bits.
  for (int j = 0; j < 6; ++j)
    if ((address >> j) & 1) set |= lineBit(getAssignment(8 + j));
  std::uint32_t byte = (word >> (8 * (k - 1))) & 0xFFu;
  for (int j = 0; j < 8; ++j)
    if ((byte >> j) & 1u) set |= lineBit(getAssignment(j));
  set |= lineBit(getAssignment(14));
  return set;
}

int TGates::index(const std::string& s) const {
  for (size_t i = 0; i < gate.size(); ++i)
    if (gate[i]->name == s) return static_cast<int>(i);
  return -1;
}

// Later gates move down one place, so an index above k obtained earlier no longer names the same
// gate.
void TGates::deleteGate(int k) {
  if (k >= 0 && k < Count()) gate.erase(gate.begin() + k);
}

// Names are compared exactly; readFromIni upper-cases section names before they get here. Nothing
// in this class clears `error`, so after one refusal later loads into the same table return false
// as well.
bool TGates::refuseDuplicate(const std::string& s) {
  if (index(s) < 0) return false;
  messages.push_back("Multiple declaration of the gate variable " + s);
  error = true;
  return true;
}

// The duplicate and kind tests both run before the return, so one call can report both. For
// PHASELIST and the shape kinds, len becomes the order and the word's own length is fixed at 2 or
// 1. len is cut to 16 bits, so callers have to keep it within that range.
bool TGates::add(const std::string& s, const std::string& kindWord, int len) {
  std::string kind = toUpperAscii(kindWord);
  bool refused = refuseDuplicate(s);
  auto length = static_cast<std::uint16_t>(len);
  std::unique_ptr<TGateControlWord> word;
  if (kind == "AMPLITUDE") word = std::make_unique<TampWord>(length);
  else if (kind == "PHASE") word = std::make_unique<TphaseWord>(length);
  else if (kind == "LOGIC_VECTOR") word = std::make_unique<TLogicVectorWord>(length);
  else if (kind == "INTEGER") word = std::make_unique<TIntWord>(length);
  else if (kind == "PHASELIST") word = std::make_unique<TphaseListWord>(length);
  else if (kind == "AMPSHAPE") word = std::make_unique<TshapeWord>(length, TKindOfShape::shAmplitude);
  else if (kind == "PHASESHAPE") word = std::make_unique<TshapeWord>(length, TKindOfShape::shPhase);
  else if (kind == "APSHAPE") word = std::make_unique<TshapeWord>(length, TKindOfShape::shAP);
  else if (kind == "LOGIC") {
    messages.push_back("A logic word does not require length.");
    error = true;
    refused = true;
  } else {
    messages.push_back(
        "Only AMPLITUDE, PHASE, LOGIC, LOGIC_VECTOR, INTEGER, AMPSHAPE, PHASESHAPE, and APSHAPE are allowed.");
    error = true;
    refused = true;
  }
  if (refused || !word) return false;
  word->name = s;
  gate.push_back(std::move(word));
  return true;
}

bool TGates::add(const std::string& s, const std::string& kindWord) {
  bool refused = refuseDuplicate(s);
  if (toUpperAscii(kindWord) != "LOGIC") {
    messages.push_back("Only LOGIC is allowed.");
    error = true;
    refused = true;
  }
  if (refused) return false;
  auto word = std::make_unique<TLogicWord>();
  word->name = s;
  gate.push_back(std::move(word));
  return true;
}

bool TGates::add(const std::string& s, const std::string& kindWord, double f) {
  bool refused = refuseDuplicate(s);
  if (toUpperAscii(kindWord) != "AD9858") {
    messages.push_back("Only AD9858 is allowed.");
    error = true;
    refused = true;
  }
  if (refused) return false;
  auto word = std::make_unique<TAD9858Word>(f);
  word->name = s;
  gate.push_back(std::move(word));
  return true;
}

static std::string kindPhrase(const TGateControlWord& g) {
  switch (g.Kind()) {
    case TKindOfGate::amplitude: return "an amplitude";
    case TKindOfGate::phase: return "a phase";
    case TKindOfGate::logic: return "a logic";
    case TKindOfGate::logic_vector: return "a logic_vector";
    case TKindOfGate::integer: return "an integer";
    case TKindOfGate::AD9858: return "an AD9858 (Offset: " + formatNumber(g.Offset) + " MHz) ";
    default: return "a";
  }
}

// A file that is not found leaves `error` unset, so a later load into the same table can still
// succeed.
bool TGates::readFromFile(const std::string& fn) {
  if (!fileExists(fn)) {
    messages.push_back("Gate definition file \"" + fn + "\" is not found.");
    return false;
  }
  return readFromIni(TIniFile(fn), fn);
}

bool TGates::readFromText(const std::string& text, const std::string& fn) {
  TIniFile ini;
  ini.loadFromText(text);
  return readFromIni(ini, fn);
}

// Faults found here clear `result`, while those found by add set `error`; both are tested at the
// end. Gates already added stay in the table when the load returns false.
bool TGates::readFromIni(const TIniFile& ini, const std::string& fn) {
  bool result = true;
  // A section without a valid bit length goes on with the previous one's.
  int bitLength = 1;
  const std::string q = "\"";
  for (const std::string& section : ini.readSections()) {
    const std::string NAME = toUpperAscii(section);

    auto bitLengthText = ini.value(section, "BitLength");
    if (!bitLengthText) {
      messages.push_back("In the gate definition file " + q + fn + q + ", the key \"BitLength\" is missing in the section [" +
                         NAME + "]");
      result = false;
    } else {
      auto n = parseInteger(*bitLengthText);
      // The word length is a 16-bit field.
      if (!n || *n < 1 || *n > 65535) {
        messages.push_back("Invalid assignment of \"BitLength\" for the section [" + NAME + "] " +
                           "in the gate definition file " + q + fn + q + ".");
        result = false;
      } else {
        bitLength = static_cast<int>(*n);
      }
    }

    int before = Count();
    auto kindText = ini.value(section, "Kind");
    std::string kind = kindText ? toUpperAscii(*kindText) : "";
    if (!kindText) {
      messages.push_back("In the gate difinition file " + q + fn + q + ", the key \"Kind\" is missing, or syntax is invalid.");
      result = false;
    } else if (kind == "AMPLITUDE" || kind == "PHASE" || kind == "LOGIC_VECTOR" || kind == "INTEGER") {
      add(NAME, kind, bitLength);
    } else if (kind == "LOGIC") {
      add(NAME, "LOGIC");
    } else if (kind == "AD9858") {
      std::string offsetText = ini.readString(section, "Offset", "0");
      auto offset = parseNumber(offsetText);
      if (!offset) {
        messages.push_back("Invalid assignment of \"Offset\" (" + offsetText + ") for the section [" + NAME +
                           "] in the gate definition file " + q + fn + q + ".");
        result = false;
      }
      // After a faulty offset the gate is still added, with offset 0, so that its channel and line
      // keys are checked in the same pass.
      add(NAME, "AD9858", offset.value_or(0.0));
    } else {
      result = false;
    }

    // The word has 16 bits whatever the file says. The file's own BitLength is tested because it
    // decides how many line keys are read below.
    if (kind == "AD9858" && bitLength != 16) {
      messages.push_back("The bitLength has to be 16 for AD9858 gate parameter " + q + NAME + q + "." +
                         " (Length has been changed from 17 to 16 in Ver 0.958 and later)");
      result = false;
    }
    if (kind == "LOGIC" && bitLength != 1) {
      messages.push_back("The bitLength has to be 1 for logic gate parameter " + q + NAME + q + ".");
      result = false;
    }
    // An unchanged count means add refused the section. Going on would write this section's
    // channel and lines into the previous gate, since gate.back() is taken as the new word.
    if (Count() == before) continue;
    TGateControlWord& g = *gate.back();

    auto channelText = ini.value(section, "channel");
    if (!channelText) {
      messages.push_back("In the gate difinition file " + q + fn + q + ", the key \"Channel\" is missing for the section [" +
                         NAME + "].");
      result = false;
    } else {
      auto c = parseInteger(*channelText);
      if (!c || *c < 1 || *c > 65535) {
        messages.push_back("Invalid channel assignment for the section [" + NAME + "] in the gate definition file " + q +
                           fn + q + ".");
        result = false;
      } else {
        g.Setchannel(static_cast<std::uint16_t>(*c));
      }
    }

    // Keys count from 0, bit 0 being the lowest: gate PH with BitLength 2 reads PH_0 and PH_1.
    for (int i = 0; i < bitLength; ++i) {
      std::string key = NAME + "_" + std::to_string(i);
      auto lineText = ini.value(section, key);
      if (!lineText) {
        messages.push_back("Failed to assign the " + std::to_string(i) + "-th bit " + " for the gate [" + NAME + "]");
        result = false;
        continue;
      }
      auto line = parseInteger(*lineText);
      if (!line) {
        messages.push_back("Invalid bit assignment \"" + *lineText + "\" for the key " + key + " in the gate definition file " +
                           q + fn + q + ": the output line must be an integer.");
        result = false;
        continue;
      }
      // Out-of-range line numbers are kept but never raise a line.
      long long l = *line;
      g.gateAssign(i, static_cast<TlineBits>(l < -1 ? -1 : (l > 1000 ? 1000 : l)));
    }

    g.caption = ini.readString(section, "caption", "no caption");
    info.push_back(" [Info] : " + NAME + " (" + g.caption + ") " + "has been defined as " + kindPhrase(g) +
                   " gate having " + std::to_string(g.Length()) + " bit length.");
  }
  if (error) return false;
  return result;
}

}  // namespace mirvale
