// Transmitter phase lists, the receiver phase list and shape tables that a
// pulse program declares in its preamble, their parsers, and what loads them
// into the pulse programmer: loading statements (phase lists) and shape data
// words (shapes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/gates.h"

namespace mirvale {

// Entries of one phase list. The pulse programmer's phase-list memory holds
// this many phases per list; the receiver list has the same capacity.
constexpr std::uint32_t kPhaseListCapacity = 128;
// Phase lists per rf channel (the list number is a 3-bit field, 1..7).
constexpr int kMaxPhaseListsPerChannel = 7;
// Steps of one shape (the step count is a 16-bit field).
constexpr int kMaxShapeSteps = 65535;

std::string phaseListLengthMessage();

class TPhaseList {
 public:
  TPhaseList(const std::string& name, std::uint16_t channel, std::uint16_t order)
      : FChannel(channel), FName(name), FOrder(order) {}
  std::uint16_t Channel() const { return FChannel; }
  std::uint16_t Count() const { return static_cast<std::uint16_t>(Phase.size()); }
  const std::string& Name() const { return FName; }
  std::uint16_t Order() const { return FOrder; }
  std::uint32_t MaxLength() const { return FMaxLength; }
  int Add(float r);
  int Delete(int k);
  void Delete() { Phase.clear(); }

  std::vector<float> Phase;  // degrees, as declared

 private:
  std::uint16_t FChannel;
  std::string FName;
  std::uint32_t FMaxLength = kPhaseListCapacity;
  std::uint16_t FOrder;
};

class TPhaseListArray {
 public:
  explicit TPhaseListArray(int n) : FNOfChannels(static_cast<std::uint16_t>(n)) {}
  int count() const { return static_cast<int>(phaseList.size()); }
  // Parses NAME=(CHc;phase,phase,...); 0 on success, -1 with `msg`.
  int Add(const std::string& s);
  int index(const std::string& s) const;
  int index(int ch, int order) const;
  int NOfLists(int channel) const;
  // The loading statements of the channel's lists into `source`.
  void gen(int channel);
  void deleteAll() { phaseList.clear(); }

  std::vector<std::unique_ptr<TPhaseList>> phaseList;
  std::vector<std::string> source;
  std::string msg;

 private:
  std::uint16_t FNOfChannels;
};

class TAcqPhaseList {
 public:
  int count() const { return static_cast<int>(Phase.size()); }
  std::uint32_t MaxLength() const { return FMaxLength; }
  // Appends a phase code (0 +x, 1 +y, 2 -x, 3 -y); -1 when the list is full.
  int Add(std::uint16_t w);
  // Parses "X,Y,-X,-Y;"; 0 on success, -1 with `msg`.
  int ReadFromString(const std::string& s);
  void gen();

  std::vector<std::string> source;
  std::string msg;
  std::vector<std::uint16_t> Phase;

 private:
  std::uint32_t FMaxLength = kPhaseListCapacity;
};

class TShapedPulse {
 public:
  TShapedPulse(const std::string& name, std::uint16_t channel, std::uint16_t order,
               TKindOfShape koShape = TKindOfShape::shAmplitude)
      : FKindOfShape(koShape), FChannel(channel), FName(name), FOrder(order) {}
  TKindOfShape KindOfShape() const { return FKindOfShape; }
  std::uint16_t Channel() const { return FChannel; }
  std::uint16_t Count() const { return static_cast<std::uint16_t>(amp.size()); }
  const std::string& Name() const { return FName; }
  std::uint16_t Order() const { return FOrder; }
  void Add(float ra, float rp);
  int Delete(int k);
  void Delete() {
    amp.clear();
    phase.clear();
  }
  int nOfLines() const { return (Count() + 4) / 5; }
  // Shape-data line k: the argument field and the two line words, blank
  // separated (10, 8 and 8 hexadecimal digits).
  std::string genBin(int k) const;

  std::vector<float> amp;
  std::vector<float> phase;
  std::uint16_t address = 0;
  std::uint16_t updateCount = 1;

 private:
  TKindOfShape FKindOfShape;
  std::uint16_t FChannel;
  std::string FName;
  std::uint16_t FOrder;
};

// The 20-bit word of one shape step: amplitude in bits 0-9 (two's
// complement, -511..511), phase in bits 10-19 (0..360 degrees as 0..1023).
std::uint32_t shapeStepWord(float amplitude, float phaseDeg);

class TShapedPulseArray {
 public:
  explicit TShapedPulseArray(int n) : FNOfChannels(static_cast<std::uint16_t>(n)) {}
  int count() const { return static_cast<int>(Shape.size()); }
  int Add(const std::string& s, TKindOfShape kos);
  int index(const std::string& s) const;
  int index(int ch, int order) const;
  int NOfLists(int channel) const;
  void deleteAll() { Shape.clear(); }

  std::vector<std::unique_ptr<TShapedPulse>> Shape;
  std::string msg;

 private:
  std::uint16_t FNOfChannels;
};

}  // namespace mirvale
