// The fast transforms against the plain radix-2 order that defines their
// arithmetic, on both instruction sets.
#include "data/fft.h"
#include "data/fftTurns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using namespace mirvale;

namespace {

using TComplexVector = std::vector<std::complex<double>>;

constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;

std::uint32_t reverseBits(std::uint32_t x, std::uint32_t bits) {
  std::uint32_t r = 0;
  for (std::uint32_t b = 0; b < bits; ++b, x >>= 1) r = (r << 1) | (x & 1u);
  return r;
}

std::uint32_t log2Of(std::size_t n) {
  std::uint32_t b = 0;
  while ((std::size_t{1} << b) < n) ++b;
  return b;
}

void bitReverse(TComplexVector& x) {
  const std::uint32_t bits = log2Of(x.size());
  for (std::uint32_t i = 1; i + 1 < x.size(); ++i) {
    const std::uint32_t j = reverseBits(i, bits);
    if (i < j) std::swap(x[i], x[j]);
  }
}

// The twiddle of block b: angle 2*pi*r(b)/N, r(b) = b reversed over
// log2(N/2) bits, with 2*pi in extended precision.
std::complex<double> blockTwiddle(std::size_t b, std::size_t n) {
  const std::uint32_t bits = log2Of(n / 2);
  const long double angle = kTwoPi * reverseBits(static_cast<std::uint32_t>(b), bits) / n;
  return {static_cast<double>(std::cos(angle)), static_cast<double>(std::sin(angle))};
}

void swapHalves(TComplexVector& x) {
  const std::size_t h = x.size() / 2;
  for (std::size_t j = 0; j < h; ++j) std::swap(x[j], x[j + h]);
}

// Forward: bit reversal, passes of growing blocks with one twiddle per
// block applied after the difference, then the halves exchanged.
void referenceForward(TComplexVector& x) {
  const std::size_t n = x.size();
  bitReverse(x);
  for (std::size_t g = 2; g <= n; g *= 2) {
    const std::size_t h = g / 2;
    for (std::size_t b = 0; b * g < n; ++b) {
      const std::complex<double> w = blockTwiddle(b, n);
      for (std::size_t j = b * g; j < b * g + h; ++j) {
        const std::complex<double> a = x[j];
        const std::complex<double> c = x[j + h];
        x[j] = a + c;
        x[j + h] = (a - c) * w;
      }
    }
  }
  swapHalves(x);
}

// Inverse: halves exchanged, passes of shrinking blocks with the conjugate
// twiddle applied before the sum, then the bit reversal.
void referenceInverse(TComplexVector& x) {
  const std::size_t n = x.size();
  swapHalves(x);
  for (std::size_t g = n; g >= 2; g /= 2) {
    const std::size_t h = g / 2;
    for (std::size_t b = 0; b * g < n; ++b) {
      const std::complex<double> w = std::conj(blockTwiddle(b, n));
      for (std::size_t j = b * g; j < b * g + h; ++j) {
        const std::complex<double> t = x[j + h] * w;
        const std::complex<double> a = x[j];
        x[j] = a + t;
        x[j + h] = a - t;
      }
    }
  }
  bitReverse(x);
}

TComplexVector randomSignal(std::size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  TComplexVector x(n);
  for (auto& v : x) v = {u(gen), u(gen)};
  return x;
}

// Runs one of our transforms on the split form of x.
TComplexVector ours(const TComplexVector& x, bool forward, TFFTInstructionSet set) {
  const auto n = static_cast<std::uint32_t>(x.size());
  std::vector<double> re(n), im(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    re[k] = x[k].real();
    im[k] = x[k].imag();
  }
  if (forward) {
    fftForwardCentred(re.data(), im.data(), n, set);
  } else {
    fftInverseCentred(re.data(), im.data(), n, set);
  }
  TComplexVector y(n);
  for (std::uint32_t k = 0; k < n; ++k) y[k] = {re[k], im[k]};
  return y;
}

// Largest difference relative to the largest value of the reference.
double relativeDifference(const TComplexVector& a, const TComplexVector& ref) {
  double diff = 0;
  double scale = 0;
  for (std::size_t k = 0; k < ref.size(); ++k) {
    diff = std::max(diff, std::abs(a[k] - ref[k]));
    scale = std::max(scale, std::abs(ref[k]));
  }
  return scale == 0 ? diff : diff / scale;
}

std::vector<TFFTInstructionSet> availableSets() {
  std::vector<TFFTInstructionSet> sets{TFFTInstructionSet::baseline};
  if (fftInstructionSetAvailable(TFFTInstructionSet::avx2)) sets.push_back(TFFTInstructionSet::avx2);
  if (fftInstructionSetAvailable(TFFTInstructionSet::avx512)) sets.push_back(TFFTInstructionSet::avx512);
  return sets;
}

}  // namespace

// Every first-pass radix (2, 4, 8), the small and the tiled permutation,
// the blocked passes and the full sweeps beyond them.
TEST(FFT, AgreesWithThePlainRadix2Order) {
  const std::uint32_t sizes[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 2048, 4096, 8192, 32768, 65536, 131072};
  for (TFFTInstructionSet set : availableSets()) {
    for (std::uint32_t n : sizes) {
      const TComplexVector x = randomSignal(n, n);
      TComplexVector forward = x;
      referenceForward(forward);
      EXPECT_LT(relativeDifference(ours(x, true, set), forward), 1e-12)
          << "forward N=" << n << " set=" << static_cast<int>(set);
      TComplexVector inverse = x;
      referenceInverse(inverse);
      EXPECT_LT(relativeDifference(ours(x, false, set), inverse), 1e-12)
          << "inverse N=" << n << " set=" << static_cast<int>(set);
    }
  }
}

// The convention itself, against the sums written out: positive exponent
// forward, negative inverse, centred spectrum.
TEST(FFT, ComputesTheCentredSumsOfItsConvention) {
  for (std::uint32_t n : {2u, 8u, 64u, 128u}) {
    const TComplexVector x = randomSignal(n, 7);
    TComplexVector forward(n);
    TComplexVector inverse(n);
    for (std::uint32_t m = 0; m < n; ++m) {
      const std::uint32_t k = (m + n / 2) % n;
      for (std::uint32_t j = 0; j < n; ++j) {
        const double angle = 2 * std::numbers::pi * static_cast<double>((std::uint64_t{k} * j) % n) / n;
        forward[m] += x[j] * std::polar(1.0, angle);
        // The inverse reads the centred spectrum: Y[k] sits at index m.
        inverse[j] += x[m] * std::polar(1.0, -angle);
      }
    }
    for (TFFTInstructionSet set : availableSets()) {
      EXPECT_LT(relativeDifference(ours(x, true, set), forward), 1e-12) << n;
      EXPECT_LT(relativeDifference(ours(x, false, set), inverse), 1e-12) << n;
    }
  }
}

TEST(FFT, PowerOfTwoCeil) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {
      {0, 1}, {1, 1}, {2, 2}, {3, 4}, {1000, 1024}, {1024, 1024}, {1025, 2048}, {0x80000001u, 0x80000000u}};
  for (const auto& [n, p] : cases) EXPECT_EQ(powerOfTwoCeil(n), p) << n;
}

// Every twiddle of every size up to 2^18 against exp(-2*pi*i*m/N) in
// extended precision: within half a unit in the last place plus the
// reference's own error, about 2^-64 of the value and, from the rounding of
// angles up to 2*pi, up to 2^-60 absolute (which also makes the exact zeros
// at the quarter turns tiny values).
TEST(FFT, TwiddlesAreTheTurnsRoundedOnce) {
  auto within = [](double value, long double exact) {
    const long double size = std::fabs(exact);
    const long double ulp = size < 0x1p-1000L ? 0 : std::ldexp(1.0L, std::ilogb(static_cast<double>(size)) - 52);
    return std::fabs(value - exact) <= 0.5L * ulp + 0x1p-62L * size + 0x1p-60L;
  };
  for (std::uint32_t log2N = 0; log2N <= 18; ++log2N) {
    const TTurnTable turns(log2N);
    const std::uint64_t n = std::uint64_t{1} << log2N;
    std::uint64_t wrong = 0;
    for (std::uint64_t m = 0; m < n; ++m) {
      double re = 0;
      double im = 0;
      turns.turn(m, re, im);
      const long double angle = kTwoPi * static_cast<long double>(m) / static_cast<long double>(n);
      if (!within(re, std::cos(angle)) || !within(im, -std::sin(angle))) ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "N = 2^" << log2N;
    // m counts modulo N.
    double re = 0;
    double im = 0;
    turns.turn(n + 1, re, im);
    double re1 = 0;
    double im1 = 0;
    turns.turn(1, re1, im1);
    EXPECT_EQ(re, re1);
    EXPECT_EQ(im, im1);
  }
}
