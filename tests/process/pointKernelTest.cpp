// The instruction sets' kernel tables side by side: a processor without
// AVX2 runs the baseline table, and both must give the same bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "process/processKernelSet.h"

using namespace mirvale::pointkernel;

namespace {

// Element k is sin(a + b * k), so both kernel sets start from identical doubles; wave(n, 1, 0.7)
// begins with sin(1), sin(1.7), sin(2.4).
std::vector<double> wave(std::size_t n, double a, double b) {
  std::vector<double> v(n);
  for (std::size_t k = 0; k < n; ++k) v[k] = std::sin(a + b * k);
  return v;
}

}  // namespace

TEST(PointKernels, TheInstructionSetsGiveTheSameBits) {
#if defined(__x86_64__)
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  const TKernelSet* sets[2] = {&genericKernels, &avx2Kernels};
  // 45 leaves edges after every block, strip and vector of both sets.
  const std::uint32_t n = 45, stride = 48;
  const auto p = wave(n, 1, 0.7), u = wave(n, 2, 1.3), c = wave(n, 3, 0.1), next = wave(n, 4, 2.1);
  std::vector<double> tables[2], products[2], sums[2], z[2];
  for (int s = 0; s < 2; ++s) {
    tables[s] = wave(std::size_t(n) * stride, 0.5, 0.01);
    products[s].assign(n, 0.0);
    sums[s].assign(n, 0.0);
    sets[s]->reduceRows(tables[s].data(), stride, 3, 1, n, p.data(), u.data(), c.data(), nullptr, nullptr);
    sets[s]->reduceRows(tables[s].data(), stride, 0, n - 1, n - 2, p.data(), u.data(), c.data(), next.data(),
                        products[s].data());
    sets[s]->columnProducts(tables[s].data(), stride, n - 3, u.data(), n, sums[s].data());

    // Reflections of falling and of rising lengths.
    std::vector<std::vector<double>> vectors, quotients;
    std::vector<const double*> up, fp;
    std::vector<std::uint32_t> len;
    for (std::uint32_t r = 0; r < 9; ++r) {
      len.push_back(r < 6 ? n - 1 - 3 * r : 20 + r);
      vectors.push_back(wave(len.back(), r, 0.3));
      quotients.push_back(wave(len.back(), r + 0.5, 0.2));
    }
    for (std::size_t r = 0; r < len.size(); ++r) {
      up.push_back(vectors[r].data());
      fp.push_back(quotients[r].data());
    }
    z[s] = wave(std::size_t(n) * n, 0.25, 0.03);
    std::vector<double> scratch(std::size_t(kReflectionStrip) * n);
    sets[s]->applyReflections(z[s].data(), n, up.data(), fp.data(), len.data(), std::uint32_t(len.size()),
                              scratch.data());
  }
  EXPECT_EQ(tables[0], tables[1]);
  EXPECT_EQ(products[0], products[1]);
  EXPECT_EQ(sums[0], sums[1]);
  EXPECT_EQ(z[0], z[1]);

  // One panel of a product, whole and cut at both edges, across the
  // register blocks of every set; AVX-512 has products of its own.
  std::vector<const TKernelSet*> productSets = {&genericKernels, &avx2Kernels};
  if (__builtin_cpu_supports("avx512f")) productSets.push_back(&avx512Kernels);
  const auto a = wave(7 * kPanelRows, 1, 0.4), b = wave(7 * kPanelCols, 2, 0.9);
  for (std::uint32_t rows : {kPanelRows, 5u, 3u}) {
    for (std::uint32_t cols : {kPanelCols, 11u, 5u}) {
      std::vector<std::vector<double>> out(productSets.size());
      for (std::size_t s = 0; s < productSets.size(); ++s) {
        out[s].assign(kPanelRows * (kPanelCols + 2), -1.0);
        double* outRows[kPanelRows];
        for (std::uint32_t r = 0; r < kPanelRows; ++r) outRows[r] = out[s].data() + r * (kPanelCols + 2);
        productSets[s]->productPanel(a.data(), b.data(), 7, 3.0, outRows, 1, rows, cols);
      }
      // The plain loop, sums in order of j; nothing outside the block is
      // written.
      std::vector<double> expected(kPanelRows * (kPanelCols + 2), -1.0);
      for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < cols; ++c) {
          double sum = 0;
          for (std::uint32_t j = 0; j < 7; ++j) sum += a[j * kPanelRows + r] * b[j * kPanelCols + c];
          expected[r * (kPanelCols + 2) + 1 + c] = sum / 3.0;
        }
      }
      for (std::size_t s = 0; s < productSets.size(); ++s) EXPECT_EQ(out[s], expected) << rows << " x " << cols;
    }
  }
#else
  GTEST_SKIP() << "one instruction set only";
#endif
}
