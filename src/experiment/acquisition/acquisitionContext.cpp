/*
 * Writes to the instruments go through here, and the result is kept in one shared flag, so that an
 * outage is reported once and not with each failed write. The two writers differ only in the call
 * that sends the bytes, and both hand a failure to linkWriteFailed. The automatic filter cutoff is
 * also worked out here, from the compiled program's DW.
 */
#include "experiment/acquisition/acquisitionContext.h"

#include "link/usbDriver.h"

namespace mirvale {

std::string logTimeText(const TDateTime& t) {
  return std::to_string(t.year) + "/" + std::to_string(t.month) + "/" + std::to_string(t.day) + " " +
         std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
}

bool TAcquisitionService::writeToLink(TFTHandle handle, std::string_view bytes) {
  const TFTStatus status = writeBytes(FLink.driver(), handle, bytes);
  // linkWriteFailed has to run before the flag is updated: it returns at once when
  // linkWriteFailing is already true, so the other order would swallow the message.
  if (status != ftOk) linkWriteFailed(handle, status);
  FShared.linkWriteFailing = status != ftOk;
  return status == ftOk;
}

bool TAcquisitionService::writeTypedToLink(TFTHandle handle, std::string_view text) {
  const TFTStatus status = writeTypedLine(FLink.driver(), handle, text);
  if (status != ftOk) linkWriteFailed(handle, status);
  FShared.linkWriteFailing = status != ftOk;
  return status == ftOk;
}

void TAcquisitionService::linkWriteFailed(TFTHandle handle, TFTStatus status) {
  if (FShared.linkWriteFailing) return;
  FShared.linkWriteFailing = true;
  const std::string why =
      std::string("Failed to write to ") + (handle == FLink.rcvrHandle() ? "USB B" : "USB A") + ftErrorText(status);
  FShared.messages.showMessage(why);
  if (!FShared.runActive && !FState.running) return;
  // An instrument that did not hear a command cannot be trusted to run the
  // sequence as shown: the run ends here, its data stay.
  logInfo(why);
  if (FShared.stopRunAfterWriteFailure) FShared.stopRunAfterWriteFailure();
}

void TAcquisitionService::recomputeAutomaticCutoff() {
  if (!FState.ppgCompiled || FState.manualCutoff) return;
  const TVariable* dw = FState.ppg->Variables.find("DW");
  if (!dw) return;
  if (auto setting = automaticCutoffSetting(dw->Value)) FState.digitalFilter.setCutOff(setting->cutOff);
  if (FShared.filterChanged) FShared.filterChanged();
}

}  // namespace mirvale
