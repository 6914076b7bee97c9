// The point-by-point loops of the processing operations and the moves of
// the array operations, compiled once per instruction set
// (processKernelGeneric.cpp for the baseline, processKernelAvx2.cpp for
// AVX2) and chosen at run time by processKernel.cpp.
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

// dst[i][j] = src[j][i] for m source rows of n values (dst: n rows of m).
void transposeRows(const double* const* src, std::uint32_t m, std::uint32_t n, double* const* dst);

}  // namespace mirvale::pointkernel
