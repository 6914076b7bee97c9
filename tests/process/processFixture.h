// Small data sets for the processing tests.
#pragma once

#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "data/FIDUnit.h"

namespace mirvale::test {

using TPoints = std::vector<std::complex<double>>;

// One FID per row, every row of the same length, with the magnitude filled.
std::unique_ptr<TFID_2D> makeSet(const std::vector<TPoints>& rows, float dwUs = 10);
// A set of `fids` FIDs of `points` points whose real parts come from
// `value(j, i)` and imaginary parts are 0.
std::unique_ptr<TFID_2D> makeRealSet(std::uint32_t fids, std::uint32_t points, double (*value)(std::uint32_t, std::uint32_t));
TPoints pointsOf(const TFID& f);
std::vector<double> realOf(const TFID& f);

// A fresh folder under the system's temporary folder, removed at the end.
class TTempDir {
 public:
  explicit TTempDir(const std::string& tag);
  ~TTempDir();
  std::string path(const std::string& name) const;

 private:
  std::string FDir;
};

// Writes `set` as a file pair base.sm2p / base.sm2d (points as 32-bit floats).
void writePair(const TFID_2D& set, const std::string& base);

}  // namespace mirvale::test
