// A USB driver that forwards to the virtual spectrometer and keeps every
// byte the host writes to each of its two channels.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/sim/simBackend.h"

namespace mirvale::test {

class TRecordingDriver : public TUSBDriver {
 public:
  explicit TRecordingDriver(std::unique_ptr<TSimDriver> sim) : FSim(std::move(sim)) {}
  std::string name() const override { return FSim->name(); }
  std::string summary() const override { return FSim->summary(); }
  bool simulated() const override { return true; }
  TFTStatus deviceCount(std::uint32_t& count) override { return FSim->deviceCount(count); }
  TFTStatus deviceDescription(std::uint32_t index, char (&buffer)[kDescriptionBufferSize]) override {
    return FSim->deviceDescription(index, buffer);
  }
  TFTStatus openByDescription(const char* description, TFTHandle& handle) override {
    const TFTStatus status = FSim->openByDescription(description, handle);
    std::lock_guard<std::mutex> lock(FMutex);
    if (status == ftOk) FOpened.push_back(handle);
    return status;
  }
  TFTStatus setBaudRate(TFTHandle handle, std::uint32_t baudRate) override {
    return FSim->setBaudRate(handle, baudRate);
  }
  TFTStatus write(TFTHandle handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override {
    if (failWrite) {
      const TFTStatus fault = failWrite(handle, std::string(reinterpret_cast<const char*>(bytes), count));
      if (fault != ftOk) {
        written = 0;
        return fault;
      }
    }
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FWritten[handle].append(reinterpret_cast<const char*>(bytes), count);
    }
    return FSim->write(handle, bytes, count, written);
  }
  TFTStatus read(TFTHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    return FSim->read(handle, buffer, count, got);
  }
  TFTStatus queueStatus(TFTHandle handle, std::uint32_t& waiting) override {
    return FSim->queueStatus(handle, waiting);
  }
  TFTStatus close(TFTHandle handle) override { return FSim->close(handle); }

  TVirtualSpectrometer& spectrometer() { return FSim->spectrometer(); }

  // Set by a test before the writes it judges: a write (channel, bytes) for
  // which it gives a status other than ftOk fails with that status, is not
  // recorded and never reaches the spectrometer. Called on the thread that
  // writes.
  std::function<TFTStatus(TFTHandle, const std::string&)> failWrite;

  // The lines written to the pulse programmer (or the receiver) since the
  // last call, each without its CR; a line not yet ended is dropped.
  std::vector<std::string> takeLines(bool receiver = false) {
    std::lock_guard<std::mutex> lock(FMutex);
    // Channel A is opened first, channel B second, every time the link opens.
    std::string all;
    for (std::size_t k = receiver ? 1 : 0; k < FOpened.size(); k += 2) {
      all += FWritten[FOpened[k]];
      FWritten[FOpened[k]].clear();
    }
    std::vector<std::string> lines;
    std::string line;
    for (char c : all) {
      if (c == '\r') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }

 private:
  std::unique_ptr<TSimDriver> FSim;
  std::mutex FMutex;
  std::map<TFTHandle, std::string> FWritten;
  std::vector<TFTHandle> FOpened;
};

}  // namespace mirvale::test
