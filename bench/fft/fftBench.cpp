// Times our forward transform against FFTW's (planned with FFTW_MEASURE, in
// place, double complex) for the sizes that acquisitions and processing
// use, and prints our time over FFTW's for each size last.
//
// Both transforms run on the same data and alternate round by round, so a
// busy machine slows both alike; each time is the median round, in
// microseconds per transform, and the ratio is the median of the rounds'
// ratios. Every round starts again from the input, so
// the unscaled transforms never grow the values towards overflow.
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "data/FIDUnit.h"
#include "data/fft.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::uint32_t kSizes[] = {1024, 2048, 4096, 8192, 16384, 32768, 65536};
constexpr int kTransformsPerRound = 4;

double microsecondsSince(TClock::time_point start) {
  return std::chrono::duration<double, std::micro>(TClock::now() - start).count();
}

struct TResult {
  std::uint32_t n;
  double oursUs;
  double fftwUs;
  double fidUs;
  double ratio;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

TResult measure(std::uint32_t n) {
  std::mt19937_64 gen(n);
  std::uniform_real_distribution<double> u(-1e-3, 1e-3);
  std::vector<double> inputRe(n), inputIm(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    inputRe[k] = u(gen);
    inputIm[k] = u(gen);
  }

  std::vector<double> re(n), im(n);
  mirvale::TFID fid(n);
  fftw_complex* data = fftw_alloc_complex(n);
  // FFTW_MEASURE overwrites the array while planning; the input is copied in
  // afterwards.
  fftw_plan plan = fftw_plan_dft_1d(static_cast<int>(n), data, data, FFTW_FORWARD, FFTW_MEASURE);

  // Enough rounds for about half a second per size.
  const int rounds = std::max(50, static_cast<int>(40'000'000 / (n * 17)));
  std::vector<double> ours, fftw, fids, ratios;
  for (int round = 0; round < rounds; ++round) {
    std::copy(inputRe.begin(), inputRe.end(), re.begin());
    std::copy(inputIm.begin(), inputIm.end(), im.begin());
    auto start = TClock::now();
    for (int t = 0; t < kTransformsPerRound; ++t) mirvale::fftForwardCentred(re.data(), im.data(), n);
    ours.push_back(microsecondsSince(start) / kTransformsPerRound);

    for (std::uint32_t k = 0; k < n; ++k) {
      data[k][0] = inputRe[k];
      data[k][1] = inputIm[k];
    }
    start = TClock::now();
    for (int t = 0; t < kTransformsPerRound; ++t) fftw_execute(plan);
    fftw.push_back(microsecondsSince(start) / kTransformsPerRound);
    ratios.push_back(ours.back() / fftw.back());

    // The whole FID transform, with the magnitude channel, for reference.
    fid.real.sig = inputRe;
    fid.imag.sig = inputIm;
    start = TClock::now();
    for (int t = 0; t < kTransformsPerRound; ++t) fid.FFT();
    fids.push_back(microsecondsSince(start) / kTransformsPerRound);
  }
  const TResult r{n, median(ours), median(fftw), median(fids), median(ratios)};
  fftw_destroy_plan(plan);
  fftw_free(data);
  return r;
}

}  // namespace

int main() {
  std::vector<TResult> results;
  std::printf("%8s %14s %14s %18s\n", "N", "ours [us]", "FFTW [us]", "TFID::FFT [us]");
  for (std::uint32_t n : kSizes) {
    // The first transform of a size builds its tables; keep that out of the
    // timing.
    std::vector<double> re(n, 0.0), im(n, 0.0);
    mirvale::fftForwardCentred(re.data(), im.data(), n);
    const TResult r = measure(n);
    results.push_back(r);
    std::printf("%8u %14.3f %14.3f %18.3f\n", r.n, r.oursUs, r.fftwUs, r.fidUs);
  }
  std::printf("\n%-36s %8s %8s\n", "figure", "ratio", "goal");
  for (const TResult& r : results) {
    std::printf("FFT / FFTW_MEASURE, N = %-12u %8.2f %8s\n", r.n, r.ratio, "<= 1.5");
  }
  return 0;
}
