// Transfers of 32768 points (256 KiB each) through the decode, scale,
// rotate and accumulate pass that the receive thread's transfers take on
// the main thread, against a plain copy of as many bytes as the pass reads
// and writes.
//
// Per point the pass reads 8 bytes of the transfer and the 16 bytes of the
// real and imaginary sums, and writes 24 bytes (real, imaginary,
// magnitude); the reference copies 24 bytes per point, which reads and
// writes the same amounts. Rounds of the two alternate, so a busy machine
// slows both alike; the figures are medians.
//
// The USB bridge delivers at most 40 MB/s (one scan of 32768 points every
// 6.6 ms or more), so the host must never be what limits a run.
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
constexpr int kRepeats = 200;
constexpr int kRounds = 41;

using TClock = std::chrono::steady_clock;

template <typename F>
double secondsOf(F&& fn) {
  const auto t0 = TClock::now();
  for (int k = 0; k < kRepeats; ++k) fn();
  return std::chrono::duration<double>(TClock::now() - t0).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::vector<std::uint8_t> bytes(8 * std::size_t{kPoints});
  std::mt19937 random(1);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  std::vector<double> re(kPoints), im(kPoints), abs(kPoints);
  const std::size_t copyBytes = 24 * std::size_t{kPoints};
  std::vector<std::uint8_t> copyFrom(copyBytes, 1), copyTo(copyBytes);
  const double phi = 30 * 3.14159265358979 / 180;
  const double c = std::cos(phi), s = std::sin(phi);

  std::vector<double> kernel, plain, ratio;
  for (int round = 0; round < kRounds; ++round) {
    kernel.push_back(secondsOf([&] {
      mirvale::accumulateTransfer(bytes.data(), kPoints, 0.003125, c, s, false, {re.data(), im.data(), abs.data()});
    }));
    plain.push_back(secondsOf([&] {
      std::memcpy(copyTo.data(), copyFrom.data(), copyBytes);
      asm volatile("" : : "r"(copyTo.data()) : "memory");
    }));
    ratio.push_back(kernel.back() / plain.back());
  }
  const double k = median(kernel), p = median(plain);
  const char* setNames[] = {"baseline", "AVX2", "AVX-512"};
  std::printf("transfer of %u points (%zu bytes), %d transfers per round, %d alternating rounds, %s decoder\n", kPoints,
              bytes.size(), kRepeats, kRounds, setNames[static_cast<int>(mirvale::transferInstructionSet())]);
  std::printf("decode and accumulate: %.2f GB/s of transfer (%.1f us per transfer)\n",
              static_cast<double>(bytes.size()) * kRepeats / k / 1e9, k / kRepeats * 1e6);
  std::printf("copy of %zu bytes:     %.1f us\n", copyBytes, p / kRepeats * 1e6);
  std::printf("%-44s %8s %8s\n", "figure", "ratio", "goal");
  std::printf("%-44s %8.2f %8s\n", "transfer decode 32768 points / copy", median(ratio), "<= 2");
  return re[1] == 12345.678 ? 1 : 0;
}
