// The two pictures of the filter page. Both share one frame: 25 pixels of
// margin left and right for the labels of the vertical axis, 20 pixels at
// top and bottom for the labels of the horizontal axis.
#include <cmath>
#include <string>

#include "common/numberText.h"
#include "filter/digitalFilter.h"

namespace mirvale {

namespace {

constexpr int kSideMarginPx = 25;
constexpr int kEndMarginPx = 20;
// Texts beside the frame keep this gap from it.
constexpr int kLabelGapPx = 3;
// Line pitch of the legend; the page's font is small.
constexpr int kLegendPitchPx = 16;

// A pixel coordinate from a computed one. Far-off values (a response of
// several hundred dB down) are kept well inside the range of int so that
// the canvas can clip them.
int pixel(double v) {
  constexpr double kFarPx = 1.0e6;
  if (std::isnan(v)) return 0;
  if (v > kFarPx) return static_cast<int>(kFarPx);
  if (v < -kFarPx) return static_cast<int>(-kFarPx);
  return static_cast<int>(roundHalfEven(v));
}

class TPlotBuilder {
 public:
  TPlotBuilder(int widthPx, int heightPx) {
    FPlot.widthPx = widthPx;
    FPlot.heightPx = heightPx;
  }

  int left() const { return kSideMarginPx; }
  int right() const { return FPlot.widthPx - kSideMarginPx; }
  int top() const { return kEndMarginPx; }
  int bottom() const { return FPlot.heightPx - kEndMarginPx; }
  int innerWidth() const { return FPlot.widthPx - 2 * kSideMarginPx; }

  void fill(TPlotColour colour) {
    TPlotItem item;
    item.kind = TPlotItemKind::fill;
    item.colour = colour;
    FPlot.items.push_back(std::move(item));
  }

  void polyline(TPlotColour colour, std::vector<TPlotPoint> points) {
    TPlotItem item;
    item.kind = TPlotItemKind::polyline;
    item.colour = colour;
    item.points = std::move(points);
    FPlot.items.push_back(std::move(item));
  }

  void line(TPlotColour colour, int x1, int y1, int x2, int y2) { polyline(colour, {{x1, y1}, {x2, y2}}); }
  void horizontalGridLine(int y) { line(kPlotGrey, left(), y, right(), y); }

  void text(TPlotColour colour, int x, int y, std::string text, THorizontalAnchor horizontal,
            TVerticalAnchor vertical) {
    TPlotItem item;
    item.kind = TPlotItemKind::text;
    item.colour = colour;
    item.points = {{x, y}};
    item.text = std::move(text);
    item.horizontal = horizontal;
    item.vertical = vertical;
    FPlot.items.push_back(std::move(item));
  }

  // A label of the horizontal axis, centred under x below the frame.
  void axisLabel(int x, std::string label) {
    text(kPlotLime, x, bottom() + kLabelGapPx, std::move(label), THorizontalAnchor::centre, TVerticalAnchor::top);
  }

  // A label of the vertical axis, right-aligned in the left margin.
  void valueLabel(int y, std::string label) {
    text(kPlotLime, left() - kLabelGapPx, y, std::move(label), THorizontalAnchor::right, TVerticalAnchor::middle);
  }

  void frame() {
    polyline(kPlotGrey, {{left(), top()}, {right(), top()}, {right(), bottom()}, {left(), bottom()}, {left(), top()}});
  }

  // The nine inner lines at each tenth of the inner width.
  void verticalGrid() {
    for (int i = 1; i < 10; ++i) {
      const int x = left() + i * innerWidth() / 10;
      line(kPlotGrey, x, top(), x, bottom());
    }
  }

  TFilterPlot take() { return std::move(FPlot); }

 private:
  TFilterPlot FPlot;
};

}  // namespace

TFilterPlot TDigitalFilter::responsePlot(int widthPx, int heightPx) const {
  TPlotBuilder plot(widthPx, heightPx);
  plot.fill(kPlotBlack);
  plot.frame();

  // Half the height spans 100 dB; 0 dB sits a quarter of that below the
  // middle of the upper half, leaving room for +40 dB of ripple above it.
  const int h = pixel(heightPx / 2.0);
  const double pxPerDb = h / 100.0;
  const int y0 = h - h / 4;
  auto yOfDb = [&](double db) { return y0 - pixel(pxPerDb * db); };

  for (int i = -4; i <= 10; ++i) plot.horizontalGridLine(yOfDb(-10.0 * i));
  plot.verticalGrid();

  plot.axisLabel(plot.left(), "0");
  plot.axisLabel(plot.left() + plot.innerWidth() / 2, "1 M");
  plot.axisLabel(plot.right(), "2 M");
  plot.text(kPlotLime, plot.left() - kLabelGapPx, plot.top() - kLabelGapPx, "dB", THorizontalAnchor::right,
            TVerticalAnchor::bottom);
  static const char* const kDbLabels[] = {"+40", "+20", "0", "-20", "-40", "-60", "-80", "-100"};
  for (int i = 0; i < 8; ++i) plot.valueLabel(yOfDb(40.0 - 20.0 * i), kDbLabels[i]);
  const int legendX = plot.right() - 2 * kLabelGapPx;
  plot.text(kPlotDesignedRed, legendX, plot.top() + kLabelGapPx, "Designed", THorizontalAnchor::right,
            TVerticalAnchor::top);
  plot.text(kPlotAqua, legendX, plot.top() + kLabelGapPx + kLegendPitchPx, "Actual", THorizontalAnchor::right,
            TVerticalAnchor::top);

  const int columns = plot.innerWidth();
  if (FTaps == 0 || columns <= 0) return plot.take();

  // One point per pixel column; the last column stops one step short of pi.
  const double step = 3.141592 / columns;
  const std::vector<float> designed = designedCoefficients();
  const std::vector<float> quantised = quantisedCoefficients();
  std::vector<TPlotPoint> designedTrace(columns);
  std::vector<TPlotPoint> actualTrace(columns);
  for (int j = 0; j < columns; ++j) {
    const double wt = j * step;
    const int x = plot.left() + j;
    designedTrace[j] = {x, yOfDb(responseDb(designed, wt))};
    actualTrace[j] = {x, yOfDb(responseDb(quantised, wt))};
  }
  plot.polyline(kPlotDesignedRed, std::move(designedTrace));
  plot.polyline(kPlotAqua, std::move(actualTrace));
  return plot.take();
}

TFilterPlot TDigitalFilter::coeffPlot(int widthPx, int heightPx) const {
  if (FTaps == 0) return TFilterPlot{widthPx, heightPx, {}};
  TPlotBuilder plot(widthPx, heightPx);
  const int n = FTaps;

  // The zero line lies three quarters down; the centre coefficient, the
  // largest of a low-pass, reaches half the height above it.
  const int s = pixel(heightPx / 2.0);
  const int zeroY = s + s / 2;
  const float centre = coeff(pixel((n - 1) / 2.0));
  // A zero cutoff designs all-zero taps; the scale then falls back to s
  // pixels per unit instead of dividing by zero.
  const double pxPerUnit = centre != 0 ? s / static_cast<double>(centre) : s;
  auto yOf = [&](double v) { return zeroY - pixel(pxPerUnit * v); };

  plot.fill(kPlotBlack);
  plot.frame();
  plot.horizontalGridLine(zeroY);
  plot.verticalGrid();

  plot.axisLabel(plot.right(), std::to_string(n));
  plot.axisLabel(plot.left() + plot.innerWidth() / 2, std::to_string((n - 1) / 2));
  plot.axisLabel(plot.left(), "1");
  plot.valueLabel(zeroY, "0");
  for (double value : {static_cast<double>(centre), centre / 2.0}) {
    const int y = yOf(value);
    plot.horizontalGridLine(y);
    plot.text(kPlotLime, plot.left() + kLabelGapPx, y - 1, formatGeneral(value, 5), THorizontalAnchor::left,
              TVerticalAnchor::bottom);
  }

  // Tap 0 sits one pixel inside the frame so that it is not hidden by it.
  std::vector<TPlotPoint> taps(n);
  const std::vector<float> quantised = quantisedCoefficients();
  for (int k = 0; k < n; ++k) {
    const int x = k == 0 ? plot.left() + 1 : plot.left() + pixel(static_cast<double>(k) * plot.innerWidth() / (n - 1));
    taps[k] = {x, yOf(quantised[k])};
  }
  plot.polyline(kPlotAqua, std::move(taps));
  return plot.take();
}

void TDigitalFilter::plotCoeff(TFilterPlotCanvas& canvas) const {
  drawFilterPlot(coeffPlot(canvas.widthPx(), canvas.heightPx()), canvas);
}

void TDigitalFilter::plotResponse(TFilterPlotCanvas& canvas) const {
  drawFilterPlot(responsePlot(canvas.widthPx(), canvas.heightPx()), canvas);
}

}  // namespace mirvale
