// The commands of the data-process page that change the processing data
// set without recording an operation, or only read it: the click read-out,
// the signal-to-noise line, the field calculation, the alias, the noise
// generator, the domain toggle, adding one point by hand and the
// two-dimensional commands of the array tab. The window passes its field
// texts in and shows what comes back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/FIDUnit.h"
#include "data/plotView.h"
#include "process/process.h"

namespace mirvale {

// A command's outcome: done (or nothing to do) with `ok`, or refused with
// the message to show, nothing changed.
struct TWorkspaceResult {
  bool ok = true;
  std::string message;
  // The command found nothing to work on and changed nothing.
  bool nothing = false;

  static TWorkspaceResult done() { return {}; }
  static TWorkspaceResult idle() { return TWorkspaceResult{true, {}, true}; }
  static TWorkspaceResult refuse(std::string message) { return TWorkspaceResult{false, std::move(message), false}; }
};

// The "Return values" lines for a click on point p of the FID the plot
// shows, the previous click being the view's latestClickedXPosition;
// values in general format with 5 significant digits; positions of a
// spectrum in the unit of the plot's frequency axis (kHz, or ppm with
// ppmAxis). The caller then sets latestClickedXPosition = p.
std::vector<std::string> clickReadoutLines(const TPlotView& view, const TFID_2D& set, std::uint32_t p);
// The same with the previous click q given.
std::vector<std::string> clickReadoutLines(const TPlotView& view, const TFID_2D& set, std::uint32_t p,
                                           std::uint32_t q);

// "SNR": the line for the SNR memo, or nothing unless the set holds
// exactly one FID.
bool snrLine(const TFID_2D& set, std::string& line);

// "Get Field": one line per FID, the field in tesla at which the FID's
// largest magnitude is resonant. Refuses texts that are not numbers, a
// gyromagnetic ratio of 0 and a set whose dwell time is 0.
TWorkspaceResult fieldLines(const TFID_2D& set, std::string_view gyromagneticRatioText,
                            std::string_view carrierFrequencyText, std::vector<std::string>& lines);

// "Alias": n - 1 copies of the single FID appended; nothing for an arrayed
// set or n below 2.
TWorkspaceResult aliasFID(TFID_2D& set, std::string_view countText);

// "Generate" in its steps: the fields read and checked (al 1 ... 32768,
// length_2D 1 ... 8192, and room for the set); the empty set of al points,
// dw 1 us and sf1 100 MHz; and its length_2D FIDs of complex Gaussian
// noise, reported FID by FID as an operation's progress (false when asked
// to stop).
struct TNoiseFields {
  std::uint32_t al = 0;
  std::uint32_t length = 0;
  double amplitude = 0;
};
TWorkspaceResult readNoiseFields(std::string_view alText, std::string_view lengthText, std::string_view amplitudeText,
                                 TNoiseFields& fields);
std::unique_ptr<TFID_2D> noiseSet(const TNoiseFields& fields);
bool fillNoise(TFID_2D& set, const TNoiseFields& fields, std::uint64_t seed);

// "Generate" at once: a new set of al points x length_2D FIDs of complex
// Gaussian noise replaces procData and the recorded operations are
// discarded; a refusal leaves both as they were.
TWorkspaceResult generateNoise(std::string_view alText, std::string_view lengthText, std::string_view amplitudeText,
                               std::uint64_t seed, std::unique_ptr<TFID_2D>& procData,
                               TProcessOperations& operations);

// "Toggle time / frequency": every FID's domain switches; no point changes.
void toggleDomain(TFID_2D& set);

// "Apply" of "Append/prepend data points manually": one point at the end
// or in front of the single FID.
TWorkspaceResult addPoint(TFID_2D& set, std::string_view realText, std::string_view imagText, bool append);

// "2D Zero-fill": one empty FID appended unless the set holds the most it
// may; the result of TFIDLongitudinalZeroFill.
std::int32_t zeroFill2D(TFID_2D& set);
// "2D MRI": every FID transformed (unscaled), then across the FIDs.
std::int32_t mri2D(TFID_2D& set);
// The "Zero-fill up to" list for FIDs of al points: the powers of two
// above al, up to 32768.
std::vector<std::uint32_t> zeroFillTargets(std::uint32_t al);

// The FID counter label, "shown/total" with the shown FID counted from 1.
std::string fidCounterText(std::uint32_t shown, const TFID_2D& set);

}  // namespace mirvale
