#include "process/noise.h"

#include <chrono>
#include <cmath>

namespace mirvale {

std::uint64_t TNoiseGenerator::clockSeed() {
  return static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

std::uint64_t TNoiseGenerator::seedOf(std::uint64_t seed, std::uint64_t k) {
  // SplitMix64's finaliser over the seed stepped k times by its increment.
  std::uint64_t z = seed + (k + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double TNoiseGenerator::uniform() {
  // 53 random bits: uniform in [0, 1) with every double step equally likely.
  return static_cast<double>(FEngine() >> 11) * (1.0 / 9007199254740992.0);
}

float TNoiseGenerator::unitModulus() {
  for (;;) {
    const float r = static_cast<float>(uniform() * 5);
    const float bound = static_cast<float>(r * std::exp(-static_cast<double>(r) * r / 2));
    if (uniform() < bound) return r;
  }
}

void TNoiseGenerator::fill(TFID& fid, double sigma) {
  // The modulus is drawn for sigma 1 and scaled: sigma r follows the
  // Rayleigh density of sigma, and the rejection costs the same for every
  // amplitude (drawn at sigma itself, the acceptance bound would exceed 1
  // below sigma 0.61 and vanish for large sigma).
  const double scale = std::fabs(sigma);
  // The value of pi the generator has always used for the phase.
  constexpr double kNoisePi = 3.1415926535;
  for (std::uint32_t k = 0; k < fid.AL(); ++k) {
    const double r = scale == 0 ? 0.0 : scale * unitModulus();
    const double phi = (2 * uniform() - 1) * kNoisePi;
    const float re = static_cast<float>(r * std::cos(phi));
    const float im = static_cast<float>(r * std::sin(phi));
    fid.real.sig[k] = re;
    fid.imag.sig[k] = im;
    fid.abs.sig[k] = std::sqrt(static_cast<double>(re) * re + static_cast<double>(im) * im);
  }
}

}  // namespace mirvale
