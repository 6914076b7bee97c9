// The virtual receiver's command parser: every line of the input (CR or LF
// ended) as a command; after "G" the receiver is triggered and its scan
// finished as the spectrometer would, so the settings the commands made
// shape a real transfer. A transfer is 8 bytes a point of its AL.
#include "fuzzInput.h"
#include "link/sim/simConfig.h"
#include "link/sim/simReceiver.h"

using namespace mirvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TSimConfig config;
  config.noise = 10;
  TSimReceiver receiver(config);
  double nowUs = 0;
  int scans = 0;
  fuzz::forEachLine(text, [&](const std::string& line) {
    (void)receiver.command(line);
    fuzz::check(receiver.AL() >= TSimReceiver::kMinAL && receiver.AL() <= TSimReceiver::kMaxAL, "AL out of range");
    // A few scans per input keep the search fast at the largest AL.
    if (scans >= 4 || !receiver.trigger(nowUs, 5)) return;
    ++scans;
    nowUs = receiver.acquisitionEndUs();
    const std::vector<std::uint8_t> bytes = receiver.finishAcquisition();
    if (!bytes.empty())
      fuzz::check(bytes.size() == std::size_t{receiver.AL()} * 8, "a transfer of another length than AL");
    nowUs += 1;
  });
  return 0;
}
