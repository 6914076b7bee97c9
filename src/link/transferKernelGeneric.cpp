// The transfer decoding for the baseline instruction set.
#include "link/transferKernelImpl.h"

namespace mirvale::transferkernel {

void decodeGeneric(const TJob& job, TMode mode) { decodePlain(job, mode); }

}  // namespace mirvale::transferkernel
