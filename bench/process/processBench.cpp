// The processing benchmark.
//
//   process_bench
//     covariance (256 FIDs x 1024 points) and the Householder reduction of
//     a 512 x 512 table with its transformation, each beside Eigen built
//     for this processor: Eigen's symmetric rank update and its
//     Tridiagonalization with Q formed. Our rounds and Eigen's alternate,
//     so a busy machine slows both alike; the figures are medians.
//   process_bench --write-input BASE FIDS POINTS
//     writes a file pair BASE.sm2p / BASE.sm2d of decaying signals in noise
//     (the input of bench/process/recipeBench.py).
//   process_bench --kernel-server FILE OP...
//     reads the pair of FILE (either name) once, then for every line "run" on its input replays
//     the operations OP... (recipe lines) on a fresh copy of the data in
//     memory and answers with the milliseconds the replay took. The script
//     alternates these rounds with numpy's.
//   process_bench --io-floor IN... OUT BYTES
//     the least any processing of files can take: reads every IN whole and
//     writes BYTES bytes to OUT, flushed to the disk as mirvale process
//     flushes the pair it writes; the wall time is the script's to take.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "common/hugePageHeap.h"
#include "data/dataPageCommands.h"
#include "data/dataFiles.h"
#include "eigenReference.h"
#include "process/processCommands.h"
#include "process/recipe.h"

using namespace mirvale;

namespace {

using TClock = std::chrono::steady_clock;

double msSince(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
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

std::vector<double> realRows(const TFID_2D& set) {
  std::vector<double> t;
  t.reserve(static_cast<std::size_t>(set.length_2D()) * set.al());
  for (std::uint32_t j = 0; j < set.length_2D(); ++j) {
    t.insert(t.end(), set.FID(j).real.sig.begin(), set.FID(j).real.sig.begin() + set.al());
  }
  return t;
}

void copyPoints(const TFID_2D& from, TFID_2D& to) {
  for (std::uint32_t j = 0; j < from.length_2D(); ++j) {
    const TFID& a = from.FID(j);
    TFID& b = to.FID(j);
    b.real.sig = a.real.sig;
    b.imag.sig = a.imag.sig;
    b.abs.sig = a.abs.sig;
  }
}

struct TFigure {
  double oursMs;
  double refMs;
};

// `rounds` alternating rounds; `prepare` (untimed) restores our input.
template <typename Prepare, typename Ours, typename Ref>
TFigure alternate(int rounds, Prepare prepare, Ours ours, Ref ref) {
  std::vector<double> o, r;
  for (int k = 0; k < rounds; ++k) {
    prepare();
    auto t0 = TClock::now();
    ours();
    o.push_back(msSince(t0));
    t0 = TClock::now();
    ref();
    r.push_back(msSince(t0));
  }
  return {median(o), median(r)};
}

int matrixBenchmarks() {
  // ---- covariance of 256 FIDs x 1024 points
  const std::uint32_t covM = 256, covN = 1024;
  const auto covInput = noiseSet(covM, covN, false);
  auto covSet = std::make_unique<TFID_2D>(10.0f, covN);
  bench::TEigenCovariance eigenCov(realRows(*covInput), covM, covN);
  TCovariance covariance;
  const TFigure cov = alternate(
      15,
      [&] {
        covSet = std::make_unique<TFID_2D>(10.0f, covN);
        for (std::uint32_t j = 0; j < covM; ++j) covSet->add();
        copyPoints(*covInput, *covSet);
      },
      [&] { covariance.Process(*covSet); }, [&] { eigenCov.run(); });
  double covDiff = 0;
  for (std::uint32_t k = 0; k < covN; k += 37) {
    for (std::uint32_t l = 0; l < covN; l += 41) {
      covDiff = std::max(covDiff, std::fabs(covSet->FID(k).real.sig[l] - eigenCov.at(k, l)));
    }
  }

  // ---- Householder reduction of a symmetric 512 x 512 table, with Q
  const std::uint32_t hhN = 512;
  const auto hhInput = noiseSet(hhN, hhN, true);
  auto square = std::make_unique<TFID_2D>(10.0f, hhN);
  for (std::uint32_t j = 0; j < hhN; ++j) square->add();
  bench::TEigenTridiagonal eigenTri(realRows(*hhInput), hhN);
  THausholder householder;
  const TFigure hh = alternate(
      15, [&] { copyPoints(*hhInput, *square); }, [&] { householder.Process(*square); }, [&] { eigenTri.run(); });
  // The two reductions run in opposite directions, so only invariants
  // compare: the sum of the diagonal is the trace of the input.
  double traceOurs = 0, traceEigen = 0;
  for (std::uint32_t i = 0; i < hhN; ++i) {
    traceOurs += square->FID(i).real.sig[i];
    traceEigen += eigenTri.diagonal(i);
  }

  std::printf("medians of alternating rounds; Eigen built with -O3 -march=native\n");
  std::printf("covariance %u x %u: ours %.2f ms, Eigen selfadjointView().rankUpdate %.2f ms (largest difference %.1e)\n",
              covM, covN, cov.oursMs, cov.refMs, covDiff);
  std::printf("Householder %u x %u with the transformation: ours %.2f ms, Eigen Tridiagonalization + Q %.2f ms "
              "(traces %.6g and %.6g)\n",
              hhN, hhN, hh.oursMs, hh.refMs, traceOurs, traceEigen);
  std::printf("%-44s %8s %8s\n", "figure", "ratio", "goal");
  std::printf("%-44s %8.2f %8s\n", "covariance 256 x 1024 / Eigen rankUpdate", cov.oursMs / cov.refMs, "<= 1.5");
  std::printf("%-44s %8.2f %8s\n", "Householder 512 / Eigen Tridiagonalization+Q", hh.oursMs / hh.refMs, "<= 2");
  return 0;
}

// Decaying lines in noise, so that the transforms see data like a real
// acquisition's.
int writeInput(const std::string& base, std::uint32_t fids, std::uint32_t points) {
  TFID_2D set(10.0f, points);
  set.Setsf1(100);
  std::mt19937_64 gen(7);
  std::normal_distribution<double> noise(0, 0.01);
  for (std::uint32_t j = 0; j < fids; ++j) {
    set.add();
    TFID& f = set.FID(j);
    f.SetDW(10);
    const double offset = 1000 + 10.0 * j;
    for (std::uint32_t i = 0; i < points; ++i) {
      const double t = i * 10e-6;
      const double a = std::exp(-t / 0.05);
      f.real.sig[i] = a * std::cos(2 * M_PI * offset * t) + noise(gen);
      f.imag.sig[i] = a * std::sin(2 * M_PI * offset * t) + noise(gen);
    }
    f.updateAbs();
  }
  if (auto s = saveProcessedData(set, base + ".sm2d", false, false); !s) {
    std::fprintf(stderr, "%s\n", s.message.c_str());
    return 1;
  }
  return 0;
}

int kernelServer(const std::string& file, const std::vector<std::string>& ops) {
  TFID_2D pristine(1, 1);
  if (auto s = readFIDFromFile(pristine, file); !s) {
    std::fprintf(stderr, "%s\n", s.message.c_str());
    return 1;
  }
  std::vector<TRecipeStep> steps;
  for (const std::string& op : ops) {
    TRecipeStep step;
    std::string message;
    if (!parseRecipeLine(op, "", step, message)) {
      std::fprintf(stderr, "%s: %s\n", op.c_str(), message.c_str());
      return 1;
    }
    steps.push_back(std::move(step));
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line != "run") break;
    auto work = std::make_unique<TFID_2D>(pristine.dw(), pristine.al());
    for (std::uint32_t j = 0; j < pristine.length_2D(); ++j) {
      work->add();
      work->FID(j).SetDW(pristine.dw());
    }
    copyPoints(pristine, *work);
    TProcessOperations operations;
    std::vector<std::string> listLines;
    // As mirvale process applies a recipe to a set in memory.
    const auto t0 = TClock::now();
    const TRecipeApplied applied = applyRecipe(*work, operations, steps, listLines);
    if (!applied.ok(steps.size())) {
      std::fprintf(stderr, "%s: %s\n", steps[applied.stopped].text.c_str(), applied.result.message.c_str());
      return 1;
    }
    std::printf("%.3f\n", msSince(t0));
    std::fflush(stdout);
  }
  return 0;
}

int ioFloor(const std::vector<std::string>& inputs, const std::string& out, std::uint64_t bytes) {
  std::vector<char> buffer(8u << 20);
  for (const std::string& in : inputs) {
    const int fd = open(in.c_str(), O_RDONLY);
    if (fd < 0) return 1;
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
  }
  const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  for (std::uint64_t left = bytes; left > 0;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (write(fd, buffer.data(), n) != static_cast<ssize_t>(n)) return 1;
    left -= n;
  }
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The heap of the command line, which the kernel server stands for.
  useHugePageHeap();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return matrixBenchmarks();
  if (args[0] == "--write-input" && args.size() == 4) {
    return writeInput(args[1], static_cast<std::uint32_t>(std::stoul(args[2])),
                      static_cast<std::uint32_t>(std::stoul(args[3])));
  }
  if (args[0] == "--kernel-server" && args.size() >= 2) {
    return kernelServer(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  if (args[0] == "--io-floor" && args.size() >= 4) {
    return ioFloor(std::vector<std::string>(args.begin() + 1, args.end() - 2), args[args.size() - 2],
                   std::stoull(args.back()));
  }
  std::fprintf(stderr,
               "usage: process_bench [--write-input BASE FIDS POINTS | --kernel-server FILE OP... | "
               "--io-floor IN... OUT BYTES]\n");
  return 2;
}
