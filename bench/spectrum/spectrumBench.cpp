// Times the automatic phase correction (goal: under 50 ms) and the
// automatic baseline correction of one spectrum of 32768 points: forty
// Lorentzian lines of both signs (the negative ones smaller) and widths of 1 to 6 points, turned by 70
// degrees of zero order and 300 of first order, on a slow baseline, at a
// signal-to-noise of 50. Figures are medians of 21 runs, in milliseconds,
// with the angles found.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <vector>

#include "process/process.h"

namespace {

using namespace mirvale;
using TSteady = std::chrono::steady_clock;

constexpr std::uint32_t kPoints = 32768;

TFID spectrum() {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> place(200, kPoints - 200), width(1, 6), height(0.1, 1);
  std::vector<std::complex<double>> z(kPoints);
  for (int line = 0; line < 40; ++line) {
    const double c = place(random), g = width(random), h = height(random) * (line % 5 == 0 ? -0.5 : 1);
    for (std::uint32_t k = 0; k < kPoints; ++k) z[k] += h * g / std::complex<double>(g, -(k - c));
  }
  std::normal_distribution<double> noise(0, 1.0 / 50);
  TFID f(kPoints);
  f.domain = TDomain::dmFrequency;
  for (std::uint32_t k = 0; k < kPoints; ++k) {
    const double t = 2.0 * k / (kPoints - 1) - 1;
    const std::complex<double> v =
        z[k] * std::polar(1.0, -(70 + 300 * (0.0 - k) / kPoints) * 3.14159265358979 / 180) +
        std::complex<double>(0.05 + 0.03 * t - 0.04 * t * t + noise(random), noise(random));
    f.real.sig[k] = v.real();
    f.imag.sig[k] = v.imag();
  }
  f.updateAbs();
  return f;
}

template <typename TElement>
double medianMs(const TFID& input, TElement& element) {
  std::vector<double> ms;
  for (int run = 0; run < 21; ++run) {
    TFID f = input;
    const auto start = TSteady::now();
    element.Process(f);
    ms.push_back(std::chrono::duration<double, std::milli>(TSteady::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main() {
  const TFID input = spectrum();
  TFIDAutoPhase phase;
  const double phaseMs = medianMs(input, phase);
  std::printf("autophase, %u points: %.2f ms (goal: under 50 ms); found 0th order %.2f, 1st order %.2f degree "
              "(made with 70 and 300)\n",
              kPoints, phaseMs, phase.found0, phase.found1);
  TFIDAutoPhase zero;
  zero.zeroOnly = true;
  std::printf("autophase:0, %u points: %.2f ms\n", kPoints, medianMs(input, zero));
  TFIDAutoBaseline baseline;
  std::printf("autobaseline:3, %u points: %.2f ms\n", kPoints, medianMs(input, baseline));
  return 0;
}
