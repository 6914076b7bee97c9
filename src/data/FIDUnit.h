// The signal data model: one real channel (THalfFID), one complex FID or
// spectrum (TFID) and an arrayed data set with its acquisition parameters
// (TFID_2D). Every signal the program holds, shows, processes or saves lives in these classes; the acquisition data set and the
// processing data set are two instances of TFID_2D.
//
// Point indices are 0-based. Points are 64-bit floats in one contiguous
// array per channel, so that transforms and statistics run in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/channelAllocator.h"
#include "data/dataArray.h"
#include "data/dataFileStatus.h"

namespace mirvale {

// A data set holds at most this many FIDs after the two-dimensional
// zero-fill, and a FID at most this many points after zero-fill and
// extrapolation.
constexpr std::uint32_t kMaxFIDsPerSet = 65536;
constexpr std::uint32_t kMaxPointsPerFID = 65536;

enum class TDomain : std::uint8_t { dmTime, dmFrequency };
enum class TFIDPart : std::uint8_t { FIDReal, FIDImag, FIDAbs };
// What the data-set writer adds to the binary data file.
enum class TsaveMode : std::uint8_t { smAsci, smBinary, smBoth, smAbs };
// One real channel of AL points.
//
// Range forms of the statistics take kini..kfin inclusive. Sum, Average,
// AbsMax and AbsMaxPoint clamp the range to the channel first; Max and Min
// take it as given; standardDeviation gives 0 for a range that is not inside
// the channel or is empty. Max, Min and AbsMax start from the point at kini,
// and ties keep the earlier point.
class THalfFID {
 public:
  explicit THalfFID(std::uint32_t k) : sig(k, 0.0) {}

  std::uint32_t AL() const { return static_cast<std::uint32_t>(sig.size()); }
  // Keeps the first min(old, new) points; new points are 0.
  void SetAL(std::uint32_t n) { sig.resize(n, 0.0); }
  void initialize();

  double Max() const;
  double Max(int kini, int kfin) const;
  double Min() const;
  double Min(int kini, int kfin) const;
  double AbsMax() const;
  double AbsMax(int kini, int kfin) const;
  // Index of the first largest absolute value; kini for a one-point range.
  std::int32_t AbsMaxPoint(int kini, int kfin) const;
  double Sum() const;
  double Sum(int kini, int kfin) const;
  double Average() const;
  // The clamped range's sum over its point count; 0 for an empty range.
  double Average(int kini, int kfin) const;
  // Population standard deviation, sqrt(sum (x - mean)^2 / n).
  double standardDeviation() const;
  double standardDeviation(int kini, int kfin) const;

  // Subtracts the mean of all points from every point.
  void DCOffsetCut();
  // Every point x becomes sqrt(|x|).
  void squareRoot();

  // The points, index 0 .. AL - 1. Readers fill them in place; the size
  // changes only through SetAL.
  TChannelPoints sig;
};

// One complex FID or spectrum: real, imaginary and magnitude channels of AL
// points each. Every operation that changes real or imag keeps abs =
// sqrt(real^2 + imag^2), except rotate, which leaves the magnitude alone.
class TFID {
 public:
  // k points, all 0, in the time domain.
  explicit TFID(std::uint32_t k) : real(k), imag(k), abs(k) {}

  std::uint32_t AL() const { return real.AL(); }
  void SetAL(std::uint32_t n);
  // Dwell time in microseconds; a spectrum keeps that of its time signal.
  float DW() const { return FDW; }
  void SetDW(float d) { FDW = d; }
  void initialize();

  // Over the real and imaginary channels together (the magnitude takes no
  // part), with the range rules of THalfFID.
  double Max() const;
  double Max(int kini, int kfin) const;
  double Min() const;
  double Min(int kini, int kfin) const;
  double AbsMax() const;
  double AbsMax(int kini, int kfin) const;

  // atan2(imag[k], real[k]) in radians, -pi < phase <= pi.
  double phase(std::uint32_t k) const;
  // The range forms below give 0 when kini < 0, kfin > AL - 1 or kfin < kini.
  // Phases are averaged as plain numbers, without unwrapping.
  double averagePhase() const;
  double averagePhase(int kini, int kfin) const;
  double phaseStandardDeviation() const;
  double phaseStandardDeviation(int kini, int kfin) const;
  double averageIntensity() const;
  double averageIntensity(int kini, int kfin) const;
  double intensityStandardDeviation() const;
  double intensityStandardDeviation(int kini, int kfin) const;
  // Number of points with i1 <= abs[k] < i2.
  std::int32_t intensityCount(double i1, double i2) const;
  std::int32_t intensityCount(double i1, double i2, int kini, int kfin) const;

  void updateAbs();
  // Zero-order phase rotation by phiDeg degrees; adds phiDeg to phase0.
  void rotate(double phiDeg);

  // Forward transform in place: zero-fills to the next power of two N, then
  // X[k] = sum of x[n] exp(+2 pi i k n / N), unscaled, stored centred (index
  // N/2 holds zero frequency). Toggles the domain.
  void FFT();
  // The inverse of FFT up to the factor N: undoes the centring, then x[n] =
  // sum of Y[k] exp(-2 pi i k n / N), unscaled. Toggles the domain.
  void inverseFFT();
  // Laplace transform with the fixed damping 2: point k is weighted by
  // exp(-2k/AL), then FFT. InverseLT undoes it (with AL after the fill).
  void LT();
  void InverseLT();

  THalfFID real;
  THalfFID imag;
  THalfFID abs;
  TDomain domain = TDomain::dmTime;
  // Sum of all zero-order rotations applied, degrees.
  double phase0 = 0;
  // Point about which a first-order phase correction turns.
  std::uint32_t pivot = 0;
  // Accumulations actually summed into this FID by the receive thread.
  std::int32_t actualNA = 0;

 private:
  float FDW = 0;
};

// An arrayed data set: length_2D FIDs of al points each (one per array
// step; a single acquisition has one) and the acquisition parameters. How
// a plot shows the set is the plot's own (TPlotView). The set owns its FIDs; they keep their addresses
// while the set grows.
class TFID_2D {
 public:
  // An empty set with dw = r microseconds and al = k points per FID.
  TFID_2D(float r, std::uint32_t k);
  // Frees the FIDs from the last to the first.
  ~TFID_2D();
  TFID_2D(const TFID_2D&) = delete;
  TFID_2D& operator=(const TFID_2D&) = delete;

  std::uint32_t al() const { return Fal; }
  // SetAL on every FID, then of the set.
  void Setal(std::uint32_t n);
  float dw() const { return Fdw; }
  // SetDW on every FID, then of the set.
  void Setdw(float d);
  // Spectrometer (carrier) frequency, MHz.
  float sf1() const { return Fsf1; }
  void Setsf1(float f) { Fsf1 = f; }
  // Receiver phase in degrees, applied by the receive thread to incoming data.
  float acqPhase() const { return FacqPhase; }
  void SetacqPhase(float p) { FacqPhase = p; }

  std::uint32_t length_2D() const { return static_cast<std::uint32_t>(FFID.size()); }
  // FID k, k < length_2D.
  TFID& FID(std::uint32_t k) { return *FFID[k]; }
  const TFID& FID(std::uint32_t k) const { return *FFID[k]; }

  // Appends a FID of al points, all 0, with DW 0 until the caller sets it.
  void add();
  // Appends a FID made elsewhere, of al points (for the readers, which fill
  // the FIDs of a big file on several threads).
  void add(std::unique_ptr<TFID> fid);
  // Moves every FID of `from` to the end of this set, in order, without
  // copying a point; each keeps its DW, domain and phase bookkeeping.
  // `from` is left empty.
  void takeFIDs(TFID_2D& from);
  // Frees FID k and moves the FIDs after it down; nothing for a bad index.
  void Delete(std::uint32_t k);
  // Exchanges the point values (real, imaginary, magnitude) of FIDs i and j;
  // DW, domain, phase0, pivot and actualNA stay with their FIDs. Nothing
  // for i = j or an index beyond the set.
  void swap(std::uint32_t i, std::uint32_t j);
  // Reverses the order of the FIDs' point values.
  void reverse();
  // FFT of every FID; 0.
  std::int32_t horizontalFFT();
  // FFT of FID k; -1 (nothing done) when k is beyond the set, else 0.
  std::int32_t horizontalFFT(std::uint32_t k);
  // Transform across the FIDs at every point index: the first non-zero
  // result of longitudinalFFT(k), or 0.
  std::int32_t longitudinalFFT();
  // Transform across the FIDs at point index k, zero-filled to the next
  // power of two M of length_2D, keeping the first length_2D outputs of the
  // centred spectrum. -1 (nothing done) with fewer than two FIDs or k
  // beyond the points.
  std::int32_t longitudinalFFT(std::uint32_t k);

  // Data files. Every name is `fn` with its extension changed, so either
  // file of a pair may be passed. Failures come back with a message that
  // names the file.
  //
  // Writes the ".sm2d" data file and the companion files that saveMode and
  // saveReImSeparately ask for, each replacing its previous file only once
  // it has been written completely.
  TFileStatus SaveToFile(const std::string& fn) const;
  // The same telling `progress` of every FID written (over all the files);
  // when it asks to stop, the file being written is dropped and the save
  // fails.
  TFileStatus SaveToFile(const std::string& fn, TProgress* progress) const;
  // Reads al, dw, sf1 and fileDomain from the ".sm2p" parameter file and
  // sets fileName to fn. Only the stored values change: the FIDs are not
  // resized, as the callers empty the set or compare lengths first. A bad
  // line stops the reading; the keys read before it keep their new values.
  TFileStatus Readsm2pFile(const std::string& fn);
  // Appends the FIDs of the ".sm2d" data file: file size div (8 al) FIDs of
  // al points, DW dw and domain fileDomain. A file shorter than one FID adds
  // nothing and fails.
  TFileStatus Readsm2dFile(const std::string& fn);
  TFileStatus Readsm2dFile(const std::string& fn, TProgress& progress);
  // Reads al, dw and sf1 from a Vnmr parameter file ("procpar"); no points.
  TFileStatus ReadVnmrFile(const std::string& fn);
  // Reads al, dw, sf1, avanceByteOrder and avanceDataType from a Bruker
  // Avance "acqus".
  TFileStatus ReadAvanceParFile(const std::string& fn);
  // Appends the FIDs of a Bruker Avance "ser" file (or the "fid" file of a
  // one-dimensional data set): 32-bit integers or 64-bit floats, as
  // avanceDataType says, in the byte order avanceByteOrder. The FIDs of a
  // "ser" may be padded to whole 1024-byte blocks; the file size decides,
  // and a size that fits neither layout is refused.
  TFileStatus ReadAvanceDataFile(const std::string& fn);
  TFileStatus ReadAvanceDataFile(const std::string& fn, TProgress& progress);
  // The other readers (a Vnmr "fid", a Bruker "procs", every reader on the
  // bytes of a file in memory) are free functions of the format table
  // (dataFormats.h), beside their format's files.

  // BYTORDA of the last "acqus" read: 0 little-endian (also when the file
  // does not say), 1 big-endian.
  std::int32_t avanceByteOrder = 0;
  // DTYPA of the last "acqus" read: 0 32-bit integers (also when the file
  // does not say), 2 64-bit floats.
  std::int32_t avanceDataType = 0;
  // AQ_mod 0 of the last "acqus" read: a single-channel acquisition whose
  // words are real points, each read with imaginary 0 (al is then TD).
  bool avanceRealPoints = false;
  // The domain of the FIDs in the ".sm2d" file that goes with the last
  // ".sm2p" read: dmFrequency when it says "domain=frequency", else dmTime.
  TDomain fileDomain = TDomain::dmTime;
  // Where 0 ppm lies, as the data file says: the carrier (the frequency at
  // zero offset, the middle of a spectrum) and the frequency of 0 ppm, both
  // MHz; 0 when the file does not say, and then both are sf1 (ppmScale.h).
  double carrierMHz = 0;
  double zeroPpmMHz = 0;
  // The receiver's digital filter delays the signal by this many points
  // (fractional): Bruker's GRPDLY, or its table of DECIM and DSPFVS for
  // older sets; 0 when the data set records none or once it is removed.
  double groupDelayPoints = 0;
  // Takes carrierMHz, zeroPpmMHz and groupDelayPoints of `other`: what a
  // set made from another keeps of the file it came from.
  void takeFrequencyRecord(const TFID_2D& other) {
    carrierMHz = other.carrierMHz;
    zeroPpmMHz = other.zeroPpmMHz;
    groupDelayPoints = other.groupDelayPoints;
  }
  // Sets the stored al, dw and sf1 as the parameter readers do, leaving the
  // FIDs alone; for commands that read a file pair into a scratch set first
  // and take it over only once both files have been read.
  void setFileParameters(std::uint32_t alPoints, float dwUs, float sf1MHz);

  // Name of the last parameter file read into the set.
  std::string fileName;
  // The arrayed variables of the run the set comes from, from the last
  // ".sm2p" read (its array keys, else the experiment folder around it);
  // empty for a set without an array. Transpose moves it from the FIDs to
  // the points.
  TDataArray array;
  TsaveMode saveMode = TsaveMode::smBinary;
  // Makes the writer add separate real and imaginary files.
  bool saveReImSeparately = false;
  // Makes the ".dat" text table start each line with the point's shift in
  // ppm (where ppmColumnRefusal gives no reason against it).
  bool savePpmColumn = false;
  // True while a data file is being read into the set and processed.
  bool busy = false;
  // Set from "Repeat scan" when a run starts; read by the plot.
  bool repeatScan = false;
  // Pivot point of the set, copied to every FID by the pivot operation.
  std::uint32_t pivot = 0;

 private:
  std::int32_t longitudinalFFT(std::uint32_t k, TFID& column);

  std::uint32_t Fal;
  float Fdw;
  float Fsf1 = 0;
  float FacqPhase = 0;
  std::vector<std::unique_ptr<TFID>> FFID;
};

// The two-dimensional zero-fill: appends `points` empty FIDs to a set.
class TFIDLongitudinalZeroFill {
 public:
  // 1 and nothing changed when the set would exceed kMaxFIDsPerSet FIDs;
  // otherwise appends the FIDs, clears the error and gives 0.
  std::int32_t Process(TFID_2D& FID2D);

  bool error = false;
  std::string errorMessage;
  // Number of FIDs to add.
  std::uint32_t points = 0;
};

}  // namespace mirvale
