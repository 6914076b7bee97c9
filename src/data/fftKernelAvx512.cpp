// The transform kernel for AVX-512 (eight doubles a vector, fused
// multiply-adds). This file alone is compiled for that instruction set; the
// driver calls it only on a processor that has it.
#define MIRVALE_FFT_LANES 8
#include "data/fftKernelImpl.h"

namespace mirvale::fftkernel {

void transformAvx512(const TPlanView& plan, double* re, double* im, TInputShift shift) {
  transformImpl(plan, re, im, shift);
}

}  // namespace mirvale::fftkernel
