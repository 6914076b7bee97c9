// The data sets that the processing tests read, transform and compare:
// decaying complex exponentials at 10 us, sf1 100 MHz.
#pragma once

#include <cmath>
#include <cstdint>

#include "data/FIDUnit.h"

namespace mirvale::testing {

// Adds `fids` FIDs of 1000 points to `set` (of AL 1000): a decay of 200
// points at 0.2 rad a point, `amplitude` times the FID's number.
inline void addDecayingFIDs(TFID_2D& set, std::uint32_t fids, double amplitude) {
  for (std::uint32_t j = 0; j < fids; ++j) {
    set.add();
    TFID& f = set.FID(set.length_2D() - 1);
    f.SetDW(10);
    for (int i = 0; i < 1000; ++i) {
      f.real.sig[i] = amplitude * std::cos(0.2 * i) * std::exp(-i / 200.0) * (j + 1);
      f.imag.sig[i] = amplitude * std::sin(0.2 * i) * std::exp(-i / 200.0) * (j + 1);
    }
    f.updateAbs();
  }
}

// Adds `fids` FIDs of `points` points to `set` (of AL `points`): FID j
// decays over a quarter of its points from 1 + j, at 0.05 (j + 1) rad a
// point, so that no two FIDs look alike.
inline void addDistinctDecayingFIDs(TFID_2D& set, std::uint32_t fids, std::uint32_t points) {
  for (std::uint32_t j = 0; j < fids; ++j) {
    set.add();
    TFID& f = set.FID(set.length_2D() - 1);
    f.SetDW(10);
    for (std::uint32_t i = 0; i < points; ++i) {
      const double a = (1.0 + j) * std::exp(-static_cast<double>(i) / (points / 4.0));
      f.real.sig[i] = a * std::cos(0.05 * (j + 1) * i);
      f.imag.sig[i] = a * std::sin(0.05 * (j + 1) * i);
    }
    f.updateAbs();
  }
}

}  // namespace mirvale::testing
