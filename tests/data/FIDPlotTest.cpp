#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "../common/recordingCanvas.h"
#include "common/numberText.h"
#include "data/FIDPlot.h"
#include "data/curvePlot.h"

using namespace mirvale;
using mirvale::testing::TCallKind;
using mirvale::testing::TCanvasCall;
using mirvale::testing::TRecordingCanvas;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

// A 540 × 390 area with the default margins: frame from (20, 45) to
// (520, 345), plot width 500, plot height 300, zero line at y = 195.
constexpr int kW = 540;
constexpr int kH = 390;
constexpr TCanvasColour kGrey = 5592405;

// A data set together with the view a plot shows it with, as one object
// so that the cases read as the picture they set up; the drawing gets the
// set as const.
struct TShownSet : TFID_2D, TPlotView {
  TShownSet(float dw, std::uint32_t n) : TFID_2D(dw, n) { showAll(n); }
  const TFID_2D& set() const { return *this; }
  TPlotView& view() { return *this; }
  void setXini(std::uint32_t x) { TPlotView::setXini(x, al()); }
  void setXfin(std::uint32_t x) { TPlotView::setXfin(x, al()); }
};

void draw(TShownSet& data, TPlotCanvas& canvas, std::uint32_t k) { draw(data.view(), data.set(), canvas, k); }
void drawCursor(TShownSet& data, TPlotCanvas& canvas) { drawCursor(data.view(), data.set(), canvas); }
void placeCursor(TShownSet& data, TPlotCanvas& canvas, int x) { placeCursor(data.view(), data.set(), canvas, x); }
void overWriteCursor(TShownSet& data, TPlotCanvas& canvas) { overWriteCursor(data.view(), data.set(), canvas); }

// One record of n points at DW 10 µs whose points are given by `f`
// (real, imaginary); the magnitude follows.
std::unique_ptr<TShownSet> dataSet(std::uint32_t n, const std::function<std::pair<double, double>(int)>& f) {
  auto data = std::make_unique<TShownSet>(10.0f, n);
  data->add();
  TFID& r = data->FID(0);
  r.SetDW(10.0f);
  for (std::uint32_t i = 0; i < n; ++i) std::tie(r.real.sig[i], r.imag.sig[i]) = f(static_cast<int>(i));
  r.updateAbs();
  return data;
}

std::unique_ptr<TShownSet> constantSet(std::uint32_t n, double re, double im) {
  return dataSet(n, [=](int) { return std::pair{re, im}; });
}

TRecordingCanvas drawn(TShownSet& data, int w = kW, int h = kH) {
  TRecordingCanvas canvas(w, h);
  draw(data, canvas, 0);
  return canvas;
}

// The horizontal lines across the plot (zero line and bit lines), by row.
std::vector<int> acrossLines(const TRecordingCanvas& canvas) {
  std::vector<int> ys;
  for (const TCanvasCall* c : canvas.ofKind(TCallKind::line))
    if (c->points[0] == TCanvasPoint{20, c->points[0].y} && c->points[1] == TCanvasPoint{519, c->points[0].y})
      ys.push_back(c->points[0].y);
  return ys;
}

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

const TCanvasCall* trace(const TRecordingCanvas& canvas, TCanvasColour colour) {
  for (const TCanvasCall* c : canvas.ofKind(TCallKind::polyline))
    if (c->pen.colour == colour) return c;
  return nullptr;
}

}  // namespace

TEST(NormalPlot, FrameTicksAndTimeAxis) {
  auto data = constantSet(1024, 1, 0);
  TRecordingCanvas canvas = drawn(*data);

  ASSERT_FALSE(canvas.calls.empty());
  EXPECT_EQ(canvas.calls[0].kind, TCallKind::fillRect);
  EXPECT_THAT(canvas.calls[0].points, ElementsAre(TCanvasPoint{0, 0}, TCanvasPoint{kW, kH}));
  EXPECT_EQ(canvas.calls[0].colour, 0u);

  const auto frames = canvas.ofKind(TCallKind::rectangle);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_THAT(frames[0]->points, ElementsAre(TCanvasPoint{20, 45}, TCanvasPoint{520, 345}));
  EXPECT_EQ(frames[0]->pen, (TCanvasPen{kGrey, 1}));
  std::vector<std::vector<TCanvasPoint>> ticks;
  for (const TCanvasCall* c : canvas.ofKind(TCallKind::line))
    if (c->points[0].x == c->points[1].x) ticks.push_back(c->points);
  EXPECT_EQ(ticks, (std::vector<std::vector<TCanvasPoint>>{
                       {{145, 345}, {145, 335}}, {{270, 345}, {270, 335}}, {{395, 345}, {395, 335}}}));

  // 1024 points at 10 µs: 0 … 10.23 ms, ticks at a quarter, half and three
  // quarters of the points, five significant digits.
  struct {
    const char* text;
    TCanvasPoint at;
  } labels[] = {{"0", {15, 345}},       {"2.5575", {130, 345}}, {"5.115", {255, 345}},
                {"7.6725", {380, 345}}, {"10.23", {500, 345}},  {"ms", {259, 364}}};
  for (const auto& l : labels) {
    const TCanvasCall* t = canvas.findText(l.text);
    ASSERT_NE(t, nullptr) << l.text;
    EXPECT_EQ(t->kind, TCallKind::text) << l.text;
    EXPECT_EQ(t->points[0], l.at) << l.text;
    EXPECT_EQ(t->font, (TCanvasFont{"Tahoma", 0, 11, 16776960})) << l.text;
  }
}

TEST(NormalPlot, PartialRangeLabelsAndTrace) {
  auto data = dataSet(1024, [](int i) { return std::pair{i / 1000.0, 0.0}; });
  data->setXfin(199);
  data->setXini(100);
  data->plotOption = TPlotFIDOption{1};
  TRecordingCanvas canvas = drawn(*data);
  for (const char* text : {"1", "1.2475", "1.495", "1.7425", "1.99"}) EXPECT_NE(canvas.findText(text), nullptr) << text;
  // Five pixels per point: the first point of the range at the left edge.
  const TCanvasCall* real = trace(canvas, 255);
  ASSERT_NE(real, nullptr);
  ASSERT_EQ(real->points.size(), 100u);
  EXPECT_EQ(real->points.front().x, 20);
  EXPECT_EQ(real->points[1].x, 25);
  EXPECT_EQ(real->points.back().x, 520);
  // Data scale from the largest |real| of the whole record (1.023), not of
  // the range: point 100 (0.1) lies 0.1 × 300 / 2.046 pixels above zero.
  EXPECT_FLOAT_EQ(data->plotScale, 300 / 2.046f);
  EXPECT_EQ(real->points.front().y, 195 - 15);
}

TEST(NormalPlot, FrequencyAxis) {
  auto data = constantSet(1024, 1, 0);
  data->FID(0).domain = TDomain::dmFrequency;
  TRecordingCanvas canvas = drawn(*data);
  struct {
    const char* text;
    TCanvasPoint at;
  } labels[] = {{"50", {15, 345}}, {"25", {130, 345}}, {"0", {255, 345}}, {"-25", {380, 345}},
                {"-50", {500, 345}},
                // 1.5 × 11 = 16.5 rounds to 16.
                {"kHz", {254, 364}}};
  for (const auto& l : labels) {
    const TCanvasCall* t = canvas.findText(l.text);
    ASSERT_NE(t, nullptr) << l.text;
    EXPECT_EQ(t->points[0], l.at) << l.text;
  }
  EXPECT_EQ(canvas.findText("ms"), nullptr);
  // No zero line or bit lines on a spectrum.
  EXPECT_TRUE(acrossLines(canvas).empty());

  // Four significant digits; a spectrum without a dwell time has no scale.
  data->setXini(1);
  EXPECT_NE(drawn(*data).findText("49.9"), nullptr);
  data->Setdw(0);
  TRecordingCanvas noDwell = drawn(*data);
  EXPECT_NE(noDwell.findText("kHz"), nullptr);
  EXPECT_EQ(noDwell.ofKind(TCallKind::text).size(), 1u);
}

TEST(NormalPlot, EveryLabelStaysInsideThePicture) {
  // Measured 9 pixels a character, as the axis font's digits are: the end
  // labels at the frame's corners are wider than the room the margins give.
  struct Case {
    const char* what;
    std::uint32_t points;
    float dwUs;
    TDomain domain;
    int w, h;
    std::uint16_t margin;  // every side; 0 puts the frame on the edge
    const char* rightLabel;
  } cases[] = {
      {"time axis to 10.23 ms", 1024, 10, TDomain::dmTime, kW, kH, 20, "10.23"},
      {"time axis to 4166.4 ms", 4097, 1017.1875f, TDomain::dmTime, kW, kH, 20, "4166.4"},
      {"frequency axis to -50 kHz", 1024, 10, TDomain::dmFrequency, kW, kH, 20, "-50"},
      {"frequency axis to -1667 kHz", 1024, 0.3f, TDomain::dmFrequency, kW, kH, 20, "-1667"},
      {"no margins", 1024, 10, TDomain::dmTime, kW, kH, 0, "10.23"},
      {"a small picture", 1024, 10, TDomain::dmFrequency, 120, 100, 20, "-50"},
  };
  for (const auto& c : cases) {
    auto data = dataSet(c.points, [](int i) { return std::pair{std::cos(i / 5.0) * 3000, 0.0}; });
    data->Setdw(c.dwUs);
    data->FID(0).domain = c.domain;
    data->lMargin = data->rMargin = data->tMargin = data->bMargin = c.margin;
    TRecordingCanvas canvas(c.w, c.h, 9);
    draw(*data, canvas, 0);
    EXPECT_THAT(canvas.textsOutside(), ::testing::IsEmpty()) << c.what;
    const TCanvasCall* right = canvas.findText(c.rightLabel);
    ASSERT_NE(right, nullptr) << c.what;
    // At its place 20 pixels left of the frame's corner, or moved in just
    // far enough to end on the picture's edge.
    if (c.margin == 20) {
      const int widthPx = 9 * static_cast<int>(std::string(c.rightLabel).size());
      EXPECT_EQ(right->points[0].x, std::min(c.w - 40, c.w - widthPx)) << c.what;
    }
  }
}

TEST(NormalPlot, ScaleModes) {
  struct Case {
    const char* name;
    bool autoscale, receiverScale, repeatScan;
    int actualNA;
    float manualScale;
    double re, im;
    TPlotFIDOption parts;
    float scale;  // pixels per unit after the draw
  } cases[] = {
      {"data, with abs", true, false, false, 0, 1, 3, 4, TPlotFIDOption::all(), 300 / 10.0f},
      {"data, re and im only", true, false, false, 0, 1, 2, -4, TPlotFIDOption{3}, 300 / 8.0f},
      {"data, all zero", true, false, false, 0, 7, 0, 0, TPlotFIDOption::all(), 1},
      {"receiver, 4 scans", false, true, false, 4, 1, 16384, 0, TPlotFIDOption{1}, 300 / 65536.0f},
      {"receiver, nothing summed", false, true, false, 0, 1, 4096, 0, TPlotFIDOption{1}, 300 / 16384.0f},
      {"receiver, repeated scans", false, true, true, 4, 1, 4096, 0, TPlotFIDOption{1}, 300 / 16384.0f},
      {"manual", false, false, false, 0, 0.5f, 100, 0, TPlotFIDOption{1}, 0.5f},
  };
  for (const Case& c : cases) {
    auto data = constantSet(100, c.re, c.im);
    data->autoscale = c.autoscale;
    data->receiverScale = c.receiverScale;
    data->repeatScan = c.repeatScan;
    data->FID(0).actualNA = c.actualNA;
    data->plotScale = c.manualScale;
    data->plotOption = c.parts;
    TRecordingCanvas canvas = drawn(*data);
    EXPECT_FLOAT_EQ(data->plotScale, c.scale) << c.name;
    const TCanvasCall* real = trace(canvas, 255);
    ASSERT_NE(real, nullptr) << c.name;
    const int expected = std::clamp(static_cast<int>(std::lround(195 - c.scale * c.re)), 45, 344);
    EXPECT_EQ(real->points.front().y, expected) << c.name;
  }
}

TEST(NormalPlot, ZeroLineFollowsVerticalOffset) {
  auto data = constantSet(100, 0, 0);
  data->setVoffset(0.25f);
  EXPECT_EQ(acrossLines(drawn(*data)).front(), 195 + 75);
  // A field written past its limits is drawn as if limited.
  data->vOffset = 0.7f;
  EXPECT_EQ(acrossLines(drawn(*data)).front(), 345);
}

TEST(NormalPlot, AmplitudeAxisGivesTheBitLinesTheirValues) {
  // The lines of BitLines: 2^9 … 2^6 above the zero line, 2^7 … 2^9 below;
  // each labelled line gets its value just before its number of bits.
  auto data = constantSet(100, 1000, 0);
  EXPECT_EQ(drawn(*data).findText("512"), nullptr);  // off unless asked for
  data->amplitudeAxis = true;
  const TRecordingCanvas canvas = drawn(*data);
  const struct {
    const char* value;
    const char* bits;
  } rows[] = {{"512", "10 bit"}, {"256", "9 bit"}, {"128", "8 bit"}, {"-128", "8 bit"}, {"-256", "9 bit"},
              {"-512", "10 bit"}};
  for (const auto& r : rows) {
    const TCanvasCall* value = canvas.findText(r.value);
    ASSERT_NE(value, nullptr) << r.value;
    const int width = static_cast<int>(std::string(r.value).size()) * TRecordingCanvas::kCharWidthPx;
    bool beside = false;
    for (const TCanvasCall* t : canvas.ofKind(TCallKind::text))
      if (t->text == r.bits && t->points[0].y == value->points[0].y) beside = value->points[0].x + width + 6 == 470;
    EXPECT_TRUE(beside) << r.value;
  }
  // The lines whose labels give way carry no value either.
  EXPECT_EQ(canvas.findText("64"), nullptr);
  EXPECT_EQ(canvas.findText("-64"), nullptr);
}

TEST(NormalPlot, StackedViewDrawsEveryRecordInItsBand) {
  // Three records of constant real values 1, 2 and 3 on the 300-pixel
  // frame: bands of 100 pixels, the first at the bottom, the data scale
  // fitting the largest value (3) into half a band.
  auto data = constantSet(100, 1, 0);
  for (double v : {2.0, 3.0}) {
    data->add();
    TFID& r = data->FID(data->length_2D() - 1);
    r.SetDW(10.0f);
    std::fill(r.real.sig.begin(), r.real.sig.end(), v);
    r.updateAbs();
  }
  data->plotOption = TPlotFIDOption{1};
  data->stacked = true;
  const TRecordingCanvas canvas = drawn(*data);
  const auto traces = canvas.ofKind(TCallKind::polyline);
  ASSERT_EQ(traces.size(), 3u);
  const double h = 100.0 / (2 * 3);
  for (int j = 0; j < 3; ++j) {
    const int zero = 345 - static_cast<int>(std::nearbyint(100 * (j + 0.5)));
    EXPECT_EQ(traces[j]->points.front().y, static_cast<int>(std::nearbyint(zero - h * (j + 1)))) << j;
  }
  EXPECT_FLOAT_EQ(data->plotScale, static_cast<float>(h));
  // No bit lines about one zero line; a single record is drawn as usual.
  EXPECT_TRUE(acrossLines(canvas).empty());
  auto one = constantSet(100, 1, 0);
  one->stacked = true;
  EXPECT_FALSE(acrossLines(drawn(*one)).empty());
}

TEST(NormalPlot, PivotLineOnASpectrum) {
  // 1001 points on 500 pixels: point 500 at column 20 + 250.
  auto data = constantSet(1001, 1, 0);
  data->FID(0).pivot = 500;
  auto pivotLines = [](const TRecordingCanvas& canvas) {
    std::vector<int> xs;
    for (const TCanvasCall* c : canvas.ofKind(TCallKind::line))
      if (c->points[0].x == c->points[1].x && c->points[0].y == 45 && c->pen.colour == 16776960) xs.push_back(c->points[0].x);
    return xs;
  };
  data->showPivot = true;
  EXPECT_TRUE(pivotLines(drawn(*data)).empty());  // a time signal has none
  data->FID(0).domain = TDomain::dmFrequency;
  EXPECT_THAT(pivotLines(drawn(*data)), ElementsAre(270));
  data->setXfin(400);  // outside the range shown: none
  EXPECT_TRUE(pivotLines(drawn(*data)).empty());
  data->setXfin(1000);
  data->showPivot = false;
  EXPECT_TRUE(pivotLines(drawn(*data)).empty());
}

TEST(NormalPlot, BitLines) {
  // Largest value 1000: 0.15 pixels per unit, 1000 units at the top edge,
  // so the first line is at 2^9 (labelled 10 bit), three more above the
  // zero line, then lines below from 2^6 until the bottom edge.
  auto data = constantSet(100, 1000, 0);
  TRecordingCanvas canvas = drawn(*data);
  EXPECT_THAT(acrossLines(canvas), ElementsAre(195, 118, 157, 176, 185, 205, 214, 233, 272));
  // Each label stands on the side of its line away from the zero line, as
  // high as the canvas measures it. The 7-bit lines 10 pixels from the
  // zero line keep their lines but give way: their labels would run into
  // the zero line's neighbours.
  const int h = TRecordingCanvas::kTextHeightPx;
  struct {
    const char* text;
    int top;
  } labels[] = {{"10 bit", 118 - h}, {"9 bit", 157 - h}, {"8 bit", 176 - h},
                {"8 bit", 214 + 1},  {"9 bit", 233 + 1}, {"10 bit", 272 + 1}};
  std::vector<int> tops;
  for (const TCanvasCall* t : canvas.ofKind(TCallKind::text))
    if (t->text.find(" bit") != std::string::npos) tops.push_back(t->points[0].y);
  ASSERT_EQ(tops.size(), std::size(labels));
  for (const auto& l : labels) {
    const TCanvasCall* found = nullptr;
    for (const TCanvasCall* t : canvas.ofKind(TCallKind::text))
      if (t->text == l.text && t->points[0] == (TCanvasPoint{470, l.top})) found = t;
    ASSERT_NE(found, nullptr) << l.text << " at " << l.top;
    EXPECT_EQ(found->font, (TCanvasFont{"Tahoma", 0, 9, kGrey})) << l.text;
  }
  // No label touches the zero line or another label, and the labels are
  // written after the traces, so a signal drawn across them leaves them
  // readable.
  std::sort(tops.begin(), tops.end());
  for (std::size_t i = 0; i < tops.size(); ++i) {
    EXPECT_FALSE(tops[i] <= 195 && 195 < tops[i] + h) << tops[i];
    if (i > 0) {
      EXPECT_GE(tops[i] - tops[i - 1], h) << tops[i];
    }
  }
  std::size_t lastTrace = 0, firstLabel = canvas.calls.size();
  for (std::size_t i = 0; i < canvas.calls.size(); ++i) {
    if (canvas.calls[i].kind == TCallKind::polyline) lastTrace = i;
    if (canvas.calls[i].kind == TCallKind::text && canvas.calls[i].text.find(" bit") != std::string::npos)
      firstLabel = std::min(firstLabel, i);
  }
  EXPECT_LT(lastTrace, firstLabel);

  // A taller screen font spaces the labels further: the 8-bit labels would
  // run into the 9-bit ones and have the 9-bit lines through them, and the
  // 7-bit labels the 8-bit lines, so the lines nearest the zero line stay
  // unlabelled; no label has a line (its own excepted) running through it.
  TRecordingCanvas tall(kW, kH);
  tall.textHeightPx = 20;
  draw(*data, tall, 0);
  std::vector<int> tallTops;
  for (const TCanvasCall* t : tall.ofKind(TCallKind::text))
    if (t->text.find(" bit") != std::string::npos) tallTops.push_back(t->points[0].y);
  EXPECT_THAT(tallTops, UnorderedElementsAre(118 - 20, 157 - 20, 233 + 1, 272 + 1));
  for (const auto& [c, height] : {std::pair<const TRecordingCanvas*, int>{&canvas, h}, {&tall, 20}})
    for (const TCanvasCall* t : c->ofKind(TCallKind::text))
      for (int line : acrossLines(*c)) {
        const int top = t->points[0].y;
        EXPECT_FALSE(top <= line && line < top + height) << t->text << " at " << top << " crossed by " << line;
      }
}

// Each bit label and its value stand on a box of the plot's background, 2
// pixels wider than the text on either side and as high as it, painted
// just before the text (so after the traces): a trace running behind a
// label is hidden there, and the label's line is not.
TEST(NormalPlot, BitLabelsStandOnTheBackground) {
  auto data = constantSet(100, 1000, 0);
  data->amplitudeAxis = true;
  const TCanvasColour background = canvasColour(1, 2, 3);
  data->style.backgroundColor = background;
  const TRecordingCanvas canvas = drawn(*data);
  const std::vector<int> lines = acrossLines(canvas);
  int labels = 0;
  for (std::size_t i = 0; i < canvas.calls.size(); ++i) {
    const TCanvasCall& t = canvas.calls[i];
    if (t.kind != TCallKind::text || t.font.sizePt != 9) continue;
    ++labels;
    ASSERT_GT(i, 0u);
    const TCanvasCall& box = canvas.calls[i - 1];
    const int x = t.points[0].x, y = t.points[0].y;
    const int w = static_cast<int>(t.text.size()) * TRecordingCanvas::kCharWidthPx;
    EXPECT_EQ(box.kind, TCallKind::fillRect) << t.text;
    EXPECT_EQ(box.colour, background) << t.text;
    EXPECT_EQ(box.points, (std::vector<TCanvasPoint>{{x - 2, y}, {x + w + 2, y + TRecordingCanvas::kTextHeightPx}}))
        << t.text;
    for (int line : lines) EXPECT_FALSE(y <= line && line < y + TRecordingCanvas::kTextHeightPx) << t.text;
  }
  // Six labels, each with its value.
  EXPECT_EQ(labels, 12);
}

// Peak labels of a crowded spectrum (pairs of lines 2 points apart, as a
// doublet looks on a wide range) never overlap one another and lie inside
// the picture on the background; a label that finds no free place near its
// peak is left out, but its tick is drawn; on a range wide enough for them
// all, every label is drawn. The labels keep their peaks' order from left
// to right, and the leader of a label moved aside rises slanted to the
// label's lower edge: never a dash level with the text beside it, which
// would read as a minus sign.
TEST(NormalPlot, PeakLabelsNeverOverlap) {
  auto data = dataSet(1000, [](int i) {
    const bool line = i >= 100 && i < 400 && (i % 20 == 0 || i % 20 == 2);
    return std::pair{line ? 1.0 : 0.0, 0.0};
  });
  data->FID(0).domain = TDomain::dmFrequency;
  for (int i = 100; i < 400; i += 20) {
    for (const int p : {i, i + 2}) data->peakMarks.push_back({static_cast<double>(p), formatNumber(p / 100.0 + 7)});
  }
  const TCanvasColour background = canvasColour(1, 2, 3);
  data->style.backgroundColor = background;
  auto labelsOf = [&](const TRecordingCanvas& canvas) {
    std::vector<const TCanvasCall*> labels;
    for (std::size_t i = 1; i < canvas.calls.size(); ++i) {
      const TCanvasCall& t = canvas.calls[i];
      const bool mark = std::any_of(data->peakMarks.begin(), data->peakMarks.end(),
                                    [&](const TPlotView::TPeakMark& m) { return m.label == t.text; });
      if (t.kind != TCallKind::text || !mark) continue;
      EXPECT_EQ(canvas.calls[i - 1].kind, TCallKind::fillRect) << t.text;
      EXPECT_EQ(canvas.calls[i - 1].colour, background) << t.text;
      labels.push_back(&t);
    }
    for (std::size_t a = 0; a < labels.size(); ++a) {
      const TCanvasPoint p = labels[a]->points[0];
      const int w = static_cast<int>(labels[a]->text.size()) * TRecordingCanvas::kCharWidthPx;
      EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x + w <= kW) << labels[a]->text;
      for (std::size_t b = 0; b < a; ++b) {
        const TCanvasPoint q = labels[b]->points[0];
        const int v = static_cast<int>(labels[b]->text.size()) * TRecordingCanvas::kCharWidthPx;
        const bool across = p.x < q.x + v && q.x < p.x + w;
        const bool down = p.y < q.y + TRecordingCanvas::kTextHeightPx && q.y < p.y + TRecordingCanvas::kTextHeightPx;
        EXPECT_FALSE(across && down) << labels[a]->text << " on " << labels[b]->text;
      }
    }
    // Left to right as the peaks (the points rise from left to right).
    auto pointOf = [&](const TCanvasCall* t) {
      for (const TPlotView::TPeakMark& m : data->peakMarks)
        if (m.label == t->text) return m.point;
      return -1.0;
    };
    auto centreOf = [](const TCanvasCall* t) {
      return 2 * t->points[0].x + static_cast<int>(t->text.size()) * TRecordingCanvas::kCharWidthPx;
    };
    for (const TCanvasCall* a : labels) {
      for (const TCanvasCall* b : labels) {
        if (pointOf(a) < pointOf(b)) {
          EXPECT_LT(centreOf(a), centreOf(b)) << a->text << " right of " << b->text;
        }
      }
    }
    // Each slanted mark line: its upper end on the lower edge of a label,
    // within the text's width, its lower end at least 3 pixels lower.
    for (const TCanvasCall& c : canvas.calls) {
      if (c.kind != TCallKind::line || c.pen.colour != data->style.cursorColor || c.points[0].x == c.points[1].x)
        continue;
      const auto [upper, lower] = std::minmax(c.points[0], c.points[1],
                                              [](const TCanvasPoint& u, const TCanvasPoint& v) { return u.y < v.y; });
      EXPECT_GE(lower.y - upper.y, 3) << "a leader level with a label at " << upper.x << "," << upper.y;
      const bool underALabel = std::any_of(labels.begin(), labels.end(), [&](const TCanvasCall* t) {
        const int w = static_cast<int>(t->text.size()) * TRecordingCanvas::kCharWidthPx;
        return upper.y == t->points[0].y + TRecordingCanvas::kTextHeightPx && t->points[0].x < upper.x &&
               upper.x < t->points[0].x + w;
      });
      EXPECT_TRUE(underALabel) << "a leader ending at " << upper.x << "," << upper.y;
    }
    return labels.size();
  };
  const TRecordingCanvas wide = drawn(*data);
  const std::size_t shown = labelsOf(wide);
  EXPECT_GT(shown, 4u);
  EXPECT_LT(shown, 30u);
  // A tick for every peak, labelled or not: a vertical line in the marks'
  // colour at each peak's column.
  std::set<int> columns;
  for (const TCanvasCall& c : wide.calls) {
    if (c.kind == TCallKind::line && c.points[0].x == c.points[1].x && c.pen.colour == data->style.cursorColor &&
        c.points[0].y != c.points[1].y) {
      columns.insert(c.points[0].x);
    }
  }
  const auto ticks = columns.size();
  EXPECT_EQ(ticks, 30u);

  data->setXini(100);
  data->setXfin(140);
  EXPECT_EQ(labelsOf(drawn(*data)), 5u);
}

// In a crowd of lines the tallest ones are labelled first, whatever their
// place in the list: the largest line in the middle of a crowd keeps its
// label, centred above its tick, where the smaller lines give way.
TEST(NormalPlot, TheTallestPeaksAreLabelledFirst) {
  constexpr int kFirst = 400, kStep = 6, kCount = 41, kMiddle = kCount / 2;
  constexpr int kTallest = kFirst + kStep * kMiddle;
  auto data = dataSet(1000, [](int i) {
    const bool line = i >= kFirst && i < kFirst + kStep * kCount && (i - kFirst) % kStep == 0;
    return std::pair{line ? (i == kTallest ? 3.0 : 2.8) : 0.0, 0.0};
  });
  data->FID(0).domain = TDomain::dmFrequency;
  for (int k = 0; k < kCount; ++k) {
    const int p = kFirst + kStep * k;
    data->peakMarks.push_back({static_cast<double>(p), std::to_string(p)});
  }
  const TRecordingCanvas canvas = drawn(*data);
  std::size_t drawnLabels = 0;
  for (const TPlotView::TPeakMark& m : data->peakMarks) drawnLabels += canvas.findText(m.label) != nullptr;
  ASSERT_LT(drawnLabels, data->peakMarks.size());  // a crowd: some labels give way
  const TCanvasCall* tallest = canvas.findText(std::to_string(kTallest));
  ASSERT_NE(tallest, nullptr);
  // Its tick: the middle one of the vertical mark lines, one per peak.
  std::set<int> ticks;
  for (const TCanvasCall& c : canvas.calls) {
    if (c.kind == TCallKind::line && c.points[0].x == c.points[1].x && c.pen.colour == data->style.cursorColor &&
        c.points[0].y != c.points[1].y) {
      ticks.insert(c.points[0].x);
    }
  }
  ASSERT_EQ(ticks.size(), std::size_t{kCount});
  const int tickX = *std::next(ticks.begin(), kMiddle);
  const int w = static_cast<int>(tallest->text.size()) * TRecordingCanvas::kCharWidthPx;
  EXPECT_EQ(tallest->points[0].x, tickX - w / 2);
}

TEST(NormalPlot, BitLinesStayInsideTheFrame) {
  // Zero line on the top edge: no value above it to take a logarithm of.
  auto top = constantSet(100, 1000, 0);
  top->setVoffset(-0.5f);
  EXPECT_THAT(acrossLines(drawn(*top)), ElementsAre(45));

  // Values below one unit: the truncated logarithm puts the first line
  // above the frame, where it is left out; the next one lies below zero.
  auto small = constantSet(100, 0.3, 0);
  small->setVoffset(-0.25f);
  TRecordingCanvas canvas = drawn(*small);
  EXPECT_THAT(acrossLines(canvas), ElementsAre(120, 245));
  EXPECT_NE(canvas.findText("-1 bit"), nullptr);

  // A manual scale of 0 has no bit lines at all.
  auto flat = constantSet(100, 1, 0);
  flat->autoscale = false;
  flat->plotScale = 0;
  EXPECT_THAT(acrossLines(drawn(*flat)), ElementsAre(195));
}

TEST(NormalPlot, TracesInOrderAndClippedToTheFrame) {
  // Values far beyond the frame in both directions, in manual scale.
  auto data = dataSet(50, [](int i) { return std::pair{i % 2 ? 1e9 : -1e9, std::nan("")}; });
  data->autoscale = false;
  data->plotScale = 1;
  data->style.penWidth = 3;
  TRecordingCanvas canvas = drawn(*data);
  const auto traces = canvas.ofKind(TCallKind::polyline);
  ASSERT_EQ(traces.size(), 3u);
  EXPECT_EQ(traces[0]->pen, (TCanvasPen{255, 3}));
  EXPECT_EQ(traces[1]->pen, (TCanvasPen{65280, 3}));
  EXPECT_EQ(traces[2]->pen, (TCanvasPen{65535, 3}));
  EXPECT_EQ(traces[0]->points[0].y, 344);
  EXPECT_EQ(traces[0]->points[1].y, 45);
  for (const TCanvasCall* t : traces)
    for (const TCanvasPoint& p : t->points) {
      ASSERT_GE(p.y, 45);
      ASSERT_LE(p.y, 344);
      ASSERT_GE(p.x, 20);
      ASSERT_LE(p.x, 520);
    }

  data->plotOption = TPlotFIDOption{0};
  EXPECT_TRUE(drawn(*data).ofKind(TCallKind::polyline).empty());
}

TEST(NormalPlot, OnePointPerStepUpToTwoAndAHalfPointsPerPixel) {
  auto data = dataSet(1000, [](int i) { return std::pair{std::sin(i / 30.0), 0.0}; });
  data->plotOption = TPlotFIDOption{1};
  const TRecordingCanvas canvas = drawn(*data);
  const TCanvasCall* real = trace(canvas, 255);
  ASSERT_NE(real, nullptr);
  ASSERT_EQ(real->points.size(), 1000u);
  for (std::size_t i = 1; i < real->points.size(); ++i) ASSERT_LE(real->points[i - 1].x, real->points[i].x);
  EXPECT_EQ(real->points.back().x, 520);
}

TEST(NormalPlot, DenseTracesAreDrawnAsMinMaxSegments) {
  // 10000 points on 500 pixels: 0.05 pixels per point, 8 points per step.
  // Alternating ±1 at data scale reaches both edges in every step; inside
  // a step the segment keeps one pixel off the top edge.
  auto data = dataSet(10000, [](int i) { return std::pair{i % 2 ? -1.0 : 1.0, 0.0}; });
  data->plotOption = TPlotFIDOption{1};
  const TRecordingCanvas canvas = drawn(*data);
  const TCanvasCall* real = trace(canvas, 255);
  ASSERT_NE(real, nullptr);
  const auto& p = real->points;
  ASSERT_EQ(p.size(), 1u + 2u * 1250u);
  EXPECT_EQ(p[0], (TCanvasPoint{20, 45}));
  for (std::size_t i = 1; i < p.size(); i += 2) {
    ASSERT_EQ(p[i].x, p[i + 1].x) << i;
    ASSERT_EQ(p[i].y, 344) << i;
    ASSERT_EQ(p[i + 1].y, 46) << i;
  }
  EXPECT_EQ(p[1].x, 20);  // 8 × 0.050005 = 0.4 pixels
  EXPECT_EQ(p.back().x, 520);

  // A single spike survives the decimation.
  auto spike = dataSet(10000, [](int i) { return std::pair{i == 5003 ? 1.0 : 0.0, 0.0}; });
  spike->plotOption = TPlotFIDOption{1};
  const TRecordingCanvas spiked = drawn(*spike);
  const TCanvasCall* s = trace(spiked, 255);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(std::any_of(s->points.begin(), s->points.end(), [](TCanvasPoint q) { return q.y == 46; }));
}

TEST(NormalPlot, DegenerateDataAndAreas) {
  // No record, or a record index beyond the set: nothing is drawn.
  TShownSet empty(10, 100);
  TRecordingCanvas none(kW, kH);
  draw(empty, none, 0);
  EXPECT_TRUE(none.calls.empty());
  auto data = constantSet(100, 1, 0);
  draw(*data, none, 1);
  EXPECT_TRUE(none.calls.empty());

  // An area no larger than its margins is only filled.
  TRecordingCanvas tiny = drawn(*data, 30, 80);
  ASSERT_EQ(tiny.calls.size(), 1u);
  EXPECT_EQ(tiny.calls[0].kind, TCallKind::fillRect);

  // One point: the shown range is empty, the value is drawn across the frame.
  auto one = constantSet(1, 1, 0);
  one->plotOption = TPlotFIDOption{1};
  const TRecordingCanvas onePoint = drawn(*one);
  const TCanvasCall* real = trace(onePoint, 255);
  ASSERT_NE(real, nullptr);
  EXPECT_THAT(real->points, ElementsAre(TCanvasPoint{20, 45}, TCanvasPoint{520, 45}));

  // A shown range left beyond the record by a shrinking set.
  data->xfin = 5000;
  data->xini = 4000;
  EXPECT_NE(trace(drawn(*data), 255), nullptr);
}

TEST(PolarPlot, CircleAxesAndPoints) {
  // 500 × 300: radius 150, offset 100, centre x 250.
  auto data = dataSet(4, [](int i) {
    const std::pair<double, double> points[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -0.5}};
    return points[i];
  });
  data->plotMode = TplotMode::pmPolar;
  data->style.penWidth = 2;
  TRecordingCanvas canvas = drawn(*data, 500, 300);
  EXPECT_FLOAT_EQ(data->plotScale, 150);
  const auto circles = canvas.ofKind(TCallKind::ellipse);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_THAT(circles[0]->points, ElementsAre(TCanvasPoint{100, 0}, TCanvasPoint{400, 300}));
  const auto axes = canvas.ofKind(TCallKind::line);
  ASSERT_EQ(axes.size(), 2u);
  EXPECT_THAT(axes[0]->points, ElementsAre(TCanvasPoint{100, 150}, TCanvasPoint{399, 150}));
  EXPECT_THAT(axes[1]->points, ElementsAre(TCanvasPoint{250, 0}, TCanvasPoint{250, 300}));

  const auto dots = canvas.ofKind(TCallKind::filledCircle);
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0]->points[0], (TCanvasPoint{400, 150}));
  EXPECT_EQ(dots[0]->colour, canvasColour(0, 255, 0));
  EXPECT_EQ(dots[0]->radiusPx, 5);
  EXPECT_EQ(dots[1]->points[0], (TCanvasPoint{250, 225}));
  EXPECT_EQ(dots[1]->colour, canvasColour(255, 0, 0));
  const auto lines = canvas.ofKind(TCallKind::polyline);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]->pen, (TCanvasPen{16776960, 2}));
  EXPECT_THAT(lines[0]->points, ElementsAre(TCanvasPoint{400, 150}, TCanvasPoint{250, 0}, TCanvasPoint{100, 150},
                                            TCanvasPoint{250, 225}));
  // The dot at the end is drawn last, over the trace.
  EXPECT_EQ(&canvas.calls.back(), dots[1]);
}

TEST(PolarPlot, ScaleModesAndPointsKeptInTheArea) {
  auto data = constantSet(3, 16384, -16384);
  data->plotMode = TplotMode::pmPolar;
  data->autoscale = false;
  data->receiverScale = true;
  TRecordingCanvas canvas = drawn(*data, 300, 500);
  // A tall area: no horizontal offset, radius 250.
  EXPECT_FLOAT_EQ(data->plotScale, 500 / 16384.0f);
  const auto dots = canvas.ofKind(TCallKind::filledCircle);
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0]->points[0], (TCanvasPoint{299, 499}));

  data->receiverScale = false;
  data->plotScale = 1e-3f;
  EXPECT_EQ(drawn(*data, 300, 500).ofKind(TCallKind::filledCircle)[0]->points[0], (TCanvasPoint{266, 266}));

  auto zero = constantSet(3, 0, 0);
  zero->plotMode = TplotMode::pmPolar;
  drawn(*zero, 300, 300);
  EXPECT_FLOAT_EQ(zero->plotScale, 1);
}

namespace {

// 1001 points (range 1000) on a 540-pixel area: two points per pixel.
class Cursor : public ::testing::Test {
 protected:
  Cursor() : data(dataSet(1001, [](int i) { return std::pair{3.0 + i, 4.0}; })), canvas(kW, kH) {
    draw(*data, canvas, 0);
    canvas.calls.clear();
  }

  std::vector<int> invertedColumns() const {
    std::vector<int> xs;
    for (const TCanvasCall* c : canvas.ofKind(TCallKind::invertLine)) {
      EXPECT_EQ(c->points[0].y, 45);
      EXPECT_EQ(c->points[1].y, 345);
      EXPECT_EQ(c->points[0].x, c->points[1].x);
      xs.push_back(c->points[0].x);
    }
    return xs;
  }

  std::unique_ptr<TShownSet> data;
  TRecordingCanvas canvas;
};

}  // namespace

TEST_F(Cursor, PointAndColumnOfAClick) {
  struct {
    int x;
    std::uint32_t point;
  } clicks[] = {{0, 0}, {19, 0}, {20, 0}, {21, 2}, {270, 500}, {519, 998}, {520, 1000}, {600, 1000}};
  for (const auto& c : clicks) EXPECT_EQ(cursorPointAt(*data, data->al(), kW, c.x), c.point) << c.x;
  EXPECT_EQ(cursorColumn(*data, data->al(), kW, 500), 270);
  EXPECT_EQ(cursorColumn(*data, data->al(), kW, 1000), 520);
  // A point outside the shown range stands on the edge of the frame.
  data->setXini(600);
  EXPECT_EQ(cursorColumn(*data, data->al(), kW, 10), 20);
  EXPECT_EQ(cursorPointAt(*data, data->al(), kW, 0), 600u);
}

TEST_F(Cursor, ClicksMoveAndRemoveTheLine) {
  placeCursor(*data, canvas, 5);  // left of the frame
  EXPECT_TRUE(data->cursorOn);
  EXPECT_FALSE(data->cursorWasOff);
  EXPECT_EQ(data->xPointLeft, 0u);
  EXPECT_EQ(data->oldx, 20);
  EXPECT_EQ(data->cursorX, 5);
  EXPECT_EQ(invertedColumns(), (std::vector<int>{20}));
  EXPECT_EQ(canvas.ofKind(TCallKind::invertLine)[0]->pen.widthPx, 1);

  canvas.calls.clear();
  placeCursor(*data, canvas, 270);
  EXPECT_EQ(invertedColumns(), (std::vector<int>{20, 270}));
  EXPECT_EQ(data->latestClickedXPosition, 500u);

  // A second click on the same column removes the line and switches off.
  canvas.calls.clear();
  placeCursor(*data, canvas, 270);
  EXPECT_EQ(invertedColumns(), (std::vector<int>{270}));
  EXPECT_TRUE(canvas.ofKind(TCallKind::opaqueText).empty());
  EXPECT_FALSE(data->cursorOn);
  EXPECT_TRUE(data->cursorWasOff);

  // Switched on again: nothing to remove first.
  canvas.calls.clear();
  placeCursor(*data, canvas, 270);
  EXPECT_EQ(invertedColumns(), (std::vector<int>{270}));
  EXPECT_TRUE(data->cursorOn);
}

TEST_F(Cursor, ReadoutTexts) {
  placeCursor(*data, canvas, 100);  // point 160
  canvas.calls.clear();
  placeCursor(*data, canvas, 600);  // point 1000: 10 ms, 8.4 ms from the click before
  const auto texts = canvas.ofKind(TCallKind::opaqueText);
  struct {
    std::string text;
    TCanvasPoint at;
    TCanvasColour colour;
  } expected[] = {
      {"Cursor Position: 1000 (10 ms)" + spaces(6), {20, 3}, 16776960},
      {"10 ms" + spaces(8), {20, 25}, 16776960},
      {"DeltaX = 8.4 ms" + spaces(8), {150, 25}, 16776960},
      {"Real: 1003" + spaces(16), {300, 3}, 255},
      {"Imag: 4" + spaces(16), {300, 25}, 65280},
      {"Abs: 1003" + spaces(16), {450, 3}, 65535},
      {"Phase: 0.2285" + spaces(16), {450, 25}, 16776960},
  };
  ASSERT_EQ(texts.size(), std::size(expected));
  // Both rows are cleared first, across the width.
  const auto cleared = canvas.ofKind(TCallKind::fillRect);
  ASSERT_EQ(cleared.size(), 2u);
  EXPECT_THAT(cleared[0]->points, ElementsAre(TCanvasPoint{20, 3}, TCanvasPoint{kW, 16}));
  EXPECT_THAT(cleared[1]->points, ElementsAre(TCanvasPoint{20, 25}, TCanvasPoint{kW, 38}));
  EXPECT_LT(cleared[1], texts[0]);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i]->text, expected[i].text) << i;
    EXPECT_EQ(texts[i]->points[0], expected[i].at) << i;
    EXPECT_EQ(texts[i]->font, (TCanvasFont{"Tahoma", 0, 8, expected[i].colour})) << i;
    EXPECT_EQ(texts[i]->colour, 0u) << i;  // over the background
  }
}

TEST(CursorReadout, FrequencyDomainAndPhase) {
  // 1024 points at 10 µs; the cursor on the last point of the spectrum.
  auto data = constantSet(1024, -1, 1);
  data->FID(0).domain = TDomain::dmFrequency;
  TRecordingCanvas canvas(kW, kH);
  draw(*data, canvas, 0);
  placeCursor(*data, canvas, 530);
  EXPECT_NE(canvas.findText("-49.902 kHz" + spaces(8)), nullptr);
  // From 50 kHz at point 0 to -49.902 kHz.
  EXPECT_NE(canvas.findText("DeltaX = -99.902 kHz" + spaces(8)), nullptr);
  EXPECT_NE(canvas.findText("Phase: 135" + spaces(16)), nullptr);
  EXPECT_NE(canvas.findText("Abs: 1.4142" + spaces(16)), nullptr);
  // Moving left, to higher frequencies, gives a positive distance.
  placeCursor(*data, canvas, 20);
  EXPECT_NE(canvas.findText("DeltaX = 99.902 kHz" + spaces(8)), nullptr);
}

TEST(CursorReadout, ReportsTheRecordDrawn) {
  auto data = constantSet(100, 1, 0);
  data->add();
  data->FID(1).real.sig[0] = 7;
  data->FID(1).updateAbs();
  // Whatever record the view showed before, the read-out follows the draw.
  const struct {
    std::uint32_t shownBefore, drawn;
    const char* readout;
  } cases[] = {{1, 0, "Real: 1"}, {0, 1, "Real: 7"}, {1, 1, "Real: 7"}};
  for (const auto& c : cases) {
    data->currentFID = c.shownBefore;
    data->cursorOn = false;
    TRecordingCanvas canvas(kW, kH);
    draw(*data, canvas, c.drawn);
    placeCursor(*data, canvas, 0);
    EXPECT_NE(canvas.findText(c.readout + spaces(16)), nullptr) << c.drawn;
    EXPECT_EQ(data->currentFID, c.drawn);
  }
  // A record index left beyond the set shows the last record.
  data->currentFID = 9;
  TRecordingCanvas canvas(kW, kH);
  drawCursor(*data, canvas);
  EXPECT_NE(canvas.findText("Real: 7" + spaces(16)), nullptr);
}

TEST_F(Cursor, DrawCursorAfterARedraw) {
  // Off: nothing.
  drawCursor(*data, canvas);
  EXPECT_TRUE(canvas.calls.empty());

  data->cursorOn = true;
  data->xPointLeft = 500;
  data->style.cursorColor = 0x123456;
  drawCursor(*data, canvas);
  const auto lines = canvas.ofKind(TCallKind::line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0]->points, ElementsAre(TCanvasPoint{270, 45}, TCanvasPoint{270, 345}));
  EXPECT_EQ(lines[0]->pen, (TCanvasPen{0x123456, 1}));
  EXPECT_EQ(data->oldx, 270);
  EXPECT_FALSE(data->cursorWasOff);
  EXPECT_EQ(canvas.ofKind(TCallKind::opaqueText).size(), 7u);
}

TEST_F(Cursor, NoCursorOnThePolarPlot) {
  data->plotMode = TplotMode::pmPolar;
  placeCursor(*data, canvas, 270);
  data->cursorOn = true;
  drawCursor(*data, canvas);
  overWriteCursor(*data, canvas);
  EXPECT_TRUE(canvas.calls.empty());
}

TEST(ValuesAcrossArray, OneLinePerRecordAtThePreviousClick) {
  auto data = constantSet(10, 1, 0);
  data->add();
  data->FID(1).real.sig[4] = -2.5;
  data->FID(1).imag.sig[4] = -2.5;
  data->FID(1).updateAbs();
  data->latestClickedXPosition = 4;
  EXPECT_THAT(valuesAcrossArray(data->view(), data->set()), ElementsAre("1 0 1 0", "-2.5 -2.5 3.5355 -135"));
}

// ------------------------------------------------------------- curve plot

TEST(CurvePlot, ValuesStandAtTheirVariableAndTheLabelNamesIt) {
  // A random array: the dots keep the spacing of the values, not of the
  // steps, and are joined in the order of the variable.
  TCurvePlot plot;
  plot.xLabel = "TAU (ms)";
  plot.series.push_back({{10, 100, 20}, {-1, 2, 1}, 255, true});
  plot.notes = {"T1 = 100.2 ± 0.3 ms"};
  TRecordingCanvas canvas(800, 500);
  drawCurvePlot(plot, canvas);
  const auto dots = canvas.ofKind(TCallKind::filledCircle);
  ASSERT_EQ(dots.size(), 3u);
  const auto frame = canvas.ofKind(TCallKind::rectangle);
  ASSERT_EQ(frame.size(), 1u);
  const int left = frame[0]->points[0].x, right = frame[0]->points[1].x;
  const int top = frame[0]->points[0].y, bottom = frame[0]->points[1].y;
  std::vector<int> xs, ys;
  for (const auto* d : dots) {
    xs.push_back(d->points[0].x);
    ys.push_back(d->points[0].y);
  }
  EXPECT_EQ(xs[0], left);
  EXPECT_NEAR(xs[1], left + (right - left) / 9.0, 0.5);
  EXPECT_EQ(xs[2], right);
  // y from -1 to 2 with a twentieth of the span above and below.
  const double perUnit = (bottom - top) / 3.3;
  EXPECT_NEAR(ys[0], bottom - 0.15 * perUnit, 1);
  EXPECT_NEAR(ys[1], bottom - 2.15 * perUnit, 1);
  EXPECT_NEAR(ys[2], bottom - 3.15 * perUnit, 1);
  ASSERT_NE(canvas.findText("TAU (ms)"), nullptr);
  EXPECT_GT(canvas.findText("TAU (ms)")->points[0].y, bottom);
  ASSERT_NE(canvas.findText("T1 = 100.2 ± 0.3 ms"), nullptr);
  for (const char* tick : {"20", "40", "60", "80", "100", "-1", "0", "1", "2"}) EXPECT_NE(canvas.findText(tick), nullptr) << tick;
  EXPECT_THAT(canvas.textsOutside(), ::testing::IsEmpty());
}
