// The point kernels for the baseline instruction set (two doubles a vector
// on x86-64).
#define MIRVALE_POINT_LANES 2
#define MIRVALE_POINT_SET genericKernels
#include "process/processKernelImpl.h"
