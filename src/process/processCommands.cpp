/*
 * Turns the text and choices of each data-processing command into a request, then applies requests
 * to a two-dimensional data set and keeps the list of operations done. A command function ends in
 * one of three ways: a refusal with a message, nothing to do, or an element with its parameters
 * set. requestGoesAhead must accept a request before processRequest runs it, and recordApplied
 * follows only on success; applyAndRecord keeps that order. reapplyProcessOperations runs a
 * recorded list over a data set again, stopping at the first failure.
 */
#include "process/processCommands.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>

#include "common/numberText.h"
#include "process/everyFID.h"
#include "process/operationTable.h"

namespace mirvale {
namespace {

// A whole-number field read as a count of points: nothing when it is
// empty, otherwise the number or the parser's refusal.
struct TCount {
  bool empty = false;
  std::uint32_t value = 0;
  // Test this first: a refused field leaves empty false and value 0, so it would otherwise pass
  // for a plain 0.
  std::string refusal;
};

TCount readCount(std::string_view text) {
  TCount c;
  const std::string t = trimBlanks(text);
  if (t.empty()) {
    c.empty = true;
    return c;
  }
  const auto n = parseInteger(t);
  // The range is tested on the parsed number, before the cast, because a cast would wrap: -1 would
  // turn into 4294967295 and pass as a huge count.
  if (!n || *n < 0 || *n > std::numeric_limits<std::uint32_t>::max()) {
    c.refusal = notAnIntegerMessage(t);
    return c;
  }
  c.value = static_cast<std::uint32_t>(*n);
  return c;
}

template <typename TElement>
std::unique_ptr<TElement> make() {
  // Keeps the concrete type, so that a command can call its setters before TCommandRequest::apply
  // takes the element over as a TProcessElement.
  return std::make_unique<TElement>();
}

// The refusal of a value outside the limits its parameter has in the
// kind's description (a 32-bit float that would become infinite), if any.
std::optional<std::string> outOfLimits(TProcessMode mode, std::string_view parameter, double value,
                                       std::string_view text) {
  const TParameter* p = findParameter(mode, parameter);
  // A parameter that the description of the kind does not list gives no refusal, so a misspelt
  // parameter name would silently switch the test off.
  return p ? limitRefusal(*p, value, text) : std::nullopt;
}

// A kind whose one parameter is a count of points: nothing for an empty
// field or 0.
template <typename TElement>
TCommandRequest countCommand(std::string_view text) {
  const TCount c = readCount(text);
  // The refusal has to come before the test for 0, or an invalid entry such as "abc" would be
  // dropped without a message.
  if (!c.refusal.empty()) return TCommandRequest::refuse(c.refusal);
  if (c.empty || c.value == 0) return TCommandRequest::nothing();
  auto e = make<TElement>();
  e->setPoints(c.value);
  return TCommandRequest::apply(std::move(e));
}

template <typename TCut>
TCommandRequest cutCommand(std::string_view pointsText) {
  TCommandRequest r = countCommand<TCut>(pointsText);
  // Set whatever the outcome, but read only when Process fails: processRequest then shows it in
  // place of the element's own errorMessage, unless memory ran out.
  r.failureMessage = "You are trying to cut more points than possible.";
  return r;
}

// A kind whose one parameter is a 32-bit scalar: nothing for an empty
// field or 1.
template <typename TScalar>
TCommandRequest scalarCommand(std::string_view scalarText, const char* invalidMessage) {
  if (trimBlanks(scalarText).empty()) return TCommandRequest::nothing();
  const auto v = parseNumber(scalarText);
  if (!v) return TCommandRequest::refuse(invalidMessage);
  // The limits are tested on the double, since after the cast to float an excessive value could no
  // longer be told from infinity.
  if (auto why = outOfLimits(TScalar::kMode, "scalar", *v, scalarText)) return TCommandRequest::refuse(*why);
  const float s = static_cast<float>(*v);
  // Compared after narrowing, so an entry that rounds to 1 as a float, such as 1.00000001, also
  // counts as nothing to do.
  if (s == 1.0f) return TCommandRequest::nothing();
  auto e = make<TScalar>();
  e->setScalar(s);
  return TCommandRequest::apply(std::move(e));
}

template <typename TLaplace>
TCommandRequest laplaceCommand(std::string_view aText) {
  // There is no separate case for a blank field here, unlike in scalarCommand: whatever
  // parseNumber does not accept is refused.
  const auto v = parseNumber(trimBlanks(aText));
  if (!v) return TCommandRequest::refuse("\"a\" must be a number.");
  if (auto why = outOfLimits(TLaplace::kMode, "a", *v, aText)) return TCommandRequest::refuse(*why);
  auto e = make<TLaplace>();
  e->setA(static_cast<float>(*v));
  return TCommandRequest::apply(std::move(e));
}

}  // namespace

TCommandRequest TCommandRequest::refuse(std::string message) {
  // The element stays null, and requestGoesAhead reports the message without anything being run.
  TCommandRequest r;
  r.refusal = std::move(message);
  return r;
}

TCommandRequest TCommandRequest::apply(std::unique_ptr<TProcessElement> element) {
  TCommandRequest r;
  // The request becomes the owner of the element. Both the run and the recording work on it
  // through the request.
  r.element = std::move(element);
  return r;
}

std::string notAnIntegerMessage(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}

std::string notANumberMessage(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid floating point value";
}

// ---------------------------------------------- one-dimensional operations

TCommandRequest cutHeadCommand(std::string_view pointsText) { return cutCommand<TFIDCutHead>(pointsText); }

TCommandRequest cutTailCommand(std::string_view pointsText) { return cutCommand<TFIDCutTail>(pointsText); }

TCommandRequest zeroFillCommand(std::string_view pointsText, TZeroFillMode mode) {
  const TCount c = readCount(pointsText);
  if (!c.refusal.empty()) return TCommandRequest::refuse(c.refusal);
  if (c.empty || c.value == 0) return TCommandRequest::nothing();
  auto e = make<TFIDZeroFill>();
  e->setPoints(c.value);
  e->zeroFillMode = mode;
  TCommandRequest r = TCommandRequest::apply(std::move(e));
  // Zero filling adds points, so the request also asks for the end of the range to move to the
  // last one. The early returns above leave rangeAfter at its default.
  r.rangeAfter = TCommandRequest::TRangeAfter::endToLast;
  return r;
}

// Offers the powers of two up to 32768 that are strictly greater than the given length. A length
// of 1000 gives 1024, 2048, 4096, 8192, 16384 and 32768; a length of 1024 starts at 2048; from
// 32768 on the list is empty.
std::vector<std::uint32_t> zeroFillUpToChoices(std::uint32_t firstFIDLength) {
  std::vector<std::uint32_t> choices;
  for (std::uint32_t p = 1; p <= 32768; p *= 2) {
    if (p > firstFIDLength) choices.push_back(p);
  }
  return choices;
}

std::string zeroFillUpToText(std::uint32_t choice, std::uint32_t al) {
  // The subtraction is done in signed 64 bits so that it cannot wrap: choice 1024 with al 1000
  // gives "24", and with al 1500 gives "-476" instead of a number near four thousand million. A
  // negative text is refused by readCount.
  return std::to_string(static_cast<std::int64_t>(choice) - al);
}

TCommandRequest fftCommand() { return TCommandRequest::apply(make<TFIDFFT>()); }

TCommandRequest inverseFFTCommand() { return TCommandRequest::apply(make<TFIDInverseFFT>()); }

TCommandRequest phase0Command(double angleDeg) {
  auto e = make<TFIDPhase0>();
  // An angle of 0 is not filtered out; it makes an operation like any other value.
  e->setAngle(angleDeg);
  return TCommandRequest::apply(std::move(e));
}

TCommandRequest phase1Command(std::string_view angleText) {
  const auto v = parseNumber(angleText);
  if (!v) return TCommandRequest::refuse(notANumberMessage(trimBlanks(angleText)));
  auto e = make<TFIDPhase1>();
  // The angle is passed on as a double, without the narrowing to float that the scalar and width
  // commands do.
  e->setAngle(*v);
  return TCommandRequest::apply(std::move(e));
}

TCommandRequest pivotCommand(std::string_view pointText) {
  const TCount c = readCount(pointText);
  if (!c.refusal.empty()) return TCommandRequest::refuse(c.refusal);
  // Only an empty field means nothing to do. Point 0 is a valid pivot, so the test for 0 used by
  // the count commands must not be copied here.
  if (c.empty) return TCommandRequest::nothing();
  auto e = make<TPivot>();
  e->setPoint(c.value);
  return TCommandRequest::apply(std::move(e));
}

TCommandRequest dcOffsetCutCommand(std::string_view pointsText) { return countCommand<TFIDdcOffsetCut>(pointsText); }

TCommandRequest extrapolateCommand(std::string_view addText, std::string_view averageText) {
  const TCount add = readCount(addText);
  if (!add.refusal.empty()) return TCommandRequest::refuse(add.refusal);
  const TCount average = readCount(averageText);
  if (!average.refusal.empty()) return TCommandRequest::refuse(average.refusal);
  // Reached only once both fields have been read, so an invalid average is reported even when the
  // number of points to add is empty or 0.
  if (add.empty || add.value == 0 || average.empty || average.value == 0) return TCommandRequest::nothing();
  auto e = make<TFIDExtrapolate>();
  e->setAddPoints(add.value);
  e->setAveragePoints(average.value);
  TCommandRequest r = TCommandRequest::apply(std::move(e));
  r.rangeAfter = TCommandRequest::TRangeAfter::endToLast;
  return r;
}

TCommandRequest baselineCommand(std::string_view x1Text, std::string_view y1ReText, std::string_view y1ImText,
                                std::string_view x2Text, std::string_view y2ReText, std::string_view y2ImText,
                                std::uint32_t al) {
  const auto x1 = parseInteger(x1Text);
  // Both ends are stored as 32-bit signed numbers, so anything outside that range is refused
  // before the casts further down. A negative X1 within the range gets its own message instead.
  if (!x1 || *x1 > std::numeric_limits<std::int32_t>::max() || *x1 < std::numeric_limits<std::int32_t>::min()) {
    return TCommandRequest::refuse(notAnIntegerMessage(trimBlanks(x1Text)));
  }
  if (*x1 < 0) return TCommandRequest::refuse("Invalid X1.");
  const auto x2 = parseInteger(x2Text);
  if (!x2 || *x2 > std::numeric_limits<std::int32_t>::max() || *x2 < std::numeric_limits<std::int32_t>::min()) {
    return TCommandRequest::refuse(notAnIntegerMessage(trimBlanks(x2Text)));
  }
  // With al 1024 the highest X2 accepted is 1023. The subtraction is signed, so al 0 gives -1 and
  // refuses X2 = 0, where an unsigned one would wrap and let it through.
  if (*x2 > static_cast<std::int64_t>(al) - 1) return TCommandRequest::refuse("Invalid X2.");
  float y[4] = {};
  // The order of texts, names and y must agree: entries 0 and 1 belong to the initial point, 2 and
  // 3 to the final one, real part first.
  const std::string_view texts[4] = {y1ReText, y1ImText, y2ReText, y2ImText};
  const char* names[4] = {"y1Re", "y1Im", "y2Re", "y2Im"};
  for (int k = 0; k < 4; ++k) {
    const auto v = parseNumber(texts[k]);
    if (!v) return TCommandRequest::refuse(std::string(texts[k]) + ": Invalid expression.");
    if (auto why = outOfLimits(TProcessMode::linearBaselineCorrection, names[k], *v, texts[k])) {
      return TCommandRequest::refuse(*why);
    }
    y[k] = static_cast<float>(*v);
  }
  auto e = make<TFIDlinearBaselineCorrection>();
  e->setInitialPoint(static_cast<std::int32_t>(*x1), y[0], y[1]);
  e->setFinalPoint(static_cast<std::int32_t>(*x2), y[2], y[3]);
  return TCommandRequest::apply(std::move(e));
}

TCommandRequest laplaceCommand(std::string_view aText, bool inverse) {
  // The explicit template argument selects the one-argument template above, so this function does
  // not call itself.
  return inverse ? laplaceCommand<TFIDILT>(aText) : laplaceCommand<TFIDLT>(aText);
}

// Gives a position counted from 1, leading blanks included, or 0 when the text is a number. "1.5x"
// gives 4, and "1e" gives 3, one past its end, because the exponent has no digits.
std::size_t invalidNumberPosition(std::string_view text) {
  if (parseNumber(text)) return 0;
  // Walks the form sign, digits, ".", digits, exponent and reports the
  // first character that does not fit it, or the end of an unfinished
  // number.
  std::size_t i = 0;
  // Checks the bound itself, so the loops that use it stop at the end of the text without a test
  // of their own.
  const auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (digit(i)) ++i, digits = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (digit(i)) ++i, digits = true;
  }
  // At least one digit is needed before or after the point: "5." and ".5" get past this, while "."
  // stops here with position 2.
  if (!digits) return std::min(i, text.size()) + 1;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digit(i)) return i + 1;
    while (digit(i)) ++i;
  }
  // Either the first character after a complete number or, if the whole text fits the form and the
  // parser still refused it, one past the end.
  return i + 1;
}

TCommandRequest apodizationCommand(std::string_view widthText, TapodizationType type) {
  if (trimBlanks(widthText).empty()) return TCommandRequest::nothing();
  const auto v = parseNumber(widthText);
  if (!v) {
    // The position is worked out on the untrimmed text, so it matches what stands in the field.
    return TCommandRequest::refuse("Invalid expression at position: " +
                                   std::to_string(invalidNumberPosition(widthText)));
  }
  if (auto why = outOfLimits(TProcessMode::apodization, "width", *v, widthText)) return TCommandRequest::refuse(*why);
  const float width = static_cast<float>(*v);
  // Tested after narrowing, so a width that rounds to 0 as a float is treated like an entered 0.
  if (width == 0) return TCommandRequest::nothing();
  auto e = make<TFIDApodization>();
  e->setWidth(width);
  e->setApType(type);
  return TCommandRequest::apply(std::move(e));
}

TCommandRequest multiplyScalarCommand(std::string_view scalarText) {
  return scalarCommand<TFIDMultiplyScalar>(scalarText, "Multiply scalar: Invalid expression.");
}

TCommandRequest divideScalarCommand(std::string_view scalarText) {
  return scalarCommand<TFIDDivideScalar>(scalarText, "Divide scalar: Invalid expression.");
}

// ------------------------------------------------ operations with data files

TCommandRequest fileOperationCommand(TProcessMode mode, std::string_view weightText, const std::string& fileName) {
  // The description of the kind decides whether a weight is read. For a kind without one,
  // weightText is ignored, even if it is invalid.
  const bool weighted = findParameter(mode, "weight") != nullptr;
  float weight = 1;
  if (weighted) {
    const auto v = parseNumber(weightText);
    if (!v) return TCommandRequest::refuse("Invalid expression for the weighting factor");
    if (auto why = outOfLimits(mode, "weight", *v, weightText)) return TCommandRequest::refuse(*why);
    weight = static_cast<float>(*v);
    // Adding or subtracting nothing is not worth a line; a join with 0
    // appends zeros, which is.
    if (weight == 0 && mode != TProcessMode::JoinFID) return TCommandRequest::nothing();
  }
  // Comes after the weight checks, so an invalid weight is reported even when no file has been
  // chosen.
  if (fileName.empty()) return TCommandRequest::nothing();
  std::unique_ptr<TProcessElement> element = createProcessElement(mode);
  auto* file = dynamic_cast<TFileOperation*>(element.get());
  // Covers both a null element and a kind that is not a file operation; the unique_ptr frees
  // whatever was created.
  if (!file) return TCommandRequest::nothing();
  file->setFilePair(fileName);
  if (auto* w = dynamic_cast<TWeightedFileOperation*>(file)) w->setWeight(weight);
  TCommandRequest r = TCommandRequest::apply(std::move(element));
  // A join makes the FIDs longer.
  if (mode == TProcessMode::JoinFID) r.rangeAfter = TCommandRequest::TRangeAfter::endToLast;
  return r;
}

// ----------------------------------------------------------- array operations

TCommandRequest transposeCommand() {
  TCommandRequest r = TCommandRequest::apply(make<TTranspose>());
  // The two dimensions change places, so the current FID number and the range held before no
  // longer fit the data.
  r.resetCurrentFID = true;
  r.rangeAfter = TCommandRequest::TRangeAfter::whole;
  return r;
}

TCommandRequest flattenCommand() { return TCommandRequest::apply(make<TFlatten>()); }

TCommandRequest averageCommand(bool absoluteValues) {
  TCommandRequest r = absoluteValues ? TCommandRequest::apply(make<TabsAverageOverT1>())
                                     : TCommandRequest::apply(make<TaverageOverT1>());
  // With a single FID requestGoesAhead turns the request down without a message.
  r.minimumFIDs = 2;
  r.resetCurrentFID = true;
  return r;
}

TCommandRequest phaseCovarianceCommand(bool softwarePhaseIncrement, std::string_view incrementText) {
  auto e = make<TPCW>();
  e->softwarePhaseIncrement = softwarePhaseIncrement;
  // The entered increment is read only when it is to be used. With softwarePhaseIncrement set, an
  // invalid or empty incrementText does no harm.
  if (!softwarePhaseIncrement) {
    const auto v = parseNumber(incrementText);
    if (!v) return TCommandRequest::refuse(notANumberMessage(trimBlanks(incrementText)));
    if (auto why = outOfLimits(TProcessMode::phaseCovarianceWeighting, "phase increment", *v, incrementText)) {
      return TCommandRequest::refuse(*why);
    }
    e->phaseIncrementDeg = static_cast<float>(*v);
  }
  TCommandRequest r = TCommandRequest::apply(std::move(e));
  r.minimumFIDs = 2;
  r.resetCurrentFID = true;
  return r;
}

TCommandRequest covarianceCommand(bool hypercomplex, bool innerProduct) {
  auto e = make<TCovariance>();
  e->covarianceMode = hypercomplex ? TCovarianceMode::cvHyperComplex : TCovarianceMode::cvReal;
  e->innerProductQ = innerProduct;
  TCommandRequest r = TCommandRequest::apply(std::move(e));
  r.resetCurrentFID = true;
  return r;
}

TCommandRequest crossCorrelationCommand() { return TCommandRequest::apply(make<TCrossCorrelation>()); }

TCommandRequest elementCommand(std::unique_ptr<TProcessElement> element) {
  // A null element is allowed: requestGoesAhead then answers false and nothing is run.
  return TCommandRequest::apply(std::move(element));
}

// ------------------------------------------------------ apply and record

namespace {

// The operations check what they will allocate before they start; should
// an allocation fail all the same (memory taken by others meanwhile), the
// operation fails with that reason instead of ending the program.
std::int32_t processGuarded(TProcessElement& element, TFID_2D& procData, std::string& outOfMemory) {
  try {
    return element.Process(procData);
  } catch (const std::bad_alloc&) {
    // A non-empty outOfMemory is how callers tell this failure from one the operation reports
    // itself; they then use this text instead of errorMessage.
    outOfMemory = element.caption() + ": not enough memory.";
    return 1;
  }
}

}  // namespace

bool requestGoesAhead(const TFID_2D& procData, const TCommandRequest& request, TApplyResult& result) {
  result = {};
  // Comes before the refusal, so with too few FIDs even an invalid entry stays without a message.
  // The lower bound of 1 keeps every request away from an empty set, whatever minimumFIDs says.
  if (procData.length_2D() < std::max<std::uint32_t>(request.minimumFIDs, 1)) return false;
  if (!request.refusal.empty()) {
    result.outcome = TApplyOutcome::refused;
    result.message = request.refusal;
    return false;
  }
  return request.element != nullptr;
}

// Needs a request that requestGoesAhead has accepted, since the element is used without a null
// check. The message is written only on failure.
bool processRequest(TCommandRequest& request, TFID_2D& data, std::string& message) {
  TProcessElement& element = *request.element;
  std::string outOfMemory;
  if (processGuarded(element, data, outOfMemory) == 0) return true;
  message = !outOfMemory.empty()               ? outOfMemory
            : request.failureMessage.empty() ? element.errorMessage
                                              : request.failureMessage;
  return false;
}

// To be called after the element has been processed, and once per run: the last operation in the
// list may absorb the element and so change its own parameters. With 3 operations listed, a merge
// rewrites index 2 as "3: ...", while a new entry gets index 3 and the text "4: ...".
TApplyResult recordApplied(TProcessOperations& operations, const TCommandRequest& request) {
  TApplyResult result;
  const TProcessElement& element = *request.element;
  const std::uint32_t count = operations.Count();
  // Only the last operation is asked, since merging into an earlier one would change the order of
  // processing. The test of count also keeps count - 1 from wrapping on an empty list.
  if (count > 0 && operations.Items(count - 1).absorb(element)) {
    result.outcome = TApplyOutcome::merged;
    result.lineIndex = count - 1;
    // Taken from the listed operation, because that one now stands for both steps.
    result.line = std::to_string(count) + ": " + operations.Items(count - 1).caption();
  } else {
    // The list gets a copy of its own, and the processed element stays with the request.
    operations.add(element.freshCopy());
    result.outcome = TApplyOutcome::recorded;
    result.lineIndex = count;
    // The temporary element's caption, which tells of an automatic fill.
    result.line = std::to_string(count + 1) + ": " + element.caption();
  }
  return result;
}

TApplyResult applyAndRecord(TFID_2D& procData, TProcessOperations& operations, TCommandRequest request) {
  TApplyResult result;
  if (!requestGoesAhead(procData, request, result)) return result;
  // Processing comes before recording, so an operation that fails never enters the list and is not
  // replayed later.
  if (!processRequest(request, procData, result.message)) {
    result.outcome = TApplyOutcome::failed;
    return result;
  }
  return recordApplied(operations, request);
}

void updateListLines(std::vector<std::string>& lines, const TApplyResult& result) {
  if (!result.applied()) return;
  // A merge whose line is not present in lines falls through and is appended, which avoids writing
  // past the end.
  if (result.outcome == TApplyOutcome::merged && result.lineIndex < lines.size()) {
    lines[result.lineIndex] = result.line;
    return;
  }
  lines.push_back(result.line);
}

TReplayResult reapplyProcessOperations(TProcessOperations& operations, TFID_2D& procData) {
  TReplayResult result;
  // With no FIDs nothing is run, and the result is returned as it was initialised.
  if (procData.length_2D() == 0) return result;
  auto failAt = [&](std::uint32_t i, const std::string& outOfMemory) {
    result.ok = false;
    result.failedIndex = i;
    result.errorLines = {"Data-process error:", outOfMemory.empty() ? operations.Items(i).errorMessage : outOfMemory};
    return result;
  };
  for (std::uint32_t i = 0; i < operations.Count();) {
    // A run of operations on every FID goes through the set once.
    std::vector<TProcessElement*> run;
    // The run starts at i and ends at the first operation the pipeline does not take; it may be
    // empty. It holds plain pointers into the list, so operations must not be added or removed
    // while it is in use.
    for (std::uint32_t j = i; j < operations.Count() && pipelineTakes(operations.Items(j).Mode()); ++j)
      run.push_back(&operations.Items(j));
    std::vector<std::int32_t> results;
    std::vector<std::string> outOfMemory;
    // A false return has to leave the data as they were, because operation i is then processed
    // singly below. The next pass tries again with the run that starts at i + 1.
    if (run.size() >= 2 && processFIDsTogether(run, procData, results, outOfMemory)) {
      for (std::size_t k = 0; k < run.size(); ++k) {
        // The results are in list order, so the first failing operation is the one reported. With
        // i = 2 and results 0, 1, 0, failedIndex becomes 3.
        if (results[k] != 0) return failAt(i + static_cast<std::uint32_t>(k), outOfMemory[k]);
      }
      i += static_cast<std::uint32_t>(run.size());
      continue;
    }
    std::string memory;
    if (processGuarded(operations.Items(i), procData, memory) != 0) return failAt(i, memory);
    ++i;
  }
  return result;
}

}  // namespace mirvale
