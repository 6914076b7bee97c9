// The dispatcher of the desktop program: work handed over by the reader
// threads is queued to the Qt event loop of the main thread.
#pragma once

#include <QObject>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "common/dispatcher.h"

namespace mirvale {

class TQtDispatcher : public TDispatcher {
 public:
  // The thread that creates the dispatcher (the one running the event
  // loop) is its main thread.
  // Timed steps fall due on clock (the real clock unless the virtual
  // spectrometer runs faster).
  explicit TQtDispatcher(TClock& clock = systemClock());
  ~TQtDispatcher() override;
  TQtDispatcher(const TQtDispatcher&) = delete;
  TQtDispatcher& operator=(const TQtDispatcher&) = delete;

  void post(std::function<void()> fn) override;
  // A single-shot timer of the event loop.
  void postAfter(std::int64_t ms, std::function<void()> fn) override;
  bool invoke(std::function<void()> fn) override;
  bool isMainThread() const override { return std::this_thread::get_id() == FMainThread; }

  // Refuses further work and releases workers that wait for work not yet
  // begun; called when the window goes, before the threads are stopped.
  void shutdown();

 private:
  enum class TState { queued, running, done };
  // Runs fn on the event loop unless the dispatcher has been shut down.
  void queue(std::function<void()> fn);

  TClock& FClock;
  std::thread::id FMainThread;
  // Receives the queued calls; deleting it drops those not yet run.
  std::unique_ptr<QObject> FReceiver;
  std::mutex FMutex;
  std::condition_variable FFinished;
  bool FShutdown = false;
};

}  // namespace mirvale
