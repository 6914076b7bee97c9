/*
 * Fills one octant of cosines and sines in the constructor by joining coarse and fine angles,
 * after which turn() only reads the tables.
 */
#include "data/fftTurns.h"

#include <algorithm>
#include <cmath>

namespace mirvale {
namespace {

constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;

}  // namespace

TTurnTable::TTurnTable(std::uint32_t log2N) : FN(std::uint64_t{1} << log2N) {
  // An octant of fewer than 8 points would hold no whole step. N = 2 therefore uses 8 steps with
  // FScale = 4, and turn(1) reads step 4, the half turn.
  const std::uint64_t n = std::max<std::uint64_t>(FN, 8);
  FScale = n / FN;
  FOctant = n / 8;
  FCos.resize(FOctant + 1);
  FSin.resize(FOctant + 1);
  // Fine steps b = 0 .. B - 1 and coarse steps a * B, B about sqrt(N/8).
  std::uint64_t fine = 1;
  while (fine * fine < FOctant) fine *= 2;
  std::vector<long double> fineCos(fine), fineSin(fine);
  for (std::uint64_t b = 0; b < fine; ++b) {
    const long double angle = kTwoPi * static_cast<long double>(b) / static_cast<long double>(n);
    fineCos[b] = std::cos(angle);
    fineSin[b] = std::sin(angle);
  }
  // The bound is inclusive because FOctant itself needs an entry: with N = 64, FOctant is 8 and
  // fine is 4, so a = 2 fills m = 8 alone.
  for (std::uint64_t a = 0; a * fine <= FOctant; ++a) {
    const long double angle = kTwoPi * static_cast<long double>(a * fine) / static_cast<long double>(n);
    const long double c = std::cos(angle);
    const long double s = std::sin(angle);
    const std::uint64_t end = std::min(FOctant + 1, (a + 1) * fine);
    for (std::uint64_t m = a * fine; m < end; ++m) {
      const std::uint64_t b = m - a * fine;
      // Angle addition formulas; the sum stays in long double until this single rounding.
      FCos[m] = static_cast<double>(c * fineCos[b] - s * fineSin[b]);
      FSin[m] = static_cast<double>(s * fineCos[b] + c * fineSin[b]);
    }
  }
  // The ends of the octant exactly: 1, 0 and sqrt(1/2) twice.
  FCos[0] = 1;
  FSin[0] = 0;
  FCos[FOctant] = FSin[FOctant] = static_cast<double>(std::sqrt(0.5L));
}

}  // namespace mirvale
