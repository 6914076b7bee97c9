// The acquisition run: start, the receive thread's main-thread steps, the
// end of a sequence (the next array position or the end of the run) and
// stop.
#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numberText.h"
#include "common/textFile.h"
#include "experiment/acquisition/runControl.h"
#include "experiment/queue/acquisitionSave.h"
#include "link/receiverCommands.h"
#include "link/transferKernel.h"

namespace mirvale {

namespace {

// The receiver's FIR filter multiplies the integers by 320; this takes it
// out again, so data with and without the filter compare.
constexpr double kFilterScaleCorrection = 0.003125;
constexpr double kPiAsWritten = 3.14159265358979;
// The instruments' settling times: after the receiver was configured and
// before the start, after a stop, and after the array values were sent.
constexpr std::int64_t kRunStartSettleMs = 100;
constexpr std::int64_t kStopSettleMs = 100;
constexpr std::int64_t kArrayStepSettleMs = 200;
// How often a stopped receive thread is looked at until it has ended.
constexpr std::int64_t kThreadEndPollMs = 5;

}  // namespace

TRunControl::TRunControl(TAcquisitionContext& shared, TRunView& view, TInstrumentTerminals& terminals,
                         TVariableEditor& variables, TAcquisitionPlot& plot)
    : TAcquisitionService(shared), FView(view), FTerminals(terminals), FVariables(variables), FPlot(plot) {}

TRunControl::~TRunControl() {
  std::shared_ptr<TReceiveFIDThread> receive;
  {
    std::lock_guard<std::mutex> lock(FReceiveMutex);
    receive = FReceiveThread;
  }
  if (receive) receive->requestStop();
  // The terminal reader, which reaches the receive thread, goes first.
  FShared.rxThread.reset();
  receive.reset();
  std::lock_guard<std::mutex> lock(FReceiveMutex);
  FReceiveThread.reset();
}

void TRunControl::receiverEndMark() {
  std::lock_guard<std::mutex> lock(FReceiveMutex);
  if (FReceiveThread) FReceiveThread->requestFinish();
}

bool TRunControl::receiverFinished() const {
  std::lock_guard<std::mutex> lock(FReceiveMutex);
  return !FReceiveThread || FReceiveThread->finished();
}

void TRunControl::linkClosing() {
  std::shared_ptr<TReceiveFIDThread> receive;
  {
    std::lock_guard<std::mutex> lock(FReceiveMutex);
    receive = FReceiveThread;
  }
  if (receive) {
    receive->requestStop();
    receive->join();
  }
  FState.running = false;
}

std::string TRunControl::arrayNames() const {
  std::string names;
  const TVariables& vars = FState.ppg->Variables;
  for (int idx : vars.arrayedVariableIndex) {
    if (!names.empty()) names += ", ";
    names += vars.Variable[static_cast<std::size_t>(idx)]->Name;
  }
  return names;
}

std::string TRunControl::scanCounterText(std::uint32_t scans, std::uint16_t cst) const {
  std::string text = std::to_string(scans);
  if (FState.NST > 1) text += " (" + std::to_string(cst + 1) + ")";
  text += "/" + std::to_string(FNA);
  if (FState.scansPerSequence > 1) text += " x " + std::to_string(FState.scansPerSequence);
  return text + " scans";
}

void TRunControl::transferProgram() {
  if (!FState.ppgCompiled) return FView.showMessage("Please do this after compiling PPG.");
  if (!FLink.usbOpen()) return FView.showMessage("Please do this after openingUSB communication with the pulser.");
  if (FState.running || FShared.runActive) return FView.showMessage("Cannot transfer, because the pulse program is running.");

  setEnabled(TControlId::compileButton, false);
  clearPane(TPaneId::TerminalMemo);
  FVariables.clearEditor();
  recomputeAutomaticCutoff();
  FView.showPage(TPageId::NMRPage);
  setItems(TControlId::ArrayVariableListBox, {});
  if (control(TControlId::enableArrayCheckBox).checked) enableArrays(false);
  setChecked(TControlId::enableArrayCheckBox, false);
  setVisible(TControlId::variableGroup, false);
  FVariables.refreshList();
  FView.showPage(TPageId::variablesTab);
  setCaption(TControlId::currentPPGLabel, "Current pulse program: " + FState.ppg->ppgFileName);

  std::vector<std::string> lines;
  for (int c = 1; c <= FState.ppg->NOFChannels(); ++c) {
    lines.push_back("CH" + std::to_string(c));
    const auto& table = FState.ppg->table(c).compiledPPG;
    lines.insert(lines.end(), table.begin(), table.end());
  }
  lines.push_back("CH1");
  // Run comes with the transfer itself (which holds it until the last
  // line), not before other steps still queued.
  then([this] { setEnabled(TControlId::runStopButton, true); });
  FTerminals.sendLinesToPPG(0, lines);

  auto empty = std::make_shared<TFID_2D>(FState.dwellTime, FState.acqLength);
  FPlot.replaceData(std::move(empty));
  setEnabled(TControlId::dataSaveButton, true);
}

bool TRunControl::acquisitionActive() const {
  std::lock_guard<std::mutex> lock(FReceiveMutex);
  return FReceiveThread && !FReceiveThread->finished();
}

void TRunControl::joinReceiveThread() {
  std::shared_ptr<TReceiveFIDThread> receive;
  {
    std::lock_guard<std::mutex> lock(FReceiveMutex);
    receive = FReceiveThread;
  }
  if (!receive) return;
  // A thread still at work may be waiting for this very thread to take a
  // transfer: it is stopped first, so the join cannot wait for ever.
  if (!receive->finished()) receive->requestStop();
  receive->join();
  std::lock_guard<std::mutex> lock(FReceiveMutex);
  if (FReceiveThread == receive) FReceiveThread.reset();
}

void TRunControl::runOrStop() {
  if (!FState.ppgCompiled || FStopping) return;
  if (FState.running || FShared.runActive) return stopRun();
  startRun();
}

void TRunControl::discardReceiverGarbage() {
  if (!FLink.usbOpen()) return;
  // Each read is followed by 200 ms for what is still on its way; the
  // clean-up ends with a CR, which also ends a transfer the receiver may
  // wait to have acknowledged.
  FSteps.repeat([this](int pass) {
    if (!FLink.usbOpen()) return false;
    auto logged = [this](std::uint32_t waiting, std::uint32_t read) {
      logInfo("Garbage data in the buffer discarded (" + std::to_string(waiting) + "/" + std::to_string(read) + ").");
    };
    if (pass < kGarbageMaxPasses && discardReceiverBytes(FLink.driver(), FLink.rcvrHandle(), logged)) {
      pause(kGarbageWaitMs);
      return true;
    }
    writeToLink(FLink.rcvrHandle(), "\r");
    return false;
  });
}

void TRunControl::joinReceiveThreadSteps() {
  // A stopped thread still cleans the receiver's buffer before it ends;
  // the main thread looks again later instead of waiting in a join.
  FSteps.repeat([this](int) {
    std::shared_ptr<TReceiveFIDThread> receive;
    {
      std::lock_guard<std::mutex> lock(FReceiveMutex);
      receive = FReceiveThread;
    }
    if (receive && !receive->finished()) {
      pause(kThreadEndPollMs);
      return true;
    }
    joinReceiveThread();
    return false;
  });
}

bool TRunControl::startRun() {
  if (!FState.ppgCompiled) {
    FView.showMessage("Please do this after compiling PPG.");
    return false;
  }
  if (FShared.runActive || FState.running) return false;
  // A run that cannot reach the instruments would only half start.
  if (!FLink.usbOpen()) {
    FView.showMessage("Cannot run, because the USB communication with the spectrometer is not open.");
    return false;
  }
  // The run begins at once, or in the answer to the overwrite question.
  return readyForRun([this] {
    if (!FShared.runActive && !FState.running) beginRun();
  });
}

void TRunControl::beginRun() {
  const std::uint64_t run = ++FRunSerial;
  // From here the run can be stopped, also while it is still starting.
  FShared.runActive = true;
  FRunShort = false;
  FRunUnsaved = true;
  FState.stopRequested = false;
  setCaption(TControlId::runStopButton, "Stop");
  // The log of this run begins here, so that the clean-up's report of what
  // the receiver had left over stays in it.
  clearPane(TPaneId::infoMemo2);
  discardReceiverGarbage();
  FTerminals.configureReceiver();

  TVariables& vars = FState.ppg->Variables;
  if (control(TControlId::enableArrayCheckBox).checked && vars.NOfArray() == 0) {
    setChecked(TControlId::enableArrayCheckBox, false);
    FState.arrayEnabled = false;
  }
  FState.arrayStep = 1;
  if (FState.arrayEnabled) {
    setText(TControlId::arrayCountEdit, "Array (" + arrayNames() + ") 1/" + std::to_string(vars.arrayLength()));
    setVisible(TControlId::arrayCountEdit, true);
  } else {
    setVisible(TControlId::arrayCountEdit, false);
  }

  auto next = std::make_shared<TFID_2D>(FState.dwellTime, FState.acqLength);
  next->SetacqPhase(static_cast<float>(parseNumber(control(TControlId::AcqPhaseEdit).text).value_or(0)));
  // The carrier the saved set records as sf1, so that "Get current FID"
  // hands on the ppm scale with the points.
  next->Setsf1(static_cast<float>(parseNumber(FState.carrierFrequencyText).value_or(0)));
  next->saveMode = control(TControlId::saveTextDataCheckBox).checked ? TsaveMode::smBoth : TsaveMode::smBinary;
  next->repeatScan = control(TControlId::RepeatScanCheckBox).checked;
  // The set knows its array, so that "Get current FID" hands it on.
  if (FState.arrayEnabled) next->array = arrayOfVariables(vars, FState.NST);
  FPlot.replaceData(std::move(next));
  FPlot.takeControls();
  FPlot.resetRangeBars();
  FState.dataAcquired = true;

  pause(kRunStartSettleMs);
  then([this, run] {
    if (run == FRunSerial) startFirstAcquisition();
  });
}

void TRunControl::startFirstAcquisition() {
  FState.running = true;
  FState.stopRequested = false;
  FShared.runActive = true;
  setCaption(TControlId::runStopButton, "Stop");
  setEnabled(TControlId::dataSaveButton, true);
  setEnabled(TControlId::RepeatScanCheckBox, false);
  // Spin noise chooses the transfer step the receiver was configured with
  // at the start and how each transfer is added up: it waits for the end.
  setEnabled(TControlId::spinNoiseCheckBox, false);
  setEnabled(TControlId::automaticDataSaveCheckBox, false);
  if (control(TControlId::automaticDataSaveCheckBox).checked) setEnabled(TControlId::pathButton, false);
  setEnabled(TControlId::enableArrayCheckBox, false);
  setEnabled(TControlId::variableComboBox, false);
  setEnabled(TControlId::variableGroup, false);
  if (!control(TControlId::RepeatScanCheckBox).checked) {
    setReadOnly(TControlId::AcqPhaseEdit, true);
    setEnabled(TControlId::AcqPhaseUpDown, false);
  }
  startAcquisition();
}

void TRunControl::startAcquisition() {
  if (FLink.usbOpen()) {
    FState.running = true;
    FState.stopRequested = false;
    setCaption(TControlId::runStopButton, "Stop");
    setEnabled(TControlId::VariableEdit, false);
    setEnabled(TControlId::VariableListView, false);
    joinReceiveThread();
    discardReceiverGarbage();
  }
  then([this, run = FRunSerial] {
    if (run == FRunSerial) sendStart();
  });
}

void TRunControl::sendStart() {
  if (FLink.usbOpen()) {
    // What the programmer said before the start is of no interest; a
    // channel that keeps talking is not waited for.
    for (int pass = 0; pass < 16 && !readWaiting(FLink.driver(), FLink.ppgHandle()).empty(); ++pass) {
    }
    setLastLine(TPaneId::TerminalMemo, lastLine(TPaneId::TerminalMemo) + "G");
    setEnabled(TControlId::filterGroup, false);
    setEnabled(TControlId::dataTransferOptionGroup, false);
    setEnabled(TControlId::transferButton, false);
    setEnabled(TControlId::timeUnitBox, false);
    setEnabled(TControlId::VariableEdit, false);
    FNA = FState.nOfAccumulations;
    FTransferWithoutData = false;
    FSTEP = FState.scansPerTransfer > 0 ? FState.scansPerTransfer : 1;
    // A transfer follows after at most FSTEP passes of the accumulation loop
    // (the first also after what runs before it); a quarter more and the
    // stalled-transfer time on top cover the host's and the bridge's delays.
    double onceUs = 0, scanUs = 0;
    FTransferExpectedMs = 0;
    FFirstByteLimitMs = 0;
    if (FState.ppg->expectedDurations(onceUs, scanUs)) {
      FTransferExpectedMs = (onceUs + scanUs * FSTEP) / 1000;
      FFirstByteLimitMs = static_cast<std::int64_t>(std::ceil(FTransferExpectedMs * 1.25)) + kTransferTimeoutMs;
    }
    setText(TControlId::acqCountEdit, "0 scans");

    // Every acquisition appends its NST FIDs, so an arrayed run builds one
    // data set of NST × array length FIDs.
    TFID_2D& acq = *FState.acqData;
    for (std::uint16_t k = 0; k < FState.NST; ++k) {
      acq.add();
      acq.FID(acq.length_2D() - 1).SetDW(acq.dw());
    }
    const double phi = acq.acqPhase() * kPiAsWritten / 180;
    FCos = std::cos(phi);
    FSin = std::sin(phi);
    FScale = filterOn() ? kFilterScaleCorrection : 1.0;
    FRepeatScan = control(TControlId::RepeatScanCheckBox).checked;
    FShared.fftRepeatScan = control(TControlId::fft_RepeatScanCheckBox).checked;
    FSpinNoise = control(TControlId::spinNoiseCheckBox).checked;

    // The receive thread is in place before the instruments start: a short
    // sequence can end, and its end mark reach the terminal reader, before
    // this thread has gone on from the start commands; the reader must then
    // find this acquisition's thread to let it take the data.
    const std::uint64_t acquisition = ++FAcquisition;
    TReceiveFIDThread::TSettings settings;
    settings.handle = FLink.rcvrHandle();
    settings.al = FState.acqLength;
    settings.na = FState.nOfAccumulations;
    settings.step = FSTEP;
    settings.NST = FState.NST;
    settings.scansPerSequence = FState.scansPerSequence;
    settings.firstByteTimeoutMs = FFirstByteLimitMs;
    TReceiveFIDThread::THooks hooks;
    auto alive = FShared.alive;
    hooks.transfer = [this, alive, acquisition](const TReceivedTransfer& t) {
      if (*alive) takeTransfer(acquisition, t);
    };
    hooks.garbage = [this, alive](std::uint32_t waiting, std::uint32_t read) {
      if (*alive)
        logInfo("Garbage data in the buffer discarded (" + std::to_string(waiting) + "/" + std::to_string(read) + ").");
    };
    hooks.deviceLost = guarded([this, handle = settings.handle] { deviceLost(handle); });
    hooks.writeFailed = [this, alive, handle = settings.handle](TFTStatus status) {
      if (*alive && handle == FLink.rcvrHandle()) linkWriteFailed(handle, status);
    };
    auto thread = std::make_shared<TReceiveFIDThread>(FLink.driver(), FDispatcher, FClock, settings, std::move(hooks),
                                                      &FState.dataSaving);
    {
      std::lock_guard<std::mutex> lock(FReceiveMutex);
      FReceiveThread = std::move(thread);
    }
    // A start that either instrument missed has ended the run already.
    if (!writeToLink(FLink.ppgHandle(), "G\r") || !writeToLink(FLink.rcvrHandle(), "G\r")) return;
  }
  if (!(FState.arrayEnabled && FState.arrayStep > 1)) {
    noteTime();
    FView.showPage(TPageId::informationPage);
    logInfo("");
    logInfo("Sequence started at " + logTimeText(FState.timeStamp) + ".");
    // Simulated data must never pass for measured ones.
    if (FLink.driver().simulated()) logInfo("Virtual spectrometer: the instruments and their data are simulated.");
  }
}

void TRunControl::takeTransfer(std::uint64_t acquisition, const TReceivedTransfer& t) {
  // A transfer of an acquisition that has been stopped and replaced
  // belongs to nobody.
  if (acquisition != FAcquisition) return;
  TFID_2D& acq = *FState.acqData;
  const std::uint32_t n = acq.length_2D();
  if (n < FState.NST || acq.al() < t.points) return;
  const std::uint32_t index = n - FState.NST + t.cst;
  TFID& target = acq.FID(index);
  TFID& last = acq.FID(n - 1);
  const std::uint32_t total = FState.scansPerSequence * FNA;
  const std::uint32_t scans = std::min(t.FCA + FSTEP, total);

  if (FRepeatScan) {
    const double phi = acq.acqPhase() * kPiAsWritten / 180;
    FCos = std::cos(phi);
    FSin = std::sin(phi);
  }
  if (FSpinNoise) {
    TFID scan(t.points);
    decodeTransferMagnitude(t.bytes.data(), t.points, FScale,
                            {scan.real.sig.data(), scan.imag.sig.data(), scan.abs.sig.data()});
    for (std::uint32_t i = 0; i < t.points; ++i) {
      last.real.sig[i] += scan.abs.sig[i];
      last.imag.sig[i] = 0;
      last.abs.sig[i] += scan.abs.sig[i];
    }
  } else if (FShared.fftRepeatScan) {
    TFID scan(acq.al());
    accumulateTransfer(t.bytes.data(), t.points, FScale, FCos, FSin, FRepeatScan,
                       {target.real.sig.data(), target.imag.sig.data(), target.abs.sig.data()}, scan.real.sig.data(),
                       scan.imag.sig.data());
    scan.updateAbs();
    scan.FFT();
    last.domain = TDomain::dmFrequency;
    const std::uint32_t points = std::min(acq.al(), scan.AL());
    std::copy_n(scan.real.sig.begin(), points, last.real.sig.begin());
    std::copy_n(scan.imag.sig.begin(), points, last.imag.sig.begin());
    std::copy_n(scan.abs.sig.begin(), points, last.abs.sig.begin());
  } else {
    accumulateTransfer(t.bytes.data(), t.points, FScale, FCos, FSin, FRepeatScan,
                       {target.real.sig.data(), target.imag.sig.data(), target.abs.sig.data()});
    last.domain = TDomain::dmTime;
  }
  // The FID the transfer went to carries the scans it holds, never more
  // than were asked for.
  target.actualNA = static_cast<std::int32_t>(scans);
  setText(TControlId::acqCountEdit, FRepeatScan ? "Repeat scan" : scanCounterText(scans, t.cst));
  FPlot.requestRedraw(index);
  // The points that did not come keep their old values: the user must know
  // that these data are short.
  if (t.neverStarted) FTransferWithoutData = true;
  if (t.neverStarted)
    logInfo("The receiver sent no data for scan " + std::to_string(scans) + " within " +
            formatNumber(static_cast<double>(FFirstByteLimitMs) / 1000) + " s (the sequence needs about " +
            formatNumber(std::round(FTransferExpectedMs) / 1000) + " s per transfer); the transfer was counted without data.");
  else if (t.timedOut)
    logInfo("The transfer of scan " + std::to_string(scans) + " was incomplete (" + std::to_string(t.points) + " of " +
            std::to_string(acq.al()) + " points received).");
}

void TRunControl::applyFirstArrayValues() {
  TVariables& vars = FState.ppg->Variables;
  for (int idx : vars.arrayedVariableIndex) {
    TVariable& v = *vars.Variable[static_cast<std::size_t>(idx)];
    if (!v.ArrayedValues.empty()) FVariables.setValue(idx, TUnitOfTime::microSeconds, v.ArrayedValues[0]);
  }
  FState.arrayStep = 1;
  pause(kArrayStepSettleMs);
}

void TRunControl::enableAfterRun() {
  for (TControlId id : {TControlId::timeUnitBox, TControlId::VariableEdit, TControlId::VariableListView,
                        TControlId::filterGroup, TControlId::dataTransferOptionGroup, TControlId::AcqPhaseUpDown,
                        TControlId::RepeatScanCheckBox, TControlId::spinNoiseCheckBox,
                        TControlId::automaticDataSaveCheckBox, TControlId::pathButton,
                        TControlId::enableArrayCheckBox, TControlId::variableComboBox, TControlId::variableGroup})
    setEnabled(id, true);
  setReadOnly(TControlId::AcqPhaseEdit, false);
}

void TRunControl::endOfSequence() {
  // A mark that arrives after the run was stopped has nothing to end.
  if (!FShared.runActive || FStopping) return;
  setEnabled(TControlId::runStopButton, false);
  const std::uint64_t run = FRunSerial;
  {
    // The reader has waited for the receive thread to finish; one still at
    // work takes what the receiver has sent (the sequence is over, so that
    // is soon done), and its end is waited for in steps, not in a join.
    std::lock_guard<std::mutex> lock(FReceiveMutex);
    if (FReceiveThread && !FReceiveThread->finished()) FReceiveThread->requestFinish();
  }
  joinReceiveThreadSteps();
  then([this, run] {
    if (run == FRunSerial) afterSequence();
  });
}

// A sequence that ended by itself should have brought every scan it was
// run for; one that brought fewer (no acquisition gate, fewer acquisitions
// per pass than the receiver counts on) says so, or its data would pass
// for a whole measurement.
void TRunControl::checkScansReceived() {
  if (FState.stopRequested || FRepeatScan || !FState.acqData) return;
  const TFID_2D& acq = *FState.acqData;
  const std::uint32_t n = acq.length_2D();
  if (n < FState.NST) return;
  std::int64_t held = std::numeric_limits<std::int64_t>::max();
  for (std::uint32_t k = n - FState.NST; k < n; ++k) held = std::min<std::int64_t>(held, acq.FID(k).actualNA);
  const std::int64_t expected = static_cast<std::int64_t>(FState.scansPerSequence) * FNA;
  const std::string where = FState.arrayEnabled ? " at array position " + std::to_string(FState.arrayStep) + "/" +
                                                      std::to_string(FState.ppg->Variables.arrayLength())
                                                : "";
  if (held < expected)
    logInfo("Only " + std::to_string(std::max<std::int64_t>(held, 0)) + " of " + std::to_string(expected) +
            " scans were received" + where + ".");
  if ((held < expected || FTransferWithoutData) && !FRunShort) {
    FRunShort = true;
    ++FShortRuns;
  }
}

void TRunControl::afterSequence() {
  const std::uint64_t run = FRunSerial;
  TVariables& vars = FState.ppg->Variables;
  const int length = vars.arrayLength();
  checkScansReceived();
  if (FState.arrayEnabled && FState.arrayStep < length && !FState.stopRequested) {
    ++FState.arrayStep;
    // The values go out one variable after the other; the next position
    // starts when all lines are sent and the programmer has settled.
    for (int idx : vars.arrayedVariableIndex) {
      TVariable& v = *vars.Variable[static_cast<std::size_t>(idx)];
      FVariables.setValue(idx, TUnitOfTime::microSeconds, v.ArrayedValues[static_cast<std::size_t>(FState.arrayStep - 1)]);
    }
    pause(kArrayStepSettleMs);
    then([this, run, length] {
      // A stop meanwhile ends the run itself.
      if (run != FRunSerial) return;
      const std::string position = std::to_string(FState.arrayStep) + "/" + std::to_string(length);
      setText(TControlId::arrayCountEdit, "Array(" + arrayNames() + ") " + position);
      noteTime();
      FView.showPage(TPageId::informationPage);
      logInfo("Array (" + position + ") started at " + logTimeText(FState.timeStamp) + ".");
      startAcquisition();
      setEnabled(TControlId::runStopButton, true);
    });
    return;
  }
  if (FState.arrayEnabled) applyFirstArrayValues();
  then([this, run] {
    if (run != FRunSerial) return;
    enableAfterRun();
    noteTime();
    FView.showPage(TPageId::informationPage);
    logInfo("Sequence FINISHED at " + logTimeText(FState.timeStamp) + ".");
    // A queued job is always saved: nobody is there to press Save before
    // the next job's run replaces its data.
    const bool save = control(TControlId::automaticDataSaveCheckBox).checked || FState.jobRunning;
    if (!FState.stopRequested && save && saveExperiment) {
      saveExperiment();
    } else if (!runsAreSaved) {
      releaseDataFolder();
    }
    FState.running = false;
    FShared.runActive = false;
    setCaption(TControlId::runStopButton, "Run");
    if (FState.jobRunning && jobFinished) jobFinished();
    setEnabled(TControlId::runStopButton, true);
    runEnded();
  });
}

void TRunControl::stopRun() {
  // A second Stop while the first one settles changes nothing.
  if (FStopping) return;
  FStopping = true;
  ++FRunSerial;
  if (FLink.usbOpen()) {
    setLastLine(TPaneId::TerminalMemo, lastLine(TPaneId::TerminalMemo) + "I");
    writeToLink(FLink.ppgHandle(), "I\r");
  }
  FState.running = false;
  FState.stopRequested = true;
  setCaption(TControlId::runStopButton, "Run");
  if (FState.jobRunning && stopJob) stopJob();
  setEnabled(TControlId::timeUnitBox, true);
  setEnabled(TControlId::VariableEdit, true);
  setEnabled(TControlId::VariableListView, true);
  {
    std::lock_guard<std::mutex> lock(FReceiveMutex);
    if (FReceiveThread) FReceiveThread->requestStop();
  }
  pause(kStopSettleMs);
  joinReceiveThreadSteps();
  then([this] {
    if (FState.arrayEnabled && FLink.usbOpen()) applyFirstArrayValues();
    FState.arrayStep = 1;
  });
  then([this] {
    enableAfterRun();
    FShared.runActive = false;
    FStopping = false;
    runEnded();
    setEnabled(TControlId::runStopButton, true);
    noteTime();
    FView.showPage(TPageId::informationPage);
    logInfo("Sequence aborted (" + control(TControlId::acqCountEdit).text + ") at " + logTimeText(FState.timeStamp) +
            ".");
    // The command line saves what a stopped run acquired; in the window
    // the operator decides with Save.
    if (!runsAreSaved) releaseDataFolder();
  });
}

void TRunControl::deviceLost(TFTHandle handle) {
  if (!FLink.usbOpen() || (handle != FLink.ppgHandle() && handle != FLink.rcvrHandle())) return;
  const bool wasRunning = FShared.runActive;
  FView.showMessage("The spectrometer does not answer any more: the USB connection has been closed.");
  FView.usbLinkStateChanged(false, "the spectrometer does not answer");
  if (wasRunning) {
    FState.running = false;
    FState.stopRequested = true;
    FShared.runActive = false;
    // The run's steps still queued have nothing to act on.
    ++FRunSerial;
  }
  if (wasRunning) runEnded();
  // Every call on a vanished device fails until both channels are closed;
  // closing them lets the user open the link again.
  FLink.closeUSBDevices();
  if (wasRunning) {
    // A queued run that can never finish ends the queue.
    if (FState.jobRunning && stopJob) stopJob();
    if (FState.arrayEnabled) {
      // The arrayed variables go back to their first values as after any
      // other end of a run; with the programmer gone they are set in the
      // compiled tables only, which the next TRANSFER sends whole.
      TVariables& vars = FState.ppg->Variables;
      for (int idx : vars.arrayedVariableIndex) {
        TVariable& v = *vars.Variable[static_cast<std::size_t>(idx)];
        if (v.ArrayedValues.empty()) continue;
        if (v.typeOfVar == TType::TimeVariable)
          FState.ppg->updateVariable(v.Name, v.ArrayedValues[0], TUnitOfTime::microSeconds);
        else
          FState.ppg->updateVariable(v.Name, v.ArrayedValues[0]);
      }
      FVariables.refreshList();
      FState.arrayStep = 1;
    }
    enableAfterRun();
    setCaption(TControlId::runStopButton, "Run");
    noteTime();
    FView.showPage(TPageId::informationPage);
    logInfo("Sequence aborted (" + control(TControlId::acqCountEdit).text + ") at " + logTimeText(FState.timeStamp) +
            ".");
  }
}

void TRunControl::whenIdle(std::function<void()> fn) {
  if (FShared.runActive) {
    FIdleWaiters.push_back(std::move(fn));
    return;
  }
  FSteps.then(std::move(fn));
}

void TRunControl::runEnded() {
  std::vector<std::function<void()>> waiting;
  waiting.swap(FIdleWaiters);
  for (auto& fn : waiting) FSteps.then(std::move(fn));
}

void TRunControl::installCompiledProgram(std::unique_ptr<TnmrPPG> ppg) {
  if (!ppg) return;
  FState.ppg = std::move(ppg);
  FState.ppgCompiled = FState.ppg->compiled && !FState.ppg->erra;
  FState.NST = 1;
  setItemIndex(TControlId::NSTComboBox, 0);
  setEnabled(TControlId::stepRadioButton2, true);
  clearProgramPages();
  // The last run's counters belong to the old program: back to none.
  setText(TControlId::acqCountEdit, "");
  setText(TControlId::arrayCountEdit, "");
  setVisible(TControlId::arrayCountEdit, false);
  if (!FState.ppgCompiled) return;
  // The magnet supply's current is edited like a variable of the program;
  // it goes to the GPIB instrument, not into the compiled tables.
  if (FState.useGPIB == 1 && !FState.ppg->Variables.defined(kMagnetCurrentName)) {
    TVariable& current = FState.ppg->Variables.add(kMagnetCurrentName, TType::ampVariable);
    current.Value = 0;
    // A current, not a percentage of the transmitter's amplitude: the supply
    // is the judge of what it can give (a sweep may well cross zero), so any
    // finite number goes, as the Apply of a single value always did.
    current.setLimits(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
  }
  setEnabled(TControlId::transferButton, true);
  const TVariable* al = FState.ppg->Variables.find("AL");
  const TVariable* dw = FState.ppg->Variables.find("DW");
  FState.acqLength = al ? static_cast<std::uint32_t>(roundHalfEven(al->Value)) : 0;
  FState.dwellTime = dw ? static_cast<float>(roundHalfEven(dw->Value)) : 0;
}

void TRunControl::clearProgramPages() {
  // The pulse programmer still holds the program of the last transfer, but
  // its variables and arrays went with the old compiler object: a row or an
  // array left on the pages would now name a variable of the new program
  // and patch the old one with its addresses. Run waits for the transfer.
  if (!FShared.runActive) setEnabled(TControlId::runStopButton, false);
  FVariables.clearList();
  setChecked(TControlId::fft_RepeatScanCheckBox, false);
  setEnabled(TControlId::fft_RepeatScanCheckBox, false);
  clearArrayPage();
  setChecked(TControlId::enableArrayCheckBox, false);
  FState.arrayDefined = false;
}

}  // namespace mirvale
