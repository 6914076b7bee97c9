// The settings of the virtual spectrometer: the bridge it pretends to be,
// how fast its time runs, the sample it measures, how the pulse program
// excites that sample, and the faults it can be told to show. Every key has
// a default, so no file is needed; examples/virtualSpectrometer.ini lists
// them all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/iniFile.h"

namespace mirvale {

// One resonance of the sample. The amplitude is in receiver integer units
// per scan for a 90-degree excitation; the phase is that of the signal at
// the start of the acquisition (the spin model: the phase the receiver sees
// for a 90-degree pulse of phase 0 on resonance). A line without T1 (0) is
// back at equilibrium at the start of every scan, as if the pulse delay
// were always long against its T1.
struct TSimSignalLine {
  double offsetHz = 0;
  double amplitude = 0;
  double t2Ms = 1;
  double phaseDeg = 0;
  double t1Ms = 0;
};

// How the sample answers the pulse program.
enum class TSimModel {
  // The signal is the lines' FID scaled by the sine of the angle that the
  // whole time the transmitter was on in the scan turns the spins by.
  nutation,
  // Isochromats propagated through every executed instruction: rotation
  // about the effective field while the transmitter is on, free precession
  // with T1 and T2 otherwise; transmitter phases, phase lists, amplitude and
  // synthesizer frequency from the output lines; the receiver phase list,
  // quadrature errors and the FIR filter in the receiver.
  bloch,
};

enum class TSimSpread { lorentzian, gaussian };

// The output lines of rf channel 1 that carry one gate word, bit 0 first
// (taken from the gate definition file named in the settings); empty when
// the gate is not used.
using TSimLineSet = std::vector<int>;

// The phase-list unit of rf channel 1 as the compiled loading statements
// and the pointer commands drive it (gate names fixed by the compiler).
struct TSimPhaseUnitLines {
  TSimLineSet cycleInit;    // F1PHASECYCLE_INIT: empties every list
  TSimLineSet command;      // F1PHASECOMMAND: the write strobe
  TSimLineSet pointerInit;  // F1PHASEPOINTER_INIT: pointer(s) back to the first entry
  TSimLineSet toggle;       // F1TOGGLEPHASE: pointer(s) to the next entry
  TSimLineSet list;         // F1PHASELIST: list number 1-7 (0: none)
  TSimLineSet mode;         // F1PHASEMODE: 1 write an entry, 2 write the length
  TSimLineSet length;       // F1PHASELISTLENGTH
  TSimLineSet phase;        // F1PHASE: the phase written
  TSimLineSet acqSelect;    // ACQ_PHASE_CS: the receiver's list instead
  TSimLineSet acqPhase;     // ACQ_PHASE: the receiver phase code written
};

// The isochromats per line that a spread of each shape gets unless the
// settings say otherwise: the heavy tails of a Lorentzian need many more.
constexpr int kLorentzianIsochromats = 512;
constexpr int kGaussianIsochromats = 64;

struct TSimConfig {
  // [USB] The devices the virtual bridge lists. Fewer than 2 is the fault
  // "not enough devices"; more than 2 adds devices that cannot be opened.
  int devices = 2;
  std::string descriptionA = "mirvale virtual spectrometer A";
  std::string descriptionB = "mirvale virtual spectrometer B";

  // [TIMING] 1 = real time, 10 = ten times faster, 0 = as fast as the host
  // takes the data (no pulse-program delay is waited for at all).
  double speed = 1;

  // [PPG] The pulse programmer's clock, which the compiled program must
  // have been made for, and the build number it reports.
  double clockMHz = 160;
  std::string buildNumber = "1";

  // [SAMPLE] Resonances ("line1 = offsetHz, amplitude, T2 ms, phase deg"),
  // Gaussian noise per scan and component (receiver integer units), and
  // the seed of the noise so that a configuration gives the same data
  // every time.
  std::vector<TSimSignalLine> lines = {{1000, 5000, 5, 0, 0}};
  double noise = 100;
  std::uint64_t seed = 1;
  // The spin model ("model = nutation" or "bloch"), the full width at half
  // height of the static-field spread in Hz, its shape, and the number of
  // isochromats per line that sample it (one when there is no spread).
  TSimModel model = TSimModel::nutation;
  double inhomogeneityHz = 0;
  TSimSpread spread = TSimSpread::lorentzian;
  // 0: as many as the shape needs to follow its closed form within 1 %
  // over 5 T2* (kLorentzianIsochromats, kGaussianIsochromats).
  int isochromats = 0;

  // [EXCITATION] The output line of rf channel 1 that gates the transmitter
  // (-1: the signal is not scaled by any excitation), the nutation
  // frequency at which the spins turn while it is high (50 kHz: 90 degrees
  // in 5 us), and the output line whose rise starts an acquisition (-1:
  // the acquisition starts at the pulse delay of the relaxation).
  int txLine = 0;
  double nutationHz = 50000;
  int acqLine = 1;
  // The spin model's gates, read from the gate definition file "gates"
  // (relative to the settings file): the rf amplitude (nutationHz at full
  // amplitude; none: always full), the transmitter phase shifter, the
  // AD9858 synthesizer (followed only with a carrier > 0; the receiver's
  // reference comes from the same synthesizer) and the phase-list unit.
  std::string gatesFile;
  TSimLineSet amplitudeLines, phaseLines, frequencyLines;
  TSimPhaseUnitLines phaseUnit;
  double carrierMHz = 0;

  // [RECEIVER] Quadrature errors of the imaginary channel: relative gain
  // error and phase error in degrees (spin model).
  double imbalanceGain = 0;
  double imbalancePhaseDeg = 0;
  // The converter's width: each component of a sample is a signed number
  // of adcBits bits (14: -8192 ... 8191 per scan, the span the acquisition
  // plot's receiver scale shows for one scan). A signal beyond it is
  // clipped there, as the converter clips it, before the filter's gain and
  // the sum of the scans.
  int adcBits = 14;

  // [FAULTS]
  bool failOpenA = false;       // opening channel A fails
  bool failOpenB = false;       // opening channel B fails
  bool failBaudRate = false;    // setting the baud rate fails
  int garbageBytes = 0;         // bytes waiting on channel B when it opens
  int stallTransfer = 0;        // this transfer of a run (1 = first) stops part way; 0 = none
  int stallAfterPoints = -1;    // points it still sends; -1 = half of them
  int vanishAfterScans = 0;     // both channels vanish after this many scans; 0 = never
};

// Reads the settings; a missing key takes its default, a value that does
// not parse or lies outside its range takes its default and adds a warning.
TSimConfig readSimConfig(const TIniFile& ini, std::vector<std::string>* warnings = nullptr);

}  // namespace mirvale
