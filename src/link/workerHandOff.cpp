#include "link/workerHandOff.h"

namespace mirvale {

TStopSignal::TStopSignal() : FShared(std::make_shared<TShared>()) {}

void TStopSignal::requestStop() {
  {
    std::lock_guard<std::mutex> lock(FShared->mutex);
    FShared->stop = true;
    FShared->stopFlag = true;
    FShared->changed.notify_all();
  }
  // Outside the lock: the clock's sleep reads the flag under its own.
  if (TClock* clock = FShared->sleepingOn.load()) clock->wakeSleepers();
}

bool TStopSignal::stopRequested() const {
  std::lock_guard<std::mutex> lock(FShared->mutex);
  return FShared->stop;
}

bool TStopSignal::handOff(TDispatcher& dispatcher, std::function<void()> fn) {
  if (dispatcher.isMainThread()) {
    fn();
    return true;
  }
  auto done = std::make_shared<bool>(false);
  // The task holds the shared state, not this object: it may run after the
  // worker has given up waiting and gone.
  dispatcher.post([shared = FShared, done, fn = std::move(fn)] {
    fn();
    std::lock_guard<std::mutex> lock(shared->mutex);
    *done = true;
    shared->changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(FShared->mutex);
  FShared->changed.wait(lock, [&] { return *done || FShared->stop; });
  return *done;
}

bool TStopSignal::sleep(TClock& clock, std::int64_t ms) {
  FShared->sleepingOn = &clock;
  const bool slept = clock.sleepMsUnless(ms, FShared->stopFlag);
  FShared->sleepingOn = nullptr;
  return slept;
}

}  // namespace mirvale
