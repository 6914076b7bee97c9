#include "link/transferKernel.h"

#include "link/transferKernelImpl.h"

namespace mirvale {

using transferKernelImpl::accumulate;
using transferKernelImpl::bigEndian32;

#if defined(MIRVALE_TRANSFER_HAVE_AVX512)
// Built in transferKernelAvx512.cpp for AVX-512 with 512-bit vectors.
void accumulateAddAvx512(const std::uint8_t* bytes, std::uint32_t points, double scale, double c, double s, double* re,
                         double* im, double* abs);
void accumulateReplaceAvx512(const std::uint8_t* bytes, std::uint32_t points, double scale, double c, double s,
                             double* re, double* im, double* abs);
#endif

namespace {

// Reversing the bytes of several integers at once takes SSSE3's shuffle;
// the loop is also built for AVX2 and the best one is chosen when the
// program loads. ThreadSanitizer cannot run the loader's choice (its
// resolver runs before the sanitizer is set up), so its builds keep the
// plain loop.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MIRVALE_NO_TRANSFER_CLONES
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define MIRVALE_NO_TRANSFER_CLONES
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(MIRVALE_NO_TRANSFER_CLONES)
#define MIRVALE_TRANSFER_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#else
#define MIRVALE_TRANSFER_CLONES
#endif

MIRVALE_TRANSFER_CLONES void accumulateAdd(const std::uint8_t* bytes, std::uint32_t points, double scale, double c,
                                           double s, double* re, double* im, double* abs) {
  accumulate<false, false>(bytes, points, scale, c, s, re, im, abs, nullptr, nullptr);
}

MIRVALE_TRANSFER_CLONES void accumulateReplace(const std::uint8_t* bytes, std::uint32_t points, double scale, double c,
                                               double s, double* re, double* im, double* abs) {
  accumulate<true, false>(bytes, points, scale, c, s, re, im, abs, nullptr, nullptr);
}

using TKernel = void (*)(const std::uint8_t*, std::uint32_t, double, double, double, double*, double*, double*);

struct TKernels {
  TKernel add = accumulateAdd;
  TKernel replace = accumulateReplace;
  TKernels() {
#if defined(MIRVALE_TRANSFER_HAVE_AVX512)
    // The square roots of the magnitude bound the loop: eight at a time
    // instead of four where the processor has them.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq")) {
      add = accumulateAddAvx512;
      replace = accumulateReplaceAvx512;
    }
#endif
  }
};

const TKernels& kernels() {
  static const TKernels chosen;
  return chosen;
}

}  // namespace

std::int32_t transferReal(const std::uint8_t* bytes, std::uint32_t i) {
  return bigEndian32(bytes + 8 * std::size_t{i});
}
std::int32_t transferImag(const std::uint8_t* bytes, std::uint32_t i) {
  return bigEndian32(bytes + 8 * std::size_t{i} + 4);
}

void accumulateTransfer(const std::uint8_t* bytes, std::uint32_t points, double scale, double c, double s, bool replace,
                        TTransferTarget t, double* scanRe, double* scanIm) {
  // The per-scan FFT keeps the scan as well; it runs once per scan on a
  // picture the operator watches and need not be fast.
  if (scanRe != nullptr && scanIm != nullptr) {
    if (replace) return accumulate<true, true>(bytes, points, scale, c, s, t.re, t.im, t.abs, scanRe, scanIm);
    return accumulate<false, true>(bytes, points, scale, c, s, t.re, t.im, t.abs, scanRe, scanIm);
  }
  (replace ? kernels().replace : kernels().add)(bytes, points, scale, c, s, t.re, t.im, t.abs);
}

void decodeTransferMagnitude(const std::uint8_t* bytes, std::uint32_t points, double scale, TTransferTarget scan) {
  for (std::uint32_t i = 0; i < points; ++i) {
    double xr = static_cast<double>(transferReal(bytes, i)) * scale;
    double xi = static_cast<double>(transferImag(bytes, i)) * scale;
    scan.re[i] = xr;
    scan.im[i] = xi;
    scan.abs[i] = std::sqrt(xr * xr + xi * xi);
  }
}

}  // namespace mirvale
