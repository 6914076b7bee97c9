// The point kernels built for processors with AVX-512. The dispatcher takes
// only the dense products from here: their register blocks hold vectors of
// eight doubles and twice the sums of the AVX2 ones. Still without fused
// multiply-adds, so that the results are those of the baseline kernels.
// Only this file is compiled for AVX-512; the dispatcher calls it only on a
// processor that has it.
#define MIRVALE_POINT_LANES 4
#define MIRVALE_POINT_PANEL_LANES 8
#define MIRVALE_POINT_SET avx512Kernels
#include "process/processKernelImpl.h"
