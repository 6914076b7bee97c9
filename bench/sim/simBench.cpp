// One scan of the virtual spectrometer's spin model at AL = 32768 with 64
// isochromats (one line with a Gaussian spread): a 90-degree pulse, the
// dead time, the acquisition sampled by the receiver, and the receiver's
// digitising of the scan (receiver phase, noise, integers). Once with the
// FIR filter off and once with it on (135 received coefficients).
//
// Goal: under 5 ms per scan, less than the USB transfer of the 256 KiB
// the scan sends (6.6 ms at the bridge's 40 MB/s). Each figure is the
// median of 9 rounds of 50 scans.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/numberText.h"
#include "link/sim/simReceiver.h"
#include "link/sim/spinSystem.h"

using namespace mirvale;

namespace {

constexpr int kScans = 50;
constexpr int kRounds = 9;

double medianMsPerScan(TSimReceiver& receiver, TSpinSystem& spins) {
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    receiver.command("G");
    auto t0 = std::chrono::steady_clock::now();
    for (int scan = 0; scan < kScans; ++scan) {
      spins.startScan();
      spins.pulse(5, 50000, 0, 0);
      spins.precess(10, 0);
      receiver.trigger(0, 0, scan & 3);
      TSpinSamples samples;
      const double acquisitionUs = receiver.acquisitionEndUs();
      if (receiver.samplingWindow(0, acquisitionUs, samples)) spins.precess(acquisitionUs, 0, &samples);
      auto bytes = receiver.finishAcquisition();
      receiver.command("");
      if (bytes.size() != 8u * receiver.AL()) std::printf("short transfer\n");
    }
    auto t1 = std::chrono::steady_clock::now();
    rounds.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count() / kScans);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

}  // namespace

int main() {
  TSimConfig config;
  config.model = TSimModel::bloch;
  config.lines = {{1000, 20000, 50, 0, 0}};
  config.inhomogeneityHz = 200;
  config.spread = TSimSpread::gaussian;
  config.isochromats = 64;
  config.noise = 10;
  TSpinSystem spins(config);
  TSimReceiver receiver(config);
  receiver.command("SET AL 00007FFF");
  receiver.command("SET DW 00000190");
  receiver.command("SET NA " + hexField(1000000, 8));
  receiver.command("SET ST 00000001");
  std::printf("one scan of AL = %u, %zu isochromats\n", receiver.AL(), spins.isochromats());
  const double off = medianMsPerScan(receiver, spins);
  receiver.command("SET AF 00000004");
  receiver.command("SET CO " + std::string(134 * 3, '0') + "1FF");
  const double on = medianMsPerScan(receiver, spins);
  std::printf("\n%-44s %8s %8s\n", "figure (median of rounds)", "ms", "goal");
  std::printf("%-44s %8.2f %8s\n", "one scan, filter off", off, "< 5");
  std::printf("%-44s %8.2f %8s\n", "one scan, filter on (135 coefficients)", on, "< 5");
  return 0;
}
