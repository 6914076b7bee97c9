// The plain loop of the transfer decoding, included by each kernel file:
// the baseline and AVX-512 kernels are this loop vectorised by the
// compiler, the AVX2 kernel finishes the points short of a whole vector
// with it. Everything here has internal linkage, so that the copies built
// for different instruction sets never meet in the linker; for the same
// reason it uses compiler built-ins and no library functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "link/transferKernelSet.h"

namespace mirvale::transferkernel {
namespace {

// A signed 32-bit integer sent most significant byte first.
inline std::int32_t bigEndian32(const std::uint8_t* p) {
  std::uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return static_cast<std::int32_t>(__builtin_bswap32(v));
}

// Points [from, to) of the job. Per point: x = scale·(raw re, raw im);
// turned, y = (c·xr − s·xi, c·xi + s·xr); then (re, im) = y or (re, im) + y
// and abs = sqrt(re² + im²). Without Rotate, y = x.
template <bool Replace, bool KeepScan, bool Rotate>
inline __attribute__((always_inline)) void decodeRange(const TJob& job, std::uint32_t from, std::uint32_t to) {
  const std::uint8_t* __restrict bytes = job.bytes;
  double* __restrict re = job.re;
  double* __restrict im = job.im;
  double* __restrict abs = job.abs;
  double* __restrict scanRe = job.scanRe;
  double* __restrict scanIm = job.scanIm;
  const double scale = job.scale, c = job.c, s = job.s;
  for (std::uint32_t i = from; i < to; ++i) {
    const double xr = static_cast<double>(bigEndian32(bytes + 8 * static_cast<std::size_t>(i))) * scale;
    const double xi = static_cast<double>(bigEndian32(bytes + 8 * static_cast<std::size_t>(i) + 4)) * scale;
    double yr = xr, yi = xi;
    if constexpr (Rotate) {
      yr = c * xr - s * xi;
      yi = c * xi + s * xr;
    }
    if constexpr (KeepScan) {
      scanRe[i] = yr;
      scanIm[i] = yi;
    }
    const double r = Replace ? yr : re[i] + yr;
    const double m = Replace ? yi : im[i] + yi;
    re[i] = r;
    im[i] = m;
    abs[i] = __builtin_sqrt(r * r + m * m);
  }
}

// Calls Body::template run<Replace, KeepScan, Rotate>() for the mode.
template <typename Body>
inline __attribute__((always_inline)) void forMode(TMode mode, Body&& body) {
  switch (mode) {
    case TMode::add:
      return body.template operator()<false, false, true>();
    case TMode::replace:
      return body.template operator()<true, false, true>();
    case TMode::addKeepScan:
      return body.template operator()<false, true, true>();
    case TMode::replaceKeepScan:
      return body.template operator()<true, true, true>();
    case TMode::magnitude:
      return body.template operator()<true, false, false>();
  }
}

// The whole job with the plain loop.
inline __attribute__((always_inline)) void decodePlain(const TJob& job, TMode mode) {
  forMode(mode, [&]<bool Replace, bool KeepScan, bool Rotate>() {
    decodeRange<Replace, KeepScan, Rotate>(job, 0, job.points);
  });
}

}  // namespace
}  // namespace mirvale::transferkernel
