/*
 * Runs steps in order on the dispatcher's thread, turning each pause into a timed callback. FQueue
 * holds what waits; while a step runs, FAdded points to a list of what it adds, which then goes to
 * the front of the queue. pump runs steps until it meets a pause, and resume continues from there.
 */
#include "common/stepQueue.h"

#include <utility>

namespace mirvale {

TStepQueue::TStepQueue(TDispatcher& dispatcher) : FDispatcher(dispatcher) {}

// A timer callback may outlive the queue; it holds its own share of this flag and tests it before
// touching the object.
TStepQueue::~TStepQueue() { *FAlive = false; }

void TStepQueue::then(std::function<void()> step) {
  TItem item;
  item.step = std::move(step);
  add(std::move(item));
}

void TStepQueue::pause(std::int64_t ms) {
  TItem item;
  // A negative value would mark the item as a step, so it becomes a pause of 0.
  item.pauseMs = ms > 0 ? ms : 0;
  add(std::move(item));
}

void TStepQueue::repeat(std::function<bool(int)> step) {
  auto body = std::make_shared<std::function<bool(int)>>(std::move(step));
  then([this, body] { repeatFrom(body, 0); });
}

void TStepQueue::repeatFrom(const std::shared_ptr<std::function<bool(int)>>& body, int pass) {
  if (!(*body)(pass)) return;
  // If the pass added a pause, this lands behind it; otherwise add runs it at once.
  then([this, body, pass] { repeatFrom(body, pass + 1); });
}

bool TStepQueue::busy() const { return FWaiting || !FQueue.empty() || (FAdded && !FAdded->empty()); }

void TStepQueue::clear() {
  FQueue.clear();
  if (FAdded) FAdded->clear();
  FWaiting = false;
  ++FGeneration;
}

void TStepQueue::add(TItem item) {
  if (FAdded) {
    // Inside a step: a step that nothing of the running one waits for
    // runs at once, like a call; everything else follows in order.
    if (FAdded->empty() && item.pauseMs < 0) return runStep(item.step);
    FAdded->push_back(std::move(item));
    return;
  }
  FQueue.push_back(std::move(item));
  if (!FWaiting) pump();
}

void TStepQueue::runStep(std::function<void()>& step) {
  std::vector<TItem> added;
  std::vector<TItem>* outer = FAdded;
  FAdded = &added;
  step();
  FAdded = outer;
  if (added.empty()) return;
  if (outer) {
    // The outer step had added nothing before this one ran.
    for (TItem& item : added) outer->push_back(std::move(item));
    return;
  }
  // With C queued, a step that adds a pause and then B leaves pause, B, C.
  FQueue.insert(FQueue.begin(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

void TStepQueue::pump() {
  if (FPumping) return;
  FPumping = true;
  while (!FQueue.empty() && !FWaiting) {
    // Taken out before it runs, because the step may call clear or put items at the front.
    TItem item = std::move(FQueue.front());
    FQueue.pop_front();
    if (item.pauseMs >= 0) {
      FWaiting = true;
      FDispatcher.postAfter(item.pauseMs, [this, alive = FAlive, generation = FGeneration] {
        if (*alive) resume(generation);
      });
      break;
    }
    runStep(item.step);
  }
  FPumping = false;
}

void TStepQueue::resume(std::uint64_t generation) {
  // After clear a new pause may already be running; without this test the old timer would cut it
  // short.
  if (generation != FGeneration) return;
  FWaiting = false;
  pump();
}

}  // namespace mirvale
