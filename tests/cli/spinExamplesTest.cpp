// The spin-model examples, each run through mirvale run on the virtual
// spectrometer with its own settings file, reproduce the textbook results
// they demonstrate.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#include "../common/scratchFolder.h"
#include "commands.h"
#include "data/FIDUnit.h"
#include "filter/digitalFilter.h"

using namespace mirvale;
namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;
// The examples' line amplitude: receiver units per scan for a 90-degree
// pulse, well within the receiver's converter (8191).
constexpr double kPerScan = 5000;
using TComplex = std::complex<double>;

class SpinExamples : public test::TScratchFolderTest {
 protected:
  SpinExamples() : TScratchFolderTest("mirvale_spins") {}

  // Runs examples/PROGRAM (or PROGRAM, an absolute path) with
  // examples/SETTINGS and the given options; returns the data set it saved.
  std::unique_ptr<TFID_2D> run(const std::string& program, const std::string& settings, std::vector<std::string> options) {
    const std::string examples = std::string(MIRVALE_SOURCE_DIR) + "/examples/";
    const fs::path out = dir / ("run" + std::to_string(++FRuns));
    const std::string source = program.front() == '/' ? program : examples + program;
    std::vector<std::string> args = {source, "--device", "sim", "--sim-config", examples + settings,
                                     "--data", out.string(), "--speed", "1000"};
    args.insert(args.end(), options.begin(), options.end());
    std::ostringstream text, err;
    const int status = runCommand(args, text, err);
    auto data = std::make_unique<TFID_2D>(1, 1);
    EXPECT_EQ(status, 0) << text.str() << err.str();
    const std::string base = (out / out.filename()).string();
    EXPECT_TRUE(data->Readsm2pFile(base + ".sm2p"));
    EXPECT_TRUE(data->Readsm2dFile(base + ".sm2d"));
    return data;
  }

  static TComplex point(const TFID_2D& data, std::uint32_t fid, std::uint32_t k) {
    return {data.FID(fid).real.sig[k], data.FID(fid).imag.sig[k]};
  }
  // The amplitude of a line at frequency fHz: the FID correlated with it.
  static double lineAmplitude(const TFID_2D& data, std::uint32_t fid, double fHz, double dwellUs) {
    TComplex sum = 0;
    for (std::uint32_t k = 0; k < data.al(); ++k)
      sum += point(data, fid, k) * std::polar(1.0, -2 * kPi * fHz * k * dwellUs * 1e-6);
    return std::abs(sum);
  }
  // A line at +fHz and its mirror image at -fHz, both decaying with T2:
  // the amplitudes of the two found by least squares.
  static std::pair<double, double> lineAndImage(const TFID_2D& data, double fHz, double t2Ms, double dwellUs) {
    TComplex uu = 0, uv = 0, vv = 0, us = 0, vs = 0;
    for (std::uint32_t k = 0; k < data.al(); ++k) {
      const double t = k * dwellUs * 1e-6;
      const TComplex u = std::polar(std::exp(-t / (t2Ms * 1e-3)), 2 * kPi * fHz * t);
      const TComplex v = std::conj(u);
      const TComplex x = point(data, 0, k);
      uu += std::conj(u) * u;
      uv += std::conj(u) * v;
      vv += std::conj(v) * v;
      us += std::conj(u) * x;
      vs += std::conj(v) * x;
    }
    const TComplex det = uu * vv - uv * std::conj(uv);
    return {std::abs((vv * us - uv * vs) / det), std::abs((uu * vs - std::conj(uv) * us) / det)};
  }
  // The first point of each FID turned onto the phase of FID `reference`.
  static std::vector<double> firstPoints(const TFID_2D& data, std::uint32_t reference) {
    const TComplex turn = std::polar(1.0, -std::arg(point(data, reference, 0)));
    std::vector<double> v;
    for (std::uint32_t f = 0; f < data.length_2D(); ++f) v.push_back((point(data, f, 0) * turn).real());
    return v;
  }

  int FPrograms = 0;

 private:
  int FRuns = 0;
};

// The minimum of a function on [low, high] that has one there.
double minimise(const std::function<double(double)>& f, double low, double high) {
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 100; ++i) {
    const double a = high - g * (high - low), b = low + g * (high - low);
    (f(a) < f(b) ? high : low) = f(a) < f(b) ? b : a;
  }
  return (low + high) / 2;
}

TEST_F(SpinExamples, NutationFollowsTheSineOfTheRfAmplitudeTimesTheLength) {
  // Full amplitude: 50 kHz, 90 degrees at 5 us. At POWER 40 the 8-bit
  // amplitude word is 102 of 255: 20 kHz, 90 degrees at 12.5 us.
  struct TCase {
    const char* power;
    double nu1Hz;
    const char* lengths;
    std::uint32_t ninety;
  };
  for (const TCase& c : {TCase{"100", 50000, "P1=1,1,20", 4}, TCase{"40", 50000 * 102.0 / 255, "P1=2.5,2.5,10", 4}}) {
    SCOPED_TRACE(c.power);
    auto datap = run("nutation.ppg", "spins_nutation.ini", {"--set", std::string("POWER=") + c.power, "--linear", c.lengths});
    const TFID_2D& data = *datap;
    ASSERT_GE(data.length_2D(), 10u);
    std::vector<double> s = firstPoints(data, c.ninety);
    const double lengthStep = std::string(c.lengths) == "P1=1,1,20" ? 1 : 2.5;
    for (std::uint32_t f = 0; f < data.length_2D(); ++f) {
      const double t = (f + 1) * lengthStep * 1e-6;
      EXPECT_NEAR(s[f] / s[c.ninety], std::sin(2 * kPi * c.nu1Hz * t), 0.02) << "P1 = " << t * 1e6 << " us";
    }
  }
}

TEST_F(SpinExamples, InversionRecoveryIsNullAtT1Ln2AndRecoversWithT1) {
  // TAU = 10, 30, ... 590 ms; T1 = 100 ms.
  auto datap = run("spins_inversion_recovery.ppg", "spins_inversion_recovery.ini", {"--linear", "TAU=10000,20000,30"});
  const TFID_2D& data = *datap;
  ASSERT_EQ(data.length_2D(), 30u);
  std::vector<double> s = firstPoints(data, 29);
  auto tau = [](std::size_t i) { return 10.0 + 20.0 * static_cast<double>(i); };
  EXPECT_LT(s[0], 0) << "inverted at the shortest delay";
  double null = 0;
  for (std::size_t i = 1; i < s.size(); ++i)
    if (s[i - 1] < 0 && s[i] >= 0) null = tau(i - 1) + 20 * s[i - 1] / (s[i - 1] - s[i]);
  EXPECT_NEAR(null, 100 * std::log(2.0), 0.02 * 100 * std::log(2.0));

  // Least squares of s = A (1 - 2 exp(-tau/T1)): A is linear, T1 searched.
  auto residual = [&](double t1, double* amplitude = nullptr) {
    double sg = 0, gg = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const double g = 1 - 2 * std::exp(-tau(i) / t1);
      sg += s[i] * g;
      gg += g * g;
    }
    const double a = sg / gg;
    if (amplitude) *amplitude = a;
    double r = 0;
    for (std::size_t i = 0; i < s.size(); ++i) r += std::pow(s[i] - a * (1 - 2 * std::exp(-tau(i) / t1)), 2);
    return r;
  };
  EXPECT_NEAR(minimise([&](double t1) { return residual(t1); }, 10, 1000), 100, 2);
}

TEST_F(SpinExamples, TheInversionRecoveryExampleRecoversFromInvertedToFull) {
  // TAU = 10, 110, ... 510 ms; T1 = 100 ms; four scans of 5000.
  auto datap = run("inversion_recovery.ppg", "spins_inversion_recovery.ini", {"--linear", "TAU=10000,100000,6"});
  const TFID_2D& data = *datap;
  ASSERT_EQ(data.length_2D(), 6u);
  std::vector<double> s = firstPoints(data, 5);
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double tauMs = 10 + 100.0 * static_cast<double>(i);
    EXPECT_NEAR(s[i], 4 * kPerScan * (1 - 2 * std::exp(-tauMs / 100)), 0.03 * 4 * kPerScan) << "TAU = " << tauMs << " ms";
  }
}

// The language examples on the spin model: each gives the signal of its
// excitation, the scans adding (a cycle of the receiver alone would cancel
// them). The sample of spins_off_resonance.ini: one line on the carrier,
// 5000 per scan, T2 = 1 s.
TEST_F(SpinExamples, LanguageExamplesGiveTheSignalOfTheirExcitation) {
  // Transverse magnetisation after a pulse of nutation nu1, offset off and
  // length t, from equilibrium.
  auto transverse = [](double nu1Hz, double offHz, double tUs) {
    const double nue = std::hypot(nu1Hz, offHz), theta = 2 * kPi * nue * tUs * 1e-6;
    return std::hypot(nu1Hz / nue * std::sin(theta), nu1Hz * offHz / (nue * nue) * (1 - std::cos(theta)));
  };
  // The 8-bit amplitude word of POWER 80 is 204 of 255, of POWER 60 153.
  struct TCase {
    const char* program;
    int scans;
    double perScan;
  } cases[] = {
      {"onepulse.ppg", 16, transverse(40000, 0, 5)},
      {"import.ppg", 1, transverse(40000, 0, 5)},
      {"async_decoupling.ppg", 4, transverse(40000, 0, 5)},
      // Excited 25 kHz off the carrier; the receiver's reference moves with
      // the synthesizer.
      {"frequency.ppg", 2, transverse(30000, 25000, 5)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.program);
    auto datap = run(c.program, "spins_off_resonance.ini", {});
    const TFID_2D& data = *datap;
    ASSERT_EQ(data.length_2D(), 1u);
    EXPECT_NEAR(std::abs(point(data, 0, 0)), c.scans * kPerScan * c.perScan, 0.02 * c.scans * kPerScan);
  }
}

TEST_F(SpinExamples, TheSpinEchoExampleAcquiresFromTheTopOfItsEcho) {
  // A Lorentzian spread of 200 Hz: the train refocuses it, so the signal
  // is largest where the acquisition starts and falls after it.
  auto datap = run("spinecho.ppg", "spins_hahn_echo.ini", {});
  const TFID_2D& data = *datap;
  ASSERT_EQ(data.length_2D(), 1u);
  const double top = std::abs(point(data, 0, 0));
  for (std::uint32_t k = 1; k < data.al(); ++k) ASSERT_LE(std::abs(point(data, 0, k)), top * 1.001) << k;
  // DW 5 us: 1 ms after the top it has fallen by more than T2 alone gives.
  EXPECT_LT(std::abs(point(data, 0, 200)) / top, 0.6);
}

// A shaped pulse plays its table step by step: the shape's amplitude (511
// is full, 50 kHz) in place of the amplitude gate and its phase on top of
// the gates'; a phase shape takes its amplitude from the gate.
TEST_F(SpinExamples, ShapedPulsesTurnTheSpinsAsTheirTablesSay) {
  fs::copy_file(fs::path(MIRVALE_SOURCE_DIR) / "examples" / "gates.ini", dir / "gates.ini");
  struct TCase {
    const char* shape;
    const char* pulse;
    double phaseDeg;  // of the signal, from that of a plain 90-degree pulse
  } cases[] = {
      {"ampshape S = (CH1; 511, 511, 511, 511);", "pulse(5u; TX, S)", 0},
      {"ampshape S = (CH1; 255, 256, 256, 255, 256);", "pulse(10u; TX, S)", 0},
      {"ampshape S = (CH1; -511, -511);", "pulse(5u; TX, S)", 180},
      {"apshape S = (CH1; 511, 90, 511, 90, 511, 90);", "pulse(5u; TX, S)", 90},
      {"phaseshape S = (CH1; 90, 90, 90);", "pulse(10u; TX, A1(50), S)", 90},
      // Half the pulse at full amplitude and phase 0, half at phase 180:
      // the second half turns the spins back.
      {"apshape S = (CH1; 511, 0, 511, 180);", "pulse(10u; TX, S)", -1},
  };
  auto program = [&](const std::string& shape, const std::string& pulse) {
    const fs::path p = dir / ("shaped" + std::to_string(FPrograms++) + ".ppg");
    std::ofstream(p) << "uses = gates.ini;\n" << shape << "\naux PD = 100m;\naux NA = 1;\naux AL = 64;\naux DW = 10u;\n"
                     << "acqphase = X;\nstart\ninit\n" << pulse << "\ndelay(10u)\npulse(ACQTIME; ADC)\nrelax\n";
    return p.string();
  };
  auto plainp = run(program("", "pulse(5u; TX, A1(100))"), "spins_off_resonance.ini", {"--filter", "off"});
  const TComplex plain = point(*plainp, 0, 0);
  ASSERT_NEAR(std::abs(plain), kPerScan, 0.02 * kPerScan);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.shape);
    auto datap = run(program(c.shape, c.pulse), "spins_off_resonance.ini", {"--filter", "off"});
    const TComplex s = point(*datap, 0, 0);
    if (c.phaseDeg < 0) {
      EXPECT_LT(std::abs(s), 0.02 * kPerScan);
      continue;
    }
    EXPECT_NEAR(std::abs(s), kPerScan, 0.02 * kPerScan);
    EXPECT_NEAR(std::remainder(std::arg(s / plain) * 180 / kPi - c.phaseDeg, 360), 0, 1.5);
  }
}

TEST_F(SpinExamples, HahnEchoTopsDecayWithT2WhileTheSignalAroundThemDecaysWithT2Star) {
  // TAU = 1, 3, ... 19 ms; T2 = 20 ms, a Lorentzian spread of 200 Hz.
  auto datap = run("spins_hahn_echo.ppg", "spins_hahn_echo.ini", {"--linear", "TAU=1000,2000,10"});
  const TFID_2D& data = *datap;
  ASSERT_EQ(data.length_2D(), 10u);
  const double t2Ms = 20, t2StarMs = 1 / (1 / t2Ms + kPi * 200 * 1e-3);
  // Echo tops against exp(-2 TAU / T2), and T2 from their logarithms.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::uint32_t f = 0; f < data.length_2D(); ++f) {
    const double twoTauMs = 2 * (1 + 2.0 * f);
    const double ratio = std::abs(point(data, f, 0)) / std::abs(point(data, 0, 0));
    EXPECT_NEAR(ratio, std::exp(-(twoTauMs - 2) / t2Ms), 0.02) << "2 TAU = " << twoTauMs << " ms";
    const double y = std::log(std::abs(point(data, f, 0)));
    sx += twoTauMs;
    sy += y;
    sxx += twoTauMs * twoTauMs;
    sxy += twoTauMs * y;
  }
  const double n = data.length_2D();
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  EXPECT_NEAR(-1 / slope, t2Ms, 0.02 * t2Ms);
  // After its top the echo decays as a FID does, with T2* (DW 20 us):
  // 0.2 ms to 3 ms after the top.
  for (std::uint32_t k : {25u, 50u, 100u, 150u}) {
    const double t = (k - 10) * 0.02;
    const double ratio = std::abs(point(data, 0, k)) / std::abs(point(data, 0, 10));
    EXPECT_NEAR(ratio / std::exp(-t / t2StarMs), 1, 0.02) << k;
  }
}

TEST_F(SpinExamples, TwoStepCycleAddsWithAFollowingReceiverAndCancelsWithAFixedOne) {
  auto addsp = run("spins_phase_cycle.ppg", "spins_phase_cycle.ini", {"--filter", "off"});
  const TFID_2D& adds = *addsp;
  auto cancelsp = run("spins_phase_cycle_wrong.ppg", "spins_phase_cycle.ini", {"--filter", "off"});
  const TFID_2D& cancels = *cancelsp;
  // Four scans of 5000 after 10 us at T2 = 5 ms.
  const double sum = std::abs(point(adds, 0, 0));
  EXPECT_NEAR(sum, 4 * kPerScan * std::exp(-0.01 / 5), 0.02 * 4 * kPerScan);
  for (std::uint32_t k : {0u, 10u, 50u}) EXPECT_LE(std::abs(point(cancels, 0, k)), 0.01 * sum) << k;
}

TEST_F(SpinExamples, CyclopsRemovesTheQuadratureImageOfAnImbalancedReceiver) {
  // The line at +2 kHz (T2 5 ms), its image at -2 kHz (DW 10 us).
  auto imageToLine = [&](const TFID_2D& d) {
    auto [line, image] = lineAndImage(d, 2000, 5, 10);
    return image / line;
  };
  const double oneScan = imageToLine(*run("spins_cyclops.ppg", "spins_cyclops.ini", {"--set", "NA=1"}));
  const double cyclops = imageToLine(*run("spins_cyclops.ppg", "spins_cyclops.ini", {}));
  // 10 % gain and 5 degrees: the image of one scan is about 24 dB down.
  EXPECT_NEAR(20 * std::log10(oneScan), -23.6, 1.5);
  EXPECT_LE(20 * std::log10(cyclops / oneScan), -40);
}

TEST_F(SpinExamples, OffResonancePulseTurnsAboutTheTiltedField) {
  const double offsetsHz[] = {0, 10000, 25000, 50000};
  auto datap = run("spins_off_resonance.ppg", "spins_off_resonance.ini",
                     {"--filter", "off", "--random", "FOFF=10.5,10.51,10.525,10.55"});
  const TFID_2D& data = *datap;
  ASSERT_EQ(data.length_2D(), 4u);
  for (std::uint32_t f = 0; f < 4; ++f) {
    SCOPED_TRACE(offsetsHz[f]);
    // The transmitter's frame is offsetsHz above the line: the line sits
    // at -offset in it. A 5 us pulse of 50 kHz about (ν1, 0, Δ) from +z,
    // then 10 us of free precession at Δ.
    const double nu1 = 50000, delta = -offsetsHz[f];
    const double nuEff = std::hypot(nu1, delta);
    const double sinA = nu1 / nuEff, cosA = delta / nuEff, theta = 2 * kPi * nuEff * 5e-6;
    const TComplex mPlus(sinA * cosA * (1 - std::cos(theta)), -sinA * std::sin(theta));
    const TComplex expected = 2 * kPerScan * TComplex(0, 1) * mPlus * std::polar(1.0, 2 * kPi * delta * 10e-6);
    const TComplex got = point(data, f, 0);
    EXPECT_NEAR(std::abs(got) / (2 * kPerScan), std::abs(expected) / (2 * kPerScan), 0.02);
    EXPECT_NEAR(std::remainder(std::arg(got) - std::arg(expected), 2 * kPi) * 180 / kPi, 0, 1.0);
  }
}

TEST_F(SpinExamples, FirFilterCutsALineAboveItsCutoffAsItsDesignedResponseSays) {
  // Lines at 5 kHz and 60 kHz, DW 2 us; cutoff 0.01 of 4 MHz = 40 kHz.
  auto offp = run("spins_filter.ppg", "spins_filter.ini", {"--filter", "off"});
  const TFID_2D& off = *offp;
  auto onp = run("spins_filter.ppg", "spins_filter.ini", {"--filter", "0.01"});
  const TFID_2D& on = *onp;
  TDigitalFilter filter;
  filter.setTaps(135);
  filter.setCutOff(0.01f);
  for (double f : {5000.0, 60000.0}) {
    SCOPED_TRACE(f);
    const double measuredDb = 20 * std::log10(lineAmplitude(on, 0, f, 2) / lineAmplitude(off, 0, f, 2));
    EXPECT_NEAR(measuredDb, filter.frequencyResponse(2 * kPi * f * 0.25e-6), 1.0);
  }
  EXPECT_LT(20 * std::log10(lineAmplitude(on, 0, 60000, 2) / lineAmplitude(off, 0, 60000, 2)), -12);
}

}  // namespace
