// The point kernels for the baseline instruction set (two doubles a vector
// on x86-64).
#define MIRVALE_POINT_LANES 2
#include "process/processKernelImpl.h"

namespace mirvale::pointkernel::generic {

void weight(const double* w, double* re, double* im, double* abs, std::uint32_t n) { weightImpl(w, re, im, abs, n); }
void scale(double s, double* re, double* im, double* abs, std::uint32_t n) { scaleImpl(s, re, im, abs, n); }
void rotate(const double* c, const double* s, double* re, double* im, std::uint32_t n) { rotateImpl(c, s, re, im, n); }
void transposeRows(const double* const* src, std::uint32_t m, std::uint32_t n, double* const* dst) {
  transposeImpl(src, m, n, dst);
}

}  // namespace mirvale::pointkernel::generic
