// The magnitude kernel for AVX-512 (eight doubles a vector).
#define MIRVALE_MAGNITUDE_KERNEL magnitudeAvx512
#include "data/magnitudeKernelImpl.h"
