// The frequency scale of a spectrum: the offset of each point from the
// carrier in Hz, and the chemical shift in ppm where the data set knows
// where 0 ppm lies.
//
// A spectrum of N points with dwell time DW (us) spans SW = 1000000 / DW
// Hz; point p lies at (N/2 - p) x SW / N Hz from the carrier, so the
// frequency falls as the index rises and point N/2 is the carrier. The
// shift of a frequency nu is (nu - nu0) / nu0 x 10^6 ppm, nu0 being the
// frequency of 0 ppm.
#pragma once

#include "data/FIDUnit.h"

namespace mirvale {

struct TPpmScale {
  // The carrier (the spectrum's middle) and the frequency of 0 ppm, MHz.
  double carrierMHz = 0;
  double zeroPpmMHz = 0;

  bool known() const { return carrierMHz > 0 && zeroPpmMHz > 0; }
  // The shift of the carrier itself.
  double carrierPpm() const { return (carrierMHz - zeroPpmMHz) * 1e6 / zeroPpmMHz; }
  double ppmOfOffset(double offsetHz) const { return carrierPpm() + offsetHz / zeroPpmMHz; }
  double offsetOfPpm(double ppm) const { return (ppm - carrierPpm()) * zeroPpmMHz; }
};

// The set's scale: the one its file gave (carrierMHz, zeroPpmMHz), else 0
// ppm at the carrier sf1; unknown without either.
TPpmScale ppmScale(const TFID_2D& set);

// The offset from the carrier, in Hz, of the (fractional) point p of one of
// the set's spectra of `points` points; 0 without a dwell time.
double offsetHzOfPoint(const TFID_2D& set, std::uint32_t points, double p);
// The (fractional) point of an offset; the inverse of offsetHzOfPoint.
double pointOfOffsetHz(const TFID_2D& set, std::uint32_t points, double offsetHz);

}  // namespace mirvale
