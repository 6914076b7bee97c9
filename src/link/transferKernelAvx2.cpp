// The transfer decoding written for AVX2: four points a step. This file
// alone is built for that instruction set; the entry points call it only on
// a processor that has it.
//
// A step loads 32 bytes (four points) as two halves, reverses the bytes of
// each 32-bit part and orders them real, real, imaginary, imaginary with one
// shuffle per half, gathers the four real and the four imaginary integers
// with two unpacks (cheaper than a permute across the 256-bit lanes),
// converts them to doubles and then does the plain loop's arithmetic, operation for operation, so that
// the results are the same bits. The loop is bound by the caches (a
// transfer of 32768 points and its sums do not fit the second level) and by
// the square roots (about nine cycles for four), which run beside the rest.
//
// Buffers need no alignment. A vector that straddles two cache lines costs
// two accesses, so the first points, up to where the real sums start on a
// 32-byte boundary, go through the plain loop; the other arrays, allocated
// alike, are then on the boundary too. So do the last points short of four.
#include <immintrin.h>

#include "link/transferKernelImpl.h"

namespace mirvale::transferkernel {
namespace {

constexpr std::uint32_t kLanes = 4;

template <bool Replace, bool KeepScan, bool Rotate>
inline __attribute__((always_inline)) void decodeVectors(const TJob& job) {
  // Two points (re0 im0 re1 im1, each big-endian) into re0 re1 im0 im1,
  // bytes reversed.
  const __m128i order = _mm_setr_epi8(3, 2, 1, 0, 11, 10, 9, 8, 7, 6, 5, 4, 15, 14, 13, 12);
  const __m256d scale = _mm256_set1_pd(job.scale);
  const __m256d c = _mm256_set1_pd(job.c);
  const __m256d s = _mm256_set1_pd(job.s);
  const std::uint8_t* bytes = job.bytes;
  double* re = job.re;
  double* im = job.im;
  double* abs = job.abs;
  const auto misalignment = reinterpret_cast<std::uintptr_t>(re) % (kLanes * sizeof(double));
  std::uint32_t head = 0;
  if (misalignment % sizeof(double) == 0 && misalignment != 0)
    head = static_cast<std::uint32_t>((kLanes * sizeof(double) - misalignment) / sizeof(double));
  if (head > job.points) head = job.points;
  decodeRange<Replace, KeepScan, Rotate>(job, 0, head);
  const std::uint32_t whole = head + (job.points - head) / kLanes * kLanes;
  for (std::uint32_t i = head; i < whole; i += kLanes) {
    const std::uint8_t* p = bytes + 8 * static_cast<std::size_t>(i);
    const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), order);
    const __m128i second = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), order);
    const __m256d xr = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_unpacklo_epi64(first, second)), scale);
    const __m256d xi = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_unpackhi_epi64(first, second)), scale);
    __m256d yr = xr, yi = xi;
    if constexpr (Rotate) {
      yr = _mm256_sub_pd(_mm256_mul_pd(c, xr), _mm256_mul_pd(s, xi));
      yi = _mm256_add_pd(_mm256_mul_pd(c, xi), _mm256_mul_pd(s, xr));
    }
    if constexpr (KeepScan) {
      _mm256_storeu_pd(job.scanRe + i, yr);
      _mm256_storeu_pd(job.scanIm + i, yi);
    }
    __m256d r = yr, m = yi;
    if constexpr (!Replace) {
      r = _mm256_add_pd(_mm256_loadu_pd(re + i), yr);
      m = _mm256_add_pd(_mm256_loadu_pd(im + i), yi);
    }
    _mm256_storeu_pd(re + i, r);
    _mm256_storeu_pd(im + i, m);
    _mm256_storeu_pd(abs + i, _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(r, r), _mm256_mul_pd(m, m))));
  }
  decodeRange<Replace, KeepScan, Rotate>(job, whole, job.points);
}

}  // namespace

void decodeAvx2(const TJob& job, TMode mode) {
  forMode(mode, [&]<bool Replace, bool KeepScan, bool Rotate>() { decodeVectors<Replace, KeepScan, Rotate>(job); });
}

}  // namespace mirvale::transferkernel
