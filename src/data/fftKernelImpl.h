// The transform kernel, written once for a vector of MIRVALE_FFT_LANES
// doubles and included by one file per instruction set. Everything here has
// internal linkage so that the copies of different instruction sets never
// meet in the linker; for the same reason it uses compiler built-ins and no
// library templates.
//
// The kernel is a decimation-in-time transform: a bit-reversal permutation
// (tiled, so that every cache line is read and written whole) fused with the
// first pass of 4- or 8-point butterflies, then radix-4 passes of growing
// block size. The passes for blocks up to kBlockPoints run block by block,
// so that a block stays in the first-level cache through all of them; only
// the larger passes sweep the whole array.
#pragma once

#ifndef MIRVALE_FFT_LANES
#error "MIRVALE_FFT_LANES must be defined before including this file"
#endif

#include <cstddef>

#include "data/fftKernel.h"

namespace mirvale::fftkernel {
namespace {

constexpr int kLanes = MIRVALE_FFT_LANES;
typedef double TVec __attribute__((vector_size(kLanes * sizeof(double))));

// The radix-4 passes run block by block up to this many points (16 bytes a
// point: 32 KiB, the first-level data cache; 1024 to 4096 measured alike).
constexpr std::uint32_t kBlockPoints = 2048;

// Bit reversal of 3 bits: the tile side of the permutation is 8 points, one
// 64-byte cache line of doubles.
constexpr std::uint8_t kReverse3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr double kHalfSqrt2 = 0.70710678118654752440;

inline TVec loadVec(const double* p) {
  TVec v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

inline void storeVec(double* p, TVec v) { __builtin_memcpy(p, &v, sizeof v); }

inline void swapValues(double& a, double& b) {
  const double t = a;
  a = b;
  b = t;
}

// Radix-2 butterflies of the first pass: a, b become a + w*b, a - w*b. The
// first pass runs on single points (T = double) for the small sizes and on
// vectors of tile columns (T = TVec) for the others.
template <typename T>
inline void butterfly(T& ar, T& ai, T& br, T& bi) {
  const T tr = br;
  const T ti = bi;
  br = ar - tr;
  bi = ai - ti;
  ar += tr;
  ai += ti;
}

template <typename T>
inline void butterflyMinusI(T& ar, T& ai, T& br, T& bi) {
  const T tr = bi;
  const T ti = -br;
  br = ar - tr;
  bi = ai - ti;
  ar += tr;
  ai += ti;
}

// Four points in bit-reversed order become their transform in natural order.
template <typename T>
inline void group4(T* r, T* i) {
  butterfly(r[0], i[0], r[1], i[1]);
  butterfly(r[2], i[2], r[3], i[3]);
  butterfly(r[0], i[0], r[2], i[2]);
  butterflyMinusI(r[1], i[1], r[3], i[3]);
}

// Eight points likewise; the last stage turns by exp(-2*pi*i*k/8).
template <typename T>
inline void group8(T* r, T* i) {
  group4(r, i);
  group4(r + 4, i + 4);
  butterfly(r[0], i[0], r[4], i[4]);
  {
    const T tr = (r[5] + i[5]) * kHalfSqrt2;
    const T ti = (i[5] - r[5]) * kHalfSqrt2;
    r[5] = r[1] - tr;
    i[5] = i[1] - ti;
    r[1] += tr;
    i[1] += ti;
  }
  butterflyMinusI(r[2], i[2], r[6], i[6]);
  {
    const T tr = (i[7] - r[7]) * kHalfSqrt2;
    const T ti = -(r[7] + i[7]) * kHalfSqrt2;
    r[7] = r[3] - tr;
    i[7] = i[3] - ti;
    r[3] += tr;
    i[3] += ti;
  }
}

// Radix of the first pass: 8 for an odd number of bits so that every later
// pass is radix 4 with a quarter of at least 4 points (a whole vector).
inline std::uint32_t firstRadix(std::uint32_t log2N) {
  if (log2N == 1) return 2;
  return (log2N % 2 == 1) ? 8 : 4;
}

// The first pass over one group of 8 permuted points (two groups of 4 when
// the radix is 4).
template <typename T>
inline void firstGroups8(T* r, T* i, std::uint32_t radix) {
  if (radix == 8) {
    group8(r, i);
  } else {
    group4(r, i);
    group4(r + 4, i + 4);
  }
}

// Sizes below 64 are too small for the tiles: a plain exchange loop, then
// the shift point by point and the first pass.
void smallPermuteAndFirstPass(const TPlanView& plan, double* re, double* im, TInputShift shift) {
  const std::uint32_t n = plan.n;
  for (std::uint32_t i = 1, j = 0; i < n; ++i) {
    // j runs through the bit reversals of 1, 2, ... by a reversed carry.
    std::uint32_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      swapValues(re[i], re[j]);
      swapValues(im[i], im[j]);
    }
  }
  if (shift == TInputShift::alternateSigns) {
    // After the permutation the odd input points sit in the upper half.
    for (std::uint32_t p = n / 2; p < n; ++p) {
      re[p] = -re[p];
      im[p] = -im[p];
    }
  } else if (shift == TInputShift::halfRotation) {
    // Rotating the input by N/2 flips its top index bit, which after the
    // permutation is the lowest bit.
    for (std::uint32_t p = 0; p < n; p += 2) {
      swapValues(re[p], re[p + 1]);
      swapValues(im[p], im[p + 1]);
    }
  }
  const std::uint32_t radix = firstRadix(plan.log2N);
  if (radix == 2) {
    butterfly(re[0], im[0], re[1], im[1]);
    return;
  }
  for (std::uint32_t p = 0; p < n; p += radix) {
    if (radix == 8) {
      group8(re + p, im + p);
    } else {
      group4(re + p, im + p);
    }
  }
}

// An 8 x 8 tile of points set aside, each row 8 consecutive points.
constexpr int kRowVectors = 8 / kLanes;
struct TTile {
  alignas(64) double r[64];
  alignas(64) double i[64];
};

// Transposes a square block of kLanes vectors.
inline void transposeBlock(const TVec* in, TVec* out) {
#if MIRVALE_FFT_LANES == 8
  // Pairs, then pairs of pairs, then halves: column c of the rows ends in
  // out[c].
  TVec t[8], u[8];
  for (int p = 0; p < 8; p += 2) {
    t[p] = __builtin_shufflevector(in[p], in[p + 1], 0, 8, 2, 10, 4, 12, 6, 14);
    t[p + 1] = __builtin_shufflevector(in[p], in[p + 1], 1, 9, 3, 11, 5, 13, 7, 15);
  }
  for (int p = 0; p < 8; p += 4) {
    u[p] = __builtin_shufflevector(t[p], t[p + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[p + 1] = __builtin_shufflevector(t[p + 1], t[p + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[p + 2] = __builtin_shufflevector(t[p], t[p + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[p + 3] = __builtin_shufflevector(t[p + 1], t[p + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int c = 0; c < 4; ++c) {
    out[c] = __builtin_shufflevector(u[c], u[c + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    out[c + 4] = __builtin_shufflevector(u[c], u[c + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
#elif MIRVALE_FFT_LANES == 2
  out[0] = __builtin_shufflevector(in[0], in[1], 0, 2);
  out[1] = __builtin_shufflevector(in[0], in[1], 1, 3);
#elif MIRVALE_FFT_LANES == 4
  const TVec t0 = __builtin_shufflevector(in[0], in[1], 0, 4, 2, 6);
  const TVec t1 = __builtin_shufflevector(in[0], in[1], 1, 5, 3, 7);
  const TVec t2 = __builtin_shufflevector(in[2], in[3], 0, 4, 2, 6);
  const TVec t3 = __builtin_shufflevector(in[2], in[3], 1, 5, 3, 7);
  out[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  out[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  out[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  out[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
#else
#error "unsupported vector width"
#endif
}

// Copies a tile (8 rows of 8 consecutive points at row m) aside, so that
// the tile it trades places with can be written over it.
inline void saveTile(const double* re, const double* im, std::uint32_t rowShift, std::uint32_t middle, TTile& t) {
  for (std::uint32_t a = 0; a < 8; ++a) {
    const std::uint32_t at = (a << rowShift) | (middle << 3);
    for (int v = 0; v < kRowVectors; ++v) {
      storeVec(t.r + 8 * a + v * kLanes, loadVec(re + at + v * kLanes));
      storeVec(t.i + 8 * a + v * kLanes, loadVec(im + at + v * kLanes));
    }
  }
}

// Point (a, m, b) of the source tile goes to (rev b, rev m, rev a): target
// row rev c holds column c of the source, read down its rows in reversed
// order. The first pass works down those columns, a vector of columns at a
// time; a transpose then turns the columns into target rows. Source row a
// is at srcR/srcI + a * srcStride; the target tile may not overlap it.
template <TInputShift Shift, std::uint32_t Radix>
inline __attribute__((always_inline)) void permuteTile(const double* srcR, const double* srcI, std::size_t srcStride,
                                                       double* re, double* im, std::uint32_t rowShift,
                                                       std::uint32_t target) {
  // Target row rev c lies in the upper half when c is odd, and c is odd
  // exactly in the odd lanes.
  TVec sign;
  for (int lane = 0; lane < kLanes; ++lane) {
    sign[lane] = (Shift == TInputShift::alternateSigns && lane % 2 == 1) ? -1.0 : 1.0;
  }
  // Rotating the input by N/2 exchanges neighbouring target points.
  constexpr std::uint32_t flip = (Shift == TInputShift::halfRotation) ? 1 : 0;
  for (int v = 0; v < kRowVectors; ++v) {
    TVec xr[8];
    TVec xi[8];
    for (std::uint32_t b = 0; b < 8; ++b) {
      const std::size_t row = kReverse3[b ^ flip];
      xr[b] = loadVec(srcR + row * srcStride + v * kLanes);
      xi[b] = loadVec(srcI + row * srcStride + v * kLanes);
      if constexpr (Shift == TInputShift::alternateSigns) {
        xr[b] *= sign;
        xi[b] *= sign;
      }
    }
    firstGroups8(xr, xi, Radix);
    // xr[b] holds target point b of source columns v*kLanes..; transpose by
    // blocks of kLanes target points.
    for (int bb = 0; bb < kRowVectors; ++bb) {
      TVec outR[kLanes], outI[kLanes];
      transposeBlock(xr + bb * kLanes, outR);
      transposeBlock(xi + bb * kLanes, outI);
      for (int j = 0; j < kLanes; ++j) {
        const std::uint32_t c = v * kLanes + j;
        const std::uint32_t at = (static_cast<std::uint32_t>(kReverse3[c]) << rowShift) | (target << 3);
        storeVec(re + at + bb * kLanes, outR[j]);
        storeVec(im + at + bb * kLanes, outI[j]);
      }
    }
  }
}

// The bit reversal of 64 points and more, with the shift and the first pass.
// An index is split into its top 3 bits a, middle bits m and low 3 bits b;
// its reversal is (rev b, rev m, rev a). The points with middle m form a
// tile of 8 rows of 8 consecutive points (a cache line of each array), and
// the permutation exchanges tile m with tile rev m while transposing each.
// Tile m is copied aside; tile rev m is then permuted straight into tile
// m's place and the copy into tile rev m's, so that every row is read as
// one piece and written as one piece.
template <TInputShift Shift, std::uint32_t Radix>
void tiledPermuteAndFirstPassFor(const TPlanView& plan, double* re, double* im) {
  const std::uint32_t log2N = plan.log2N;
  const std::uint32_t rowShift = log2N - 3;
  const std::size_t rowStride = std::size_t{1} << rowShift;
  const std::uint32_t middleCount = 1u << (log2N - 6);
  TTile saved;
  for (std::uint32_t m = 0; m < middleCount; ++m) {
    const std::uint32_t rm = plan.middleReverse[m];
    if (rm < m) continue;
    saveTile(re, im, rowShift, m, saved);
    if (rm != m) {
      const std::size_t at = std::size_t{rm} << 3;
      permuteTile<Shift, Radix>(re + at, im + at, rowStride, re, im, rowShift, m);
    }
    permuteTile<Shift, Radix>(saved.r, saved.i, 8, re, im, rowShift, rm);
  }
}

template <TInputShift Shift>
void tiledPermuteAndFirstPassShift(const TPlanView& plan, double* re, double* im) {
  if (firstRadix(plan.log2N) == 8) return tiledPermuteAndFirstPassFor<Shift, 8>(plan, re, im);
  tiledPermuteAndFirstPassFor<Shift, 4>(plan, re, im);
}

void tiledPermuteAndFirstPass(const TPlanView& plan, double* re, double* im, TInputShift shift) {
  switch (shift) {
    case TInputShift::none:
      return tiledPermuteAndFirstPassShift<TInputShift::none>(plan, re, im);
    case TInputShift::alternateSigns:
      return tiledPermuteAndFirstPassShift<TInputShift::alternateSigns>(plan, re, im);
    case TInputShift::halfRotation:
      return tiledPermuteAndFirstPassShift<TInputShift::halfRotation>(plan, re, im);
  }
}

// The radix-4 passes run on vectors V of lanesOf<V> doubles. A set of
// eight lanes runs the passes whose quarter is 4 on vectors of four.
typedef double TVec4 __attribute__((vector_size(4 * sizeof(double))));
template <typename V>
constexpr std::uint32_t lanesOf = sizeof(V) / sizeof(double);

template <typename V>
inline V loadAs(const double* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

template <typename V>
inline void storeAs(double* p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// One radix-4 butterfly at one offset of a block: the four inputs x0..x3
// lie q points apart. With w = exp(-2*pi*i*k/(4q)): b1 = w^2 x1, b2 = w x2,
// b3 = w^3 x3; the outputs are (x0 + b1) +- (b2 + b3) at k and k+2q, and
// (x0 - b1) -+ i(b2 - b3) at k+q and k+3q. This is two radix-2 passes in one.
template <typename V>
inline __attribute__((always_inline)) void radix4Butterfly(double* __restrict r, double* __restrict i, std::size_t q,
                                                           V w2r, V w2i, V w1r, V w1i, V w3r, V w3i) {
  const V x0r = loadAs<V>(r);
  const V x0i = loadAs<V>(i);
  const V x1r = loadAs<V>(r + q);
  const V x1i = loadAs<V>(i + q);
  const V x2r = loadAs<V>(r + 2 * q);
  const V x2i = loadAs<V>(i + 2 * q);
  const V x3r = loadAs<V>(r + 3 * q);
  const V x3i = loadAs<V>(i + 3 * q);
  const V b1r = x1r * w2r - x1i * w2i;
  const V b1i = x1r * w2i + x1i * w2r;
  const V b2r = x2r * w1r - x2i * w1i;
  const V b2i = x2r * w1i + x2i * w1r;
  const V b3r = x3r * w3r - x3i * w3i;
  const V b3i = x3r * w3i + x3i * w3r;
  const V a0r = x0r + b1r;
  const V a0i = x0i + b1i;
  const V a1r = x0r - b1r;
  const V a1i = x0i - b1i;
  const V sr = b2r + b3r;
  const V si = b2i + b3i;
  const V dr = b2r - b3r;
  const V di = b2i - b3i;
  storeAs(r, a0r + sr);
  storeAs(i, a0i + si);
  storeAs(r + 2 * q, a0r - sr);
  storeAs(i + 2 * q, a0i - si);
  storeAs(r + q, a1r + di);
  storeAs(i + q, a1i - dr);
  storeAs(r + 3 * q, a1r - di);
  storeAs(i + 3 * q, a1i + dr);
}

// One radix-4 pass over `span` points: blocks of 4q points, each combining
// four transforms of q points (see radix4Butterfly). The twiddles come in
// groups of G k values (see TPlanView), G a multiple of the lanes. The two
// arrays never overlap.
template <typename V, std::uint32_t G>
void radix4Pass(double* __restrict re, double* __restrict im, std::uint32_t span, std::uint32_t q,
                const double* twiddles) {
  constexpr std::uint32_t lanes = lanesOf<V>;
  const std::size_t blockStride = std::size_t{4} * q;
  // The passes that run block by block (blocks of up to kBlockPoints in the
  // first-level cache) hold one vector of twiddles in registers and run it
  // through every block, instead of loading each block's twiddles again;
  // the whole-array passes go block by block, so that they keep few lines
  // of the cache open at a time.
  if (blockStride <= kBlockPoints) {
    const double* w = twiddles;
    for (std::uint32_t k = 0; k < q; k += G, w += 6 * G) {
      for (std::uint32_t v = 0; v < G; v += lanes) {
        const V w2r = loadAs<V>(w + v);
        const V w2i = loadAs<V>(w + G + v);
        const V w1r = loadAs<V>(w + 2 * G + v);
        const V w1i = loadAs<V>(w + 3 * G + v);
        const V w3r = loadAs<V>(w + 4 * G + v);
        const V w3i = loadAs<V>(w + 5 * G + v);
        double* r = re + k + v;
        double* i = im + k + v;
        double* const rEnd = r + span;
        for (; r < rEnd; r += blockStride, i += blockStride) radix4Butterfly(r, i, q, w2r, w2i, w1r, w1i, w3r, w3i);
      }
    }
    return;
  }
  for (std::size_t s = 0; s < span; s += blockStride) {
    double* r = re + s;
    double* i = im + s;
    const double* w = twiddles;
    for (std::uint32_t k = 0; k < q; k += G, w += 6 * G, r += G, i += G) {
      for (std::uint32_t v = 0; v < G; v += lanes) {
        radix4Butterfly(r + v, i + v, q, loadAs<V>(w + v), loadAs<V>(w + G + v), loadAs<V>(w + 2 * G + v),
                        loadAs<V>(w + 3 * G + v), loadAs<V>(w + 4 * G + v), loadAs<V>(w + 5 * G + v));
      }
    }
  }
}

// Pass s of the plan with this set's vectors.
inline void radix4Stage(const TPlanView& plan, std::uint32_t s, double* re, double* im, std::uint32_t span) {
  const std::uint32_t q = plan.quarter[s];
  const double* twiddles = plan.twiddles + plan.offset[s];
  if (q >= 8) return radix4Pass<TVec, 8>(re, im, span, q, twiddles);
#if MIRVALE_FFT_LANES == 8
  radix4Pass<TVec4, 4>(re, im, span, q, twiddles);
#else
  radix4Pass<TVec, 4>(re, im, span, q, twiddles);
#endif
}

void transformImpl(const TPlanView& plan, double* re, double* im, TInputShift shift) {
  const std::uint32_t n = plan.n;
  if (n < 2) return;
  if (plan.log2N < 6) {
    smallPermuteAndFirstPass(plan, re, im, shift);
  } else {
    tiledPermuteAndFirstPass(plan, re, im, shift);
  }
  // Passes whose blocks fit the cache run block by block.
  std::uint32_t s = 0;
  std::uint32_t blockedStages = 0;
  while (blockedStages < plan.stageCount && 4 * plan.quarter[blockedStages] <= kBlockPoints) ++blockedStages;
  if (blockedStages > 0) {
    const std::uint32_t block = 4 * plan.quarter[blockedStages - 1];
    for (std::uint32_t b = 0; b < n; b += block) {
      for (s = 0; s < blockedStages; ++s) {
        radix4Stage(plan, s, re + b, im + b, block);
      }
    }
  }
  for (s = blockedStages; s < plan.stageCount; ++s) {
    radix4Stage(plan, s, re, im, n);
  }
}

}  // namespace
}  // namespace mirvale::fftkernel
