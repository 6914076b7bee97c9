// The interface between the transform driver (fft.cpp) and its kernels.
//
// The kernel is compiled once per instruction set (fftKernelGeneric.cpp for
// the baseline, fftKernelAvx2.cpp for AVX2 with FMA, fftKernelAvx512.cpp for
// AVX-512) and the driver picks one at run time. A kernel file therefore sees only plain pointers and
// integers: any inline library function it instantiated could be shared by
// the linker with the baseline code and then run on a processor without
// AVX2.
#pragma once

#include <cstdint>

namespace mirvale::fftkernel {

// What the kernel does to the input before transforming it; both are exact
// (sign changes and moves) and cost nothing, as the first pass does them.
enum class TInputShift : std::uint8_t {
  none,
  // x[n] becomes (-1)^n x[n]: the spectrum comes out rotated by N/2.
  alternateSigns,
  // x[n] becomes x[(n + N/2) mod N]: undoes the rotation by N/2 of a
  // centred spectrum before it is transformed.
  halfRotation,
};

// The tables of one size N = 2^log2N, built once and read only.
struct TPlanView {
  std::uint32_t log2N;
  std::uint32_t n;
  // Radix-4 stages after the first pass, smallest first: stage s combines
  // blocks of 4 * quarter[s] points; its twiddles start at
  // twiddles + offset[s] and are laid out in groups of G = min(quarter[s],
  // 8) k values as { w^2 re, w^2 im, w re, w im, w^3 re, w^3 im } (G of
  // each), with w = exp(-2*pi*i*k / (4 * quarter[s])).
  std::uint32_t stageCount;
  const std::uint32_t* quarter;
  const std::uint64_t* offset;
  const double* twiddles;
  // Reversal of the middle log2N - 6 bits of an index, for the tiled bit
  // reversal of sizes 64 and above.
  const std::uint32_t* middleReverse;
};

// Unscaled transform with negative exponent, X[k] = sum over n of x[n] *
// exp(-2*pi*i*k*n/N), natural order in and out, in place.
void transformGeneric(const TPlanView& plan, double* re, double* im, TInputShift shift);
void transformAvx2(const TPlanView& plan, double* re, double* im, TInputShift shift);
void transformAvx512(const TPlanView& plan, double* re, double* im, TInputShift shift);

}  // namespace mirvale::fftkernel
