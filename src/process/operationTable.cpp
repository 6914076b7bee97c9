// The descriptions of the processing operations, in the order of
// TProcessMode, and what the element base class takes from them (caption,
// merging, copying).
#include "process/operationTable.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <type_traits>

#include "common/numberText.h"

namespace mirvale {
namespace {

// The ranges of the elements' fields. A 32-bit float parameter must stay
// finite once rounded, or the data turn to NaN and the recorded list can no
// longer be written as a recipe that reads back.
constexpr double kCountMax = std::numeric_limits<std::uint32_t>::max();
// Signed limit for the end points of the baseline, which are converted to std::int32_t; counts use
// the unsigned limit.
constexpr double kIndexMax = std::numeric_limits<std::int32_t>::max();
constexpr double kSingleMax = std::numeric_limits<float>::max();
constexpr double kDoubleMax = std::numeric_limits<double>::max();

// Folds A to Z and leaves other bytes alone, whatever the locale. findOperation and readParameter
// compare the result with the table's text as it stands, so names and words in the table must be
// written in lower case to be found.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Unchecked downcast: the element must really be a TElement. In this file that holds because
// caption looks the description up by the element's own mode, absorb compares the modes first, and
// fieldCommand fills an element it has just created from the same description.
template <typename TElement>
const TElement& as(const TProcessElement& e) {
  return static_cast<const TElement&>(e);
}

template <typename TElement>
TElement& as(TProcessElement& e) {
  return static_cast<TElement&>(e);
}

// An enumeration goes through int, so its number is the enumerator's value, and a bool becomes 0
// or 1. Counts and indices of 32 bits fit a double exactly, so one numeric type can carry them all
// without loss.
template <typename TValue>
double toNumber(TValue v) {
  if constexpr (std::is_enum_v<TValue>) {
    return static_cast<double>(static_cast<int>(v));
  } else {
    return static_cast<double>(v);
  }
}

// Reverse of toNumber. The bool case has to come before the integral one, because bool is an
// integral type too: -1 is true here but would be clamped to 0 there. An enumeration is cast
// without a range check, so its number must already belong to an enumerator.
template <typename TValue>
TValue fromNumber(double x) {
  if constexpr (std::is_enum_v<TValue>) {
    return static_cast<TValue>(static_cast<int>(x));
  } else if constexpr (std::is_same_v<TValue, bool>) {
    return x != 0;
  } else if constexpr (std::is_integral_v<TValue>) {
    // Values come from the limits of the table or from a merge of two of
    // them; the clamp keeps a conversion defined whatever happens.
    const double lo = static_cast<double>(std::numeric_limits<TValue>::min());
    const double hi = static_cast<double>(std::numeric_limits<TValue>::max());
    // For a std::uint32_t, 5000000000 becomes 4294967295, and a fraction is cut off toward zero,
    // so 2.9 becomes 2.
    return static_cast<TValue>(std::clamp(x, lo, hi));
  } else {
    return static_cast<TValue>(x);
  }
}

// A parameter bound to a property and its setter of TElement.
template <typename TElement, typename TOwner, typename TValue>
TParameter bound(TParameter p, TValue (TOwner::*get)() const, void (TOwner::*set)(TValue)) {
  // TOwner is deduced separately from TElement, so an accessor that TElement inherits from a base
  // class can be bound as well. The text of the value stays empty: for these parameters the number
  // alone counts, which is also what sameValue then compares.
  p.get = [get](const TProcessElement& e) { return TParameterValue{toNumber((as<TElement>(e).*get)()), {}}; };
  p.set = [set](TProcessElement& e, const TParameterValue& v) { (as<TElement>(e).*set)(fromNumber<TValue>(v.number)); };
  return p;
}

// A parameter bound to a public field of TElement.
template <typename TElement, typename TOwner, typename TValue>
TParameter field(TParameter p, TValue TOwner::*member) {
  // Writes straight into the member with no setter in between, so nothing here rejects a value;
  // limits are applied earlier, when readParameter reads the text.
  p.get = [member](const TProcessElement& e) { return TParameterValue{toNumber(as<TElement>(e).*member), {}}; };
  p.set = [member](TProcessElement& e, const TParameterValue& v) {
    as<TElement>(e).*member = fromNumber<TValue>(v.number);
  };
  return p;
}

// Sets the upper limit alone and leaves the lower one at TParameter's own default. pointIndex
// starts from this and narrows the maximum to the signed range.
TParameter count(std::string name, std::string placeholder) {
  TParameter p;
  p.name = std::move(name);
  p.placeholder = std::move(placeholder);
  p.type = TParameterType::whole;
  p.maximum = kCountMax;
  return p;
}

TParameter pointIndex(std::string name, std::string placeholder) {
  TParameter p = count(std::move(name), std::move(placeholder));
  p.maximum = kIndexMax;
  return p;
}

// The limits are symmetric around zero. A caller that wants others has to change them after this
// call, as groupdelay does with its minimum of 0. With `single` set, limitRefusal rounds a value
// to float before it compares, so the check applies to what will be stored.
TParameter real(std::string name, std::string placeholder, bool single, double defaultValue = 0,
                std::string unit = {}) {
  TParameter p;
  p.name = std::move(name);
  p.placeholder = std::move(placeholder);
  p.type = TParameterType::number;
  p.single = single;
  p.maximum = single ? kSingleMax : kDoubleMax;
  p.minimum = -p.maximum;
  p.defaultValue = defaultValue;
  p.unit = std::move(unit);
  return p;
}

// The number of a choice is its position in `words`, and each position lists the spellings
// accepted for it, the first being the one shown. When the parameter is bound to an enumeration,
// the order of the words must therefore follow the enumerator values. The highest number is one
// less than the count of positions: 2 for three words.
TParameter choice(std::string name, std::vector<std::vector<std::string>> words, double defaultValue) {
  TParameter p;
  p.name = std::move(name);
  p.type = TParameterType::choice;
  p.maximum = static_cast<double>(words.size()) - 1;
  p.words = std::move(words);
  p.defaultValue = defaultValue;
  return p;
}

// Position 0 holds the words for off and position 1 those for on, so the number is 0 or 1. Either
// list may be empty, but both positions must exist, since parameterWords indexes them directly. A
// flag with no word for off is switched off by leaving it out.
TParameter flag(std::string name, std::vector<std::string> offWords, std::vector<std::string> onWords) {
  TParameter p;
  p.name = std::move(name);
  p.type = TParameterType::flag;
  p.maximum = 1;
  p.words = {std::move(offWords), std::move(onWords)};
  p.optional = true;
  return p;
}

TParameter optional(TParameter p) {
  p.optional = true;
  return p;
}

// An optional number that, left out (an empty field), the operation takes
// from the data set.
TParameter leftToData(TParameter p) {
  p.optional = true;
  // The non-finite default is the mark itself: freshFields shows an empty field for it, and
  // fieldCommand passes it on when the field is blank. The captions of groupdelay and reference
  // test for it with std::isfinite.
  p.defaultValue = kLeftToData;
  // Only so that the default lies inside: a value typed must be finite.
  p.maximum = kLeftToData;
  return p;
}

// The one parameter whose value is text. Its number stays 0, so two file parameters are told apart
// by their names in sameValue.
TParameter fileParameter() {
  TParameter p;
  p.name = "file";
  p.placeholder = "FILE";
  p.type = TParameterType::file;
  p.get = [](const TProcessElement& e) { return TParameterValue{0, as<TFileOperation>(e).datFilename()}; };
  p.set = [](TProcessElement& e, const TParameterValue& v) { as<TFileOperation>(e).setFilePair(v.text); };
  return p;
}

// The default of 1 leaves the file's data unscaled. It is a 32-bit parameter, so the setter's cast
// to float matches the range that limitRefusal has checked.
TParameter weightParameter() {
  TParameter p = optional(real("weight", "W", true, 1));
  p.fieldText = "1.0";
  p.get = [](const TProcessElement& e) { return TParameterValue{as<TWeightedFileOperation>(e).weight(), {}}; };
  p.set = [](TProcessElement& e, const TParameterValue& v) {
    as<TWeightedFileOperation>(e).setWeight(static_cast<float>(v.number));
  };
  return p;
}

template <typename TElement>
std::function<std::unique_ptr<TProcessElement>()> factory() {
  return [] { return std::make_unique<TElement>(); };
}

// The text must already have been accepted as a number, for example by readParameter, because the
// optional is dereferenced without a test.
double numberOf(const TParameterValue& v) { return *parseNumber(v.text); }

bool on(const TParameterValue& v) { return v.number != 0; }

std::string baselinePoint(std::int32_t x, float re, float im) {
  return "(" + std::to_string(x) + "," + formatGeneral(re, 5) + "," + formatGeneral(im, 5) + ")";
}

using TTable = std::vector<TOperationDescription>;

// Appends the description of TElement's kind with its factory.
template <typename TElement>
TOperationDescription& describe(TTable& t, std::string name, std::string summary) {
  // The reference returned points into the vector and may dangle after the next push_back, so a
  // caller must finish filling in one description before it starts another. The kinds without a
  // kSetForm keep the defaults of setForm and fidByFid.
  TOperationDescription d;
  d.mode = TElement::kMode;
  d.family = TElement::kFamily;
  if constexpr (requires { TElement::kSetForm; }) {
    d.setForm = TElement::kSetForm;
    d.fidByFid = loopsOverEveryFID(TElement::kSetForm);
  }
  d.name = std::move(name);
  d.summary = std::move(summary);
  d.create = factory<TElement>();
  t.push_back(std::move(d));
  return t.back();
}

// The command of a kind whose one field is handed over as typed.
TFieldCommand onText(TCommandRequest (*command)(std::string_view)) {
  // Passes the typed text on unread and ignores the number in the field, so parsing and refusing
  // are left to the command. It needs at least one field.
  return [command](const std::vector<TParameterValue>& f, const TFID_2D&) { return command(f[0].text); };
}

// The command of a kind without fields.
TFieldCommand without(std::function<TCommandRequest()> command) {
  return [command](const std::vector<TParameterValue>&, const TFID_2D&) { return command(); };
}

// A kind without parameters whose caption never changes.
template <typename TElement>
TOperationDescription& fixedKind(TTable& t, std::string name, std::string summary, std::string caption,
                                 TFieldCommand command = {}) {
  // A kind described without a command, such as householder, keeps an empty function here, and
  // fieldCommand then builds the element itself from the description.
  auto& d = describe<TElement>(t, std::move(name), std::move(summary));
  d.caption = [caption](const TProcessElement&) { return caption; };
  d.command = std::move(command);
  return d;
}

// "Cut first 5 point(s)", merging with the cut before.
template <typename TCut>
void cutKind(TTable& t, std::string name, std::string summary, std::string messageName, std::string end,
             TCommandRequest (*command)(std::string_view)) {
  // Consecutive cuts at the same end add up, so cutting 5 points and then 3 is recorded as one
  // step, "Cut first 8 point(s)". Head and tail cuts are different modes and stay separate steps,
  // because absorb refuses a different mode.
  auto& d = describe<TCut>(t, std::move(name), std::move(summary));
  d.parameters = {bound<TCut>(count("points", "N"), &TCut::points, &TCut::setPoints)};
  d.merge = TMerge::add;
  d.messageName = std::move(messageName);
  d.caption = [end](const TProcessElement& e) {
    return "Cut " + end + " " + std::to_string(as<TCut>(e).points()) + " point(s)";
  };
  d.command = onText(command);
}

// The caption of a transform, or the fill warning tagged with `tag`.
template <typename TTransform>
void transformKind(TTable& t, std::string name, std::string summary, std::string tag, std::string caption) {
  auto& d = describe<TTransform>(t, std::move(name), std::move(summary));
  // A warning takes the place of the normal caption, so the caption has to be asked for again
  // after the transform has run. The tag tells which direction of the transform the warning
  // belongs to. No command is set, so fieldCommand uses its general path.
  d.caption = [tag, caption](const TProcessElement& e) { return e.warning ? tag + e.warningMessage : caption; };
}

// "0th-order phase rotation: 10.9 degree", merging with the rotation before.
template <typename TPhase>
void phaseKind(TTable& t, std::string name, std::string summary, std::string order, TFieldCommand command) {
  auto& d = describe<TPhase>(t, std::move(name), std::move(summary));
  d.parameters = {bound<TPhase>(real("angle", "DEG", false, 0, "degrees"), &TPhase::angle, &TPhase::setAngle)};
  // Rotations of the same order are additive: 30 degrees followed by -10 becomes one step of 20.
  // The angle is kept in double, not rounded to float, and is not wrapped at 360.
  d.merge = TMerge::add;
  d.caption = [order](const TProcessElement& e) {
    return order + "-order phase rotation: " + formatNumber(as<TPhase>(e).angle()) + " degree";
  };
  d.command = std::move(command);
}

// "Laplace transform: a=1".
template <typename TLaplace>
void laplaceKind(TTable& t, std::string name, std::string summary, std::string head) {
  auto& d = describe<TLaplace>(t, std::move(name), std::move(summary));
  TParameter a = bound<TLaplace>(real("a", "A", true), &TLaplace::a, &TLaplace::setA);
  // Text shown in a fresh field. The parameter's numeric default remains the 0 that real() gives
  // it, so what counts is the text, which the command receives.
  a.fieldText = "1";
  d.parameters = {a};
  d.caption = [head](const TProcessElement& e) { return head + "a=" + formatNumber(as<TLaplace>(e).a()); };
  d.command = [](const std::vector<TParameterValue>& f, const TFID_2D&) {
    // One command serves both directions; the mode constant of the kind, known at compile time,
    // selects the inverse.
    return laplaceCommand(f[0].text, TLaplace::kMode == TProcessMode::ILT);
  };
}

// "Multiplied by 2".
template <typename TScalar>
void scalarKind(TTable& t, std::string name, std::string summary, std::string head,
                TCommandRequest (*command)(std::string_view)) {
  auto& d = describe<TScalar>(t, std::move(name), std::move(summary));
  TParameter s = bound<TScalar>(real("scalar", "S", true, 1), &TScalar::scalar, &TScalar::setScalar);
  s.fieldText = "1.0";
  d.parameters = {s};
  d.caption = [head](const TProcessElement& e) { return head + formatNumber(as<TScalar>(e).scalar()); };
  d.command = onText(command);
}

// "Add by data file ref.sm2d with a weighting factor of 0.5": a kind with a
// data file pair, and a weight when TFile has one.
template <typename TFile>
void fileKind(TTable& t, std::string name, std::string summary, std::string messageName, std::string verb,
              std::string head) {
  constexpr bool weighted = std::is_base_of_v<TWeightedFileOperation, TFile>;
  auto& d = describe<TFile>(t, std::move(name), std::move(summary));
  d.parameters = {fileParameter()};
  // An ordinary `if` is enough here because weightParameter compiles for any TFile. The caption
  // below needs `if constexpr`, since f.weight() exists just for the kinds derived from
  // TWeightedFileOperation.
  if (weighted) d.parameters.push_back(weightParameter());
  d.messageName = std::move(messageName);
  d.verb = std::move(verb);
  d.caption = [head](const TProcessElement& e) {
    const auto& f = as<TFile>(e);
    if constexpr (weighted) return head + f.datFilename() + " with a weighting factor of " + formatNumber(f.weight());
    return head + f.datFilename();
  };
  d.command = [](const std::vector<TParameterValue>& f, const TFID_2D&) {
    // Field 0 is the file and field 1, where there is one, the weight. A kind without a weight has
    // a single field, and the command is then given the text "1".
    return fileOperationCommand(TFile::kMode, f.size() > 1 ? f[1].text : std::string("1"), f[0].text);
  };
}

// The position of an entry is the value of its TProcessMode: operationDescription uses the mode as
// an index into this vector. A new kind must be inserted at the place its enumerator has, and
// moving an entry without moving the enumerator would give elements the wrong caption, parameters
// and factory.
std::vector<TOperationDescription> buildDescriptions() {
  std::vector<TOperationDescription> t;
  cutKind<TFIDCutHead>(t, "cuthead", "cut the first N points", "Cut-head", "first", cutHeadCommand);
  cutKind<TFIDCutTail>(t, "cuttail", "cut the last N points", "Cut-tail", "last", cutTailCommand);
  phaseKind<TFIDPhase0>(t, "phase0", "zero-order phase rotation by DEG", "0th",
                        [](const std::vector<TParameterValue>& f, const TFID_2D&) { return phase0Command(numberOf(f[0])); });
  {
    auto& d = describe<TFIDZeroFill>(t, "zerofill", "add N zero points at the end, or in front with prepend");
    // Points are the merged parameter and the direction must agree: appending 100 and then 28
    // becomes one fill of 128, while a prepend after an append stays a step of its own. Left out,
    // the direction is 1, the position of "append".
    d.parameters = {bound<TFIDZeroFill>(count("points", "N"), &TFIDZeroFill::points, &TFIDZeroFill::setPoints),
                    field<TFIDZeroFill>(optional(choice("direction", {{"prepend"}, {"append"}}, 1)),
                                        &TFIDZeroFill::zeroFillMode)};
    d.merge = TMerge::add;
    d.caption = [](const TProcessElement& e) {
      return "Zero fill " + std::to_string(as<TFIDZeroFill>(e).points()) + " point(s)";
    };
    d.command = [](const std::vector<TParameterValue>& f, const TFID_2D&) {
      // The direction comes from the number of the field, not from its text, because a choice is
      // carried by its position; freshFields leaves its text empty.
      return zeroFillCommand(f[0].text, fromNumber<TZeroFillMode>(f[1].number));
    };
  }
  transformKind<TFIDFFT>(t, "fft", "Fourier transform (zero-filled to a power of two first)", "[FFT] ",
                         "Fast Fourier transformation (FFT)");
  {
    auto& d = describe<TPivot>(t, "pivot", "set the pivot of the first-order phase at point P");
    d.parameters = {bound<TPivot>(count("point", "P"), &TPivot::point, &TPivot::setPoint)};
    // A later pivot makes an earlier one pointless, so absorb overwrites instead of adding: 10
    // followed by 50 leaves 50, not 60.
    d.merge = TMerge::replace;
    d.caption = [](const TProcessElement& e) {
      return "Set phase pivot at " + std::to_string(as<TPivot>(e).point()) + "-th point";
    };
    d.command = onText(pivotCommand);
  }
  phaseKind<TFIDPhase1>(t, "phase1", "first-order phase correction by DEG across the spectrum", "1st",
                        onText(phase1Command));
  transformKind<TFIDInverseFFT>(t, "ifft", "inverse Fourier transform", "[Inverse FFT] ",
                                "Inverse Fast Fourier transformation (IFFT)");
  {
    auto& d = describe<TFIDdcOffsetCut>(t, "dcoffset", "subtract the mean of the last N points");
    d.parameters = {
        bound<TFIDdcOffsetCut>(count("points", "N"), &TFIDdcOffsetCut::points, &TFIDdcOffsetCut::setPoints)};
    d.caption = [](const TProcessElement& e) {
      return "DC-offset cut: subtraction by average of the last " + std::to_string(as<TFIDdcOffsetCut>(e).points()) +
             " points";
    };
    d.command = onText(dcOffsetCutCommand);
  }
  {
    using TLine = TFIDlinearBaselineCorrection;
    auto& d = describe<TLine>(t, "baseline",
                              "subtract the line through (X1, Y1RE + i Y1IM) and (X2, Y2RE + i Y2IM) from points X1 to X2");
    TParameter x1 = pointIndex("x1", "X1");
    x1.get = [](const TProcessElement& e) { return TParameterValue{toNumber(as<TLine>(e).x1()), {}}; };
    x1.set = [](TProcessElement& e, const TParameterValue& v) {
      TLine& b = as<TLine>(e);
      // The setter takes a whole point, so the present y values are handed back unchanged along
      // with the new x. The final point is handled likewise, which lets the six parameters be set
      // one at a time in any order.
      b.setInitialPoint(fromNumber<std::int32_t>(v.number), b.y1Re(), b.y1Im());
    };
    TParameter x2 = pointIndex("x2", "X2");
    x2.get = [](const TProcessElement& e) { return TParameterValue{toNumber(as<TLine>(e).x2()), {}}; };
    x2.set = [](TProcessElement& e, const TParameterValue& v) {
      TLine& b = as<TLine>(e);
      b.setFinalPoint(fromNumber<std::int32_t>(v.number), b.y2Re(), b.y2Im());
    };
    // The four y values, each written through the setter of its point.
    const auto y = [](std::string name, std::string placeholder, int which) {
      // `which` counts the y values in the order of the arrays below: 0 and 1 are real and
      // imaginary part at x1, 2 and 3 those at x2. Setting reads all four, replaces one and writes
      // both points back with their x kept, so for 2 the initial point is rewritten with its old
      // values.
      TParameter p = real(std::move(name), std::move(placeholder), true);
      p.get = [which](const TProcessElement& e) {
        const TLine& b = as<TLine>(e);
        const float v[4] = {b.y1Re(), b.y1Im(), b.y2Re(), b.y2Im()};
        return TParameterValue{v[which], {}};
      };
      p.set = [which](TProcessElement& e, const TParameterValue& v) {
        TLine& b = as<TLine>(e);
        float y[4] = {b.y1Re(), b.y1Im(), b.y2Re(), b.y2Im()};
        y[which] = static_cast<float>(v.number);
        b.setInitialPoint(b.x1(), y[0], y[1]);
        b.setFinalPoint(b.x2(), y[2], y[3]);
      };
      return p;
    };
    // The order is that of the recipe and of the fields: the command below reads f[0] to f[2] as
    // the first point and f[3] to f[5] as the second. Change both together.
    d.parameters = {x1, y("y1Re", "Y1RE", 0), y("y1Im", "Y1IM", 1), x2, y("y2Re", "Y2RE", 2), y("y2Im", "Y2IM", 3)};
    // Its y values are read off the set it was recorded on.
    d.fidByFid = false;
    d.caption = [](const TProcessElement& e) {
      const TLine& b = as<TLine>(e);
      return "linear baseline correction: " + baselinePoint(b.x1(), b.y1Re(), b.y1Im()) + " - " +
             baselinePoint(b.x2(), b.y2Re(), b.y2Im());
    };
    d.command = [](const std::vector<TParameterValue>& f, const TFID_2D& set) {
      return baselineCommand(f[0].text, f[1].text, f[2].text, f[3].text, f[4].text, f[5].text, set.al());
    };
  }
  laplaceKind<TFIDLT>(t, "lt", "Laplace transform with damping constant A", "Laplace transform: ");
  laplaceKind<TFIDILT>(t, "ilt", "inverse Laplace transform with damping constant A", "Inverse Laplace transform: ");
  fileKind<TFIDAddFID>(t, "add", "add the data file pair FILE times W (1 unless given)", "AddFID", "add",
                       "Add by data file ");
  fileKind<TFIDSubtractFID>(t, "sub", "subtract the data file pair FILE times W (1 unless given)", "SubtractFID",
                            "subtract", "Subtract by data file ");
  fileKind<TFIDMultiplyFID>(t, "mulfile", "multiply point by point with the data file pair FILE", "MultiplyFID",
                            "multiply", "Multiply with data file ");
  fileKind<TFIDDivideFID>(t, "divfile", "divide point by point by the data file pair FILE", "DivideFID", "divide",
                          "Divide by data file ");
  fileKind<TFIDJoinFID>(t, "join", "append the points of the data file pair FILE times W to each FID", "JoinFID",
                        "join", "Join with data file ");
  // Refers to the join entry appended just before, so it must stay directly behind that call. Join
  // puts the file's points after those of the FID instead of pairing them one to one.
  t.back().checksPointCount = false;
  fixedKind<TFlatten>(t, "flatten", "reduce every FID to its mean", "Flatten", without(flattenCommand));
  fixedKind<TTranspose>(t, "transpose", "exchange FIDs and points", "Transpose", without(transposeCommand));
  fixedKind<TaverageOverT1>(t, "average", "one FID, the mean over the FIDs (two or more)", "average over T1",
                            without([] { return averageCommand(false); }));
  fixedKind<TabsAverageOverT1>(t, "absaverage", "one FID, the mean of the magnitudes over the FIDs",
                               "average of absolute values over T1", without([] { return averageCommand(true); }));
  {
    auto& d = describe<TCovariance>(t, "covariance", "covariance matrix over the FIDs; hyper pairs the FIDs as t1 "
                                                "hypercomplex, inner leaves the means in");
    // The element stores an enumeration rather than a bool, hence the hand-written getter and
    // setter that map hypercomplex to 1 and real to 0. Off has a word of its own here, so a recipe
    // may say "real" outright; "inner" has no such counterpart.
    TParameter hyper = flag("hypercomplex", {"real"}, {"hyper"});
    hyper.get = [](const TProcessElement& e) {
      return TParameterValue{as<TCovariance>(e).covarianceMode == TCovarianceMode::cvHyperComplex ? 1.0 : 0.0, {}};
    };
    hyper.set = [](TProcessElement& e, const TParameterValue& v) {
      as<TCovariance>(e).covarianceMode = on(v) ? TCovarianceMode::cvHyperComplex : TCovarianceMode::cvReal;
    };
    d.parameters = {hyper, field<TCovariance>(flag("inner product", {}, {"inner"}), &TCovariance::innerProductQ)};
    d.matrix = true;
    d.caption = [](const TProcessElement& e) {
      return as<TCovariance>(e).covarianceMode == TCovarianceMode::cvReal ? std::string("Covariance (t1 real)")
                                                                          : std::string("Covariance (t1 hypercomplex)");
    };
    d.command = [](const std::vector<TParameterValue>& f, const TFID_2D&) {
      return covarianceCommand(on(f[0]), on(f[1]));
    };
  }
  fixedKind<TCrossCorrelation>(t, "crosscorr", "correlation matrix of a square table", "Cross correlation",
                               without(crossCorrelationCommand))
      .matrix = true;
  {
    auto& d = describe<TPCW>(t, "pcw",
                  "phase covariance weighting; soft steps the reference phase through one turn, DEG by DEG "
                  "per FID otherwise");
    TParameter increment = field<TPCW>(real("phase increment", "DEG", true, 0, "degrees"), &TPCW::phaseIncrementDeg);
    increment.fieldText = "0.0";
    // Index in d.parameters of the flag that makes the increment superfluous, so the soft flag has
    // to remain first in the list. recipeSyntax uses it to write the two as alternatives,
    // "pcw:soft|DEG".
    increment.unusedWhenFlag = 0;
    d.parameters = {field<TPCW>(flag("software phase increment", {}, {"soft"}), &TPCW::softwarePhaseIncrement), increment};
    d.caption = [](const TProcessElement&) { return std::string("Phase Covariance Weighting (PCW)"); };
    d.command = [](const std::vector<TParameterValue>& f, const TFID_2D&) {
      // With the flag on, the increment's field is not consulted: an empty text is passed instead,
      // so something left over in that field cannot cause a refusal.
      return phaseCovarianceCommand(on(f[0]), on(f[0]) ? std::string() : f[1].text);
    };
  }
  {
    auto& d = describe<TFIDExtrapolate>(t, "extrapolate", "append ADD points, each the mean of the last AVG points");
    d.parameters = {
        bound<TFIDExtrapolate>(count("add points", "ADD"), &TFIDExtrapolate::addPoints, &TFIDExtrapolate::setAddPoints),
        bound<TFIDExtrapolate>(count("average points", "AVG"), &TFIDExtrapolate::averagePoints,
                               &TFIDExtrapolate::setAveragePoints)};
    d.caption = [](const TProcessElement& e) {
      const auto& x = as<TFIDExtrapolate>(e);
      return "Extrapolate FID with " + std::to_string(x.addPoints()) + " points by average of the last " +
             std::to_string(x.averagePoints()) + " points.";
    };
    d.command = [](const std::vector<TParameterValue>& f, const TFID_2D&) {
      return extrapolateCommand(f[0].text, f[1].text);
    };
  }
  {
    auto& d = describe<TFIDApodization>(t, "apodize", "window function imposing a line of full width WIDTH_HZ at half height");
    d.parameters = {
        bound<TFIDApodization>(choice("type", {{"gaussian"}, {"lorenzian", "lorentzian"}, {"sinc"}}, 0),
                               &TFIDApodization::apType, &TFIDApodization::setApType),
        bound<TFIDApodization>(real("width", "WIDTH_HZ", true, 0, "Hz"), &TFIDApodization::width,
                               &TFIDApodization::setWidth)};
    d.caption = [](const TProcessElement& e) {
      const auto& a = as<TFIDApodization>(e);
      const char* name = "Gaussian";
      if (a.apType() == TapodizationType::Lorenzian) name = "Lorenzian";
      if (a.apType() == TapodizationType::Sinc) name = "Sinc";
      return std::string(name) + " apodization (" + formatNumber(a.width()) + "Hz)";
    };
    d.command = [](const std::vector<TParameterValue>& f, const TFID_2D&) {
      return apodizationCommand(f[1].text, fromNumber<TapodizationType>(f[0].number));
    };
  }
  scalarKind<TFIDMultiplyScalar>(t, "mul", "multiply by S", "Multiplied by ", multiplyScalarCommand);
  scalarKind<TFIDDivideScalar>(t, "div", "divide by S", "Divide by ", divideScalarCommand);
  fixedKind<THausholder>(t, "householder",
                         "Householder tridiagonalisation of a square table (real: the matrix, imaginary: the "
                         "transformation)",
                         "Hausholder decomposition (Re <- diag. elements, Im <- trans matrix)")
      .matrix = true;
  fixedKind<TinverseHausholder>(t, "ihouseholder", "recompose the matrix of householder (a check)",
                                "Hausholder recomposition (for testing purpose)")
      .matrix = true;
  {
    auto& d = describe<TFIDGroupDelay>(t, "groupdelay",
                                       "remove the digital filter's group delay the data set records, or P points");
    // real() has set the minimum to the negative limit, so the 0 must be assigned afterwards. A
    // blank field stays allowed and means the delay recorded with the data set.
    TParameter points = leftToData(real("points", "P", false));
    points.minimum = 0;
    d.parameters = {bound<TFIDGroupDelay>(points, &TFIDGroupDelay::points, &TFIDGroupDelay::setPoints)};
    d.caption = [](const TProcessElement& e) {
      const auto& g = as<TFIDGroupDelay>(e);
      // Three cases in this order: a finite number was given by the user; otherwise a warning
      // explains the outcome; otherwise the amount in `removed` is reported. The finite test must
      // come first, because points() holds the non-finite mark when the delay is left to the data
      // set.
      if (std::isfinite(g.points())) return "Group delay removed: " + formatNumber(g.points()) + " point(s)";
      if (g.warning) return "Group delay: " + g.warningMessage;
      return "Group delay removed: " + formatNumber(g.removed) + " point(s), as recorded with the data set";
    };
  }
  {
    auto& d = describe<TReference>(t, "reference",
                                   "ppm scale: the line HZ from the carrier (the largest line unless given) is at PPM");
    TParameter offset = leftToData(real("offset", "HZ", false, 0, "Hz"));
    offset.leftEmpty = "the largest line";
    d.parameters = {bound<TReference>(real("shift", "PPM", false, 0, "ppm"), &TReference::ppm, &TReference::setPpm),
                    bound<TReference>(offset, &TReference::hz, &TReference::setHz)};
    d.caption = [](const TProcessElement& e) {
      const auto& r = as<TReference>(e);
      // A finite hz was given explicitly and is shown as it is. Otherwise the caption names the
      // largest line and shows foundHz, limited to 8 digits because it is a measured position and
      // not a typed number.
      const std::string at = std::isfinite(r.hz()) ? formatNumber(r.hz())
                                                   : "the largest line, " + formatGeneral(r.foundHz, 8);
      return "Reference: " + formatNumber(r.ppm()) + " ppm at " + at + " Hz from the carrier";
    };
  }
  {
    auto& d = describe<TFIDAutoPhase>(t, "autophase",
                                      "find and apply the zero- and first-order phase that make the spectrum "
                                      "absorptive; 0: the zero order only");
    // The word for on is "0", so the recipe "autophase:0" gives the flag the number 1 and sets
    // zeroOnly to true. Without the word both orders are corrected.
    d.parameters = {field<TFIDAutoPhase>(flag("zero order only", {}, {"0"}), &TFIDAutoPhase::zeroOnly)};
    d.caption = [](const TProcessElement& e) {
      const auto& a = as<TFIDAutoPhase>(e);
      if (a.zeroOnly) return "Automatic phase correction: 0th order " + formatGeneral(a.found0, 5) + " degree";
      return "Automatic phase correction: 0th order " + formatGeneral(a.found0, 5) + " degree, 1st order " +
             formatGeneral(a.found1, 5) + " degree";
    };
  }
  {
    auto& d = describe<TFIDAutoBaseline>(t, "autobaseline",
                                         "subtract the polynomial of ORDER (0 to 5, 3 unless given) fitted "
                                         "through the points that hold no line");
    // The general count limit is replaced by 5, so an order of 7 is refused by limitRefusal. The
    // default of 3 is also what freshFields shows.
    TParameter order = optional(count("order", "ORDER"));
    order.maximum = 5;
    order.defaultValue = 3;
    d.parameters = {bound<TFIDAutoBaseline>(order, &TFIDAutoBaseline::order, &TFIDAutoBaseline::setOrder)};
    d.caption = [](const TProcessElement& e) {
      return "Automatic baseline correction: polynomial of order " +
             std::to_string(as<TFIDAutoBaseline>(e).order());
    };
  }
  return t;
}

// Exact comparison, with no tolerance. It serves all parameter types: a file differs in its text,
// the others in their number.
bool sameValue(const TParameterValue& a, const TParameterValue& b) { return a.number == b.number && a.text == b.text; }

}  // namespace

// Built on the first call, which C++ makes safe across threads, and constant from then on. The
// references and pointers that the lookups below return into it therefore stay valid while the
// program runs, and no other static object depends on the order of initialisation.
const std::vector<TOperationDescription>& operationDescriptions() {
  static const std::vector<TOperationDescription> table = buildDescriptions();
  return table;
}

// The mode must lie inside the table. The assertion vanishes in builds with NDEBUG and the index
// is then unchecked, so a caller holding a doubtful mode has to compare it with the size first, as
// createProcessElement does.
const TOperationDescription& operationDescription(TProcessMode mode) {
  // A kind without a description is a programmer's slip: describe it in
  // buildDescriptions.
  assert(static_cast<std::size_t>(mode) < operationDescriptions().size());
  return operationDescriptions()[static_cast<std::size_t>(mode)];
}

// Ignores the case of `name`, so "FFT" finds "fft", but does not trim blanks. An unknown name
// gives nullptr.
const TOperationDescription* findOperation(std::string_view name) {
  const std::string key = lower(name);
  for (const TOperationDescription& d : operationDescriptions()) {
    if (d.name == key) return &d;
  }
  return nullptr;
}

// Compares the parameter's name exactly, case included, and not its placeholder: "points" is found
// for a cut, "N" is not. Gives nullptr when the kind has no such parameter.
const TParameter* findParameter(TProcessMode mode, std::string_view name) {
  for (const TParameter& p : operationDescription(mode).parameters) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

namespace {

// Choices and flags are shown by the words that can be typed, joined with "|", the rest by their
// placeholder: "prepend|append" for the direction of a zero fill, "N" for its points.
std::string tokenText(const TParameter& p) {
  if (p.type != TParameterType::choice && p.type != TParameterType::flag) return p.placeholder;
  std::string out;
  for (const std::string& w : parameterWords(p)) out += (out.empty() ? "" : "|") + w;
  return out;
}

}  // namespace

// One word per alternative, the first spelling. An alternative without words is skipped, so
// "inner" stands alone. For a flag the on word comes first, giving "hyper" before "real", whereas
// a choice keeps the order of its numbers.
std::vector<std::string> parameterWords(const TParameter& p) {
  std::vector<std::string> out;
  const auto append = [&out](const std::vector<std::string>& w) {
    if (!w.empty()) out.push_back(w[0]);
  };
  if (p.type == TParameterType::flag) {
    append(p.words[1]);
    append(p.words[0]);
    return out;
  }
  for (const auto& w : p.words) append(w);
  return out;
}

// Two words get the "neither ... nor" form. Three are joined with a comma and a final "or":
// "gaussian, lorenzian or sinc". A single word falls through to the list form and reads "is not
// inner".
std::string notOneOfMessage(std::string_view text, const std::vector<std::string>& words) {
  const std::string t = "\"" + trimBlanks(text) + "\"";
  if (words.size() == 2) return t + " is neither \"" + words[0] + "\" nor \"" + words[1] + "\"";
  std::string list;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) list += k + 1 == words.size() ? " or " : ", ";
    list += words[k];
  }
  return t + " is not " + list;
}

// Builds the text a user types for the operation. Parameters follow a colon and then commas, and
// an optional one is bracketed together with its separator: zero fill gives
// "zerofill:N[,prepend|append]" and covariance "covariance[:hyper|real][,inner]".
std::string recipeSyntax(const TOperationDescription& d) {
  std::string out = d.name;
  bool first = true;
  for (std::size_t i = 0; i < d.parameters.size(); ++i) {
    const TParameter& p = d.parameters[i];
    // A flag that makes a later parameter unused is written with it, as the
    // one or the other.
    const bool givesWayToLater = std::any_of(d.parameters.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                             d.parameters.end(), [i](const TParameter& q) {
                                               return q.unusedWhenFlag == static_cast<int>(i);
                                             });
    // Skipping leaves `first` untouched, so the parameter that takes over the flag still gets the
    // colon.
    if (givesWayToLater) continue;
    std::string token = tokenText(p);
    bool optionalToken = p.optional;
    if (p.unusedWhenFlag >= 0) {
      // The flag's words come before the placeholder, as in "soft|DEG". The optional mark is that
      // of the present parameter, not of the flag, so the pair for pcw is written without brackets
      // even though every flag is optional.
      token = tokenText(d.parameters[static_cast<std::size_t>(p.unusedWhenFlag)]) + "|" + token;
    }
    const std::string separator = first ? ":" : ",";
    out += optionalToken ? "[" + separator + token + "]" : separator + token;
    first = false;
  }
  return out;
}

// Returns the message when the value is refused and nothing when it is accepted. The rounding
// comes first because a double can be finite while its float is not: 1e39 fits a double but
// exceeds the float range. The finite test stands apart from the limits, since a parameter left to
// the data has a non-finite maximum that would let infinity through.
std::optional<std::string> limitRefusal(const TParameter& p, double value, std::string_view text) {
  const double stored = p.single ? static_cast<double>(static_cast<float>(value)) : value;
  if (std::isfinite(stored) && stored >= p.minimum && stored <= p.maximum) return std::nullopt;
  // 9 significant digits identify a float and 17 a double, so the limits are printed without being
  // rounded to a different value.
  const int digits = p.single ? 9 : 17;
  return "\"" + trimBlanks(text) + "\" is out of range: the " + p.name + " lies between " +
         formatGeneral(p.minimum, digits) + " and " + formatGeneral(p.maximum, digits);
}

// An empty result means success; otherwise it holds the reason. `value` is written before anything
// is checked, with the default number and the trimmed text, so after a refusal it must not be used
// as a reading. For a file the trimmed text is itself the result.
std::optional<std::string> readParameter(const TParameter& p, std::string_view text, TParameterValue& value) {
  const std::string t = trimBlanks(text);
  value = TParameterValue{p.defaultValue, t};
  switch (p.type) {
    case TParameterType::whole: {
      const auto n = parseInteger(t);
      // Where negative numbers are not allowed at all, -3 is answered with "not a whole number"
      // rather than with a range. Values too large go on to limitRefusal, which names the limits.
      if (!n || (*n < 0 && p.minimum >= 0)) return "\"" + t + "\" is not a whole number";
      value.number = static_cast<double>(*n);
      return limitRefusal(p, value.number, t);
    }
    case TParameterType::number: {
      const auto x = parseNumber(t);
      if (!x) return "\"" + t + "\" is not a number";
      value.number = *x;
      return limitRefusal(p, value.number, t);
    }
    case TParameterType::choice:
    case TParameterType::flag: {
      // Case does not matter in the text, and each spelling listed is accepted: "Lorentzian" is
      // lowered, matches the second spelling in position 1 and yields the number 1.
      const std::string key = lower(t);
      for (std::size_t k = 0; k < p.words.size(); ++k) {
        for (const std::string& w : p.words[k]) {
          if (w == key) {
            value.number = static_cast<double>(k);
            return std::nullopt;
          }
        }
      }
      return notOneOfMessage(t, parameterWords(p));
    }
    case TParameterType::file:
      if (t.empty()) return "no file name";
      return std::nullopt;
  }
  return std::nullopt;
}

// The values a form starts with, one per parameter and in their order. Numbers get a text,
// fieldText if there is one, so a weight is {1, "1.0"}. Choices, flags and files carry no text,
// and a parameter left to the data is blank with its non-finite default as the number.
std::vector<TParameterValue> freshFields(const TOperationDescription& d) {
  std::vector<TParameterValue> values;
  for (const TParameter& p : d.parameters) {
    TParameterValue v{p.defaultValue, {}};
    const bool leftToData = !std::isfinite(p.defaultValue);
    if ((p.type == TParameterType::whole || p.type == TParameterType::number) && !leftToData) {
      v.text = p.fieldText.empty() ? formatNumber(p.defaultValue) : p.fieldText;
    }
    values.push_back(v);
  }
  return values;
}

// Turns filled-in fields into a request. A kind with its own command handles them there, and may
// look at the data set. For the others the element is created and its parameters are set one by
// one; the first refusal ends the work, and the half-filled element is destroyed with its
// unique_ptr.
TCommandRequest fieldCommand(const TOperationDescription& d, const std::vector<TParameterValue>& fields,
                             const TFID_2D& set) {
  if (d.command) return d.command(fields, set);
  std::unique_ptr<TProcessElement> element = d.create();
  for (std::size_t k = 0; k < d.parameters.size() && k < fields.size(); ++k) {
    const TParameter& p = d.parameters[k];
    // Choices and flags are used by the number already in the field. Numbers and files are read
    // again from their text, which is what the user edited, so a number in the field that
    // disagrees with the text is ignored. Parameters beyond the end of `fields` keep what the
    // factory gave them.
    TParameterValue v = fields[k];
    const bool leftToData = !std::isfinite(p.defaultValue) && trimBlanks(v.text).empty();
    // Must be settled before readParameter, which would try to read the blank text as a number and
    // would also refuse a non-finite value.
    if (leftToData) {
      v.number = p.defaultValue;
    } else if (p.type == TParameterType::whole || p.type == TParameterType::number ||
               p.type == TParameterType::file) {
      if (auto why = readParameter(p, fields[k].text, v)) return TCommandRequest::refuse(*why);
    }
    p.set(*element, v);
  }
  return TCommandRequest::apply(std::move(element));
}

// One line per operation in table order. The first pass finds the longest syntax, and each syntax
// is then padded to that width plus 2, so the summaries line up in a column and at least two
// blanks separate them. Units follow the summary, as in "(DEG in degrees)".
std::vector<std::string> operationHelpLines() {
  std::vector<std::string> lines;
  std::size_t width = 0;
  for (const TOperationDescription& d : operationDescriptions()) width = std::max(width, recipeSyntax(d).size());
  for (const TOperationDescription& d : operationDescriptions()) {
    std::string line = "  " + recipeSyntax(d);
    line.append(width + 2 - recipeSyntax(d).size(), ' ');
    line += d.summary;
    for (const TParameter& p : d.parameters) {
      if (!p.unit.empty()) line += " (" + p.placeholder + " in " + p.unit + ")";
    }
    lines.push_back(line);
  }
  return lines;
}

// ------------------------------------------------- what elements take from it

std::string TProcessElement::caption() const { return operationDescription(FMode).caption(*this); }

// A copy with the same settings but without the outcome of an earlier run: the error and warning
// flags and their messages are cleared. Anything else that clone() carries over is kept, and this
// element is not changed.
std::unique_ptr<TProcessElement> TProcessElement::freshCopy() const {
  std::unique_ptr<TProcessElement> copy = clone();
  copy->error = false;
  copy->errorMessage.clear();
  copy->warning = false;
  copy->warningMessage.clear();
  return copy;
}

// Tries to take the following step into this one; true means `next` is now covered and its effect
// is contained here. Both must be of the same kind, that kind must merge, and the parameters other
// than the merged one must be equal. All tests come before the single write at the end, so after
// false this element is unchanged.
bool TProcessElement::absorb(const TProcessElement& next) {
  if (next.Mode() != FMode) return false;
  const TOperationDescription& d = operationDescription(FMode);
  if (d.merge == TMerge::none) return false;
  for (std::size_t k = 0; k < d.parameters.size(); ++k) {
    if (k != d.merged && !sameValue(d.parameters[k].get(*this), d.parameters[k].get(next))) return false;
  }
  const TParameter& p = d.parameters[d.merged];
  // Starts from the later value, which is already the answer for a replacing kind. An adding kind
  // then adds the earlier one: rotations of 30 and -10 degrees give 20.
  TParameterValue v = p.get(next);
  if (d.merge == TMerge::add) {
    // Two values whose sum is no number (two huge angles) stay two steps.
    if (!std::isfinite(v.number + p.get(*this).number)) return false;
    v.number += p.get(*this).number;
  }
  p.set(*this, v);
  return true;
}

// Gives nullptr for a mode outside the table, so the caller must test the result. The cast to an
// unsigned type makes a negative mode very large, and the one comparison catches it too.
std::unique_ptr<TProcessElement> createProcessElement(TProcessMode mode) {
  if (static_cast<std::size_t>(mode) >= operationDescriptions().size()) return nullptr;
  return operationDescription(mode).create();
}

}  // namespace mirvale
