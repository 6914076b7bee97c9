/*
 * Packs the caller's pointers and factors into a TJob, derives a TMode from the arguments and runs
 * one kernel on it. Overloads without an instruction set forward to those that take one, passing
 * the set transferInstructionSet() settled on at its first call. The availability query and the
 * kernel choice share one test, so a vector kernel runs only if it was built in and the processor
 * reports the feature.
 */
#include "link/transferKernel.h"

#include <cstring>

#include "common/processorFeatures.h"
#include "link/transferKernelSet.h"

namespace mirvale {

namespace {

using transferkernel::TJob;
using transferkernel::TMode;

// A set whose kernel was not built in counts as absent, whatever the processor can do.
bool processorHas(TTransferInstructionSet set) {
#if defined(MIRVALE_TRANSFER_HAVE_AVX2)
  const bool avx2 = processorFeatures().avx2;
#else
  constexpr bool avx2 = false;
#endif
#if defined(MIRVALE_TRANSFER_HAVE_AVX512)
  const bool avx512 = processorFeatures().avx512bwvldq;
#else
  constexpr bool avx512 = false;
#endif
  switch (set) {
    case TTransferInstructionSet::baseline:
      return true;
    case TTransferInstructionSet::avx2:
      return avx2;
    case TTransferInstructionSet::avx512:
      return avx512;
  }
  return false;
}

using TKernel = void (*)(const TJob&, TMode);

TKernel kernelFor(TTransferInstructionSet set) {
  // There is no step down to the next best: avx512 asked for on a processor with only AVX2 gets
  // the generic kernel.
  if (!processorHas(set)) return transferkernel::decodeGeneric;
#if defined(MIRVALE_TRANSFER_HAVE_AVX512)
  if (set == TTransferInstructionSet::avx512) return transferkernel::decodeAvx512;
#endif
#if defined(MIRVALE_TRANSFER_HAVE_AVX2)
  if (set == TTransferInstructionSet::avx2) return transferkernel::decodeAvx2;
#endif
  return transferkernel::decodeGeneric;
}

TTransferInstructionSet bestSet() {
  // Widest first, since a processor with AVX-512 normally passes the AVX2 test too.
  if (processorHas(TTransferInstructionSet::avx512)) return TTransferInstructionSet::avx512;
  if (processorHas(TTransferInstructionSet::avx2)) return TTransferInstructionSet::avx2;
  return TTransferInstructionSet::baseline;
}

std::int32_t bigEndian32(const std::uint8_t* p) {
  std::uint32_t v;
  // Copied because p need not be aligned. Bytes FF FF FF FE load as 0xFEFFFFFF on a little-endian
  // host and swap to 0xFFFFFFFE, which is -2.
  std::memcpy(&v, p, 4);
  return static_cast<std::int32_t>(__builtin_bswap32(v));
}

}  // namespace

// Widened before multiplying: in 32 bits, 8 * i would wrap to 0 at i = 2^29.
std::int32_t transferReal(const std::uint8_t* bytes, std::uint32_t i) { return bigEndian32(bytes + 8 * std::size_t{i}); }
std::int32_t transferImag(const std::uint8_t* bytes, std::uint32_t i) {
  return bigEndian32(bytes + 8 * std::size_t{i} + 4);
}

bool transferInstructionSetAvailable(TTransferInstructionSet set) { return processorHas(set); }

TTransferInstructionSet transferInstructionSet() {
  static const TTransferInstructionSet best = bestSet();
  return best;
}

void accumulateTransfer(const std::uint8_t* bytes, std::uint32_t points, double scale, double c, double s, bool replace,
                        TTransferTarget t, double* scanRe, double* scanIm, TTransferInstructionSet set) {
  // Both buffers or neither: the keep-scan modes store to the two without a null check.
  const bool keepScan = scanRe != nullptr && scanIm != nullptr;
  const TMode mode = keepScan ? (replace ? TMode::replaceKeepScan : TMode::addKeepScan)
                              : (replace ? TMode::replace : TMode::add);
  kernelFor(set)(TJob{bytes, points, scale, c, s, t.re, t.im, t.abs, scanRe, scanIm}, mode);
}

void accumulateTransfer(const std::uint8_t* bytes, std::uint32_t points, double scale, double c, double s, bool replace,
                        TTransferTarget t, double* scanRe, double* scanIm) {
  accumulateTransfer(bytes, points, scale, c, s, replace, t, scanRe, scanIm, transferInstructionSet());
}

void decodeTransferMagnitude(const std::uint8_t* bytes, std::uint32_t points, double scale, TTransferTarget scan,
                             TTransferInstructionSet set) {
  // This mode neither rotates nor adds, so 1 and 0 only fill the fields and old scan contents are
  // overwritten.
  kernelFor(set)(TJob{bytes, points, scale, 1, 0, scan.re, scan.im, scan.abs, nullptr, nullptr}, TMode::magnitude);
}

void decodeTransferMagnitude(const std::uint8_t* bytes, std::uint32_t points, double scale, TTransferTarget scan) {
  decodeTransferMagnitude(bytes, points, scale, scan, transferInstructionSet());
}

}  // namespace mirvale
