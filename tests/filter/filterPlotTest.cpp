/*
 * Checks the drawing lists a digital filter builds for its response and impulse plots, and their
 * replay onto a canvas. The plot tests set cutoff and taps through filterWith, ask for a plot and
 * compare pixel positions, so a change of scale or margin shows up here as changed numbers. Small
 * helpers pick items out of a list by kind, colour or text. The last two tests send drawing lists
 * to a canvas that logs the drawing calls as one string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "filter/digitalFilter.h"
#include "filter/filterPlotCanvas.h"

using namespace mirvale;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A 450 × 300 area: inner width 400 from x = 25 to 425, frame from y = 20 to
// 280. Response plot: h = 150, 1.5 pixels per dB, 0 dB at y = 113.
// Impulse plot: s = 150, zero line at y = 225.
constexpr int kW = 450;
constexpr int kH = 300;

// The pointers refer into plot.items and keep its order, so they hold only while the plot lives
// and its list is unchanged. Callers therefore keep the plot in a local variable.
std::vector<const TPlotItem*> itemsOf(const TFilterPlot& plot, TPlotItemKind kind) {
  std::vector<const TPlotItem*> found;
  for (const TPlotItem& item : plot.items) {
    if (item.kind == kind) found.push_back(&item);
  }
  return found;
}

// Compares the whole text and returns the first match in drawing order, so a search for "0" does
// not stop at "0.5". Null means no such label, which callers assert on before reading its points.
const TPlotItem* textItem(const TFilterPlot& plot, const std::string& text) {
  for (const TPlotItem* item : itemsOf(plot, TPlotItemKind::text)) {
    if (item->text == text) return item;
  }
  return nullptr;
}

std::vector<const TPlotItem*> tracesIn(const TFilterPlot& plot, TPlotColour colour) {
  std::vector<const TPlotItem*> found;
  for (const TPlotItem* item : itemsOf(plot, TPlotItemKind::polyline)) {
    if (item->colour == colour) found.push_back(item);
  }
  return found;
}

// The heights of the grey lines that run across the whole inner width.
std::set<int> greyHorizontalLines(const TFilterPlot& plot) {
  std::set<int> ys;
  for (const TPlotItem* item : tracesIn(plot, kPlotGrey)) {
    const auto& p = item->points;
    // The frame is grey too but has five points, so asking for exactly two leaves it out. Only
    // lines drawn from left to right count.
    if (p.size() == 2 && p[0].y == p[1].y && p[0].x == 25 && p[1].x == kW - 25) ys.insert(p[0].y);
  }
  return ys;
}

std::set<int> greyVerticalLines(const TFilterPlot& plot) {
  std::set<int> xs;
  for (const TPlotItem* item : tracesIn(plot, kPlotGrey)) {
    const auto& p = item->points;
    if (p.size() == 2 && p[0].x == p[1].x && p[0].y == 20 && p[1].y == kH - 20) xs.insert(p[0].x);
  }
  return xs;
}

// The default of 135 taps is odd, which gives the impulse response a middle tap, index 67.
TDigitalFilter filterWith(float cutOff, std::uint16_t taps = 135) {
  TDigitalFilter f;
  f.setCutOff(cutOff);
  f.setTaps(taps);
  return f;
}

const std::vector<TPlotPoint> kFrame = {{25, 20}, {425, 20}, {425, 280}, {25, 280}, {25, 20}};
// The nine inner lines cut the 400 pixels into tenths: x = 25 + 40k for k = 1 to 9.
const std::set<int> kTenths = {65, 105, 145, 185, 225, 265, 305, 345, 385};

class TRecordingCanvas : public TFilterPlotCanvas {
 public:
  int widthPx() const override { return kW; }
  int heightPx() const override { return kH; }
  void fill(TPlotColour c) override { log << "fill " << int(c.red) << "," << int(c.green) << "," << int(c.blue) << ";"; }
  void setPen(TPlotColour c) override { log << "pen " << int(c.red) << "," << int(c.green) << "," << int(c.blue) << ";"; }
  void moveTo(int x, int y) override { log << "move " << x << "," << y << ";"; }
  void lineTo(int x, int y) override { log << "line " << x << "," << y << ";"; }
  // The colour is not logged, so text colours have to be checked on the plot items. The two
  // anchors are written as digits with no space between them.
  void textOut(int x, int y, const std::string& text, TPlotColour, THorizontalAnchor h, TVerticalAnchor v) override {
    log << "text " << x << "," << y << " " << text << " " << int(h) << int(v) << ";";
  }
  std::ostringstream log;
};

}  // namespace

TEST(ResponsePlot, GridLabelsAndLegend) {
  const TFilterPlot plot = filterWith(0.25f).responsePlot(kW, kH);
  ASSERT_FALSE(plot.items.empty());
  EXPECT_EQ(plot.items[0].kind, TPlotItemKind::fill);
  EXPECT_EQ(plot.items[0].colour, kPlotBlack);
  ASSERT_FALSE(tracesIn(plot, kPlotGrey).empty());
  EXPECT_EQ(tracesIn(plot, kPlotGrey)[0]->points, kFrame);

  // +40 dB down to -100 dB every 10 dB.
  EXPECT_EQ(greyHorizontalLines(plot),
            (std::set<int>{53, 68, 83, 98, 113, 128, 143, 158, 173, 188, 203, 218, 233, 248, 263}));
  EXPECT_EQ(greyVerticalLines(plot), kTenths);

  // Each label sits at the height of its own grid line, y = 113 - 1.5 · dB: +40 gives 53 and -100
  // gives 263.
  struct Label {
    const char* text;
    int y;
  } dbLabels[] = {{"+40", 53}, {"+20", 83}, {"-20", 143}, {"-40", 173}, {"-60", 203}, {"-80", 233}, {"-100", 263}};
  for (const auto& l : dbLabels) {
    const TPlotItem* t = textItem(plot, l.text);
    ASSERT_NE(t, nullptr) << l.text;
    EXPECT_EQ(t->points[0].y, l.y) << l.text;
    EXPECT_LT(t->points[0].x, 25) << l.text;
    EXPECT_EQ(t->colour, kPlotLime) << l.text;
  }
  struct AxisLabel {
    const char* text;
    int x;
  } axis[] = {{"1 M", 225}, {"2 M", 425}};
  for (const auto& l : axis) {
    const TPlotItem* t = textItem(plot, l.text);
    ASSERT_NE(t, nullptr) << l.text;
    EXPECT_EQ(t->points[0].x, l.x) << l.text;
    EXPECT_GT(t->points[0].y, 280) << l.text;
    EXPECT_EQ(t->colour, kPlotLime) << l.text;
  }
  ASSERT_NE(textItem(plot, "dB"), nullptr);
  EXPECT_EQ(textItem(plot, "dB")->colour, kPlotLime);
  ASSERT_NE(textItem(plot, "Designed"), nullptr);
  EXPECT_EQ(textItem(plot, "Designed")->colour, (TPlotColour{0xEE, 0x55, 0x55}));
  EXPECT_GT(textItem(plot, "Designed")->points[0].x, 225);
  ASSERT_NE(textItem(plot, "Actual"), nullptr);
  EXPECT_EQ(textItem(plot, "Actual")->colour, kPlotAqua);
}

TEST(ResponsePlot, BothResponsesOnePointPerColumn) {
  const TDigitalFilter f = filterWith(0.25f);
  const TFilterPlot plot = f.responsePlot(kW, kH);
  // Both results point into the same item list, so comparing their addresses at the end of the
  // test compares drawing order.
  const auto designed = tracesIn(plot, kPlotDesignedRed);
  const auto actual = tracesIn(plot, kPlotAqua);
  ASSERT_EQ(designed.size(), 1u);
  ASSERT_EQ(actual.size(), 1u);
  const auto& d = designed[0]->points;
  ASSERT_EQ(d.size(), 400u);
  ASSERT_EQ(actual[0]->points.size(), 400u);
  for (std::size_t j = 0; j < d.size(); ++j) ASSERT_EQ(d[j].x, 25 + static_cast<int>(j));
  EXPECT_EQ(d[0].y, 113);    // 0 dB in the pass band
  // Column j stands for wt = pi · j / 400. The gain at the cutoff is one half, -6.02 dB, and 113 +
  // 1.5 · 6.02 = 122.03 gives 122.
  EXPECT_EQ(d[200].y, 122);  // -6 dB at the cutoff, wt = pi/2
  // Column 300 (wt = 0.75 pi) lies in the stop band, below -50 dB.
  EXPECT_GT(d[300].y, 113 + 75);
  EXPECT_EQ(actual[0]->points[0].y, 113);
  // The designed trace is drawn first, the quantised one over it.
  EXPECT_LT(designed[0], actual[0]);
}

TEST(ResponsePlot, NoTracesWithoutFilterOrWidth) {
  // Width 50 leaves 50 - 50 = 0 inner columns and width 10 leaves -40. The grid labels are still
  // expected in all three cases.
  for (const auto& [taps, width] : {std::pair{0, kW}, std::pair{135, 50}, std::pair{135, 10}}) {
    const TFilterPlot plot = filterWith(0.25f, static_cast<std::uint16_t>(taps)).responsePlot(width, kH);
    EXPECT_TRUE(tracesIn(plot, kPlotDesignedRed).empty()) << taps << " taps, width " << width;
    EXPECT_TRUE(tracesIn(plot, kPlotAqua).empty()) << taps << " taps, width " << width;
    EXPECT_NE(textItem(plot, "-100"), nullptr) << taps << " taps, width " << width;
  }
}

TEST(ResponsePlot, DeepStopBandStaysInPixelRange) {
  // Zero taps lie on the -60 dB floor.
  const TFilterPlot plot = filterWith(0.0f).responsePlot(kW, kH);
  const auto designed = tracesIn(plot, kPlotDesignedRed);
  ASSERT_EQ(designed.size(), 1u);
  // A flat line at 113 + 1.5 · 60 = 203.
  for (const TPlotPoint& p : designed[0]->points) ASSERT_EQ(p.y, 203);
}

TEST(CoeffPlot, ImpulseResponseOfTheFullBandFilter) {
  // At a cutoff of 0.5 the ideal response is 1 at the middle tap and 0 at the others.
  const TFilterPlot plot = filterWith(0.5f).coeffPlot(kW, kH);
  ASSERT_FALSE(plot.items.empty());
  EXPECT_EQ(plot.items[0].kind, TPlotItemKind::fill);
  EXPECT_EQ(plot.items[0].colour, kPlotBlack);
  EXPECT_EQ(tracesIn(plot, kPlotGrey)[0]->points, kFrame);
  EXPECT_EQ(greyVerticalLines(plot), kTenths);
  // Zero line, the centre coefficient (1) and its half.
  EXPECT_EQ(greyHorizontalLines(plot), (std::set<int>{225, 75, 150}));

  const auto taps = tracesIn(plot, kPlotAqua);
  ASSERT_EQ(taps.size(), 1u);
  const auto& p = taps[0]->points;
  ASSERT_EQ(p.size(), 135u);
  // The first tap is expected one pixel inside the frame, while the last one reaches its right
  // edge at 425.
  EXPECT_EQ(p[0], (TPlotPoint{26, 225}));
  EXPECT_EQ(p[1], (TPlotPoint{28, 225}));  // 400/134 = 2.99 pixels per tap
  // The middle tap stands at 25 + 67 · 400/134 = 225, and its value 1 lifts it by 150 pixels, from
  // 225 to 75.
  EXPECT_EQ(p[67], (TPlotPoint{225, 75}));
  EXPECT_EQ(p[134], (TPlotPoint{425, 225}));

  // The right label is the tap count, the middle one its half rounded down: 135 / 2 = 67.
  struct Label {
    const char* text;
    int x;
  } axis[] = {{"135", 425}, {"67", 225}};
  for (const auto& l : axis) {
    const TPlotItem* t = textItem(plot, l.text);
    ASSERT_NE(t, nullptr) << l.text;
    EXPECT_EQ(t->points[0].x, l.x) << l.text;
    EXPECT_EQ(t->colour, kPlotLime) << l.text;
  }
  const TPlotItem* half = textItem(plot, "0.5");
  ASSERT_NE(half, nullptr);
  EXPECT_NEAR(half->points[0].y, 150, 2);
  ASSERT_NE(textItem(plot, "0"), nullptr);
  EXPECT_EQ(textItem(plot, "0")->points[0].y, 225);
}

TEST(CoeffPlot, CentreValueLabelInGeneralFormat) {
  const TFilterPlot plot = filterWith(0.01375f).coeffPlot(kW, kH);
  // 2 · 0.01375 with five significant digits, and its half.
  EXPECT_NE(textItem(plot, "0.0275"), nullptr);
  EXPECT_NE(textItem(plot, "0.01375"), nullptr);
  // The lines stand where they did for a centre value of 1, so the plot is scaled to the centre
  // coefficient and not to a fixed range.
  EXPECT_EQ(greyHorizontalLines(plot), (std::set<int>{225, 75, 150}));
}

TEST(CoeffPlot, NothingWhenOffAndFiniteAtZeroCutoff) {
  // With no taps the list lacks even the background fill, unlike the response plot, which keeps
  // its grid.
  EXPECT_TRUE(filterWith(0.25f, 0).coeffPlot(kW, kH).items.empty());

  // The centre coefficient is 0 here, so scaling by it would divide zero by zero. The taps must
  // still land on the zero line.
  const TFilterPlot zero = filterWith(0.0f).coeffPlot(kW, kH);
  const auto taps = tracesIn(zero, kPlotAqua);
  ASSERT_EQ(taps.size(), 1u);
  for (const TPlotPoint& p : taps[0]->points) ASSERT_EQ(p.y, 225);

  // One tap leaves no gaps to share the width: 400 / (taps - 1) has no value. The lone tap is also
  // the centre one, hence its full height at y = 75.
  const TFilterPlot single = filterWith(0.1f, 1).coeffPlot(kW, kH);
  const auto one = tracesIn(single, kPlotAqua);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->points, (std::vector<TPlotPoint>{{26, 75}}));
}

TEST(FilterPlotCanvas, ReplaysItemsInOrder) {
  TFilterPlot plot{kW, kH, {}};
  plot.items.push_back({TPlotItemKind::fill, kPlotBlack, {}, "", {}, {}});
  plot.items.push_back({TPlotItemKind::polyline, kPlotGrey, {{1, 2}, {3, 4}, {5, 6}}, "", {}, {}});
  // A polyline of one point is expected as a move and a line to the same place, so that it still
  // produces a stroke.
  plot.items.push_back({TPlotItemKind::polyline, kPlotAqua, {{7, 8}}, "", {}, {}});
  plot.items.push_back(
      {TPlotItemKind::text, kPlotLime, {{9, 10}}, "1 M", THorizontalAnchor::centre, TVerticalAnchor::top});
  TRecordingCanvas canvas;
  // The 10 that ends the expected log is two digits: centre as 1, top as 0.
  drawFilterPlot(plot, canvas);
  EXPECT_EQ(canvas.log.str(),
            "fill 0,0,0;pen 85,85,85;move 1,2;line 3,4;line 5,6;pen 0,255,255;move 7,8;line 7,8;text 9,10 1 M 10;");
}

TEST(FilterPlotCanvas, FilterDrawsOntoTheCanvasSize) {
  const TDigitalFilter f = filterWith(0.2f);
  TRecordingCanvas drawn;
  // No size is passed, so equal logs show that the filter took 450 × 300 from the canvas.
  f.plotResponse(drawn);
  TRecordingCanvas expected;
  drawFilterPlot(f.responsePlot(kW, kH), expected);
  EXPECT_EQ(drawn.log.str(), expected.log.str());

  TRecordingCanvas off;
  filterWith(0.2f, 0).plotCoeff(off);
  EXPECT_EQ(off.log.str(), "");
}
