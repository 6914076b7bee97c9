// A USB channel that gives back what a test or a script puts into it: every
// handle reads the one queue, and every CR the host writes counts as one
// acknowledgement. Once it has vanished, every call but close fails.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "link/usbDriver.h"

namespace mirvale::test {

class TQueueDriver : public TUSBDriver {
 public:
  std::string name() const override { return "queue"; }
  std::string summary() const override { return "test queue"; }
  TFTStatus deviceCount(std::uint32_t& count) override {
    count = 2;
    return ftOk;
  }
  TFTStatus deviceDescription(std::uint32_t, char (&buffer)[kDescriptionBufferSize]) override {
    buffer[0] = 0;
    return ftOk;
  }
  TFTStatus openByDescription(const char*, TFTHandle& handle) override {
    handle = 1;
    return ftOk;
  }
  TFTStatus setBaudRate(TFTHandle, std::uint32_t) override { return ftOk; }
  TFTStatus write(TFTHandle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override {
    std::lock_guard<std::mutex> lock(FMutex);
    written = 0;
    if (FGone) return ftIoError;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (bytes[i] == '\r') ++FAcknowledgements;
    }
    written = count;
    return ftOk;
  }
  TFTStatus read(TFTHandle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    std::lock_guard<std::mutex> lock(FMutex);
    got = 0;
    if (FGone) return ftIoError;
    while (got < count && !FQueue.empty()) {
      buffer[got++] = FQueue.front();
      FQueue.pop_front();
    }
    return ftOk;
  }
  TFTStatus queueStatus(TFTHandle, std::uint32_t& waiting) override {
    std::lock_guard<std::mutex> lock(FMutex);
    beforeLook();
    waiting = static_cast<std::uint32_t>(FQueue.size());
    return FGone ? ftIoError : ftOk;
  }
  TFTStatus close(TFTHandle) override { return ftOk; }

  void send(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(FMutex);
    FQueue.insert(FQueue.end(), bytes.begin(), bytes.end());
  }
  std::size_t waiting() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FQueue.size();
  }
  void vanish() {
    std::lock_guard<std::mutex> lock(FMutex);
    FGone = true;
  }
  bool gone() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FGone;
  }
  int acknowledgements() {
    std::lock_guard<std::mutex> lock(FMutex);
    return FAcknowledgements;
  }

 protected:
  // Runs with the lock held at every look at the queue, before the bytes
  // waiting are counted.
  virtual void beforeLook() {}

  std::mutex FMutex;
  std::deque<std::uint8_t> FQueue;
  bool FGone = false;

 private:
  int FAcknowledgements = 0;
};

}  // namespace mirvale::test
