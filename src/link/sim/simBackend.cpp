/*
 * Answers the USB driver calls from a virtual spectrometer held in memory, so the host's link code
 * can run without hardware. Opening matches a description to a listed device and hands out a
 * handle; later calls turn that handle back into channel 0 or 1 and act on FSpectrometer. FMutex
 * guards the open handles, the logged descriptions and the baud rates, and is released before the
 * spectrometer is called. Once the spectrometer has vanished, otherwise valid calls that return a
 * status report ftIoError until the last handle is closed.
 */
#include "link/sim/simBackend.h"

#include <cstring>

#include "common/numberText.h"

namespace mirvale {

TSimDriver::TSimDriver(const TSimConfig& config, TClock* clock) : FSpectrometer(config, clock) {}

std::string TSimDriver::summary() const {
  const TSimConfig& c = FSpectrometer.config();
  return "virtual spectrometer, simulated instruments and data, speed " +
         (c.speed > 0 ? formatNumber(c.speed) : std::string("0 (as fast as the host reads)"));
}

std::string TSimDriver::listedDescription(std::uint32_t index) const {
  const TSimConfig& c = FSpectrometer.config();
  if (index == 0) return c.descriptionA;
  if (index == 1) return c.descriptionB;
  return "mirvale virtual device " + std::to_string(index + 1);
}

// Takes FMutex itself, and that mutex is not recursive, so a caller must not already hold it.
int TSimDriver::channelOf(TFTHandle handle) {
  std::lock_guard<std::mutex> lock(FMutex);
  auto it = FOpen.find(handle);
  return it == FOpen.end() ? -1 : it->second;
}

TFTStatus TSimDriver::deviceCount(std::uint32_t& count) {
  count = 0;
  if (FSpectrometer.vanished()) return ftIoError;
  count = static_cast<std::uint32_t>(FSpectrometer.config().devices);
  return ftOk;
}

TFTStatus TSimDriver::deviceDescription(std::uint32_t index, char (&buffer)[kDescriptionBufferSize]) {
  // Clearing first and copying at most one byte less than the buffer holds keeps the text
  // terminated, whatever the length of the configured description.
  std::memset(buffer, 0, sizeof buffer);
  if (FSpectrometer.vanished()) return ftIoError;
  if (index >= static_cast<std::uint32_t>(FSpectrometer.config().devices)) return ftDeviceNotFound;
  std::string d = listedDescription(index);
  std::memcpy(buffer, d.data(), std::min(d.size(), kDescriptionBufferSize - 1));
  return ftOk;
}

TFTStatus TSimDriver::openByDescription(const char* description, TFTHandle& handle) {
  handle = kNoHandle;
  if (!description) return ftInvalidArgs;
  {
    // Logged before the checks below, so attempts that fail are listed too; a null description is
    // not.
    std::lock_guard<std::mutex> lock(FMutex);
    FOpenDescriptions.push_back(description);
  }
  if (FSpectrometer.vanished()) return ftIoError;
  const TSimConfig& c = FSpectrometer.config();
  int channel = -1;
  // The first match wins: if two devices carry the same description, the lower index is opened.
  for (int i = 0; i < c.devices; ++i) {
    if (!openDescriptionMatches(description, listedDescription(static_cast<std::uint32_t>(i)))) continue;
    channel = i;
    break;
  }
  if (channel < 0) return ftDeviceNotFound;
  // Devices beyond the first two are listed but lead nowhere.
  if (channel > 1) return ftDeviceNotOpened;
  // Tested only after the match, so an unknown description still gives ftDeviceNotFound and not
  // the configured open failure.
  if ((channel == 0 && c.failOpenA) || (channel == 1 && c.failOpenB)) return ftDeviceNotOpened;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    for (auto& [h, open] : FOpen)
      if (open == channel) return ftDeviceNotOpened;  // one owner per channel, as with the real driver
    // Counted up and not reused after a close, so a stale handle does not reach a channel that was
    // opened again later.
    handle = ++FNextHandle;
    FOpen[handle] = channel;
    FBaudRate[channel] = 0;
  }
  FSpectrometer.channelOpened(channel);
  return ftOk;
}

// The rate is only recorded, for baudRate() to report. 0 is refused because a stored 0 means that
// none was set since the channel was opened.
TFTStatus TSimDriver::setBaudRate(TFTHandle handle, std::uint32_t baudRate) {
  int channel = channelOf(handle);
  if (channel < 0) return ftInvalidHandle;
  if (FSpectrometer.vanished()) return ftIoError;
  if (FSpectrometer.config().failBaudRate || baudRate == 0) return ftInvalidBaudRate;
  std::lock_guard<std::mutex> lock(FMutex);
  FBaudRate[channel] = baudRate;
  return ftOk;
}

TFTStatus TSimDriver::write(TFTHandle handle, const std::uint8_t* bytes, std::uint32_t count,
                            std::uint32_t& written) {
  written = 0;
  int channel = channelOf(handle);
  if (channel < 0) return ftInvalidHandle;
  if (FSpectrometer.vanished()) return ftIoError;
  if (count > 0 && !bytes) return ftInvalidArgs;
  // The whole block is handed over in one call, so a successful write is never partial.
  FSpectrometer.hostWrite(channel, bytes, count);
  written = count;
  return ftOk;
}

TFTStatus TSimDriver::read(TFTHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  int channel = channelOf(handle);
  if (channel < 0) return ftInvalidHandle;
  if (FSpectrometer.vanished()) return ftIoError;
  if (count > 0 && !buffer) return ftInvalidArgs;
  got = FSpectrometer.hostRead(channel, buffer, count);
  return ftOk;
}

TFTStatus TSimDriver::queueStatus(TFTHandle handle, std::uint32_t& waiting) {
  waiting = 0;
  int channel = channelOf(handle);
  if (channel < 0) return ftInvalidHandle;
  if (FSpectrometer.vanished()) return ftIoError;
  waiting = FSpectrometer.hostWaiting(channel);
  return ftOk;
}

// Waits without holding FMutex, so other threads can go on using the driver meanwhile. An unknown
// handle returns false at once.
bool TSimDriver::waitForBytes(TFTHandle handle, std::int64_t realTimeoutMs) {
  const int channel = channelOf(handle);
  if (channel < 0) return false;
  return FSpectrometer.hostWaitForBytes(channel, realTimeoutMs);
}

TFTStatus TSimDriver::close(TFTHandle handle) {
  bool lastClosed;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FOpen.find(handle);
    if (it == FOpen.end()) return ftInvalidHandle;
    // The handle is dropped before the vanished check, so it is gone even when ftIoError is
    // returned. With A and B open on a vanished device, closing A leaves one entry and closing B
    // empties the map and replugs; both closes report ftIoError.
    FOpen.erase(it);
    lastClosed = FOpen.empty();
  }
  if (!FSpectrometer.vanished()) return ftOk;
  // A vanished device cannot be closed properly, but the handle is gone;
  // once the host has let go of both channels the cable counts as plugged
  // in again.
  if (lastClosed) FSpectrometer.replug();
  return ftIoError;
}

std::vector<std::string> TSimDriver::openDescriptions() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FOpenDescriptions;
}

std::uint32_t TSimDriver::baudRate(int channel) {
  std::lock_guard<std::mutex> lock(FMutex);
  return channel >= 0 && channel < 2 ? FBaudRate[channel] : 0;
}

std::unique_ptr<TSimDriver> createSimDriver(const TSimConfig& config, TClock* clock) {
  return std::make_unique<TSimDriver>(config, clock);
}

}  // namespace mirvale
