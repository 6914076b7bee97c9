#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "data/FIDUnit.h"

using namespace mirvale;

namespace {

std::uintptr_t addressOf(const THalfFID& h) { return reinterpret_cast<std::uintptr_t>(h.sig.data()); }

// How far apart two addresses are within a 4 KiB page, the distance the
// cache sets and the processor's store-to-load aliasing see.
std::uintptr_t pageDistance(std::uintptr_t a, std::uintptr_t b) {
  const std::uintptr_t d = (a - b) & 4095;
  return std::min<std::uintptr_t>(d, 4096 - d);
}

}  // namespace

TEST(ChannelLayout, ChannelsStartOnCacheLinesAndApartInTheirPages) {
  // Power-of-two sizes, where whole pages would line the channels up, and
  // a few others; several FIDs in a row, as a data set allocates them,
  // and channels grown later.
  for (std::uint32_t al : {8u, 100u, 512u, 1024u, 4096u, 5000u, 16384u, 65536u, 262144u}) {
    std::vector<std::unique_ptr<TFID>> fids;
    for (int k = 0; k < 6; ++k) fids.push_back(std::make_unique<TFID>(al));
    TFID grown(al / 2);
    grown.SetAL(al);
    fids.push_back(std::make_unique<TFID>(grown));
    for (const auto& f : fids) {
      const std::uintptr_t channels[3] = {addressOf(f->real), addressOf(f->imag), addressOf(f->abs)};
      for (std::uintptr_t a : channels) EXPECT_EQ(a % 64, 0u) << al;
      // A channel shorter than a page cannot line up with another one.
      if (al * sizeof(double) < 4096) continue;
      for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j)
          EXPECT_GE(pageDistance(channels[i], channels[j]), 256u) << al << " channels " << i << " " << j;
      }
    }
  }
}
