/*
 * Turns each text line from the host into a change of state and the bytes to send back. An
 * instruction line is checked in full, then stored in the memory of the selected channel, so the
 * channel command has to come before the lines meant for it. Start and stop change nothing here:
 * they go back to the caller as an action beside the reply. A refused line leaves memory and
 * selection as they were.
 */
#include "link/sim/simPulseProgrammer.h"

#include "common/numberText.h"

namespace mirvale {

namespace {

// Sets no limit on length: more than 16 digits would overflow the value, so callers pass fixed
// fields of at most 10. On failure the value holds the digits read so far and must not be used.
bool hexDigits(std::string_view text, std::uint64_t& value) {
  value = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    value = value * 16 + static_cast<std::uint64_t>(d);
  }
  return true;
}

bool knownOpcode(std::uint64_t op) {
  switch (op) {
    case opEndPPG: case opLoop0: case opLoop1: case opLoop2: case opEndLoop0: case opEndLoop1:
    case opEndLoop2: case opShapeSelect: case opShapeHeader: case opShapeUpdateCount: case opShapeData:
    case opOut: case opWaitHigh: case opWaitLow: case opAsync: case opOutShaped: case opJump: case opBurst:
    case opReady:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<TPPGLine> parseInstructionLine(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  // 3 + 3 + 2 + 1 + 10 + 1 + 8 + 1 + 8 = 37 characters. This test must come first, since the fixed
  // positions below rely on the length.
  if (line.size() != 37) return std::nullopt;
  if (line.substr(3, 3) != " = " || line[8] != ' ' || line[19] != ' ' || line[28] != ' ') return std::nullopt;
  std::uint64_t address, op, argument, upper, lower;
  if (!hexDigits(line.substr(0, 3), address) || !hexDigits(line.substr(6, 2), op) ||
      !hexDigits(line.substr(9, 10), argument) || !hexDigits(line.substr(20, 8), upper) ||
      !hexDigits(line.substr(29, 8), lower))
    return std::nullopt;
  // Three digits reach FFF (4095) but memory ends at 7FF (2047). The caller indexes with this
  // address without a further check.
  if (address >= static_cast<std::uint64_t>(TSimPulseProgrammer::kMemoryLines) || !knownOpcode(op))
    return std::nullopt;
  TPPGLine result;
  result.address = static_cast<int>(address);
  result.instruction.opcode = static_cast<std::uint8_t>(op);
  result.instruction.argument = argument;
  result.instruction.lines = (upper << 32) | lower;
  return result;
}

TSimPulseProgrammer::TSimPulseProgrammer(const TSimConfig& config) : FConfig(config) {
  // At power-up every memory holds END_PPG only, so a start without a
  // program ends at once.
  for (auto& memory : FMemory) memory.assign(kMemoryLines, TPPGInstruction{});
}

std::string TSimPulseProgrammer::answer(const std::string& text) {
  // CR ends the host's line in the terminal; the answer follows as its own
  // line, and the prompt begins the next.
  std::string bytes = "\r";
  // "OK" would go out as CR, OK, CR, prompt; an empty text gives just CR and prompt.
  if (!text.empty()) bytes += text + "\r";
  bytes += kPrompt;
  return bytes;
}

TSimPulseProgrammer::TReply TSimPulseProgrammer::line(const std::string& received, bool running) {
  std::string text = trimBlanks(received);
  if (text.empty()) return {answer(""), TAction::none};

  if (text.find('=') != std::string::npos) {
    auto parsed = parseInstructionLine(text);
    if (!parsed) return {answer("ERROR: malformed instruction line"), TAction::none};
    FMemory[static_cast<std::size_t>(FSelected - 1)][static_cast<std::size_t>(parsed->address)] =
        parsed->instruction;
    return {answer(""), TAction::none};
  }
  // The length test lets a lone "C" fall through to the clock query below.
  if (text.size() == 3 && (text[0] == 'C' || text[0] == 'c') && (text[1] == 'H' || text[1] == 'h')) {
    if (text[2] < '1' || text[2] > '3') return {answer("ERROR: channel must be 1, 2 or 3"), TAction::none};
    FSelected = text[2] - '0';
    return {answer(""), TAction::none};
  }
  if (text == "G") {
    if (running) return {answer("ERROR: sequence already running"), TAction::none};
    return {answer(""), TAction::start};
  }
  // Case matters here: "I" asks for a stop, even when nothing runs, while "i" only reports the
  // state.
  if (text == "I") return {answer(""), TAction::stop};
  if (text == "V" || text == "v") return {answer("Virtual pulse programmer, build " + FConfig.buildNumber), TAction::none};
  if (text == "C") return {answer("CLK = " + formatNumber(FConfig.clockMHz) + " MHz"), TAction::none};
  if (text == "i")
    return {answer(std::string("Virtual pulse programmer ") + (running ? "running" : "ready") + ", channel " +
                   std::to_string(FSelected) + " selected"),
            TAction::none};
  return {answer("ERROR: unknown command"), TAction::none};
}

}  // namespace mirvale
