// The transform kernel for the baseline instruction set (two doubles a
// vector on x86-64).
#define MIRVALE_FFT_LANES 2
#include "data/fftKernelImpl.h"

namespace mirvale::fftkernel {

void transformGeneric(const TPlanView& plan, double* re, double* im, TInputShift shift) {
  transformImpl(plan, re, im, shift);
}

}  // namespace mirvale::fftkernel
