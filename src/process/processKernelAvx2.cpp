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
void rotateAll(double c, double s, double* re, double* im, std::uint32_t n) { rotateAllImpl(c, s, re, im, n); }
void transposeRows(const double* const* src, std::uint32_t m, std::uint32_t n, double* const* dst) {
  transposeImpl(src, m, n, dst);
}

void productPanel(const double* a, const double* b, std::uint32_t m, double* acc) { productPanelImpl(a, b, m, acc); }
void matrixVector(const double* a, std::uint32_t stride, std::uint32_t rows, const double* u, std::uint32_t len,
                  double* out) {
  matrixVectorImpl(a, stride, rows, u, len, out);
}
void rankTwoRow(double* row, double pi, double ui, double uk, const double* u, const double* p, std::uint32_t n) {
  rankTwoRowImpl(row, pi, ui, uk, u, p, n);
}
void applyReflections(double* z, std::uint32_t n, const double* const* u, const std::uint32_t* len, const double* h,
                      std::uint32_t count, double* scratch) {
  applyReflectionsImpl(z, n, u, len, h, count, scratch);
}
void addScaledToFloat(float* row, double f, const double* x, std::uint32_t n) { addScaledToFloatImpl(row, f, x, n); }

}  // namespace mirvale::pointkernel::avx2
