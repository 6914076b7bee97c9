// The gate table: every named gate of a gate definition file, with the
// output lines that carry its control word and the encoding of its value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/iniFile.h"

namespace mirvale {

// One of the 64 output lines of an rf channel. Line numbers outside 0..63
// are kept as read but never raise a line.
using TlineBits = int;
// A set of output lines: bit n is line n.
using TlineBitsSet = std::uint64_t;

inline TlineBitsSet lineBit(TlineBits line) {
  return line >= 0 && line <= 63 ? (TlineBitsSet{1} << line) : 0;
}

// `integer` stands for the kind the gate file calls INTEGER.
enum class TKindOfGate { amplitude, phase, logic, logic_vector, AD9858, phaselist, shape, integer };
enum class TKindOfShape { shAmplitude, shPhase, shAP };

class TGateControlWord {
 public:
  virtual ~TGateControlWord() = default;

  std::uint16_t Length() const { return FLength; }
  void SetLength(std::uint16_t n);
  TKindOfGate Kind() const { return FKind; }
  std::uint16_t channel() const { return FChannel; }
  void Setchannel(std::uint16_t c) { FChannel = c; }
  // Every output line assigned to the word.
  TlineBitsSet Word() const { return FWord; }

  // Bit m of the word is carried by line l.
  void gateAssign(int m, TlineBits l);
  TlineBits getAssignment(int m) const;
  // The lines of all bits of the word (bits 0..Length-1), as the run-time
  // update removes them before it writes a new value.
  TlineBitsSet assignedLines() const;

  // The value encodings; a kind that has no such encoding raises no line.
  virtual TlineBitsSet output(float r) const;
  virtual TlineBitsSet output(std::int32_t k) const;
  virtual TlineBitsSet output() const;
  virtual TlineBitsSet output(std::int8_t PS, double f, std::int32_t k) const;
  virtual bool hasFloatOutput() const { return false; }
  virtual bool hasIntOutput() const { return false; }
  virtual bool hasPlainOutput() const { return false; }

  std::string name;
  std::string caption = "no caption";
  bool used = false;
  double Offset = 0;  // MHz, AD9858 words only

 protected:
  TGateControlWord(TKindOfGate kind, std::uint16_t length);
  // The lines of the bits of v that lie within the word.
  TlineBitsSet linesOfValue(std::uint64_t v) const;

  std::uint16_t FLength = 0;
  std::vector<TlineBits> FBits;
  TlineBitsSet FWord = 0;
  TKindOfGate FKind;
  std::uint16_t FChannel = 0;
};

class TampWord : public TGateControlWord {
 public:
  explicit TampWord(std::uint16_t k) : TGateControlWord(TKindOfGate::amplitude, k) {}
  // r in percent of full amplitude, limited to 100.
  TlineBitsSet output(float r) const override;
  bool hasFloatOutput() const override { return true; }
};

// A phase in degrees with whole turns taken off while it is still a double,
// so that a huge angle keeps its direction when it becomes the single
// precision value a phase word takes (1e39 is no single at all).
double degreesWithinTurn(double deg);

class TphaseWord : public TGateControlWord {
 public:
  explicit TphaseWord(std::uint16_t k) : TGateControlWord(TKindOfGate::phase, k) {}
  // r in degrees, any value.
  TlineBitsSet output(float r) const override;
  bool hasFloatOutput() const override { return true; }
};

class TLogicWord : public TGateControlWord {
 public:
  TLogicWord() : TGateControlWord(TKindOfGate::logic, 1) {}
  TlineBitsSet output() const override;
  bool hasPlainOutput() const override { return true; }
};

class TLogicVectorWord : public TGateControlWord {
 public:
  explicit TLogicVectorWord(std::uint16_t k) : TGateControlWord(TKindOfGate::logic_vector, k) {}
  TlineBitsSet output(std::int32_t k) const override;
  bool hasIntOutput() const override { return true; }

 protected:
  TLogicVectorWord(TKindOfGate kind, std::uint16_t k) : TGateControlWord(kind, k) {}
};

class TIntWord : public TLogicVectorWord {
 public:
  explicit TIntWord(std::uint16_t k) : TLogicVectorWord(TKindOfGate::integer, k) {}
};

class TAD9858Word : public TGateControlWord {
 public:
  explicit TAD9858Word(double f) : TGateControlWord(TKindOfGate::AD9858, 16) { Offset = f; }
  // One step k (1..5) of a frequency setting to f Hz on profile PS (-1..3).
  TlineBitsSet output(std::int8_t PS, double f, std::int32_t k) const override;
};

class TphaseListWord : public TGateControlWord {
 public:
  explicit TphaseListWord(std::uint16_t k) : TGateControlWord(TKindOfGate::phaselist, 2), order(k) {}
  TlineBitsSet output() const override { return 0; }
  std::uint16_t order;
};

class TshapeWord : public TGateControlWord {
 public:
  TshapeWord(std::uint16_t k, TKindOfShape koShape)
      : TGateControlWord(TKindOfGate::shape, 1), order(k), KindOfShape(koShape) {}
  TlineBitsSet output() const override { return 0; }
  std::uint16_t order;
  TKindOfShape KindOfShape;
};

// The AD9858's frequency tuning word for a 1 GHz system clock: the nearest
// integer to f * 2^32 / 1e9 (ties to even), low 32 bits.
std::uint32_t ad9858TuningWord(double fHz);

class TGates {
 public:
  TGates() = default;
  TGates(const TGates&) = delete;
  TGates& operator=(const TGates&) = delete;

  int Count() const { return static_cast<int>(gate.size()); }
  int index(const std::string& s) const;
  void deleteGate(int k);

  // A word of kind AMPLITUDE, PHASE, LOGIC_VECTOR or INTEGER with len bits,
  // or PHASELIST, AMPSHAPE, PHASESHAPE, APSHAPE with order len.
  bool add(const std::string& s, const std::string& kind, int len);
  // A logic word.
  bool add(const std::string& s, const std::string& kind);
  // An AD9858 word with its frequency offset in MHz.
  bool add(const std::string& s, const std::string& kind, double f);

  bool readFromFile(const std::string& fn);
  // The same on the text of a gate definition file already in memory; `fn`
  // is the file that messages name.
  bool readFromText(const std::string& text, const std::string& fn);

  std::vector<std::unique_ptr<TGateControlWord>> gate;
  bool error = false;
  std::vector<std::string> messages;
  std::vector<std::string> info;
  std::vector<std::string> Definition;

 private:
  bool refuseDuplicate(const std::string& s);
  bool readFromIni(const TIniFile& ini, const std::string& fn);
};

}  // namespace mirvale
