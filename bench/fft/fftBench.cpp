// Times our forward transform against FFTW's (double complex, in place,
// the same positive exponent) for the sizes that acquisitions and
// processing use, and prints each goal with the figure beside it.
//
// Ours runs on the channels of a FID as the program allocates it; FFTW on
// its own aligned array, planned with FFTW_MEASURE. Both transforms run on
// the same input and alternate round by round, so a busy machine slows both
// alike; each time is the median round, in microseconds per transform, and
// each ratio the median of the rounds' ratios. Every round starts again
// from the input, so the unscaled transforms never grow the values towards
// overflow. The results are checked against FFTW's: a difference beyond
// 1e-12 of the largest value ends the benchmark with status 1.
//
// The first transform of a size builds its tables. That is timed apart, in
// a fresh process per round (forked before anything was planned here),
// against FFTW's FFTW_ESTIMATE plan and first run, also in a fresh process;
// both sides have transformed 16 points before, so that what is timed is
// the new size's own cost.
//
// For reference a row shows the channels laid out back to back as one
// block, 16 bytes apart beyond the size, the layout FIDs had before.
#include <fftw3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "data/FIDUnit.h"
#include "data/fft.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::uint32_t kSizes[] = {1024, 2048, 4096, 8192, 16384, 32768, 65536};
constexpr int kTransformsPerRound = 4;
constexpr int kFirstCallRounds = 15;

double microsecondsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::micro>(TClock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

struct TInput {
  std::vector<double> re, im;
};

TInput inputOf(std::uint32_t n) {
  std::mt19937_64 gen(n);
  std::uniform_real_distribution<double> u(-1e-3, 1e-3);
  TInput in{std::vector<double>(n), std::vector<double>(n)};
  for (std::uint32_t k = 0; k < n; ++k) {
    in.re[k] = u(gen);
    in.im[k] = u(gen);
  }
  return in;
}

// Runs `work` in a fresh process and gives the microseconds it reported.
template <typename F>
double inFreshProcess(F work) {
  int fds[2];
  if (pipe(fds) != 0) return NAN;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const double us = work();
    [[maybe_unused]] const ssize_t w = write(fds[1], &us, sizeof us);
    _exit(0);
  }
  close(fds[1]);
  double us = NAN;
  if (read(fds[0], &us, sizeof us) != static_cast<ssize_t>(sizeof us)) us = NAN;
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return us;
}

struct TFirstCall {
  double oursUs, fftwUs, ratio;
};

TFirstCall firstCall(std::uint32_t n) {
  const TInput in = inputOf(n);
  std::vector<double> ours, fftw, ratios;
  for (int round = 0; round < kFirstCallRounds; ++round) {
    // Each side's set-up of the process (ours: the processor's features;
    // FFTW: its planner) is done first with a small size, so that only
    // the size's own cost is timed.
    ours.push_back(inFreshProcess([&] {
      double warmRe[16] = {}, warmIm[16] = {};
      mirvale::fftForwardCentred(warmRe, warmIm, 16);
      mirvale::TFID fid(n);
      fid.real.sig = in.re;
      fid.imag.sig = in.im;
      const auto start = TClock::now();
      mirvale::fftForwardCentred(fid.real.sig.data(), fid.imag.sig.data(), n);
      return microsecondsSince(start);
    }));
    fftw.push_back(inFreshProcess([&] {
      fftw_complex* warm = fftw_alloc_complex(16);
      fftw_destroy_plan(fftw_plan_dft_1d(16, warm, warm, FFTW_BACKWARD, FFTW_ESTIMATE));
      fftw_complex* data = fftw_alloc_complex(n);
      for (std::uint32_t k = 0; k < n; ++k) {
        data[k][0] = in.re[k];
        data[k][1] = in.im[k];
      }
      const auto start = TClock::now();
      fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
      fftw_execute(plan);
      return microsecondsSince(start);
    }));
    ratios.push_back(ours.back() / fftw.back());
  }
  return {median(ours), median(fftw), median(ratios)};
}

struct TSteady {
  double fidUs, fftwUs, ratio, backToBackUs, backToBackRatio, wholeFIDUs, worstDifference;
};

TSteady steady(std::uint32_t n) {
  const TInput in = inputOf(n);
  mirvale::TFID fid(n);
  double* re = fid.real.sig.data();
  double* im = fid.imag.sig.data();
  // One block, the imaginary channel 16 bytes past the end of the real one.
  std::vector<double> block(2 * n + 2);
  double* blockRe = block.data();
  double* blockIm = block.data() + n + 2;
  mirvale::TFID whole(n);
  fftw_complex* data = fftw_alloc_complex(n);
  // FFTW_MEASURE overwrites the array while planning; the input is copied
  // in afterwards.
  fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), data, data, FFTW_BACKWARD, FFTW_MEASURE);

  // The results first: index m of ours is FFTW's X[(m + N/2) mod N].
  std::copy(in.re.begin(), in.re.end(), re);
  std::copy(in.im.begin(), in.im.end(), im);
  mirvale::fftForwardCentred(re, im, n);
  for (std::uint32_t k = 0; k < n; ++k) {
    data[k][0] = in.re[k];
    data[k][1] = in.im[k];
  }
  fftw_execute(plan);
  double difference = 0;
  double largest = 0;
  for (std::uint32_t m = 0; m < n; ++m) {
    const std::uint32_t k = (m + n / 2) % n;
    difference = std::max(difference, std::hypot(re[m] - data[k][0], im[m] - data[k][1]));
    largest = std::max(largest, std::hypot(data[k][0], data[k][1]));
  }

  // Enough rounds for about half a second per size.
  const int rounds = std::max(50, static_cast<int>(40'000'000 / (n * 17)));
  std::vector<double> ours, fftw, ratios, backToBack, backToBackRatios, wholeFID;
  for (int round = 0; round < rounds; ++round) {
    std::copy(in.re.begin(), in.re.end(), re);
    std::copy(in.im.begin(), in.im.end(), im);
    auto start = TClock::now();
    for (int t = 0; t < kTransformsPerRound; ++t) mirvale::fftForwardCentred(re, im, n);
    ours.push_back(microsecondsSince(start) / kTransformsPerRound);

    for (std::uint32_t k = 0; k < n; ++k) {
      data[k][0] = in.re[k];
      data[k][1] = in.im[k];
    }
    start = TClock::now();
    for (int t = 0; t < kTransformsPerRound; ++t) fftw_execute(plan);
    fftw.push_back(microsecondsSince(start) / kTransformsPerRound);
    ratios.push_back(ours.back() / fftw.back());

    std::copy(in.re.begin(), in.re.end(), blockRe);
    std::copy(in.im.begin(), in.im.end(), blockIm);
    start = TClock::now();
    for (int t = 0; t < kTransformsPerRound; ++t) mirvale::fftForwardCentred(blockRe, blockIm, n);
    backToBack.push_back(microsecondsSince(start) / kTransformsPerRound);
    backToBackRatios.push_back(backToBack.back() / ours.back());

    // The whole FID transform, with the magnitude channel.
    whole.real.sig = in.re;
    whole.imag.sig = in.im;
    start = TClock::now();
    for (int t = 0; t < kTransformsPerRound; ++t) whole.FFT();
    wholeFID.push_back(microsecondsSince(start) / kTransformsPerRound);
  }
  fftw_destroy_plan(plan);
  fftw_free(data);
  return {median(ours),       median(fftw),     median(ratios), median(backToBack),
          median(backToBackRatios), median(wholeFID), largest == 0 ? difference : difference / largest};
}

}  // namespace

int main() {
  // Before anything is planned in this process, so that every child starts
  // without tables.
  std::vector<TFirstCall> first;
  for (std::uint32_t n : kSizes) first.push_back(firstCall(n));

  std::vector<TSteady> results;
  std::printf("%8s %12s %12s %16s %14s %12s\n", "N", "FID [us]", "FFTW [us]", "back to back [us]", "TFID::FFT [us]",
              "difference");
  bool agree = true;
  for (std::uint32_t n : kSizes) {
    const TSteady r = steady(n);
    results.push_back(r);
    agree = agree && r.worstDifference <= 1e-12;
    std::printf("%8u %12.3f %12.3f %16.3f %14.3f %12.2e\n", n, r.fidUs, r.fftwUs, r.backToBackUs, r.wholeFIDUs,
                r.worstDifference);
  }
  std::printf("\n%8s %16s %22s\n", "N", "first call [us]", "FFTW estimate+run [us]");
  for (std::size_t i = 0; i < first.size(); ++i)
    std::printf("%8u %16.1f %22.1f\n", kSizes[i], first[i].oursUs, first[i].fftwUs);

  std::printf("\n%-52s %8s %8s\n", "figure", "value", "goal");
  for (std::size_t i = 0; i < results.size(); ++i)
    std::printf("FFT on a FID / FFTW_MEASURE, N = %-19u %8.2f %8s\n", kSizes[i], results[i].ratio, "<= 1.0");
  for (std::size_t i = 0; i < first.size(); ++i)
    std::printf("first call / FFTW_ESTIMATE plan + run, N = %-9u %8.2f %8s\n", kSizes[i], first[i].ratio, "<= 2.0");
  for (std::size_t i = 0; i < results.size(); ++i)
    std::printf("back to back channels / FID layout, N = %-12u %8.2f %8s\n", kSizes[i], results[i].backToBackRatio,
                "info");
  std::printf("results agree with FFTW's within 1e-12: %s\n", agree ? "yes" : "NO");
  return agree ? 0 : 1;
}
