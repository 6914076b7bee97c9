#include "data/FIDPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/numberText.h"
#include "data/ppmScale.h"

namespace mirvale {

namespace {

// A full receiver word: one accumulation of a full-scale signal reaches
// 16384 units, which the receiver scale maps onto the plot height.
constexpr double kReceiverFullScale = 16384.0;
// Tick marks rise this far from the bottom edge of the frame.
constexpr int kTickHeightPx = 10;
// Bit-line labels are smaller than the axis labels and sit just above their
// line, near the right edge of the frame.
constexpr int kBitLabelSizePt = 9;
constexpr int kBitLabelInsetPx = 50;
// Pixels between an amplitude value and the number of bits after it.
constexpr int kAmplitudeLabelGapPx = 6;
// Rows kept free between a bit label and the zero line or another label.
constexpr int kBitLabelGapPx = 2;
// A bit label stands on a box of the plot's background this much wider
// than its text on either side: the grey text stays readable where a
// bright trace (the magnitude's yellow) runs behind it. The box keeps to
// the label's rows, so its line stays whole.
constexpr int kBitLabelPadPx = 2;
// A trace step shorter than this many pixels is merged with its neighbours
// into one vertical minimum-to-maximum segment: long records then cost a few
// segments per pixel column instead of one per point.
constexpr double kMinStepPx = 0.4;
// The cursor is drawn one pixel wide whatever the style's cursor pen
// width says.
constexpr int kCursorPenWidthPx = 1;
// The phase read-out uses this value of pi.
constexpr double kReadoutPi = 3.1415926535;

// Nearest integer, halves to even, for a pixel coordinate. The argument is
// first kept within +-1e6 so that far-off values (a huge manual scale) stay
// inside int; callers limit the result to the frame afterwards.
int px(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(roundHalfEven(std::clamp(v, -1.0e6, 1.0e6)));
}

// The points shown, limited to the record. A range of no points (a
// one-point record, or fields written past the record) is drawn as a range
// of one so that the horizontal step stays finite.
struct TShownRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  double span() const { return last > first ? static_cast<double>(last - first) : 1.0; }
};

TShownRange shownRange(const TPlotView& view, std::uint32_t pointCount) {
  TShownRange r;
  const std::uint32_t maxIndex = pointCount > 0 ? pointCount - 1 : 0;
  r.last = std::min(view.xfin, maxIndex);
  r.first = std::min(view.xini, r.last);
  return r;
}

// The plot frame of the normal plot on an area of W × H.
struct TFrame {
  int W = 0;
  int H = 0;
  int left = 0;    // lMargin
  int top = 0;     // tMargin
  int right = 0;   // W - rMargin
  int bottom = 0;  // H - bMargin
  int w = 0;       // plot width
  int e = 0;       // plot height
  bool usable() const { return w > 0 && e > 0; }
};

TFrame frameOf(const TPlotView& view, int W, int H) {
  TFrame f;
  f.W = W;
  f.H = H;
  f.left = view.lMargin;
  f.top = view.tMargin;
  f.right = W - view.rMargin;
  f.bottom = H - view.bMargin;
  f.w = f.right - f.left;
  f.e = f.bottom - f.top;
  return f;
}

TCanvasFont axisFont(const TPlotView& view) {
  return {view.style.axisFontName, view.style.axisFontStyle, view.style.axisFontSize, view.style.axisFontColor};
}

TCanvasFont canvasFont(const TPlotView& view) {
  return {view.style.canvasFontName, view.style.canvasFontStyle, view.style.canvasFontSize, view.style.canvasFontColor};
}

TCanvasPen axisPen(const TPlotView& view) { return {view.style.axisColor, view.style.axisWidth}; }

// A label with its top-left corner at (x, y), moved just far enough to lie
// wholly inside the area: the end labels of an axis stand at the frame's
// corners, where a wide number ("4166.4", "-50") would otherwise run past
// the edge of the picture.
void label(TPlotCanvas& canvas, int x, int y, const std::string& text, const TCanvasFont& font) {
  const TTextExtent extent = canvas.textExtent(text, font);
  x = std::max(0, std::min(x, canvas.widthPx() - extent.widthPx));
  y = std::max(0, std::min(y, canvas.heightPx() - extent.heightPx));
  canvas.text(x, y, text, font);
}

// A label on a box of `background` padded by padPx on the left and right,
// placed as `label` places it.
void labelOnBox(TPlotCanvas& canvas, int x, int y, const std::string& text, const TCanvasFont& font,
                TCanvasColour background, int padPx) {
  const TTextExtent extent = canvas.textExtent(text, font);
  x = std::max(0, std::min(x, canvas.widthPx() - extent.widthPx));
  y = std::max(0, std::min(y, canvas.heightPx() - extent.heightPx));
  canvas.fillRect(x - padPx, y, x + extent.widthPx + padPx, y + extent.heightPx, background);
  canvas.text(x, y, text, font);
}

// The pixel row of value v on a trace, limited to lo … hi. Limiting after
// rounding keeps values beyond the frame on its edge.
int traceY(double y0, double h, double v, int lo, int hi) {
  double y = y0 - h * v;
  if (std::isnan(y)) y = y0;
  return std::clamp(px(std::clamp(y, lo - 1.0, hi + 1.0)), lo, hi);
}

// The smallest number of points per step whose step is at least kMinStepPx.
std::uint32_t pointsPerStep(double s) {
  if (!(s > 0)) return 1;
  if (s >= kMinStepPx) return 1;
  auto n = static_cast<std::uint32_t>(std::ceil(kMinStepPx / s));
  while (n > 1 && (n - 1) * s >= kMinStepPx) --n;
  while (n * s < kMinStepPx) ++n;
  return n;
}

void drawTrace(TPlotCanvas& canvas, const TFrame& f, const TShownRange& range, double s, double y0, double h,
               const TChannelPoints& v, const TCanvasPen& pen) {
  const int lowest = f.bottom - 1;
  std::vector<TCanvasPoint> points;
  double x = f.left;
  points.push_back({f.left, traceY(y0, h, v[range.first], f.top, lowest)});
  const std::uint32_t n = pointsPerStep(s);
  // A one-point record still gets its one step, so that its value shows as
  // a line across the frame rather than as a single dot.
  std::uint64_t r = v.size() < 2 ? range.first : range.first + 1;
  while (r <= range.last) {
    if (n == 1) {
      x += s;
      points.push_back({std::min(px(x), f.right), traceY(y0, h, v[r], f.top, lowest)});
    } else {
      x += n * s;
      const std::uint64_t q = std::min<std::uint64_t>(r + n, range.last);
      const auto [lo, hi] = std::minmax_element(v.begin() + static_cast<std::ptrdiff_t>(r),
                                                v.begin() + static_cast<std::ptrdiff_t>(q) + 1);
      const int column = std::min(px(x), f.right);
      points.push_back({column, traceY(y0, h, *lo, f.top + 1, lowest)});
      points.push_back({column, traceY(y0, h, *hi, f.top + 1, lowest)});
    }
    r += n;
  }
  canvas.polyline(points, pen);
}

void drawTimeAxis(TPlotCanvas& canvas, const TPlotView& view, const TFID_2D& data, const TFrame& f, const TShownRange& range,
                  const TCanvasFont& font, const int labelX[5]) {
  const double dwUs = data.dw();
  auto ms = [&](double point) { return formatGeneral(point * dwUs / 1000.0, 5); };
  const double first = range.first;
  const double last = range.last;
  const std::string texts[5] = {range.first == 0 ? std::string("0") : ms(first), ms(0.25 * last + 0.75 * first),
                                ms((last + first) / 2.0), ms(0.75 * last + 0.25 * first), ms(last)};
  for (int i = 0; i < 5; ++i) label(canvas, labelX[i], f.bottom, texts[i], font);
  label(canvas, f.left + f.w / 2 - view.style.axisFontSize, f.H - view.style.axisFontSize - 15, "ms", font);
}

// The ppm axis: its two ends labelled as the kHz axis labels them, and
// between them ticks at round values, 1, 2 or 5 times a power of ten apart,
// two to six of them across the frame; a tick too near an end's label
// has no label of its own.
void drawRoundTicks(TPlotCanvas& canvas, const TPlotView& view, const TFrame& f, double left, double right,
                    const TCanvasFont& font, const int labelX[5]) {
  label(canvas, labelX[0], f.bottom, formatGeneral(left, 4), font);
  label(canvas, labelX[4], f.bottom, formatGeneral(right, 4), font);
  const double span = std::fabs(left - right);
  const double decade = std::pow(10.0, std::floor(std::log10(span / 4)));
  double step = decade;
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    step = m * decade;
    if (span / step <= 6) break;
  }
  const double lo = std::min(left, right), hi = std::max(left, right);
  const TCanvasPen pen = axisPen(view);
  for (double v = std::ceil(lo / step) * step; v <= hi; v += step) {
    const double fraction = (left - v) / (left - right);
    const int x = f.left + px(fraction * f.w);
    canvas.line({x, f.bottom}, {x, f.bottom - kTickHeightPx}, pen);
    if (fraction < 0.08 || fraction > 0.92) continue;
    // -0 and the rounding of the steps' sum are written as the round value.
    const double shown = std::round(v / step) * step;
    label(canvas, x - 12, f.bottom, formatGeneral(shown == 0 ? 0.0 : shown, 6), font);
  }
}

void drawFrequencyAxis(TPlotCanvas& canvas, const TPlotView& view, const TFID_2D& data, const TFrame& f, const TShownRange& range,
                       std::uint32_t pointCount, const TCanvasFont& font, const int labelX[5]) {
  const double perKHz = frequencyUnitPerKHz(view, data);
  label(canvas, f.left + f.w / 2 - px(1.5 * view.style.axisFontSize), f.H - view.style.axisFontSize - 15,
        frequencyUnitName(view, data), font);
  // Without a dwell time the spectrum has no frequency scale; the axis then
  // shows its unit only.
  const double dwUs = data.dw();
  if (!(dwUs > 0)) return;
  const double al = pointCount;
  const double origin = frequencyAxisOrigin(view, data);
  const double fl = origin + perKHz * (500.0 / dwUs - range.first * 1000.0 / (al * dwUs));
  const double fr = origin + perKHz * (-500.0 / dwUs + (al - 1.0 - range.last) * 1000.0 / (al * dwUs));
  if (frequencyUnitPerKHz(view, data) != 1.0 && fl != fr) {
    drawRoundTicks(canvas, view, f, fl, fr, font, labelX);
    return;
  }
  const double values[5] = {fl, 0.75 * fl + 0.25 * fr, (fl + fr) / 2.0, 0.25 * fl + 0.75 * fr, fr};
  for (int i = 0; i < 5; ++i) label(canvas, labelX[i], f.bottom, formatGeneral(values[i], 4), font);
}

// A bit line's label: the number of bits, standing on the side of its line
// away from the zero line.
struct TBitLabel {
  int lineY = 0;
  int bits = 0;
  bool belowZero = false;
};

// The zero line and the lines at powers of two of the receiver's units;
// returns the labels to write on them, the number of bits a value of that
// size needs.
std::vector<TBitLabel> drawBitLines(TPlotCanvas& canvas, const TPlotView& view, const TFrame& f, int y0, double h) {
  const TCanvasPen pen = axisPen(view);
  canvas.line({f.left, y0}, {f.right - 1, y0}, pen);
  std::vector<TBitLabel> labels;
  if (!(h > 0) || !std::isfinite(h)) return labels;
  // The value at the top edge. With the zero line on the top edge (vertical
  // offset -0.5) there is no positive value to take a logarithm of, and no
  // bit line is drawn.
  const double topValue = (y0 - f.top) / h;
  if (!(topValue > 0) || !std::isfinite(topValue)) return labels;

  // Below one unit the truncated logarithm rounds up, which would put the
  // first line above the frame: lines outside the frame are left out.
  auto bitLine = [&](int y, int bits) {
    if (y < f.top || y >= f.bottom) return;
    canvas.line({f.left, y}, {f.right - 1, y}, pen);
    labels.push_back({y, bits, y > y0});
  };
  int L = static_cast<int>(std::trunc(std::log2(topValue)));
  bitLine(px(y0 - std::ldexp(1.0, L) * h), L + 1);
  for (int drawn = 1; L > 0 && drawn < 4; ++drawn) {
    --L;
    bitLine(px(y0 - std::ldexp(1.0, L) * h), L + 1);
  }
  // Each line below lies at least twice as far from the zero line as the
  // one before, so this ends after a few lines; the bound is a guard only.
  for (int guard = 0; guard < 2100; ++guard, ++L) {
    const int y = px(y0 + std::ldexp(1.0, L) * h);
    if (y >= f.bottom) break;
    bitLine(y, L + 1);
  }
  return labels;
}

// Writes the bit lines' labels near the right edge of the frame, after the
// traces, so that a signal drawn across them does not cover them. Each
// label stands on the side of its line away from the zero line, and the
// lines nearest the zero line, which crowd together, give way: a label is
// written only where it keeps clear of the zero line, of the other bit
// lines (a line running through "65536 17 bit" would read as a range and
// leave it unclear which line is meant) and of the labels of lines further
// out.
void drawBitLabels(TPlotCanvas& canvas, const TPlotView& view, const TFrame& f, int y0, std::vector<TBitLabel> labels) {
  if (labels.empty()) return;
  std::vector<int> lineRows{y0};
  for (const TBitLabel& l : labels) lineRows.push_back(l.lineY);
  const TCanvasFont font{view.style.axisFontName, view.style.axisFontStyle, kBitLabelSizePt, view.style.axisColor};
  // A label is as high as the canvas draws the font.
  const int heightPx = std::max(1, canvas.textExtent("0 bit", font).heightPx);
  std::stable_sort(labels.begin(), labels.end(),
                   [y0](const TBitLabel& a, const TBitLabel& b) { return std::abs(a.lineY - y0) > std::abs(b.lineY - y0); });
  std::vector<std::pair<int, int>> taken;  // rows [top, bottom) of the labels written
  for (const TBitLabel& l : labels) {
    const int top = l.belowZero ? l.lineY + 1 : l.lineY - heightPx;
    const int bottom = top + heightPx;
    if (top < f.top || bottom > f.bottom) continue;
    const bool crossed = std::any_of(lineRows.begin(), lineRows.end(), [&](int row) {
      return row != l.lineY && top - kBitLabelGapPx <= row && row < bottom + kBitLabelGapPx;
    });
    if (crossed) continue;
    const bool clear = std::none_of(taken.begin(), taken.end(), [&](const std::pair<int, int>& t) {
      return top < t.second + kBitLabelGapPx && t.first < bottom + kBitLabelGapPx;
    });
    if (!clear) continue;
    taken.emplace_back(top, bottom);
    const TCanvasColour background = view.style.backgroundColor;
    labelOnBox(canvas, f.right - kBitLabelInsetPx, top, std::to_string(l.bits) + " bit", font, background,
               kBitLabelPadPx);
    // The amplitude axis: the line's value in receiver units, just before
    // its number of bits.
    if (view.amplitudeAxis && l.bits >= 1 && l.bits <= 62) {
      const std::int64_t value = std::int64_t{1} << (l.bits - 1);
      const std::string text = std::to_string(l.belowZero ? -value : value);
      const int x = f.right - kBitLabelInsetPx - kAmplitudeLabelGapPx - canvas.textExtent(text, font).widthPx;
      if (x > f.left) labelOnBox(canvas, x, top, text, font, background, kBitLabelPadPx);
    }
  }
}

// The peak and integral marks of a spectrum, in the cursor's colour: a
// tick above each peak's top with its label; each integral region's running
// integral of the real part, rising from the frame's lower quarter, the
// largest region a quarter of the frame high, with its label at its end.
void drawMarks(TPlotCanvas& canvas, const TPlotView& view, const TFrame& f, const TShownRange& range, double s,
               int y0, double h, const TFID& record) {
  if (view.peakMarks.empty() && view.integralMarks.empty()) return;
  const TCanvasPen pen{view.style.cursorColor, 1};
  TCanvasFont font = axisFont(view);
  font.colour = view.style.cursorColor;
  const std::vector<double>& r = record.real.sig;
  const auto n = static_cast<std::uint32_t>(r.size());
  auto columnOf = [&](double p) { return f.left + px((p - range.first) * s); };
  auto inside = [&](double p) { return p >= range.first && p <= range.last; };
  // Each label stands just above its peak's tick; where an earlier label
  // holds that place (the lines of a multiplet) it moves aside, up to two
  // of its widths, or a row or a few higher, and a leader joins it to the
  // tick, rising from the tick's top to the label's lower edge (never a
  // dash level with the text, which would read as a minus sign). Labels
  // keep their peaks' order from left to right. A label with no free place
  // is left out (the list has every peak). Labels lie on the background,
  // so that a trace behind them does not make them unreadable.
  struct TBox {
    int left, top, right, bottom;
    bool meets(const TBox& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  };
  std::vector<TBox> taken;
  std::vector<int> takenColumns;  // the peak's column of each taken box
  struct TPlacedLabel {
    int left, top;
    const std::string* text;
  };
  std::vector<TPlacedLabel> labels;
  constexpr int kGapPx = 3;
  constexpr int kHighestRow = 3;
  // The tallest lines choose their places first, so that in a crowd the
  // labels left out are those of the smaller lines.
  auto heightAt = [&](const TPlotView::TPeakMark& m) {
    return n == 0 ? 0.0 : r[std::min<std::uint32_t>(n - 1, static_cast<std::uint32_t>(std::lround(std::max(0.0, m.point))))];
  };
  std::vector<const TPlotView::TPeakMark*> byHeight;
  for (const TPlotView::TPeakMark& m : view.peakMarks) byHeight.push_back(&m);
  std::stable_sort(byHeight.begin(), byHeight.end(),
                   [&](const TPlotView::TPeakMark* a, const TPlotView::TPeakMark* b) { return heightAt(*a) > heightAt(*b); });
  for (const TPlotView::TPeakMark* mark : byHeight) {
    const TPlotView::TPeakMark& m = *mark;
    if (!inside(m.point) || n == 0) continue;
    const int x = columnOf(m.point);
    const auto k = std::min<std::uint32_t>(n - 1, static_cast<std::uint32_t>(std::lround(m.point)));
    const int top = traceY(y0, h, std::max(0.0, r[k]), f.top, f.bottom - 1);
    const int tickEnd = std::max(f.top + 12, top - 6);
    const int tickTop = std::max(f.top, tickEnd - 10);
    const TTextExtent e = canvas.textExtent(m.label, font);
    const int widest = std::max(0, canvas.widthPx() - e.widthPx);
    const int lowest = std::max(f.top, tickTop - e.heightPx);
    // A place: the box of a label whose text starts at `left`, on `row`.
    auto box = [&](int left, int row) {
      const int y = lowest - row * (e.heightPx + 1);
      return TBox{left - kGapPx, y, left + e.widthPx + kGapPx, y + e.heightPx};
    };
    auto free = [&](const TBox& b) {
      if (b.top < f.top) return false;
      for (std::size_t i = 0; i < taken.size(); ++i) {
        const TBox& o = taken[i];
        if (b.meets(o)) return false;
        // Not on the wrong side of a label whose peak stands left or right.
        const int side = o.left + o.right - b.left - b.right;
        if ((takenColumns[i] < x && side >= 0) || (takenColumns[i] > x && side <= 0)) return false;
      }
      return true;
    };
    std::optional<TBox> place;
    const int centred = std::clamp(x - e.widthPx / 2, 0, widest);
    for (int row = 0; row <= kHighestRow && !place; ++row) {
      std::vector<int> lefts = {centred};
      // Beside each label in the way, right and left of it.
      for (const TBox& o : taken) {
        if (!box(centred, row).meets(o) && !(o.top < box(centred, row).bottom && box(centred, row).top < o.bottom)) {
          continue;
        }
        lefts.push_back(o.right + kGapPx);
        lefts.push_back(o.left - kGapPx - e.widthPx);
      }
      std::sort(lefts.begin() + 1, lefts.end(),
                [&](int a, int b) { return std::abs(a - centred) < std::abs(b - centred); });
      for (const int left : lefts) {
        if (left < 0 || left > widest || std::abs(left - centred) > 2 * e.widthPx) continue;
        if (const TBox b = box(left, row); free(b)) {
          place = b;
          break;
        }
      }
    }
    if (!place) {
      canvas.line({x, tickEnd}, {x, tickTop}, pen);
      continue;
    }
    taken.push_back(*place);
    takenColumns.push_back(x);
    const int labelLeft = place->left + kGapPx;
    const int labelRight = labelLeft + e.widthPx;
    if (labelLeft <= x && x <= labelRight) {
      // Above its tick: the tick reaches up to it.
      canvas.line({x, tickEnd}, {x, std::max(tickTop, place->bottom + 2)}, pen);
    } else {
      // Aside: a short tick, and from its top a slanted leader up to the
      // label's lower edge, a few pixels in from its nearer corner. The
      // leader starts a few pixels below that edge at least (the label of
      // a line near the frame's top may reach down beside its tick).
      constexpr int kStubPx = 3, kRisePx = 4;
      const int inset = std::min(3, e.widthPx / 2);
      const int start = std::max(tickEnd - kStubPx, place->bottom + kRisePx);
      canvas.line({x, std::max(tickEnd, start)}, {x, std::min(tickEnd - kStubPx, start)}, pen);
      canvas.line({x, start}, {std::clamp(x, labelLeft + inset, labelRight - inset), place->bottom}, pen);
    }
    labels.push_back({labelLeft, place->top, &m.label});
  }
  // The labels over every tick and leader, which pass under them.
  for (const TPlacedLabel& l : labels) labelOnBox(canvas, l.left, l.top, *l.text, font, view.style.backgroundColor, 1);
  // The running integrals, on one scale.
  std::vector<std::vector<double>> curves;
  double largest = 0;
  for (const TPlotView::TIntegralMark& m : view.integralMarks) {
    std::vector<double> c;
    const auto a = static_cast<std::uint32_t>(std::clamp(std::ceil(std::min(m.from, m.to)), 0.0, n - 1.0));
    const auto b = static_cast<std::uint32_t>(std::clamp(std::floor(std::max(m.from, m.to)), 0.0, n - 1.0));
    double sum = 0;
    for (std::uint32_t k = a; k <= b && n > 0; ++k) {
      sum += r[k];
      c.push_back(sum);
    }
    largest = std::max(largest, std::fabs(sum));
    curves.push_back(std::move(c));
  }
  const double scale = largest > 0 ? f.e / 4.0 / largest : 0;
  const int base = f.bottom - f.e / 8;
  for (std::size_t i = 0; i < view.integralMarks.size(); ++i) {
    const TPlotView::TIntegralMark& m = view.integralMarks[i];
    const double a = std::ceil(std::min(m.from, m.to));
    std::vector<TCanvasPoint> points;
    for (std::size_t j = 0; j < curves[i].size(); ++j) {
      const double p = a + static_cast<double>(j);
      if (!inside(p)) continue;
      points.push_back({columnOf(p), std::clamp(px(base - curves[i][j] * scale), f.top, f.bottom - 1)});
    }
    if (points.size() < 2) continue;
    canvas.polyline(points, pen);
    label(canvas, points.back().x + 2, points.back().y - 8, m.label, font);
  }
}

// The parts of one record that the view shows, in their order.
void drawParts(TPlotCanvas& canvas, const TPlotView& view, const TFrame& f, const TShownRange& range, double s, int y0,
               double h, const TFID& record) {
  if (view.plotOption.contains(TFIDPart::FIDReal))
    drawTrace(canvas, f, range, s, y0, h, record.real.sig, {view.style.realColor, view.style.penWidth});
  if (view.plotOption.contains(TFIDPart::FIDImag))
    drawTrace(canvas, f, range, s, y0, h, record.imag.sig, {view.style.imagColor, view.style.penWidth});
  if (view.plotOption.contains(TFIDPart::FIDAbs))
    drawTrace(canvas, f, range, s, y0, h, record.abs.sig, {view.style.absColor, view.style.penWidth});
}

// The largest value a data scale fits to: the magnitude when it is shown,
// else the largest |real| or |imag|.
double largestShown(const TPlotView& view, const TFID& record) {
  return view.plotOption.contains(TFIDPart::FIDAbs) ? record.abs.Max() : record.AbsMax();
}

// Every record of the set one above the other, the first at the bottom,
// each about the middle of its band of the frame: the data scale fits the
// largest value of all records into one band, the other scales give each
// band its share of the plot.
void drawStackedRecords(TPlotView& view, const TFID_2D& data, TPlotCanvas& canvas, const TFrame& f,
                        const TShownRange& range, double s, double h) {
  const std::uint32_t n = data.length_2D();
  const double band = static_cast<double>(f.e) / n;
  if (view.autoscale) {
    double m = 0;
    for (std::uint32_t j = 0; j < n; ++j) m = std::max(m, largestShown(view, data.FID(j)));
    h = (m > 0 && std::isfinite(m)) ? band / (2.0 * m) : 1.0;
    view.plotScale = static_cast<float>(h);
  } else {
    h /= n;
  }
  for (std::uint32_t j = 0; j < n; ++j) {
    const TFID& record = data.FID(j);
    if (record.AL() != data.FID(0).AL()) continue;
    drawParts(canvas, view, f, range, s, f.bottom - px(band * (j + 0.5)), h, record);
  }
}

void drawNormal(TPlotView& view, const TFID_2D& data, TPlotCanvas& canvas, const TFID& record) {
  const TFrame f = frameOf(view, canvas.widthPx(), canvas.heightPx());
  canvas.fill(view.style.backgroundColor);
  // An area no larger than its margins has no plot inside it.
  if (!f.usable()) return;

  const TShownRange range = shownRange(view, record.AL());
  const double s = f.w / range.span();
  const float vOffset = std::isnan(view.vOffset) ? 0.0f : std::clamp(view.vOffset, -0.5f, 0.5f);
  const int y0 = f.top + px(f.e / 2.0) + px(f.e * static_cast<double>(vOffset));

  double h = view.plotScale;
  if (view.autoscale) {
    const double m = largestShown(view, record);
    h = (m > 0 && std::isfinite(m)) ? f.e / (2.0 * m) : 1.0;
    view.plotScale = static_cast<float>(h);
  } else if (view.receiverScale) {
    // A count that is not positive means nothing has been summed yet.
    const double na = (record.actualNA <= 0 || data.repeatScan) ? 1.0 : record.actualNA;
    h = f.e / (na * kReceiverFullScale);
    view.plotScale = static_cast<float>(h);
  }

  const TCanvasPen pen = axisPen(view);
  canvas.rectangle(f.left, f.top, f.right, f.bottom, pen);
  const int tickX[3] = {f.left + f.w / 4, f.left + f.w / 2, f.left + 3 * f.w / 4};
  // The ppm axis places its own ticks at round values.
  const bool roundTicks = record.domain == TDomain::dmFrequency && frequencyUnitPerKHz(view, data) != 1.0;
  if (!roundTicks) {
    for (int x : tickX) canvas.line({x, f.bottom}, {x, f.bottom - kTickHeightPx}, pen);
  }

  const TCanvasFont font = axisFont(view);
  const int labelX[5] = {f.left - 5, tickX[0] - 15, tickX[1] - 15, tickX[2] - 15, f.right - 20};
  const bool stacked = view.stacked && data.length_2D() > 1;
  std::vector<TBitLabel> bitLabels;
  if (record.domain == TDomain::dmTime) {
    drawTimeAxis(canvas, view, data, f, range, font, labelX);
    // The bit lines belong to one trace about one zero line.
    if (!stacked) bitLabels = drawBitLines(canvas, view, f, y0, h);
  } else {
    drawFrequencyAxis(canvas, view, data, f, range, record.AL(), font, labelX);
  }

  if (stacked) return drawStackedRecords(view, data, canvas, f, range, s, h);
  // The pivot of the first-order phase, behind the traces.
  if (view.showPivot && record.domain == TDomain::dmFrequency && record.pivot >= range.first &&
      record.pivot <= range.last) {
    const int x = f.left + px((record.pivot - static_cast<double>(range.first)) * s);
    canvas.line({x, f.top}, {x, f.bottom - 1}, {view.style.axisFontColor, 1});
  }
  drawParts(canvas, view, f, range, s, y0, h, record);
  drawBitLabels(canvas, view, f, y0, std::move(bitLabels));
  if (record.domain == TDomain::dmFrequency) drawMarks(canvas, view, f, range, s, y0, h, record);
}

void drawPolar(TPlotView& view, TPlotCanvas& canvas, const TFID& record) {
  const int W = canvas.widthPx();
  const int H = canvas.heightPx();
  canvas.fill(view.style.backgroundColor);
  if (W <= 0 || H <= 0) return;

  // The circle fills the height and stands in the middle of a wide area.
  const int b = px(H / 2.0);
  const double q = H < W ? (W - H) / 2.0 : 0.0;
  const int c = px(b + q);

  double h = view.plotScale;
  if (view.autoscale) {
    const double m = record.abs.Max();
    h = (m > 0 && std::isfinite(m)) ? H / (2.0 * m) : 1.0;
    view.plotScale = static_cast<float>(h);
  } else if (view.receiverScale) {
    h = H / kReceiverFullScale;
    view.plotScale = static_cast<float>(h);
  }

  const TCanvasPen pen = axisPen(view);
  canvas.ellipse(c - b, 0, c + b, H, pen);
  canvas.line({px(q), b}, {px(2.0 * b + q - 1.0), b}, pen);
  canvas.line({c, 0}, {c, 2 * b}, pen);

  // Points beyond the area are drawn on its edge.
  auto pointAt = [&](std::uint32_t i) {
    const int x = px(h * record.real.sig[i] + b + q);
    const int y = px(b - h * record.imag.sig[i]);
    return TCanvasPoint{std::clamp(x, 0, W - 1), std::clamp(y, 0, H - 1)};
  };
  const TShownRange range = shownRange(view, record.AL());
  canvas.filledCircle(pointAt(range.first), kPolarDotRadiusPx, kPolarStartColour);
  std::vector<TCanvasPoint> points;
  points.reserve(range.last - range.first + 1);
  for (std::uint32_t i = range.first; i <= range.last; ++i) points.push_back(pointAt(i));
  canvas.polyline(points, {view.style.polarPlotColor, view.style.penWidth});
  canvas.filledCircle(pointAt(range.last), kPolarDotRadiusPx, kPolarEndColour);
}

bool cursorShown(const TPlotView& view, const TFID_2D& data) {
  return data.length_2D() > 0 && view.plotMode == TplotMode::pmNormal && view.cursorOn;
}

// The record the read-out shows; the last one if currentFID has been left
// beyond a set that shrank.
const TFID& readoutRecord(const TPlotView& view, const TFID_2D& data) {
  return data.FID(std::min(view.currentFID, data.length_2D() - 1));
}

std::string padded(std::string text, int spaces) { return text.append(static_cast<std::size_t>(spaces), ' '); }

double phaseDeg(double re, double im) { return std::atan2(im, re) * 180.0 / kReadoutPi; }

// The read-out block above the plot. Each text ends in spaces so that it
// covers a longer text written there before.
void writeReadout(const TPlotView& view, const TFID_2D& data, TPlotCanvas& canvas) {
  const TFID& record = readoutRecord(view, data);
  if (record.AL() == 0) return;
  const std::uint32_t p = view.xPointLeft;
  const std::uint32_t at = std::min(p, record.AL() - 1);
  const double re = record.real.sig[at];
  const double im = record.imag.sig[at];
  const double ab = record.abs.sig[at];
  const TCanvasColour background = view.style.backgroundColor;
  TCanvasFont font = canvasFont(view);

  // Trailing spaces are narrower than digits in most fonts, so the padding
  // alone can leave the end of a long earlier value standing; both rows are
  // cleared across the width first.
  const int rowHeightPx = canvas.textExtent("0", font).heightPx;
  for (int y : {3, 25}) canvas.fillRect(20, y, canvas.widthPx(), y + rowHeightPx, background);

  const double dwUs = data.dw();
  const double al = record.AL();
  const double steps = static_cast<double>(p) - static_cast<double>(view.latestClickedXPosition);
  std::string position, distance, unit;
  if (record.domain == TDomain::dmTime) {
    position = formatGeneral(dwUs * 0.001 * p, 5);
    distance = formatGeneral(dwUs * 0.001 * steps, 5);
    unit = padded(" ms", 8);
  } else {
    const double perKHz = frequencyUnitPerKHz(view, data);
    unit = padded(std::string(" ") + frequencyUnitName(view, data), 8);
    // Without a dwell time a spectrum has no frequency scale; the fields
    // then show their units only.
    if (dwUs > 0) {
      position = formatGeneral(frequencyAxisOrigin(view, data) + perKHz * (500.0 / dwUs - p * 1000.0 / (dwUs * al)), 5);
      // The frequency falls as the point index rises: the distance is the
      // offset of this point less that of the previous click, as the
      // "Return values" read-out gives it.
      distance = formatGeneral(-perKHz * steps * 1000.0 / (al * dwUs), 5);
    }
  }
  // The point, with its time or frequency and unit.
  const std::string unitName = record.domain == TDomain::dmTime ? "ms" : frequencyUnitName(view, data);
  const std::string where = position.empty() ? std::string() : " (" + position + " " + unitName + ")";
  canvas.opaqueText(20, 3, padded("Cursor Position: " + std::to_string(p) + where, 6), font, background);
  canvas.opaqueText(20, 25, position + unit, font, background);
  canvas.opaqueText(150, 25, "DeltaX = " + distance + unit, font, background);

  auto value = [&](int x, int y, TCanvasColour colour, const std::string& label, double v) {
    font.colour = colour;
    canvas.opaqueText(x, y, padded(label + formatGeneral(v, 5), 16), font, background);
  };
  value(300, 3, view.style.realColor, "Real: ", re);
  value(300, 25, view.style.imagColor, "Imag: ", im);
  value(450, 3, view.style.absColor, "Abs: ", ab);
  value(450, 25, view.style.canvasFontColor, "Phase: ", phaseDeg(re, im));
}

void cursorLine(const TPlotView& view, TPlotCanvas& canvas, int x, bool invert) {
  const TCanvasPoint from{x, view.tMargin};
  const TCanvasPoint to{x, canvas.heightPx() - view.bMargin};
  if (invert) {
    canvas.invertLine(from, to, kCursorPenWidthPx);
  } else {
    canvas.line(from, to, {view.style.cursorColor, kCursorPenWidthPx});
  }
}

}  // namespace

double frequencyUnitPerKHz(const TPlotView& view, const TFID_2D& data) {
  const TPpmScale scale = ppmScale(data);
  if (!view.ppmAxis || !scale.known()) return 1.0;
  return 1000.0 / scale.zeroPpmMHz;
}

double frequencyAxisOrigin(const TPlotView& view, const TFID_2D& data) {
  const TPpmScale scale = ppmScale(data);
  if (!view.ppmAxis || !scale.known()) return 0.0;
  return scale.carrierPpm();
}

const char* frequencyUnitName(const TPlotView& view, const TFID_2D& data) {
  return frequencyUnitPerKHz(view, data) == 1.0 ? "kHz" : "ppm"; }

void draw(TPlotView& view, const TFID_2D& data, TPlotCanvas& canvas, std::uint32_t k) {
  if (k >= data.length_2D()) return;
  // The read-out reports the record drawn.
  view.currentFID = k;
  const TFID& record = data.FID(k);
  if (record.AL() == 0) {
    canvas.fill(view.style.backgroundColor);
    return;
  }
  if (view.plotMode == TplotMode::pmPolar) {
    drawPolar(view, canvas, record);
  } else {
    drawNormal(view, data, canvas, record);
  }
}

std::uint32_t cursorPointAt(const TPlotView& view, std::uint32_t al, int widthPx, int xPx) {
  const TShownRange range = shownRange(view, al);
  const int w = widthPx - view.lMargin - view.rMargin;
  if (xPx < view.lMargin || w <= 0) return range.first;
  if (xPx > widthPx - view.rMargin) return range.last;
  const double offset = static_cast<double>(xPx - view.lMargin) * (range.last - range.first) / w;
  return range.first + static_cast<std::uint32_t>(px(offset));
}

int cursorColumn(const TPlotView& view, std::uint32_t al, int widthPx, std::uint32_t p) {
  const TShownRange range = shownRange(view, al);
  const int w = widthPx - view.lMargin - view.rMargin;
  if (w <= 0) return view.lMargin;
  // A point left outside the shown range by a later range change stands on
  // the nearer edge of the frame.
  const double steps = static_cast<double>(p) - static_cast<double>(range.first);
  const int x = view.lMargin + px(w * steps / range.span());
  return std::clamp(x, static_cast<int>(view.lMargin), widthPx - view.rMargin);
}

void drawCursor(TPlotView& view, const TFID_2D& data, TPlotCanvas& canvas) {
  if (!cursorShown(view, data)) return;
  const int x = cursorColumn(view, data.al(), canvas.widthPx(), view.xPointLeft);
  cursorLine(view, canvas, x, false);
  view.oldx = x;
  view.cursorWasOff = false;
  writeReadout(view, data, canvas);
}

void overWriteCursor(TPlotView& view, const TFID_2D& data, TPlotCanvas& canvas) {
  if (!cursorShown(view, data)) return;
  if (!view.cursorWasOff) cursorLine(view, canvas, view.oldx, true);
  const int x = cursorColumn(view, data.al(), canvas.widthPx(), view.xPointLeft);
  if (x != view.oldx || view.cursorWasOff) {
    cursorLine(view, canvas, x, true);
    view.oldx = x;
    view.cursorWasOff = false;
    writeReadout(view, data, canvas);
    return;
  }
  view.cursorOn = false;
  view.cursorWasOff = true;
}

void placeCursor(TPlotView& view, const TFID_2D& data, TPlotCanvas& canvas, int xPx) {
  if (data.length_2D() == 0 || view.plotMode != TplotMode::pmNormal) return;
  view.cursorX = static_cast<std::uint16_t>(std::clamp(xPx, 0, 0xFFFF));
  view.xPointLeft = cursorPointAt(view, data.al(), canvas.widthPx(), xPx);
  if (!view.cursorOn) {
    view.cursorOn = true;
    view.cursorWasOff = true;
  }
  overWriteCursor(view, data, canvas);
  view.latestClickedXPosition = view.xPointLeft;
}

namespace {

// Whether the shown range differs from the one before `change`.
template <typename TChange>
bool rangeChanged(TPlotView& view, TChange change) {
  const std::uint32_t xini = view.xini;
  const std::uint32_t xfin = view.xfin;
  change();
  return view.xini != xini || view.xfin != xfin;
}

}  // namespace

bool zoomToColumns(TPlotView& view, std::uint32_t al, int x0Px, int x1Px, int widthPx) {
  if (al < 2 || widthPx <= 0) return false;
  const std::uint32_t a = cursorPointAt(view, al, widthPx, x0Px);
  const std::uint32_t b = cursorPointAt(view, al, widthPx, x1Px);
  return rangeChanged(view, [&] { view.zoomTo(a, b, al); });
}

bool zoomAboutColumn(TPlotView& view, std::uint32_t al, int xPx, int widthPx, int steps) {
  if (al < 2 || widthPx <= 0 || steps == 0) return false;
  const std::uint32_t p = cursorPointAt(view, al, widthPx, xPx);
  return rangeChanged(view, [&] { view.zoomAbout(p, std::pow(kWheelZoomStep, steps), al); });
}

bool dragRange(TPlotView& view, std::uint32_t al, int dxPx, int widthPx) {
  const int w = widthPx - view.lMargin - view.rMargin;
  if (al < 2 || w <= 0 || dxPx == 0) return false;
  const double points = -static_cast<double>(dxPx) * (static_cast<double>(view.xfin) - view.xini) / w;
  return rangeChanged(view, [&] { view.panBy(std::llround(points), al); });
}

bool stepRange(TPlotView& view, std::uint32_t al, int direction) {
  if (al < 2 || direction == 0) return false;
  const std::int64_t step = std::max<std::int64_t>(1, (static_cast<std::int64_t>(view.xfin) - view.xini) / 10);
  return rangeChanged(view, [&] { view.panBy(direction > 0 ? step : -step, al); });
}

bool showWholeRange(TPlotView& view, std::uint32_t al) {
  return rangeChanged(view, [&] { view.showAll(al); });
}

TPlotClick clickCursor(TPlotView& view, const TFID_2D& data, int xPx, int widthPx) {
  if (data.length_2D() == 0 || view.plotMode != TplotMode::pmNormal || widthPx <= 0) return {};
  const std::uint32_t point = cursorPointAt(view, data.al(), widthPx, xPx);
  const int column = cursorColumn(view, data.al(), widthPx, point);
  view.cursorX = static_cast<std::uint16_t>(std::clamp(xPx, 0, 0xFFFF));
  if (view.cursorOn && column == view.oldx) {
    // A second click where the cursor stands takes it away.
    view.cursorOn = false;
    view.cursorWasOff = true;
  } else {
    view.cursorOn = true;
    view.cursorWasOff = false;
    view.xPointLeft = point;
    view.oldx = column;
    // The repaint's read-out measures the distance from the click before.
    view.latestClickedXPosition = view.lastClickPoint;
  }
  const TPlotClick click{true, point, view.lastClickPoint};
  view.lastClickPoint = point;
  return click;
}

std::vector<std::string> valuesAcrossArray(const TPlotView& view, const TFID_2D& data) {
  return valuesAcrossArray(data, view.latestClickedXPosition);
}

std::vector<std::string> valuesAcrossArray(const TFID_2D& data, std::uint32_t point) {
  std::vector<std::string> lines;
  for (std::uint32_t i = 0; i < data.length_2D(); ++i) {
    const TFID& record = data.FID(i);
    if (record.AL() == 0) continue;
    const std::uint32_t at = std::min(point, record.AL() - 1);
    const double re = record.real.sig[at];
    const double im = record.imag.sig[at];
    lines.push_back(formatGeneral(re, 5) + " " + formatGeneral(im, 5) + " " + formatGeneral(record.abs.sig[at], 5) +
                    " " + formatGeneral(phaseDeg(re, im), 5));
  }
  return lines;
}

}  // namespace mirvale
