// The virtual spectrometer: the pulse programmer on channel A and the
// receiver on channel B, in process, speaking the instruments' protocols
// byte for byte so that the program's own link and acquisition code runs
// unchanged on it.
//
// One worker thread runs started sequences. It walks rf channel 1's
// program with the instructions' durations on the spectrometer's own
// timeline, triggers the receiver, waits for it where the program waits for
// TRIG_R, and sleeps on a clock that runs `speed` times faster than real
// time (speed 0: it never sleeps, and only the host's acknowledgements pace
// the run). Every piece of state sits behind one lock; the worker lets go of
// it while it sleeps or waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "link/sim/simConfig.h"
#include "link/sim/simPulseProgrammer.h"
#include "link/sim/simReceiver.h"
#include "link/sim/simTransmitter.h"
#include "link/sim/spinSystem.h"

namespace mirvale {

class TVirtualSpectrometer {
 public:
  static constexpr int kChannelA = 0;  // pulse programmer
  static constexpr int kChannelB = 1;  // receiver

  // clock: the time the worker sleeps on; null gives a clock running at
  // the configured speed. A test clock replaces the speed (a speed of 0 in
  // the configuration still means "never sleep").
  explicit TVirtualSpectrometer(const TSimConfig& config, TClock* clock = nullptr);
  ~TVirtualSpectrometer();
  TVirtualSpectrometer(const TVirtualSpectrometer&) = delete;
  TVirtualSpectrometer& operator=(const TVirtualSpectrometer&) = delete;

  const TSimConfig& config() const { return FConfig; }

  // The host's side of the two channels (the virtual driver calls these).
  // A freshly opened channel has nothing waiting, except the configured
  // garbage on the receiver's channel.
  void channelOpened(int channel);
  void hostWrite(int channel, const std::uint8_t* bytes, std::uint32_t count);
  std::uint32_t hostRead(int channel, std::uint8_t* buffer, std::uint32_t count);
  std::uint32_t hostWaiting(int channel);
  // Waits (real time) until bytes wait on the channel, the device vanished
  // or realTimeoutMs passed; true when it waited so. False at once on a
  // clock that only a test moves, whose readers must keep polling on it.
  bool hostWaitForBytes(int channel, std::int64_t realTimeoutMs);

  // Both channels are gone (the fault "vanish after N scans").
  bool vanished();
  // The cable is back: the devices answer again.
  void replug();

  // What the instruments are doing, for tests and demonstrations.
  struct TState {
    bool sequenceRunning = false;
    std::uint32_t sequencesFinished = 0;  // runs that reached END_PPG
    std::uint32_t scans = 0;              // passes of the accumulation loop in the current or last run
    double lastScanTxUs = 0;              // transmitter time of the last scan when its acquisition began
    double sequenceUs = 0;                // the run's timeline
    bool receiverArmed = false;
    bool receiverBusy = false;
    std::uint32_t receiverScans = 0;
    std::uint32_t transfers = 0;
    std::uint32_t AL = 0, NA = 0, dwellTicks = 0, ST = 0;
    bool filterOn = false;
  };
  TState state();
  TPPGInstruction ppgInstruction(int channel, int address);
  // Waits (real time, at most timeoutMs) until no sequence runs.
  bool waitUntilIdle(int timeoutMs);

 private:
  using TLock = std::unique_lock<std::mutex>;

  void workerLoop();
  void runSequence(TLock& lock);
  int relaxStart() const;
  void drive(std::uint64_t lines);
  void trigger();
  bool advance(TLock& lock, double us);
  bool sleepUntil(TLock& lock, double simUs);
  void reanchor();
  void propagate(double us);
  void startScan();
  bool waitForTriggers(TLock& lock, std::uint64_t mask, bool high);
  // The shape-loading lines of rf channel 1, and a shaped OUT line of `us`.
  void loadShape(const TPPGInstruction& ins);
  bool playShape(TLock& lock, double us, double countUs);
  void finishAcquisition();
  void vanishNow();
  void queue(int channel, const std::string& bytes);
  void lineFromHost(int channel, const std::string& line);

  TSimConfig FConfig;
  std::unique_ptr<TClock> FOwnClock;
  TClock& FClock;

  std::mutex FMutex;
  std::condition_variable FChanged;
  TSimPulseProgrammer FPPG;
  TSimReceiver FReceiver;
  // The spin model's sample and the transmitter state of rf channel 1.
  TSpinSystem FSpins;
  TSimTransmitter FTransmitter;
  std::mt19937 FGarbageRandom;

  std::deque<std::uint8_t> FToHost[2];
  std::string FFromHost[2];

  bool FQuit = false;
  bool FStartRequested = false;
  bool FStop = false;
  bool FRunning = false;
  bool FVanished = false;
  bool FVanishUsed = false;
  std::uint32_t FSequencesFinished = 0;

  // The run's timeline: microseconds since "G", and the clock time that
  // corresponds to its start (moved on after every wait for the host).
  double FSimUs = 0;
  std::int64_t FAnchorMs = 0;
  std::uint64_t FOutputs = 0;
  double FScanTxUs = 0;
  double FLastScanTxUs = 0;
  std::uint32_t FScans = 0;
  // Scans of the whole run (all positions of an arrayed run), for the fault
  // "vanish after N scans".
  std::uint32_t FRunScans = 0;
  std::uint32_t FRunScansOf = 0;  // the receiver's run they belong to

  // Rf channel 1's shape memory: the 20-bit step words (amplitude in bits
  // 0-9, two's complement, 511 = full; phase in bits 10-19, 1023 = 360
  // degrees) that the shape-loading lines write, each table's place in it
  // by shape number, and the shape the next shaped OUT line plays with its
  // clock periods per step.
  struct TShapeTable {
    std::uint32_t address = 0;
    std::uint32_t steps = 0;
  };
  static constexpr std::size_t kShapeMemoryWords = 65536;
  std::vector<std::uint32_t> FShapeWords = std::vector<std::uint32_t>(kShapeMemoryWords, 0);
  std::map<std::uint32_t, TShapeTable> FShapeTables;
  std::uint32_t FShapeSelected = 0;
  std::uint32_t FShapeWriteAt = 0;
  std::uint32_t FShapeWriteEnd = 0;
  std::uint32_t FShapeUpdateCount = 1;
  // The step being played: the rf amplitude (fraction of full; negative
  // when the amplitude gate sets it) and the phase added to the gates'.
  bool FShapePlaying = false;
  double FShapeAmplitude = 0;
  double FShapePhaseDeg = 0;

  std::thread FWorker;
};

}  // namespace mirvale
