// The magnitude kernel for AVX2 (four doubles a vector).
#define MIRVALE_MAGNITUDE_KERNEL magnitudeAvx2
#include "data/magnitudeKernelImpl.h"
