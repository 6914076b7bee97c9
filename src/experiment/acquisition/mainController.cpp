/*
 * Builds the acquisition page group and ties its services to the USB link. The constructor fills
 * in the controls' first state, then gives the link its open and close hooks and the run its
 * callbacks into the experiment files. Opening the link creates a reader for the pulse programmer,
 * whose hooks lead to the terminal and run services; closing destroys that reader before the run
 * lets go of the link. The services share one context, so the state set here is what their later
 * commands read.
 */
#include "experiment/acquisition/mainController.h"

#include <algorithm>
#include <limits>

#include "common/numberText.h"

namespace mirvale {

namespace {

// The order must follow TControlId, because controlName uses the id's number as the index.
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
// Catches a name missing or left over, but not two names swapped, which would still compile.
static_assert(sizeof kControlNames / sizeof kControlNames[0] == kControlCount);

}  // namespace

const char* controlName(TControlId id) { return kControlNames[static_cast<std::size_t>(id)]; }

// Members are built in the order the header declares them, and each service takes references only
// to those before it: FOptions needs FVariables and FPlot, and FExperimentFiles needs FRun and
// FOptions. Reordering the declarations would pass on objects not yet built.
TMainController::TMainController(TMainView& view, TUSBLink& link, TDispatcher& dispatcher, TClock& clock)
    : TAcquisitionContextOwner(link, dispatcher, clock, view),
      TAcquisitionService(FContext),
      FView(view),
      FPlot(FContext, view),
      FTerminals(FContext, view),
      FVariables(FContext, view, FTerminals),
      FOptions(FContext, view, FVariables, FPlot),
      FRun(FContext, view, FTerminals, FVariables, FPlot),
      FExperimentFiles(FContext, view, FRun, FOptions) {
  // The view is detached while the first state is written and attached again before a hook can
  // run.
  FPage.setView(nullptr);
  initialiseControls();
  FPage.setView(&FView);
  // The terminals are built without a reference to the run, so the shared context carries this way
  // to stop it.
  FShared.stopRunAfterWriteFailure = [this] { FRun.stopRun(); };
  FLink.onOpened = [this] { linkOpened(); };
  FLink.onClosing = [this] { linkClosing(); };
  // A link opened before the hooks were set will not announce itself again, so its reader is
  // started here.
  if (FLink.usbOpen()) linkOpened();
  // The run is built before the experiment files and cannot hold a reference to them, hence the
  // callback. The result of the save is dropped here.
  FRun.saveExperiment = [this] { (void)FExperimentFiles.saveExperimentFolder(); };
  // Rehearses an experiment file: captures the record and forms its text, then drops both. The
  // first failing step gives its message; an empty string means no problem was found.
  FRun.experimentFileProblem = [this] {
    TExperimentRecord record;
    std::string text;
    if (auto s = FExperimentFiles.captureExperiment(record); !s) return s.message;
    if (auto s = experimentFileText(record, text); !s) return s.message;
    return std::string();
  };
}

TMainController::~TMainController() {
  *FShared.alive = false;
  // The link is not owned and may live on, while its hooks capture this controller.
  FLink.onOpened = nullptr;
  FLink.onClosing = nullptr;
}

void TMainController::initialiseControls() {
  auto at = [&](TControlId id) -> TControl& { return FPage.edit(id); };
  // The three unit boxes share one list, so an index means the same unit in each.
  const std::vector<std::string> units = {"n", "u", "m", "s"};
  at(TControlId::runStopButton).caption = "Run";
  // The last step of sendLinesToPPG enables this button, but not the transfer button.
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
  // Index 0 is the linear array, so the random panel starts hidden to match.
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
  // Shown but not used while the box is disabled: setReceiverST then takes 1 scan per transfer,
  // not 10.
  at(TControlId::stepComboBox).text = "10";
  at(TControlId::nacqRadioButton1).checked = true;
  at(TControlId::nacqComboBox).enabled = false;
  // The list starts at 2 because setReceiverNA takes 1 when the box is disabled. With NST 1 and NA
  // 8 it sends 8; with the box enabled at 2 it sends 16.
  for (int k = 2; k <= 32; ++k) at(TControlId::nacqComboBox).items.push_back(std::to_string(k));
  at(TControlId::nacqComboBox).text = "2";
  at(TControlId::NSTComboBox).items = {"Normal acquisition", "Hypercomplex acquisition"};
  // From index 2 on, the text is the index plus one: index 2 reads "3" and index 15 reads "16".
  for (int k = 3; k <= 16; ++k) at(TControlId::NSTComboBox).items.push_back(std::to_string(k));
  at(TControlId::NSTComboBox).itemIndex = 0;
  at(TControlId::receiverScaleCheckBox).checked = true;
  for (TControlId part : {TControlId::realCheckBox, TControlId::imagCheckBox, TControlId::absCheckBox})
    at(part).checked = true;
  at(TControlId::plusButton).enabled = false;
  at(TControlId::minusButton).enabled = false;
  at(TControlId::vOffsetScrollBar).maxValue = 1000;
  at(TControlId::vOffsetScrollBar).position = 500;
  // Must equal kReceiverPrompt: receiverKey cuts that many characters, 7, off the last line to
  // find the typed text, and backspace stops there.
  FPage.editPane(TPaneId::RCVRTerminalMemo) = {"[RCVR]>"};
  // One empty line, since typed keys and the programmer's text are appended to the last line.
  FPage.editPane(TPaneId::TerminalMemo) = {""};
  // Set by hand to agree with receiverScaleCheckBox, checked above; no command runs here to carry
  // it over.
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
  // The hook holds its own copy of the pointer to the flag and tests it before using the
  // controller, because the destructor sets the flag to false.
  hooks.showText = [this, alive](const std::string& text) {
    if (*alive) FTerminals.showPPGText(text);
  };
  hooks.endMark = [this] { FRun.receiverEndMark(); };
  hooks.receiverFinished = [this] { return FRun.receiverFinished(); };
  hooks.endOfSequence = guarded([this] { FRun.endOfSequence(); });
  // The handle is taken now, so a late report still names the device this reader served, even if
  // the link has since been reopened.
  hooks.deviceLost = guarded([this, handle = FLink.ppgHandle()] { FRun.deviceLost(handle); });
  // The hooks are moved into the reader, so they must all be set before this.
  FShared.rxThread = std::make_unique<TUSBRxThread>(FLink.driver(), FLink.ppgHandle(), FDispatcher, FClock, FState.running,
                                             std::move(hooks));
}

// Afterwards rxThread is null until the next opening, which is why sendLinesToPPG tests it before
// setting Mode.
void TMainController::linkClosing() {
  // The channels are about to go: neither reader may touch them afterwards.
  FShared.rxThread.reset();
  FRun.linkClosing();
}

// ------------------------------------------------------------- compile

}  // namespace mirvale
