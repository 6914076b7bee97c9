// The receiver's FIR low-pass filter: windowed-sinc design with a Hamming
// window, the fixed-point coefficient words the receiver takes, the
// magnitude responses of the designed and of the quantised filter, and the
// two pictures of the filter page.
//
// Frequencies are fractions of the filter's 4 MHz input rate: a cutoff of
// 0.5 is 2 MHz, and the response's angular frequency wt runs from 0 to pi
// over the same 0 … 2 MHz.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filter/filterPlotCanvas.h"

namespace mirvale {

// Coefficient words are signed fixed point with BitLength bits: a word of
// value v stands for v / (2^(BitLength-1) - 1). Widths outside 2 … 32 have
// no words: a 1-bit word has no magnitude bit, and the receiver reads at
// most eight hexadecimal digits per word.
inline constexpr unsigned kMinCoefficientBits = 2;
inline constexpr unsigned kMaxCoefficientBits = 32;
bool coefficientWidthSupported(unsigned bitLength);

// round(S·c) with S = 2^(bitLength-1) - 1 and ties to even, saturated to
// the 64-bit range; 0 for an unsupported width.
std::int64_t coefficientWord(double c, unsigned bitLength);
// The value the receiver actually multiplies by: word / S (single); 0 for
// an unsupported width.
float quantisedCoefficient(double c, unsigned bitLength);
// The word as the receiver reads it: bitLength/4 hexadecimal digits, one
// more when bitLength is not a multiple of 4, upper case, negative words in
// two's complement of that many digits (-5 at 10 bits is "FFB"). Empty for
// an unsupported width.
std::string coefficientWordHex(double c, unsigned bitLength);

class TDigitalFilter {
 public:
  // 135 taps, cutoff 0.5 (no band limit beyond the receiver's own),
  // 10-bit words: the receiver's configuration.
  TDigitalFilter() = default;

  // 0 taps is the filter switched off; the receiver runs 0 or 135.
  std::uint16_t Taps() const { return FTaps; }
  void setTaps(std::uint16_t taps) { FTaps = taps; }
  // Fraction of the 4 MHz input rate, 0 … 0.5 in use; stored as given.
  float CutOff() const { return FCutoff; }
  void setCutOff(float cutOff) { FCutoff = cutOff; }
  std::uint16_t BitLength() const { return FBitLength; }
  void setBitLength(std::uint16_t bitLength) { FBitLength = bitLength; }

  // The designed coefficient of tap k (0 … Taps-1), centred on tap
  // (Taps-1) div 2; 0 for any other k.
  float coeff(int k) const;
  // The coefficient after quantisation to BitLength bits.
  float truncatedCoeff(int k) const;
  // The word of tap k; empty for a k outside the filter.
  std::string HexCoeff(int k) const;
  // Every word, tap 0 first, without separator: the text the receiver's
  // coefficient command carries. Empty when the filter is off.
  std::string HexCoeffArray() const;

  // Magnitude response in dB at angular frequency wt (0 … pi) of the
  // designed and of the quantised filter. A response that is exactly zero
  // is shown as -60 dB, the floor of the picture; a filter that is off
  // passes everything at 0 dB.
  float frequencyResponse(double wt) const;
  float truncatedFrequencyResponse(double wt) const;

  // The pictures for an area of the given size: the quantised impulse
  // response (nothing when the filter is off) and both frequency responses
  // on a dB grid.
  TFilterPlot coeffPlot(int widthPx, int heightPx) const;
  TFilterPlot responsePlot(int widthPx, int heightPx) const;
  void plotCoeff(TFilterPlotCanvas& canvas) const;
  void plotResponse(TFilterPlotCanvas& canvas) const;

 private:
  std::vector<float> designedCoefficients() const;
  std::vector<float> quantisedCoefficients() const;
  static float responseDb(const std::vector<float>& taps, double wt);

  std::uint16_t FTaps = 135;
  float FCutoff = 0.5f;
  std::uint16_t FBitLength = 10;
};

// The cutoff of the filter page. Its track bar holds the cutoff in
// thousandths (5 … 500, that is 0.005 … 0.5); every cutoff shown goes
// through the bar, so a cutoff is settled to the largest bar position
// whose cutoff does not exceed it.
inline constexpr int kCutoffTrackBarMin = 5;
inline constexpr int kCutoffTrackBarMax = 500;

struct TCutoffSetting {
  int trackBarPosition = kCutoffTrackBarMax;
  float cutOff = 0.5f;
  std::string labelText;  // "52.0 kHz"
};

// The cutoff a track bar position stands for: position × 0.5 / 500.
float trackBarCutoff(int position);
// The cutoff in kHz with one decimal and " kHz".
std::string cutoffLabelText(float cutOff);
// Settles a requested cutoff onto the track bar. Settling a settled cutoff
// gives it back unchanged, so the bar and the cutoff never chase each
// other.
TCutoffSetting settleCutoff(float requestedCutoff);

// The automatic cutoff for a dwell time: 0.55 / dwUs (single) divided by 4,
// at most 0.5. Nothing for a dwell time that is not positive.
std::optional<float> automaticCutoff(double dwUs);
// The automatic cutoff settled onto the track bar, as the page shows it.
std::optional<TCutoffSetting> automaticCutoffSetting(double dwUs);

}  // namespace mirvale
