/*
 * Checks how a finished filter plot is replayed on a canvas. The plots are built by hand or come
 * from TDigitalFilter, drawFilterPlot goes through their items, and TRecordingCanvas keeps the
 * resulting calls in order for comparison. Its fixed character widths make text positions
 * computable. The tests cover the mapping of single items, the number of calls for whole pictures,
 * and the shifting of labels that would leave the picture.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "../common/recordingCanvas.h"
#include "filter/digitalFilter.h"
#include "filter/filterPlotReplay.h"

using namespace mirvale;
using mirvale::testing::TCallKind;
using mirvale::testing::TRecordingCanvas;
using ::testing::ElementsAre;

namespace {

// The one point is an anchor, not a corner: h and v say which part of the text lies on it, and the
// replay has to work out the top left from the measured size.
TPlotItem textAt(int x, int y, const char* text, THorizontalAnchor h, TVerticalAnchor v) {
  TPlotItem item;
  item.kind = TPlotItemKind::text;
  item.colour = kPlotLime;
  item.points = {{x, y}};
  item.text = text;
  item.horizontal = h;
  item.vertical = v;
  return item;
}

}  // namespace

TEST(FilterPlotReplay, ItemsBecomeCanvasCalls) {
  TFilterPlot plot{200, 100, {}};
  plot.items.push_back({TPlotItemKind::fill, kPlotBlack, {}, {}, {}, {}});
  plot.items.push_back({TPlotItemKind::polyline, kPlotDesignedRed, {{1, 2}, {3, 4}, {5, 6}}, {}, {}, {}});
  plot.items.push_back({TPlotItemKind::polyline, kPlotAqua, {{7, 8}}, {}, {}, {}});
  plot.items.push_back({TPlotItemKind::polyline, kPlotAqua, {}, {}, {}, {}});
  // Texts are 6 pixels per character and 13 high on the recording canvas.
  plot.items.push_back(textAt(100, 50, "0", THorizontalAnchor::left, TVerticalAnchor::top));
  plot.items.push_back(textAt(100, 50, "1 M", THorizontalAnchor::centre, TVerticalAnchor::top));
  plot.items.push_back(textAt(100, 50, "-100", THorizontalAnchor::right, TVerticalAnchor::middle));
  plot.items.push_back(textAt(100, 50, "dB", THorizontalAnchor::right, TVerticalAnchor::bottom));

  TRecordingCanvas canvas(200, 100);
  drawFilterPlot(plot, canvas);
  // Eight items give seven calls: the polyline without points draws nothing, while the one with a
  // single point still makes its call.
  ASSERT_EQ(canvas.calls.size(), 7u);
  EXPECT_EQ(canvas.calls[0].kind, TCallKind::fillRect);
  // The fill item has no points of its own; its rectangle comes from the size of the plot.
  EXPECT_THAT(canvas.calls[0].points, ElementsAre(TCanvasPoint{0, 0}, TCanvasPoint{200, 100}));
  EXPECT_EQ(canvas.calls[0].colour, 0u);
  EXPECT_EQ(canvas.calls[1].pen, (TCanvasPen{canvasColour(0xEE, 0x55, 0x55), 1}));
  EXPECT_THAT(canvas.calls[1].points, ElementsAre(TCanvasPoint{1, 2}, TCanvasPoint{3, 4}, TCanvasPoint{5, 6}));
  EXPECT_THAT(canvas.calls[2].points, ElementsAre(TCanvasPoint{7, 8}));

  // From the anchor (100, 50): "1 M" is 18 wide, so centring starts it at 100 - 9 = 91. "-100" is
  // 24 wide, which gives 76, and the middle anchor takes off half of 13, cut to 6, which gives 44.
  // "dB" starts at 100 - 12 = 88 and 50 - 13 = 37.
  struct {
    const char* text;
    TCanvasPoint topLeft;
  } texts[] = {{"0", {100, 50}}, {"1 M", {91, 50}}, {"-100", {76, 44}}, {"dB", {88, 37}}};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    // The fill and the two drawn polylines take calls 0 to 2, so the texts start at 3.
    const auto& call = canvas.calls[3 + i];
    EXPECT_EQ(call.text, texts[i].text);
    EXPECT_EQ(call.points[0], texts[i].topLeft) << texts[i].text;
    EXPECT_EQ(call.font, (TCanvasFont{"Tahoma", 0, 8, canvasColour(0, 0xFF, 0)})) << texts[i].text;
  }
}

TEST(FilterPlotReplay, WholePicturesReplayItemForItem) {
  TDigitalFilter filter;
  filter.setCutOff(0.1f);
  for (const TFilterPlot& plot : {filter.responsePlot(450, 300), filter.coeffPlot(450, 300)}) {
    TRecordingCanvas canvas(450, 300);
    drawFilterPlot(plot, canvas);
    // Equal counts also mean that neither picture contains an empty polyline, which would make no
    // call.
    EXPECT_EQ(canvas.calls.size(), plot.items.size());
  }
}

TEST(FilterPlotReplay, EveryLabelStaysInsideThePicture) {
  // 7 pixels a character, as the page's font is measured: "-100",
  // right-aligned 3 pixels left of the frame, is wider than the margin.
  TDigitalFilter filter;
  filter.setCutOff(0.1f);
  for (const auto& [w, h] : {std::pair{450, 300}, std::pair{200, 120}, std::pair{60, 40}}) {
    for (const TFilterPlot& plot : {filter.responsePlot(w, h), filter.coeffPlot(w, h)}) {
      TRecordingCanvas canvas(w, h, 7);
      drawFilterPlot(plot, canvas);
      EXPECT_THAT(canvas.textsOutside(), ::testing::IsEmpty()) << w << "x" << h;
    }
  }
  TRecordingCanvas canvas(450, 300, 7);
  drawFilterPlot(filter.responsePlot(450, 300), canvas);
  const auto* minus100 = canvas.findText("-100");
  ASSERT_NE(minus100, nullptr);
  // "-100" is 28 wide and should end at 25 - 3 = 22, so it would start at -6; it is moved right
  // just far enough to start at 0.
  EXPECT_EQ(minus100->points[0].x, 0);
  // A label that fits keeps its place: "-20" ends 3 pixels left of the frame.
  EXPECT_EQ(canvas.findText("-20")->points[0].x, 25 - 3 - 21);
}
