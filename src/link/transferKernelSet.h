// The interface between the transfer decoding's entry points
// (transferKernel.cpp) and its kernels, one per instruction set:
// transferKernelGeneric.cpp for the baseline, transferKernelAvx2.cpp written
// by hand for AVX2, transferKernelAvx512.cpp for AVX-512. The entry points
// pick one when the program loads. A kernel file sees only plain pointers
// and numbers, so that no inline library function it instantiates can be
// shared by the linker with the baseline code and then run on a processor
// without the instructions it was built for.
//
// Every kernel does the same arithmetic in the same order and without fused
// multiply-adds, so that all of them give the bits of the plain loop.
#pragma once

#include <cstdint>

namespace mirvale::transferkernel {

enum class TMode : std::uint8_t {
  // Decoded, scaled and turned points added into re/im.
  add,
  // ... written over re/im (repeat-scan mode).
  replace,
  // As add and replace, and the turned points of this transfer alone also
  // into scanRe/scanIm.
  addKeepScan,
  replaceKeepScan,
  // Scaled points, not turned, written into re/im (spin-noise mode).
  magnitude,
};

struct TJob {
  const std::uint8_t* bytes;
  std::uint32_t points;
  double scale;
  double c;
  double s;
  double* re;
  double* im;
  double* abs;
  double* scanRe;
  double* scanIm;
};

void decodeGeneric(const TJob& job, TMode mode);
void decodeAvx2(const TJob& job, TMode mode);
void decodeAvx512(const TJob& job, TMode mode);

}  // namespace mirvale::transferkernel
