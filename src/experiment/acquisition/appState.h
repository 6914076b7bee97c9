// The application state of the main window: the flags, acquisition values,
// objects and file locations that its commands share. One instance lives
// in the shared context of the acquisition pages (acquisitionContext.h)
// for the whole program; the worker threads read only the atomic flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/ppgCompiler.h"
#include "data/FIDUnit.h"
#include "data/dataFiles.h"
#include "data/plotView.h"
#include "filter/digitalFilter.h"

namespace mirvale {

struct TAppState {
  // Files.
  std::string dataFilePath;  // data directory
  std::string dataFileName;  // its last folder name, the base name of data files
  // The base name one queued run saves its data under instead, because a
  // data set of dataFileName is there already; cleared at each run start.
  std::string freshDataFileName;
  // The pulse-program file the editor shows, with its folder.
  std::string editorFileName;
  // The carrier frequency field of the acquisition page (MHz), as typed.
  std::string carrierFrequencyText = "100.00";
  std::uint16_t useGPIB = 0;
  bool gpibBusy = false;

  // The compiled program, replaced by every compile.
  int nOfChannels = 3;
  std::unique_ptr<TnmrPPG> ppg = std::make_unique<TnmrPPG>(3);
  bool ppgCompiled = false;

  // Acquisition values stored when the receiver is configured.
  std::uint32_t acqLength = 0;   // AL, points
  float dwellTime = 0;           // DW, us
  std::uint32_t dwellCount = 0;  // DW in 25 ns ticks
  std::uint32_t nOfAccumulations = 0;
  std::uint16_t NST = 1;  // FIDs per scan set, 1 … 16
  std::uint32_t scansPerSequence = 1;
  std::uint32_t scansPerTransfer = 0;
  // NA before repeat scan was switched on.
  std::uint32_t rememberedNA = 0;

  // Flags the worker threads read.
  std::atomic<bool> running{false};
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> lineTransferBusy{false};
  std::atomic<bool> dataSaving{false};

  bool dataAcquired = false;
  bool arrayEnabled = false;
  bool arrayDefined = false;
  int arrayStep = 1;  // 1-based position of an arrayed run
  bool manualCutoff = false;
  bool jobRunning = false;

  // Shared with the view while it paints; replaced only through the
  // acquisition plot, which tells the view (acquisitionDataReplaced).
  std::shared_ptr<TFID_2D> acqData = std::make_shared<TFID_2D>(1.0f, 1);
  // How the acquisition plot shows acqData; it outlives the data sets.
  TPlotView acqView;
  TDigitalFilter digitalFilter;
  TPlotStyle acqStyle;
  // The data-process plot's style, edited with the acquisition style in
  // the style settings and written back to nmr.ini at exit.
  TPlotStyle procStyle;
  // The moment of the last run start, run end or save.
  TDateTime timeStamp;
};

}  // namespace mirvale
