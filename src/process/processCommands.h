// The commands of the data-process page that apply and record an operation,
// as functions over the texts of their fields, and the one routine that
// applies and records (shared by the window and the command line), with the
// replay of the recorded list.
//
// A command reads its fields into a TCommandRequest: nothing to do, a
// refusal with the message the user sees, or an element to apply. Then
// applyAndRecord applies it to the processing data set and records it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/FIDUnit.h"
#include "process/process.h"

namespace mirvale {

struct TCommandRequest {
  // The operation to apply; null when the fields ask for nothing (an empty
  // field, 0 points, a factor of 1) or when the command refuses.
  std::unique_ptr<TProcessElement> element;
  // Non-empty: a field check failed; this is the message to show.
  std::string refusal;
  // Shown instead of the element's message when Process fails (the cuts).
  std::string failureMessage;
  // With fewer FIDs in the set the command does nothing.
  std::uint32_t minimumFIDs = 1;
  // After success, what the plot's shown range does (it stays inside the
  // new length in any case): its end moves to the new last point (the FIDs
  // grew), or the whole length is shown (transposed).
  enum class TRangeAfter : std::uint8_t { kept, endToLast, whole };
  TRangeAfter rangeAfter = TRangeAfter::kept;
  // After success: the plot goes back to FID 0.
  bool resetCurrentFID = false;

  static TCommandRequest nothing() { return {}; }
  static TCommandRequest refuse(std::string message);
  static TCommandRequest apply(std::unique_ptr<TProcessElement> element);
};

// The messages of the number parser, for fields whose text is not a number.
std::string notAnIntegerMessage(std::string_view text);
std::string notANumberMessage(std::string_view text);

// ---------------------------------------------- one-dimensional operations

// Digits-only fields: empty or 0 does nothing.
TCommandRequest cutHeadCommand(std::string_view pointsText);
TCommandRequest cutTailCommand(std::string_view pointsText);
TCommandRequest zeroFillCommand(std::string_view pointsText, TZeroFillMode mode);
// "Zero-fill up to": the choices of the list, the powers of two above the
// length of FID 0 up to 32768, and the number of points a choice adds.
std::vector<std::uint32_t> zeroFillUpToChoices(std::uint32_t firstFIDLength);
std::string zeroFillUpToText(std::uint32_t choice, std::uint32_t al);
TCommandRequest fftCommand();
TCommandRequest inverseFFTCommand();
// The zeroth-order buttons: +10, +1, +0.1, -10, -1, -0.1 degrees.
TCommandRequest phase0Command(double angleDeg);
// The first-order buttons pass their value as text ("+10" ...) and Enter
// in the field passes the field's text.
TCommandRequest phase1Command(std::string_view angleText);
// "Apply" of "Set Pivot": an empty field does nothing.
TCommandRequest pivotCommand(std::string_view pointText);
TCommandRequest dcOffsetCutCommand(std::string_view pointsText);
TCommandRequest extrapolateCommand(std::string_view addText, std::string_view averageText);
// X1 and X2 are whole numbers; the Y fields decimals; `al` is that of the
// processing data set.
TCommandRequest baselineCommand(std::string_view x1Text, std::string_view y1ReText, std::string_view y1ImText,
                                std::string_view x2Text, std::string_view y2ReText, std::string_view y2ImText,
                                std::uint32_t al);
// "LT" and "Inverse LT" with the field "a =".
TCommandRequest laplaceCommand(std::string_view aText, bool inverse);
TCommandRequest apodizationCommand(std::string_view widthText, TapodizationType type);
TCommandRequest multiplyScalarCommand(std::string_view scalarText);
TCommandRequest divideScalarCommand(std::string_view scalarText);

// 1-based position of the first character at which `text` stops being a
// number, or 0 when it is one.
std::size_t invalidNumberPosition(std::string_view text);

// ------------------------------------------------ operations with data files

// "+", "-", "x", "/", "Join": `mode` is AddFID, subtractFID, multiplyFID,
// divideFID or JoinFID; `fileName` is either file of the pair chosen in the
// open dialog (empty: the dialog was cancelled). The weight field is read
// by the weighted kinds only.
TCommandRequest fileOperationCommand(TProcessMode mode, std::string_view weightText, const std::string& fileName);

// ----------------------------------------------------------- array operations

TCommandRequest transposeCommand();
TCommandRequest flattenCommand();
// "absolute value averaging (experimental)" chooses the magnitude average.
TCommandRequest averageCommand(bool absoluteValues);
// With "Software phase increment" the increment field is not read.
TCommandRequest phaseCovarianceCommand(bool softwarePhaseIncrement, std::string_view incrementText);
TCommandRequest covarianceCommand(bool hypercomplex, bool innerProduct);
TCommandRequest crossCorrelationCommand();
// Any element as it is, for the kinds no button applies (the Householder
// pair) and for operations read from a recipe.
TCommandRequest elementCommand(std::unique_ptr<TProcessElement> element);

// ------------------------------------------------------ apply and record

enum class TApplyOutcome : std::uint8_t {
  nothing,   // the set was too small or the fields asked for nothing
  refused,   // a field check failed: show `message`
  failed,    // Process failed: show `message`; nothing recorded
  recorded,  // a new element and a new list line
  merged,    // absorbed into the last element; its line replaced
};

struct TApplyResult {
  TApplyOutcome outcome = TApplyOutcome::nothing;
  std::string message;
  // "n: caption", the line of the list box "Data-process operations".
  std::string line;
  // Index of that line (0-based): a new last line, or the last line
  // replaced.
  std::uint32_t lineIndex = 0;

  bool applied() const { return outcome == TApplyOutcome::recorded || outcome == TApplyOutcome::merged; }
};

// Applies the request to procData and records it in `operations`: nothing
// when procData has fewer FIDs than the command needs; the refusal; the
// element's Process with its message on failure; and on success the
// element's parameters absorbed by the last recorded element (consecutive
// cuts, zero-fills of one direction, phase corrections, pivots) or copied
// into a new one.
TApplyResult applyAndRecord(TFID_2D& procData, TProcessOperations& operations, TCommandRequest request);

// The three steps of applyAndRecord, for a caller that runs Process
// elsewhere (on a copy of procData, off the main thread):
// whether the request goes ahead on procData (else `result` says why not:
// nothing to do or the refusal);
bool requestGoesAhead(const TFID_2D& procData, const TCommandRequest& request, TApplyResult& result);
// the request's element applied to `data`, false with the message to show
// when it fails;
bool processRequest(TCommandRequest& request, TFID_2D& data, std::string& message);
// and, once procData holds the result, the record. The plot that shows
// procData then brings its range and FID inside the new data.
TApplyResult recordApplied(TProcessOperations& operations, const TCommandRequest& request);

// The list box's lines after a result: a new line appended or the last one
// replaced.
void updateListLines(std::vector<std::string>& lines, const TApplyResult& result);

struct TReplayResult {
  bool ok = true;
  // The element that failed, and the lines for the information memo:
  // "Data-process error:" and its message.
  std::uint32_t failedIndex = 0;
  std::vector<std::string> errorLines;
};

// Applies every recorded element in order to new data, stopping at the
// first failure; the operations before it stay applied. An empty set is
// left alone.
TReplayResult reapplyProcessOperations(TProcessOperations& operations, TFID_2D& procData);

}  // namespace mirvale
