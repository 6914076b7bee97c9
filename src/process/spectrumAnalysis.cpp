#include "process/spectrumAnalysis.h"

#include <cmath>

namespace mirvale {

namespace {

// The offset, -0.5 .. 0.5, of the top of the parabola through (-1, a), (0,
// b), (1, c) from the middle point.
double parabolaTop(double a, double b, double c) {
  const double curvature = a - 2 * b + c;
  if (curvature == 0) return 0;
  const double x = 0.5 * (a - c) / curvature;
  return std::fabs(x) <= 0.5 ? x : 0;
}

}  // namespace

double largestLinePoint(const TFID& f) {
  const std::vector<double>& a = f.abs.sig;
  if (a.empty()) return 0;
  std::size_t top = 0;
  for (std::size_t k = 1; k < a.size(); ++k) {
    if (a[k] > a[top]) top = k;
  }
  if (top == 0 || top + 1 >= a.size()) return static_cast<double>(top);
  return static_cast<double>(top) + parabolaTop(a[top - 1], a[top], a[top + 1]);
}

}  // namespace mirvale
