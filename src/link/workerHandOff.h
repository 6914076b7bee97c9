// The stop request of a worker thread and its hand-off of work to the main
// thread. A worker waits for the main thread only in ways a stop request
// breaks, so the main thread may always stop a worker and join it, even
// from inside work the worker handed over, without either side waiting for
// the other for ever.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "common/clock.h"
#include "common/dispatcher.h"

namespace mirvale {

class TStopSignal {
 public:
  TStopSignal();

  void requestStop();
  bool stopRequested() const;
  // Queues fn on the main thread and waits until it has run (true) or a
  // stop was requested first (false). fn may still run later in that case,
  // so it must hold everything it touches or check that it is still wanted.
  bool handOff(TDispatcher& dispatcher, std::function<void()> fn);
  // Sleeps ms on the clock; false when a stop was requested (before or
  // after the sleep).
  bool sleep(TClock& clock, std::int64_t ms);

 private:
  struct TShared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false;
    // The stop as the clock's sleep sees it, and the clock slept on: a
    // clock that stands (a test's) is woken by the stop.
    std::atomic<bool> stopFlag{false};
    std::atomic<TClock*> sleepingOn{nullptr};
  };
  std::shared_ptr<TShared> FShared;
};

}  // namespace mirvale
