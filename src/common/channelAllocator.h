// The allocator of the points of a FID's channels. A FID's real, imaginary
// and magnitude channels are allocated one after another: from one heap
// their starts would be the channel's size plus a few bytes apart, and in
// blocks of whole pages exactly a multiple of 4 KiB apart at power-of-two
// sizes, so that a transform reading real[k] and imag[k] together hits the
// same cache sets and the processor's 4 KiB store-to-load aliasing on every
// point. Every block starts on a cache line (64 bytes); a block of a page
// or more starts, among the 17 lines its padding leaves to choose from, at
// least 256 bytes away within its page from where the two blocks of that
// size allocated before it start, wherever the heap puts them (two such
// places rule out at most 14 lines). The padding is below 1 % of a block
// of 16 pages or more.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <vector>

namespace mirvale {

namespace channelBlocks {

constexpr std::uintptr_t kLine = 64;
constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kApart = 256;
constexpr unsigned kChoices = 17;
// Room for the pointer to the block before the points and the alignment;
// for a big block also the choice of its line.
constexpr std::size_t kSmallSlack = sizeof(void*) + kLine - 1;
constexpr std::size_t kSlack = kSmallSlack + (kChoices - 1) * kLine;

constexpr std::uintptr_t pageDistance(std::uintptr_t a, std::uintptr_t b) {
  const std::uintptr_t d = (a - b) & (kPage - 1);
  return std::min(d, kPage - d);
}

// Where in their pages the last two big blocks start (a line number each,
// 0 .. 63, 0xff for none), packed in one word. Threads that allocate at
// the same time may each miss the other's block: that costs speed, never
// correctness.
inline std::atomic<std::uint32_t> recentLines{0xffffu};

inline void* allocate(std::size_t bytes) {
  const bool big = bytes >= kPage;
  const std::size_t slack = big ? kSlack : kSmallSlack;
  // No object may be larger than PTRDIFF_MAX bytes, slack included.
  if (bytes > static_cast<std::size_t>(PTRDIFF_MAX) - slack) throw std::bad_array_new_length();
  void* raw = ::operator new(bytes + slack);
  const auto start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  std::uintptr_t points = (start + kLine - 1) & ~(kLine - 1);
  if (big) {
    const std::uint32_t recent = recentLines.load(std::memory_order_relaxed);
    const std::uint32_t last[2] = {recent & 0xff, (recent >> 8) & 0xff};
    auto farFrom = [](std::uintptr_t p, std::uint32_t line) {
      return line == 0xff || pageDistance(p, line * kLine) >= kApart;
    };
    for (unsigned k = 0; k < kChoices; ++k) {
      const std::uintptr_t p = points + k * kLine;
      if (farFrom(p, last[0]) && farFrom(p, last[1])) {
        points = p;
        break;
      }
    }
    const auto line = static_cast<std::uint32_t>((points & (kPage - 1)) / kLine);
    recentLines.store(line | (last[0] << 8), std::memory_order_relaxed);
  }
  reinterpret_cast<void**>(points)[-1] = raw;
  return reinterpret_cast<void*>(points);
}

inline void release(void* points) noexcept {
  if (points) ::operator delete(static_cast<void**>(points)[-1]);
}

}  // namespace channelBlocks

template <typename T>
struct TChannelAllocator {
  using value_type = T;
  TChannelAllocator() noexcept = default;
  template <typename U>
  TChannelAllocator(const TChannelAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(channelBlocks::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t) noexcept { channelBlocks::release(p); }
  template <typename U>
  bool operator==(const TChannelAllocator<U>&) const noexcept {
    return true;
  }
};

// The points of one channel: a vector of doubles in such blocks, which
// also takes and gives plain vectors.
class TChannelPoints : public std::vector<double, TChannelAllocator<double>> {
 public:
  using TBase = std::vector<double, TChannelAllocator<double>>;
  using TBase::TBase;
  TChannelPoints() = default;
  TChannelPoints(const std::vector<double>& points) : TBase(points.begin(), points.end()) {}
  TChannelPoints& operator=(std::initializer_list<double> points) {
    assign(points.begin(), points.end());
    return *this;
  }
  TChannelPoints& operator=(const std::vector<double>& points) {
    assign(points.begin(), points.end());
    return *this;
  }
  operator std::vector<double>() const { return std::vector<double>(begin(), end()); }
  friend bool operator==(const TChannelPoints& a, const TChannelPoints& b) {
    return static_cast<const TBase&>(a) == static_cast<const TBase&>(b);
  }
  friend bool operator==(const TChannelPoints& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
};

}  // namespace mirvale
