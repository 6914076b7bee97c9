/*
 * Hands work from other threads to the thread that runs the Qt event loop, as queued calls on a
 * receiver object. post and invoke both go through queue, and invoke also waits for the work to
 * finish. FMutex guards the shutdown flag and the state of each waited-for call. The flag is
 * checked when work is handed in and again just before it runs, so work queued ahead of a shutdown
 * is dropped too.
 */
#include "window/qtDispatcher.h"

#include <QMetaObject>
#include <QTimer>
#include <chrono>

namespace mirvale {

TQtDispatcher::TQtDispatcher(TClock& clock)
    : FClock(clock), FMainThread(std::this_thread::get_id()), FReceiver(std::make_unique<QObject>()) {}

TQtDispatcher::~TQtDispatcher() {
  shutdown();
  FReceiver.reset();
}

void TQtDispatcher::queue(std::function<void()> fn) {
  QMetaObject::invokeMethod(
      FReceiver.get(),
      [this, fn = std::move(fn)] {
        {
          std::lock_guard<std::mutex> lock(FMutex);
          if (FShutdown) return;
        }
        // Runs without the lock: fn may call post itself, which locks the same non-recursive
        // mutex.
        fn();
      },
      Qt::QueuedConnection);
}

void TQtDispatcher::post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FShutdown) return;
  }
  queue(std::move(fn));
}

void TQtDispatcher::postAfter(std::int64_t ms, std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FShutdown) return;
  }
  std::int64_t realMs = FClock.realMsFor(ms);
  if (realMs < 0) realMs = ms;
  auto start = [this, realMs, fn = std::move(fn)] {
    QTimer::singleShot(std::chrono::milliseconds(realMs > 0 ? realMs : 0), Qt::PreciseTimer, FReceiver.get(),
                       [this, fn] {
                         {
                           std::lock_guard<std::mutex> lock(FMutex);
                           if (FShutdown) return;
                         }
                         fn();
                       });
  };
  // A timer belongs to the thread that starts it: the event loop's.
  if (isMainThread())
    start();
  else
    queue(std::move(start));
}

bool TQtDispatcher::invoke(std::function<void()> fn) {
  // Waiting here would block the very loop that has to run fn.
  if (isMainThread()) {
    fn();
    return true;
  }
  auto state = std::make_shared<TState>(TState::queued);
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FShutdown) return false;
  }
  queue([this, state, fn = std::move(fn)] {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (*state != TState::queued) return;
      *state = TState::running;
    }
    fn();
    std::lock_guard<std::mutex> lock(FMutex);
    *state = TState::done;
    FFinished.notify_all();
  });
  std::unique_lock<std::mutex> lock(FMutex);
  // Work already running is waited for even after a shutdown.
  FFinished.wait(lock, [&] { return *state == TState::done || (FShutdown && *state == TState::queued); });
  // False means fn did not run and never will, since queue drops it once FShutdown is set.
  return *state == TState::done;
}

void TQtDispatcher::shutdown() {
  std::lock_guard<std::mutex> lock(FMutex);
  FShutdown = true;
  FFinished.notify_all();
}

}  // namespace mirvale
