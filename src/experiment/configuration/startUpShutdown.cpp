// The main window's start-up and shutdown as controller steps; the window
// calls them around its event loop, the tests call them directly.
#include "experiment/configuration/configuration.h"
#include "experiment/acquisition/mainController.h"

namespace mirvale {

// Copies the stored settings into FState and then resets run, job, data and pane state, so nothing
// from before the call counts as running, acquired or compiled. The link is opened early because
// the later steps ask usbOpen() to decide whether anything is sent.
void TMainController::startUp(const TConfiguration& config) {
  FState.useGPIB = config.useGPIB;
  FState.dataFilePath = config.dataFilePath;
  // The base name is derived, not stored: a path ending in "/data/Untitled" gives "Untitled", and
  // one ending in a separator gives an empty name.
  FState.dataFileName = dataFileName(config.dataFilePath);
  FState.acqStyle = config.acqStyle;
  FState.procStyle = config.procStyle;
  FState.editorFileName.clear();

  // A link that is already open is kept. The state is then asked again, so the view gets the
  // outcome of this attempt; a failed one is reported and start-up goes on without the
  // spectrometer.
  if (!FLink.usbOpen()) FLink.openUSBDevices();
  FView.usbLinkStateChanged(FLink.usbOpen(), FLink.usbOpen() ? std::string() : "the spectrometer was not found");

  FState.ppg = std::make_unique<TnmrPPG>(FState.nOfChannels);
  FState.ppg->Variables.setNOfArray(0);
  FState.ppgCompiled = false;
  FState.digitalFilter = TDigitalFilter{};
  // The receiver's coefficient words are 10 bits wide.
  FState.digitalFilter.setBitLength(10);
  FView.showPage(TPageId::NMRPage);
  FView.showPage(TPageId::informationPage);
  FTerminals.clearPPG();

  FState.running = false;
  FShared.runActive = false;
  FRun.runEnded();
  setEnabled(TControlId::runStopButton, false);
  FState.arrayEnabled = false;
  FState.arrayStep = 1;
  FState.jobRunning = false;
  FState.dataSaving = false;
  setVisible(TControlId::timeUnitBox, false);
  FState.manualCutoff = false;

  auto empty = std::make_shared<TFID_2D>(1.0f, 1);
  FState.dataAcquired = false;
  FPlot.replaceData(std::move(empty));
  FState.NST = 1;
  setItemIndex(TControlId::NSTComboBox, 0);
  setEnabled(TControlId::stepRadioButton2, true);
  FState.scansPerSequence = 1;

  clearPane(TPaneId::RCVRTerminalMemo);
  addLine(TPaneId::RCVRTerminalMemo, "[RCVR]>");
  if (FLink.usbOpen()) FTerminals.sendLinesToPPG(0, {"i", "v"});
  // The line transfer enables Run again at its end; nothing is compiled yet.
  then([this] { setEnabled(TControlId::runStopButton, false); });

  // Both are needed: the setting at exactly 1 and a GPIB controller to call. The busy flag is
  // cleared before the controller starts.
  if (FState.useGPIB == 1 && FGPIB) {
    FState.gpibBusy = false;
    FGPIB->gpibStartUp();
  }
}

// With no confirmDiscard handler there is nothing to ask, so the answer is yes and the callback
// runs before this function returns.
void TMainController::confirmEditorDiscard(std::function<void(bool)> answered) {
  if (!programEditor.confirmDiscard) return answered(true);
  programEditor.confirmDiscard(guarded(std::move(answered)));
}

// config and nmrIni are captured by reference and may be used after this call has returned, so the
// caller must keep both alive until done reports an outcome.
void TMainController::shutDown(TConfiguration& config, TIniFile& nmrIni, std::function<void(TShutdown)> done) {
  // The editor's question comes first: until both are answered nothing has
  // been stopped or closed.
  confirmEditorDiscard([this, &config, &nmrIni, done](bool yes) {
    if (!yes) {
      if (done) done(TShutdown::cancelled);
      return;
    }
    shutDownAfterEditor(config, nmrIni, done);
  });
}

void TMainController::shutDownAfterEditor(TConfiguration& config, TIniFile& nmrIni,
                                          std::function<void(TShutdown)> done) {
  // A run is tested before the queue, so a run inside a job asks one question, not two.
  if (FState.running || FShared.runActive) {
    FView.ask("The pulse program is still running. Exit anyway?", guarded([this, done](bool yes) {
                if (!yes) {
                  if (done) done(TShutdown::cancelled);
                  return;
                }
                // This way out does not pass through exitNormally: the settings are not saved and
                // nmr.ini keeps its earlier contents.
                FRun.stopRun();
                FLink.closeUSBDevices();
                if (done) done(TShutdown::exitedDuringRun);
              }));
    return;
  }
  // Between two jobs no run is under way, but leaving ends the queue.
  if (FState.jobRunning) {
    FView.ask("The experiment queue is still running. Exit anyway?",
              guarded([this, &config, &nmrIni, done](bool yes) {
                if (!yes) {
                  if (done) done(TShutdown::cancelled);
                  return;
                }
                if (FRun.stopJob) FRun.stopJob();
                exitNormally(config, nmrIni, done);
              }));
    return;
  }
  exitNormally(config, nmrIni, done);
}

// Four members of config are refreshed from FState; the rest are saved as the caller left them.
void TMainController::exitNormally(TConfiguration& config, TIniFile& nmrIni, std::function<void(TShutdown)> done) {
  FLink.closeUSBDevices();
  config.useGPIB = FState.useGPIB;
  config.dataFilePath = FState.dataFilePath;
  config.acqStyle = FState.acqStyle;
  config.procStyle = FState.procStyle;
  std::string error;
  // A failed save is shown but does not hold up the exit: done still gets exited.
  if (!saveConfiguration(config, nmrIni, &error)) FView.showError(error);
  if (done) done(TShutdown::exited);
}

}  // namespace mirvale
