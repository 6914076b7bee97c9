// Group delay, ppm scale and reference against independent references: the
// real Bruker and Varian data sets, and signals whose transform is known in
// closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "common/numberText.h"
#include "data/dataFiles.h"
#include "data/dataPageCommands.h"
#include "data/ppmScale.h"
#include "process/operationTable.h"
#include "process/processCommands.h"
#include "process/recipe.h"
#include "process/spectrumAnalysis.h"
#include "processFixture.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

const std::string kRealData = std::string(MIRVALE_TESTDATA_DIR) + "/real/";
constexpr double kPi = std::numbers::pi;

// Applies one recipe line as mirvale process does.
TApplyResult applyLine(TFID_2D& set, TProcessOperations& operations, const std::string& line) {
  TRecipeStep step;
  std::string message;
  EXPECT_TRUE(parseRecipeLine(line, "", step, message)) << line << ": " << message;
  return applyAndRecord(set, operations, step.request(set));
}

// Applies recipe lines; the list lines come back.
std::vector<std::string> apply(TFID_2D& set, const std::vector<std::string>& lines) {
  TProcessOperations operations;
  std::vector<std::string> list;
  for (const std::string& line : lines) {
    const TApplyResult r = applyLine(set, operations, line);
    EXPECT_TRUE(r.applied()) << line << ": " << r.message;
    updateListLines(list, r);
  }
  return list;
}

std::unique_ptr<TFID_2D> readReal(const std::string& name) {
  auto set = std::make_unique<TFID_2D>(1, 1);
  const TFileStatus s = readDataSetFile(*set, kRealData + name);
  EXPECT_TRUE(s) << s.message;
  return set;
}

// The first-order phase (degrees across the width) that the automatic
// phase correction finds in FID 0 of the set (that correction is checked
// against spectra of known phases below).
double firstOrderFound(TFID_2D& set) {
  TProcessOperations operations;
  EXPECT_TRUE(applyLine(set, operations, "autophase").applied());
  return static_cast<const TFIDAutoPhase&>(operations.Items(0)).found1;
}

}  // namespace

// Both Bruker sets: with the delay the file records (GRPDLY; the older
// set only DECIM 8 with DSPFVS 12) taken out, the spectrum needs a small
// first-order phase (a fit of the raw FID's lines puts it at about 8
// degrees for the naphthoic acid; the automatic phase finds -7 and 20,
// the lines spanning a fifth of the width), where the delay alone makes
// some 19000 and 27000 degrees; half a point of delay more makes 180
// degrees.
TEST(GroupDelay, RealBrukerSpectraNeedLittleFirstOrderPhase) {
  for (const char* name : {"bruker/naphthoic-acid-1h", "bruker/coffee-2d"}) {
    SCOPED_TRACE(name);
    auto set = readReal(name);
    EXPECT_GT(set->groupDelayPoints, 50);
    const std::vector<std::string> list = apply(*set, {"groupdelay", "fft"});
    EXPECT_EQ(list[0].rfind("1: Group delay removed: ", 0), 0u) << list[0];
    EXPECT_EQ(set->groupDelayPoints, 0);
    EXPECT_LT(std::fabs(firstOrderFound(*set)), 25);

    auto off = readReal(name);
    apply(*off, {"groupdelay:" + formatNumber(off->groupDelayPoints + 0.5), "fft"});
    EXPECT_GT(std::fabs(firstOrderFound(*off)), 120);
  }
}

// A pure tone delayed by d points comes back as the tone itself, for whole
// and fractional d, either sign of frequency, in the time domain and, the
// same ramp, on a spectrum.
TEST(GroupDelay, ADelayedToneComesBackUndelayed) {
  constexpr std::uint32_t n = 64;
  struct TCase {
    double cycles;  // per n points; a whole number, so the tone is periodic
    double delay;
  };
  for (const TCase c : {TCase{5, 3}, TCase{-7, 2.5}, TCase{12, 67.98}, TCase{0, 1.25}}) {
    SCOPED_TRACE(testing::Message() << c.cycles << " cycles, delay " << c.delay);
    TPoints delayed(n), tone(n);
    for (std::uint32_t k = 0; k < n; ++k) {
      tone[k] = std::polar(1.0, 2 * kPi * c.cycles * k / n);
      delayed[k] = std::polar(1.0, 2 * kPi * c.cycles * (k - c.delay) / n);
    }
    auto set = makeSet({delayed});
    apply(*set, {"groupdelay:" + formatNumber(c.delay)});
    const TPoints got = pointsOf(set->FID(0));
    for (std::uint32_t k = 0; k < n; ++k) EXPECT_LT(std::abs(got[k] - tone[k]), 1e-9) << k;

    auto spectrum = makeSet({delayed});
    auto reference = makeSet({tone});
    apply(*spectrum, {"fft", "groupdelay:" + formatNumber(c.delay)});
    apply(*reference, {"fft"});
    const TPoints a = pointsOf(spectrum->FID(0)), b = pointsOf(reference->FID(0));
    for (std::uint32_t k = 0; k < n; ++k) EXPECT_LT(std::abs(a[k] - b[k]), 1e-9) << k;
  }
}

TEST(GroupDelay, ASetThatRecordsNoneIsUnchangedAndTheListSaysSo) {
  auto set = readReal("vnmr/proton");
  const TPoints before = pointsOf(set->FID(0));
  const std::vector<std::string> list = apply(*set, {"groupdelay"});
  EXPECT_EQ(list[0], "1: Group delay: none recorded with the data set; nothing changed");
  EXPECT_EQ(pointsOf(set->FID(0)), before);
}

// The Bruker set's scale against what its file says: the carrier SFO1 and 0
// ppm at BF1 (there are no processing parameters beside it).
TEST(PpmScale, BrukerSetKnowsWhereZeroPpmLies) {
  auto bruker = readReal("bruker/naphthoic-acid-1h");
  const TPpmScale b = ppmScale(*bruker);
  EXPECT_DOUBLE_EQ(b.carrierMHz, 500.13750195);
  EXPECT_DOUBLE_EQ(b.zeroPpmMHz, 500.13);
  // O1 7501.95 Hz above BF1 at 500.13 MHz.
  EXPECT_NEAR(b.carrierPpm(), 7501.95 / 500.13, 1e-6);

}

// The Varian proton set (methanol-d4) on the scale its procpar gives
// (sfrq, and 0 ppm at reffrq): its largest line, HOD, at 4.87 ppm, and the
// middle line of the CHD2OD quintet at 3.31 ppm, each within a hundredth of
// a ppm (about a third of a point).
TEST(PpmScale, VarianLinesStandAtTheirKnownShifts) {
  auto varian = readReal("vnmr/proton");
  const TPpmScale v = ppmScale(*varian);
  EXPECT_DOUBLE_EQ(v.carrierMHz, 599.8311617);
  EXPECT_DOUBLE_EQ(v.zeroPpmMHz, 599.826355589);
  apply(*varian, {"fft", "autophase"});
  const std::vector<TPeak> peaks = findPeaks(*varian, 0, 0.005);
  ASSERT_FALSE(peaks.empty());
  const TPeak* largest = &peaks[0];
  for (const TPeak& p : peaks) {
    if (p.height > largest->height) largest = &p;
  }
  EXPECT_NEAR(largest->ppm, 4.87, 0.01);
  const TPeak* methanol = &peaks[0];
  for (const TPeak& p : peaks) {
    if (std::fabs(p.ppm - 3.31) < std::fabs(methanol->ppm - 3.31)) methanol = &p;
  }
  EXPECT_NEAR(methanol->ppm, 3.31, 0.01);
}

// A Bruker set with processing parameters takes 0 ppm from their SF: the
// ppm of its first point is then the OFFSET of TopSpin's axis, (SFO1 x 10^6
// + SW_h / 2) / SF - 10^6 with SF in Hz, to within a point.
TEST(PpmScale, BrukerProcessingParametersGiveZeroPpm) {
  TTempDir dir("procs");
  const std::string set = dir.path("naphthoic/");
  std::filesystem::create_directories(set + "pdata/1");
  for (const char* name : {"acqus", "fid"}) {
    std::filesystem::copy_file(kRealData + "bruker/naphthoic-acid-1h/" + name, set + name);
  }
  const double sf = 500.1299874, swHz = 17482.5174825175, sfo1 = 500.13750195;
  const double offset = (sfo1 * 1e6 + swHz / 2) / sf - 1e6;  // ppm, with SF in MHz
  std::ofstream(set + "pdata/1/procs") << "##TITLE= Parameter file\n##$OFFSET= " << formatGeneral(offset, 12)
                                       << "\n##$SF= " << formatGeneral(sf, 12) << "\n##$SI= 8192\n##END=\n";
  TFID_2D data(1, 1);
  ASSERT_TRUE(readDataSetFile(data, set));
  const TPpmScale scale = ppmScale(data);
  EXPECT_DOUBLE_EQ(scale.zeroPpmMHz, sf);
  const double ppmPerPoint = swHz / 8192 / sf;
  EXPECT_NEAR(scale.ppmOfOffset(offsetHzOfPoint(data, 8192, 0)), offset, ppmPerPoint);
}

// The scale survives the processed-data pair; a set of the system's own
// without a reference writes no keys, so its file is what it always was.
TEST(PpmScale, ProcessedPairKeepsTheScale) {
  TTempDir dir("ppmscale");
  auto bruker = readReal("bruker/naphthoic-acid-1h");
  ASSERT_TRUE(saveProcessedData(*bruker, dir.path("b.sm2p"), false, false));
  TFID_2D back(1, 1);
  ASSERT_TRUE(readDataSetFile(back, dir.path("b.sm2p")));
  EXPECT_DOUBLE_EQ(back.carrierMHz, 500.13750195);
  EXPECT_DOUBLE_EQ(back.zeroPpmMHz, 500.13);
  EXPECT_DOUBLE_EQ(back.groupDelayPoints, 53.289);

  auto own = makeSet({{1, 2, 3, 4}});
  own->Setsf1(100);
  EXPECT_EQ(processedParameterLines(*own).size(), 3u);
}

// reference:PPM,HZ puts the line HZ from the carrier at PPM; left without
// HZ it takes the largest line, found between points.
TEST(Reference, PutsTheLineAtItsShift) {
  constexpr std::uint32_t n = 1024;
  constexpr float dwUs = 100;  // 10 kHz wide
  // A decaying line at +1234.5 Hz from the carrier.
  TPoints fid(n);
  for (std::uint32_t k = 0; k < n; ++k) {
    const double t = k * dwUs * 1e-6;
    fid[k] = std::polar(std::exp(-t / 0.01), 2 * kPi * 1234.5 * t);
  }
  // The largest line is found within a tenth of a point (0.98 Hz here).
  struct TCase {
    std::string line;
    double hz;
    double toleranceHz;
  };
  for (const TCase& c : {TCase{"reference:7.26,1234.5", 1234.5, 1e-6}, TCase{"reference:7.26", 1234.5, 0.98},
                          TCase{"reference:-2,-300", -300, 1e-6}}) {
    SCOPED_TRACE(c.line);
    auto set = makeSet({fid}, dwUs);
    set->Setsf1(400.25f);
    apply(*set, {"fft", c.line});
    const TPpmScale s = ppmScale(*set);
    const double ppm = c.line.find("-2") != std::string::npos ? -2 : 7.26;
    // The definition: (nu - nu0) / nu0, nu = carrier + offset.
    const double nu = s.carrierMHz * 1e6 + c.hz;
    EXPECT_NEAR((nu - s.zeroPpmMHz * 1e6) / (s.zeroPpmMHz * 1e6) * 1e6, ppm, c.toleranceHz / 400.25);
    EXPECT_DOUBLE_EQ(s.carrierMHz, 400.25f);
  }
  auto fidOnly = makeSet({fid}, dwUs);
  fidOnly->Setsf1(400);
  TProcessOperations operations;
  const TApplyResult r = applyLine(*fidOnly, operations, "reference:0");
  EXPECT_EQ(r.outcome, TApplyOutcome::failed);
  EXPECT_NE(r.message.find("spectrum"), std::string::npos) << r.message;
}

namespace {

// A spectrum of n points computed in closed form: Lorentzian lines (real
// part absorptive) at `position` points with half width `gamma` points and
// signed height, plus Gaussian noise of deviation `noise` in both parts
// (fixed seed).
struct TLine {
  double position;
  double gamma;
  double height;
};

TPoints lorentzians(std::uint32_t n, const std::vector<TLine>& lines, double noise, unsigned seed = 7) {
  TPoints z(n);
  for (const TLine& l : lines) {
    for (std::uint32_t k = 0; k < n; ++k) z[k] += l.height * l.gamma / std::complex<double>(l.gamma, -(k - l.position));
  }
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0, noise);
  for (auto& v : z) v += std::complex<double>(gauss(random), gauss(random));
  return z;
}

std::unique_ptr<TFID_2D> spectrumSet(const TPoints& z) {
  auto set = makeSet({z});
  set->FID(0).domain = TDomain::dmFrequency;
  set->Setsf1(400);
  return set;
}

}  // namespace

// Spectra turned by known zero- and first-order phases (first order about
// point 0, in degrees across the width, as phase1 turns them) at a
// signal-to-noise of 50: the automatic phase brings every line back to
// absorption within 2 degrees, lines of both signs alike, the largest
// positive. Each line's phase is measured against the true line over its
// own region.
TEST(AutoPhase, FindsKnownPhasesWithinTwoDegrees) {
  constexpr std::uint32_t n = 4096;
  const std::vector<TLine> positive = {{600, 3, 0.6}, {1400, 2, 1.0}, {1460, 2, 0.5}, {2600, 4, 0.8}, {3500, 3, 0.4}};
  const std::vector<TLine> bothSigns = {{500, 3, -0.5}, {1200, 2, 1.0}, {2100, 3, -0.7}, {2900, 2, 0.6}, {3700, 4, -0.3}};
  struct TCase {
    const std::vector<TLine>* lines;
    double phase0;
    double phase1;
    bool zeroOnly;
  };
  for (const TCase& c : {TCase{&positive, 37, -150, false}, TCase{&positive, -120, 410, false},
                          TCase{&bothSigns, 75, 260, false}, TCase{&bothSigns, -170, -600, false},
                          TCase{&positive, 100, 0, true}, TCase{&bothSigns, -60, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.phase0 << ", " << c.phase1 << (c.zeroOnly ? " (zero order only)" : ""));
    const TPoints truth = lorentzians(n, *c.lines, 0);
    TPoints turned = lorentzians(n, *c.lines, 1.0 / 50);
    for (std::uint32_t k = 0; k < n; ++k) {
      turned[k] *= std::polar(1.0, -(c.phase0 + c.phase1 * (0.0 - k) / n) * kPi / 180);
    }
    auto set = spectrumSet(turned);
    const std::vector<std::string> list = apply(*set, {c.zeroOnly ? "autophase:0" : "autophase"});
    EXPECT_EQ(list[0].rfind("1: Automatic phase correction: 0th order ", 0), 0u) << list[0];
    EXPECT_EQ(list[0].find("1st order") == std::string::npos, c.zeroOnly) << list[0];
    const TPoints got = pointsOf(set->FID(0));
    for (const TLine& l : *c.lines) {
      std::complex<double> overlap;
      const auto from = static_cast<std::uint32_t>(l.position - 10 * l.gamma);
      const auto to = static_cast<std::uint32_t>(l.position + 10 * l.gamma);
      for (std::uint32_t k = from; k <= to; ++k) overlap += got[k] * std::conj(truth[k]);
      EXPECT_LT(std::fabs(std::arg(overlap)) * 180 / kPi, 2.0) << "line at " << l.position;
    }
  }
}

// Lines narrower than a point, whose FID is cut off long before it has
// decayed (as in a well-shimmed proton spectrum): each line's samples are
// the closed-form transform of a decaying tone of n points, sum of q^t =
// (1 - q^n) / (1 - q), which turns each line by where between two points
// it stands. At a signal-to-noise of 200 the automatic phase still brings
// every line within 2 degrees (the error falls as the noise does: about 6
// degrees at 50, where a place off by a twentieth of a point turns such a
// line by as much).
TEST(AutoPhase, FindsThePhaseOfLinesCutOffBeforeTheyDecay) {
  constexpr std::uint32_t n = 4096;
  const std::vector<TLine> lines = {{700.3, 0.15, 1.0}, {1210.8, 0.25, 0.7}, {1214.4, 0.3, 0.6},
                                    {2333.55, 0.2, 0.9}, {3050.9, 0.4, 0.5}};
  auto cutOff = [&](double noise) {
    TPoints z = lorentzians(n, {}, noise);
    for (const TLine& l : lines) {
      const double r = 2 * kPi * l.gamma / n;
      for (std::uint32_t m = 0; m < n; ++m) {
        const std::complex<double> q = std::exp(std::complex<double>(-r, 2 * kPi * (m - l.position) / n));
        z[m] += l.height * (1 - std::exp(-r)) * (1.0 - std::pow(q, n)) / (1.0 - q);
      }
    }
    return z;
  };
  const TPoints truth = cutOff(0);
  TPoints turned = cutOff(1.0 / 200);
  for (std::uint32_t k = 0; k < n; ++k) turned[k] *= std::polar(1.0, -(50 + 120 * (0.0 - k) / n) * kPi / 180);
  auto set = spectrumSet(turned);
  apply(*set, {"autophase"});
  const TPoints got = pointsOf(set->FID(0));
  for (const TLine& l : lines) {
    std::complex<double> overlap;
    for (auto k = static_cast<std::uint32_t>(l.position - 3); k <= static_cast<std::uint32_t>(l.position + 4); ++k) {
      overlap += got[k] * std::conj(truth[k]);
    }
    EXPECT_LT(std::fabs(std::arg(overlap)) * 180 / kPi, 2.0) << "line at " << l.position;
  }
}

TEST(AutoPhase, RefusesATimeSignal) {
  auto set = makeSet({{1, 2, 3, 4}});
  TProcessOperations operations;
  const TApplyResult r = applyLine(*set, operations, "autophase");
  EXPECT_EQ(r.outcome, TApplyOutcome::failed);
  EXPECT_EQ(r.message, "Automatic phase correction works on a spectrum; transform the data first.");
}

// Lines of both signs (absorptive in the real part, dispersive in the
// imaginary part) on a known smooth baseline in each: what autobaseline
// takes away from either channel is its baseline to within 1 % of the
// largest line, the dispersive lines' slow tails notwithstanding.
TEST(AutoBaseline, TakesAwayAKnownBaseline) {
  constexpr std::uint32_t n = 4096;
  const std::vector<TLine> lines = {{700, 3, 1.0}, {720, 3, 0.6}, {1500, 5, -0.4}, {2300, 2, 0.8},
                                    {3100, 8, 0.3}, {3600, 3, -0.9}};
  struct TCase {
    std::string line;
    std::vector<double> coefficients;  // of t = -1 ... 1, lowest first
  };
  for (const TCase& c : {TCase{"autobaseline", {0.05, 0.08, -0.1, 0.06}}, TCase{"autobaseline:0", {-0.12}},
                          TCase{"autobaseline:5", {0.02, -0.05, 0.1, 0.03, -0.08, 0.04}}}) {
    SCOPED_TRACE(c.line);
    TPoints z = lorentzians(n, lines, 1.0 / 200);
    std::vector<double> baseline(n);
    for (std::uint32_t k = 0; k < n; ++k) {
      const double t = 2.0 * k / (n - 1) - 1;
      double v = 0, power = 1;
      for (const double a : c.coefficients) {
        v += a * power;
        power *= t;
      }
      baseline[k] = v;
      z[k] += std::complex<double>(v, -v / 2);
    }
    auto set = spectrumSet(z);
    const TPoints before = pointsOf(set->FID(0));
    apply(*set, {c.line});
    const TPoints after = pointsOf(set->FID(0));
    double worstReal = 0, worstImag = 0;
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::complex<double> taken = before[k] - after[k];
      worstReal = std::max(worstReal, std::fabs(taken.real() - baseline[k]));
      worstImag = std::max(worstImag, std::fabs(taken.imag() + baseline[k] / 2));
    }
    EXPECT_LT(worstReal, 0.01);
    EXPECT_LT(worstImag, 0.01);
  }
}

// Peaks of absorptive Lorentzian lines of known place, width and height
// (signal-to-noise 2000 down to 100): the place within a tenth of a point,
// the width within 5 %, highest frequency first; a line under the
// threshold, or under five deviations of the noise, is none, nor are the
// bumps of the noise on the lines' flanks.
TEST(Peaks, FindsKnownLinesBetweenPoints) {
  constexpr std::uint32_t n = 8192;
  constexpr float dwUs = 100;  // 10 kHz: 1.2207 Hz a point
  const std::vector<TLine> lines = {{1000.3, 2.5, 1.0}, {2500.75, 4, 0.5}, {2700.4, 1.5, -0.3}, {6000.5, 6, 0.2},
                                    {7000.2, 3, 0.08},   {7500.6, 3, 0.05}, {7800.5, 3, 0.002}};
  auto set = makeSet({lorentzians(n, lines, 0.0005)}, dwUs);
  set->FID(0).domain = TDomain::dmFrequency;
  set->Setsf1(400);
  const double hzPerPoint = 1e6 / dwUs / n;
  struct TCase {
    double threshold;
    std::size_t expected;  // the first lines of the table
  };
  // The last line is 4 deviations of the noise.
  for (const TCase c : {TCase{0.1, 4}, TCase{0.06, 5}, TCase{0.01, 6}, TCase{0.001, 6}}) {
    SCOPED_TRACE(c.threshold);
    const std::vector<TPeak> peaks = findPeaks(*set, 0, c.threshold);
    ASSERT_EQ(peaks.size(), c.expected);
    for (std::size_t i = 0; i < peaks.size(); ++i) {
      const TLine& l = lines[i];
      EXPECT_NEAR(peaks[i].point, l.position, 0.1) << i;
      EXPECT_NEAR(peaks[i].widthHz, 2 * l.gamma * hzPerPoint, 0.05 * 2 * l.gamma * hzPerPoint) << i;
      EXPECT_NEAR(peaks[i].height, l.height, 0.02 * std::fabs(l.height) + 0.004) << i;
      EXPECT_NEAR(peaks[i].offsetHz, (n / 2.0 - l.position) * hzPerPoint, 0.1 * hzPerPoint) << i;
      EXPECT_NEAR(peaks[i].ppm, peaks[i].offsetHz / 400, 1e-6) << i;
      if (i > 0) {
        EXPECT_GT(peaks[i - 1].ppm, peaks[i].ppm);
      }
    }
  }
  // Only noise: no peak, however low the threshold.
  auto noise = spectrumSet(lorentzians(n, {}, 0.01));
  EXPECT_TRUE(findPeaks(*noise, 0, 0).empty());
}

// Integrals of Lorentzian lines against their closed form, h gamma 2
// atan(w / gamma) over +-w points (in Hz), within 1 %; the regions in
// either order, relative to the first.
TEST(Integrals, MatchTheAreasOfKnownLines) {
  constexpr std::uint32_t n = 8192;
  constexpr float dwUs = 100;
  const std::vector<TLine> lines = {{2000, 3, 1.0}, {4000.5, 5, 0.6}, {6500.25, 2, -0.4}};
  auto set = makeSet({lorentzians(n, lines, 0.0002)}, dwUs);
  set->FID(0).domain = TDomain::dmFrequency;
  set->Setsf1(400);
  const double hzPerPoint = 1e6 / dwUs / n;
  const double w = 300;
  std::vector<std::pair<double, double>> regions;
  std::vector<double> areas;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TLine& l = lines[i];
    const double a = (n / 2.0 - (l.position - w)) * hzPerPoint, b = (n / 2.0 - (l.position + w)) * hzPerPoint;
    regions.push_back(i == 1 ? std::make_pair(b, a) : std::make_pair(a, b));
    areas.push_back(l.height * l.gamma * 2 * std::atan(w / l.gamma) * hzPerPoint);
  }
  const std::vector<TIntegral> got = integrateRegions(*set, 0, regions);
  ASSERT_EQ(got.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NEAR(got[i].value, areas[i], 0.01 * std::fabs(areas[i])) << i;
    EXPECT_NEAR(got[i].relative, areas[i] / areas[0], 0.02 * std::fabs(areas[i] / areas[0])) << i;
  }
}
