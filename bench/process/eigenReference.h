// The reference computations of the matrix benchmark, built with Eigen for
// this processor (-march=native) in a file of their own, so that only they
// get the host's instruction set while our library is measured as it ships.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace bench {

// Covariance of m rows of n values: centre the columns, then the symmetric
// rank-m update C = D^T D / (m - 1) of the lower triangle.
class TEigenCovariance {
 public:
  TEigenCovariance(const std::vector<double>& rowMajor, std::uint32_t m, std::uint32_t n);
  ~TEigenCovariance();
  void run();
  // C[k][l] of the last run (taken from the lower triangle).
  double at(std::uint32_t k, std::uint32_t l) const;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// Householder tridiagonalisation of a symmetric n x n table with the
// orthogonal matrix Q formed explicitly.
class TEigenTridiagonal {
 public:
  TEigenTridiagonal(const std::vector<double>& rowMajor, std::uint32_t n);
  ~TEigenTridiagonal();
  void run();
  // Diagonal element i of the tridiagonal matrix of the last run.
  double diagonal(std::uint32_t i) const;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace bench
