#include "filter/digitalFilter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "common/numberText.h"

namespace mirvale {

namespace {

// The receiver's filter tables were designed with this value of 2·pi; the
// coefficients keep it so that the words match the ones in use.
constexpr double kP = 6.283184;

// The response floor of the picture, dB.
constexpr float kZeroResponseDb = -60.0f;

double wordScale(unsigned bitLength) {
  return static_cast<double>((std::uint64_t{1} << (bitLength - 1)) - 1);
}

int hexDigits(unsigned bitLength) { return static_cast<int>(bitLength / 4 + (bitLength % 4 != 0 ? 1 : 0)); }

// 20·log10 of a magnitude, with the floor for an exact zero (whose
// logarithm is not a number a picture can place).
float magnitudeDb(double magnitude) {
  if (magnitude == 0) return kZeroResponseDb;
  return static_cast<float>(20.0 * std::log10(magnitude));
}

}  // namespace

bool coefficientWidthSupported(unsigned bitLength) {
  return bitLength >= kMinCoefficientBits && bitLength <= kMaxCoefficientBits;
}

std::int64_t coefficientWord(double c, unsigned bitLength) {
  if (!coefficientWidthSupported(bitLength)) return 0;
  const double v = roundHalfEven(wordScale(bitLength) * c);
  // A cutoff far outside 0 … 0.5 can give coefficients whose words do not
  // fit; they saturate rather than wrap.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (std::isnan(v)) return 0;
  if (v >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (v <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

float quantisedCoefficient(double c, unsigned bitLength) {
  if (!coefficientWidthSupported(bitLength)) return 0.0f;
  return static_cast<float>(static_cast<double>(coefficientWord(c, bitLength)) / wordScale(bitLength));
}

std::string coefficientWordHex(double c, unsigned bitLength) {
  if (!coefficientWidthSupported(bitLength)) return {};
  // The low 32 bits of the two's complement carry every digit of a word of
  // at most 32 bits.
  const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(coefficientWord(c, bitLength)));
  return hexField(low, hexDigits(bitLength));
}

float TDigitalFilter::coeff(int k) const {
  const int n = FTaps;
  if (k < 0 || k >= n) return 0.0f;
  const int m = k - (n - 1) / 2;
  const double fc = FCutoff;

  float h = static_cast<float>(2.0 * fc);
  if (m != 0) {
    const auto x = static_cast<float>(kP * fc * m);
    // At a zero cutoff x is 0 as well; the sinc then takes its limit 2·fc
    // instead of dividing by zero.
    if (x != 0) h = static_cast<float>(std::sin(static_cast<double>(x)) * 2.0 * fc / x);
  }
  const float w = n == 1 ? 1.0f : static_cast<float>(0.54 + 0.46 * std::cos(m * kP / (n - 1)));
  return static_cast<float>(static_cast<double>(h) * w);
}

float TDigitalFilter::truncatedCoeff(int k) const {
  if (k < 0 || k >= FTaps) return 0.0f;
  return quantisedCoefficient(coeff(k), FBitLength);
}

std::string TDigitalFilter::HexCoeff(int k) const {
  if (k < 0 || k >= FTaps) return {};
  return coefficientWordHex(coeff(k), FBitLength);
}

std::string TDigitalFilter::HexCoeffArray() const {
  std::string words;
  for (int k = 0; k < FTaps; ++k) words += HexCoeff(k);
  return words;
}

std::vector<float> TDigitalFilter::designedCoefficients() const {
  std::vector<float> c(FTaps);
  for (int k = 0; k < FTaps; ++k) c[k] = coeff(k);
  return c;
}

std::vector<float> TDigitalFilter::quantisedCoefficients() const {
  std::vector<float> c = designedCoefficients();
  for (float& v : c) v = quantisedCoefficient(v, FBitLength);
  return c;
}

// Magnitude response of the taps c at wt. An odd filter is symmetric about
// its centre tap, so its response is the real cosine sum around that tap.
// An even filter is centred half a tap early and is not symmetric; the
// cosine sum would leave out its last tap, so it takes the full complex sum.
float TDigitalFilter::responseDb(const std::vector<float>& c, double wt) {
  const std::size_t n = c.size();
  if (n == 0) return 0.0f;
  if (n % 2 == 1) {
    const std::size_t m = (n - 1) / 2;
    double sum = c[m];
    for (std::size_t b = 1; b <= m; ++b) sum += 2.0 * c[m - b] * std::cos(wt * static_cast<double>(b));
    return magnitudeDb(std::fabs(sum));
  }
  double re = 0;
  double im = 0;
  for (std::size_t k = 0; k < n; ++k) {
    re += c[k] * std::cos(wt * static_cast<double>(k));
    im -= c[k] * std::sin(wt * static_cast<double>(k));
  }
  return magnitudeDb(std::hypot(re, im));
}

float TDigitalFilter::frequencyResponse(double wt) const { return responseDb(designedCoefficients(), wt); }

float TDigitalFilter::truncatedFrequencyResponse(double wt) const {
  return responseDb(quantisedCoefficients(), wt);
}

float trackBarCutoff(int position) { return static_cast<float>(position * 0.5 / 500.0); }

std::string cutoffLabelText(float cutOff) {
  char text[64];
  const auto result =
      std::to_chars(text, text + sizeof text, static_cast<double>(cutOff) * 4000.0, std::chars_format::fixed, 1);
  if (result.ec != std::errc{}) return " kHz";
  return std::string(text, result.ptr) + " kHz";
}

TCutoffSetting settleCutoff(float requestedCutoff) {
  // Truncating cutoff × 1000 alone is not enough: most bar cutoffs are
  // stored a hair below their thousandth (0.137 is 0.13699999), so the bar
  // would step down one position on every refresh. The bar instead takes the
  // largest position whose own cutoff does not exceed the request.
  const double thousandths = static_cast<double>(requestedCutoff) * 1000.0;
  int position = kCutoffTrackBarMin;
  if (thousandths >= kCutoffTrackBarMax) {
    position = kCutoffTrackBarMax;
  } else if (thousandths > kCutoffTrackBarMin) {
    position = static_cast<int>(thousandths);
  }
  while (position < kCutoffTrackBarMax && trackBarCutoff(position + 1) <= requestedCutoff) ++position;
  while (position > kCutoffTrackBarMin && trackBarCutoff(position) > requestedCutoff) --position;

  TCutoffSetting setting;
  setting.trackBarPosition = position;
  setting.cutOff = trackBarCutoff(position);
  setting.labelText = cutoffLabelText(setting.cutOff);
  return setting;
}

std::optional<float> automaticCutoff(double dwUs) {
  if (!(dwUs > 0)) return std::nullopt;
  const auto quotient = static_cast<float>(0.55 / dwUs);
  return std::min(quotient / 4.0f, 0.5f);
}

std::optional<TCutoffSetting> automaticCutoffSetting(double dwUs) {
  const std::optional<float> cutOff = automaticCutoff(dwUs);
  if (!cutOff) return std::nullopt;
  return settleCutoff(*cutOff);
}

}  // namespace mirvale
