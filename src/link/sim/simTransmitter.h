// What rf channel 1's output lines tell the transmitter and the receiver in
// the spin model: the rf amplitude and phase of a pulse, the phase-list
// unit (lists loaded by the compiled loading statements, pointers reset
// before the accumulation loop and stepped by the relaxation), the receiver
// phase code of the scan, and the AD9858 synthesizer's frequency.
//
// Every strobe (write, pointer reset, pointer step, AD9858 write and
// update) acts once per executed instruction line in which it is set: the
// programmer presents a line's outputs once for each line it executes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "link/sim/simConfig.h"

namespace mirvale {

class TSimTransmitter {
 public:
  // The list memories take lengths of up to 255 (the 8-bit length field).
  static constexpr std::size_t kListCapacity = 256;
  static constexpr int kLists = 7;

  explicit TSimTransmitter(const TSimConfig& config);

  // The strobes of one instruction line.
  void execute(std::uint64_t lines);

  // Rf amplitude as a fraction of full amplitude (1 without an amplitude gate).
  double amplitude(std::uint64_t lines) const;
  // Transmitter phase in degrees: the phase gate plus, when the line
  // selects a phase list, the list's current entry.
  double phaseDeg(std::uint64_t lines) const;
  // The synthesizer's frequency minus the carrier, Hz (0 while it is not followed).
  double frameOffsetHz() const { return FFrameHz; }
  // The receiver phase code (0 +x, 1 +y, 2 -x, 3 -y) of the receiver list's current entry.
  int receiverCode() const;

  // The current entry of phase list 1-7 (degrees) and its length, for tests.
  double listPhase(int list) const;
  std::size_t listLength(int list) const { return FLists[static_cast<std::size_t>(list)].length; }

 private:
  struct TList {
    std::array<double, kListCapacity> values{};
    std::size_t length = 0;
    std::size_t pointer = 0;
    double current() const { return length == 0 ? 0 : values[pointer % length]; }
  };
  void phaseUnit(std::uint64_t lines);
  void synthesizer(std::uint64_t lines);

  const TSimConfig& FConfig;
  // Index 0 is the receiver's list, 1-7 the transmitter's.
  std::array<TList, kLists + 1> FLists;
  std::array<std::uint8_t, 64> FRegisters{};
  int FProfile = 0;
  double FFrameHz = 0;
};

// The value of a gate word on its lines, bit 0 first.
std::uint32_t wordOnLines(std::uint64_t lines, const TSimLineSet& bits);

}  // namespace mirvale
