// Transfers of 32768 points (256 KiB each) through the decode, scale,
// rotate and accumulate pass that the receive thread's transfers take on
// the main thread. Prints the input rate and, last, the time against a
// plain memcpy of the same bytes.
//
// Goal: at least 5 GB/s, at most 5 times the memcpy. The USB bridge
// delivers at most 40 MB/s (one scan of 32768 points every 6.6 ms or
// more), so the host must never be what limits a run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "link/transferKernel.h"

namespace {

constexpr std::uint32_t kPoints = 32768;
constexpr int kRepeats = 4000;

template <typename F>
double bestSeconds(F&& fn) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kRepeats; ++k) fn();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  std::vector<std::uint8_t> bytes(8 * std::size_t{kPoints});
  std::mt19937 random(1);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  std::vector<double> re(kPoints), im(kPoints), abs(kPoints);
  std::vector<std::uint8_t> copy(bytes.size());
  const double phi = 30 * 3.14159265358979 / 180;
  const double c = std::cos(phi), s = std::sin(phi);

  const double kernel = bestSeconds([&] {
    mirvale::accumulateTransfer(bytes.data(), kPoints, 0.003125, c, s, false, {re.data(), im.data(), abs.data()});
  });
  const double plain = bestSeconds([&] {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    asm volatile("" : : "r"(copy.data()) : "memory");
  });
  const double gigabytes = static_cast<double>(bytes.size()) * kRepeats / 1e9;
  std::printf("transfer of %u points (%zu bytes), %d transfers\n", kPoints, bytes.size(), kRepeats);
  std::printf("decode and accumulate: %.2f GB/s (%.1f us per transfer)\n", gigabytes / kernel, kernel / kRepeats * 1e6);
  std::printf("memcpy:                %.2f GB/s\n", gigabytes / plain);
  std::printf("ratio to memcpy: %.2f\n", kernel / plain);
  return re[1] == 12345.678 ? 1 : 0;
}
