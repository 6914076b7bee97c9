// The magnitude loop, included by one file per instruction set, which names
// the function in MIRVALE_MAGNITUDE_KERNEL and is compiled for its set; the
// compiler vectorises the loop with the set's widest vectors.
#pragma once

#ifndef MIRVALE_MAGNITUDE_KERNEL
#error "MIRVALE_MAGNITUDE_KERNEL must be defined before including this file"
#endif

#include "data/magnitudeKernel.h"

namespace mirvale::magnitudekernel {

void MIRVALE_MAGNITUDE_KERNEL(const double* __restrict re, const double* __restrict im, double* __restrict abs,
                              std::uint32_t n) {
  for (std::uint32_t k = 0; k < n; ++k) abs[k] = __builtin_sqrt(re[k] * re[k] + im[k] * im[k]);
}

}  // namespace mirvale::magnitudekernel
