// Time as the program's waits and polls see it. Worker threads and run
// controllers take a TClock so that tests and the virtual spectrometer at
// speed need not wait for real seconds.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace mirvale {

class TClock {
 public:
  virtual ~TClock() = default;
  // Milliseconds on a monotonic scale (the origin is arbitrary).
  virtual std::int64_t nowMs() = 0;
  // Waits ms milliseconds (0: yields once).
  virtual void sleepMs(std::int64_t ms) = 0;
  // How many real milliseconds this clock takes to move on by ms by itself,
  // so an event loop knows how long to wait for a timed step: ms for the
  // real clock, less for a faster one, 0 when sleepMs(ms) is over at once
  // (time jumps over waits), -1 when the clock moves only when a test
  // advances it.
  virtual std::int64_t realMsFor(std::int64_t ms) { return ms; }
  // sleepMs that ends early once `stop` is set; false when it is. A clock
  // whose sleeps can outlast a stop (one that stands until a test moves
  // it) ends them when wakeSleepers() is called after `stop` was set.
  virtual bool sleepMsUnless(std::int64_t ms, const std::atomic<bool>& stop) {
    if (stop.load()) return false;
    sleepMs(ms);
    return !stop.load();
  }
  virtual void wakeSleepers() {}
};

// The real steady clock.
class TSystemClock : public TClock {
 public:
  std::int64_t nowMs() override;
  void sleepMs(std::int64_t ms) override;
};
TClock& systemClock();

// A clock that runs `speed` times faster than real time: a 2000 ms wait at
// speed 100 takes 20 ms. Speed 0 or below does not wait at all.
class TScaledClock : public TClock {
 public:
  explicit TScaledClock(double speed);
  std::int64_t nowMs() override;
  void sleepMs(std::int64_t ms) override;
  std::int64_t realMsFor(std::int64_t ms) override;
  double speed() const { return FSpeed; }

 private:
  double FSpeed;
  std::int64_t FOriginMs;
  std::atomic<std::int64_t> FSkippedMs{0};
};

// A clock for tests: time stands still until advance() moves it; sleepMs
// returns as soon as the clock has reached the wake-up time, so a test
// decides exactly when a timeout expires. With autoAdvance set, every sleep
// moves the clock itself (no thread ever blocks).
class TManualClock : public TClock {
 public:
  explicit TManualClock(bool autoAdvance = false) : FAutoAdvance(autoAdvance) {}
  std::int64_t nowMs() override;
  void sleepMs(std::int64_t ms) override;
  bool sleepMsUnless(std::int64_t ms, const std::atomic<bool>& stop) override;
  void wakeSleepers() override;
  std::int64_t realMsFor(std::int64_t ms) override { return FAutoAdvance ? 0 : (ms > 0 ? -1 : 0); }
  void advance(std::int64_t ms);
  // Threads blocked in sleepMs, so a test can advance once they wait.
  int sleepers();

 private:
  std::mutex FMutex;
  int FSleepers = 0;
  std::condition_variable FChanged;
  std::int64_t FNowMs = 0;
  bool FAutoAdvance;
};

}  // namespace mirvale
