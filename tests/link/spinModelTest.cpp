// The virtual spectrometer's spin model on its own: its settings and gate
// file, saturation by T1 across scans, and a receiver left open while the
// transmitter is on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <vector>

#include "link/sim/simConfig.h"
#include "link/sim/spinSystem.h"

using namespace mirvale;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(SpinModelConfig, GatesComeFromTheGateFileBesideTheSettings) {
  const fs::path dir = fs::temp_directory_path() / ("mirvale_spin_config_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "g.ini") << "[A1]\nKind=AMPLITUDE\nBitLength=3\nchannel=1\nA1_0=34\nA1_1=35\nA1_2=36\n"
                                  "[A2]\nKind=AMPLITUDE\nBitLength=1\nchannel=2\nA2_0=34\n"
                                  "[F1PhaseList]\nKind=LOGIC_VECTOR\nBitLength=2\nchannel=1\nF1PhaseList_0=6\n";
  std::ofstream(dir / "sim.ini") << "[SAMPLE]\nmodel=Bloch\nline1=100, 5000, 20, 45, 300\nline2=0, 1, 2, 3, -1\n"
                                    "inhomogeneityShape=flat\n"
                                    "[EXCITATION]\ngates=g.ini\namplitudeGate=A1\nphaseGate=A2\nfrequencyGate=NONE\n"
                                    "[RECEIVER]\nquadratureImbalance=0.05, 2\n";
  TIniFile ini((dir / "sim.ini").string());
  std::vector<std::string> warnings;
  TSimConfig c = readSimConfig(ini, &warnings);
  fs::remove_all(dir);

  EXPECT_EQ(c.model, TSimModel::bloch);
  ASSERT_EQ(c.lines.size(), 1u) << "a negative T1 leaves the line out";
  EXPECT_EQ(c.lines[0].t1Ms, 300);
  EXPECT_EQ(c.amplitudeLines, (TSimLineSet{34, 35, 36}));
  EXPECT_TRUE(c.phaseLines.empty()) << "a gate of rf channel 2";
  EXPECT_TRUE(c.frequencyLines.empty());
  EXPECT_TRUE(c.phaseUnit.list.empty()) << "a gate whose bits are not all assigned";
  EXPECT_DOUBLE_EQ(c.imbalanceGain, 0.05);
  EXPECT_DOUBLE_EQ(c.imbalancePhaseDeg, 2);
  ASSERT_EQ(warnings.size(), 4u);
  EXPECT_THAT(warnings[0], HasSubstr("[SAMPLE] line2=0, 1, 2, 3, -1"));
  EXPECT_THAT(warnings[1], HasSubstr("[SAMPLE] inhomogeneityShape=flat"));
  EXPECT_THAT(warnings[2], HasSubstr("[EXCITATION] phaseGate=A2 (not a gate of rf channel 1)"));
  EXPECT_THAT(warnings[3], HasSubstr("[EXCITATION] frequencyGate=NONE (not in the gate file)"));
}

// One line on resonance (amplitude 1000, T2 1 ms), 90-degree pulses at 50 kHz.
TSpinSystem spins(double t1Ms) {
  TSimConfig c;
  c.model = TSimModel::bloch;
  c.lines = {{0, 1000, 1, 0, t1Ms}};
  return TSpinSystem(c);
}

TEST(SpinModel, OnlyALineWithT1StaysSaturatedFromScanToScan) {
  // A 90-degree pulse, 50 ms (the transverse part long gone), the next
  // scan's 90-degree pulse: with T1 = 100 ms the longitudinal part has come
  // back to 1 - exp(-0.5); a line without T1 starts every scan afresh.
  struct TCase {
    double t1Ms;
    double expected;
  };
  for (const TCase& c : {TCase{100, 1 - std::exp(-0.5)}, TCase{0, 1}}) {
    SCOPED_TRACE(c.t1Ms);
    TSpinSystem s = spins(c.t1Ms);
    s.pulse(5, 50000, 0, 0);
    EXPECT_NEAR(s.signal().real(), 1000, 1e-9);
    s.precess(50000, 0);
    s.startScan();
    s.pulse(5, 50000, 0, 0);
    EXPECT_NEAR(s.signal().real() / 1000, c.expected, 1e-9);
  }
}

TEST(SpinModel, SamplesDuringAPulseFollowTheNutation) {
  TSpinSystem s = spins(0);
  std::complex<double> out[4];
  TSpinSamples samples;
  samples.firstUs = 1;
  samples.dwellUs = 2;
  samples.count = 4;
  samples.out = out;
  s.pulse(10, 50000, 0, 0, &samples);
  for (int k = 0; k < 4; ++k) {
    const double t = (1 + 2 * k) * 1e-6;
    EXPECT_NEAR(out[k].real(), 1000 * std::sin(2 * kPi * 50000 * t), 1e-6) << k;
    EXPECT_NEAR(out[k].imag(), 0, 1e-6) << k;
  }
  EXPECT_NEAR(s.mz(0), -1, 1e-12) << "the whole pulse is still a 180";
}

// The FID of a spread of static fields (width W, no other decay) against
// its closed form: exp(-πWt) for a Lorentzian, exp(-(πWt)² / (4 ln 2)) for
// a Gaussian; it starts at the full amplitude, follows the closed form
// within 1 % of it over 5 T2* = 5/(πW) and does not come back later.
TEST(SpinModel, AFieldSpreadDecaysAsItsLineShapeAndStaysDecayed) {
  struct TCase {
    TSimSpread spread;
    int isochromats;
    double laterBound;  // of |FID| from 5 to 40 T2*, in parts of the start
  };
  const double widthHz = 1000, t2StarUs = 1e6 / (kPi * widthHz);
  // 0: the settings do not say, and each shape gets what it needs.
  for (const TCase& c : {TCase{TSimSpread::lorentzian, 512, 0.05}, TCase{TSimSpread::gaussian, 64, 0.02},
                         TCase{TSimSpread::lorentzian, 0, 0.05}, TCase{TSimSpread::gaussian, 0, 0.02}}) {
    SCOPED_TRACE(c.isochromats);
    TSimConfig config;
    config.model = TSimModel::bloch;
    config.lines = {{0, 1000, 1e12, 0, 0}};
    config.inhomogeneityHz = widthHz;
    config.spread = c.spread;
    config.isochromats = c.isochromats;
    TSpinSystem s(config);
    s.flipToTransverse();
    std::vector<std::complex<double>> out(2000);
    TSpinSamples samples;
    samples.dwellUs = t2StarUs / 50;
    samples.count = out.size();
    samples.out = out.data();
    s.precess(0, 0, &samples);
    EXPECT_NEAR(out[0].real(), 1000, 1e-9);
    double worst = 0, later = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
      const double x = kPi * widthHz * k * samples.dwellUs * 1e-6;  // t / T2*
      const double expected =
          1000 * (c.spread == TSimSpread::lorentzian ? std::exp(-x) : std::exp(-x * x / (4 * std::log(2.0))));
      if (k <= 250) worst = std::max(worst, std::abs(out[k] - expected));
      else later = std::max(later, std::abs(out[k]));
    }
    EXPECT_LE(worst, 0.01 * 1000);
    EXPECT_LE(later, c.laterBound * 1000);
  }
}

}  // namespace
