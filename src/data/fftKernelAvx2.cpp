// The transform kernel for AVX2 with FMA (four doubles a vector). This file
// alone is compiled for that instruction set; the driver calls it only on a
// processor that has it.
#define MIRVALE_FFT_LANES 4
#include "data/fftKernelImpl.h"

namespace mirvale::fftkernel {

void transformAvx2(const TPlanView& plan, double* re, double* im, TInputShift shift) {
  transformImpl(plan, re, im, shift);
}

}  // namespace mirvale::fftkernel
