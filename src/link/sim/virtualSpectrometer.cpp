#include "link/sim/virtualSpectrometer.h"

#include <algorithm>
#include <cmath>

namespace mirvale {

namespace {

// Every instruction takes at least this many clock periods, as the
// programmer's firmware needs them to fetch the next line; it also keeps a
// JUMP onto itself from spinning without time passing.
constexpr double kInstructionCounts = 4;
// A sleep is cut into pieces of this many milliseconds of the spectrometer's
// time, so "I" is obeyed promptly even during a long delay.
constexpr std::int64_t kSleepPieceMs = 20;
// Real time the programmer waits for the receiver to be armed after "G".
constexpr int kStartLatencyMs = 50;
// A line longer than this is not a command of either instrument; the rest
// of it is dropped until its CR.
constexpr std::size_t kMaxLineLength = 4096;

bool bitSet(std::uint64_t lines, int line) { return line >= 0 && line < 64 && ((lines >> line) & 1U) != 0; }

}  // namespace

TVirtualSpectrometer::TVirtualSpectrometer(const TSimConfig& config, TClock* clock)
    : FConfig(config),
      FOwnClock(clock ? nullptr : std::make_unique<TScaledClock>(config.speed)),
      FClock(clock ? *clock : *FOwnClock),
      FPPG(FConfig),
      FReceiver(FConfig),
      FSpins(FConfig),
      FTransmitter(FConfig),
      FGarbageRandom(static_cast<std::mt19937::result_type>(config.seed + 1)) {
  FWorker = std::thread([this] { workerLoop(); });
}

TVirtualSpectrometer::~TVirtualSpectrometer() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FQuit = true;
    FStop = true;
  }
  FChanged.notify_all();
  FWorker.join();
}

void TVirtualSpectrometer::queue(int channel, const std::string& bytes) {
  FToHost[channel].insert(FToHost[channel].end(), bytes.begin(), bytes.end());
  if (!bytes.empty()) FChanged.notify_all();
}

void TVirtualSpectrometer::channelOpened(int channel) {
  std::lock_guard<std::mutex> lock(FMutex);
  FToHost[channel].clear();
  FFromHost[channel].clear();
  if (channel == kChannelB) {
    // Left over in the bridge from an earlier session, as happens when the
    // receiver sent data nobody read.
    for (int i = 0; i < FConfig.garbageBytes; ++i)
      FToHost[channel].push_back(static_cast<std::uint8_t>(FGarbageRandom() & 0xFF));
  }
}

void TVirtualSpectrometer::hostWrite(int channel, const std::uint8_t* bytes, std::uint32_t count) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (FVanished) return;
  std::string& line = FFromHost[channel];
  for (std::uint32_t i = 0; i < count; ++i) {
    char c = static_cast<char>(bytes[i]);
    if (c == '\r') {
      std::string complete;
      complete.swap(line);
      lineFromHost(channel, complete);
      continue;
    }
    if (c == '\n') continue;
    if (line.size() < kMaxLineLength) line += c;
  }
  FChanged.notify_all();
}

void TVirtualSpectrometer::lineFromHost(int channel, const std::string& line) {
  if (channel == kChannelB) {
    queue(kChannelB, FReceiver.command(line));
    return;
  }
  // A start not yet taken up by the worker counts as running already.
  auto reply = FPPG.line(line, (FRunning || FStartRequested) && !FStop);
  queue(kChannelA, reply.bytes);
  if (reply.action == TSimPulseProgrammer::TAction::start) {
    // A sequence still stopping ends first; the worker then starts anew.
    FStartRequested = true;
  } else if (reply.action == TSimPulseProgrammer::TAction::stop) {
    FStartRequested = false;
    FStop = true;
  }
}

std::uint32_t TVirtualSpectrometer::hostRead(int channel, std::uint8_t* buffer, std::uint32_t count) {
  std::lock_guard<std::mutex> lock(FMutex);
  std::deque<std::uint8_t>& q = FToHost[channel];
  std::uint32_t n = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(q.size()));
  std::copy_n(q.begin(), n, buffer);
  q.erase(q.begin(), q.begin() + n);
  return n;
}

std::uint32_t TVirtualSpectrometer::hostWaiting(int channel) {
  std::lock_guard<std::mutex> lock(FMutex);
  return static_cast<std::uint32_t>(FToHost[channel].size());
}

bool TVirtualSpectrometer::hostWaitForBytes(int channel, std::int64_t realTimeoutMs) {
  if (FClock.realMsFor(1) < 0) return false;
  TLock lock(FMutex);
  FChanged.wait_for(lock, std::chrono::milliseconds(realTimeoutMs),
                    [&] { return FQuit || FVanished || !FToHost[channel].empty(); });
  return true;
}

bool TVirtualSpectrometer::vanished() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FVanished;
}

void TVirtualSpectrometer::replug() {
  std::lock_guard<std::mutex> lock(FMutex);
  FVanished = false;
}

void TVirtualSpectrometer::vanishNow() {
  FVanished = true;
  FVanishUsed = true;
  FStop = true;
  FStartRequested = false;
  for (int c = 0; c < 2; ++c) {
    FToHost[c].clear();
    FFromHost[c].clear();
  }
  FReceiver.disarm();
  FChanged.notify_all();
}

TVirtualSpectrometer::TState TVirtualSpectrometer::state() {
  std::lock_guard<std::mutex> lock(FMutex);
  TState s;
  s.sequenceRunning = FRunning || FStartRequested;
  s.sequencesFinished = FSequencesFinished;
  s.scans = FScans;
  s.lastScanTxUs = FLastScanTxUs;
  s.sequenceUs = FSimUs;
  s.receiverArmed = FReceiver.armed();
  s.receiverBusy = FReceiver.busy();
  s.receiverScans = FReceiver.scansDone();
  s.transfers = FReceiver.transfersSent();
  s.AL = FReceiver.AL();
  s.NA = FReceiver.NA();
  s.dwellTicks = FReceiver.dwellTicks();
  s.ST = FReceiver.ST();
  s.filterOn = FReceiver.filterOn();
  return s;
}

TPPGInstruction TVirtualSpectrometer::ppgInstruction(int channel, int address) {
  std::lock_guard<std::mutex> lock(FMutex);
  return FPPG.at(channel, address);
}

bool TVirtualSpectrometer::waitUntilIdle(int timeoutMs) {
  TLock lock(FMutex);
  return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return !FRunning && !FStartRequested; });
}

void TVirtualSpectrometer::workerLoop() {
  TLock lock(FMutex);
  while (true) {
    FChanged.wait(lock, [&] { return FQuit || FStartRequested; });
    if (FQuit) return;
    FStartRequested = false;
    FStop = false;
    FRunning = true;
    // The host sends "G" to the programmer first and to the receiver right
    // after. The programmer starts once the receiver is armed, or after a
    // start latency when nobody arms it, so that a spectrometer that does
    // not wait for its delays cannot finish a scan before the receiver's
    // "G" has arrived.
    FChanged.wait_for(lock, std::chrono::milliseconds(kStartLatencyMs),
                      [&] { return FQuit || FStop || FReceiver.armed(); });
    if (!FStop) runSequence(lock);
    FRunning = false;
    FChanged.notify_all();
  }
}

// Where the relaxation begins: the PD line, two lines before the WAIT_LOW
// on TRIG_R that precedes the END_LOOP0 of the accumulation loop. -1 when
// the program has no such ending.
int TVirtualSpectrometer::relaxStart() const {
  for (int a = 0; a < TSimPulseProgrammer::kMemoryLines; ++a) {
    if (FPPG.at(1, a).opcode != opEndLoop0) continue;
    if (a >= 3 && FPPG.at(1, a - 1).opcode == opWaitLow && (FPPG.at(1, a - 1).argument & kTrigR)) return a - 3;
    return a;
  }
  return -1;
}

void TVirtualSpectrometer::drive(std::uint64_t lines) {
  bool rise = bitSet(lines, FConfig.acqLine) && !bitSet(FOutputs, FConfig.acqLine);
  FOutputs = lines;
  if (FConfig.model == TSimModel::bloch) FTransmitter.execute(lines);
  if (rise) trigger();
}

void TVirtualSpectrometer::trigger() {
  FLastScanTxUs = FScanTxUs;
  const bool started = FReceiver.trigger(FSimUs, FScanTxUs, FTransmitter.receiverCode());
  // Without a transmitter line the spins are simply excited when the
  // acquisition starts.
  if (started && FConfig.model == TSimModel::bloch && FConfig.txLine < 0) FSpins.flipToTransverse();
}

void TVirtualSpectrometer::startScan() {
  FScanTxUs = 0;
  if (FConfig.model == TSimModel::bloch) FSpins.startScan();
}

// The spin model over `us` of the current instruction: a pulse while the
// transmitter line is high, free precession otherwise; the receiver takes
// its samples on the way.
void TVirtualSpectrometer::propagate(double us) {
  if (FConfig.model != TSimModel::bloch || us <= 0) return;
  TSpinSamples samples;
  const TSpinSamples* sampling = FReceiver.samplingWindow(FSimUs, FSimUs + us, samples) ? &samples : nullptr;
  const double frameHz = FTransmitter.frameOffsetHz();
  if (bitSet(FOutputs, FConfig.txLine)) {
    double amplitude = FTransmitter.amplitude(FOutputs);
    double phaseDeg = FTransmitter.phaseDeg(FOutputs);
    // A shape drives the modulator in place of the amplitude gate.
    if (FShapePlaying) {
      if (FShapeAmplitude >= 0) amplitude = FShapeAmplitude;
      phaseDeg += FShapePhaseDeg;
    }
    FSpins.pulse(us, FConfig.nutationHz * amplitude, phaseDeg, frameHz, sampling);
  } else {
    FSpins.precess(us, frameHz, sampling);
  }
}

void TVirtualSpectrometer::loadShape(const TPPGInstruction& ins) {
  switch (ins.opcode) {
    case opShapeSelect:
      FShapeSelected = static_cast<std::uint32_t>(ins.argument & 0xFFFF);
      return;
    case opShapeHeader: {
      // Lower word: number of steps (upper half), start address (lower half).
      TShapeTable t{static_cast<std::uint32_t>(ins.lines & 0xFFFF), static_cast<std::uint32_t>((ins.lines >> 16) & 0xFFFF)};
      FShapeTables[FShapeSelected] = t;
      FShapeWriteAt = t.address;
      FShapeWriteEnd = std::min<std::uint32_t>(t.address + t.steps, kShapeMemoryWords);
      return;
    }
    case opShapeUpdateCount:
      FShapeUpdateCount = static_cast<std::uint32_t>(ins.argument & 0xFFFF);
      return;
    case opShapeData:
      // Five steps per line, the first in the lowest 20 bits of the 104 bits
      // that the argument field and the two line words make together.
      for (int k = 0; k < 5 && FShapeWriteAt < FShapeWriteEnd; ++k) {
        std::uint64_t word = 0;
        if (k < 3) word = ins.lines >> (20 * k);
        if (k == 3) word = (ins.lines >> 60) | (ins.argument << 4);
        if (k == 4) word = ins.argument >> 16;
        FShapeWords[FShapeWriteAt++] = static_cast<std::uint32_t>(word & 0xFFFFF);
      }
      return;
    default:
      return;
  }
}

// The selected shape's steps, each for its update count of clock periods;
// the last holds to the end of the line. A table without any amplitude is
// a phase shape: the amplitude gate sets the amplitude. The amplitude of a
// step is signed: a negative one is the opposite phase.
bool TVirtualSpectrometer::playShape(TLock& lock, double us, double countUs) {
  const auto found = FShapeTables.find(FShapeSelected);
  if (FConfig.model != TSimModel::bloch || found == FShapeTables.end() || found->second.steps == 0)
    return advance(lock, us);
  const TShapeTable t = found->second;
  auto stepWord = [&](std::uint32_t i) { return FShapeWords[(t.address + i) % kShapeMemoryWords]; };
  bool phaseOnly = true;
  for (std::uint32_t i = 0; i < t.steps && phaseOnly; ++i) phaseOnly = (stepWord(i) & 0x3FF) == 0;
  const double stepUs = std::max<std::uint32_t>(FShapeUpdateCount, 1) * countUs;
  double left = us;
  bool going = true;
  FShapePlaying = true;
  for (std::uint32_t i = 0; i < t.steps && left > 0 && going; ++i) {
    const std::uint32_t word = stepWord(i);
    const int amplitude = static_cast<int>(word & 0x3FF) - ((word & 0x200) != 0 ? 0x400 : 0);
    FShapeAmplitude = phaseOnly ? -1 : std::abs(amplitude) / 511.0;
    FShapePhaseDeg = ((word >> 10) & 0x3FF) * 360.0 / 1023 + (amplitude < 0 ? 180 : 0);
    const double piece = i + 1 == t.steps ? left : std::min(stepUs, left);
    going = advance(lock, piece);
    left -= piece;
  }
  FShapePlaying = false;
  return going;
}

void TVirtualSpectrometer::finishAcquisition() {
  std::vector<std::uint8_t> bytes = FReceiver.finishAcquisition();
  FToHost[kChannelB].insert(FToHost[kChannelB].end(), bytes.begin(), bytes.end());
  if (!bytes.empty()) FChanged.notify_all();
}

void TVirtualSpectrometer::reanchor() {
  FAnchorMs = FClock.nowMs() - static_cast<std::int64_t>(FSimUs / 1000);
}

bool TVirtualSpectrometer::sleepUntil(TLock& lock, double simUs) {
  if (FConfig.speed <= 0) return !FStop;
  auto wakeMs = FAnchorMs + static_cast<std::int64_t>(std::floor(simUs / 1000));
  while (!FStop) {
    std::int64_t left = wakeMs - FClock.nowMs();
    if (left <= 0) break;
    lock.unlock();
    FClock.sleepMs(std::min(left, kSleepPieceMs));
    lock.lock();
  }
  return !FStop;
}

bool TVirtualSpectrometer::advance(TLock& lock, double us) {
  double target = FSimUs + us;
  if (bitSet(FOutputs, FConfig.txLine)) FScanTxUs += us;
  while (true) {
    double next = target;
    if (FReceiver.acquiring() && FReceiver.acquisitionEndUs() < next) next = FReceiver.acquisitionEndUs();
    propagate(next - FSimUs);
    if (!sleepUntil(lock, next)) return false;
    FSimUs = next;
    if (FReceiver.acquiring() && FSimUs >= FReceiver.acquisitionEndUs()) finishAcquisition();
    if (next >= target) return true;
  }
}

bool TVirtualSpectrometer::waitForTriggers(TLock& lock, std::uint64_t mask, bool high) {
  // Only TRIG_R is wired in the virtual spectrometer; the external and
  // auxiliary triggers are taken as always there (high) and always quiet
  // (low), so a program waiting for them goes on at once.
  if ((mask & kTrigR) == 0) return !FStop;
  if (high) {
    if (!FReceiver.busy()) {
      FChanged.wait(lock, [&] { return FStop || FReceiver.busy(); });
      reanchor();
    }
    return !FStop;
  }
  if (FReceiver.acquiring() && !advance(lock, FReceiver.acquisitionEndUs() - FSimUs)) return false;
  if (FReceiver.awaitingAck()) {
    FChanged.wait(lock, [&] { return FStop || !FReceiver.awaitingAck(); });
    reanchor();
  }
  return !FStop;
}

void TVirtualSpectrometer::runSequence(TLock& lock) {
  struct TLoop {
    bool open = false;
    int start = 0;
    std::uint64_t remaining = 0;
  };
  TLoop loops[3];
  int returnAddress = -1;
  const int relax = FConfig.acqLine < 0 ? relaxStart() : -1;
  const double countUs = 1.0 / FConfig.clockMHz;
  const double instructionUs = kInstructionCounts * countUs;
  FSimUs = 0;
  FOutputs = 0;
  FScanTxUs = 0;
  FScans = 0;
  // The sample has rested since the last run.
  FSpins.toEquilibrium();
  reanchor();

  int pc = 0;
  while (!FStop && pc >= 0 && pc < TSimPulseProgrammer::kMemoryLines) {
    const TPPGInstruction ins = FPPG.at(1, pc);
    if (pc == relax) trigger();
    switch (ins.opcode) {
      case opOutShaped:
        drive(ins.lines);
        if (!playShape(lock, (static_cast<double>(ins.argument) + kInstructionCounts) * countUs, countUs)) return;
        ++pc;
        continue;
      case opShapeSelect:
      case opShapeHeader:
      case opShapeUpdateCount:
      case opShapeData:
        // Table data, not output lines.
        drive(0);
        loadShape(ins);
        break;
      case opOut:
      case opBurst:
        // An output line holds its lines for (count field + 4) clock periods.
        drive(ins.lines);
        if (!advance(lock, (static_cast<double>(ins.argument) + kInstructionCounts) * countUs)) return;
        ++pc;
        continue;
      case opWaitHigh:
      case opWaitLow:
        drive(ins.lines);
        if (!waitForTriggers(lock, ins.argument, ins.opcode == opWaitHigh)) return;
        break;
      case opLoop0:
      case opLoop1:
      case opLoop2: {
        // A count of 0 runs the body once, as the firmware's counter only
        // tests after a pass.
        TLoop& loop = loops[ins.opcode - opLoop0];
        loop = {true, pc + 1, ins.argument > 0 ? ins.argument : 1};
        if (ins.opcode == opLoop0) startScan();
        drive(0);
        break;
      }
      case opEndLoop0:
      case opEndLoop1:
      case opEndLoop2: {
        drive(0);
        if (!advance(lock, instructionUs)) return;
        TLoop& loop = loops[ins.opcode - opEndLoop0];
        if (ins.opcode == opEndLoop0) {
          ++FScans;
          if (FRunScansOf != FReceiver.runNumber()) {
            FRunScansOf = FReceiver.runNumber();
            FRunScans = 0;
          }
          ++FRunScans;
          if (FConfig.vanishAfterScans > 0 && !FVanishUsed &&
              FRunScans >= static_cast<std::uint32_t>(FConfig.vanishAfterScans)) {
            vanishNow();
            return;
          }
        }
        if (loop.open && --loop.remaining > 0) {
          pc = loop.start;
          if (ins.opcode == opEndLoop0) startScan();
        } else {
          loop.open = false;
          ++pc;
        }
        continue;
      }
      case opAsync:
        drive(0);
        if (!advance(lock, instructionUs)) return;
        returnAddress = pc + 1;
        pc = ins.argument < static_cast<std::uint64_t>(TSimPulseProgrammer::kMemoryLines) ? static_cast<int>(ins.argument) : -1;
        continue;
      case opJump:
        // The end of an asynchronous sequence entered by ASYNC: rf channel 1
        // is the one that sends the synchronisation, so for itself it goes
        // on at once after the ASYNC line.
        drive(0);
        if (!advance(lock, instructionUs)) return;
        if (returnAddress >= 0) {
          pc = returnAddress;
          returnAddress = -1;
        } else {
          pc = ins.argument < static_cast<std::uint64_t>(TSimPulseProgrammer::kMemoryLines) ? static_cast<int>(ins.argument) : -1;
        }
        continue;
      case opEndPPG:
        pc = -1;
        continue;
      default:
        // READY: the other channels are always ready.
        drive(0);
        break;
    }
    if (!advance(lock, instructionUs)) return;
    ++pc;
  }
  if (FStop) return;
  drive(0);
  // The receiver works on by itself: a scan still being acquired is
  // completed before the end is reported.
  if (FReceiver.acquiring() && !advance(lock, FReceiver.acquisitionEndUs() - FSimUs)) return;
  ++FSequencesFinished;
  queue(kChannelA, std::string(1, TSimPulseProgrammer::kEndOfSequence));
}

}  // namespace mirvale
