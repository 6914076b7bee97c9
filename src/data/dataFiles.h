// The data files besides the members of TFID_2D: the writer of the
// processed data's ".sm2p" parameter file, the amplitude-and-phase export
// and the two-column text table. Text files end their lines with CR LF and write numbers in the
// number text form with "." on every locale; every writer replaces its file
// only once the new one has been written completely.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/FIDUnit.h"

namespace mirvale {

// ------------------------------------------------------------ parameter file

// The lines of the processed-data parameter file: point, dw, sf1,
// "domain=frequency" when any FID of the set is a spectrum, and the lines of
// frequencyRecordLines, then the keys of the set's array while it fits the set.
std::vector<std::string> processedParameterLines(const TFID_2D& set);
// The keys readers that do not know them pass over: "carrier=" and
// "zeroppm=" (MHz) when 0 ppm is not at the carrier sf1, "grpdly=" (points)
// while the set still holds its digital filter's group delay.
std::vector<std::string> frequencyRecordLines(const TFID_2D& set);
// The same lines (without the frequency record) for a set of `fids` FIDs of
// al points a FID that is not held in memory; `spectrum` when any of its
// FIDs is one.
std::vector<std::string> processedParameterLines(std::uint32_t al, float dwUs, float sf1MHz, bool spectrum,
                                                 const TDataArray& array = {}, std::uint32_t fids = 0);
// Writes them to `fn` with its extension changed to ".sm2p".
TFileStatus writeProcessedParameterFile(const TFID_2D& set, const std::string& fn);
TFileStatus writeProcessedParameterFile(const std::vector<std::string>& lines, const std::string& fn);

struct TDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
TDateTime currentDateTime();
// "\"base\" saved at 2014/6/6 9:5:3." — numbers without leading zeros.
std::string savedAtLine(const std::string& baseName, const TDateTime& t);

// "Save processed data": sets saveMode (smBoth with text data, else
// smBinary) and saveReImSeparately, writes the data files with SaveToFile
// under `fn` changed to ".sm2d" and then the three-line parameter file.
// With ppmColumn the ".dat" text table starts each line with the point's
// shift in ppm, when ppmColumnRefusal gives no reason against it.
// `progress`, when given, is told of the FIDs written and may stop the save.
TFileStatus saveProcessedData(TFID_2D& procData, const std::string& fn, bool textData, bool separateReIm,
                              bool ppmColumn = false, TProgress* progress = nullptr);
// Why the set's text table can have no ppm column ("" when it can): every
// FID is to be a spectrum on a known ppm scale.
std::string ppmColumnRefusal(const TFID_2D& set);

// A data file pair (with its text and separate-channel files) written as
// one set: into a staging folder beside it, then put in place in one step
// in which the companion files of the old pair that the new one does not
// write go too. Until commit the old pair stays whole, also for a reader;
// a save cut short leaves it as it was.
class TPairSave {
 public:
  // `fn`: either name of the pair to write.
  explicit TPairSave(const std::string& fn);
  ~TPairSave();
  TPairSave(const TPairSave&) = delete;
  TPairSave& operator=(const TPairSave&) = delete;
  // Locks and prepares the folder; on failure the message names it.
  TFileStatus begin();
  // The name the writers write to: the pair's name in the staging folder.
  std::string stagedName() const;
  TFileStatus commit();
  // Drops what was staged (also done when the save goes uncommitted).
  void abandon();
  // Asked before each step of the commit up to the mark that makes the new
  // pair complete: true makes the commit fail and drop what was staged.
  void stopWhen(std::function<bool()> stopped);
  // A writer's failure told of the file the user chose: names in the
  // staging folder become the names in the pair's folder.
  TFileStatus ofTarget(TFileStatus status) const;

 private:
  std::string FFolder;
  std::string FBase;
  std::unique_ptr<class TFolderSave> FSave;
};
// saveProcessedData through a TPairSave. A `progress` that asks to stop
// before the new pair is complete leaves the old one whole.
TFileStatus saveProcessedDataSet(TFID_2D& procData, const std::string& fn, bool textData, bool separateReIm,
                                 bool ppmColumn = false, TProgress* progress = nullptr);

// How many real and imaginary values of the set lie beyond the range of a
// 32-bit float, which the data file can only hold as INF.
std::uint64_t valuesBeyondFloatRange(const TFID_2D& set);
// The warning for them ("" for none): `count` values beyond that range
// after the step `step`, written as INF.
std::string infiniteValuesWarning(std::uint64_t count, const std::string& step);

// ----------------------------------------------------- amplitude and phase

// The file of each FID: the chosen name for a one-FID set, else the whole
// chosen name followed by "_" and the FID number counted from 1.
std::vector<std::string> ampPhaseFileNames(const std::string& chosen, std::uint32_t fidCount);
// One line: the magnitude as a 32-bit value, three spaces, the phase in
// degrees (0 where the amplitude is 0, negated with reversePhase), both with
// two decimals.
std::string ampPhaseLine(double magnitude, double re, double im, bool reversePhase);
// Writes one file per FID; stops at the first file that cannot be written.
TFileStatus exportAmplitudeAndPhase(const TFID_2D& set, const std::string& chosen, bool reversePhase);

// -------------------------------------------------------------- text table

// "Open": the lines of a text-table file, or "File does not exist.".
TFileStatus loadTextTable(const std::string& path, std::vector<std::string>& lines);
// The lines of a text-table file already in memory.
std::vector<std::string> textTableLines(std::string_view bytes);

// "CREATE": checks the fields and the lines of the text-table box in the
// window's order and, when all pass, replaces procData by a one-FID set of
// one point per line (values held as 32-bit floats) in the given domain.
// A refused table leaves procData as it was; the message is the window's
// exact text. The caller discards the recorded operations on success.
TFileStatus createFromTextTable(const std::vector<std::string>& lines, const std::string& sf1Text,
                                const std::string& dwText, TDomain domain,
                                std::unique_ptr<TFID_2D>& procData);

}  // namespace mirvale
