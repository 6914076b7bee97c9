/*
 * Paints a complete x-y plot onto a canvas in one pass, later layers covering earlier ones:
 * background, frame and ticks, curves, then the notes on their own patch. The value ranges must be
 * settled and padded first, because the two mappings from values to pixels divide by their spans,
 * and ticks, curves and the placing of the notes all go through those mappings. Nothing is kept
 * between calls.
 */
#include "data/curvePlot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "common/numberText.h"

namespace mirvale {

namespace {

constexpr int kLeftMarginPx = 80;
constexpr int kRightMarginPx = 25;
constexpr int kTopMarginPx = 20;
constexpr int kBottomMarginPx = 50;
constexpr int kTickPx = 8;
constexpr int kDotRadiusPx = 3;

// Starts inverted, so the first finite value sets both ends, and a range that took nothing is
// still recognisable by low > high.
struct TRange {
  double low = INFINITY;
  double high = -INFINITY;
  void take(double v) {
    if (!std::isfinite(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // A range of one value (or none) is widened so that it has a size.
  void settle() {
    // An empty range becomes 0 and is then widened to -1..1; a lone value 5 becomes 4.5..5.5.
    // Without a size, the pixel mapping would divide by zero and the tick step would take the
    // logarithm of zero.
    if (!(low <= high)) low = high = 0;
    if (high - low <= 0) {
      const double half = low == 0 ? 1 : std::fabs(low) * 0.1;
      low -= half;
      high += half;
    }
  }
  double span() const { return high - low; }
};

// Limiting the value before rounding keeps a far-off coordinate within what an int can hold.
int pixel(double v) { return static_cast<int>(std::lround(std::clamp(v, -1e6, 1e6))); }

// Tick values at round multiples (1, 2 or 5 times a power of ten) inside
// the range, about five of them.
std::vector<double> ticksOf(const TRange& r) {
  // For a range 0..12, rough is 2.4 and power 1, so 1 and 2 are too small and the step is 5,
  // giving ticks at 0, 5 and 10.
  const double rough = r.span() / 5;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * power;
    if (step >= rough) break;
  }
  std::vector<double> ticks;
  for (double k = std::ceil(r.low / step); k * step <= r.high * (1 + 1e-12) && ticks.size() < 12; k += 1) {
    // A product of negative zero is stored as plain 0, so its label has no sign.
    ticks.push_back(k * step == 0 ? 0 : k * step);
  }
  return ticks;
}

}  // namespace

void drawCurvePlot(const TCurvePlot& plot, TPlotCanvas& canvas) {
  const int W = canvas.widthPx();
  const int H = canvas.heightPx();
  canvas.fill(plot.background);
  const int left = kLeftMarginPx;
  const int right = W - kRightMarginPx;
  const int top = kTopMarginPx;
  const int bottom = H - kBottomMarginPx;
  if (right - left < 2 || bottom - top < 2) return;

  TRange xr, yr;
  // Zero is put into the y range whatever the data, so the zero line has a place in the frame.
  yr.take(0);
  for (const TCurveSeries& s : plot.series) {
    for (double v : s.x) xr.take(v);
    for (double v : s.y) yr.take(v);
  }
  xr.settle();
  yr.settle();
  // A little room above and below, so that no dot sits on the frame.
  const double pad = 0.05 * yr.span();
  yr.low -= pad;
  yr.high += pad;
  auto X = [&](double v) { return pixel(left + (v - xr.low) / xr.span() * (right - left)); };
  // Subtracts from bottom because pixel rows grow downwards.
  auto Y = [&](double v) { return pixel(bottom - (v - yr.low) / yr.span() * (bottom - top)); };

  canvas.rectangle(left, top, right, bottom, plot.axisPen);
  if (yr.low < 0 && yr.high > 0) canvas.line({left, Y(0)}, {right - 1, Y(0)}, plot.axisPen);
  const int lineHeight = std::max(1, canvas.textExtent("0", plot.font).heightPx);
  for (double xv : ticksOf(xr)) {
    const int x = X(xv);
    canvas.line({x, bottom}, {x, bottom - kTickPx}, plot.axisPen);
    const std::string xt = formatGeneral(xv, 6);
    const int xw = canvas.textExtent(xt, plot.font).widthPx;
    // Centred under its tick but kept on the canvas; the inner max keeps the clamp's limits in
    // order when the label is wider than the canvas.
    canvas.text(std::clamp(x - xw / 2, 0, std::max(0, W - xw)), bottom + 3, xt, plot.font);
  }
  for (double yv : ticksOf(yr)) {
    const int y = Y(yv);
    canvas.line({left, y}, {left + kTickPx, y}, plot.axisPen);
    const std::string yt = formatGeneral(yv, 6);
    const int yw = canvas.textExtent(yt, plot.font).widthPx;
    canvas.text(std::max(0, left - 4 - yw), std::clamp(y - lineHeight / 2, 0, std::max(0, H - lineHeight)), yt,
                plot.font);
  }
  const int labelWidth = canvas.textExtent(plot.xLabel, plot.font).widthPx;
  canvas.text(std::max(0, (left + right - labelWidth) / 2), std::max(0, H - lineHeight - 4), plot.xLabel, plot.font);

  for (const TCurveSeries& s : plot.series) {
    const std::size_t n = std::min(s.x.size(), s.y.size());
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices, leaving the series untouched; points with equal x keep their given order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return s.x[a] < s.x[b]; });
    std::vector<TCanvasPoint> points;
    for (std::size_t i : order) {
      if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) continue;
      points.push_back({X(s.x[i]), std::clamp(Y(s.y[i]), top, bottom)});
    }
    if (points.empty()) continue;
    // With dots, the joining line is 1 pixel wide whatever the plot's pen width.
    canvas.polyline(points, {s.colour, s.dots ? 1 : plot.penWidthPx});
    if (!s.dots) continue;
    for (const TCanvasPoint& p : points) canvas.filledCircle(p, kDotRadiusPx, s.colour);
  }
  if (plot.notes.empty()) return;
  // The notes go into the corner of the frame that the curves cross least,
  // on a patch of the background so that a line under them stays readable.
  int boxWidth = 0;
  for (const std::string& note : plot.notes) boxWidth = std::max(boxWidth, canvas.textExtent(note, plot.font).widthPx);
  const int boxHeight = static_cast<int>(plot.notes.size()) * (lineHeight + 2);
  const int inset = 8;
  const int xs[2] = {left + inset, std::max(left + inset, right - inset - boxWidth)};
  const int ys[2] = {top + 4, std::max(top + 4, bottom - 4 - boxHeight)};
  int bestX = xs[0], bestY = ys[0];
  std::size_t fewest = SIZE_MAX;
  for (int y0 : ys) {
    for (int x0 : xs) {
      std::size_t crossing = 0;
      for (const TCurveSeries& s : plot.series) {
        for (std::size_t i = 0; i < std::min(s.x.size(), s.y.size()); ++i) {
          const int px = X(s.x[i]), py = Y(s.y[i]);
          // Counts data points near the box, not the line segments between them.
          if (px >= x0 - inset && px <= x0 + boxWidth + inset && py >= y0 - 4 && py <= y0 + boxHeight + 4) ++crossing;
        }
      }
      // Strictly fewer, so a tie keeps the earlier corner: top left, top right, bottom left,
      // bottom right.
      if (crossing < fewest) {
        fewest = crossing;
        bestX = x0;
        bestY = y0;
      }
    }
  }
  canvas.fillRect(bestX - 4, bestY - 2, bestX + boxWidth + 4, bestY + boxHeight, plot.background);
  int y = bestY;
  for (const std::string& note : plot.notes) {
    canvas.text(bestX, y, note, plot.font);
    // This step has to match the one in boxHeight, or the notes would outgrow their patch.
    y += lineHeight + 2;
  }
}

}  // namespace mirvale
