// Times one redraw of the acquisition plot as the window shows it: the
// core's plot routine through the Qt canvas into a 1000 x 600 picture, all
// three traces, data scale, the full range, then the cursor line with its
// read-out, then the picture copied onto the widget's surface (the blit the
// window makes of its cached picture). The data are the worst case for the
// drawing: pure noise over the whole scale, so that every pixel column
// spans nearly the full height in every trace. Long records are drawn by
// the minimum and maximum under each pixel column, so the time should
// hardly grow with AL; the goal is under 2 ms at AL 32768.
//
// Each figure is the median of many redraws, in milliseconds.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "canvas/qtPlotCanvas.h"
#include "data/FIDPlot.h"
#include "data/FIDUnit.h"
#include "data/plotView.h"

namespace {

using TSteady = std::chrono::steady_clock;

constexpr int kWidthPx = 1000, kHeightPx = 600;
constexpr int kRounds = 200;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct TTimes {
  double medianMs, bestMs;
};

TTimes redrawMs(std::uint32_t al) {
  mirvale::TFID_2D data(10.0f, al);
  data.add();
  mirvale::TFID& fid = data.FID(0);
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> noise(-32768, 32767);
  for (std::uint32_t k = 0; k < al; ++k) {
    fid.real.sig[k] = noise(gen);
    fid.imag.sig[k] = noise(gen);
  }
  fid.updateAbs();
  mirvale::TPlotView view;
  view.showAll(al);
  view.cursorOn = true;
  view.xPointLeft = al / 3;
  QImage picture(kWidthPx, kHeightPx, QImage::Format_RGB32);
  QImage surface(kWidthPx, kHeightPx, QImage::Format_RGB32);
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = TSteady::now();
    {
      QPainter painter(&picture);
      mirvale::TQtPlotCanvas canvas(painter, kWidthPx, kHeightPx);
      mirvale::draw(view, data, canvas, 0);
      mirvale::drawCursor(view, data, canvas);
    }
    {
      QPainter blit(&surface);
      blit.drawImage(0, 0, picture);
    }
    times.push_back(std::chrono::duration<double, std::milli>(TSteady::now() - start).count());
  }
  return {median(times), *std::min_element(times.begin(), times.end())};
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  std::printf("Redraw of the acquisition plot, %d x %d pixels, pure noise in three traces, cursor and blit\n"
              "(median and best of %d):\n",
              kWidthPx, kHeightPx, kRounds);
  std::vector<std::pair<std::uint32_t, double>> medians;
  for (std::uint32_t al : {1024u, 4096u, 16384u, 32768u}) {
    const TTimes t = redrawMs(al);
    medians.push_back({al, t.medianMs});
    std::printf("  AL %6u: %7.3f ms (best %.3f ms)\n", al, t.medianMs, t.bestMs);
  }
  std::printf("\n%-44s %8s %8s\n", "figure", "ms", "goal");
  for (const auto& [al, ms] : medians) {
    char name[64];
    std::snprintf(name, sizeof name, "redraw + cursor + blit, AL %u", al);
    std::printf("%-44s %8.3f %8s\n", name, ms, al == 32768 ? "< 2" : "info");
  }
  return 0;
}
