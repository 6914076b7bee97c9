// Group delay, ppm scale and reference against independent references: the
// real Bruker and Varian data sets, and signals whose transform is known in
// closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "common/numberText.h"
#include "data/dataFiles.h"
#include "data/dataPageCommands.h"
#include "data/ppmScale.h"
#include "process/operationTable.h"
#include "process/processCommands.h"
#include "process/recipe.h"
#include "processFixture.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

const std::string kRealData = std::string(MIRVALE_TESTDATA_DIR) + "/real/";
constexpr double kPi = std::numbers::pi;

// Applies recipe lines as mirvale process does; the list lines come back.
std::vector<std::string> apply(TFID_2D& set, const std::vector<std::string>& lines) {
  TProcessOperations operations;
  std::vector<std::string> list;
  for (const std::string& line : lines) {
    TRecipeStep step;
    std::string message;
    EXPECT_TRUE(parseRecipeLine(line, "", step, message)) << line << ": " << message;
    const TApplyResult r = applyAndRecord(set, operations, step.request(set));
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

// How the lines of a spectrum line up in phase. The spectrum is cut into
// line regions (points above 3 % of the largest, a margin of a 400th of the
// width around them) and each region's points summed: a region in pure
// absorption sums to its area turned by its phase. `coherence` is 1 when
// every region has one phase (a zero-order phase puts all of them right),
// and `firstOrderDeg` the first-order phase across the whole width that
// lines the regions up best (searched within +-3 turns).
struct TLinePhases {
  double coherence = 0;
  double firstOrderDeg = 0;
  std::size_t regions = 0;
};

TLinePhases linePhases(const TFID& f) {
  const std::size_t n = f.AL();
  const double largest = *std::max_element(f.abs.sig.begin(), f.abs.sig.end());
  const std::size_t margin = n / 400;
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t k = 0; k < n; ++k) {
    if (f.abs.sig[k] < 0.03 * largest) continue;
    if (!runs.empty() && k <= runs.back().second + margin) {
      runs.back().second = k;
    } else {
      runs.push_back({k, k});
    }
  }
  std::vector<std::complex<double>> z;
  std::vector<double> x;
  double total = 0;
  for (const auto& [a, b] : runs) {
    const std::size_t lo = a > margin ? a - margin : 0, hi = std::min(n - 1, b + margin);
    std::complex<double> sum;
    for (std::size_t k = lo; k <= hi; ++k) sum += std::complex<double>(f.real.sig[k], f.imag.sig[k]);
    z.push_back(sum);
    x.push_back((lo + hi) / 2.0 / n);
    total += std::abs(sum);
  }
  TLinePhases out;
  out.regions = z.size();
  double best = 0;
  for (double p1 = -1080; p1 <= 1080; p1 += 1) {
    std::complex<double> sum;
    for (std::size_t i = 0; i < z.size(); ++i) sum += z[i] * std::polar(1.0, -p1 * kPi / 180 * x[i]);
    if (std::abs(sum) > best) {
      best = std::abs(sum);
      out.firstOrderDeg = p1;
    }
    if (p1 == 0) out.coherence = std::abs(sum) / total;
  }
  return out;
}

}  // namespace

// Both Bruker sets: with the delay the file records (GRPDLY; the older
// set only DECIM 8 with DSPFVS 12) taken out, the line regions of the
// spectrum share one phase far better than without, and what first-order
// phase is left is a turn or so, where the delay alone makes some
// seventy-six turns. (Zero-filled eight times, so that the narrow lines
// are seen whole.)
TEST(GroupDelay, RealBrukerSpectraNeedLittleFirstOrderPhase) {
  for (const char* name : {"bruker/naphthoic-acid-1h", "bruker/coffee-2d"}) {
    SCOPED_TRACE(name);
    auto set = readReal(name);
    auto plain = readReal(name);
    EXPECT_GT(set->groupDelayPoints, 50);
    const std::string fill = "zerofill:" + std::to_string(7 * set->al());
    const std::vector<std::string> list = apply(*set, {"groupdelay", fill, "fft"});
    EXPECT_EQ(list[0].rfind("1: Group delay removed: ", 0), 0u) << list[0];
    EXPECT_EQ(set->groupDelayPoints, 0);
    apply(*plain, {fill, "fft"});
    const TLinePhases with = linePhases(set->FID(0));
    const TLinePhases without = linePhases(plain->FID(0));
    EXPECT_GE(with.regions, 5u);
    EXPECT_GT(with.coherence, 0.6);
    EXPECT_GT(with.coherence, without.coherence + 0.15);
    EXPECT_LT(std::fabs(with.firstOrderDeg), 540);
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
  TRecipeStep step;
  std::string message;
  ASSERT_TRUE(parseRecipeLine("reference:0", "", step, message));
  const TApplyResult r = applyAndRecord(*fidOnly, operations, step.request(*fidOnly));
  EXPECT_EQ(r.outcome, TApplyOutcome::failed);
  EXPECT_NE(r.message.find("spectrum"), std::string::npos) << r.message;
}
