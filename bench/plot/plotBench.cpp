// Times one redraw of the acquisition plot as the window draws it: the
// core's plot routine through the Qt canvas into a 1000 x 600 image, all
// three traces, data scale, the full range. Long records are drawn by the
// minimum and maximum under each pixel column, so the time should hardly
// grow with AL; the goal is under 2 ms at AL 32768.
//
// Each figure is the median of many redraws, in milliseconds.
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "canvas/qtPlotCanvas.h"
#include "data/FIDPlot.h"
#include "data/FIDUnit.h"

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
  // A decaying 1 kHz line with some noise, as the receiver delivers it.
  std::srand(1);
  for (std::uint32_t k = 0; k < al; ++k) {
    const double t = k * 10e-6, decay = std::exp(-t / 0.05);
    const double noise = (std::rand() % 2001 - 1000) * 0.5;
    fid.real.sig[k] = 20000 * decay * std::cos(2 * M_PI * 1000 * t) + noise;
    fid.imag.sig[k] = 20000 * decay * std::sin(2 * M_PI * 1000 * t) + noise;
    fid.abs.sig[k] = std::hypot(fid.real.sig[k], fid.imag.sig[k]);
  }
  data.setXini(0);
  data.setXfin(al - 1);
  QImage image(kWidthPx, kHeightPx, QImage::Format_RGB32);
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = TSteady::now();
    QPainter painter(&image);
    mirvale::TQtPlotCanvas canvas(painter, kWidthPx, kHeightPx);
    mirvale::draw(data, canvas, 0);
    painter.end();
    times.push_back(std::chrono::duration<double, std::milli>(TSteady::now() - start).count());
  }
  return {median(times), *std::min_element(times.begin(), times.end())};
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  std::printf("Redraw of the acquisition plot, %d x %d pixels, three traces (median and best of %d):\n", kWidthPx,
              kHeightPx, kRounds);
  double at32k = 0;
  for (std::uint32_t al : {1024u, 4096u, 16384u, 32768u}) {
    const TTimes t = redrawMs(al);
    if (al == 32768) at32k = t.medianMs;
    std::printf("  AL %6u: %7.3f ms (best %.3f ms)\n", al, t.medianMs, t.bestMs);
  }
  std::printf("AL 32768: %.3f ms (goal: under 2 ms) %s\n", at32k, at32k < 2.0 ? "met" : "NOT MET");
  return 0;
}
