// The twiddles of a transform of N points: exp(-2*pi*i*m/N) for every m,
// from one octant of values (m = 0 .. N/8) and the symmetries of the
// circle, which only exchange and negate them and so keep them exact.
//
// Each value of the octant is the product, in extended precision, of a
// coarse turn exp(2*pi*i*a*B/N) and a fine one exp(2*pi*i*b/N), both from
// the extended-precision sine and cosine, rounded once to double: it is
// within half a unit in the last place of the exact value plus 2^-60, which
// is the correctly rounded value but for the rare exact value lying within
// 2^-60 of a midpoint between two doubles. About 2 sqrt(N/8) sines and
// cosines are computed for a table, instead of two for each twiddle.
#pragma once

#include <cstdint>
#include <vector>

namespace mirvale {

class TTurnTable {
 public:
  // N = 2^log2N, log2N <= 30.
  explicit TTurnTable(std::uint32_t log2N);

  std::uint64_t n() const { return FN; }
  // exp(-2*pi*i*m/N); m is taken modulo N.
  void turn(std::uint64_t m, double& re, double& im) const {
    m = (m * FScale) & (FOctant * 8 - 1);
    const std::uint64_t quarter = FOctant * 2;
    const std::uint64_t q = m / quarter;
    const std::uint64_t r = m % quarter;
    // cos and sin of the angle 2*pi*r/N' in the first quadrant.
    double c, s;
    if (r <= FOctant) {
      c = FCos[r];
      s = FSin[r];
    } else {
      c = FSin[quarter - r];
      s = FCos[quarter - r];
    }
    // Turned on by q quarters, then conjugated for the negative exponent.
    switch (q) {
      case 0: re = c; im = -s; break;
      case 1: re = -s; im = -c; break;
      case 2: re = -c; im = s; break;
      default: re = s; im = c; break;
    }
  }

 private:
  std::uint64_t FN;
  // The octant is that of N' = max(N, 8) points; m counts in N'-ths.
  std::uint64_t FScale;
  std::uint64_t FOctant;
  std::vector<double> FCos;
  std::vector<double> FSin;
};

}  // namespace mirvale
