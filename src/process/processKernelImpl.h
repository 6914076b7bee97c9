// The kernels of processKernel.h, written once for a vector of
// MIRVALE_POINT_LANES doubles and included by one file per instruction set,
// which names its table of processKernelSet.h in MIRVALE_POINT_SET.
// Everything but that table has internal linkage (see processKernel.h) and
// uses compiler built-ins only.
#pragma once

#if !defined(MIRVALE_POINT_LANES) || !defined(MIRVALE_POINT_SET)
#error "MIRVALE_POINT_LANES and MIRVALE_POINT_SET must be defined before including this file"
#endif
// The dense products may use wider vectors than the other kernels.
#ifndef MIRVALE_POINT_PANEL_LANES
#define MIRVALE_POINT_PANEL_LANES MIRVALE_POINT_LANES
#endif

#include <cstddef>
#include <cstdint>

#include "process/processKernelSet.h"

namespace mirvale::pointkernel {
namespace {

// Carries out the point loops, the transposition and the dense and Householder products on plain
// arrays, and ends in one table of pointers to them. Most loops take whole vectors of kLanes
// values first and finish the remainder one value at a time with the same arithmetic, so a result
// does not depend on where the vector part stops. Sums over rows keep their row order even when
// rows are grouped or two passes are merged, because regrouping would change the rounding. No
// state outlives a call, nothing is allocated, and the one work area needed comes from the caller.
constexpr int kLanes = MIRVALE_POINT_LANES;
typedef double TVec __attribute__((vector_size(kLanes * sizeof(double))));
// Index vector for the two-operand shuffle below, which wants integers of the same width and
// number as the doubles it moves.
typedef long long TMask __attribute__((vector_size(kLanes * sizeof(long long))));

// The copy compiles to an unaligned load. Dereferencing a TVec pointer instead would promise the
// alignment of a whole vector, which an address such as re + i need not have.
inline TVec loadVec(const double* p) {
  TVec v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

inline void storeVec(double* p, TVec v) { __builtin_memcpy(p, &v, sizeof v); }

// Taken lane by lane since the vector type has no square root operator. Square roots are correctly
// rounded, so a lane gives the same bits as the scalar tail.
inline TVec sqrtVec(TVec v) {
  TVec r;
  for (int k = 0; k < kLanes; ++k) r[k] = __builtin_sqrt(v[k]);
  return r;
}

// The magnitude comes from the products just formed, not from the old values. The arrays must not
// overlap, as __restrict promises the compiler. With n = 7 and four lanes, one vector covers
// points 0 to 3 and the tail covers 4 to 6; n = 0 touches nothing.
inline void weightImpl(const double* __restrict w, double* __restrict re, double* __restrict im,
                       double* __restrict abs, std::uint32_t n) {
  std::uint32_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    const TVec wv = loadVec(w + i);
    const TVec r = loadVec(re + i) * wv;
    const TVec m = loadVec(im + i) * wv;
    storeVec(re + i, r);
    storeVec(im + i, m);
    storeVec(abs + i, sqrtVec(r * r + m * m));
  }
  for (; i < n; ++i) {
    const double r = re[i] * w[i];
    const double m = im[i] * w[i];
    re[i] = r;
    im[i] = m;
    abs[i] = __builtin_sqrt(r * r + m * m);
  }
}

inline void scaleImpl(double s, double* __restrict re, double* __restrict im, double* __restrict abs,
                      std::uint32_t n) {
  std::uint32_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    const TVec r = loadVec(re + i) * s;
    const TVec m = loadVec(im + i) * s;
    storeVec(re + i, r);
    storeVec(im + i, m);
    storeVec(abs + i, sqrtVec(r * r + m * m));
  }
  for (; i < n; ++i) {
    const double r = re[i] * s;
    const double m = im[i] * s;
    re[i] = r;
    im[i] = m;
    abs[i] = __builtin_sqrt(r * r + m * m);
  }
}

// Both old parts of a point are read before either is stored, because the new imaginary part still
// needs the old real part. With c = 0 and s = 1 the point (1, 0) becomes (0, 1). The stored
// magnitudes stay valid only as far as c and s describe a pure turn.
inline void rotateImpl(const double* __restrict c, const double* __restrict s, double* __restrict re,
                       double* __restrict im, std::uint32_t n) {
  std::uint32_t i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    const TVec cv = loadVec(c + i);
    const TVec sv = loadVec(s + i);
    const TVec r = loadVec(re + i);
    const TVec m = loadVec(im + i);
    storeVec(re + i, cv * r - sv * m);
    storeVec(im + i, cv * m + sv * r);
  }
  for (; i < n; ++i) {
    const double r = re[i];
    const double m = im[i];
    re[i] = c[i] * r - s[i] * m;
    im[i] = c[i] * m + s[i] * r;
  }
}

// No point depends on another, so this plain loop leaves the vectorising to the compiler without
// changing a result.
inline void rotateAllImpl(double c, double s, double* __restrict re, double* __restrict im, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const double r = re[i];
    const double m = im[i];
    re[i] = c * r - s * m;
    im[i] = c * m + s * r;
  }
}

#if defined(__clang__)
// Indices below kLanes pick from a, the rest from b. Clang takes them as constant arguments, GCC
// as a mask vector, hence the two forms.
#define MIRVALE_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define MIRVALE_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, TMask{__VA_ARGS__})
#endif

// One kLanes x kLanes block: rows src[j0 .. j0 + kLanes - 1] at column i0
// become rows dst[i0 ..] at column j0.
inline void transposeBlock(const double* const* src, std::uint32_t j0, std::uint32_t i0, double* const* dst) {
#if MIRVALE_POINT_LANES == 4
  // With source rows a, b, c, d, the first round pairs neighbours: t0 = a0 b0 a2 b2, t1 = a1 b1 a3
  // b3, and t2, t3 likewise from c and d. The second round joins halves: t0 and t2 give a0 b0 c0
  // d0 for the first target row and a2 b2 c2 d2 for the third, while t1 and t3 give the second and
  // fourth.
  const TVec r0 = loadVec(src[j0] + i0), r1 = loadVec(src[j0 + 1] + i0);
  const TVec r2 = loadVec(src[j0 + 2] + i0), r3 = loadVec(src[j0 + 3] + i0);
  const TVec t0 = MIRVALE_SHUFFLE(r0, r1, 0, 4, 2, 6);
  const TVec t1 = MIRVALE_SHUFFLE(r0, r1, 1, 5, 3, 7);
  const TVec t2 = MIRVALE_SHUFFLE(r2, r3, 0, 4, 2, 6);
  const TVec t3 = MIRVALE_SHUFFLE(r2, r3, 1, 5, 3, 7);
  storeVec(dst[i0] + j0, MIRVALE_SHUFFLE(t0, t2, 0, 1, 4, 5));
  storeVec(dst[i0 + 1] + j0, MIRVALE_SHUFFLE(t1, t3, 0, 1, 4, 5));
  storeVec(dst[i0 + 2] + j0, MIRVALE_SHUFFLE(t0, t2, 2, 3, 6, 7));
  storeVec(dst[i0 + 3] + j0, MIRVALE_SHUFFLE(t1, t3, 2, 3, 6, 7));
#elif MIRVALE_POINT_LANES == 2
  const TVec r0 = loadVec(src[j0] + i0), r1 = loadVec(src[j0 + 1] + i0);
  storeVec(dst[i0] + j0, MIRVALE_SHUFFLE(r0, r1, 0, 2));
  storeVec(dst[i0 + 1] + j0, MIRVALE_SHUFFLE(r0, r1, 1, 3));
#else
  for (int a = 0; a < kLanes; ++a) {
    for (int b = 0; b < kLanes; ++b) dst[i0 + b][j0 + a] = src[j0 + a][i0 + b];
  }
#endif
}

inline void transposeImpl(const double* const* src, std::uint32_t m, std::uint32_t n, double* const* dst) {
  // Tiles of 32 x 32 values (8 KiB read, 8 KiB written) stay in the
  // first-level cache, so both sides move along whole cache lines; inside
  // a tile the values move in register blocks of kLanes x kLanes.
  constexpr std::uint32_t kTile = 32;
  // The largest multiples of kLanes within m and n. A tile starts at a multiple of 32, itself a
  // multiple of kLanes, so blocks never straddle tiles and jb is never below j0. The source and
  // target must be separate storage, since targets are written while other source values are still
  // unread.
  const std::uint32_t mBlocks = m - m % kLanes;
  const std::uint32_t nBlocks = n - n % kLanes;
  for (std::uint32_t j0 = 0; j0 < m; j0 += kTile) {
    const std::uint32_t j1 = j0 + kTile < m ? j0 + kTile : m;
    const std::uint32_t jb = j1 < mBlocks ? j1 : mBlocks;
    for (std::uint32_t i0 = 0; i0 < n; i0 += kTile) {
      const std::uint32_t i1 = i0 + kTile < n ? i0 + kTile : n;
      const std::uint32_t ib = i1 < nBlocks ? i1 : nBlocks;
      for (std::uint32_t j = j0; j < jb; j += kLanes) {
        for (std::uint32_t i = i0; i < ib; i += kLanes) transposeBlock(src, j, i, dst);
      }
      // The edges that do not fill a register block.
      for (std::uint32_t i = i0; i < i1; ++i) {
        // Columns covered by blocks lack only the rows from jb on; columns past ib had no block
        // and need every row of the tile. For 6 x 6 values and four lanes, the block moves 16,
        // columns 0 to 3 add 2 each and columns 4 and 5 add 6 each, 36 in all.
        for (std::uint32_t j = (i < ib ? jb : j0); j < j1; ++j) dst[i][j] = src[j][i];
      }
    }
  }
}

// The products' register block: kBlockRows x kBlockCols sums in registers,
// as many as the set's registers hold with a few to spare for the operands,
// so that the adders always have independent sums to work on. A panel is
// worked on block by block; every sum still runs over j in order.
constexpr int kPanelLanes = MIRVALE_POINT_PANEL_LANES;
typedef double TPanelVec __attribute__((vector_size(kPanelLanes * sizeof(double))));
constexpr std::uint32_t kBlockRows = kPanelLanes >= 8 ? 8 : 4;
constexpr std::uint32_t kBlockCols = kPanelLanes >= 8 ? 16 : 8;
static_assert(kPanelRows % kBlockRows == 0 && kPanelCols % kBlockCols == 0, "a panel is whole register blocks");

inline TPanelVec loadPanelVec(const double* p) {
  TPanelVec v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

inline void productBlock(const double* __restrict a, const double* __restrict b, std::uint32_t m, double divisor,
                         double* const* out, std::uint32_t col0, std::uint32_t rows, std::uint32_t cols) {
  constexpr std::uint32_t kVecs = kBlockCols / kPanelLanes;
  TPanelVec s[kBlockRows][kVecs] = {};
  for (std::uint32_t j = 0; j < m; ++j) {
    const double* aj = a + static_cast<std::size_t>(j) * kPanelRows;
    const double* bj = b + static_cast<std::size_t>(j) * kPanelCols;
    TPanelVec bv[kVecs];
    for (std::uint32_t q = 0; q < kVecs; ++q) bv[q] = loadPanelVec(bj + q * kPanelLanes);
    for (std::uint32_t r = 0; r < kBlockRows; ++r) {
      const double x = aj[r];
      for (std::uint32_t q = 0; q < kVecs; ++q) s[r][q] += x * bv[q];
    }
  }
  if (cols == kBlockCols) {
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (std::uint32_t q = 0; q < kVecs; ++q) {
        const TPanelVec v = s[r][q] / divisor;
        __builtin_memcpy(out[r] + col0 + q * kPanelLanes, &v, sizeof v);
      }
    }
    return;
  }
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < cols; ++c) out[r][col0 + c] = s[r][c / kPanelLanes][c % kPanelLanes] / divisor;
  }
}

inline void productPanelImpl(const double* __restrict a, const double* __restrict b, std::uint32_t m, double divisor,
                             double* const* out, std::uint32_t col0, std::uint32_t rows, std::uint32_t cols) {
  for (std::uint32_t r0 = 0; r0 < rows; r0 += kBlockRows) {
    for (std::uint32_t c0 = 0; c0 < cols; c0 += kBlockCols) {
      const std::uint32_t blockRows = rows - r0 < kBlockRows ? rows - r0 : kBlockRows;
      const std::uint32_t blockCols = cols - c0 < kBlockCols ? cols - c0 : kBlockCols;
      productBlock(a + r0, b + c0, m, divisor, out + r0, col0 + c0, blockRows, blockCols);
    }
  }
}

// Rows of the transposed table in blocks of kReduceRows: the vectors of p,
// u, c and of the products are loaded once for the whole block, and every
// product still sums its rows in order.
constexpr std::uint32_t kReduceRows = 4;

// Adds R rows to the running sums already in out, so out must be initialised by the caller.
// Starting acc from out keeps the order ((out + row 0) + row 1) and so on, the same as adding the
// rows one call at a time.
template <std::uint32_t R>
inline void columnProductsBlock(const double* t, std::uint32_t stride, std::uint32_t j0, const double* __restrict u,
                                std::uint32_t len, double* __restrict out) {
  const double* row[R];
  double uj[R];
  for (std::uint32_t r = 0; r < R; ++r) {
    row[r] = t + static_cast<std::size_t>(j0 + r) * stride;
    uj[r] = u[j0 + r];
  }
  std::uint32_t i = 0;
  for (; i + kLanes <= len; i += kLanes) {
    TVec acc = loadVec(out + i);
    for (std::uint32_t r = 0; r < R; ++r) acc += loadVec(row[r] + i) * uj[r];
    storeVec(out + i, acc);
  }
  for (; i < len; ++i) {
    double acc = out[i];
    for (std::uint32_t r = 0; r < R; ++r) acc += row[r][i] * uj[r];
    out[i] = acc;
  }
}

inline void columnProductsImpl(const double* t, std::uint32_t stride, std::uint32_t rows, const double* u,
                               std::uint32_t len, double* out) {
  for (std::uint32_t i = 0; i < len; ++i) out[i] = 0;
  std::uint32_t j = 0;
  // Ten rows go as blocks at 0 and 4, then rows 8 and 9 singly. With no rows, out stays at the
  // zeros set above.
  for (; j + kReduceRows <= rows; j += kReduceRows) columnProductsBlock<kReduceRows>(t, stride, j, u, len, out);
  for (; j < rows; ++j) columnProductsBlock<1>(t, stride, j, u, len, out);
}

// Next is fixed at compile time, so the variant without it neither reads uNext nor touches pNext,
// and null is fine for both. The factors are indexed by the row's number in the table, not within
// the block: u, p and a given uNext need first + rows values as well as the len values the columns
// use.
template <std::uint32_t R, bool Next>
inline void reduceBlock(double* t, std::uint32_t stride, std::uint32_t j0, std::uint32_t len, const double* __restrict p,
                        const double* __restrict u, const double* __restrict c, const double* __restrict uNext,
                        double* __restrict pNext) {
  double* row[R];
  double uj[R], pj[R], nj[R];
  for (std::uint32_t r = 0; r < R; ++r) {
    row[r] = t + static_cast<std::size_t>(j0 + r) * stride;
    uj[r] = u[j0 + r];
    pj[r] = p[j0 + r];
    nj[r] = Next ? uNext[j0 + r] : 0;
  }
  std::uint32_t i = 0;
  for (; i + kLanes <= len; i += kLanes) {
    const TVec pv = loadVec(p + i);
    const TVec uv = loadVec(u + i);
    const TVec cv = loadVec(c + i);
    TVec acc = {};
    if (Next) acc = loadVec(pNext + i);
    for (std::uint32_t r = 0; r < R; ++r) {
      // The order of the terms is part of the result; joining the two products with uj would save
      // a multiplication but round differently. With t = 10, p[i] = 1, u[i] = 2, c[i] = 3, uj = 4
      // and pj = 5 this gives 10 - 4 - 10 + 12 = 8. The next products then use x, the updated
      // value.
      const TVec x = loadVec(row[r] + i) - pv * uj[r] - uv * pj[r] + cv * uj[r];
      storeVec(row[r] + i, x);
      if (Next) acc += x * nj[r];
    }
    if (Next) storeVec(pNext + i, acc);
  }
  for (; i < len; ++i) {
    double acc = Next ? pNext[i] : 0;
    for (std::uint32_t r = 0; r < R; ++r) {
      const double x = row[r][i] - p[i] * uj[r] - u[i] * pj[r] + c[i] * uj[r];
      row[r][i] = x;
      if (Next) acc += x * nj[r];
    }
    if (Next) pNext[i] = acc;
  }
}

template <bool Next>
inline void reduceRowsWith(double* t, std::uint32_t stride, std::uint32_t first, std::uint32_t rows,
                           std::uint32_t len, const double* p, const double* u, const double* c, const double* uNext,
                           double* pNext) {
  // Blocks only add to pNext, so it is cleared once here, before the first of them. Rows before
  // first contribute nothing to it.
  if (Next) {
    for (std::uint32_t i = 0; i < len; ++i) pNext[i] = 0;
  }
  const std::uint32_t end = first + rows;
  std::uint32_t j = first;
  for (; j + kReduceRows <= end; j += kReduceRows) {
    reduceBlock<kReduceRows, Next>(t, stride, j, len, p, u, c, uNext, pNext);
  }
  for (; j < end; ++j) reduceBlock<1, Next>(t, stride, j, len, p, u, c, uNext, pNext);
}

inline void reduceRowsImpl(double* t, std::uint32_t stride, std::uint32_t first, std::uint32_t rows,
                           std::uint32_t len, const double* p, const double* u, const double* c, const double* uNext,
                           double* pNext) {
  // A null uNext means no following products are wanted, and pNext is then left as it was.
  if (uNext != nullptr) {
    reduceRowsWith<true>(t, stride, first, rows, len, p, u, c, uNext, pNext);
  } else {
    reduceRowsWith<false>(t, stride, first, rows, len, p, u, c, nullptr, nullptr);
  }
}

// Strips of six vectors of columns: the sums of the current and of the
// next reflection stay in the registers, and six independent sums keep the
// adders busy although each sums its rows in order.
constexpr std::uint32_t kStrip = 6 * kLanes;

template <std::uint32_t W>
inline void reflectStrip(double* __restrict z, std::uint32_t n, std::uint32_t j0, const double* const* u,
                         const double* const* f, const std::uint32_t* len, std::uint32_t count,
                         double* __restrict strip) {
  constexpr std::uint32_t kVecs = W / kLanes;
  static_assert(W % kLanes == 0, "a strip is whole vectors");
  static_assert(W <= kReflectionStrip, "the caller's scratch holds kReflectionStrip columns");
  // The strip is moved into contiguous memory first: rows of a table whose
  // length is a power of two lie a multiple of 4 KiB apart and would all
  // compete for the same few cache sets.
  std::uint32_t rows = 0;
  // Only rows up to the longest reflection are copied in and back; rows below that are untouched
  // by any of them. The strip uses rows x W values of the scratch space.
  for (std::uint32_t r = 0; r < count; ++r) rows = len[r] > rows ? len[r] : rows;
  for (std::uint32_t k = 0; k < rows; ++k) {
    for (std::uint32_t q = 0; q < kVecs; ++q) {
      storeVec(strip + k * W + q * kLanes, loadVec(z + static_cast<std::size_t>(k) * n + j0 + q * kLanes));
    }
  }
  // v = u_0^T z, then per reflection one pass: z[i] -= f_r[i] v on its
  // rows, and the sum of the next reflection over the rows just updated.
  TVec v[kVecs] = {};
  // The guard keeps u[0] from being read when there are no reflections. Later reflections get
  // their sums from the pass before them, so only the first needs a pass of its own.
  if (count > 0) {
    const double* __restrict u0 = u[0];
    for (std::uint32_t k = 0; k < len[0]; ++k) {
      const double* row = strip + k * W;
      for (std::uint32_t q = 0; q < kVecs; ++q) v[q] += u0[k] * loadVec(row + q * kLanes);
    }
  }
  for (std::uint32_t r = 0; r < count; ++r) {
    const std::uint32_t y = len[r];
    const double* __restrict fr = f[r];
    const bool more = r + 1 < count;
    const std::uint32_t yNext = more ? len[r + 1] : 0;
    const double* __restrict un = more ? u[r + 1] : nullptr;
    // Splits the rows into those both reflections reach and those only one does. For lengths 3 and
    // then 5, the shared loop takes rows 0 to 2, the second loop none and the third rows 3 and 4.
    // On the last reflection yNext is 0, so the null un is never read.
    const std::uint32_t both = y < yNext ? y : yNext;
    TVec w[kVecs] = {};
    std::uint32_t i = 0;
    for (; i < both; ++i) {
      double* row = strip + i * W;
      const double fi = fr[i];
      const double ui = un[i];
      for (std::uint32_t q = 0; q < kVecs; ++q) {
        const TVec x = loadVec(row + q * kLanes) - fi * v[q];
        storeVec(row + q * kLanes, x);
        // The sum must take x after the update, since reflection r + 1 acts on what reflection r
        // leaves. The loops run through the rows in ascending order, which keeps the order of the
        // sum.
        w[q] += ui * x;
      }
    }
    for (; i < y; ++i) {
      double* row = strip + i * W;
      const double fi = fr[i];
      for (std::uint32_t q = 0; q < kVecs; ++q) storeVec(row + q * kLanes, loadVec(row + q * kLanes) - fi * v[q]);
    }
    // Rows the next reflection reaches and this one did not.
    for (; i < yNext; ++i) {
      const double* row = strip + i * W;
      for (std::uint32_t q = 0; q < kVecs; ++q) w[q] += un[i] * loadVec(row + q * kLanes);
    }
    // w is kept apart from v because v is still being subtracted from later rows while the next
    // sums build up.
    for (std::uint32_t q = 0; q < kVecs; ++q) v[q] = w[q];
  }
  for (std::uint32_t k = 0; k < rows; ++k) {
    for (std::uint32_t q = 0; q < kVecs; ++q) {
      storeVec(z + static_cast<std::size_t>(k) * n + j0 + q * kLanes, loadVec(strip + k * W + q * kLanes));
    }
  }
}

// The last columns, fewer than a strip.
inline void reflectColumns(double* __restrict z, std::uint32_t n, std::uint32_t j0, std::uint32_t width,
                           const double* const* u, const double* const* f, const std::uint32_t* len,
                           std::uint32_t count) {
  // Room for a full strip, though the caller passes fewer than kLanes columns. Each reflection
  // sums all its rows before changing any, as v must come from the values before the update. This
  // works directly in z and needs no scratch.
  double v[kStrip];
  for (std::uint32_t r = 0; r < count; ++r) {
    const std::uint32_t y = len[r];
    const double* __restrict ur = u[r];
    const double* __restrict fr = f[r];
    for (std::uint32_t c = 0; c < width; ++c) v[c] = 0;
    for (std::uint32_t k = 0; k < y; ++k) {
      const double uk = ur[k];
      const double* row = z + static_cast<std::size_t>(k) * n + j0;
      for (std::uint32_t c = 0; c < width; ++c) v[c] += uk * row[c];
    }
    for (std::uint32_t i = 0; i < y; ++i) {
      const double fi = fr[i];
      double* row = z + static_cast<std::size_t>(i) * n + j0;
      for (std::uint32_t c = 0; c < width; ++c) row[c] -= fi * v[c];
    }
  }
}

inline void applyReflectionsImpl(double* z, std::uint32_t n, const double* const* u, const double* const* f,
                                 const std::uint32_t* len, std::uint32_t count, double* scratch) {
  // A strip of every row (24 columns of 512 rows: 96 KiB) stays in the
  // second-level cache through all the reflections.
  std::uint32_t j0 = 0;
  // With n = 30 and four lanes, one strip takes columns 0 to 23, one vector takes 24 to 27 and the
  // last two columns go to reflectColumns.
  for (; j0 + kStrip <= n; j0 += kStrip) reflectStrip<kStrip>(z, n, j0, u, f, len, count, scratch);
  // The whole vectors left over make one narrower strip.
  const std::uint32_t vecs = (n - j0) / kLanes;
  // The width is a template argument, so each possible count needs its own case; the default is
  // the count of zero, with nothing to do.
  switch (vecs) {
    case 1: reflectStrip<1 * kLanes>(z, n, j0, u, f, len, count, scratch); break;
    case 2: reflectStrip<2 * kLanes>(z, n, j0, u, f, len, count, scratch); break;
    case 3: reflectStrip<3 * kLanes>(z, n, j0, u, f, len, count, scratch); break;
    case 4: reflectStrip<4 * kLanes>(z, n, j0, u, f, len, count, scratch); break;
    case 5: reflectStrip<5 * kLanes>(z, n, j0, u, f, len, count, scratch); break;
    default: break;
  }
  static_assert(kStrip == 6 * kLanes, "the strips left over are one to five vectors wide");
  j0 += vecs * kLanes;
  if (j0 < n) reflectColumns(z, n, j0, n - j0, u, f, len, count);
}

inline void addScaledToFloatImpl(float* __restrict row, double f, const double* __restrict x, std::uint32_t n) {
  // The element is widened to double for the sum and rounded to 32 bits once, on storing. Rounding
  // the product to float first would add a second error. Since every call rounds, repeated calls
  // on a row must keep their order to give the same bits.
  for (std::uint32_t j = 0; j < n; ++j) row[j] = static_cast<float>(row[j] + f * x[j]);
}

}  // namespace

// The functions have internal linkage, so each including file keeps its own copies and exposes
// them only through these pointers. A new kernel needs an entry here, in the order in which the
// fields of TKernelSet are declared.
const TKernelSet MIRVALE_POINT_SET = {
    .weight = weightImpl,
    .scale = scaleImpl,
    .rotate = rotateImpl,
    .rotateAll = rotateAllImpl,
    .transposeRows = transposeImpl,
    .productPanel = productPanelImpl,
    .columnProducts = columnProductsImpl,
    .reduceRows = reduceRowsImpl,
    .applyReflections = applyReflectionsImpl,
    .addScaledToFloat = addScaledToFloatImpl,
};

}  // namespace mirvale::pointkernel
