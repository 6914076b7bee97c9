// The curve of an arrayed set against its variable and the least-squares fit
// of the relaxation and nutation models, against closed-form curves.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <random>

#include "process/arrayFit.h"

using namespace mirvale;
using ::testing::HasSubstr;

namespace {

constexpr double kPi = 3.14159265358979323846;

// One model with a closed-form curve and its sampling grid, x = first + step * i for i from 0 to
// count - 1. The tests compare parameters by index, so truth must follow the order in which the
// fit returns them.
struct TModelCase {
  TFitModel model;
  // The curve and the parameters it was made with, in the model's order.
  std::function<double(double)> curve;
  std::vector<double> truth;
  // The variable's values: first, step, count.
  double first, step;
  int count;
};

// Samples the case's curve on its grid. Without a generator the points are exact; with one, each y
// gets Gaussian noise of standard deviation `noise`. The caller's generator advances from call to
// call, so repeated calls give different noisy copies.
TArrayCurve sampled(const TModelCase& c, double noise = 0, std::mt19937* random = nullptr) {
  TArrayCurve curve;
  curve.unit = "ms";
  std::normal_distribution<double> gauss(0, 1);
  for (int i = 0; i < c.count; ++i) {
    const double x = c.first + c.step * i;
    curve.x.push_back(x);
    curve.y.push_back(c.curve(x) + (random ? noise * gauss(*random) : 0));
  }
  return curve;
}

// truth[0] is the amplitude in every case and sets the scale of the noise and of the residual
// tolerances, so a new case needs a nonzero first parameter. The saturation case has a negative
// one, which is why the tests take its magnitude.
const std::vector<TModelCase>& modelCases() {
  static const std::vector<TModelCase> cases = {
      {TFitModel::t1Inversion, [](double t) { return 8000 * (1 - 2 * 0.95 * std::exp(-t / 100)); }, {8000, 0.95, 100},
       10, 20, 30},
      {TFitModel::t1Saturation, [](double t) { return -300 * (1 - std::exp(-t / 2.5)); }, {-300, 2.5}, 0.5, 0.5, 12},
      {TFitModel::t2, [](double t) { return 7000 * std::exp(-t / 20); }, {7000, 20}, 2, 4, 10},
      {TFitModel::nutation, [](double p) { return 2e4 * std::sin(kPi / 2 * p / 5) * std::exp(-p / 40); },
       {2e4, 5, 40}, 1, 1, 20},
      {TFitModel::exponential, [](double x) { return 50 * std::exp(-x / 0.3) + 12; }, {50, 0.3, 12}, 0, 0.1, 15},
  };
  return cases;
}

// A set of `fids` FIDs of `al` points whose point k of FID j is j + 100 k,
// arrayed over the FIDs with the values 10, 20, ...
std::unique_ptr<TFID_2D> arrayedSet(std::uint32_t fids, std::uint32_t al) {
  auto set = std::make_unique<TFID_2D>(10, al);
  TArrayedVariable tau{"TAU", "ms", true, {}};
  for (std::uint32_t j = 0; j < fids; ++j) {
    set->add();
    // The value tells where it came from: point 2 of FID 1 is 201, so a mix-up of FIDs and points
    // shows in the expected numbers.
    for (std::uint32_t k = 0; k < al; ++k) set->FID(j).real.sig[k] = j + 100.0 * k;
    tau.values.push_back(10.0 * (j + 1));
  }
  set->array.variables.push_back(tau);
  return set;
}

}  // namespace

TEST(ArrayFit, EveryModelGivesBackTheParametersOfItsExactCurve) {
  for (const TModelCase& c : modelCases()) {
    SCOPED_TRACE(fitModelName(c.model));
    const TFitResult fit = fitCurve(sampled(c), c.model);
    ASSERT_EQ(fit.refusal, "");
    ASSERT_EQ(fit.parameters.size(), c.truth.size());
    for (std::size_t k = 0; k < c.truth.size(); ++k) {
      EXPECT_NEAR(fit.parameters[k].value, c.truth[k], 1e-6 * std::fabs(c.truth[k])) << fit.parameters[k].name;
    }
    EXPECT_LT(fit.rmsResidual, 1e-6 * std::fabs(c.truth[0]));
    EXPECT_EQ(fit.points, static_cast<std::size_t>(c.count));
    for (int i = 0; i < c.count; ++i) {
      const double x = c.first + c.step * i;
      EXPECT_NEAR(fit.fitted[static_cast<std::size_t>(i)], c.curve(x), 1e-6 * std::fabs(c.truth[0]));
      // The fit's own table of fitted values and the curve recomputed from its parameters must
      // both agree with the exact curve.
      EXPECT_NEAR(fitModelValue(c.model, fit.parameters, x), c.curve(x), 1e-6 * std::fabs(c.truth[0]));
    }
  }
}

TEST(ArrayFit, StandardErrorsAreTheSpreadOfFitsToNoisyCurves) {
  // Many noisy copies of each curve: the fitted values scatter about the
  // truth by the standard error each fit reports.
  std::mt19937 random(11);
  for (const TModelCase& c : modelCases()) {
    SCOPED_TRACE(fitModelName(c.model));
    // One percent of the amplitude, for example 80 for the inversion curve of amplitude 8000.
    const double noise = 0.01 * std::fabs(c.truth[0]);
    const int runs = 300;
    const std::size_t n = c.truth.size();
    std::vector<double> sum(n), squares(n), reported(n);
    for (int r = 0; r < runs; ++r) {
      const TFitResult fit = fitCurve(sampled(c, noise, &random), c.model);
      ASSERT_EQ(fit.refusal, "");
      for (std::size_t k = 0; k < n; ++k) {
        const double d = fit.parameters[k].value - c.truth[k];
        sum[k] += d;
        squares[k] += d * d;
        // Dividing each term by runs makes this the mean reported error once the loop ends.
        reported[k] += fit.parameters[k].error / runs;
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      // The mean of the squares minus the square of the mean: a common offset of the fits from the
      // truth drops out and only their scatter is left.
      const double spread = std::sqrt(squares[k] / runs - std::pow(sum[k] / runs, 2));
      EXPECT_NEAR(reported[k] / spread, 1, 0.2) << "parameter " << k;
    }
  }
}

TEST(ArrayFit, RefusesCurvesThatCannotDetermineTheModel) {
  // The y values halve at every step of 20, an exact decay. Three points are refused for the three
  // parameters of t1Inversion but are enough for the two of t2.
  TArrayCurve three{{10, 30, 50}, {8, 4, 2}, "TAU (ms)", "ms"};
  EXPECT_THAT(fitCurve(three, TFitModel::t1Inversion).refusal, HasSubstr("3 parameters; the curve has 3 points"));
  EXPECT_EQ(fitCurve(three, TFitModel::t2).refusal, "");
  // Four points would pass the count for three parameters, but 10 occurs three times, so only two
  // different x remain.
  TArrayCurve sameX{{10, 10, 10, 20}, {1, 2, 3, 4}, "TAU (ms)", "ms"};
  EXPECT_THAT(fitCurve(sameX, TFitModel::t1Inversion).refusal, HasSubstr("2 different values"));
  TArrayCurve rising{{1, 2, 3, 4, 5}, {1, 2, 4, 8, 16}, "TAU (ms)", "ms"};
  // A growth has no decay time: the time constant runs off to infinity or
  // below zero.
  EXPECT_THAT(fitCurve(rising, TFitModel::t2).refusal, HasSubstr("t2"));
}

TEST(ArrayFit, CurveIsAPointOfEveryFIDOrOneFIDOfATransposedSet) {
  auto set = arrayedSet(4, 3);
  TArrayCurve curve;
  TCurveChoice point;
  point.point = 2;
  ASSERT_EQ(arrayCurve(*set, point, curve), "");
  EXPECT_THAT(curve.x, ::testing::ElementsAre(10, 20, 30, 40));
  EXPECT_THAT(curve.y, ::testing::ElementsAre(200, 201, 202, 203));
  EXPECT_EQ(curve.xLabel, "TAU (ms)");

  // The bounds are given in reverse order and still select points 1 and 2. Their values are
  // summed, not averaged: FID 0 gives 100 + 200 = 300. The scale multiplies x and appears in the
  // label, but leaves y alone.
  TCurveChoice region;
  region.region = true;
  region.from = 2;
  region.to = 1;
  region.scale = 2;
  ASSERT_EQ(arrayCurve(*set, region, curve), "");
  EXPECT_THAT(curve.x, ::testing::ElementsAre(20, 40, 60, 80));
  EXPECT_THAT(curve.y, ::testing::ElementsAre(300, 302, 304, 306));
  EXPECT_EQ(curve.xLabel, "2*TAU (ms)");

  // The transposed set: FID k holds point k of every former FID.
  auto transposed = std::make_unique<TFID_2D>(10, 4);
  for (std::uint32_t k = 0; k < 3; ++k) {
    transposed->add();
    for (std::uint32_t j = 0; j < 4; ++j) transposed->FID(k).real.sig[j] = set->FID(j).real.sig[k];
  }
  transposed->array = set->array;
  // The array's values now run along the points, so the chosen point 2 selects FID 2 and its four
  // points form the same curve as before.
  transposed->array.alongPoints = true;
  ASSERT_EQ(arrayCurve(*transposed, point, curve), "");
  EXPECT_THAT(curve.y, ::testing::ElementsAre(200, 201, 202, 203));

  // Index 3 is one past the end in both layouts, and each message names what ran out: FIDs here,
  // points in the untransposed set.
  point.point = 3;
  EXPECT_THAT(arrayCurve(*transposed, point, curve), HasSubstr("beyond the 3 FIDs"));
  EXPECT_THAT(arrayCurve(*set, point, curve), HasSubstr("beyond the 3 points"));
  // Removing a FID leaves the array's four values in place, and the mismatch is refused instead of
  // pairing values with the wrong FIDs.
  set->Delete(3);
  EXPECT_THAT(arrayCurve(*set, TCurveChoice{}, curve), HasSubstr("4 steps no longer matches the set's 3 FIDs"));
  set->array = TDataArray{};
  set->fileName = "/data/onepulse.sm2p";
  EXPECT_THAT(arrayCurve(*set, TCurveChoice{}, curve), HasSubstr("\"/data/onepulse.sm2p\" has no array"));
}

// The error sets the last decimal place of the value. An error of 150 keeps two digits, so 12345
// is rounded to tens, 12350; 340 is cut to 300, so the same value is rounded to hundreds, 12300.
TEST(ArrayFit, ParameterTextRoundsTheValueToItsError) {
  struct TCase {
    double value, error;
    const char* unit;
    const char* text;
  } cases[] = {
      {100.23, 0.31, "ms", "T = 100.2 ± 0.3 ms"},   {99.934, 0.0702, "ms", "T = 99.93 ± 0.07 ms"},
      {10061.3, 2.4, "", "T = 10061 ± 2"},          {1.00023, 0.00041, "", "T = 1.0002 ± 0.0004"},
      {12345, 150, "", "T = 12350 ± 150"},          {12345, 340, "", "T = 12300 ± 300"},
      {-4.99988, 0.000041, "us", "T = -4.99988 ± 0.00004 us"},
  };
  for (const TCase& c : cases) EXPECT_EQ(fitParameterText({"T", c.value, c.error, c.unit}), c.text);
  // An infinite value has no usable error, so words replace the number, the error and the unit.
  EXPECT_EQ(fitParameterText({"tau", INFINITY, NAN, "us"}), "tau = infinite (no damping within the array)");
}
