// The sample of the virtual spectrometer's spin model: each line of the
// settings is a set of isochromats (one, or a fixed sample of the static
// field's spread), each a magnetisation vector propagated in closed form
// over whole instructions.
//
// Frame and signs: everything is seen in the frame of the synthesizer's
// current frequency, which the receiver's reference follows. An isochromat
// at offset Δ (Hz, from that frame) precesses as M+ = Mx + iMy ~ exp(+i2πΔt).
// An rf field of phase φ lies along (cos φ, sin φ) and turns M right-handed
// about the effective field (ν1 cos φ, ν1 sin φ, Δ), so a 90° pulse of
// phase 0 takes +z to -y. The receiver sees i·M+ times the line's amplitude
// and phase: after a 90° pulse of phase φ the signal has the phase φ.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "link/sim/simConfig.h"

namespace mirvale {

// Where the receiver wants samples during one propagation step: `count`
// samples `dwellUs` apart, the first `firstUs` after the step begins,
// written to out[0 … count-1]. With `taps` (the FIR coefficients, one every
// `tapUs`, first tap first) each isochromat's signal passes the filter,
// centred on its middle tap so that the filter adds no delay.
struct TSpinSamples {
  double firstUs = 0;
  double dwellUs = 1;
  std::size_t count = 0;
  std::complex<double>* out = nullptr;
  const std::vector<double>* taps = nullptr;
  double tapUs = 0.25;
};

class TSpinSystem {
 public:
  explicit TSpinSystem(const TSimConfig& config);

  std::size_t isochromats() const { return FOffsetHz.size(); }

  // Every isochromat along +z with its full magnetisation.
  void toEquilibrium();
  // A scan begins: the lines without T1 are back at equilibrium.
  void startScan();
  // Every isochromat turned into the transverse plane as a 90° pulse of
  // phase 0 would, whatever its state (the excitation of a spectrometer
  // without a transmitter model).
  void flipToTransverse();

  // The transmitter on for `us` at nutation frequency nu1Hz and phase
  // phaseDeg; frameHz is the synthesizer's offset from the carrier.
  // Relaxation during a pulse is left out (pulses are short against T1, T2).
  void pulse(double us, double nu1Hz, double phaseDeg, double frameHz, const TSpinSamples* samples = nullptr);
  // Free precession with relaxation for `us`.
  void precess(double us, double frameHz, const TSpinSamples* samples = nullptr);

  // What the receiver sees now (before its own gain and phase).
  std::complex<double> signal() const;
  // Magnetisation of isochromat j (for tests).
  double mx(std::size_t j) const { return FMx[j]; }
  double my(std::size_t j) const { return FMy[j]; }
  double mz(std::size_t j) const { return FMz[j]; }

 private:
  void addIsochromat(const TSimSignalLine& line, double spreadHz, double weight);
  void rotate(double us, double nu1Hz, double phaseDeg, double frameHz);
  void relax(double us, double frameHz);
  void sampleFree(double frameHz, const TSpinSamples& s);

  // Per isochromat: offset from the carrier (Hz), 1/T2 and 1/T1 (per µs;
  // 1/T1 = 0 for a line without T1), whether it is reset every scan, and
  // the receiver's view of it: amplitude × weight × i·exp(i phase).
  std::vector<double> FOffsetHz, FR2, FR1;
  std::vector<char> FResetEachScan;
  std::vector<std::complex<double>> FDetect;
  std::vector<double> FMx, FMy, FMz;
  // Scratch of the sampling loop, padded to whole blocks.
  std::vector<double> FZr, FZi, FEr, FEi;
};

}  // namespace mirvale
