// A main-window controller on the virtual spectrometer, with a view that
// records what the controller shows and a driver that records what the host
// writes. Host waits and the spectrometer's timeline run on one clock 1000
// times faster than real time, so the 3000 ms transfer timeout costs 3 ms.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/dispatcher.h"
#include "experiment/acquisition/mainController.h"
#include "gpib/GPIB.h"
#include "link/sim/simBackend.h"
#include "../link/recordingDriver.h"

namespace mirvale::test {

// A GPIB terminal nobody looks at.
class TQuietTerminal : public TGPIBTerminalView {
 public:
  void terminalLineAdded(const std::string&) override {}
  void terminalLastLineSet(const std::string&) override {}
  void terminalFirstLineDeleted() override {}
};

class TRecordingView : public TMainView {
 public:
  void showMessage(const std::string& text) override { messages.push_back(text); }
  void usbLinkStateChanged(bool open, const std::string& why) override {
    linkStates.push_back(open ? std::string("open") : "failed: " + why);
  }
  std::vector<std::string> linkStates;
  void showError(const std::string& text) override { messages.push_back("[error] " + text); }
  // Answers at once with `answer`, unless holdAnswers keeps the question
  // open in `pending` for the test to answer.
  void ask(const std::string& text, std::function<void(bool)> answered) override {
    questions.push_back(text);
    if (holdAnswers) {
      pending = std::move(answered);
      return;
    }
    answered(answer);
  }
  void paneLineAdded(TPaneId id, const std::string& line) override {
    if (id == TPaneId::infoMemo2) info.push_back(line);
  }
  void paneLastLineSet(TPaneId, const std::string&) override {}
  void paneFirstLineDeleted(TPaneId id) override { ++firstLinesDeleted[id]; }
  void paneCleared(TPaneId) override {}
  void controlChanged(TControlId id, const TControl& state) override {
    if (id == TControlId::acqCountEdit) counter.push_back(state.text);
  }
  void showPage(TPageId) override {}
  void redrawAcquisition(std::uint32_t fid) override { redrawn.push_back(fid); }
  void acquisitionDataReplaced() override { ++replaced; }

  std::vector<std::string> messages, questions, info, counter;
  std::vector<std::uint32_t> redrawn;
  std::map<TPaneId, int> firstLinesDeleted;
  int replaced = 0;
  bool answer = true;
  bool holdAnswers = false;
  std::function<void(bool)> pending;
};

// A small one-pulse program; AL 64, NA 4 unless set, PD 10 ms.
std::string onePulseSource(int na = 4, int al = 64);

class ControllerTest : public ::testing::Test {
 protected:
  // Opens the link to a virtual spectrometer with these settings (noise 0,
  // one line at 1 kHz) and creates the controller.
  void start(const std::string& simIni = "");
  // Compiles the source as the workspace would and hands it over; false
  // when it did not compile.
  bool compile(const std::string& source);
  // Compile, then TRANSFER.
  bool load(const std::string& source);
  // Pumps the main thread until pred holds. It gives up (false) only after
  // kHangLimitMs of real time, so that a hung test fails instead of waiting
  // for ever; a loaded machine may take long, but it does not fail a test.
  static constexpr int kHangLimitMs = 120000;
  bool pumpUntil(const std::function<bool()>& pred);
  // Pumps until the clock has moved on by clockMs: what falls due meanwhile
  // has run, and what did not happen in that time did not happen at all.
  void pumpFor(std::int64_t clockMs);
  // Pumps until the controller has no steps left (lines sent, answers and
  // settling times waited for).
  bool pumpIdle() { return pumpUntil([&] { return !controller->busy(); }); }
  // startRun and pump until the run is over.
  bool runToEnd();
  // Linear array of a variable through the Array page.
  void linearArray(const std::string& name, const std::string& initial, const std::string& increment,
                   const std::string& length, int initialUnit = 1, int incrementUnit = 1);
  int row(const std::string& name);
  TVariable& variable(const std::string& name);
  TFID_2D& acq() { return *controller->state().acqData; }
  TPlotView& acqView() { return controller->state().acqView; }
  void TearDown() override;

  TScaledClock clock{1000};
  TQueueDispatcher dispatcher{clock};
  TRecordingView view;
  std::unique_ptr<TRecordingDriver> driver;
  std::unique_ptr<TUSBLink> link;
  std::unique_ptr<TMainController> controller;
  std::string dir;
};

}  // namespace mirvale::test
