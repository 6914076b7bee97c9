// Artificial noise for the data-process page's noise generator: complex
// Gaussian noise with standard deviation sigma in each of the real and
// imaginary parts, drawn as a Rayleigh-distributed modulus and a uniform
// phase.
#pragma once

#include <cstdint>
#include <random>

#include "data/FIDUnit.h"

namespace mirvale {

class TNoiseGenerator {
 public:
  explicit TNoiseGenerator(std::uint64_t seed) : FEngine(seed) {}
  // A seed from the clock, for a fresh sequence on every "Generate".
  static std::uint64_t clockSeed();
  // The seed of sequence k of a set drawn from `seed`: neighbouring k give
  // unrelated sequences.
  static std::uint64_t seedOf(std::uint64_t seed, std::uint64_t k);

  // Fills every point of `fid` with noise of standard deviation `sigma`
  // (its sign does not matter; 0 gives zeros), each part held as a 32-bit
  // value, and the magnitude from those values.
  void fill(TFID& fid, double sigma);

  // One modulus of the unit Rayleigh distribution, by rejection: r uniform
  // in [0, 5), kept with probability r exp(-r^2 / 2) (below 1 everywhere,
  // so the kept values follow the density exactly).
  float unitModulus();

 private:
  double uniform();

  std::mt19937_64 FEngine;
};

}  // namespace mirvale
