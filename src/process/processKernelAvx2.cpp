// The point kernels for AVX2, four doubles a vector, without fused
// multiply-adds so that the results are those of the baseline kernels. Only
// this file is compiled for AVX2; the dispatcher calls it only on a
// processor that has it.
#define MIRVALE_POINT_LANES 4
#include "process/processKernelImpl.h"

namespace mirvale::pointkernel::avx2 {

void weight(const double* w, double* re, double* im, double* abs, std::uint32_t n) { weightImpl(w, re, im, abs, n); }
void scale(double s, double* re, double* im, double* abs, std::uint32_t n) { scaleImpl(s, re, im, abs, n); }
void rotate(const double* c, const double* s, double* re, double* im, std::uint32_t n) { rotateImpl(c, s, re, im, n); }
void transposeRows(const double* const* src, std::uint32_t m, std::uint32_t n, double* const* dst) {
  transposeImpl(src, m, n, dst);
}

}  // namespace mirvale::pointkernel::avx2
