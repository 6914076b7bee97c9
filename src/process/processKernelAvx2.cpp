// The point kernels for AVX2, four doubles a vector, without fused
// multiply-adds so that the results are those of the baseline kernels. Only
// this file is compiled for AVX2; the dispatcher calls it only on a
// processor that has it.
#define MIRVALE_POINT_LANES 4
#define MIRVALE_POINT_SET avx2Kernels
#include "process/processKernelImpl.h"
