// The "Digital Filter" page: the receiver's FIR filter switched on and off,
// its cutoff set automatically from the dwell time or by hand on the track
// bar, the coefficient words on the "RCVR Com." page and the two response
// pictures. The filter itself is the main controller's (it is sent with
// every run); this page keeps its controls in step with it.
#pragma once

#include <string>

#include "common/pageControls.h"
#include "filter/digitalFilter.h"

namespace mirvale {

class TMainController;

enum class TFilterControlId : int {
  dfOnRadioButton,    // "On"
  dfOffRadioButton,   // "Off"
  cutoffGroup,        // "Cutoff frequency"
  responsePages,      // the impulse and frequency response pages
  autoRadioButton,    // "Automatic"
  manualRadioButton,  // "Manual"
  dfTrackBar1,        // the cutoff in thousandths, 5 … 500
  cutoffFreqLabel,    // "52.0 kHz"
  Memo1,              // "RCVR Com.": the coefficient words, in text
  count
};
const char* controlName(TFilterControlId id);

class TFilterView : public TPageView<TFilterControlId> {
 public:
  // The impulse response (FIRPaintBox) and the frequency responses
  // (ResponsePaintBox) should be repainted: the view draws the page's
  // filter() with its coeffPlot and responsePlot for its own size.
  virtual void redrawFilterPlots() = 0;
};

class TFilterPageController {
 public:
  // The main controller must outlive the page; it tells the page whenever
  // it changes the filter itself (a transfer, DW applied, an experiment
  // file loaded).
  TFilterPageController(TMainController& main, TFilterView& view);
  ~TFilterPageController();
  TFilterPageController(const TFilterPageController&) = delete;
  TFilterPageController& operator=(const TFilterPageController&) = delete;

  const TControl& control(TFilterControlId id) const { return FPage.control(id); }
  const TDigitalFilter& filter() const;

  void switchFilterOn();
  void switchFilterOff();
  void chooseAutomaticCutoff();
  void chooseManualCutoff();
  // The track bar moved (by the user) to this position.
  void setCutoffFromSlider(int position);
  // The automatic cutoff from the compiled DW; nothing in manual mode or
  // without a compiled program.
  void applyAutoCutoff();
  // Track bar, label, coefficient words and pictures from the filter.
  void refreshFilterDisplay();

 private:
  TMainController& FMain;
  TFilterView& FView;
  TPageControls<TFilterControlId> FPage;
};

}  // namespace mirvale
