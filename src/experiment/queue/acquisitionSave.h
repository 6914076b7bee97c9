// The acquisition data save: the parameter file, which lists the compiled
// program's variables and arrays beside the data set's own keys, and then
// the data set's files. It lives above both the data files and the
// compiler, which know nothing of each other. The window hands in plain
// values, so the save runs the same from the window, a script or a test.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/variables.h"
#include "data/FIDUnit.h"
#include "data/dataArray.h"
#include "data/dataFiles.h"

namespace mirvale {

// The lines of the acquisition parameter file: "point=" with AL's Numeric
// rounded, "dw=" with DW's value in us as a 32-bit value, "sf1=" with the carrier
// frequency field's text as typed, then "Variables:" with one line per
// variable of the compiled program and "Array(s):" with the arrays. Fails
// when the table has no AL or DW.
TFileStatus acquisitionParameterLines(const TVariables& variables, const std::string& carrierFrequencyText,
                                      std::vector<std::string>& lines);

// The array of a run of the compiled program's variables, with `fidsPerStep`
// FIDs per array step (NST): empty when nothing is arrayed.
TDataArray arrayOfVariables(const TVariables& variables, std::uint32_t fidsPerStep);

// How long the data-saving flag stays set after the acquisition data are
// written, in ms.
constexpr std::int64_t kDataSavingHoldMs = 10;

// What the acquisition save needs besides the data set, all plain values.
struct TAcquisitionSave {
  // Folder of the experiment's data; created with its parents if missing.
  std::string dir;
  std::string baseName;
  const TVariables* variables = nullptr;
  // The carrier frequency field of the acquisition page, as typed.
  std::string carrierFrequencyText = "100.00";
  // The data-saving flag of a running pulse program, or nullptr when none
  // runs. The receive thread starts no new transfer while it is set.
  std::atomic<bool>* dataSaving = nullptr;
  // Runs `step` on the main thread `ms` milliseconds later without holding
  // that thread meanwhile (a timed step of the dispatcher). The flag stays
  // set for 10 ms after the write and is cleared through it; without it the
  // flag is cleared as soon as the write is done.
  std::function<void(std::int64_t ms, std::function<void()> step)> later;
  // Scans each FID was run for (0: not known). When one holds fewer, the
  // parameter file records the scans of every FID ("scans=4,0,4"); readers
  // that do not know the key pass over it.
  std::uint32_t scansExpected = 0;
};

// Writes dir + baseName + ".sm2p" and then acqData with SaveToFile to
// dir + baseName + ".sm2d". On success `infoLine`, when given, receives the
// line for the acquisition page's information memo (savedAtLine, now).
TFileStatus saveAcquisitionData(const TFID_2D& acqData, const TAcquisitionSave& what, std::string* infoLine = nullptr);

}  // namespace mirvale
