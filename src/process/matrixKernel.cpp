#include "process/matrixKernel.h"

#include <algorithm>
#include <cstddef>

#include "process/operationProgress.h"
#include "process/processKernel.h"

namespace mirvale::matrix {
namespace {

// The register block of the product: kRows columns of p against kCols
// columns of q, computed by the instruction-set kernel.
constexpr std::uint32_t kRows = pointkernel::kPanelRows;
constexpr std::uint32_t kCols = pointkernel::kPanelCols;

// Copies columns first .. first + width - 1 of every row into one
// contiguous panel of `width` values per row, zeros past the last column,
// so that the inner loop reads both operands in order and never branches.
void packPanel(const double* src, std::uint32_t m, std::uint32_t n, std::uint32_t first, std::uint32_t width,
               double* panel) {
  const std::uint32_t have = std::min(width, n - first);
  for (std::uint32_t j = 0; j < m; ++j) {
    const double* row = src + static_cast<std::size_t>(j) * n + first;
    double* out = panel + static_cast<std::size_t>(j) * width;
    for (std::uint32_t c = 0; c < have; ++c) out[c] = row[c];
    for (std::uint32_t c = have; c < width; ++c) out[c] = 0;
  }
}

// acc[r][c] = sum over j of a[j][r] b[j][c], j in order.
void microKernel(const double* a, const double* b, std::uint32_t m, double acc[kRows][kCols]) {
  pointkernel::productPanel(a, b, m, &acc[0][0]);
}

std::uint32_t panels(std::uint32_t n, std::uint32_t width) { return (n + width - 1) / width; }

}  // namespace

void transposedProduct(const double* p, const double* q, std::uint32_t m, std::uint32_t n, double* c) {
  const bool symmetric = (p == q);
  const std::uint32_t rowPanels = panels(n, kRows);
  const std::uint32_t colPanels = panels(n, kCols);
  // Both operands packed once: each panel holds m rows of kRows (kCols)
  // values, read straight through by the micro kernel.
  std::vector<double> packedP(static_cast<std::size_t>(rowPanels) * kRows * m);
  std::vector<double> packedQ(static_cast<std::size_t>(colPanels) * kCols * m);
  for (std::uint32_t rp = 0; rp < rowPanels; ++rp) {
    packPanel(p, m, n, rp * kRows, kRows, packedP.data() + static_cast<std::size_t>(rp) * kRows * m);
  }
  for (std::uint32_t cp = 0; cp < colPanels; ++cp) {
    packPanel(q, m, n, cp * kCols, kCols, packedQ.data() + static_cast<std::size_t>(cp) * kCols * m);
  }
  double acc[kRows][kCols];
  for (std::uint32_t rp = 0; rp < rowPanels; ++rp) {
    // A stopped product is thrown away by its caller.
    if (!operationStep(rp, rowPanels)) return;
    const std::uint32_t k0 = rp * kRows;
    const std::uint32_t rows = std::min(kRows, n - k0);
    // In the symmetric case the blocks left of the diagonal are mirrors of
    // blocks computed on an earlier row panel.
    const std::uint32_t firstCol = symmetric ? k0 / kCols : 0;
    for (std::uint32_t cp = firstCol; cp < colPanels; ++cp) {
      const std::uint32_t l0 = cp * kCols;
      const std::uint32_t cols = std::min(kCols, n - l0);
      microKernel(packedP.data() + static_cast<std::size_t>(rp) * kRows * m,
                  packedQ.data() + static_cast<std::size_t>(cp) * kCols * m, m, acc);
      for (std::uint32_t r = 0; r < rows; ++r) {
        double* out = c + static_cast<std::size_t>(k0 + r) * n + l0;
        for (std::uint32_t col = 0; col < cols; ++col) out[col] = acc[r][col];
      }
    }
  }
  if (!symmetric) return;
  for (std::uint32_t k = 0; k < n; ++k) {
    for (std::uint32_t l = 0; l < k; ++l) {
      // Below the diagonal: taken from above wherever the block loop did
      // not reach (the blocks straddling the diagonal computed both).
      const std::uint32_t blockStart = (k / kRows) * kRows / kCols * kCols;
      if (l < blockStart) c[static_cast<std::size_t>(k) * n + l] = c[static_cast<std::size_t>(l) * n + k];
    }
  }
}

void product(const double* a, const double* b, std::uint32_t n, double* c) {
  // c = (a^T)^T b: the transposed product of a^T with b sums over the same
  // index in the same order.
  std::vector<double> at(static_cast<std::size_t>(n) * n);
  for (std::uint32_t i = 0; i < n; ++i) {
    for (std::uint32_t k = 0; k < n; ++k) at[static_cast<std::size_t>(k) * n + i] = a[static_cast<std::size_t>(i) * n + k];
  }
  transposedProduct(at.data(), b, n, n, c);
}

}  // namespace mirvale::matrix
