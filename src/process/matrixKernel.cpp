#include "process/matrixKernel.h"

#include <algorithm>
#include <cstddef>

#include "common/parallelRuns.h"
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

std::uint32_t panels(std::uint32_t n, std::uint32_t width) { return (n + width - 1) / width; }

}  // namespace

void transposedProduct(const double* p, const double* q, std::uint32_t m, std::uint32_t n, double* const* rows,
                       double divisor) {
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
  // Row panels write rows of their own, each element summed as by one
  // thread, so the panels may share out over the work pool.
  const bool complete = forEachItem(
      rowPanels, workThreadCount(static_cast<std::uint64_t>(n) * m, rowPanels),
      [&](std::uint32_t rp, std::uint32_t) {
        const std::uint32_t k0 = rp * kRows;
        const std::uint32_t rowCount = std::min(kRows, n - k0);
        // In the symmetric case the blocks left of the diagonal are mirrors
        // of blocks computed on an earlier row panel.
        const std::uint32_t firstCol = symmetric ? k0 / kCols : 0;
        for (std::uint32_t cp = firstCol; cp < colPanels; ++cp) {
          const std::uint32_t l0 = cp * kCols;
          const std::uint32_t cols = std::min(kCols, n - l0);
          pointkernel::productPanel(packedP.data() + static_cast<std::size_t>(rp) * kRows * m,
                                    packedQ.data() + static_cast<std::size_t>(cp) * kCols * m, m, divisor, rows + k0,
                                    l0, rowCount, cols);
        }
      },
      [&](std::uint32_t done) { return operationStep(done, rowPanels); });
  // A stopped product is thrown away by its caller.
  if (!complete) return;
  if (!symmetric) return;
  // Below the diagonal from above, in tiles of kTile x kTile so that both
  // sides stay in the cache. The blocks straddling the diagonal computed
  // some of these elements already; the mirror gives them the same bits,
  // as the products commute and are summed in the same order.
  constexpr std::uint32_t kTile = 32;
  for (std::uint32_t k0 = 0; k0 < n; k0 += kTile) {
    const std::uint32_t k1 = std::min(n, k0 + kTile);
    for (std::uint32_t l0 = 0; l0 <= k0; l0 += kTile) {
      for (std::uint32_t k = k0; k < k1; ++k) {
        const std::uint32_t l1 = std::min(k, l0 + kTile);
        for (std::uint32_t l = l0; l < l1; ++l) rows[k][l] = rows[l][k];
      }
    }
  }
}

void transposedProduct(const double* p, const double* q, std::uint32_t m, std::uint32_t n, double* c) {
  std::vector<double*> rows(n);
  for (std::uint32_t k = 0; k < n; ++k) rows[k] = c + static_cast<std::size_t>(k) * n;
  transposedProduct(p, q, m, n, rows.data(), 1.0);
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
