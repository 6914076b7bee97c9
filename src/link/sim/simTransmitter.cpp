#include "link/sim/simTransmitter.h"

#include <algorithm>
#include <cmath>

namespace mirvale {

namespace {

bool anySet(std::uint64_t lines, const TSimLineSet& bits) { return !bits.empty() && wordOnLines(lines, bits) != 0; }

// A phase word of L bits as the compiler writes it: 360° is 2^L − 1.
double phaseOfWord(std::uint32_t v, std::size_t bits) {
  const double full = std::ldexp(1.0, static_cast<int>(bits)) - 1;
  return full > 0 ? v * 360.0 / full : 0;
}

// The AD9858's frequency tuning word for a 1 GHz system clock.
constexpr double kSystemClockHz = 1e9;
// Register addresses of profile p's tuning word: 10 + 6p … 13 + 6p, lowest byte first.
constexpr int kProfileBase = 10, kProfileStride = 6, kProfiles = 4;

}  // namespace

std::uint32_t wordOnLines(std::uint64_t lines, const TSimLineSet& bits) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < bits.size() && i < 32; ++i) {
    const int line = bits[i];
    if (line >= 0 && line < 64 && ((lines >> line) & 1U)) v |= 1U << i;
  }
  return v;
}

TSimTransmitter::TSimTransmitter(const TSimConfig& config) : FConfig(config) {}

void TSimTransmitter::execute(std::uint64_t lines) {
  phaseUnit(lines);
  synthesizer(lines);
}

void TSimTransmitter::phaseUnit(std::uint64_t lines) {
  const TSimPhaseUnitLines& u = FConfig.phaseUnit;
  if (u.command.empty() && u.pointerInit.empty() && u.toggle.empty()) return;
  const bool acq = anySet(lines, u.acqSelect);
  const std::uint32_t number = wordOnLines(lines, u.list);
  const std::uint32_t mode = wordOnLines(lines, u.mode);
  TList* selected = acq ? &FLists[0] : (number >= 1 && number <= kLists ? &FLists[number] : nullptr);

  if (anySet(lines, u.cycleInit))
    for (TList& l : FLists) l = TList{};
  if (anySet(lines, u.pointerInit)) {
    if (selected) {
      selected->pointer = 0;
    } else {
      for (TList& l : FLists) l.pointer = 0;
    }
  }
  if (anySet(lines, u.toggle)) {
    if (selected && mode == 1) {
      // Loading: the write pointer moves on to the next entry.
      if (selected->pointer + 1 < kListCapacity) ++selected->pointer;
    } else {
      // Between scans: every list steps to its next entry, round its length.
      for (TList& l : FLists)
        if (l.length > 0) l.pointer = (l.pointer + 1) % l.length;
    }
  }
  if (selected && anySet(lines, u.command)) {
    if (mode == 2) {
      selected->length = std::min<std::size_t>(wordOnLines(lines, u.length), kListCapacity - 1);
    } else if (mode == 1) {
      selected->values[selected->pointer] =
          acq ? static_cast<double>(wordOnLines(lines, u.acqPhase) & 3U) : phaseOfWord(wordOnLines(lines, u.phase), u.phase.size());
    }
  }
}

void TSimTransmitter::synthesizer(std::uint64_t lines) {
  if (FConfig.frequencyLines.size() != 16) return;
  const std::uint32_t v = wordOnLines(lines, FConfig.frequencyLines);
  if (v & (1U << 14)) {
    // Bits 8-13 address a register, bits 0-7 carry its byte.
    const int address = static_cast<int>((v >> 8) & 0x3F);
    FRegisters[static_cast<std::size_t>(address)] = static_cast<std::uint8_t>(v & 0xFF);
    const int p = (address - kProfileBase) / kProfileStride;
    if (address >= kProfileBase && p < kProfiles && (address - kProfileBase) % kProfileStride < 4) FProfile = p;
  }
  if ((v & (1U << 15)) && FConfig.carrierMHz > 0) {
    // The update strobe: the profile written last is the one in use (the
    // profile-select pins are not on the programmer's lines).
    const std::size_t base = static_cast<std::size_t>(kProfileBase + kProfileStride * FProfile);
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4; ++b) word |= std::uint32_t{FRegisters[base + b]} << (8 * b);
    FFrameHz = word * kSystemClockHz / 4294967296.0 - FConfig.carrierMHz * 1e6;
  }
}

double TSimTransmitter::amplitude(std::uint64_t lines) const {
  const TSimLineSet& bits = FConfig.amplitudeLines;
  if (bits.empty()) return 1;
  return wordOnLines(lines, bits) / (std::ldexp(1.0, static_cast<int>(bits.size())) - 1);
}

double TSimTransmitter::phaseDeg(std::uint64_t lines) const {
  double phase = phaseOfWord(wordOnLines(lines, FConfig.phaseLines), FConfig.phaseLines.size());
  const TSimPhaseUnitLines& u = FConfig.phaseUnit;
  const std::uint32_t number = wordOnLines(lines, u.list);
  if (number >= 1 && number <= kLists && !anySet(lines, u.acqSelect) && wordOnLines(lines, u.mode) == 0)
    phase += FLists[number].current();
  return phase;
}

int TSimTransmitter::receiverCode() const { return static_cast<int>(FLists[0].current()) & 3; }

double TSimTransmitter::listPhase(int list) const { return FLists[static_cast<std::size_t>(list)].current(); }

}  // namespace mirvale
