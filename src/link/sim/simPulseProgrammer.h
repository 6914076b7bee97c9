// The virtual pulse programmer on channel A: its line protocol and its
// three program memories. Running the stored program is the virtual
// spectrometer's job (it needs the receiver and the clock); this class
// holds what the host wrote and answers the host's lines.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/sim/simConfig.h"

namespace mirvale {

// The instructions of the programmer's firmware.
enum TPPGOpcode : std::uint8_t {
  opEndPPG = 0x00,
  opLoop0 = 0x10,
  opLoop1 = 0x11,
  opLoop2 = 0x12,
  opEndLoop0 = 0x18,
  opEndLoop1 = 0x19,
  opEndLoop2 = 0x1A,
  opShapeSelect = 0x20,
  opShapeHeader = 0x21,
  opShapeUpdateCount = 0x22,
  opShapeData = 0x24,
  opOut = 0xA1,
  opWaitHigh = 0xA2,
  opWaitLow = 0xA3,
  opAsync = 0xAA,
  opOutShaped = 0xAF,
  opJump = 0xB0,
  opBurst = 0xBA,
  opReady = 0xFF,
};

// Trigger flags of WAIT_HIGH and WAIT_LOW; TRIG_R is the receiver's busy line.
constexpr std::uint64_t kTrigR = 0x2;

struct TPPGInstruction {
  std::uint8_t opcode = opEndPPG;
  std::uint64_t argument = 0;  // 40 bits
  std::uint64_t lines = 0;     // output lines 63 … 0
};

// Parses "AAA = OP XXXXXXXXXX UUUUUUUU LLLLLLLL" (hexadecimal digits of
// either case; blanks after the line are ignored). Gives nothing for a line
// of another form, an address beyond the memory or an unknown opcode.
struct TPPGLine {
  int address;
  TPPGInstruction instruction;
};
std::optional<TPPGLine> parseInstructionLine(std::string_view line);

class TSimPulseProgrammer {
 public:
  // Each rf channel's memory holds 2048 lines (addresses 000 … 7FF).
  static constexpr int kMemoryLines = 2048;
  static constexpr int kChannels = 3;
  // The prompt that begins each new line the programmer sends.
  static constexpr char kPrompt = '>';
  // Sent when a started sequence has come to its END_PPG.
  static constexpr char kEndOfSequence = '*';

  enum class TAction { none, start, stop };
  struct TReply {
    std::string bytes;  // what goes back to the host
    TAction action = TAction::none;
  };

  explicit TSimPulseProgrammer(const TSimConfig& config);

  // One line as received, without its CR. `running` tells whether a
  // sequence runs now (a second "G" is refused then).
  TReply line(const std::string& received, bool running);

  const TPPGInstruction& at(int channel, int address) const {
    return FMemory[static_cast<std::size_t>(channel - 1)][static_cast<std::size_t>(address)];
  }
  int selectedChannel() const { return FSelected; }

 private:
  static std::string answer(const std::string& text);

  const TSimConfig& FConfig;
  int FSelected = 1;
  std::array<std::vector<TPPGInstruction>, kChannels> FMemory;
};

}  // namespace mirvale
