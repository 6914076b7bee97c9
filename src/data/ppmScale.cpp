/*
 * Picks the frequencies a set's ppm scale rests on and converts between point index and Hz offset.
 */
#include "data/ppmScale.h"

namespace mirvale {

TPpmScale ppmScale(const TFID_2D& set) {
  TPpmScale s{set.carrierMHz, set.zeroPpmMHz};
  if (s.known()) return s;
  const double sf1 = set.sf1();
  if (!(sf1 > 0)) return {};
  return {sf1, sf1};
}

double offsetHzOfPoint(const TFID_2D& set, std::uint32_t points, double p) {
  const double dw = set.dw();
  if (!(dw > 0) || points == 0) return 0;
  // With 1000 points and dw 100, point 250 gives 250 * 1e6 / 100000 = 2500 Hz.
  return (points / 2.0 - p) * 1e6 / (points * dw);
}

double pointOfOffsetHz(const TFID_2D& set, std::uint32_t points, double offsetHz) {
  const double dw = set.dw();
  if (!(dw > 0) || points == 0) return points / 2.0;
  return points / 2.0 - offsetHz * points * dw / 1e6;
}

}  // namespace mirvale
