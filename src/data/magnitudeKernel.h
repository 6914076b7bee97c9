// The magnitude of a complex channel, abs[k] = sqrt(re[k]^2 + im[k]^2) for
// k < n, compiled once per instruction set; `magnitude` runs the widest
// set the processor has. The squares and their sum are rounded as
// written, without fused multiply-adds, and the root is correctly rounded:
// every set gives the same bits. The three arrays do not overlap. The kernel
// files use compiler built-ins only, so that no inline library function
// compiled for a wider set can be shared by the linker with baseline code.
#pragma once

#include <cstdint>

namespace mirvale::magnitudekernel {

void magnitude(const double* re, const double* im, double* abs, std::uint32_t n);

void magnitudeGeneric(const double* re, const double* im, double* abs, std::uint32_t n);
// Only on a processor with AVX2, respectively AVX-512.
void magnitudeAvx2(const double* re, const double* im, double* abs, std::uint32_t n);
void magnitudeAvx512(const double* re, const double* im, double* abs, std::uint32_t n);

}  // namespace mirvale::magnitudekernel
