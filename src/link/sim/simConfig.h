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
// the start of the acquisition.
struct TSimSignalLine {
  double offsetHz = 0;
  double amplitude = 0;
  double t2Ms = 1;
  double phaseDeg = 0;
};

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
  std::vector<TSimSignalLine> lines = {{1000, 20000, 5, 0}};
  double noise = 100;
  std::uint64_t seed = 1;

  // [EXCITATION] The output line of rf channel 1 that gates the transmitter
  // (-1: the signal is not scaled by any excitation), the nutation
  // frequency at which the spins turn while it is high (50 kHz: 90 degrees
  // in 5 us), and the output line whose rise starts an acquisition (-1:
  // the acquisition starts at the pulse delay of the relaxation).
  int txLine = 0;
  double nutationHz = 50000;
  int acqLine = 1;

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
