/*
 * Plays the instrument in memory: ibwrt gathers bytes into FLine and passes each finished line to
 * execute, which appends any answer to FOutput, and ibrd drains that queue. Nothing can be written
 * or read until ibdev has accepted the address. These three calls reset the count and set the
 * status, which ibsta and ibcnt then report.
 */
#include "gpib/sim/virtualMagnetSupply.h"

#include <algorithm>
#include <cstring>

#include "common/numberText.h"

namespace mirvale {

namespace {

// The descriptor the supply hands out; any other is refused.
constexpr int kDescriptor = 1;
constexpr const char* kIdentification = "MIRVALE,VIRTUAL MAGNET CURRENT SUPPLY,0,1.0";

}  // namespace

std::string TVirtualMagnetSupply::summary() const {
  return "virtual magnet current supply at primary address 4, simulated answers";
}

int TVirtualMagnetSupply::ibdev(int boardIndex, int primaryAddress, int secondaryAddress, int, int, int) {
  FCount = 0;
  if (boardIndex != 0 || primaryAddress != kMagnetSupplyAddress || secondaryAddress != 0) {
    // Nobody listens there.
    FStatus = kGpibStatusError;
    return -1;
  }
  FOpen = true;
  FStatus = kGpibStatusComplete;
  return kDescriptor;
}

// Line ends, not write calls, delimit commands: a write may carry several, and an unfinished one
// stays in FLine until a later write brings its LF.
int TVirtualMagnetSupply::ibwrt(int descriptor, const void* bytes, long count) {
  FCount = 0;
  if (!FOpen || descriptor != kDescriptor || count < 0 || (count > 0 && !bytes)) {
    FStatus = kGpibStatusError;
    return FStatus;
  }
  const char* p = static_cast<const char*>(bytes);
  for (long i = 0; i < count; ++i) {
    char c = p[i];
    FReceived += c;
    if (c == '\n') {
      execute(FLine);
      FLine.clear();
    } else if (c != '\r') {
      FLine += c;
    }
  }
  FCount = count;
  FStatus = kGpibStatusComplete;
  return FStatus;
}

int TVirtualMagnetSupply::ibrd(int descriptor, void* buffer, long count) {
  FCount = 0;
  if (!FOpen || descriptor != kDescriptor || count < 0 || (count > 0 && !buffer)) {
    FStatus = kGpibStatusError;
    return FStatus;
  }
  if (FOutput.empty()) {
    FStatus = kGpibStatusError | kGpibStatusTimeout;
    return FStatus;
  }
  // A short read leaves the rest queued, and the end bit comes only with the last byte. For the
  // answer "0" CR LF, a read of 2 gives two bytes without it, and the next gives LF with it.
  std::size_t n = std::min(FOutput.size(), static_cast<std::size_t>(count));
  std::memcpy(buffer, FOutput.data(), n);
  FOutput.erase(0, n);
  FCount = static_cast<long>(n);
  FStatus = kGpibStatusComplete | (FOutput.empty() ? kGpibStatusEnd : 0);
  return FStatus;
}

void TVirtualMagnetSupply::execute(const std::string& line) {
  std::string command = toUpperAscii(trimBlanks(line));
  if (command.empty()) return;
  if (command == "*IDN?") {
    FOutput += std::string(kIdentification) + "\r\n";
    return;
  }
  if (command == "MID?") {
    FOutput += formatNumber(FMid.value_or(0)) + "\r\n";
    return;
  }
  const std::string setMid = "SET MID ";
  // The line is already trimmed, so a bare "SET MID" lacks the trailing blank and fails this
  // match. It falls through to the error count, as an unparsable value does, and FMid keeps its
  // old value.
  if (command.compare(0, setMid.size(), setMid) == 0) {
    if (auto v = parseNumber(std::string_view(command).substr(setMid.size()))) {
      FMid = *v;
      return;
    }
  }
  ++FCommandErrors;
}

std::unique_ptr<TVirtualMagnetSupply> createVirtualMagnetSupply() {
  return std::make_unique<TVirtualMagnetSupply>();
}

}  // namespace mirvale
