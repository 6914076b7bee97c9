/*
 * Each class copies its row-major table once, and run() recomputes from that unchanged copy, so it
 * can be repeated. Results stay in TState for at() and diagonal(), which need a run() first.
 */
#include "eigenReference.h"

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

namespace bench {

struct TEigenCovariance::TState {
  Eigen::MatrixXd input;
  Eigen::MatrixXd centred;
  Eigen::MatrixXd c;
};

TEigenCovariance::TEigenCovariance(const std::vector<double>& rowMajor, std::uint32_t m, std::uint32_t n)
    : FState(std::make_unique<TState>()) {
  FState->input = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
      rowMajor.data(), m, n);
}

// Defaulted here because unique_ptr can delete TState only where it is complete.
TEigenCovariance::~TEigenCovariance() = default;

void TEigenCovariance::run() {
  TState& s = *FState;
  s.centred = s.input.rowwise() - s.input.colwise().mean();
  // rankUpdate adds to c, so the previous run's sum must be cleared first.
  s.c.setZero(s.input.cols(), s.input.cols());
  s.c.selfadjointView<Eigen::Lower>().rankUpdate(s.centred.transpose(), 1.0 / double(s.input.rows() - 1));
}

double TEigenCovariance::at(std::uint32_t k, std::uint32_t l) const {
  // at(2, 5) reads c(5, 2), since run() leaves the upper triangle zero.
  return k >= l ? FState->c(k, l) : FState->c(l, k);
}

struct TEigenTridiagonal::TState {
  Eigen::MatrixXd input;
  Eigen::MatrixXd q;
  Eigen::VectorXd d;
};

TEigenTridiagonal::TEigenTridiagonal(const std::vector<double>& rowMajor, std::uint32_t n)
    : FState(std::make_unique<TState>()) {
  FState->input = Eigen::Map<const Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(
      rowMajor.data(), n, n);
}

TEigenTridiagonal::~TEigenTridiagonal() = default;

void TEigenTridiagonal::run() {
  Eigen::Tridiagonalization<Eigen::MatrixXd> tri(FState->input);
  // matrixQ() returns a sequence of reflectors; assigning it to a MatrixXd forms Q in full.
  FState->q = tri.matrixQ();
  FState->d = tri.diagonal();
}

double TEigenTridiagonal::diagonal(std::uint32_t i) const { return FState->d(i); }

}  // namespace bench
