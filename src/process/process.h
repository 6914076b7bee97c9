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
};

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
  template <typename... TArgs>
  explicit TElementOf(TArgs... args) : TBase(TMode, args...) {}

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

// ------------------------------------------------------ families of kinds
//
// A family gives the data-set form its kinds share; each kind then gives
// its FID form (one-dimensional kinds) or its data-set form (array kinds).

// Applies the FID form to every FID, going on after a failure, and fails
// when any FID failed.
template <typename TDerived, TProcessMode TMode, typename TParameters = TNoParameters>
class TEveryFIDElement : public TElementOf<TDerived, TMode>, public TParameters {
 public:
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override {
    this->error = false;
    this->errorMessage.clear();
    std::int32_t result = 0;
    for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) {
      if (Process(FID2D.FID(j)) != 0) result = 1;
    }
    return result;
  }
};

// As TEveryFIDElement, then the set takes the length of FID 0: the Laplace
// transforms, which fill every FID to a power of two.
template <typename TDerived, TProcessMode TMode, typename TParameters>
class TSettlingElement : public TEveryFIDElement<TDerived, TMode, TParameters> {
 public:
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
};

// The cuts: checked on the set before any FID changes; a FID form that
// fails (without a message) fails the set with the kind's message.
template <typename TDerived, TProcessMode TMode>
class TCutElement : public TElementOf<TDerived, TMode>, public TPointsParameter {
 public:
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
};

// The Fourier transforms: every FID, then the set takes the length of FID 0
// (a fill to a power of two is the warning).
template <typename TDerived, TProcessMode TMode>
class TTransformElement : public TElementOf<TDerived, TMode> {
 public:
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
};

// The phase corrections: every FID; they cannot fail.
template <typename TDerived, TProcessMode TMode>
class TPhaseElement : public TElementOf<TDerived, TMode>, public TAngleParameter {
 public:
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
};

// The kinds that work across the FIDs of a set: no FID form of their own.
template <typename TDerived, TProcessMode TMode, typename TParameters = TNoParameters>
class TArrayElement : public TElementOf<TDerived, TMode>, public TParameters {
 public:
  using TProcessElement::Process;
};

// ------------------------------------------------- one-dimensional operations
//
// Time t of point i is i x DW / 1000000 seconds, DW of the FID in
// microseconds. A FID keeps at least 1 point after a cut and holds at most
// kMaxPointsPerFID after a zero-fill or an extrapolation.

// Removes the first `points` points.
class TFIDCutHead : public TCutElement<TFIDCutHead, TProcessMode::cutHead> {
 public:
  using TCutElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// Removes the last `points` points.
class TFIDCutTail : public TCutElement<TFIDCutTail, TProcessMode::cutTail> {
 public:
  using TCutElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// Adds `points` zeros at the end (zfAppend) or in front (zfPrepend). Only a
// zero-fill of the same direction merges with it, so that a prepend
// followed by an append replays as it was done.
class TFIDZeroFill : public TElementOf<TFIDZeroFill, TProcessMode::ZeroFill>, public TZeroFillParameters {
 public:
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
};

// Forward transform scaled by 1/N: the spectrum of a constant 1 + 0i is 1 at
// index N/2. A FID that is not a power of two long is zero-filled first, and
// the warning says so.
class TFIDFFT : public TTransformElement<TFIDFFT, TProcessMode::FFT> {
 public:
  using TTransformElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// Unscaled inverse transform, so that FFT then IFFT returns the time signal.
class TFIDInverseFFT : public TTransformElement<TFIDInverseFFT, TProcessMode::IFFT> {
 public:
  using TTransformElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// Zero-order phase rotation by `angle` degrees (TFID::rotate).
class TFIDPhase0 : public TPhaseElement<TFIDPhase0, TProcessMode::phaseZero> {
 public:
  using TPhaseElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// First-order phase correction: point i turns by angle x (pivot - i) / AL
// degrees, so `angle` is in degrees per spectral width and the FID's pivot
// stays where it is.
class TFIDPhase1 : public TPhaseElement<TFIDPhase1, TProcessMode::phaseFirst> {
 public:
  using TPhaseElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// Sets the pivot point of the first-order phase correction, in every FID
// and in the set.
class TPivot : public TElementOf<TPivot, TProcessMode::Pivot>, public TPivotParameter {
 public:
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
};

// Subtracts the mean of the last `points` points (0 for none).
class TFIDdcOffsetCut : public TEveryFIDElement<TFIDdcOffsetCut, TProcessMode::DCOffsetCut, TPointsParameter> {
 public:
  using TEveryFIDElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// Subtracts the straight line through (x1, y1) and (x2, y2) from the points
// x1 .. x2; the points outside stay as they are.
class TFIDlinearBaselineCorrection
    : public TEveryFIDElement<TFIDlinearBaselineCorrection, TProcessMode::linearBaselineCorrection,
                              TBaselineParameters> {
 public:
  using TEveryFIDElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// Laplace transform: point i weighted by exp(-a i / AL), then TFIDFFT.
class TFIDLT : public TSettlingElement<TFIDLT, TProcessMode::LT, TDampingParameter> {
 public:
  using TSettlingElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// Inverse Laplace transform: TFIDInverseFFT, then point i weighted by
// exp(+a i / AL) with AL after the transform.
class TFIDILT : public TSettlingElement<TFIDILT, TProcessMode::ILT, TDampingParameter> {
 public:
  using TSettlingElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// Appends `addPoints` points, each the mean of the last `averagePoints`;
// the first FID that fails stops the data-set form.
class TFIDExtrapolate : public TElementOf<TFIDExtrapolate, TProcessMode::extrapolate>, public TExtrapolateParameters {
 public:
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
};

// Window functions (Gaussian, Lorentzian, sinc).
class TFIDApodization
    : public TEveryFIDElement<TFIDApodization, TProcessMode::apodization, TApodizationParameters> {
 public:
  using TEveryFIDElement::Process;
  std::int32_t Process(TFID& FID) override;
};

class TFIDMultiplyScalar
    : public TEveryFIDElement<TFIDMultiplyScalar, TProcessMode::multiplyScalar, TScalarParameter> {
 public:
  using TEveryFIDElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// Refuses a scalar of 0.
class TFIDDivideScalar : public TEveryFIDElement<TFIDDivideScalar, TProcessMode::divideScalar, TScalarParameter> {
 public:
  using TEveryFIDElement::Process;
  std::int32_t Process(TFID& FID) override;
};

// ------------------------------------------------ operations with data files
//
// Each combines the set point by point with a stored file pair, which is
// read again at every Process, so a replay uses the files as they are then.
// All checks come before the first change of the set. The description of
// each kind names it at the head of its messages ("AddFID") and gives the
// verb of its length messages ("add").

class TFileOperation : public TProcessElement {
 public:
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
  explicit TWeightedFileOperation(TProcessMode mode, float weight = 1) : TFileOperation(mode), FWeight(weight) {}

 private:
  float FWeight;
};

// re += w re', im += w im'.
class TFIDAddFID : public TElementOf<TFIDAddFID, TProcessMode::AddFID, TWeightedFileOperation> {
  using TElementOf::TElementOf;
  std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) override;
};

// re -= w re', im -= w im'.
class TFIDSubtractFID : public TElementOf<TFIDSubtractFID, TProcessMode::subtractFID, TWeightedFileOperation> {
  using TElementOf::TElementOf;
  std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) override;
};

// Complex product, operands rounded to 32-bit floats first.
class TFIDMultiplyFID : public TElementOf<TFIDMultiplyFID, TProcessMode::multiplyFID, TFileOperation> {
  std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) override;
};

// Complex quotient, operands rounded to 32-bit floats; a point of the file
// with magnitude 0 refuses the whole operation before anything changes.
class TFIDDivideFID : public TElementOf<TFIDDivideFID, TProcessMode::divideFID, TFileOperation> {
  std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) override;
};

// Appends the file's points, weighted, to the end of each FID; the file may
// have any number of points per FID.
class TFIDJoinFID : public TElementOf<TFIDJoinFID, TProcessMode::JoinFID, TWeightedFileOperation> {
  using TElementOf::TElementOf;
  std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) override;
};

// ----------------------------------------------------------- array operations
//
// The set as a table: FID index j (the array or "T1" direction, M rows) by
// point index i (N columns). FIDs these operations add get the set's dwell
// time, as the readers give it to theirs.

// Every FID reduced to one point, its mean.
class TFlatten : public TArrayElement<TFlatten, TProcessMode::Flatten> {
 public:
  std::int32_t Process(TFID_2D& FID2D) override;
};

// Rows and columns exchanged: N FIDs of M points.
class TTranspose : public TArrayElement<TTranspose, TProcessMode::Transpose> {
 public:
  std::int32_t Process(TFID_2D& FID2D) override;
};

// One FID, the complex mean over the FIDs.
class TaverageOverT1 : public TArrayElement<TaverageOverT1, TProcessMode::averageOverT1> {
 public:
  std::int32_t Process(TFID_2D& FID2D) override;
};

// One real FID, the mean of the magnitudes over the FIDs.
class TabsAverageOverT1 : public TArrayElement<TabsAverageOverT1, TProcessMode::absAverageOverT1> {
 public:
  std::int32_t Process(TFID_2D& FID2D) override;
};

// The N x N covariance matrix of the points over the FIDs.
class TCovariance : public TArrayElement<TCovariance, TProcessMode::Covariance, TCovarianceParameters> {
 public:
  std::int32_t Process(TFID_2D& FID2D) override;
};

// The correlation matrix normalised by its diagonal; needs a square table.
class TCrossCorrelation : public TArrayElement<TCrossCorrelation, TProcessMode::CrossCorrelation> {
 public:
  std::int32_t Process(TFID_2D& FID2D) override;
};

// Phase-covariance weighting: one FID holding, per point, the correlation
// coefficient over the FIDs between the point's phase and the reference
// phase of each FID.
class TPCW : public TArrayElement<TPCW, TProcessMode::phaseCovarianceWeighting, TPCWParameters> {
 public:
  std::int32_t Process(TFID_2D& FID2D) override;
};

// Householder tridiagonalisation of a square (symmetric) table: the real
// channel receives the tridiagonal matrix, the imaginary channel the
// transformation Z with A = Z^T T Z.
class THausholder : public TArrayElement<THausholder, TProcessMode::Hausholder> {
 public:
  std::int32_t Process(TFID_2D& FID2D) override;
  // The square root of the matrix into the real channel and the check
  // matrix Z^T Z into the imaginary one; 1 (nothing changed) for a table
  // that is not square. `progress` may be null.
  std::int32_t hausholder_2(TFID_2D& FID2D, TProgress* progress);
  // The matrix square into the real channel; 1 for a table that is not
  // square.
  std::int32_t sqr(TFID_2D& FID2D);
};

// Recomposes the matrix from THausholder's channels, for testing.
class TinverseHausholder : public TArrayElement<TinverseHausholder, TProcessMode::inverseHausholder> {
 public:
  std::int32_t Process(TFID_2D& FID2D) override;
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
