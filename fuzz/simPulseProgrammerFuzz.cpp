// The virtual pulse programmer's line parser: every line of the input (CR
// or LF ended) as the host would send it, with "G" starting a sequence and
// "S" stopping it as the spectrometer does. A line that parses as an
// instruction names an address inside the memory.
#include "fuzzInput.h"
#include "link/sim/simConfig.h"
#include "link/sim/simPulseProgrammer.h"

using namespace mirvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TSimConfig config;
  TSimPulseProgrammer ppg(config);
  bool running = false;
  fuzz::forEachLine(text, [&](const std::string& line) {
    const auto parsed = parseInstructionLine(line);
    const TSimPulseProgrammer::TReply reply = ppg.line(line, running);
    if (reply.action == TSimPulseProgrammer::TAction::start) running = true;
    if (reply.action == TSimPulseProgrammer::TAction::stop) running = false;
    fuzz::check(ppg.selectedChannel() >= 1 && ppg.selectedChannel() <= TSimPulseProgrammer::kChannels,
                "a channel outside 1 … 3 selected");
    if (parsed)
      fuzz::check(parsed->address >= 0 && parsed->address < TSimPulseProgrammer::kMemoryLines,
                  "an instruction outside the memory parsed");
  });
  return 0;
}
