/*
 * Builds the receiver's SET command lines and carries them over an open driver handle. An exchange
 * writes the line, sleeps a fixed time and then collects what has arrived, so a late answer stays
 * queued until a later read or discard takes it.
 */
#include "link/receiverCommands.h"

#include <vector>

#include "common/numberText.h"

namespace mirvale {

// The length goes out less one, so 4096 is sent as 4095; 0 would wrap to 4294967295.
std::string setALCommand(std::uint32_t acqLength) { return "SET AL " + hexField(acqLength - 1, 8); }
std::string setNACommand(std::uint32_t totalScans) { return "SET NA " + hexField(totalScans, 8); }
std::string setDWCommand(std::uint32_t dwellCount) { return "SET DW " + hexField(dwellCount, 8); }
std::string setSTCommand(std::uint32_t scansPerTransfer) { return "SET ST " + hexField(scansPerTransfer, 8); }
std::string setAFCommand(bool filterOn) { return "SET AF " + hexField(filterOn ? kFilterModeOn : kFilterModeOff, 8); }
std::string setCOCommand(const std::string& coefficientWords) { return "SET CO " + coefficientWords; }

std::uint32_t dwellCountOf(float dwellTimeUs) {
  double ticks = roundHalfEven(static_cast<double>(dwellTimeUs) / kReceiverTickUs);
  // A negative or NaN dwell time fails the comparison and yields 0.
  return ticks > 0 ? static_cast<std::uint32_t>(ticks) : 0;
}

TFTStatus writeReceiverCommand(TUSBDriver& driver, TFTHandle handle, const std::string& text) {
  return writeTypedLine(driver, handle, toUpperAscii(text));
}

std::string readReceiverAnswer(TUSBDriver& driver, TFTHandle handle) {
  std::string answer;
  while (waitingBytes(driver, handle) > 0) {
    std::uint8_t b = 0;
    std::uint32_t got = 0;
    driver.read(handle, &b, 1, got);
    // A read that delivers nothing ends the loop, which could otherwise spin while bytes stay
    // reported as waiting.
    if (got != 1) break;
    answer += static_cast<char>(b);
  }
  return answer;
}

std::string exchangeReceiverCommand(TUSBDriver& driver, TFTHandle handle, TClock& clock, const std::string& text,
                                    TFTStatus* written) {
  const TFTStatus status = writeReceiverCommand(driver, handle, text);
  // Lets the caller tell a failed write from a silent receiver, as both return an empty answer.
  if (written) *written = status;
  if (status != ftOk) return "";
  clock.sleepMs(kReceiverAnswerWaitMs);
  return readReceiverAnswer(driver, handle);
}

bool discardReceiverBytes(TUSBDriver& driver, TFTHandle handle,
                          const std::function<void(std::uint32_t, std::uint32_t)>& logged) {
  std::uint32_t waiting = waitingBytes(driver, handle);
  if (waiting == 0) return false;
  std::vector<std::uint8_t> got = readWaiting(driver, handle, 65536);
  if (logged) logged(waiting, static_cast<std::uint32_t>(got.size()));
  return true;
}

TFTStatus cleanReceiverBuffer(TUSBDriver& driver, TFTHandle handle, TClock& clock,
                              const std::function<void(std::uint32_t, std::uint32_t)>& logged, int maxPasses) {
  // Ends at the first pass that finds nothing; maxPasses bounds it when bytes keep coming, and the
  // carriage return is written either way.
  for (int pass = 0; pass < maxPasses; ++pass) {
    if (!discardReceiverBytes(driver, handle, logged)) break;
    clock.sleepMs(kGarbageWaitMs);
  }
  return writeBytes(driver, handle, "\r");
}

}  // namespace mirvale
