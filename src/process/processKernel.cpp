// Chooses the point kernels for this processor once, at the first call.
#include "process/processKernel.h"

namespace mirvale::pointkernel {

namespace generic {
void weight(const double* w, double* re, double* im, double* abs, std::uint32_t n);
void scale(double s, double* re, double* im, double* abs, std::uint32_t n);
void rotate(const double* c, const double* s, double* re, double* im, std::uint32_t n);
void transposeRows(const double* const* src, std::uint32_t m, std::uint32_t n, double* const* dst);
void rotateAll(double c, double s, double* re, double* im, std::uint32_t n);
void productPanel(const double* a, const double* b, std::uint32_t m, double* acc);
void matrixVector(const double* a, std::uint32_t stride, std::uint32_t rows, const double* u, std::uint32_t len,
                  double* out);
void rankTwoRow(double* row, double pi, double ui, double uk, const double* u, const double* p, std::uint32_t n);
void applyReflections(double* z, std::uint32_t n, const double* const* u, const std::uint32_t* len, const double* h,
                      std::uint32_t count, double* scratch);
void addScaledToFloat(float* row, double f, const double* x, std::uint32_t n);
}  // namespace generic

#if defined(MIRVALE_POINT_HAVE_AVX2)
namespace avx2 {
void weight(const double* w, double* re, double* im, double* abs, std::uint32_t n);
void scale(double s, double* re, double* im, double* abs, std::uint32_t n);
void rotate(const double* c, const double* s, double* re, double* im, std::uint32_t n);
void transposeRows(const double* const* src, std::uint32_t m, std::uint32_t n, double* const* dst);
void rotateAll(double c, double s, double* re, double* im, std::uint32_t n);
void productPanel(const double* a, const double* b, std::uint32_t m, double* acc);
void matrixVector(const double* a, std::uint32_t stride, std::uint32_t rows, const double* u, std::uint32_t len,
                  double* out);
void rankTwoRow(double* row, double pi, double ui, double uk, const double* u, const double* p, std::uint32_t n);
void applyReflections(double* z, std::uint32_t n, const double* const* u, const std::uint32_t* len, const double* h,
                      std::uint32_t count, double* scratch);
void addScaledToFloat(float* row, double f, const double* x, std::uint32_t n);
}  // namespace avx2
#endif

namespace {

bool useAvx2() {
#if defined(MIRVALE_POINT_HAVE_AVX2)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace

#if defined(MIRVALE_POINT_HAVE_AVX2)
#define MIRVALE_POINT_DISPATCH(call) (useAvx2() ? avx2::call : generic::call)
#else
#define MIRVALE_POINT_DISPATCH(call) generic::call
#endif

void weight(const double* w, double* re, double* im, double* abs, std::uint32_t n) {
  MIRVALE_POINT_DISPATCH(weight(w, re, im, abs, n));
}

void scale(double s, double* re, double* im, double* abs, std::uint32_t n) {
  MIRVALE_POINT_DISPATCH(scale(s, re, im, abs, n));
}

void rotate(const double* c, const double* s, double* re, double* im, std::uint32_t n) {
  MIRVALE_POINT_DISPATCH(rotate(c, s, re, im, n));
}

void rotateAll(double c, double s, double* re, double* im, std::uint32_t n) {
  MIRVALE_POINT_DISPATCH(rotateAll(c, s, re, im, n));
}

void transposeRows(const double* const* src, std::uint32_t m, std::uint32_t n, double* const* dst) {
  MIRVALE_POINT_DISPATCH(transposeRows(src, m, n, dst));
}

void productPanel(const double* a, const double* b, std::uint32_t m, double* acc) {
  MIRVALE_POINT_DISPATCH(productPanel(a, b, m, acc));
}

void matrixVector(const double* a, std::uint32_t stride, std::uint32_t rows, const double* u, std::uint32_t len,
                  double* out) {
  MIRVALE_POINT_DISPATCH(matrixVector(a, stride, rows, u, len, out));
}

void rankTwoRow(double* row, double pi, double ui, double uk, const double* u, const double* p, std::uint32_t n) {
  MIRVALE_POINT_DISPATCH(rankTwoRow(row, pi, ui, uk, u, p, n));
}

void applyReflections(double* z, std::uint32_t n, const double* const* u, const std::uint32_t* len, const double* h,
                      std::uint32_t count, double* scratch) {
  MIRVALE_POINT_DISPATCH(applyReflections(z, n, u, len, h, count, scratch));
}

void addScaledToFloat(float* row, double f, const double* x, std::uint32_t n) {
  MIRVALE_POINT_DISPATCH(addScaledToFloat(row, f, x, n));
}

}  // namespace mirvale::pointkernel
