// Chooses the point kernels for this processor once, at the first call.
#include "process/processKernel.h"

#include "common/processorFeatures.h"
#include "process/processKernelSet.h"

namespace mirvale::pointkernel {

namespace {

// The local static reference is bound on the first call, and C++ makes that initialization
// thread-safe; later calls reuse the choice. Without the macro, the AVX2 table is not even named,
// so the build needs no such object.
const TKernelSet& kernels() {
#if defined(MIRVALE_POINT_HAVE_AVX2)
  static const TKernelSet& chosen = processorFeatures().avx2 ? avx2Kernels : genericKernels;
  return chosen;
#else
  return genericKernels;
#endif
}

// The dense products gain from AVX-512's wider vectors and registers; the
// other kernels, bound by memory or by the order of their sums, do not,
// and keep the AVX2 set.
const TKernelSet& productKernels() {
#if defined(MIRVALE_POINT_HAVE_AVX2)
  // Falling back through kernels() gives three tiers: AVX-512F, else AVX2, else the baseline.
  static const TKernelSet& chosen = processorFeatures().avx512f ? avx512Kernels : kernels();
  return chosen;
#else
  return genericKernels;
#endif
}

}  // namespace

void weight(const double* w, double* re, double* im, double* abs, std::uint32_t n) {
  kernels().weight(w, re, im, abs, n);
}

void scale(double s, double* re, double* im, double* abs, std::uint32_t n) { kernels().scale(s, re, im, abs, n); }

// No magnitude array is passed because a pure turn leaves re^2 + im^2 the same up to rounding.
void rotate(const double* c, const double* s, double* re, double* im, std::uint32_t n) {
  kernels().rotate(c, s, re, im, n);
}

void rotateAll(double c, double s, double* re, double* im, std::uint32_t n) { kernels().rotateAll(c, s, re, im, n); }

void transposeRows(const double* const* src, std::uint32_t m, std::uint32_t n, double* const* dst) {
  kernels().transposeRows(src, m, n, dst);
}

// Pack a and b to full panel width even when rows or cols is smaller: the register blocks read
// whole vectors and drop the surplus sums only when writing out.
void productPanel(const double* a, const double* b, std::uint32_t m, double divisor, double* const* out,
                  std::uint32_t col0, std::uint32_t rows, std::uint32_t cols) {
  productKernels().productPanel(a, b, m, divisor, out, col0, rows, cols);
}

void columnProducts(const double* t, std::uint32_t stride, std::uint32_t rows, const double* u, std::uint32_t len,
                    double* out) {
  kernels().columnProducts(t, stride, rows, u, len, out);
}

// p, u and uNext are indexed by absolute row, so they must reach first + rows values. A null uNext
// leaves pNext untouched.
void reduceRows(double* t, std::uint32_t stride, std::uint32_t first, std::uint32_t rows, std::uint32_t len,
                const double* p, const double* u, const double* c, const double* uNext, double* pNext) {
  kernels().reduceRows(t, stride, first, rows, len, p, u, c, uNext, pNext);
}

// With four lanes and n = 30, columns 0-23 form one strip, 24-27 a narrower one, and 28-29 go
// through the scalar loop.
void applyReflections(double* z, std::uint32_t n, const double* const* u, const double* const* f,
                      const std::uint32_t* len, std::uint32_t count, double* scratch) {
  kernels().applyReflections(z, n, u, f, len, count, scratch);
}

void addScaledToFloat(float* row, double f, const double* x, std::uint32_t n) {
  kernels().addScaledToFloat(row, f, x, n);
}

}  // namespace mirvale::pointkernel
