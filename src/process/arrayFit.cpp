/*
 * Turns one arrayed data set into a curve of signal against the arrayed variable, and fits
 * relaxation, nutation or decay models to such a curve. arrayCurve reads one value or one sum per
 * array step. fitCurve then sorts a copy of that curve to guess several starting points, runs a
 * Levenberg-Marquardt solution from each, and keeps the physical result with the smallest sum of
 * squares. The model table, modelAt and startingPoints share one parameter order, so a change to a
 * model has to be made in all three. Problems come back as refusal texts, with an empty text
 * meaning success. Inside the fit the nutation's third parameter is a damping rate; it becomes a
 * time only in the reported result.
 */
#include "process/arrayFit.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <limits>
#include <numeric>

#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>

#include "common/numberText.h"

namespace mirvale {

namespace {

// The flip angle at x = P90, where the nutation's sine reaches 1; at x = 2 P90 the angle is pi and
// the signal is zero.
constexpr double kHalfPi = 1.57079632679489661923;

// ------------------------------------------------------------------ curve

std::string noArray(const TFID_2D& set) {
  const std::string name = set.fileName.empty() ? std::string("The data set") : "\"" + set.fileName + "\"";
  return name + " has no array: a fit needs the data of an arrayed run (the folder the run wrote, or a pair "
                "processed from it)";
}

// ------------------------------------------------------------------ models

struct TModelInfo {
  TFitModel model;
  const char* name;
  const char* formula;
  // Parameter names; those marked with a unit take the variable's.
  std::vector<const char*> parameters;
  // Runs parallel to `parameters`. A true entry gives the parameter the variable's unit and,
  // except for the nutation's damping, makes physical() demand a positive value.
  std::vector<bool> timed;
};

const std::vector<TModelInfo>& models() {
  // Built once and kept for the life of the program, so the references infoOf hands out stay
  // valid. The position of a name here is the index of that parameter in the vector p of modelAt.
  static const std::vector<TModelInfo> table = {
      {TFitModel::t1Inversion, "t1-inversion", "A(1 - 2B exp(-t/T1))", {"A", "B", "T1"}, {false, false, true}},
      {TFitModel::t1Saturation, "t1-saturation", "A(1 - exp(-t/T1))", {"A", "T1"}, {false, true}},
      {TFitModel::t2, "t2", "A exp(-t/T2)", {"A", "T2"}, {false, true}},
      {TFitModel::nutation, "nutation", "A sin(pi/2 p/P90) exp(-p/tau)", {"A", "P90", "tau"}, {false, true, true}},
      {TFitModel::exponential, "exp", "A exp(-x/tau) + C", {"A", "tau", "C"}, {false, true, false}},
  };
  return table;
}

const TModelInfo& infoOf(TFitModel model) {
  for (const TModelInfo& m : models())
    if (m.model == model) return m;
  // A value outside the table falls back to the first entry, so callers get a valid reference in
  // any case.
  return models().front();
}

using TVector = Eigen::VectorXd;

// The model and its derivatives by the parameters at x.
double modelAt(TFitModel model, const TVector& p, double x, double* gradient) {
  // `gradient` may be null when only the value is wanted; otherwise it needs room for one
  // derivative per parameter, in the table's order. The exponential or sine factors are computed
  // once and shared by the value and its derivatives.
  switch (model) {
    case TFitModel::t1Inversion: {
      const double e = std::exp(-x / p[2]);
      if (gradient) {
        gradient[0] = 1 - 2 * p[1] * e;
        gradient[1] = -2 * p[0] * e;
        // The chain rule on exp(-x/T1) gives the factor x/T1^2; the other time constants below get
        // theirs the same way.
        gradient[2] = -2 * p[0] * p[1] * e * x / (p[2] * p[2]);
      }
      return p[0] * (1 - 2 * p[1] * e);
    }
    case TFitModel::t1Saturation: {
      const double e = std::exp(-x / p[1]);
      if (gradient) {
        gradient[0] = 1 - e;
        gradient[1] = -p[0] * e * x / (p[1] * p[1]);
      }
      return p[0] * (1 - e);
    }
    case TFitModel::t2: {
      const double e = std::exp(-x / p[1]);
      if (gradient) {
        gradient[0] = e;
        gradient[1] = p[0] * e * x / (p[1] * p[1]);
      }
      return p[0] * e;
    }
    case TFitModel::nutation: {
      // Solved for the damping rate 1/tau, which may come out 0: a
      // nutation seldom dies away within the pulse lengths of an array.
      const double angle = kHalfPi * x / p[1];
      const double s = std::sin(angle);
      const double d = std::exp(-x * p[2]);
      if (gradient) {
        gradient[0] = s * d;
        // P90 stands in the denominator of the angle, so d(angle)/d(P90) = -angle/P90, which
        // brings in the minus sign.
        gradient[1] = -p[0] * std::cos(angle) * d * angle / p[1];
        gradient[2] = -p[0] * s * d * x;
      }
      return p[0] * s * d;
    }
    case TFitModel::exponential: {
      const double e = std::exp(-x / p[1]);
      if (gradient) {
        gradient[0] = e;
        gradient[1] = p[0] * e * x / (p[1] * p[1]);
        gradient[2] = 1;
      }
      return p[0] * e + p[2];
    }
  }
  return 0;
}

// The residuals and their Jacobian in the form the Levenberg-Marquardt
// solver of Eigen (MINPACK's lmder) asks for.
struct TResiduals {
  using Scalar = double;
  using InputType = TVector;
  using ValueType = TVector;
  using JacobianType = Eigen::MatrixXd;
  // Tells Eigen that both sizes are known only at run time, through inputs() and values().
  enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };

  TFitModel model;
  // Held by reference: the curve has to outlive this object and its copies, which all read the
  // same points.
  const TArrayCurve& curve;
  int parameterCount;

  int inputs() const { return parameterCount; }
  int values() const { return static_cast<int>(curve.x.size()); }
  int operator()(const TVector& p, TVector& r) const {
    // The residual is model minus data, so its derivatives are those of the model and df() can
    // copy the gradient without a change of sign.
    for (int i = 0; i < values(); ++i) r[i] = modelAt(model, p, curve.x[i], nullptr) - curve.y[i];
    // Zero lets the solver go on; a negative return would make Eigen stop with UserAsked.
    return 0;
  }
  int df(const TVector& p, Eigen::MatrixXd& jacobian) const {
    // Three is the largest parameter count in the model table; a model with more needs a larger
    // buffer here.
    double g[3];
    for (int i = 0; i < values(); ++i) {
      modelAt(model, p, curve.x[i], g);
      for (int k = 0; k < parameterCount; ++k) jacobian(i, k) = g[k];
    }
    return 0;
  }
};

// ---------------------------------------------------------- starting values

struct TLogLine {
  double intercept = 0;
  double time = 0;
};

// ln|z| = a - x/T through the points whose z has the sign of the first and
// stands clear of the noise; T from the slope (half the span of x when the
// points do not fall).
TLogLine logLine(const std::vector<double>& x, const std::vector<double>& z) {
  // x has to be non-empty and ascending, which fitCurve sees to by sorting; otherwise the span
  // could come out negative.
  const double span = x.back() - x.front();
  double largest = 0;
  for (double v : z) largest = std::max(largest, std::fabs(v));
  const double sign = z.front() < 0 ? -1 : 1;
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Drops points of the other sign and those within 5 % of the largest magnitude, which also
    // keeps the logarithm's argument positive. For z = 1, 0.5, 0.03, -0.2 only the first two
    // remain. When all z are 0, none does.
    if (sign * z[i] <= 0.05 * largest) continue;
    const double ly = std::log(sign * z[i]);
    n += 1;
    sx += x[i];
    sy += ly;
    sxx += x[i] * x[i];
    sxy += x[i] * ly;
  }
  // The answer when no line can be drawn; the floor of 1e-300 keeps the logarithm finite for data
  // that are all zero.
  TLogLine line{std::log(std::max(largest, 1e-300)), span / 2};
  // The determinant of the normal equations of the straight line; it is 0 when the points kept
  // share one x.
  const double det = n * sxx - sx * sx;
  if (n < 2 || !(std::fabs(det) > 0)) return line;
  // With ln z = 0 at x = 0 and -0.5 at x = 1: det = 2 * 1 - 1 = 1, slope = (2 * -0.5 + 0.5) / 1 =
  // -0.5, the intercept is 0 and T = 2.
  const double slope = (n * sxy - sx * sy) / det;
  line.intercept = (sy - slope * sx) / n;
  if (slope < 0 && std::isfinite(slope)) line.time = -1 / slope;
  return line;
}

// The first x after `from` at which y changes sign, interpolated; 0 when it
// keeps its sign.
double signChange(const std::vector<double>& x, const std::vector<double>& y, std::size_t from) {
  for (std::size_t i = from + 1; i < x.size(); ++i) {
    // Zero counts as not negative, so a point exactly at zero is itself returned as the crossing.
    // For y going from -2 at x = 1 to 2 at x = 3 the result is 1 + 2 * (-2) / (-4) = 2.
    if ((y[i - 1] < 0) != (y[i] < 0) && y[i - 1] != y[i]) return x[i - 1] + (x[i] - x[i - 1]) * y[i - 1] / (y[i - 1] - y[i]);
  }
  return 0;
}

// A few starting points for the model, from the shape of the data.
std::vector<TVector> startingPoints(TFitModel model, const std::vector<double>& x, const std::vector<double>& y) {
  const double span = std::max(x.back() - x.front(), std::fabs(x.back()));
  // With x ascending, the last value stands in for the level the signal settles at: A of the two
  // T1 models and C of the exponential.
  const double last = y.back();
  std::vector<TVector> starts;
  // Adds three starts that differ only in the time at `index`: an estimate of 100 gives 100, 50
  // and 200. An estimate that is not positive and finite is replaced by half the span, so the
  // cases below may pass on a failed one.
  auto withTimes = [&](TVector p, int index, double time) {
    if (!(time > 0) || !std::isfinite(time)) time = span / 2;
    for (double factor : {1.0, 0.5, 2.0}) {
      p[index] = time * factor;
      starts.push_back(p);
    }
  };
  switch (model) {
    case TFitModel::t1Inversion: {
      std::vector<double> z(y.size());
      // With `last` close to A this leaves B exp(-t/T1), a plain decay for logLine. The last point
      // becomes 0 and falls out there.
      for (std::size_t i = 0; i < y.size(); ++i) z[i] = (last - y[i]) / (2 * last);
      const TLogLine line = logLine(x, z);
      const double b = std::clamp(std::exp(line.intercept), 0.5, 1.5);
      const double null = signChange(x, y, 0);
      // The signal is zero where 2B exp(-t/T1) = 1, so T1 = t / ln(2B); a null at 69.3 with B = 1
      // gives T1 = 100. At B = 0.5 the logarithm is 0 and the infinite quotient makes withTimes
      // use half the span.
      const double time = null > 0 ? null / std::log(2 * b) : line.time;
      withTimes(TVector{{last, b, 0}}, 2, time);
      break;
    }
    case TFitModel::t1Saturation: {
      std::vector<double> z(y.size());
      // What is still missing from the plateau decays as A exp(-t/T1), so its logarithmic slope
      // yields T1.
      for (std::size_t i = 0; i < y.size(); ++i) z[i] = last - y[i];
      withTimes(TVector{{last, 0}}, 1, logLine(x, z).time);
      break;
    }
    case TFitModel::t2: {
      const TLogLine line = logLine(x, y);
      // logLine works on magnitudes, so the sign of the amplitude has to be put back from the
      // first point.
      withTimes(TVector{{(y.front() < 0 ? -1 : 1) * std::exp(line.intercept), 0}}, 1, line.time);
      break;
    }
    case TFitModel::exponential: {
      std::vector<double> z(y.size());
      for (std::size_t i = 0; i < y.size(); ++i) z[i] = y[i] - last;
      z.back() = 0;
      const TLogLine line = logLine(x, z);
      withTimes(TVector{{(z.front() < 0 ? -1 : 1) * std::exp(line.intercept), 0, last}}, 1, line.time);
      break;
    }
    case TFitModel::nutation: {
      std::size_t top = 0;
      for (std::size_t i = 1; i < y.size(); ++i)
        if (std::fabs(y[i]) > std::fabs(y[top])) top = i;
      // The signal first passes zero at the 180-degree pulse; without a
      // sign change the largest value stands nearest the 90-degree pulse.
      const double zero = signChange(x, y, top);
      // A zero at 20 gives P90 = 10, since the 180-degree pulse is twice as long as the 90-degree
      // one.
      const double p90 = zero > 0 ? zero / 2 : x[top];
      // Nine starts, because a sine can settle into a wrong local minimum when P90 starts too far
      // off. The rates stand for no damping, a tau of ten spans and a tau of one span.
      for (double factor : {1.0, 0.8, 1.25}) {
        for (double rate : {0.0, 0.1 / span, 1 / span}) starts.push_back(TVector{{y[top], p90 * factor, rate}});
      }
      break;
    }
  }
  return starts;
}

// The fit from one starting point; false when the solver found no minimum.
bool solveFrom(TResiduals residuals, TVector& p) {
  Eigen::LevenbergMarquardt<TResiduals> solver(residuals);
  solver.parameters.maxfev = 2000;
  solver.parameters.xtol = 1e-12;
  solver.parameters.ftol = 1e-12;
  const auto status = solver.minimize(p);
  using namespace Eigen::LevenbergMarquardtSpace;
  // The other outcomes count as converged, including those where a tolerance proved too small to
  // improve on. The finite check still rejects a p that ran off to infinity or NaN, and p is
  // overwritten in either case.
  const bool stopped = status == ImproperInputParameters || status == TooManyFunctionEvaluation || status == UserAsked;
  return !stopped && p.allFinite();
}

double sumOfSquares(const TResiduals& residuals, const TVector& p) {
  TVector r(residuals.values());
  residuals(p, r);
  return r.squaredNorm();
}

// Time constants and pulse lengths must come out positive; the nutation's
// damping rate may be 0 or a little below within its error.
bool physical(const TModelInfo& info, const TVector& p) {
  for (std::size_t k = 0; k < info.timed.size(); ++k) {
    // This entry is marked as timed for its unit, but p holds the rate here, for which 0 is a
    // valid answer.
    if (info.model == TFitModel::nutation && k == 2) continue;
    // Written as a negated comparison so that NaN is rejected as well.
    if (info.timed[k] && !(p[static_cast<Eigen::Index>(k)] > 0)) return false;
  }
  return true;
}

// The solved parameters as reported: the nutation's damping rate k becomes
// tau = 1/k (infinite for no damping), its error by the same derivative.
void reportAsTime(TFitModel model, TFitParameter& parameter, int index) {
  if (model != TFitModel::nutation || index != 2) return;
  const double rate = parameter.value;
  parameter.value = rate > 0 ? 1 / rate : INFINITY;
  // From |d(1/k)/dk| = 1/k^2: a rate of 0.01 with error 0.001 becomes tau = 100 with error 10.
  // Without damping no finite error exists.
  parameter.error = rate > 0 ? parameter.error / (rate * rate) : NAN;
}

// Fixed notation with "." whatever the locale.
std::string fixedText(double v, int decimals) {
  // Large enough for any finite double: up to 309 digits before the point, a sign, the point and
  // the at most 15 decimals fitParameterText asks for.
  char text[400];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  return std::string(text, r.ptr);
}

}  // namespace

std::string arrayCurve(const TFID_2D& set, const TCurveChoice& choice, TArrayCurve& curve) {
  // Cleared before the checks, so a refused call leaves an empty curve and not that of an earlier
  // call.
  curve = TArrayCurve{};
  const TDataArray& array = set.array;
  if (array.empty()) return noArray(set);
  const std::uint32_t fids = set.length_2D();
  const std::uint32_t al = set.al();
  if (!array.fits(fids, al)) {
    return "The array of " + std::to_string(array.length()) + " steps no longer matches the set's " +
           (array.alongPoints ? std::to_string(al) + " points" : std::to_string(fids) + " FIDs") +
           ": an operation has changed them";
  }
  // Along the FIDs the choice picks points of each FID; once transposed it
  // picks FIDs, each point of which is a step.
  const std::uint32_t across = array.alongPoints ? fids : al;
  const std::string acrossName = array.alongPoints ? "FIDs" : "points";
  // The ends of a region may come in either order, 10:5 meaning the same as 5:10; a single point
  // is treated as a region of one.
  const std::uint32_t first = choice.region ? std::min(choice.from, choice.to) : choice.point;
  const std::uint32_t lastIndex = choice.region ? std::max(choice.from, choice.to) : choice.point;
  // Checked before any data are read. It also keeps the loop below finite, since an index below
  // `across` can be stepped past without wrapping.
  if (lastIndex >= across) {
    return (choice.region ? "The region ends at " : "The point ") + std::to_string(lastIndex) +
           ", beyond the " + std::to_string(across) + " " + acrossName + " of the set (counted from 0)";
  }
  const TArrayedVariable& v = array.variables.front();
  for (std::size_t j = 0; j < array.length(); ++j) {
    double sum = 0;
    for (std::uint32_t k = first; k <= lastIndex; ++k) {
      // Before transposition step j is FID j and k runs over its points; afterwards step j is a
      // point index and k runs over the FIDs.
      const std::vector<double>& values = array.alongPoints ? (set.FID(k).*choice.channel).sig
                                                            : (set.FID(static_cast<std::uint32_t>(j)).*choice.channel).sig;
      const std::size_t at = array.alongPoints ? j : k;
      // A channel too short to hold this index adds nothing to the sum, so the step still gets its
      // place in the curve.
      if (at < values.size()) sum += values[at];
    }
    curve.x.push_back(v.values[j] * choice.scale);
    curve.y.push_back(sum);
  }
  curve.unit = v.unit;
  curve.xLabel = (choice.scale == 1 ? std::string() : formatNumber(choice.scale) + "*") + array.axisLabel(0);
  return "";
}

std::string arrayPartCurves(const TFID_2D& set, TCurveChoice choice, TPlotFIDOption parts,
                            const TCanvasColour (&colours)[3], TCurvePlot& plot) {
  const TFIDPart partOf[3] = {TFIDPart::FIDReal, TFIDPart::FIDImag, TFIDPart::FIDAbs};
  // Has the same order as `partOf` and the caller's `colours`: index i means one part in all
  // three.
  THalfFID TFID::*const channels[3] = {&TFID::real, &TFID::imag, &TFID::abs};
  for (int i = 0; i < 3; ++i) {
    if (!parts.contains(partOf[i])) continue;
    choice.channel = channels[i];
    TArrayCurve curve;
    // The refusals do not depend on the channel, so the first part shown decides, before any
    // series has been added to the plot.
    if (std::string why = arrayCurve(set, choice, curve); !why.empty()) return why;
    plot.xLabel = curve.xLabel;
    plot.series.push_back({curve.x, curve.y, colours[i], true});
  }
  return "";
}

bool parseCurveChoice(const std::string& pointText, const std::string& regionText, const std::string& pointName,
                      const std::string& regionName, TCurveChoice& choice, std::string& why) {
  const std::string point = trimBlanks(pointText), region = trimBlanks(regionText);
  // Both fields empty is allowed: the choice then stays as the caller set it and the result is
  // true.
  if (!point.empty() && !region.empty()) {
    why = "give either " + pointName + " or " + regionName;
    return false;
  }
  const auto limit = static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max());
  auto index = [&](const std::string& text) -> std::optional<std::uint32_t> {
    const auto k = parseInteger(text);
    // Compared in 64 bits before the cast, so 4294967296 is refused instead of wrapping round to
    // 0.
    if (!k || *k < 0 || *k > limit) return std::nullopt;
    return static_cast<std::uint32_t>(*k);
  };
  if (!point.empty()) {
    const auto k = index(point);
    if (!k) {
      why = pointName + " takes a point number counted from 0";
      return false;
    }
    choice.point = *k;
  }
  if (!region.empty()) {
    const auto colon = region.find(':');
    const auto from = colon == std::string::npos ? std::nullopt : index(region.substr(0, colon));
    const auto to = colon == std::string::npos ? std::nullopt : index(region.substr(colon + 1));
    if (!from || !to) {
      why = regionName + " takes FROM:TO, two point numbers counted from 0";
      return false;
    }
    // Reached only when both ends are valid, so a failed parse leaves the choice untouched. The
    // ends are not put in order here; arrayCurve does that.
    choice.region = true;
    choice.from = *from;
    choice.to = *to;
  }
  return true;
}

std::optional<TFitModel> fitModelNamed(const std::string& name) {
  for (const TModelInfo& m : models())
    if (name == m.name) return m.model;
  return std::nullopt;
}

const char* fitModelName(TFitModel model) { return infoOf(model).name; }
const char* fitModelFormula(TFitModel model) { return infoOf(model).formula; }

TFitResult fitCurve(const TArrayCurve& curve, TFitModel model) {
  TFitResult result;
  result.model = model;
  const TModelInfo& info = infoOf(model);
  const int n = static_cast<int>(info.parameters.size());
  const std::size_t m = std::min(curve.x.size(), curve.y.size());
  result.points = m;
  std::vector<double> distinct(curve.x.begin(), curve.x.begin() + static_cast<std::ptrdiff_t>(m));
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  // More points than parameters are needed because the variance below divides by m - n. Repeated x
  // values add no information on the shape, hence the second condition: t1-inversion needs 4
  // points at 3 different values.
  if (m <= static_cast<std::size_t>(n) || distinct.size() < static_cast<std::size_t>(n)) {
    result.refusal = std::string("The model ") + info.name + " has " + std::to_string(n) +
                     " parameters; the curve has " + std::to_string(m) + " points (" +
                     std::to_string(distinct.size()) + " different values of the variable): it needs at least " +
                     std::to_string(n + 1) + " points at " + std::to_string(n) + " different values";
    return result;
  }
  for (std::size_t i = 0; i < m; ++i) {
    // A single NaN or infinity would spread through the sums into every parameter, so it is
    // refused by step, counted from 1.
    if (!std::isfinite(curve.x[i]) || !std::isfinite(curve.y[i])) {
      result.refusal = "The curve holds a value that is not a number at step " + std::to_string(i + 1);
      return result;
    }
  }

  // The starting values are read off the curve in the order of the variable.
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices and not the curve, so that the fitted values can later follow the caller's
  // order; repeated x values keep their sequence.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return curve.x[a] < curve.x[b]; });
  std::vector<double> sx, sy;
  for (std::size_t i : order) {
    sx.push_back(curve.x[i]);
    sy.push_back(curve.y[i]);
  }

  // Uses the unsorted curve, which is harmless as a sum of squares does not depend on the order of
  // the points.
  const TResiduals residuals{model, curve, n};
  TVector best;
  double bestSquares = INFINITY;
  for (TVector p : startingPoints(model, sx, sy)) {
    if (!p.allFinite() || !solveFrom(residuals, p) || !physical(info, p)) continue;
    const double squares = sumOfSquares(residuals, p);
    // Starts from infinity, so the first usable solution is taken, while a NaN sum compares false
    // and can never win.
    if (squares < bestSquares) {
      bestSquares = squares;
      best = p;
    }
  }
  // `best` keeps size 0 when every start was rejected.
  if (best.size() != n) {
    result.refusal = std::string("The fit of ") + info.name + " found no minimum with positive time constants; " +
                     "the curve may not follow " + info.formula;
    return result;
  }

  // Standard errors: the covariance s^2 (J^T J)^-1, s^2 the residual
  // variance with m - n degrees of freedom.
  Eigen::MatrixXd jacobian(static_cast<Eigen::Index>(m), n);
  residuals.df(best, jacobian);
  const Eigen::MatrixXd normal = jacobian.transpose() * jacobian;
  const Eigen::FullPivLU<Eigen::MatrixXd> lu(normal);
  // A singular J^T J means some change of the parameters leaves the curve the same to first order,
  // so no finite errors can be given.
  if (!lu.isInvertible()) {
    result.refusal = std::string("The curve does not determine the parameters of ") + info.name +
                     " (they trade off against each other)";
    return result;
  }
  // Ten points and three parameters leave 7 degrees of freedom. The reported rmsResidual divides
  // by all m points instead, so the two differ on purpose.
  const double variance = bestSquares / static_cast<double>(m - static_cast<std::size_t>(n));
  const Eigen::MatrixXd covariance = lu.inverse() * variance;
  for (int k = 0; k < n; ++k) {
    TFitParameter parameter;
    parameter.name = info.parameters[static_cast<std::size_t>(k)];
    parameter.value = best[k];
    // Rounding can push a tiny variance just below zero, which would turn the root into NaN.
    parameter.error = std::sqrt(std::max(0.0, covariance(k, k)));
    if (info.timed[static_cast<std::size_t>(k)]) parameter.unit = curve.unit;
    // Has to follow the assignment of value and error, as it converts both. `best` itself keeps
    // the rate, which modelAt needs for the fitted values below.
    reportAsTime(model, parameter, k);
    result.parameters.push_back(parameter);
  }
  for (std::size_t i = 0; i < m; ++i) result.fitted.push_back(modelAt(model, best, curve.x[i], nullptr));
  result.rmsResidual = std::sqrt(bestSquares / static_cast<double>(m));
  return result;
}

double fitModelValue(TFitModel model, const std::vector<TFitParameter>& parameters, double x) {
  TVector p(static_cast<Eigen::Index>(parameters.size()));
  for (std::size_t k = 0; k < parameters.size(); ++k) p[static_cast<Eigen::Index>(k)] = parameters[k].value;
  // The count is checked before p[2] is touched; a list that does not match the model gives NaN.
  if (p.size() != static_cast<Eigen::Index>(infoOf(model).parameters.size())) return NAN;
  // Undoes reportAsTime: modelAt wants the rate, and an infinite tau goes back to 0 through 1 /
  // infinity.
  if (model == TFitModel::nutation) p[2] = p[2] > 0 ? 1 / p[2] : 0;
  return modelAt(model, p, x, nullptr);
}

std::string fitParameterText(const TFitParameter& parameter) {
  const std::string unit = parameter.unit.empty() ? "" : " " + parameter.unit;
  const double error = parameter.error;
  if (std::isinf(parameter.value)) return parameter.name + " = infinite (no damping within the array)";
  // Without a positive, finite error there is no decimal place to round to, so general notation is
  // used.
  if (!(error > 0) || !std::isfinite(error) || !std::isfinite(parameter.value)) {
    return parameter.name + " = " + formatGeneral(parameter.value, 6) + " ± " + formatGeneral(error, 2) + unit;
  }
  // The place of the error's first digit, one further when that digit is 1.
  int place = static_cast<int>(std::floor(std::log10(error)));
  // An error of 0.3 has place -1 and is shown with one decimal; 0.12 also starts at -1, but its
  // leading 1 moves it to -2, so it keeps two decimals.
  if (error / std::pow(10.0, place) < 2) --place;
  if (place >= 0) {
    // An error of 10 or more rounds whole digits away: 1234 with error 34 has place 1 and step 10,
    // and reads 1230 ± 30.
    const double step = std::pow(10.0, place);
    return parameter.name + " = " + fixedText(std::round(parameter.value / step) * step, 0) + " ± " +
           fixedText(std::round(error / step) * step, 0) + unit;
  }
  // The cap keeps the text within fixedText's buffer when the error is extremely small.
  const int decimals = std::min(-place, 15);
  return parameter.name + " = " + fixedText(parameter.value, decimals) + " ± " + fixedText(error, decimals) + unit;
}

}  // namespace mirvale
