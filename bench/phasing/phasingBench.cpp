// Times what a turn of the mouse wheel in a phase field costs before the
// plot can redraw: the FID shown put back and rotated by the new angle
// (zero and first order), at AL 1024 and 32768. The goal is under 1 ms at
// AL 32768, so that the spectrum follows the wheel at once; the redraw
// itself is plot_bench's.
//
// Also, for a set of 128 FIDs x 32768 points (4 Mi points, the size at
// which operations leave the main thread): the time the window waits when
// such an operation starts (the worker makes its own copy of procData), and
// what that copy costs the worker.
//
// Figures are medians, in milliseconds.
#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/dispatcher.h"
#include "experiment/dataprocess/dataProcessPage.h"
#include "experiment/dataprocess/processJob.h"
#include "process/processCommands.h"
#include "process/workspace.h"

namespace {

using TSteady = std::chrono::steady_clock;
using namespace mirvale;

class TQuietView : public TDataProcessView {
 public:
  void showMessage(const std::string&) override {}
  void ask(const std::string&, std::function<void(bool)> answered) override { answered(false); }
  void chooseFile(TProcessDialog, std::function<void(const std::string&)> chosen) override { chosen({}); }
  void processControlChanged(TProcessControlId, const TControl&) override {}
  void redrawProcess(std::uint32_t) override {}
  void showProcessError(const std::vector<std::string>&) override {}
};

void fill(TFID_2D& set, std::uint32_t fids, std::uint32_t al) {
  set.setFileParameters(al, 10, 100);
  for (std::uint32_t j = 0; j < fids; ++j) {
    set.add();
    TFID& f = set.FID(j);
    f.SetDW(10);
    for (std::uint32_t k = 0; k < al; ++k) {
      f.real.sig[k] = std::cos(0.01 * k) * std::exp(-1e-4 * k);
      f.imag.sig[k] = std::sin(0.01 * k) * std::exp(-1e-4 * k);
    }
    f.updateAbs();
  }

}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double stepMs(std::uint32_t al, TProcessMode mode) {
  TQuietView view;
  TDataProcessController page(view, ".");
  fill(page.procData(), 1, al);
  std::vector<double> times;
  std::string field = "0";
  for (int round = 0; round < 200; ++round) {
    const auto start = TSteady::now();
    field = page.phasing().step(mode, field, 1, 0.1);
    times.push_back(std::chrono::duration<double, std::milli>(TSteady::now() - start).count());
  }
  return median(times);
}

double copyMs(std::uint32_t fids, std::uint32_t al) {
  TFID_2D set(10, al);
  fill(set, fids, al);
  std::vector<double> times;
  for (int round = 0; round < 5; ++round) {
    const auto start = TSteady::now();
    auto copy = copyForWork(set);
    times.push_back(std::chrono::duration<double, std::milli>(TSteady::now() - start).count());
    if (!copy) return -1;
  }
  return median(times);
}

// From the click to the return of the command that starts an operation off
// the main thread; the operation is cancelled at once.
double startMs(std::uint32_t fids, std::uint32_t al) {
  TQueueDispatcher dispatcher;
  TQuietView view;
  TDataProcessController page(view, ".");
  page.setDispatcher(&dispatcher);
  fill(page.procData(), fids, al);
  std::vector<double> times;
  for (int round = 0; round < 5; ++round) {
    const auto start = TSteady::now();
    page.applyRequest(multiplyScalarCommand("2"));
    times.push_back(std::chrono::duration<double, std::milli>(TSteady::now() - start).count());
    if (!page.busy()) return -1;
    page.cancelOperation();
  }
  return median(times);
}

// "Generate" of 128 FIDs x 32768 points, as the worker fills the set.
double noiseMs(std::uint32_t fids, std::uint32_t al) {
  const TNoiseFields fields{al, fids, 1.0};
  std::vector<double> times;
  for (int round = 0; round < 3; ++round) {
    auto set = noiseSet(fields);
    const auto start = TSteady::now();
    fillNoise(*set, fields, 1 + round);
    times.push_back(std::chrono::duration<double, std::milli>(TSteady::now() - start).count());
  }
  return median(times);
}

}  // namespace

int main() {
  bool met = true;
  for (std::uint32_t al : {1024u, 32768u}) {
    const double zero = stepMs(al, TProcessMode::phaseZero);
    const double first = stepMs(al, TProcessMode::phaseFirst);
    std::printf("phase step, AL %5u: zero order %.3f ms, first order %.3f ms\n", al, zero, first);
    if (al == 32768 && std::max(zero, first) >= 1.0) met = false;
  }
  std::printf("goal (under 1 ms at AL 32768): %s\n", met ? "met" : "NOT met");
  const double wait = startMs(128, 32768);
  std::printf("window's wait as an operation leaves the main thread, 128 FIDs x 32768 points: %.2f ms\n", wait);
  const double copy = copyMs(128, 32768);
  std::printf("the worker's copy of those points: %.1f ms\n", copy);
  std::printf("\"Generate\" of 128 FIDs x 32768 points of noise, on the worker: %.1f ms\n", noiseMs(128, 32768));
  return 0;
}
