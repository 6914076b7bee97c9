#include "link/sim/simReceiver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "common/numberText.h"

namespace mirvale {

namespace {

constexpr double kPi = 3.14159265358979323846;

std::int32_t saturatingAdd(std::int32_t a, std::int32_t b) {
  std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

std::int32_t toSample(double v) {
  double r = roundHalfEven(v);
  if (r > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (r < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

void appendBigEndian(std::vector<std::uint8_t>& bytes, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  bytes.push_back(static_cast<std::uint8_t>(u >> 24));
  bytes.push_back(static_cast<std::uint8_t>(u >> 16));
  bytes.push_back(static_cast<std::uint8_t>(u >> 8));
  bytes.push_back(static_cast<std::uint8_t>(u));
}

// A value field: 1 to 8 hexadecimal digits (the host writes 8, an operator
// at the terminal may write fewer).
bool parseHexValue(const std::string& text, std::uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return true;
}

}  // namespace

TSimReceiver::TSimReceiver(const TSimConfig& config) : FConfig(config), FRandom(config.seed) {
  const int bits = std::clamp(config.adcBits, 2, 32);
  FAdcHigh = std::ldexp(1.0, bits - 1) - 1;
  FAdcLow = -std::ldexp(1.0, bits - 1);
  if (config.model != TSimModel::bloch || config.noise <= 0) return;
  std::normal_distribution<double> normal(0, config.noise);
  FNoiseTable.resize(kNoiseTableSize);
  for (float& v : FNoiseTable) v = static_cast<float>(normal(FRandom));
}

namespace {

// splitmix64's output function: a well-mixed 64-bit value of any counter.
std::uint64_t mixed(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Normal values drawn in turn from the table, four per 64-bit value of a
// counter-based generator (16 bits pick an entry).
class TNoiseDraw {
 public:
  TNoiseDraw(const std::vector<float>& table, std::uint64_t start) : FTable(table.data()), FCounter(start) {}
  void fill(float* out, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j) {
      if (FLeft == 0) {
        FBits = mixed(FCounter += 0x9E3779B97F4A7C15ULL);
        FLeft = 4;
      }
      out[j] = FTable[FBits & 0xFFFF];
      FBits >>= 16;
      --FLeft;
    }
  }

 private:
  const float* FTable;
  std::uint64_t FCounter;
  std::uint64_t FBits = 0;
  int FLeft = 0;
};

// Noise needs no more than single precision: the taps and samples as
// floats, padded to whole lanes, each lane with its own partial sum, so
// that the sums vectorise without reordering.
constexpr std::size_t kLanes = 8;
constexpr std::size_t kPaddedTaps = (TSimReceiver::kFilterTaps + kLanes - 1) / kLanes * kLanes;

float filtered(const float* __restrict h, const float* __restrict x) {
  float acc[kLanes] = {};
  for (std::size_t m = 0; m < kPaddedTaps; m += kLanes) {
    for (std::size_t l = 0; l < kLanes; ++l) acc[l] += h[m + l] * x[m + l];
  }
  float sum = 0;
  for (float v : acc) sum += v;
  return sum;
}

}  // namespace

// Thermal noise enters at the converter, before the filter and the
// decimation to the dwell time: the converter's samples come at the
// filter's 4 MHz rate, and output point k stands at sample c = k·DW/0.25 us
// of the scan. Without the filter the receiver keeps that sample, so the
// noise of a point has the settings' standard deviation and fills the whole
// band of the converter, folded into the dwell time's. With it, the point
// is the sum of the 135 samples from c on through the taps (as the signal
// is), so the noise keeps only the filter's band: its standard deviation
// becomes noise·sqrt(Σh²) in the host's units, and neighbouring points
// share samples when the dwell time is shorter than the filter. Each scan
// draws its samples afresh from a start that the seed and the scan's
// number give, so a seed gives the same data again.
void TSimReceiver::scanNoise(std::vector<double>& re, std::vector<double>& im) {
  re.assign(FAL, 0);
  im.assign(FAL, 0);
  const std::uint64_t scan = mixed(FConfig.seed ^ mixed(++FNoiseScan));
  TNoiseDraw draw[2] = {{FNoiseTable, scan}, {FNoiseTable, mixed(scan ^ 0xD1B54A32D192ED03ULL)}};
  std::vector<double>* out[2] = {&re, &im};
  const double samplesPerPoint = FDwellTicks * kTickUs / kFilterTapUs;
  const bool filterOn = FFilterOn && FTaps.size() == kFilterTaps;
  std::vector<float>& x = FNoiseSamples;
  if (!filterOn) {
    x.resize(FAL);
    for (int c = 0; c < 2; ++c) {
      draw[c].fill(x.data(), FAL);
      std::copy(x.begin(), x.end(), out[c]->begin());
    }
    return;
  }
  float h[kPaddedTaps] = {};
  std::copy(FTaps.begin(), FTaps.end(), h);
  auto centre = [&](std::uint32_t k) { return static_cast<std::size_t>(std::llround(k * samplesPerPoint)); };
  if (samplesPerPoint <= kFilterTaps) {
    // The filters of neighbouring points overlap: every sample once, and
    // zeros for the lanes past the last tap.
    const std::size_t length = centre(FAL - 1) + kFilterTaps;
    x.assign(length + kPaddedTaps - kFilterTaps, 0.0f);
    for (int c = 0; c < 2; ++c) {
      draw[c].fill(x.data(), length);
      for (std::uint32_t k = 0; k < FAL; ++k) (*out[c])[k] = filtered(h, x.data() + centre(k));
    }
    return;
  }
  // Apart from one another, each point its own samples.
  x.assign(kPaddedTaps, 0.0f);
  for (int c = 0; c < 2; ++c) {
    for (std::uint32_t k = 0; k < FAL; ++k) {
      draw[c].fill(x.data(), kFilterTaps);
      (*out[c])[k] = filtered(h, x.data());
    }
  }
}

void TSimReceiver::disarm() {
  FArmed = false;
  FAcquiring = false;
  FAwaitingAck = false;
}

std::string TSimReceiver::command(const std::string& received) {
  std::string line = trimBlanks(toUpperAscii(received));
  if (line.empty()) {
    // The acknowledgement of a transfer; after the last one the run is over.
    if (FAwaitingAck) {
      FAwaitingAck = false;
      if (FScansDone >= FNA) FArmed = false;
    }
    return "";
  }
  if (line == "G") {
    disarm();
    FArmed = true;
    FScansDone = 0;
    FScansInTransfer = 0;
    FTransfers = 0;
    FReal.assign(FAL, 0);
    FImag.assign(FAL, 0);
    return "";
  }
  // Any other command ends an acquisition that is still armed: the host
  // configures the receiver only between runs, so a command here means the
  // last run was stopped. It also begins a new run.
  disarm();
  ++FRunNumber;
  FRunTransfers = 0;
  if (line.rfind("SET ", 0) == 0) {
    std::string rest = trimBlanks(line.substr(4));
    std::size_t blank = rest.find(' ');
    if (blank == std::string::npos) return "ERROR: missing value";
    return setCommand(rest.substr(0, blank), trimBlanks(rest.substr(blank + 1)));
  }
  return "ERROR: unknown command";
}

std::string TSimReceiver::setCommand(const std::string& name, const std::string& value) {
  if (name == "CO") {
    // 135 coefficient words of 3 hexadecimal digits, first tap first.
    if (value.size() != 405) return "ERROR: CO takes 405 hexadecimal digits";
    for (char c : value)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return "ERROR: CO takes 405 hexadecimal digits";
    FCoefficients = value;
    // 3-digit two's complement words of a 10-bit coefficient scaled by 511.
    FTaps.clear();
    for (std::size_t k = 0; k < kFilterTaps; ++k) {
      int word = std::stoi(value.substr(3 * k, 3), nullptr, 16);
      if (word >= 2048) word -= 4096;
      FTaps.push_back(word / 511.0);
    }
    return "OK CO";
  }
  std::uint32_t v = 0;
  if (!parseHexValue(value, v)) return "ERROR: bad value";
  if (name == "AL") {
    if (v < kMinAL - 1 || v > kMaxAL - 1) return "ERROR: AL out of range";
    FAL = v + 1;
    return "OK AL=" + std::to_string(FAL);
  }
  if (name == "NA") {
    if (v < 1) return "ERROR: NA out of range";
    FNA = v;
    return "OK NA=" + std::to_string(FNA);
  }
  if (name == "DW") {
    if (v < 1) return "ERROR: DW out of range";
    FDwellTicks = v;
    return "OK DW=" + std::to_string(FDwellTicks);
  }
  if (name == "ST") {
    if (v < 1) return "ERROR: ST out of range";
    FST = v;
    return "OK ST=" + std::to_string(FST);
  }
  if (name == "AF") {
    if (v != 0 && v != 4) return "ERROR: AF takes 00000000 or 00000004";
    FFilterOn = v == 4;
    return std::string("OK AF=") + (FFilterOn ? "00000004" : "00000000");
  }
  return "ERROR: unknown command";
}

bool TSimReceiver::trigger(double nowUs, double txUs, int phaseCode) {
  if (!FArmed || busy() || FScansDone >= FNA) return false;
  FAcquiring = true;
  FAcquisitionEndUs = nowUs + FAL * (FDwellTicks * kTickUs);
  if (FConfig.model == TSimModel::nutation) {
    acquireScan(txUs);
    return true;
  }
  FAnalog.assign(FAL, 0);
  FScanStartUs = nowUs;
  FNextSample = 0;
  FPhaseCode = phaseCode & 3;
  return true;
}

bool TSimReceiver::samplingWindow(double fromUs, double toUs, TSpinSamples& samples) {
  if (!FAcquiring || FConfig.model != TSimModel::bloch || FNextSample >= FAL) return false;
  const double dwellUs = FDwellTicks * kTickUs;
  // Sample k is taken at start + k·dwell; a sample on the end of the step
  // belongs to the next one.
  const double end = (toUs - FScanStartUs) / dwellUs - 1e-9;
  std::size_t last = end <= 0 ? 0 : static_cast<std::size_t>(std::ceil(end));
  last = std::min<std::size_t>(last, FAL);
  if (last <= FNextSample) return false;
  samples.firstUs = std::max(0.0, FScanStartUs + FNextSample * dwellUs - fromUs);
  samples.dwellUs = dwellUs;
  samples.count = last - FNextSample;
  samples.out = FAnalog.data() + FNextSample;
  samples.taps = FFilterOn && FTaps.size() == kFilterTaps ? &FTaps : nullptr;
  samples.tapUs = kFilterTapUs;
  FNextSample = last;
  return true;
}

// Spin model: the two channels of the quadrature receiver (the imaginary
// one with its gain and phase error), then the scan's receiver phase, which
// the receiver applies to the digitised pair by exchanging and negating the
// channels, the filter's gain and the noise.
void TSimReceiver::digitiseScan() {
  const double gain = FFilterOn ? kFilterGain : 1;
  const double errorRad = FConfig.imbalancePhaseDeg * kPi / 180;
  const double qGain = 1 + FConfig.imbalanceGain;
  const double qCos = qGain * std::cos(errorRad), qSin = qGain * std::sin(errorRad);
  FScanReal.assign(FAL, 0);
  FScanImag.assign(FAL, 0);
  const bool noisy = !FNoiseTable.empty();
  if (noisy) scanNoise(FNoiseRe, FNoiseIm);
  for (std::uint32_t k = 0; k < FAL; ++k) {
    const std::complex<double> v = k < FAnalog.size() ? FAnalog[k] : 0.0;
    double re = v.real();
    double im = qCos * v.imag() - qSin * v.real();
    double r = re, i = im;
    switch (FPhaseCode) {
      case 1: r = im; i = -re; break;
      case 2: r = -re; i = -im; break;
      case 3: r = -im; i = re; break;
      default: break;
    }
    if (noisy) {
      r += FNoiseRe[k];
      i += FNoiseIm[k];
    }
    // The spin model has filtered the signal already; clipping it here
    // stands in for the converter, which clips before the filter.
    FScanReal[k] = toSample(converted(r) * gain);
    FScanImag[k] = toSample(converted(i) * gain);
  }
}

void TSimReceiver::acquireScan(double txUs) {
  // The spins turn at the nutation frequency while the transmitter is on;
  // the signal follows the sine of the angle they reached.
  double excitation = 1;
  if (FConfig.txLine >= 0) excitation = std::sin(2 * kPi * FConfig.nutationHz * txUs * 1e-6);
  double gain = FFilterOn ? kFilterGain : 1;
  double dwellS = FDwellTicks * kTickUs * 1e-6;
  std::normal_distribution<double> noise(0, FConfig.noise > 0 ? FConfig.noise : 1);
  FScanReal.assign(FAL, 0);
  FScanImag.assign(FAL, 0);
  for (std::uint32_t k = 0; k < FAL; ++k) {
    double t = k * dwellS;
    double re = 0, im = 0;
    for (const TSimSignalLine& line : FConfig.lines) {
      double a = line.amplitude * excitation * std::exp(-t / (line.t2Ms * 1e-3));
      double phi = 2 * kPi * line.offsetHz * t + line.phaseDeg * kPi / 180;
      re += a * std::cos(phi);
      im += a * std::sin(phi);
    }
    if (FConfig.noise > 0) {
      re += noise(FRandom);
      im += noise(FRandom);
    }
    FScanReal[k] = toSample(converted(re) * gain);
    FScanImag[k] = toSample(converted(im) * gain);
  }
}

std::vector<std::uint8_t> TSimReceiver::finishAcquisition() {
  std::vector<std::uint8_t> bytes;
  if (!FAcquiring) return bytes;
  FAcquiring = false;
  if (FConfig.model == TSimModel::bloch) digitiseScan();
  if (FReal.size() != FAL) {
    FReal.assign(FAL, 0);
    FImag.assign(FAL, 0);
  }
  for (std::uint32_t k = 0; k < FAL; ++k) {
    FReal[k] = saturatingAdd(FReal[k], FScanReal[k]);
    FImag[k] = saturatingAdd(FImag[k], FScanImag[k]);
  }
  ++FScansDone;
  ++FScansInTransfer;
  if (FScansInTransfer < FST && FScansDone < FNA) return bytes;

  ++FTransfers;
  ++FRunTransfers;
  std::uint32_t points = FAL;
  if (FConfig.stallTransfer > 0 && FRunTransfers == static_cast<std::uint32_t>(FConfig.stallTransfer)) {
    points = FConfig.stallAfterPoints < 0 ? FAL / 2 : static_cast<std::uint32_t>(FConfig.stallAfterPoints);
    if (points > FAL) points = FAL;
  }
  bytes.reserve(8 * static_cast<std::size_t>(points));
  for (std::uint32_t k = 0; k < points; ++k) {
    appendBigEndian(bytes, FReal[k]);
    appendBigEndian(bytes, FImag[k]);
  }
  FReal.assign(FAL, 0);
  FImag.assign(FAL, 0);
  FScansInTransfer = 0;
  FAwaitingAck = true;
  return bytes;
}

}  // namespace mirvale
