// The transform driver: the tables of each size, built on first use and kept
// for the life of the program, and the choice of kernel.
#include "data/fft.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "common/processorFeatures.h"
#include "data/fftKernel.h"
#include "data/fftTurns.h"

namespace mirvale {
namespace {

using fftkernel::TInputShift;
using fftkernel::TPlanView;

constexpr std::uint32_t kMaxLog2N = 30;

struct TPlan {
  std::vector<std::uint32_t> quarter;
  std::vector<std::uint64_t> offset;
  std::vector<double> twiddles;
  std::vector<std::uint32_t> middleReverse;
  TPlanView view{};
};

std::uint32_t reverseBits(std::uint32_t x, std::uint32_t bits) {
  std::uint32_t r = 0;
  for (std::uint32_t b = 0; b < bits; ++b) {
    r = (r << 1) | (x & 1u);
    x >>= 1;
  }
  return r;
}

std::unique_ptr<TPlan> buildPlan(std::uint32_t log2N) {
  auto plan = std::make_unique<TPlan>();
  const std::uint32_t n = 1u << log2N;
  // The first pass handles 2, 4 or 8 points (see the kernel); every later
  // pass is radix 4.
  std::uint32_t first = 1;
  if (log2N == 1) {
    first = 2;
  } else if (log2N >= 2) {
    first = (log2N % 2 == 1) ? 8 : 4;
  }
  std::size_t count = 0;
  for (std::uint64_t q = first; 4 * q <= n; q *= 4) count += 6 * std::max<std::uint64_t>(q, 4);
  plan->twiddles.resize(count);
  // A stage of blocks of l points turns by multiples of N/l N-ths.
  const TTurnTable turns(log2N);
  double* group = plan->twiddles.data();
  for (std::uint64_t q = first; 4 * q <= n; q *= 4) {
    plan->quarter.push_back(static_cast<std::uint32_t>(q));
    plan->offset.push_back(static_cast<std::uint64_t>(group - plan->twiddles.data()));
    const std::uint64_t step = n / (4 * q);
    const std::uint64_t width = std::min<std::uint64_t>(q, 8);
    for (std::uint64_t k0 = 0; k0 < q; k0 += width, group += 6 * width) {
      for (std::uint64_t v = 0; v < width; ++v) {
        const std::uint64_t k = k0 + v;
        turns.turn(2 * k * step, group[v], group[width + v]);
        turns.turn(k * step, group[2 * width + v], group[3 * width + v]);
        turns.turn(3 * k * step, group[4 * width + v], group[5 * width + v]);
      }
    }
  }
  if (log2N >= 6) {
    const std::uint32_t bits = log2N - 6;
    plan->middleReverse.resize(std::size_t{1} << bits);
    for (std::uint32_t m = 0; m < plan->middleReverse.size(); ++m) plan->middleReverse[m] = reverseBits(m, bits);
  }
  plan->view.log2N = log2N;
  plan->view.n = n;
  plan->view.stageCount = static_cast<std::uint32_t>(plan->quarter.size());
  plan->view.quarter = plan->quarter.data();
  plan->view.offset = plan->offset.data();
  plan->view.twiddles = plan->twiddles.data();
  plan->view.middleReverse = plan->middleReverse.data();
  return plan;
}

const TPlanView& planOf(std::uint32_t n) {
  assert(std::has_single_bit(n) && n <= (1u << kMaxLog2N));
  static std::array<std::once_flag, kMaxLog2N + 1> built;
  static std::array<std::unique_ptr<TPlan>, kMaxLog2N + 1> plans;
  const auto log2N = static_cast<std::uint32_t>(std::countr_zero(n));
  std::call_once(built[log2N], [log2N] { plans[log2N] = buildPlan(log2N); });
  return plans[log2N]->view;
}

bool processorHasAvx512() {
#if defined(MIRVALE_FFT_HAVE_AVX2)
  return processorFeatures().avx512f;
#else
  return false;
#endif
}

bool processorHasAvx2() {
#if defined(MIRVALE_FFT_HAVE_AVX2)
  return processorFeatures().avx2 && processorFeatures().fma;
#else
  return false;
#endif
}

using TKernel = void (*)(const TPlanView&, double*, double*, TInputShift);

TKernel kernelFor(TFFTInstructionSet set) {
#if defined(MIRVALE_FFT_HAVE_AVX2)
  if (set == TFFTInstructionSet::avx512 && processorHasAvx512()) return fftkernel::transformAvx512;
  if (set == TFFTInstructionSet::avx2 && processorHasAvx2()) return fftkernel::transformAvx2;
#else
  (void)set;
#endif
  return fftkernel::transformGeneric;
}

TFFTInstructionSet bestSet() {
  if (processorHasAvx512()) return TFFTInstructionSet::avx512;
  return processorHasAvx2() ? TFFTInstructionSet::avx2 : TFFTInstructionSet::baseline;
}

}  // namespace

std::uint32_t powerOfTwoCeil(std::uint32_t n) {
  std::uint32_t p = 1;
  while (p < n && p < (1u << 31)) p <<= 1;
  return p;
}

bool fftInstructionSetAvailable(TFFTInstructionSet set) {
  switch (set) {
    case TFFTInstructionSet::baseline:
      return true;
    case TFFTInstructionSet::avx2:
      return processorHasAvx2();
    case TFFTInstructionSet::avx512:
      return processorHasAvx512();
  }
  return false;
}

void fftForwardCentred(double* re, double* im, std::uint32_t n, TFFTInstructionSet set) {
  // The kernel's exponent is negative. Exchanging the real and imaginary
  // arrays on the way in and out conjugates around it (swap(x) is i times
  // conj(x)), which turns it into the positive exponent; the alternating
  // signs of the input rotate the spectrum by N/2 into centred order.
  kernelFor(set)(planOf(n), im, re, TInputShift::alternateSigns);
}

void fftInverseCentred(double* re, double* im, std::uint32_t n, TFFTInstructionSet set) {
  kernelFor(set)(planOf(n), re, im, TInputShift::halfRotation);
}

void fftForwardCentred(double* re, double* im, std::uint32_t n) { fftForwardCentred(re, im, n, bestSet()); }

void fftInverseCentred(double* re, double* im, std::uint32_t n) { fftInverseCentred(re, im, n, bestSet()); }

}  // namespace mirvale
