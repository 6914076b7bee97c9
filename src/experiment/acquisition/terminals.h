// The two instrument terminals and the line transfer. The pulse
// programmer takes lines one at a time (a program, a patched value, a
// typed command) and its terminal pane shows what it says; the receiver
// takes typed commands and its settings (AL, NA, DW, ST, AF, CO), each
// answered in its pane. Every write waits in the main thread's steps
// behind the ones queued before it, so a typed line never cuts into a
// transfer.
#pragma once

#include <string>
#include <vector>

#include "experiment/acquisition/acquisitionContext.h"

namespace mirvale {

// What the terminals tell the window besides their panes.
class TInstrumentTerminalView {
 public:
  virtual ~TInstrumentTerminalView() = default;
  // A message box with one OK button.
  virtual void showMessage(const std::string& text) = 0;
  // The pulse programmer's terminal page is brought to the front.
  virtual void showPage(TPageId page) = 0;
};

class TInstrumentTerminals : private TAcquisitionService {
 public:
  TInstrumentTerminals(TAcquisitionContext& shared, TInstrumentTerminalView& view);

  // --- pulse programmer
  // Writes the lines to the pulse programmer with the transfer's controls
  // disabled and the terminal reader quiet (mode 0).
  void sendLinesToPPG(int mode, const std::vector<std::string>& lines);
  // A key typed into the pulse programmer's terminal; Enter sends the
  // line (a "G" is refused: runs start with Run).
  void typeToPPG(char key);
  // Empties the terminal and sends a lone CR.
  void clearPPG();
  void askPPGBuildNumber();
  void askPPGClockFrequency();
  // What the terminal reader received from the pulse programmer.
  void showPPGText(const std::string& text);

  // --- receiver
  // Sends a command and shows its answer once the receiver's time is up.
  void sendReceiverCommand(const std::string& text);
  // The receiver's settings from the compiled program and the options.
  void setReceiverAL();
  void setReceiverNA();
  void setReceiverDW();
  void setReceiverST();
  void setReceiverAF();
  void setReceiverCO();
  void configureReceiver();
  // A key typed into the receiver's terminal; Enter sends the command (a
  // "G" is refused: runs start with Run).
  void typeToReceiver(char key);

 private:
  void receiverKey(char key);

  TInstrumentTerminalView& FView;
  // Line transfers queued and not yet finished.
  int FTransfersPending = 0;
};

}  // namespace mirvale
