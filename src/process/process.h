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
  // The text of the operation's line in the list.
  virtual std::string caption() const = 0;

  // A new element of the same kind with the same parameters and none of the
  // run state (error, warning): what the list records.
  virtual std::unique_ptr<TProcessElement> freshCopy() const = 0;
  // Takes the parameter of `next` into this element when the two may be
  // recorded as one (consecutive cuts, zero-fills and phase corrections add,
  // a pivot replaces); false when they stay two elements.
  virtual bool absorb(const TProcessElement& next);

  TProcessMode Mode() const { return FMode; }

  bool error = false;
  std::string errorMessage;
  // Set when the last Process did something the user should know (the
  // automatic zero-fill of the Fourier transforms).
  bool warning = false;
  std::string warningMessage;

 protected:
  std::int32_t fail(std::string message);

 private:
  TProcessMode FMode;
};

// Helper base that supplies freshCopy for a concrete element class.
template <typename TDerived>
class TProcessElementOf : public TProcessElement {
 public:
  using TProcessElement::TProcessElement;
  std::unique_ptr<TProcessElement> freshCopy() const override {
    auto copy = std::make_unique<TDerived>(static_cast<const TDerived&>(*this));
    copy->error = false;
    copy->errorMessage.clear();
    copy->warning = false;
    copy->warningMessage.clear();
    return copy;
  }
};

// ------------------------------------------------- one-dimensional operations
//
// Time t of point i is i x DW / 1000000 seconds, DW of the FID in
// microseconds. A FID keeps at least 1 point after a cut and holds at most
// kMaxPointsPerFID after a zero-fill or an extrapolation.

// Removes the first `points` points.
class TFIDCutHead : public TProcessElementOf<TFIDCutHead> {
 public:
  TFIDCutHead() : TProcessElementOf(TProcessMode::cutHead) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  bool absorb(const TProcessElement& next) override;
  std::uint32_t points() const { return FPoints; }
  void setPoints(std::uint32_t n) { FPoints = n; }

 private:
  std::uint32_t FPoints = 0;
};

// Removes the last `points` points.
class TFIDCutTail : public TProcessElementOf<TFIDCutTail> {
 public:
  TFIDCutTail() : TProcessElementOf(TProcessMode::cutTail) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  bool absorb(const TProcessElement& next) override;
  std::uint32_t points() const { return FPoints; }
  void setPoints(std::uint32_t n) { FPoints = n; }

 private:
  std::uint32_t FPoints = 0;
};

enum class TZeroFillMode : std::uint8_t { zfPrepend, zfAppend };

// Adds `points` zeros at the end (zfAppend) or in front (zfPrepend).
class TFIDZeroFill : public TProcessElementOf<TFIDZeroFill> {
 public:
  TFIDZeroFill() : TProcessElementOf(TProcessMode::ZeroFill) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  // Only a zero-fill of the same direction is absorbed: a prepend followed
  // by an append must replay as it was done.
  bool absorb(const TProcessElement& next) override;
  std::uint32_t points() const { return FPoints; }
  void setPoints(std::uint32_t n) { FPoints = n; }

  TZeroFillMode zeroFillMode = TZeroFillMode::zfAppend;

 private:
  std::uint32_t FPoints = 0;
};

// Forward transform scaled by 1/N: the spectrum of a constant 1 + 0i is 1 at
// index N/2. A FID that is not a power of two long is zero-filled first, and
// the warning says so.
class TFIDFFT : public TProcessElementOf<TFIDFFT> {
 public:
  TFIDFFT() : TProcessElementOf(TProcessMode::FFT) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
};

// Unscaled inverse transform, so that FFT then IFFT returns the time signal.
class TFIDInverseFFT : public TProcessElementOf<TFIDInverseFFT> {
 public:
  TFIDInverseFFT() : TProcessElementOf(TProcessMode::IFFT) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
};

// Zero-order phase rotation by `angle` degrees (TFID::rotate).
class TFIDPhase0 : public TProcessElementOf<TFIDPhase0> {
 public:
  TFIDPhase0() : TProcessElementOf(TProcessMode::phaseZero) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  bool absorb(const TProcessElement& next) override;
  double angle() const { return FAngle; }
  void setAngle(double deg) { FAngle = deg; }

 private:
  double FAngle = 0;
};

// First-order phase correction: point i turns by angle x (pivot - i) / AL
// degrees, so `angle` is in degrees per spectral width and the FID's pivot
// stays where it is.
class TFIDPhase1 : public TProcessElementOf<TFIDPhase1> {
 public:
  TFIDPhase1() : TProcessElementOf(TProcessMode::phaseFirst) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  bool absorb(const TProcessElement& next) override;
  double angle() const { return FAngle; }
  void setAngle(double deg) { FAngle = deg; }

 private:
  double FAngle = 0;
};

// Sets the pivot point of the first-order phase correction.
class TPivot : public TProcessElementOf<TPivot> {
 public:
  TPivot() : TProcessElementOf(TProcessMode::Pivot) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  bool absorb(const TProcessElement& next) override;
  std::uint32_t point() const { return FPoint; }
  void setPoint(std::uint32_t p) { FPoint = p; }

 private:
  std::uint32_t FPoint = 0;
};

// Subtracts the mean of the last `points` points (0 for none).
class TFIDdcOffsetCut : public TProcessElementOf<TFIDdcOffsetCut> {
 public:
  TFIDdcOffsetCut() : TProcessElementOf(TProcessMode::DCOffsetCut) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  std::uint32_t points() const { return FPoints; }
  void setPoints(std::uint32_t n) { FPoints = n; }

 private:
  std::uint32_t FPoints = 0;
};

// Subtracts the straight line through (x1, y1) and (x2, y2) from the points
// x1 .. x2; the points outside stay as they are.
class TFIDlinearBaselineCorrection : public TProcessElementOf<TFIDlinearBaselineCorrection> {
 public:
  TFIDlinearBaselineCorrection() : TProcessElementOf(TProcessMode::linearBaselineCorrection) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  void setInitialPoint(std::int32_t x, float yRe, float yIm);
  void setFinalPoint(std::int32_t x, float yRe, float yIm);
  std::int32_t x1() const { return Fx1; }
  float y1Re() const { return Fy1Re; }
  float y1Im() const { return Fy1Im; }
  std::int32_t x2() const { return Fx2; }
  float y2Re() const { return Fy2Re; }
  float y2Im() const { return Fy2Im; }

 private:
  std::int32_t Fx1 = 0;
  std::int32_t Fx2 = 0;
  float Fy1Re = 0;
  float Fy1Im = 0;
  float Fy2Re = 0;
  float Fy2Im = 0;
};

// Laplace transform: point i weighted by exp(-a i / AL), then TFIDFFT.
class TFIDLT : public TProcessElementOf<TFIDLT> {
 public:
  TFIDLT() : TProcessElementOf(TProcessMode::LT) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  float a() const { return FA; }
  void setA(float a) { FA = a; }

 private:
  float FA = 0;
};

// Inverse Laplace transform: TFIDInverseFFT, then point i weighted by
// exp(+a i / AL) with AL after the transform.
class TFIDILT : public TProcessElementOf<TFIDILT> {
 public:
  TFIDILT() : TProcessElementOf(TProcessMode::ILT) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  float a() const { return FA; }
  void setA(float a) { FA = a; }

 private:
  float FA = 0;
};

// Appends `addPoints` points, each the mean of the last `averagePoints`.
class TFIDExtrapolate : public TProcessElementOf<TFIDExtrapolate> {
 public:
  TFIDExtrapolate() : TProcessElementOf(TProcessMode::extrapolate) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  std::uint32_t addPoints() const { return FAddPoints; }
  void setAddPoints(std::uint32_t n) { FAddPoints = n; }
  std::uint32_t averagePoints() const { return FAveragePoints; }
  void setAveragePoints(std::uint32_t n) { FAveragePoints = n; }

 private:
  std::uint32_t FAddPoints = 0;
  std::uint32_t FAveragePoints = 0;
};

enum class TapodizationType : std::uint8_t { Gaussian, Lorenzian, Sinc };

// Window functions; `width` is the full width at half height, in Hz, of the
// line that the window imposes on the spectrum.
class TFIDApodization : public TProcessElementOf<TFIDApodization> {
 public:
  TFIDApodization() : TProcessElementOf(TProcessMode::apodization) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  float width() const { return FWidth; }
  void setWidth(float hz) { FWidth = hz; }
  TapodizationType apType() const { return FApType; }
  void setApType(TapodizationType t) { FApType = t; }

 private:
  float FWidth = 0;
  TapodizationType FApType = TapodizationType::Gaussian;
};

class TFIDMultiplyScalar : public TProcessElementOf<TFIDMultiplyScalar> {
 public:
  TFIDMultiplyScalar() : TProcessElementOf(TProcessMode::multiplyScalar) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  float scalar() const { return FScalar; }
  void setScalar(float s) { FScalar = s; }

 private:
  float FScalar = 1;
};

class TFIDDivideScalar : public TProcessElementOf<TFIDDivideScalar> {
 public:
  TFIDDivideScalar() : TProcessElementOf(TProcessMode::divideScalar) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID& FID) override;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;
  float scalar() const { return FScalar; }
  void setScalar(float s) { FScalar = s; }

 private:
  float FScalar = 1;
};

// ------------------------------------------------ operations with data files
//
// Each combines the set point by point with a stored file pair, which is
// read again at every Process, so a replay uses the files as they are then.
// All checks come before the first change of the set.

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
  // The name at the head of the messages ("AddFID") and the verb of the
  // length messages ("add").
  virtual const char* operationName() const = 0;
  virtual const char* verb() const = 0;
  virtual bool checksPointCount() const { return true; }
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

template <typename TDerived, typename TBase>
class TFileOperationOf : public TBase {
 public:
  using TBase::TBase;
  std::unique_ptr<TProcessElement> freshCopy() const override {
    auto copy = std::make_unique<TDerived>(static_cast<const TDerived&>(*this));
    copy->error = false;
    copy->errorMessage.clear();
    copy->warning = false;
    copy->warningMessage.clear();
    return copy;
  }
};

// re += w re', im += w im'.
class TFIDAddFID : public TFileOperationOf<TFIDAddFID, TWeightedFileOperation> {
 public:
  explicit TFIDAddFID(float weight = 1) : TFileOperationOf(TProcessMode::AddFID, weight) {}
  std::string caption() const override;

 protected:
  const char* operationName() const override { return "AddFID"; }
  const char* verb() const override { return "add"; }
  std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) override;
};

// re -= w re', im -= w im'.
class TFIDSubtractFID : public TFileOperationOf<TFIDSubtractFID, TWeightedFileOperation> {
 public:
  explicit TFIDSubtractFID(float weight = 1) : TFileOperationOf(TProcessMode::subtractFID, weight) {}
  std::string caption() const override;

 protected:
  const char* operationName() const override { return "SubtractFID"; }
  const char* verb() const override { return "subtract"; }
  std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) override;
};

// Complex product, operands rounded to 32-bit floats first.
class TFIDMultiplyFID : public TFileOperationOf<TFIDMultiplyFID, TFileOperation> {
 public:
  TFIDMultiplyFID() : TFileOperationOf(TProcessMode::multiplyFID) {}
  std::string caption() const override;

 protected:
  const char* operationName() const override { return "MultiplyFID"; }
  const char* verb() const override { return "multiply"; }
  std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) override;
};

// Complex quotient, operands rounded to 32-bit floats; a point of the file
// with magnitude 0 refuses the whole operation before anything changes.
class TFIDDivideFID : public TFileOperationOf<TFIDDivideFID, TFileOperation> {
 public:
  TFIDDivideFID() : TFileOperationOf(TProcessMode::divideFID) {}
  std::string caption() const override;

 protected:
  const char* operationName() const override { return "DivideFID"; }
  const char* verb() const override { return "divide"; }
  std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) override;
};

// Appends the file's points, weighted, to the end of each FID; the file may
// have any number of points per FID.
class TFIDJoinFID : public TFileOperationOf<TFIDJoinFID, TWeightedFileOperation> {
 public:
  explicit TFIDJoinFID(float weight = 1) : TFileOperationOf(TProcessMode::JoinFID, weight) {}
  std::string caption() const override;

 protected:
  const char* operationName() const override { return "JoinFID"; }
  const char* verb() const override { return "join"; }
  bool checksPointCount() const override { return false; }
  std::int32_t combine(TFID_2D& FID2D, const TFID_2D& other) override;
};

// ----------------------------------------------------------- array operations
//
// The set as a table: FID index j (the array or "T1" direction, M rows) by
// point index i (N columns). FIDs these operations add get the set's dwell
// time, as the readers give it to theirs.

// Every FID reduced to one point, its mean.
class TFlatten : public TProcessElementOf<TFlatten> {
 public:
  TFlatten() : TProcessElementOf(TProcessMode::Flatten) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override { return "Flatten"; }
};

// Rows and columns exchanged: N FIDs of M points.
class TTranspose : public TProcessElementOf<TTranspose> {
 public:
  TTranspose() : TProcessElementOf(TProcessMode::Transpose) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override { return "Transpose"; }
};

// One FID, the complex mean over the FIDs.
class TaverageOverT1 : public TProcessElementOf<TaverageOverT1> {
 public:
  TaverageOverT1() : TProcessElementOf(TProcessMode::averageOverT1) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override { return "average over T1"; }
};

// One real FID, the mean of the magnitudes over the FIDs.
class TabsAverageOverT1 : public TProcessElementOf<TabsAverageOverT1> {
 public:
  TabsAverageOverT1() : TProcessElementOf(TProcessMode::absAverageOverT1) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override { return "average of absolute values over T1"; }
};

enum class TCovarianceMode : std::uint8_t { cvReal, cvHyperComplex };

// The N x N covariance matrix of the points over the FIDs.
class TCovariance : public TProcessElementOf<TCovariance> {
 public:
  TCovariance() : TProcessElementOf(TProcessMode::Covariance) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override;

  TCovarianceMode covarianceMode = TCovarianceMode::cvReal;
  // No mean subtracted: the plain inner products.
  bool innerProductQ = false;
};

// The correlation matrix normalised by its diagonal; needs a square table.
class TCrossCorrelation : public TProcessElementOf<TCrossCorrelation> {
 public:
  TCrossCorrelation() : TProcessElementOf(TProcessMode::CrossCorrelation) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override { return "Cross correlation"; }
};

// Phase-covariance weighting: one FID holding, per point, the correlation
// coefficient over the FIDs between the point's phase and the reference
// phase of each FID.
class TPCW : public TProcessElementOf<TPCW> {
 public:
  TPCW() : TProcessElementOf(TProcessMode::phaseCovarianceWeighting) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override { return "Phase Covariance Weighting (PCW)"; }

  // The reference phases step through one full turn over the FIDs and the
  // data are turned back by them first; otherwise they step by
  // phaseIncrementDeg.
  bool softwarePhaseIncrement = false;
  float phaseIncrementDeg = 0;
};

// Householder tridiagonalisation of a square (symmetric) table: the real
// channel receives the tridiagonal matrix, the imaginary channel the
// transformation Z with A = Z^T T Z.
class THausholder : public TProcessElementOf<THausholder> {
 public:
  THausholder() : TProcessElementOf(TProcessMode::Hausholder) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override {
    return "Hausholder decomposition (Re <- diag. elements, Im <- trans matrix)";
  }
  // The square root of the matrix into the real channel and the check
  // matrix Z^T Z into the imaginary one; 1 (nothing changed) for a table
  // that is not square. `progress` may be null.
  std::int32_t hausholder_2(TFID_2D& FID2D, TProgress* progress);
  // The matrix square into the real channel; 1 for a table that is not
  // square.
  std::int32_t sqr(TFID_2D& FID2D);
};

// Recomposes the matrix from THausholder's channels, for testing.
class TinverseHausholder : public TProcessElementOf<TinverseHausholder> {
 public:
  TinverseHausholder() : TProcessElementOf(TProcessMode::inverseHausholder) {}
  using TProcessElement::Process;
  std::int32_t Process(TFID_2D& FID2D) override;
  std::string caption() const override { return "Hausholder recomposition (for testing purpose)"; }
};

// A new element of the kind with the default parameters.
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
