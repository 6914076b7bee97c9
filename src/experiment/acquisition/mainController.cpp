#include "experiment/acquisition/mainController.h"

#include <algorithm>
#include <limits>

#include "common/numberText.h"

namespace mirvale {

namespace {

const char* const kControlNames[] = {"compileButton",
                                     "transferButton",
                                     "runStopButton",
                                     "clearButton",
                                     "currentPPGLabel",
                                     "USBTxProgressBar",
                                     "VariableListView",
                                     "variableEditLabel",
                                     "VariableEdit",
                                     "timeUnitBox",
                                     "applyButton",
                                     "enableArrayCheckBox",
                                     "arrayGroup",
                                     "variableComboBox",
                                     "ArrayVariableListBox",
                                     "variableGroup",
                                     "arrayKindRadioGroup",
                                     "linearPanel",
                                     "randomPanel",
                                     "initialValueEdit",
                                     "incrementEdit",
                                     "arrayLengthEdit",
                                     "initialUnitBox",
                                     "incrementUnitBox",
                                     "randomArrayMemo",
                                     "arrayApplyButton",
                                     "randomArrayApplyButton",
                                     "arrayCountEdit",
                                     "acqCountEdit",
                                     "RepeatScanCheckBox",
                                     "fft_RepeatScanCheckBox",
                                     "spinNoiseCheckBox",
                                     "automaticDataSaveCheckBox",
                                     "createSubdirectoryCheckBox",
                                     "pathButton",
                                     "saveTextDataCheckBox",
                                     "dataSaveButton",
                                     "AcqPhaseEdit",
                                     "AcqPhaseUpDown",
                                     "filterGroup",
                                     "dataTransferOptionGroup",
                                     "stepRadioButton1",
                                     "stepRadioButton2",
                                     "stepComboBox",
                                     "nacqRadioButton1",
                                     "nacqRadioButton2",
                                     "nacqComboBox",
                                     "NSTComboBox",
                                     "receiverScaleCheckBox",
                                     "dataScaleCheckBox",
                                     "manualScaleCheckBox",
                                     "realCheckBox",
                                     "imagCheckBox",
                                     "absCheckBox",
                                     "polarPlotCheckBox",
                                     "plusButton",
                                     "minusButton",
                                     "vOffsetScrollBar",
                                     "iniTrackBar",
                                     "finTrackBar",
                                     "fixPlotRangeCheckBox"};
static_assert(sizeof kControlNames / sizeof kControlNames[0] == kControlCount);

}  // namespace

const char* controlName(TControlId id) { return kControlNames[static_cast<std::size_t>(id)]; }

TMainController::TMainController(TMainView& view, TUSBLink& link, TDispatcher& dispatcher, TClock& clock)
    : TAcquisitionContextOwner(link, dispatcher, clock, view),
      TAcquisitionService(FContext),
      FView(view),
      FPlot(FContext, view),
      FTerminals(FContext, view),
      FVariables(FContext, view, FTerminals),
      FOptions(FContext, view, FVariables, FPlot) {
  FPage.setView(nullptr);
  initialiseControls();
  FPage.setView(&FView);
  FShared.stopRunAfterWriteFailure = [this] { stopRun(); };
  FLink.onOpened = [this] { linkOpened(); };
  FLink.onClosing = [this] { linkClosing(); };
  if (FLink.usbOpen()) linkOpened();
  saveExperiment = [this] { (void)saveExperimentFolder(); };
}

TMainController::~TMainController() {
  *FShared.alive = false;
  FLink.onOpened = nullptr;
  FLink.onClosing = nullptr;
  std::shared_ptr<TReceiveFIDThread> receive;
  {
    std::lock_guard<std::mutex> lock(FReceiveMutex);
    receive = FReceiveThread;
  }
  if (receive) receive->requestStop();
  FShared.rxThread.reset();
  receive.reset();
  std::lock_guard<std::mutex> lock(FReceiveMutex);
  FReceiveThread.reset();
}

void TMainController::initialiseControls() {
  auto at = [&](TControlId id) -> TControl& { return FPage.edit(id); };
  const std::vector<std::string> units = {"n", "u", "m", "s"};
  at(TControlId::runStopButton).caption = "Run";
  at(TControlId::runStopButton).enabled = false;
  at(TControlId::transferButton).enabled = false;
  at(TControlId::applyButton).enabled = false;
  at(TControlId::variableEditLabel).caption = "Edit Variable";
  at(TControlId::timeUnitBox).items = units;
  at(TControlId::timeUnitBox).visible = false;
  at(TControlId::USBTxProgressBar).visible = false;
  at(TControlId::variableComboBox).text = "no array";
  at(TControlId::variableGroup).visible = false;
  at(TControlId::arrayKindRadioGroup).visible = false;
  at(TControlId::arrayKindRadioGroup).items = {"Linear array", "Random array"};
  at(TControlId::arrayKindRadioGroup).itemIndex = 0;
  at(TControlId::randomPanel).visible = false;
  at(TControlId::randomPanel).text =
      "Enter one value per line. For a time variable, give the number alone, in microseconds.";
  at(TControlId::arrayApplyButton).enabled = false;
  at(TControlId::initialUnitBox).items = units;
  at(TControlId::incrementUnitBox).items = units;
  at(TControlId::arrayCountEdit).visible = false;
  at(TControlId::fft_RepeatScanCheckBox).enabled = false;
  at(TControlId::AcqPhaseEdit).text = "0";
  at(TControlId::AcqPhaseUpDown).minValue = -360;
  at(TControlId::AcqPhaseUpDown).maxValue = 360;
  at(TControlId::stepRadioButton1).checked = true;
  at(TControlId::stepComboBox).enabled = false;
  at(TControlId::stepComboBox).items = {"1",  "2",   "3",   "4",   "5",   "8",   "10",  "15",  "20",  "30", "40",
                                        "50", "100", "150", "200", "250", "300", "350", "400", "450", "500"};
  at(TControlId::stepComboBox).text = "10";
  at(TControlId::nacqRadioButton1).checked = true;
  at(TControlId::nacqComboBox).enabled = false;
  for (int k = 2; k <= 32; ++k) at(TControlId::nacqComboBox).items.push_back(std::to_string(k));
  at(TControlId::nacqComboBox).text = "2";
  at(TControlId::NSTComboBox).items = {"Normal acquisition", "Hypercomplex acquisition"};
  for (int k = 3; k <= 16; ++k) at(TControlId::NSTComboBox).items.push_back(std::to_string(k));
  at(TControlId::NSTComboBox).itemIndex = 0;
  at(TControlId::receiverScaleCheckBox).checked = true;
  for (TControlId part : {TControlId::realCheckBox, TControlId::imagCheckBox, TControlId::absCheckBox})
    at(part).checked = true;
  at(TControlId::plusButton).enabled = false;
  at(TControlId::minusButton).enabled = false;
  at(TControlId::vOffsetScrollBar).maxValue = 1000;
  at(TControlId::vOffsetScrollBar).position = 500;
  FPage.editPane(TPaneId::RCVRTerminalMemo) = {"[RCVR]>"};
  FPage.editPane(TPaneId::TerminalMemo) = {""};
  FState.acqView.receiverScale = true;
  FState.acqView.autoscale = false;
  FState.acqView.amplitudeAxis = true;
  FState.acqView.setStyle(FState.acqStyle);
  FState.acqView.showAll(FState.acqData->al());
}

// ---------------------------------------------------------------- link

void TMainController::linkOpened() {
  TUSBRxThread::THooks hooks;
  auto alive = FShared.alive;
  hooks.showText = [this, alive](const std::string& text) {
    if (*alive) FTerminals.showPPGText(text);
  };
  hooks.endMark = [this] {
    std::lock_guard<std::mutex> lock(FReceiveMutex);
    if (FReceiveThread) FReceiveThread->requestFinish();
  };
  hooks.receiverFinished = [this] {
    std::lock_guard<std::mutex> lock(FReceiveMutex);
    return !FReceiveThread || FReceiveThread->finished();
  };
  hooks.endOfSequence = guarded([this] { endOfSequence(); });
  hooks.deviceLost = guarded([this, handle = FLink.ppgHandle()] { deviceLost(handle); });
  FShared.rxThread = std::make_unique<TUSBRxThread>(FLink.driver(), FLink.ppgHandle(), FDispatcher, FClock, FState.running,
                                             std::move(hooks));
}

void TMainController::linkClosing() {
  // The channels are about to go: neither reader may touch them afterwards.
  FShared.rxThread.reset();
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

void TMainController::deviceLost(TFTHandle handle) {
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

void TMainController::whenIdle(std::function<void()> fn) {
  if (FShared.runActive) {
    FIdleWaiters.push_back(std::move(fn));
    return;
  }
  FSteps.then(std::move(fn));
}

void TMainController::runEnded() {
  std::vector<std::function<void()>> waiting;
  waiting.swap(FIdleWaiters);
  for (auto& fn : waiting) FSteps.then(std::move(fn));
}

// ------------------------------------------------------------- compile

void TMainController::installCompiledProgram(std::unique_ptr<TnmrPPG> ppg) {
  if (!ppg) return;
  FState.ppg = std::move(ppg);
  FState.ppgCompiled = FState.ppg->compiled && !FState.ppg->erra;
  FState.NST = 1;
  setItemIndex(TControlId::NSTComboBox, 0);
  setEnabled(TControlId::stepRadioButton2, true);
  clearProgramPages();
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

void TMainController::clearProgramPages() {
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
