// The receiver: its configuration commands and its terminal.
#include "common/numberText.h"
#include "experiment/acquisition/terminals.h"
#include "link/receiverCommands.h"

namespace mirvale {

namespace {

const std::string kReceiverPrompt = "[RCVR]>";

}  // namespace

void TInstrumentTerminals::sendReceiverCommand(const std::string& text) {
  then([this, text] {
    setLastLine(TPaneId::RCVRTerminalMemo, kReceiverPrompt + text);
    if (FLink.usbOpen()) writeTypedToLink(FLink.rcvrHandle(), toUpperAscii(text));
  });
  // The answer is what has come when the receiver's time is up.
  if (FLink.usbOpen()) pause(kReceiverAnswerWaitMs);
  then([this] {
    std::string answer;
    if (FLink.usbOpen()) answer = readReceiverAnswer(FLink.driver(), FLink.rcvrHandle());
    if (!answer.empty()) addLine(TPaneId::RCVRTerminalMemo, answer);
    addLine(TPaneId::RCVRTerminalMemo, kReceiverPrompt);
  });
}

void TInstrumentTerminals::setReceiverAL() {
  const TVariable* al = FState.ppg->Variables.find("AL");
  FState.acqLength = al ? static_cast<std::uint32_t>(roundHalfEven(al->Value)) : FState.acqLength;
  sendReceiverCommand(setALCommand(FState.acqLength));
}

void TInstrumentTerminals::setReceiverNA() {
  const TVariable* na = FState.ppg->Variables.find("NA");
  FState.nOfAccumulations = na ? static_cast<std::uint32_t>(roundHalfEven(na->Value)) : FState.nOfAccumulations;
  FState.scansPerSequence = control(TControlId::nacqComboBox).enabled
                                ? static_cast<std::uint32_t>(comboNumber(TControlId::nacqComboBox, 1))
                                : 1;
  sendReceiverCommand(setNACommand(FState.NST * FState.nOfAccumulations * FState.scansPerSequence));
}

void TInstrumentTerminals::setReceiverDW() {
  const TVariable* dw = FState.ppg->Variables.find("DW");
  if (dw) FState.dwellTime = static_cast<float>(dw->Value);
  FState.dwellCount = dwellCountOf(FState.dwellTime);
  sendReceiverCommand(setDWCommand(FState.dwellCount));
}

void TInstrumentTerminals::setReceiverST() {
  // With more than one FID per scan set every scan is transferred, in
  // whatever order the settings were made: the receive thread takes each
  // transfer as the next FID of the set.
  FState.scansPerTransfer = control(TControlId::stepComboBox).enabled && FState.NST == 1
                                ? static_cast<std::uint32_t>(comboNumber(TControlId::stepComboBox, 1))
                                : 1;
  sendReceiverCommand(setSTCommand(FState.scansPerTransfer));
}

void TInstrumentTerminals::setReceiverAF() { sendReceiverCommand(setAFCommand(filterOn())); }

void TInstrumentTerminals::setReceiverCO() {
  if (filterOn()) sendReceiverCommand(setCOCommand(FState.digitalFilter.HexCoeffArray()));
}

void TInstrumentTerminals::configureReceiver() {
  setReceiverAL();
  setReceiverNA();
  setReceiverDW();
  setReceiverST();
  setReceiverAF();
  setReceiverCO();
}

void TInstrumentTerminals::typeToReceiver(char key) {
  // A key typed while a command waits for its answer goes to the line
  // after that answer, as typed.
  then([this, key] { receiverKey(key); });
}

void TInstrumentTerminals::receiverKey(char key) {
  if (FState.running) return;
  const std::string last = lastLine(TPaneId::RCVRTerminalMemo);
  if (key == kEnterKey) {
    const std::string upper = toUpperAscii(last);
    const std::string rest =
        upper.size() > kReceiverPrompt.size() ? trimBlanks(upper.substr(kReceiverPrompt.size())) : "";
    if (rest == "G") {
      setLastLine(TPaneId::RCVRTerminalMemo, kReceiverPrompt);
      FView.showMessage("Please click the RUN button to start acquisition.");
      return;
    }
    sendReceiverCommand(rest);
    return;
  }
  if (key == kBackspaceKey) {
    if (last.size() > kReceiverPrompt.size()) setLastLine(TPaneId::RCVRTerminalMemo, last.substr(0, last.size() - 1));
    return;
  }
  setLastLine(TPaneId::RCVRTerminalMemo, last + key);
}

}  // namespace mirvale
