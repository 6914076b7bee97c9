// The transfer decoding for AVX-512 with 512-bit vectors; chosen at run
// time by transferKernel.cpp.
#include "link/transferKernelImpl.h"

namespace mirvale {

void accumulateAddAvx512(const std::uint8_t* bytes, std::uint32_t points, double scale, double c, double s, double* re,
                         double* im, double* abs) {
  transferKernelImpl::accumulate<false, false>(bytes, points, scale, c, s, re, im, abs, nullptr, nullptr);
}

void accumulateReplaceAvx512(const std::uint8_t* bytes, std::uint32_t points, double scale, double c, double s,
                             double* re, double* im, double* abs) {
  transferKernelImpl::accumulate<true, false>(bytes, points, scale, c, s, re, im, abs, nullptr, nullptr);
}

}  // namespace mirvale
