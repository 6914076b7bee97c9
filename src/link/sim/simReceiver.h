// The virtual digital receiver on channel B. It takes the receiver's text
// commands, and once armed with "G" it acquires one scan each time the
// pulse programmer triggers it: AL complex points at the dwell time,
// digitised within the converter's range and accumulated as saturating
// 32-bit integers. After every ST scans (and
// after the last one) it sends the accumulated points as one transfer and
// stays busy until the host acknowledges it with CR.
//
// The receiver is passive: the virtual spectrometer calls it under its own
// lock, from the host's writes and from the pulse programmer's run.
#pragma once

#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "link/sim/simConfig.h"
#include "link/sim/spinSystem.h"

namespace mirvale {

class TSimReceiver {
 public:
  // AL is limited to 2 … 32768 by the receiver's sample memory.
  static constexpr std::uint32_t kMinAL = 2;
  static constexpr std::uint32_t kMaxAL = 32768;
  // With the FIR filter on, the filter's gain makes the integers this much
  // larger; the host divides by it again (scale factor 0.003125).
  static constexpr double kFilterGain = 320;
  // The receiver counts its dwell time in ticks of 25 ns.
  static constexpr double kTickUs = 0.025;
  // The FIR filter runs at 4 MHz, before the decimation to the dwell time.
  static constexpr double kFilterTapUs = 0.25;
  static constexpr std::size_t kFilterTaps = 135;
  static constexpr std::size_t kNoiseTableSize = 1 << 16;

  explicit TSimReceiver(const TSimConfig& config);

  // One command line as received (without its CR). Returns the answer text
  // to send back (no CR; empty for "G" and the empty line, which must never
  // put bytes into a data stream).
  std::string command(const std::string& line);

  // Starts a scan if the receiver is armed, idle and still owes scans.
  // txUs is how long the transmitter gate was high in this scan (nutation
  // model); phaseCode the receiver phase of the scan (spin model: 0 +x,
  // 1 +y, 2 -x, 3 -y).
  bool trigger(double nowUs, double txUs, int phaseCode = 0);
  // Spin model: the samples of the running scan that fall in [fromUs,
  // toUs), where the spin system is to write them; false when none do.
  bool samplingWindow(double fromUs, double toUs, TSpinSamples& samples);
  bool acquiring() const { return FAcquiring; }
  double acquisitionEndUs() const { return FAcquisitionEndUs; }
  // Ends the running scan; returns the bytes of a transfer when one is due
  // (and the receiver then waits for the acknowledgement), else nothing.
  std::vector<std::uint8_t> finishAcquisition();
  // TRIG_R: high while a scan is acquired or a transfer awaits its CR.
  bool busy() const { return FAcquiring || FAwaitingAck; }
  bool armed() const { return FArmed; }
  bool awaitingAck() const { return FAwaitingAck; }
  // Back to idle, nothing accumulated (the device vanished, or a new
  // command ended an acquisition).
  void disarm();

  std::uint32_t AL() const { return FAL; }
  std::uint32_t NA() const { return FNA; }
  std::uint32_t dwellTicks() const { return FDwellTicks; }
  std::uint32_t ST() const { return FST; }
  bool filterOn() const { return FFilterOn; }
  std::uint32_t scansDone() const { return FScansDone; }
  std::uint32_t transfersSent() const { return FTransfers; }
  // A run begins when the host configures the receiver; the positions of an
  // arrayed run only restart it with "G". The number counts configurations.
  std::uint32_t runNumber() const { return FRunNumber; }

 private:
  std::string setCommand(const std::string& name, const std::string& value);
  void acquireScan(double txUs);
  void digitiseScan();
  // The noise of the scan's AL output points as the receiver gives them:
  // the converter's own samples with the filter off, their sum through the
  // filter's taps with it on.
  void scanNoise(std::vector<double>& re, std::vector<double>& im);
  // One component as the converter gives it: limited to its range.
  double converted(double v) const { return v < FAdcLow ? FAdcLow : v > FAdcHigh ? FAdcHigh : v; }

  const TSimConfig& FConfig;
  std::mt19937_64 FRandom;
  // The converter's range, from its width.
  double FAdcLow = -8192, FAdcHigh = 8191;
  std::uint32_t FAL = 1024;
  std::uint32_t FNA = 1;
  std::uint32_t FDwellTicks = 400;  // 10 us
  std::uint32_t FST = 1;
  bool FFilterOn = false;
  std::string FCoefficients;
  // The coefficients as the filter applies them (word / 511).
  std::vector<double> FTaps;

  bool FArmed = false;
  bool FAcquiring = false;
  bool FAwaitingAck = false;
  double FAcquisitionEndUs = 0;
  std::uint32_t FScansDone = 0;
  std::uint32_t FScansInTransfer = 0;
  std::uint32_t FTransfers = 0;
  std::uint32_t FRunNumber = 0;
  std::uint32_t FRunTransfers = 0;  // transfers since the configuration: the faults count these
  // The accumulator: real and imaginary integers of AL points.
  std::vector<std::int32_t> FReal, FImag;
  // The scan being acquired, added to the accumulator when it ends.
  std::vector<std::int32_t> FScanReal, FScanImag;
  // Spin model: the scan's signal as the spins give it, its start, the
  // next sample still to come and the scan's receiver phase code.
  std::vector<std::complex<double>> FAnalog;
  double FScanStartUs = 0;
  std::size_t FNextSample = 0;
  int FPhaseCode = 0;
  // Spin model: Gaussian noise drawn from a table of normal values by a
  // counter-based generator; drawing each value afresh would cost more than
  // the spins of a long scan.
  std::vector<float> FNoiseTable;
  std::uint64_t FNoiseScan = 0;  // scans digitised so far
  // The scan's noise at its points, and the converter's samples of it.
  std::vector<double> FNoiseRe, FNoiseIm;
  std::vector<float> FNoiseSamples;
};

}  // namespace mirvale
