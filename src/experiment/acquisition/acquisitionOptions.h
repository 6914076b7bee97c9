// The options that shape an acquisition: the scans the receiver sums
// between two transfers, the scans of one sequence run, repeat scan with
// its per-scan FFT, spin noise, the acquisition mode (FIDs per scan set,
// NST) and the acquisition phase. The window's options page and the
// command line set them by what they mean; the page's controls show the
// values in force, which the receiver's settings and the run read.
#pragma once

#include <string>

#include "experiment/acquisition/acquisitionContext.h"
#include "experiment/acquisition/acquisitionPlot.h"
#include "experiment/acquisition/variableEditor.h"

namespace mirvale {

// What the options tell the window besides their controls.
class TAcquisitionOptionsView {
 public:
  virtual ~TAcquisitionOptionsView() = default;
  // A message box with one OK button ("Acq Phase: Invalid number.").
  virtual void showMessage(const std::string& text) = 0;
};

class TAcquisitionOptions : private TAcquisitionService {
 public:
  TAcquisitionOptions(TAcquisitionContext& shared, TAcquisitionOptionsView& view, TVariableEditor& variables,
                      TAcquisitionPlot& plot);

  // By what they mean: the scans the receiver sums between two transfers
  // (1: every scan; a step is not taken while NST > 1; at most 500), the
  // scans of one sequence run, and the acquisition mode NST (FIDs per
  // scan set, from 1).
  void setScansPerTransfer(int scans);
  void setScansPerSequence(int scans);
  void setAcquisitionMode(int nst);
  // The transfer choices: every scan, or every step of the scans shown.
  void transferEveryScan();
  void transferEveryStepOfScans();
  // A key typed at the end of the step box: only digits, Backspace and
  // Enter (the text becomes its number, 1 for empty or 0).
  void typeTransferStepKey(char key);
  // The same keys for a box that edits itself where its caret is: true
  // when the box should take the key; Enter is carried out here.
  bool transferStepTakesKey(char key);
  // The sequence choices: one scan, or the scans shown.
  void runOneScanPerSequence();
  void runScansPerSequenceShown();
  // The check boxes' new state is given.
  void setRepeatScan(bool checked);
  void setRepeatScanFFT(bool checked);
  void setSpinNoise(bool checked);
  // The acquisition mode's list entry (0: normal, 1: hypercomplex, …).
  void chooseAcquisitionMode(int itemIndex);
  void typeAcqPhaseKey(char key);
  // For a field that edits itself: true when it should take the key
  // (digits, ".", Backspace, while data exist); Enter applies the phase,
  // and without data any key sets the field back to "0".
  bool acqPhaseTakesKey(char key);
  // The up-down control stepped up (true) or down by 10 degrees.
  void stepAcqPhase(bool up);
  // Plain edits of option fields, as a user types them.
  void editTransferStepText(const std::string& text);
  void editScansPerSequenceText(const std::string& text);
  void editAcqPhaseText(const std::string& text);

 private:
  TAcquisitionOptionsView& FView;
  TVariableEditor& FVariables;
  TAcquisitionPlot& FPlot;
};

}  // namespace mirvale
