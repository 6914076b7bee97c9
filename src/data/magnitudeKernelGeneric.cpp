// The magnitude kernel for the baseline instruction set.
#define MIRVALE_MAGNITUDE_KERNEL magnitudeGeneric
#include "data/magnitudeKernelImpl.h"
