/*
 * Keeps a plot's shown range xini .. xfin and its point indices within a set of al points. setXini
 * and setXfin do the limiting and refresh FxRange; the bar, zoom and pan methods work out a wanted
 * range and hand it to them. Each setter limits its own end against the other as it stands, so the
 * order of the two calls matters. dataReplaced clears the cursor and then runs fitTo, which adapts
 * the old range to the new set.
 */
#include "data/plotView.h"

#include <algorithm>
#include <cmath>

namespace mirvale {

namespace {

// Pixels of bottom margin per point of the axis font's size.
constexpr int kBottomMarginPerFontPoint = 5;

}  // namespace

void TPlotView::setStyle(const TPlotStyle& s) {
  style = s;
  // Clamping before the cast keeps a negative font size from wrapping to a huge margin; size 11
  // gives 55 pixels.
  bMargin = static_cast<std::uint16_t>(std::clamp(kBottomMarginPerFontPoint * s.axisFontSize, 0, 0xFFFF));
}

void TPlotView::setXini(std::uint32_t x, std::uint32_t al) {
  // In 64 bits: al - 2 and xfin - 1 may fall below 0 for tiny sets, where
  // the range starts at 0.
  const std::int64_t limit = static_cast<std::int64_t>(al) - 2;
  std::int64_t v = 0;
  if (x > limit) {
    v = limit;
  } else if (x < xfin) {
    v = x;
  } else {
    // xini stops one point short of xfin instead of pushing it: with xfin 50 in a set of 100, x =
    // 70 gives 49.
    v = static_cast<std::int64_t>(xfin) - 1;
  }
  xini = static_cast<std::uint32_t>(std::max<std::int64_t>(v, 0));
  FxRange = static_cast<std::int32_t>(static_cast<std::int64_t>(xfin) - xini);
}

void TPlotView::setXfin(std::uint32_t x, std::uint32_t al) {
  const std::int64_t limit = static_cast<std::int64_t>(al) - 1;
  std::int64_t v = 0;
  if (x > limit) {
    v = limit;
  } else if (x > xini) {
    v = x;
  } else {
    v = static_cast<std::int64_t>(xini) + 1;
  }
  xfin = static_cast<std::uint32_t>(std::max<std::int64_t>(v, 0));
  FxRange = static_cast<std::int32_t>(static_cast<std::int64_t>(xfin) - xini);
}

void TPlotView::showAll(std::uint32_t al) {
  setXini(0, al);
  setXfin(al > 0 ? al - 1 : 0, al);
}

TPlotView::TRangeBars TPlotView::startBarMoved(int position, int end, bool fixedRange, std::uint32_t al) {
  const std::int64_t last = static_cast<std::int64_t>(al) - 1;
  const std::int64_t range = static_cast<std::int64_t>(xfin) - xini;
  std::int64_t p = std::max(position, 0);
  if (p >= end) p = static_cast<std::int64_t>(end) - 1;
  // With 70 .. 90 shown in 100 points, a start dragged to 85 is pulled back to 79, which puts the
  // end on 99 with the width still 20.
  if (fixedRange && p + range > last) p = last - range;
  setXini(static_cast<std::uint32_t>(std::max<std::int64_t>(p, 0)), al);
  if (fixedRange) {
    setXfin(static_cast<std::uint32_t>(xini + range), al);
    return {static_cast<int>(xini), static_cast<int>(xfin)};
  }
  setXfin(static_cast<std::uint32_t>(std::max(end, 0)), al);
  return {static_cast<int>(xini), end};
}

TPlotView::TRangeBars TPlotView::endBarMoved(int position, int start, bool fixedRange, std::uint32_t al) {
  const std::int64_t range = static_cast<std::int64_t>(xfin) - xini;
  std::int64_t p = std::max(position, 0);
  if (start >= p) p = static_cast<std::int64_t>(start) + 1;
  // A smaller end would need a start below 0, so the end stops at the width: 10 .. 30 dragged to 5
  // becomes 0 .. 20.
  if (fixedRange && p < range) p = range;
  setXfin(static_cast<std::uint32_t>(p), al);
  if (fixedRange) {
    setXini(static_cast<std::uint32_t>(std::max<std::int64_t>(static_cast<std::int64_t>(xfin) - range, 0)), al);
    return {static_cast<int>(xini), static_cast<int>(xfin)};
  }
  setXini(static_cast<std::uint32_t>(std::max(start, 0)), al);
  return {start, static_cast<int>(xfin)};
}

void TPlotView::zoomTo(std::uint32_t a, std::uint32_t b, std::uint32_t al) {
  if (al < 2) return showAll(al);
  const std::uint32_t last = al - 1;
  std::uint32_t lo = std::min({a, b, last});
  std::uint32_t hi = std::min(std::max(a, b), last);
  // A single point has no width, so it takes its right neighbour, or its left one at the last
  // point.
  if (hi == lo) {
    if (hi < last)
      ++hi;
    else
      --lo;
  }
  // xfin first when the new range lies beyond the old end, xini first
  // otherwise, so that neither setter limits the other.
  if (lo >= xfin) {
    setXfin(hi, al);
    setXini(lo, al);
  } else {
    setXini(lo, al);
    setXfin(hi, al);
  }
}

void TPlotView::zoomAbout(std::uint32_t point, double factor, std::uint32_t al) {
  if (al < 2 || !(factor > 0)) return;
  const double first = xini;
  const double width = std::max<double>(1.0, static_cast<double>(xfin) - xini);
  const double p = std::clamp<double>(point, first, first + width);
  const double newWidth = std::clamp(width * factor, 1.0, static_cast<double>(al - 1));
  // The point keeps its fraction of the width: 100 .. 300 halved about 150 gives 150 - 50 * 100 /
  // 200 = 125, so 125 .. 225, with 150 a quarter of the way in both times.
  double lo = p - (p - first) * newWidth / width;
  lo = std::clamp(lo, 0.0, static_cast<double>(al - 1) - newWidth);
  const auto a = static_cast<std::uint32_t>(std::llround(lo));
  zoomTo(a, static_cast<std::uint32_t>(std::llround(lo + newWidth)), al);
}

void TPlotView::panBy(std::int64_t points, std::uint32_t al) {
  if (al < 2) return;
  const std::int64_t width = static_cast<std::int64_t>(xfin) - xini;
  // Clamping the start alone preserves the width at either end. This needs xfin at most al - 1, or
  // clamp's upper bound could fall below its lower.
  const std::int64_t lo = std::clamp<std::int64_t>(static_cast<std::int64_t>(xini) + points, 0,
                                                   static_cast<std::int64_t>(al) - 1 - width);
  zoomTo(static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(lo + width), al);
}

void TPlotView::setVoffset(float v) { vOffset = std::clamp(v, -0.5f, 0.5f); }

void TPlotView::fitTo(const TFID_2D& set) {
  const std::uint32_t al = set.al();
  const std::int64_t last = static_cast<std::int64_t>(al) - 1;
  auto atLeastZero = [](std::int64_t v) { return static_cast<std::uint32_t>(std::max<std::int64_t>(v, 0)); };
  if (xfin > last) setXfin(atLeastZero(last), al);
  if (xini > last - 1) setXini(atLeastZero(last - 1), al);
  // xfin is 0 in a new view or after an empty set; the next set of two or more points then opens
  // whole.
  if (xfin == 0) setXfin(atLeastZero(last), al);
  // setXfin keeps xfin beyond xini, so a range that lay wholly beyond the
  // new end comes inside only now that xini has moved back.
  if (xfin > last) setXfin(atLeastZero(last), al);
  xPointLeft = std::min(xPointLeft, atLeastZero(last));
  lastClickPoint = std::min(lastClickPoint, atLeastZero(last));
  latestClickedXPosition = std::min(latestClickedXPosition, atLeastZero(last));
  if (currentFID >= set.length_2D()) currentFID = set.length_2D() > 0 ? set.length_2D() - 1 : 0;
}

void TPlotView::dataReplaced(const TFID_2D& set) {
  cursorOn = false;
  cursorWasOff = false;
  xPointLeft = 0;
  latestClickedXPosition = 0;
  lastClickPoint = 0;
  // An old zoom that fits the new set is kept.
  fitTo(set);
}

}  // namespace mirvale
