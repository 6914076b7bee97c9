// The inner loops of the processing operations: the point-by-point loops of
// the one-dimensional operations and the moves and dense products of the
// array operations, compiled once per instruction set
// (processKernelGeneric.cpp for the baseline, processKernelAvx2.cpp for
// AVX2, processKernelAvx512.cpp for AVX-512, whose dense products use
// vectors of eight doubles) and chosen at run time by processKernel.cpp.
//
// Every kernel does, per point, exactly the arithmetic of the plain loop it
// replaces, without fused multiply-adds: the results are the same bits on
// every processor. The kernel files see only plain pointers and integers,
// so that no inline library function compiled for AVX2 can be shared by
// the linker with baseline code.
#pragma once

#include <cstdint>

namespace mirvale::pointkernel {

// re[i] *= w[i], im[i] *= w[i], then abs[i] = sqrt(re[i]^2 + im[i]^2).
void weight(const double* w, double* re, double* im, double* abs, std::uint32_t n);

// re[i] *= s, im[i] *= s, then the magnitude as above.
void scale(double s, double* re, double* im, double* abs, std::uint32_t n);

// Turns point i by the angle whose cosine and sine are c[i] and s[i]:
// re' = c re - s im, im' = c im + s re. The magnitude is not touched.
void rotate(const double* c, const double* s, double* re, double* im, std::uint32_t n);

// The same turn of every point: re' = c re - s im, im' = c im + s re.
void rotateAll(double c, double s, double* re, double* im, std::uint32_t n);

// dst[i][j] = src[j][i] for m source rows of n values (dst: n rows of m).
void transposeRows(const double* const* src, std::uint32_t m, std::uint32_t n, double* const* dst);

// The register block of the dense products: out[r][col0 + c] = (sum over
// j < m of a[j][r] b[j][c], j in order from 0) / divisor for r < rows <=
// kPanelRows and c < cols <= kPanelCols, for a packed as m rows of
// kPanelRows values and b as m rows of kPanelCols.
constexpr std::uint32_t kPanelRows = 8;
constexpr std::uint32_t kPanelCols = 16;
void productPanel(const double* a, const double* b, std::uint32_t m, double divisor, double* const* out,
                  std::uint32_t col0, std::uint32_t rows, std::uint32_t cols);

// The Householder reduction works on the transposed table t (row j of t is
// column j of the symmetric table), so that its products are sums of rows.
//
// out[i] = sum over j < rows of t[j * stride + i] u[j] for i < len, each sum
// taken in the order of j from 0.
void columnProducts(const double* t, std::uint32_t stride, std::uint32_t rows, const double* u, std::uint32_t len,
                    double* out);

// The symmetric rank-two update of one reduction step on rows first <= j <
// first + rows of t, over the first len values of each:
//   t[j][i] = t[j][i] - p[i] u[j] - u[i] p[j] + c[i] u[j]   (c[i] = u[i] kk),
// evaluated left to right. With uNext given, the next step's products are
// taken from the updated rows in the same pass:
//   pNext[i] = sum over those j of t[j][i] uNext[j] (j in order).
void reduceRows(double* t, std::uint32_t stride, std::uint32_t first, std::uint32_t rows, std::uint32_t len,
                const double* p,
                const double* u, const double* c, const double* uNext, double* pNext);

// Applies the reflections z = (I - u_r u_r^T / h_r) z to the table z (n x
// n, row-major), r = 0 .. count - 1 in order; reflection r acts on the
// first len[r] rows, u[r] holds len[r] values and f[r] the quotients
// u[r][i] / h_r. Per column as the plain loops: v = u^T z summed over the
// rows in order, then z[i] -= f[i] v. Each column is independent of the
// others, so the table is worked on in column strips that stay in the
// cache through all the reflections, and one pass over a strip applies
// reflection r and sums the products of reflection r + 1. `scratch` holds
// kReflectionStrip x n values.
constexpr std::uint32_t kReflectionStrip = 32;
void applyReflections(double* z, std::uint32_t n, const double* const* u, const double* const* f,
                      const std::uint32_t* len, std::uint32_t count, double* scratch);

// row[j] = (float)(row[j] + f x[j]) for j < n, the sum taken in 64 bits:
// the 32-bit accumulation of the Householder recomposition.
void addScaledToFloat(float* row, double f, const double* x, std::uint32_t n);

}  // namespace mirvale::pointkernel
