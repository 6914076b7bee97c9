// Main-thread work that must wait for the instruments between its steps
// (1 ms after every pulse-programmer line, 50 ms for a receiver's answer,
// 200 ms after an array step ...) without ever sleeping on the main thread.
// A command adds steps and pauses; each pause becomes a timed step of the
// dispatcher, so the event loop keeps turning (the window repaints, Stop is
// heard) while the queue waits.
//
// Order is that of plain sequential code: steps run in the order they were
// added, and the steps a running step adds run right after it, before the
// steps that were queued behind it (as a called function runs before the
// caller's next line). A step added while nothing waits runs at once, so a
// command that needs no pause behaves as a plain call.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "common/dispatcher.h"

namespace mirvale {

class TStepQueue {
 public:
  explicit TStepQueue(TDispatcher& dispatcher);
  // Steps not yet run never run.
  ~TStepQueue();
  TStepQueue(const TStepQueue&) = delete;
  TStepQueue& operator=(const TStepQueue&) = delete;

  // Adds a step; it runs at once when nothing is queued before it.
  void then(std::function<void()> step);
  // Adds a wait of ms milliseconds on the dispatcher's clock before the
  // steps added after it.
  void pause(std::int64_t ms);
  // Runs step(0), step(1), ... each as a step of its own, until one returns
  // false; what a pass adds (a pause above all) comes before the next pass.
  // A pass that goes on should add a pause, or the passes nest as calls.
  void repeat(std::function<bool(int pass)> step);
  // Steps or a pause pending.
  bool busy() const;
  // Forgets every step and pause not yet begun.
  void clear();

 private:
  struct TItem {
    std::int64_t pauseMs = -1;  // >= 0: a pause
    std::function<void()> step;
  };
  void add(TItem item);
  void runStep(std::function<void()>& step);
  void pump();
  void resume(std::uint64_t generation);
  void repeatFrom(const std::shared_ptr<std::function<bool(int)>>& body, int pass);

  TDispatcher& FDispatcher;
  std::deque<TItem> FQueue;
  // What the running step adds, collected to go before the queue's rest.
  std::vector<TItem>* FAdded = nullptr;
  bool FWaiting = false;
  bool FPumping = false;
  // Changes with clear(), so a pause that was pending then is ignored.
  std::uint64_t FGeneration = 0;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace mirvale
