// Fast in-place Fourier transforms of split complex arrays (real parts and
// imaginary parts in two separate arrays, as the FID channels hold them).
//
// Both transforms are unscaled (no division by N) and take N a power of two,
// 1 <= N <= 2^30; the real and the imaginary array are two arrays of N
// values that do not overlap. They work in place and allocate nothing after the first
// call for a size, which builds and keeps that size's twiddle tables; the
// tables are built once per size and only read afterwards, so transforms may
// run on several threads at once.
#pragma once

#include <cstdint>

namespace mirvale {

// Smallest power of two not below n: 1 for n <= 1, 1024 for 1000. Values
// above 2^31 give 2^31, the largest 32-bit power of two.
std::uint32_t powerOfTwoCeil(std::uint32_t n);

// The forward transform of a time signal into a centred spectrum:
// X[k] = sum over n of x[n] * exp(+2*pi*i*k*n/N), positive exponent, and on
// return index m holds X[(m + N/2) mod N], so that zero frequency sits at
// index N/2 and a signal exp(+2*pi*i*5*n/N) peaks at N/2 - 5.
void fftForwardCentred(double* re, double* im, std::uint32_t n);

// The inverse of fftForwardCentred up to the factor N: the input is a
// centred spectrum S, and on return x[n] = sum over k of Y[k] *
// exp(-2*pi*i*k*n/N) with Y[k] = S[(k + N/2) mod N]. The forward transform
// followed by this one returns the input multiplied by N.
void fftInverseCentred(double* re, double* im, std::uint32_t n);

// The transforms are built for more than one instruction set and use the
// best one the processor has. These forms choose one explicitly, so that
// every build can be checked on the machine at hand; a set the processor
// lacks falls back to the baseline.
enum class TFFTInstructionSet { baseline, avx2, avx512 };
bool fftInstructionSetAvailable(TFFTInstructionSet set);
void fftForwardCentred(double* re, double* im, std::uint32_t n, TFFTInstructionSet set);
void fftInverseCentred(double* re, double* im, std::uint32_t n, TFFTInstructionSet set);

}  // namespace mirvale
