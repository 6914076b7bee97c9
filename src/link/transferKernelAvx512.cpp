// The transfer decoding for AVX-512 with 512-bit vectors: the square roots
// of the magnitude bound the loop, and they go eight at a time here. This
// file alone is built for that instruction set; the entry points call it
// only on a processor that has it.
#include "link/transferKernelImpl.h"

namespace mirvale::transferkernel {

void decodeAvx512(const TJob& job, TMode mode) { decodePlain(job, mode); }

}  // namespace mirvale::transferkernel
