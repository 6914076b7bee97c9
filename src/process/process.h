// The processing operations of the data-process page and the list of the
// operations applied so far.
//
// Every change the page makes to the processing data set is an element: an
// object that keeps the operation's parameters and applies itself to one FID
// or to a whole data set. The page keeps the elements that succeeded, in
// order, in a TProcessOperations, so that a processing recipe worked out on
// one data set can be replayed on the next (processCommands.h has the one
// routine that applies and records, and the replay).
//
// Process returns 0 on success; any other value is a failure with `error`
// set and `errorMessage` filled (the FID forms of the two cuts fail without
// a message; their data-set forms supply it). Nothing throws.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/FIDUnit.h"

namespace mirvale {

// The kinds of operation, in the order of their ordinal values (recipes and
// stored lists depend on it).
enum class TProcessMode : std::uint8_t {
  cutHead,
  cutTail,
  phaseZero,
  ZeroFill,
  FFT,
  Pivot,
  phaseFirst,
  IFFT,
  DCOffsetCut,
  linearBaselineCorrection,
  LT,
  ILT,
  AddFID,
  subtractFID,
  multiplyFID,
  divideFID,
  JoinFID,
  Flatten,
  Transpose,
  averageOverT1,
  absAverageOverT1,
  Covariance,
  CrossCorrelation,
  phaseCovarianceWeighting,
  extrapolate,
  apodization,
  multiplyScalar,
  divideScalar,
  Hausholder,
  inverseHausholder,
  groupDelay,
  reference,
  autoPhase,
  autoBaseline,
};

// What an operation works on: one FID at a time (its data-set form
// applies it to every FID), the set with a stored data file pair, or the
// set as a table across its FIDs. The last two have no FID form.
enum class TOperationFamily : std::uint8_t { oneDimensional, dataFile, array };

class TProcessElement {
 public:
  explicit TProcessElement(TProcessMode mode) : FMode(mode) {}
  virtual ~TProcessElement() = default;
  TProcessElement(const TProcessElement&) = default;
  TProcessElement& operator=(const TProcessElement&) = default;

  // Applies the operation to one FID. The operations that work across the
  // FIDs of a set, and those with other data files, have no FID form: they
  // refuse with a message here.
  virtual std::int32_t Process(TFID& FID);
  // Applies the operation to a data set.
  virtual std::int32_t Process(TFID_2D& FID2D) = 0;

  // The text of the operation's line in the list, as its description
  // (operationTable.h) builds it.
  std::string caption() const;
  // A new element of the same kind with the same parameters and none of the
  // run state (error, warning): what the list records.
  std::unique_ptr<TProcessElement> freshCopy() const;
  // Takes the parameter of `next` into this element when the description
  // merges the two into one (consecutive cuts, zero-fills of one direction
  // and phase corrections add, a pivot replaces); false when they stay two
  // elements.
  bool absorb(const TProcessElement& next);
  // The points a cut removes or a zero-fill adds; 0 for the other kinds.
  virtual std::uint32_t formPoints() const { return 0; }

  TProcessMode Mode() const { return FMode; }

  bool error = false;
  std::string errorMessage;
  // Set when the last Process did something the user should know (the
  // automatic zero-fill of the Fourier transforms).
  bool warning = false;
  std::string warningMessage;

 protected:
  std::int32_t fail(std::string message);
  virtual std::unique_ptr<TProcessElement> clone() const = 0;

 private:
  TProcessMode FMode;
};

// The base of a concrete element class: sets the kind and copies the
// element for the list. TBase is TProcessElement or a family's base.
template <typename TDerived, TProcessMode TMode, typename TBase = TProcessElement>
class TElementOf : public TBase {
 public:
  static constexpr TProcessMode kMode = TMode;
  TElementOf() : TBase(TMode) {}

 protected:
  std::unique_ptr<TProcessElement> clone() const override {
    return std::make_unique<TDerived>(static_cast<const TDerived&>(*this));
  }
};

// The parameters of the kinds, each with its property and setter (or a
// public field where the window sets it directly); a kind inherits the set
// it takes. Their ranges, defaults and recipe words are in the kind's
// description.
struct TNoParameters {};

class TPointsParameter {
 public:
  std::uint32_t points() const { return FPoints; }
  void setPoints(std::uint32_t n) { FPoints = n; }

 protected:
  std::uint32_t FPoints = 0;
};

enum class TZeroFillMode : std::uint8_t { zfPrepend, zfAppend };

struct TZeroFillParameters : TPointsParameter {
  TZeroFillMode zeroFillMode = TZeroFillMode::zfAppend;
};

class TAngleParameter {
 public:
  double angle() const { return FAngle; }
  void setAngle(double deg) { FAngle = deg; }

 protected:
  double FAngle = 0;
};

class TPivotParameter {
 public:
  std::uint32_t point() const { return FPoint; }
  void setPoint(std::uint32_t p) { FPoint = p; }

 protected:
  std::uint32_t FPoint = 0;
};

// Two points (x, yRe + i yIm) of a straight line; x is a point index.
class TBaselineParameters {
 public:
  void setInitialPoint(std::int32_t x, float yRe, float yIm);
  void setFinalPoint(std::int32_t x, float yRe, float yIm);
  std::int32_t x1() const { return Fx1; }
  float y1Re() const { return Fy1Re; }
  float y1Im() const { return Fy1Im; }
  std::int32_t x2() const { return Fx2; }
  float y2Re() const { return Fy2Re; }
  float y2Im() const { return Fy2Im; }

 protected:
  std::int32_t Fx1 = 0;
  std::int32_t Fx2 = 0;
  float Fy1Re = 0;
  float Fy1Im = 0;
  float Fy2Re = 0;
  float Fy2Im = 0;
};

// The damping constant a of the Laplace transforms.
class TDampingParameter {
 public:
  float a() const { return FA; }
  void setA(float a) { FA = a; }

 protected:
  float FA = 0;
};

class TExtrapolateParameters {
 public:
  std::uint32_t addPoints() const { return FAddPoints; }
  void setAddPoints(std::uint32_t n) { FAddPoints = n; }
  std::uint32_t averagePoints() const { return FAveragePoints; }
  void setAveragePoints(std::uint32_t n) { FAveragePoints = n; }

 protected:
  std::uint32_t FAddPoints = 0;
  std::uint32_t FAveragePoints = 0;
};

enum class TapodizationType : std::uint8_t { Gaussian, Lorenzian, Sinc };

// `width` is the full width at half height, in Hz, of the line that the
// window imposes on the spectrum.
class TApodizationParameters {
 public:
  float width() const { return FWidth; }
  void setWidth(float hz) { FWidth = hz; }
  TapodizationType apType() const { return FApType; }
  void setApType(TapodizationType t) { FApType = t; }

 protected:
  float FWidth = 0;
  TapodizationType FApType = TapodizationType::Gaussian;
};

class TScalarParameter {
 public:
  float scalar() const { return FScalar; }
  void setScalar(float s) { FScalar = s; }

 protected:
  float FScalar = 1;
};

// A parameter that may be left to the data set holds this while it is.
inline constexpr double kLeftToData = std::numeric_limits<double>::infinity();

// `points` of delay (fractional); left to the data, the delay the data set
// records. `removed` is what the last Process took away (run state, for the
// caption).
class TGroupDelayParameters {
 public:
  double points() const { return FPoints; }
  void setPoints(double p) { FPoints = p; }
  double removed = 0;

 protected:
  double FPoints = kLeftToData;
  // The delay the data-set form found for its FIDs.
  double FFromSet = 0;
};

// The shift `ppm` that the line `hz` from the carrier gets; `hz` left to
// the data is the largest line. `foundHz` is the line the last Process
// took (run state).
class TReferenceParameters {
 public:
  double ppm() const { return FPpm; }
  void setPpm(double v) { FPpm = v; }
  double hz() const { return FHz; }
  void setHz(double v) { FHz = v; }
  double foundHz = 0;

 protected:
  double FPpm = 0;
  double FHz = kLeftToData;
};

// With `zeroOnly` only the zero-order phase is sought. `found0` and
// `found1` are the angles (degrees) the last Process found for FID 0 (run
// state, for the caption).
struct TAutoPhaseParameters {
  bool zeroOnly = false;
  double found0 = 0;
  double found1 = 0;
};

// The order, 0 ... 5, of the baseline polynomial.
class TAutoBaselineParameters {
 public:
  std::uint32_t order() const { return FOrder; }
  void setOrder(std::uint32_t n) { FOrder = n; }

 protected:
  std::uint32_t FOrder = 3;
};

enum class TCovarianceMode : std::uint8_t { cvReal, cvHyperComplex };

struct TCovarianceParameters {
  TCovarianceMode covarianceMode = TCovarianceMode::cvReal;
  // No mean subtracted: the plain inner products.
  bool innerProductQ = false;
};

struct TPCWParameters {
  // The reference phases step through one full turn over the FIDs and the
  // data are turned back by them first; otherwise they step by
  // phaseIncrementDeg.
  bool softwarePhaseIncrement = false;
  float phaseIncrementDeg = 0;
};

// ------------------------------------------------------------ the kinds
//
// Each kind is a family's class template instantiated for the kind and its
// parameters. What a kind adds is the one form of its own, defined in the
// file of its group as an explicit specialization
// (`template <> std::int32_t TFIDFFT::Process(TFID& FID) { ... }`) and
// declared below the names of its group; the family gives the other form.

// How a one-dimensional kind applies its FID form to a data set.
enum class TSetForm : std::uint8_t {
  // Every FID, going on after a failure; fails when any FID failed.
  everyFID,
  // As everyFID, then the set takes the length of FID 0: the Laplace
  // transforms, which fill every FID to a power of two.
  settling,
  // The cuts: checked on the set before any FID changes; a FID form that
  // fails (without a message) fails the set with the kind's message.
  cut,
  // The Fourier transforms: every FID, then the set takes the length of
  // FID 0 (a fill to a power of two is the warning).
  transform,
  // The phase corrections: every FID; they cannot fail.
  phase,
  // The zero-fill: the memory of the longer set checked first; every FID,
  // going on after a failure; the set takes the length of FID 0; fails when
  // the element's error is set.
  zeroFill,
  // The kind's own, declared with its FID form.
  own,
};

// The data-set form `form` of `element`, whose FID form does the work;
// `points` is the number of points a cut removes or a zero-fill adds.
std::int32_t applySetForm(TProcessElement& element, TSetForm form, std::uint32_t points, TFID_2D& FID2D);

// The parts of the forms that wrap the FID form in a loop over every FID
// (everyFID, settling, transform, phase, zeroFill), for applySetForm and
// for the loops that take the FIDs through several operations in turn.
bool loopsOverEveryFID(TSetForm form);
// Before the first of `count` FIDs of `al` points: clears what the form
// clears and checks the memory it needs; the refusal, or empty.
std::string beforeEveryFID(TProcessElement& element, TSetForm form, std::uint32_t points, std::uint32_t count,
                           std::uint32_t al);
// The points every FID of `al` points has after the form.
std::uint32_t lengthAfter(TSetForm form, std::uint32_t points, std::uint32_t al);
// After the last FID: the form's result, given whether any FID form failed.
std::int32_t afterEveryFID(TProcessElement& element, TSetForm form, bool anyFIDFailed);
// Whether the set then takes the length of its FID 0.
bool settlesLength(TSetForm form);

// A one-dimensional kind: its FID form is its own.
template <TProcessMode TMode, TSetForm TForm, typename TParameters = TNoParameters>
class TOneDimensionalElement final : public TElementOf<TOneDimensionalElement<TMode, TForm, TParameters>, TMode>,
                                     public TParameters {
 public:
  static constexpr TOperationFamily kFamily = TOperationFamily::oneDimensional;
  static constexpr TSetForm kSetForm = TForm;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override {
    static_assert(TForm != TSetForm::own, "a kind with a data-set form of its own declares it");
    return applySetForm(*this, TForm, formPoints(), FID2D);
  }
  std::uint32_t formPoints() const override {
    if constexpr (TForm == TSetForm::cut || TForm == TSetForm::zeroFill) return this->points();
    return 0;
  }
};

// A kind that works across the FIDs of a set: its data-set form is its
// own, and it has no FID form.
template <TProcessMode TMode, typename TParameters = TNoParameters>
class TArrayElement final : public TElementOf<TArrayElement<TMode, TParameters>, TMode>, public TParameters {
 public:
  static constexpr TOperationFamily kFamily = TOperationFamily::array;
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
};

// ------------------------------------------------- one-dimensional operations
//
// Time t of point i is i x DW / 1000000 seconds, DW of the FID in
// microseconds. A FID keeps at least 1 point after a cut and holds at most
// kMaxPointsPerFID after a zero-fill or an extrapolation.

// Removes the first `points` points.
using TFIDCutHead = TOneDimensionalElement<TProcessMode::cutHead, TSetForm::cut, TPointsParameter>;
// Removes the last `points` points.
using TFIDCutTail = TOneDimensionalElement<TProcessMode::cutTail, TSetForm::cut, TPointsParameter>;
// Adds `points` zeros at the end (zfAppend) or in front (zfPrepend). Only a
// zero-fill of the same direction merges with it, so that a prepend
// followed by an append replays as it was done.
using TFIDZeroFill = TOneDimensionalElement<TProcessMode::ZeroFill, TSetForm::zeroFill, TZeroFillParameters>;
// Forward transform scaled by 1/N: the spectrum of a constant 1 + 0i is 1 at
// index N/2. A FID that is not a power of two long is zero-filled first, and
// the warning says so.
using TFIDFFT = TOneDimensionalElement<TProcessMode::FFT, TSetForm::transform>;
// Unscaled inverse transform, so that FFT then IFFT returns the time signal.
using TFIDInverseFFT = TOneDimensionalElement<TProcessMode::IFFT, TSetForm::transform>;
// Zero-order phase rotation by `angle` degrees (TFID::rotate).
using TFIDPhase0 = TOneDimensionalElement<TProcessMode::phaseZero, TSetForm::phase, TAngleParameter>;
// First-order phase correction: point i turns by angle x (pivot - i) / AL
// degrees, so `angle` is in degrees per spectral width and the FID's pivot
// stays where it is.
using TFIDPhase1 = TOneDimensionalElement<TProcessMode::phaseFirst, TSetForm::phase, TAngleParameter>;
// Sets the pivot point of the first-order phase correction, in every FID
// and in the set.
using TPivot = TOneDimensionalElement<TProcessMode::Pivot, TSetForm::own, TPivotParameter>;
// Subtracts the mean of the last `points` points (0 for none).
using TFIDdcOffsetCut = TOneDimensionalElement<TProcessMode::DCOffsetCut, TSetForm::everyFID, TPointsParameter>;
// Subtracts the straight line through (x1, y1) and (x2, y2) from the points
// x1 .. x2; the points outside stay as they are.
using TFIDlinearBaselineCorrection =
    TOneDimensionalElement<TProcessMode::linearBaselineCorrection, TSetForm::everyFID, TBaselineParameters>;
// Laplace transform: point i weighted by exp(-a i / AL), then TFIDFFT.
using TFIDLT = TOneDimensionalElement<TProcessMode::LT, TSetForm::settling, TDampingParameter>;
// Inverse Laplace transform: TFIDInverseFFT, then point i weighted by
// exp(+a i / AL) with AL after the transform.
using TFIDILT = TOneDimensionalElement<TProcessMode::ILT, TSetForm::settling, TDampingParameter>;
// Appends `addPoints` points, each the mean of the last `averagePoints`;
// the first FID that fails stops the data-set form.
using TFIDExtrapolate = TOneDimensionalElement<TProcessMode::extrapolate, TSetForm::own, TExtrapolateParameters>;
// Window functions (Gaussian, Lorentzian, sinc).
using TFIDApodization = TOneDimensionalElement<TProcessMode::apodization, TSetForm::everyFID, TApodizationParameters>;
using TFIDMultiplyScalar = TOneDimensionalElement<TProcessMode::multiplyScalar, TSetForm::everyFID, TScalarParameter>;
// Refuses a scalar of 0.
using TFIDDivideScalar = TOneDimensionalElement<TProcessMode::divideScalar, TSetForm::everyFID, TScalarParameter>;

// Removes the receiver's digital-filter group delay: the time signal moves
// `points` earlier (points that leave the front come back at the end, as a
// Fourier transform sees them), a spectrum gets the matching phase ramp.
// The data-set form takes the set's recorded delay when `points` is left
// to the data, and clears it; a set that records none is left as it is.
using TFIDGroupDelay = TOneDimensionalElement<TProcessMode::groupDelay, TSetForm::own, TGroupDelayParameters>;
// Sets the set's ppm scale so that the line `hz` from the carrier (the
// largest line of FID 0 when left to the data) lies at `ppm`. The points
// do not change, and the FID form does nothing.
using TReference = TOneDimensionalElement<TProcessMode::reference, TSetForm::own, TReferenceParameters>;

// Finds the zero- and first-order phase that make a spectrum absorptive
// and applies them as TFIDPhase0 and TFIDPhase1 would (about the FID's
// pivot): each line's phase is measured by a Lorentzian matched to it, and
// the angles are those that put every line on the real axis, either way up
// (so lines of both signs count alike); then the largest line is turned
// positive. Each FID finds its own angles (spectrumAnalysis.h).
using TFIDAutoPhase = TOneDimensionalElement<TProcessMode::autoPhase, TSetForm::own, TAutoPhaseParameters>;
// Subtracts from the real and imaginary parts of a spectrum the polynomial
// of `order` fitted through the points that hold no line.
using TFIDAutoBaseline = TOneDimensionalElement<TProcessMode::autoBaseline, TSetForm::everyFID, TAutoBaselineParameters>;

// The forms of their own (oneDimensional.cpp).
template <> std::int32_t TFIDCutHead::Process(TFID& FID);
template <> std::int32_t TFIDCutTail::Process(TFID& FID);
template <> std::int32_t TFIDZeroFill::Process(TFID& FID);
template <> std::int32_t TFIDFFT::Process(TFID& FID);
template <> std::int32_t TFIDInverseFFT::Process(TFID& FID);
template <> std::int32_t TFIDPhase0::Process(TFID& FID);
template <> std::int32_t TFIDPhase1::Process(TFID& FID);
template <> std::int32_t TPivot::Process(TFID& FID);
template <> std::int32_t TPivot::Process(TFID_2D& FID2D);
template <> std::int32_t TFIDdcOffsetCut::Process(TFID& FID);
template <> std::int32_t TFIDlinearBaselineCorrection::Process(TFID& FID);
template <> std::int32_t TFIDLT::Process(TFID& FID);
template <> std::int32_t TFIDILT::Process(TFID& FID);
template <> std::int32_t TFIDExtrapolate::Process(TFID& FID);
template <> std::int32_t TFIDExtrapolate::Process(TFID_2D& FID2D);
template <> std::int32_t TFIDApodization::Process(TFID& FID);
template <> std::int32_t TFIDMultiplyScalar::Process(TFID& FID);
template <> std::int32_t TFIDDivideScalar::Process(TFID& FID);
// (spectrumOperations.cpp)
template <> std::int32_t TFIDGroupDelay::Process(TFID& FID);
template <> std::int32_t TFIDGroupDelay::Process(TFID_2D& FID2D);
template <> std::int32_t TReference::Process(TFID& FID);
template <> std::int32_t TReference::Process(TFID_2D& FID2D);
template <> std::int32_t TFIDAutoPhase::Process(TFID& FID);
template <> std::int32_t TFIDAutoPhase::Process(TFID_2D& FID2D);
template <> std::int32_t TFIDAutoBaseline::Process(TFID& FID);

// ------------------------------------------------ operations with data files
//
// Each combines the set point by point with a stored file pair, which is
// read again at every Process, so a replay uses the files as they are then.
// All checks come before the first change of the set. The description of
// each kind names it at the head of its messages ("AddFID") and gives the
// verb of its length messages ("add").

class TFileOperation : public TProcessElement {
 public:
  static constexpr TOperationFamily kFamily = TOperationFamily::dataFile;
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
  const std::string& parFilename() const { return FParFilename; }
  void setParFilename(const std::string& fn) { FParFilename = fn; }
  const std::string& datFilename() const { return FDatFilename; }
  void setDatFilename(const std::string& fn) { FDatFilename = fn; }
  // Both names from either file of a pair: its extension changed to ".sm2p"
  // and to ".sm2d".
  void setFilePair(const std::string& fn);

 protected:
  explicit TFileOperation(TProcessMode mode) : TProcessElement(mode) {}
  // The file's set has passed the checks; combine it into FID2D.
  virtual std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) = 0;

 private:
  std::string FParFilename;
  std::string FDatFilename;
};

class TWeightedFileOperation : public TFileOperation {
 public:
  float weight() const { return FWeight; }
  void setWeight(float w) { FWeight = w; }

 protected:
  explicit TWeightedFileOperation(TProcessMode mode) : TFileOperation(mode) {}

 private:
  float FWeight = 1;
};

// A kind with a data file: how it combines the file's set is its own.
template <TProcessMode TMode, typename TBase = TFileOperation>
class TDataFileElement final : public TElementOf<TDataFileElement<TMode, TBase>, TMode, TBase> {
  std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) override;
};

// re += w re', im += w im'.
using TFIDAddFID = TDataFileElement<TProcessMode::AddFID, TWeightedFileOperation>;
// re -= w re', im -= w im'.
using TFIDSubtractFID = TDataFileElement<TProcessMode::subtractFID, TWeightedFileOperation>;
// Complex product, operands rounded to 32-bit floats first.
using TFIDMultiplyFID = TDataFileElement<TProcessMode::multiplyFID>;
// Complex quotient, operands rounded to 32-bit floats; a point of the file
// with magnitude 0 refuses the whole operation before anything changes.
using TFIDDivideFID = TDataFileElement<TProcessMode::divideFID>;
// Appends the file's points, weighted, to the end of each FID; the file may
// have any number of points per FID.
using TFIDJoinFID = TDataFileElement<TProcessMode::JoinFID, TWeightedFileOperation>;

// How each combines (fileOperations.cpp).
template <> std::int32_t TFIDAddFID::combine(TFID_2D& FID2D, const TFID_2D& other);
template <> std::int32_t TFIDSubtractFID::combine(TFID_2D& FID2D, const TFID_2D& other);
template <> std::int32_t TFIDMultiplyFID::combine(TFID_2D& FID2D, const TFID_2D& other);
template <> std::int32_t TFIDDivideFID::combine(TFID_2D& FID2D, const TFID_2D& other);
template <> std::int32_t TFIDJoinFID::combine(TFID_2D& FID2D, const TFID_2D& other);

// ----------------------------------------------------------- array operations
//
// The set as a table: FID index j (the array or "T1" direction, M rows) by
// point index i (N columns). FIDs these operations add get the set's dwell
// time, as the readers give it to theirs.

// Every FID reduced to one point, its mean.
using TFlatten = TArrayElement<TProcessMode::Flatten>;
// Rows and columns exchanged: N FIDs of M points.
using TTranspose = TArrayElement<TProcessMode::Transpose>;
// One FID, the complex mean over the FIDs.
using TaverageOverT1 = TArrayElement<TProcessMode::averageOverT1>;
// One real FID, the mean of the magnitudes over the FIDs.
using TabsAverageOverT1 = TArrayElement<TProcessMode::absAverageOverT1>;
// The N x N covariance matrix of the points over the FIDs.
using TCovariance = TArrayElement<TProcessMode::Covariance, TCovarianceParameters>;
// The correlation matrix normalised by its diagonal; needs a square table.
using TCrossCorrelation = TArrayElement<TProcessMode::CrossCorrelation>;
// Phase-covariance weighting: one FID holding, per point, the correlation
// coefficient over the FIDs between the point's phase and the reference
// phase of each FID.
using TPCW = TArrayElement<TProcessMode::phaseCovarianceWeighting, TPCWParameters>;
// Recomposes the matrix from THausholder's channels, for testing.
using TinverseHausholder = TArrayElement<TProcessMode::inverseHausholder>;

// Their data-set forms (arrayOperations.cpp).
template <> std::int32_t TFlatten::Process(TFID_2D& FID2D);
template <> std::int32_t TTranspose::Process(TFID_2D& FID2D);
template <> std::int32_t TaverageOverT1::Process(TFID_2D& FID2D);
template <> std::int32_t TabsAverageOverT1::Process(TFID_2D& FID2D);
template <> std::int32_t TCovariance::Process(TFID_2D& FID2D);
template <> std::int32_t TCrossCorrelation::Process(TFID_2D& FID2D);
template <> std::int32_t TPCW::Process(TFID_2D& FID2D);
template <> std::int32_t TinverseHausholder::Process(TFID_2D& FID2D);

// Householder tridiagonalisation of a square (symmetric) table: the real
// channel receives the tridiagonal matrix, the imaginary channel the
// transformation Z with A = Z^T T Z.
class THausholder final : public TElementOf<THausholder, TProcessMode::Hausholder> {
 public:
  static constexpr TOperationFamily kFamily = TOperationFamily::array;
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
  // The square root of the matrix into the real channel and the check
  // matrix Z^T Z into the imaginary one; 1 (nothing changed) for a table
  // that is not square. `progress` may be null.
  std::int32_t hausholder_2(TFID_2D& FID2D, TProgress* progress);
  // The matrix square into the real channel; 1 for a table that is not
  // square.
  std::int32_t sqr(TFID_2D& FID2D);
};

// A new element of the kind with the default parameters (its
// description's factory).
std::unique_ptr<TProcessElement> createProcessElement(TProcessMode mode);

// --------------------------------------------------------- the operation list

class TProcessOperations {
 public:
  std::uint32_t Count() const { return static_cast<std::uint32_t>(FItems.size()); }
  TProcessElement& Items(std::uint32_t k) { return *FItems[k]; }
  const TProcessElement& Items(std::uint32_t k) const { return *FItems[k]; }

  // Appends a new element of the kind with its default parameters; the
  // caller sets the parameters of the new last element.
  void add(TProcessMode mode);
  // Appends an element made elsewhere (a recorded copy).
  void add(std::unique_ptr<TProcessElement> element);
  // Frees element k and moves the later ones down; nothing for k >= Count.
  void Delete(std::uint32_t k);
  // Deletes the elements from the last to the first.
  void Delete();

 private:
  std::vector<std::unique_ptr<TProcessElement>> FItems;
};

}  // namespace mirvale
