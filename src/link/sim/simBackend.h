// The virtual spectrometer as a USB driver: a bridge with two channels
// whose far ends are the virtual pulse programmer (A) and receiver (B). It
// behaves as the real driver does, including its failures when the
// configuration asks for them.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/sim/virtualSpectrometer.h"
#include "link/usbDriver.h"

namespace mirvale {

class TSimDriver : public TUSBDriver {
 public:
  explicit TSimDriver(const TSimConfig& config, TClock* clock = nullptr);

  std::string name() const override { return "sim"; }
  std::string summary() const override;
  bool simulated() const override { return true; }

  TFTStatus deviceCount(std::uint32_t& count) override;
  TFTStatus deviceDescription(std::uint32_t index, char (&buffer)[kDescriptionBufferSize]) override;
  TFTStatus openByDescription(const char* description, TFTHandle& handle) override;
  TFTStatus setBaudRate(TFTHandle handle, std::uint32_t baudRate) override;
  TFTStatus write(TFTHandle handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override;
  TFTStatus read(TFTHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  TFTStatus queueStatus(TFTHandle handle, std::uint32_t& waiting) override;
  bool waitForBytes(TFTHandle handle, std::int64_t realTimeoutMs) override;
  TFTStatus close(TFTHandle handle) override;

  TVirtualSpectrometer& spectrometer() { return FSpectrometer; }
  // Every description handed to the open call, in order.
  std::vector<std::string> openDescriptions();
  // The baud rate last set on each channel (0: none).
  std::uint32_t baudRate(int channel);

 private:
  std::string listedDescription(std::uint32_t index) const;
  // The channel of an open handle, or -1.
  int channelOf(TFTHandle handle);

  TVirtualSpectrometer FSpectrometer;
  std::mutex FMutex;
  std::map<TFTHandle, int> FOpen;
  TFTHandle FNextHandle = 0;
  std::vector<std::string> FOpenDescriptions;
  std::uint32_t FBaudRate[2] = {0, 0};
};

std::unique_ptr<TSimDriver> createSimDriver(const TSimConfig& config, TClock* clock = nullptr);

}  // namespace mirvale
