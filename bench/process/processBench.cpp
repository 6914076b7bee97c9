// The processing benchmark: a typical recipe replayed on a large arrayed
// data set, and the two matrix operations beside a reference computation of
// the same sizes with Eigen. Prints milliseconds, and our time over the
// reference's last.
#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include "process/processCommands.h"
#include "process/recipe.h"

using namespace mirvale;

namespace {

double bestMs(int runs, const std::function<void()>& setup, const std::function<void()>& work) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    setup();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

std::unique_ptr<TFID_2D> noiseSet(std::uint32_t fids, std::uint32_t points, bool symmetric) {
  std::mt19937_64 gen(42);
  std::normal_distribution<double> d;
  auto set = std::make_unique<TFID_2D>(10.0f, points);
  for (std::uint32_t j = 0; j < fids; ++j) {
    set->add();
    set->FID(j).SetDW(10);
    for (std::uint32_t i = 0; i < points; ++i) {
      set->FID(j).real.sig[i] = (symmetric && i < j) ? set->FID(i).real.sig[j] : d(gen);
      set->FID(j).imag.sig[i] = d(gen);
    }
    set->FID(j).updateAbs();
  }
  return set;
}

Eigen::MatrixXd realMatrix(const TFID_2D& set) {
  Eigen::MatrixXd m(set.length_2D(), set.al());
  for (std::uint32_t j = 0; j < set.length_2D(); ++j) {
    for (std::uint32_t i = 0; i < set.al(); ++i) m(j, i) = set.FID(j).real.sig[i];
  }
  return m;
}

}  // namespace

int main() {
  // ---- replay of a recipe on 256 FIDs x 16384 points
  const std::vector<std::string> recipeText = {"zerofill:16384", "apodize:gaussian,10", "fft", "phase0:30",
                                               "phase1:45"};
  TRecipe recipe = parseRecipe(recipeText, "");
  TProcessOperations operations;
  for (TRecipeStep& step : recipe.steps) {
    TFID_2D probe(10, 2);
    TCommandRequest r = step.request(probe);
    operations.add(r.element->freshCopy());
  }
  std::unique_ptr<TFID_2D> big;
  const double replayMs = bestMs(
      3, [&] { big = noiseSet(256, 16384, false); },
      [&] {
        if (!reapplyProcessOperations(operations, *big).ok) std::printf("replay failed\n");
      });
  std::printf("replay (zero-fill to 32768, Gaussian, FFT, phase0, phase1), 256 FIDs x 16384 points: %.1f ms, %.3f ms per FID\n",
              replayMs, replayMs / 256);

  // ---- covariance of 256 FIDs x 1024 points
  std::unique_ptr<TFID_2D> covSet;
  TCovariance covariance;
  const double covOurs = bestMs(
      5, [&] { covSet = noiseSet(256, 1024, false); }, [&] { covariance.Process(*covSet); });
  const auto covInput = noiseSet(256, 1024, false);
  const Eigen::MatrixXd d = realMatrix(*covInput);
  Eigen::MatrixXd c;
  const double covRef = bestMs(5, [] {}, [&] {
    const Eigen::MatrixXd centred = d.rowwise() - d.colwise().mean();
    c.noalias() = centred.transpose() * centred / double(d.rows() - 1);
  });

  // ---- Householder tridiagonalisation of a 512 x 512 table
  std::unique_ptr<TFID_2D> square;
  THausholder householder;
  const double hhOurs = bestMs(
      3, [&] { square = noiseSet(512, 512, true); }, [&] { householder.Process(*square); });
  const auto hhInput = noiseSet(512, 512, true);
  const Eigen::MatrixXd a = realMatrix(*hhInput);
  Eigen::MatrixXd q;
  const double hhRef = bestMs(3, [] {}, [&] {
    Eigen::Tridiagonalization<Eigen::MatrixXd> tri(a);
    q = tri.matrixQ();
  });

  std::printf("covariance 256 x 1024: ours %.2f ms, Eigen %.2f ms\n", covOurs, covRef);
  std::printf("Householder 512 x 512 (with the transformation): ours %.2f ms, Eigen %.2f ms\n", hhOurs, hhRef);
  std::printf("ours / reference: covariance %.2f (goal 3), Householder %.2f (goal 5)\n", covOurs / covRef,
              hhOurs / hhRef);
  return 0;
}
