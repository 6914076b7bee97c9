// Work on the FIDs of a big data set shared out over a few threads. The
// threads take the items one at a time, in increasing order, from a common
// counter, the calling thread among them, and the call returns when every
// item is done. The calling thread waits as it would for the same work
// done alone, so nothing about who may touch the data set changes.
#pragma once

#include <cstdint>
#include <functional>

namespace mirvale {

// Below this many points of work the threads cost more than they save.
constexpr std::uint64_t kParallelPoints = 1u << 18;
// Memory bandwidth, not the number of cores, bounds these loops: more
// threads than this only crowd a shared machine.
constexpr std::uint32_t kMaxWorkThreads = 8;

// Threads for `items` independent pieces of work of `points` points in all:
// 1 for small work, else up to the processor's hardware threads, at most
// kMaxWorkThreads and never more than the pieces.
std::uint32_t workThreadCount(std::uint64_t points, std::uint32_t items);

// Calls body(item, worker) once for every item 0 .. count - 1 on up to
// `threads` threads; worker 0 is the calling thread, and the workers that
// could be started number the others. Before the other threads start and
// before each item it takes, the calling thread asks keepGoing (when given)
// with the number of items finished; once it says no, no thread begins
// another item. True when every item was done.
bool forEachItem(std::uint32_t count, std::uint32_t threads,
                 const std::function<void(std::uint32_t item, std::uint32_t worker)>& body,
                 const std::function<bool(std::uint32_t done)>& keepGoing = {});

}  // namespace mirvale
