// The loop of the transfer decoding, compiled once per instruction set
// (see transferKernel.cpp).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace mirvale::transferKernelImpl {

inline std::int32_t bigEndian32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return static_cast<std::int32_t>(__builtin_bswap32(v));
}

template <bool Replace, bool KeepScan>
inline __attribute__((always_inline)) void accumulate(const std::uint8_t* __restrict bytes, std::uint32_t points,
                                                      double scale, double c, double s, double* __restrict re,
                                                      double* __restrict im, double* __restrict abs,
                                                      double* __restrict scanRe, double* __restrict scanIm) {
  for (std::uint32_t i = 0; i < points; ++i) {
    double xr = static_cast<double>(bigEndian32(bytes + 8 * static_cast<std::size_t>(i))) * scale;
    double xi = static_cast<double>(bigEndian32(bytes + 8 * static_cast<std::size_t>(i) + 4)) * scale;
    double yr = c * xr - s * xi;
    double yi = c * xi + s * xr;
    if constexpr (KeepScan) {
      scanRe[i] = yr;
      scanIm[i] = yi;
    }
    double r = Replace ? yr : re[i] + yr;
    double m = Replace ? yi : im[i] + yi;
    re[i] = r;
    im[i] = m;
    abs[i] = std::sqrt(r * r + m * m);
  }
}

}  // namespace mirvale::transferKernelImpl
