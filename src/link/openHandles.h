// The handles a hardware backend has given out and the open channel each
// stands for. Handles count up from 1 and are never given out twice, so a
// call on a handle that another thread closed meanwhile finds nothing
// rather than a channel opened later. Safe to use from several threads.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "link/usbDriver.h"

namespace mirvale {

// TOpen is what a handle stands for; its value-initialised form (a null
// pointer) is what find gives for a handle that is not open.
template <typename TOpen>
class TOpenHandles {
 public:
  TFTHandle add(TOpen open) {
    std::lock_guard<std::mutex> lock(FMutex);
    const TFTHandle handle = ++FNextHandle;
    FOpen[handle] = std::move(open);
    return handle;
  }

  TOpen find(TFTHandle handle) const {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FOpen.find(handle);
    return it == FOpen.end() ? TOpen{} : it->second;
  }

  // Takes the handle out; nothing when it was not open.
  std::optional<TOpen> take(TFTHandle handle) {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FOpen.find(handle);
    if (it == FOpen.end()) return std::nullopt;
    TOpen open = std::move(it->second);
    FOpen.erase(it);
    return open;
  }

  // Takes every handle out, for a backend that goes away with channels
  // still open.
  std::map<TFTHandle, TOpen> takeAll() {
    std::map<TFTHandle, TOpen> open;
    std::lock_guard<std::mutex> lock(FMutex);
    open.swap(FOpen);
    return open;
  }

  template <typename TPredicate>
  bool any(TPredicate predicate) const {
    std::lock_guard<std::mutex> lock(FMutex);
    for (const auto& [handle, open] : FOpen) {
      if (predicate(open)) return true;
    }
    return false;
  }

 private:
  mutable std::mutex FMutex;
  std::map<TFTHandle, TOpen> FOpen;
  TFTHandle FNextHandle = 0;
};

}  // namespace mirvale
