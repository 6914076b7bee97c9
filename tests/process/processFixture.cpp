/*
 * Builds small data sets from literal points or from a function of FID and point index, turns FIDs
 * back into plain vectors, and writes sets to disk. The function form fills rows and hands them to
 * the literal form, so FIDs are set up in one place. The temporary folder lives as long as its
 * object.
 */
#include "processFixture.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/numberText.h"

namespace mirvale::test {

std::unique_ptr<TFID_2D> makeSet(const std::vector<TPoints>& rows, float dwUs) {
  // The first row fixes the point count and later rows must have at least as many; with no rows
  // the count is 1.
  const auto n = static_cast<std::uint32_t>(rows.empty() ? 1 : rows[0].size());
  auto set = std::make_unique<TFID_2D>(dwUs, n);
  for (const TPoints& row : rows) {
    set->add();
    TFID& f = set->FID(set->length_2D() - 1);
    f.SetDW(dwUs);
    for (std::uint32_t i = 0; i < n; ++i) {
      f.real.sig[i] = row[i].real();
      f.imag.sig[i] = row[i].imag();
    }
    // Must follow the storing of both parts, because the magnitude is derived from them.
    f.updateAbs();
  }
  return set;
}

std::unique_ptr<TFID_2D> makeRealSet(std::uint32_t fids, std::uint32_t points,
                                     double (*value)(std::uint32_t, std::uint32_t)) {
  std::vector<TPoints> rows(fids, TPoints(points));
  for (std::uint32_t j = 0; j < fids; ++j) {
    for (std::uint32_t i = 0; i < points; ++i) rows[j][i] = value(j, i);
  }
  return makeSet(rows);
}

TPoints pointsOf(const TFID& f) {
  TPoints p(f.AL());
  for (std::uint32_t i = 0; i < f.AL(); ++i) p[i] = {f.real.sig[i], f.imag.sig[i]};
  return p;
}

std::vector<double> realOf(const TFID& f) { return f.real.sig; }

TTempDir::TTempDir(const std::string& tag) {
  // current_test_info() is null outside a running test, so construct this only inside one. Two
  // folders alive in the same test need different tags, or the second constructor deletes the
  // first folder.
  FDir = (std::filesystem::temp_directory_path() /
          ("mirvale_process_" + tag + "_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name()))
             .string();
  std::filesystem::remove_all(FDir);
  std::filesystem::create_directories(FDir);
}

TTempDir::~TTempDir() { std::filesystem::remove_all(FDir); }

std::string TTempDir::path(const std::string& name) const { return FDir + "/" + name; }

void writePair(const TFID_2D& set, const std::string& base) {
  std::ofstream par(base + ".sm2p", std::ios::binary);
  par << "point=" << set.al() << "\r\ndw=" << formatNumber(set.dw()) << "\r\nsf1=" << formatNumber(set.sf1()) << "\r\n";
  std::ofstream dat(base + ".sm2d", std::ios::binary);
  for (std::uint32_t j = 0; j < set.length_2D(); ++j) {
    for (std::uint32_t i = 0; i < set.al(); ++i) {
      // Real then imaginary, narrowed to 32 bits, FID after FID with no header: 2 FIDs of 4 points
      // take 64 bytes.
      const float re = static_cast<float>(set.FID(j).real.sig[i]);
      const float im = static_cast<float>(set.FID(j).imag.sig[i]);
      dat.write(reinterpret_cast<const char*>(&re), 4);
      dat.write(reinterpret_cast<const char*>(&im), 4);
    }
  }
}

}  // namespace mirvale::test
