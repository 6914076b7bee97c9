/*
 * Supplies real, scaled and hand-driven time behind one interface. The scaled clock computes its
 * time from the shared system clock, counted from its own construction. The manual clock keeps
 * time and sleeper count under one mutex; its sleepers block on a condition variable and recheck
 * their own wake time at every signal.
 */
#include "common/clock.h"

#include <chrono>
#include <thread>

namespace mirvale {

std::int64_t TSystemClock::nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TSystemClock::sleepMs(std::int64_t ms) {
  if (ms <= 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TClock& systemClock() {
  static TSystemClock clock;
  return clock;
}

TScaledClock::TScaledClock(double speed) : FSpeed(speed), FOriginMs(systemClock().nowMs()) {}

std::int64_t TScaledClock::nowMs() {
  std::int64_t real = systemClock().nowMs() - FOriginMs;
  // Skipped waits add to real elapsed time: after 20 real ms and a 500 ms sleep this gives 520.
  if (FSpeed <= 0) return real + FSkippedMs.load();
  return static_cast<std::int64_t>(static_cast<double>(real) * FSpeed);
}

void TScaledClock::sleepMs(std::int64_t ms) {
  if (FSpeed <= 0) {
    // As fast as the host goes: time jumps over the wait.
    FSkippedMs += ms > 0 ? ms : 0;
    std::this_thread::yield();
    return;
  }
  std::int64_t wake = nowMs() + ms;
  while (true) {
    std::int64_t left = wake - nowMs();
    if (left <= 0) return;
    // With 5 ms left at speed 100 this sleeps 50 us; the 1 us minimum keeps a tiny remainder from
    // becoming a zero-length sleep.
    auto realUs = static_cast<std::int64_t>(static_cast<double>(left) * 1000.0 / FSpeed);
    std::this_thread::sleep_for(std::chrono::microseconds(realUs > 0 ? realUs : 1));
  }
}

std::int64_t TScaledClock::realMsFor(std::int64_t ms) {
  if (FSpeed <= 0 || ms <= 0) return 0;
  // Below one real millisecond the wait is simply slept through.
  return static_cast<std::int64_t>(static_cast<double>(ms) / FSpeed);
}

std::int64_t TManualClock::nowMs() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FNowMs;
}

void TManualClock::sleepMs(std::int64_t ms) {
  std::unique_lock<std::mutex> lock(FMutex);
  if (FAutoAdvance) {
    FNowMs += ms > 0 ? ms : 0;
    FChanged.notify_all();
    return;
  }
  std::int64_t wake = FNowMs + (ms > 0 ? ms : 0);
  // Counted after the wake time is fixed and under the same lock, so an advance() made once
  // sleepers() shows this thread counts towards its wait.
  ++FSleepers;
  FChanged.wait(lock, [&] { return FNowMs >= wake; });
  --FSleepers;
}

bool TManualClock::sleepMsUnless(std::int64_t ms, const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> lock(FMutex);
  if (stop.load()) return false;
  if (FAutoAdvance) {
    FNowMs += ms > 0 ? ms : 0;
    FChanged.notify_all();
    return true;
  }
  std::int64_t wake = FNowMs + (ms > 0 ? ms : 0);
  ++FSleepers;
  FChanged.wait(lock, [&] { return FNowMs >= wake || stop.load(); });
  --FSleepers;
  // A stop wins even if the wake time has also been reached.
  return !stop.load();
}

void TManualClock::wakeSleepers() {
  // Taking the mutex keeps the signal from falling between a sleeper's check of its stop flag and
  // its wait, where it would be lost.
  std::lock_guard<std::mutex> lock(FMutex);
  FChanged.notify_all();
}

int TManualClock::sleepers() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FSleepers;
}

void TManualClock::advance(std::int64_t ms) {
  std::lock_guard<std::mutex> lock(FMutex);
  FNowMs += ms;
  FChanged.notify_all();
}

}  // namespace mirvale
