// Scripted instruments for the controller's tests on a manual clock: the
// two channels of the USB bridge (A the pulse programmer, B the receiver)
// that a test answers itself, and the end of a test whose reader threads
// sleep on that clock.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "common/clock.h"
#include "link/usbDriver.h"

namespace mirvale::test {

constexpr TFTHandle kChannelA = 1, kChannelB = 2;

// Two devices, "A" and "B", that open and take any baud rate; the test's
// class says what they read and write.
class TTwoChannelInstruments : public TUSBDriver {
 public:
  TFTStatus deviceCount(std::uint32_t& count) override {
    count = 2;
    return ftOk;
  }
  TFTStatus deviceDescription(std::uint32_t index, char (&buffer)[kDescriptionBufferSize]) override {
    buffer[0] = static_cast<char>('A' + index);
    buffer[1] = 0;
    return ftOk;
  }
  TFTStatus openByDescription(const char* description, TFTHandle& handle) override {
    handle = description[0] == 'A' ? kChannelA : kChannelB;
    return ftOk;
  }
  TFTStatus setBaudRate(TFTHandle, std::uint32_t) override { return ftOk; }
  TFTStatus close(TFTHandle) override { return ftOk; }
};

// Runs `end` (which ends the controller and the link) while the clock keeps
// moving, so that reader threads asleep on it wake and see their stop.
inline void endWithClockMoving(TManualClock& clock, const std::function<void()>& end) {
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done) {
      clock.advance(1);
      std::this_thread::yield();
    }
  });
  end();
  done = true;
  ticker.join();
}

}  // namespace mirvale::test
