#include "common/hugePageHeap.h"

// Any C library header defines __GLIBC__.
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIRVALE_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define MIRVALE_PLAIN_HEAP 1
#endif
#endif
#if !defined(__linux__) || !defined(__GLIBC__)
#define MIRVALE_PLAIN_HEAP 1
#endif

#ifdef MIRVALE_PLAIN_HEAP

namespace mirvale {
void useHugePageHeap() {}
}  // namespace mirvale

#else

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace mirvale {
namespace {

// Blocks from this size up may make the heap grow by a lot at once.
constexpr std::size_t kBigBlock = 64 * 1024;
// Blocks up to this size come from the heap (the largest threshold malloc
// takes); bigger ones are mapped by themselves, in pieces of 2 MiB pages
// anyway.
constexpr int kMmapThreshold = 32 * 1024 * 1024;
// The heap grows in steps of at least this much beyond the request, so
// that the few pages malloc touches while growing it (before they can be
// advised) spoil few huge pages; the free memory at the top above
// kTrimThreshold goes back to the system.
constexpr int kTopPad = 64 * 1024 * 1024;
constexpr int kTrimThreshold = 128 * 1024 * 1024;

std::atomic<bool> enabled{false};
std::mutex adviseLock;
// The end of the part of the heap already advised.
std::uintptr_t advisedEnd = 0;

std::uintptr_t pageDown(std::uintptr_t a) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  return a & ~(page - 1);
}

// Advises what the heap has grown by since the last call. A heap that was
// trimmed below the advised end is advised again from its new end as it
// grows back.
void adviseHeapGrowth() {
  const auto top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::lock_guard<std::mutex> guard(adviseLock);
  if (top < advisedEnd) advisedEnd = pageDown(top);
  if (top <= advisedEnd) return;
  madvise(reinterpret_cast<void*>(advisedEnd), top - advisedEnd, MADV_HUGEPAGE);
  advisedEnd = top;
}

}  // namespace

void useHugePageHeap() {
  // Every thread allocates from the main heap, the only one that grows by
  // sbrk and can be advised as it grows.
  if (mallopt(M_ARENA_MAX, 1) == 0 || mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 0 ||
      mallopt(M_TOP_PAD, kTopPad) == 0 || mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 0)
    return;
  {
    std::lock_guard<std::mutex> guard(adviseLock);
    advisedEnd = pageDown(reinterpret_cast<std::uintptr_t>(sbrk(0)));
  }
  enabled.store(true, std::memory_order_release);
}

}  // namespace mirvale

// The other forms (arrays and nothrow) of the standard library call these.
void* operator new(std::size_t n) {
  if (n == 0) n = 1;
  for (;;) {
    if (void* p = std::malloc(n)) {
      if (n >= mirvale::kBigBlock && mirvale::enabled.load(std::memory_order_acquire)) mirvale::adviseHeapGrowth();
      return p;
    }
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

#endif
