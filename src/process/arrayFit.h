// The curve of an arrayed data set against its variable, and the fit of a
// relaxation or nutation model to it by least squares (Levenberg-Marquardt),
// each parameter with its standard error. The routines return plain results;
// the command line and the window only word and draw them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/FIDUnit.h"
#include "data/curvePlot.h"
#include "data/plotView.h"

namespace mirvale {

// What each array step contributes to the curve: the real value (or that
// of another channel) at one point of its FID, or the sum of the values over
// points from … to (the integral of a line of the spectrum in points).
struct TCurveChoice {
  std::uint32_t point = 0;
  bool region = false;
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  // The values of the variable are multiplied by this: 2 when the arrayed
  // delay is half of an echo time, for instance.
  double scale = 1;
  // The channel the values come from.
  THalfFID TFID::*channel = &TFID::real;
};

// The point (or the region FROM:TO) as typed, empty for none, into a
// choice; false with the reason, which names the fields as given
// ("--point", "--region").
bool parseCurveChoice(const std::string& pointText, const std::string& regionText, const std::string& pointName,
                      const std::string& regionName, TCurveChoice& choice, std::string& why);

// One value per array step, against the first arrayed variable.
struct TArrayCurve {
  std::vector<double> x;
  std::vector<double> y;
  // "TAU (ms)", or "2 × TAU (ms)" for a scale of 2.
  std::string xLabel;
  // The variable's unit ("ms"), empty for one without.
  std::string unit;
};

// The curve of `set`: FID j's value for step j of an array across the FIDs,
// or, once transposed, point j of FID `point` (summed over the FIDs from …
// to for a region). An empty refusal on success; otherwise why there is no
// curve (no array, an array that no longer fits, a point beyond the set).
std::string arrayCurve(const TFID_2D& set, const TCurveChoice& choice, TArrayCurve& curve);

// The curves of the parts shown (real, imaginary, magnitude), one series
// each in its colour of `colours` (in that order), and the variable's
// label; the refusal of arrayCurve when there is none.
std::string arrayPartCurves(const TFID_2D& set, TCurveChoice choice, TPlotFIDOption parts,
                            const TCanvasColour (&colours)[3], TCurvePlot& plot);

enum class TFitModel {
  t1Inversion,   // A (1 - 2B exp(-t/T1))
  t1Saturation,  // A (1 - exp(-t/T1))
  t2,            // A exp(-t/T2)
  nutation,      // A sin(pi/2 p/P90) exp(-p/tau)
  exponential,   // A exp(-x/tau) + C
};

// "t1-inversion", "t1-saturation", "t2", "nutation", "exp".
std::optional<TFitModel> fitModelNamed(const std::string& name);
const char* fitModelName(TFitModel model);
// The model as a formula: "A(1 - 2B exp(-t/T1))".
const char* fitModelFormula(TFitModel model);

struct TFitParameter {
  std::string name;
  double value = 0;
  // One standard deviation, from the covariance of the fit.
  double error = 0;
  // The variable's unit for a time constant or a pulse length, else empty.
  std::string unit;
};

struct TFitResult {
  // Empty when the fit succeeded; otherwise why it was refused or failed.
  std::string refusal;
  TFitModel model = TFitModel::exponential;
  // In the order of the model's formula: A, then B, T1, T2, P90, tau, C.
  std::vector<TFitParameter> parameters;
  // Root mean square of the differences between the values and the model.
  double rmsResidual = 0;
  std::size_t points = 0;
  // The model at each x of the curve.
  std::vector<double> fitted;
};

// Fits the model to the curve. Starting values come from the data (the
// sign change of an inversion or a nutation, a log-linear slope of a
// decay); a curve with no more points than the model has parameters, or
// whose x values are not all different enough, is refused.
TFitResult fitCurve(const TArrayCurve& curve, TFitModel model);

// The model with the fitted parameters at x.
double fitModelValue(TFitModel model, const std::vector<TFitParameter>& parameters, double x);

// "T1 = 100.2 ± 0.3 ms": the error to one significant digit (two when it
// begins with 1) and the value to the same place.
std::string fitParameterText(const TFitParameter& parameter);

}  // namespace mirvale
