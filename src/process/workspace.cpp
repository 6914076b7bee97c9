/*
 * Reads out, edits and generates sets of FIDs on behalf of a user interface, with text entries
 * going in and text lines or a result going out. Functions that take typed text parse and check it
 * before they touch a set, so a refused entry leaves the data as it was. Their result tells a
 * finished job from a refusal with its message and from an idle call that found nothing to do.
 * Noise generation runs in stages: the fields are read, an empty set is prepared, its FIDs are
 * filled on several threads, and the set then replaces the current one.
 */
#include "process/workspace.h"

#include <algorithm>
#include <cmath>

#include "common/numberText.h"
#include "common/parallelRuns.h"
#include "data/FIDPlot.h"
#include "process/memoryBudget.h"
#include "process/noise.h"
#include "process/operationProgress.h"
#include "process/processCommands.h"

namespace mirvale {
namespace {

std::string g5(double x) { return formatGeneral(x, 5); }

// The value of pi the read-out has always used for the phase.
constexpr double kReadoutPi = 3.1415926535;

void statisticsBlock(std::vector<std::string>& lines, const char* title, const THalfFID& h, int from, int to) {
  lines.push_back(title);
  lines.push_back("    Sum: " + g5(h.Sum(from, to)));
  lines.push_back("    Average: " + g5(h.Average(from, to)));
  lines.push_back("    Standard Deviation: " + g5(h.standardDeviation(from, to)));
}

}  // namespace

// Takes the point clicked before, as the view remembers it, for the other end of the range.
std::vector<std::string> clickReadoutLines(const TPlotView& view, const TFID_2D& set, std::uint32_t p) {
  return clickReadoutLines(view, set, p, view.latestClickedXPosition);
}

// Describes point p of the shown FID and, when q is another point, the statistics between the two.
// The result is empty when the set has no FID or p lies past the end of the FID.
std::vector<std::string> clickReadoutLines(const TPlotView& view, const TFID_2D& set, std::uint32_t p,
                                           std::uint32_t q) {
  std::vector<std::string> lines;
  if (set.length_2D() == 0) return lines;
  // The view's index may exceed a set that has fewer FIDs; the last FID is then read.
  const TFID& f = set.FID(std::min(view.currentFID, set.length_2D() - 1));
  if (p >= f.AL()) return lines;
  const double dw = set.dw();
  const double al = set.al();
  double position = 0;
  double delta = 0;
  std::string unit = " ms";
  if (f.domain == TDomain::dmTime) {
    position = dw * 0.001 * p;
    // One operand is widened to double before the subtraction, since p - q in unsigned integers
    // would wrap whenever p is the smaller.
    delta = dw * 0.001 * (static_cast<double>(p) - q);
  } else {
    // The offset from the carrier, zero at point al / 2, in the unit the
    // plot's frequency axis shows (kHz, or ppm of sf1).
    const double perKHz = frequencyUnitPerKHz(view, set);
    unit = std::string(" ") + frequencyUnitName(view, set);
    // Frequency falls as the index rises. With dw = 10, al = 1000, an origin of 0 and one unit per
    // kHz, point 0 lies at 50, point 500 at 0 and point 750 at -25. This is also why the delta
    // below takes q - p where the time branch takes p - q.
    position = frequencyAxisOrigin(view, set) + perKHz * (500 / dw - p * 1000 / (al * dw));
    delta = perKHz * (static_cast<double>(q) - p) * 1000 / (al * dw);
  }
  const float re = static_cast<float>(f.real.sig[p]);
  const float im = static_cast<float>(f.imag.sig[p]);
  lines.push_back("Clicked point: " + std::to_string(p) + " (" + g5(position) + unit + ")");
  lines.push_back("Real: " + g5(re));
  lines.push_back("Imag: " + g5(im));
  lines.push_back("Abs: " + g5(f.abs.sig[p]));
  lines.push_back("Phase: " + g5(std::atan2(static_cast<double>(im), static_cast<double>(re)) * 180 / kReadoutPi));
  lines.push_back("Previous point:" + std::to_string(q) + " (Delta = " + g5(delta) + unit + ")");
  if (q != p) {
    // The clicks may come in either order, while the statistics take the lower point first.
    const int from = static_cast<int>(std::min(p, q));
    const int to = static_cast<int>(std::max(p, q));
    statisticsBlock(lines, "[Real]", f.real, from, to);
    statisticsBlock(lines, "[Imag]", f.imag, from, to);
    statisticsBlock(lines, "[Abs]", f.abs, from, to);
  }
  return lines;
}

// Gives the mean of the real part over its standard deviation, so the ratio is negative for a
// negative mean. For a set that does not hold exactly one FID it returns false and leaves `line`
// alone.
bool snrLine(const TFID_2D& set, std::string& line) {
  if (set.length_2D() != 1) return false;
  const THalfFID& re = set.FID(0).real;
  const double m = re.Average();
  const double s = re.standardDeviation();
  // A constant signal has no noise to compare with.
  const std::string snr = (s == 0) ? std::string("undefined (the standard deviation is 0)") : formatNumber(m / s);
  line = "average: " + formatNumber(m) + " standard deviation: " + formatNumber(s) + " SNR: " + snr;
  return true;
}

// Converts the strongest point of each FID to a field, one line per FID. `lines` is emptied first,
// so it stays empty after a refusal.
TWorkspaceResult fieldLines(const TFID_2D& set, std::string_view gyromagneticRatioText,
                            std::string_view carrierFrequencyText, std::vector<std::string>& lines) {
  lines.clear();
  if (set.length_2D() == 0) return TWorkspaceResult::idle();
  const auto gamma = parseNumber(gyromagneticRatioText);
  if (!gamma) return TWorkspaceResult::refuse(notANumberMessage(trimBlanks(gyromagneticRatioText)));
  const auto f0 = parseNumber(carrierFrequencyText);
  if (!f0) return TWorkspaceResult::refuse(notANumberMessage(trimBlanks(carrierFrequencyText)));
  if (*gamma == 0) return TWorkspaceResult::refuse("Get Field: The gyromagnetic ratio cannot be 0.");
  const double dw = set.dw();
  if (dw == 0) return TWorkspaceResult::refuse("Get Field: The dwell time of the data is 0.");
  const double al = set.al();
  for (std::uint32_t j = 0; j < set.length_2D(); ++j) {
    const TFID& f = set.FID(j);
    // The peak is a whole point of the magnitude, with no interpolation. With f0 = 100, dw = 10
    // and al = 1000, a peak at c = 250 gives 100 + 0.05 - 0.025 = 100.025, which is then divided
    // by gamma; c = 500 gives f0 itself.
    const std::int32_t c = f.abs.AbsMaxPoint(0, static_cast<int>(set.al()) - 1);
    // Frequencies in MHz with dw in microseconds; the peak's offset from
    // the carrier comes from its place in the centred spectrum.
    const double b = (*f0 + 0.5 / dw - c / (dw * al)) / *gamma;
    lines.push_back(formatNumber(b));
  }
  return TWorkspaceResult::done();
}

// The count is the total wanted, not the number of copies: 4 adds three FIDs to the one present.
TWorkspaceResult aliasFID(TFID_2D& set, std::string_view countText) {
  if (set.length_2D() != 1) return TWorkspaceResult::idle();
  const auto n = parseInteger(countText);
  if (!n) return TWorkspaceResult::refuse(notAnIntegerMessage(trimBlanks(countText)));
  if (*n < 2) return TWorkspaceResult::idle();
  if (*n > kMaxFIDsPerSet) {
    return TWorkspaceResult::refuse("Alias: A data set holds at most " + std::to_string(kMaxFIDsPerSet) + " FIDs.");
  }
  // Refused before a copy is made, rather than ending the program on a
  // failed allocation.
  if (const std::string refusal = operationMemoryRefusal("Alias", set, 0, static_cast<double>(*n), set.al());
      !refusal.empty()) {
    return TWorkspaceResult::refuse(refusal);
  }
  for (std::int64_t k = 1; k < *n; ++k) {
    set.add();
    TFID& copy = set.FID(set.length_2D() - 1);
    const TFID& first = set.FID(0);
    copy.real.sig = first.real.sig;
    copy.imag.sig = first.imag.sig;
    copy.abs.sig = first.abs.sig;
    // The copies are of the same signal: same dwell time and domain.
    copy.SetDW(first.DW());
    copy.domain = first.domain;
  }
  return TWorkspaceResult::done();
}

// `fields` is written after the last check, so a refusal leaves it unchanged.
TWorkspaceResult readNoiseFields(std::string_view alText, std::string_view lengthText, std::string_view amplitudeText,
                                 TNoiseFields& fields) {
  const auto amplitude = parseNumber(amplitudeText);
  if (!amplitude) return TWorkspaceResult::refuse("Invalid expression for the noise amplitude.");
  const auto al = parseInteger(alText);
  if (!al) return TWorkspaceResult::refuse(notAnIntegerMessage(trimBlanks(alText)));
  const auto length = parseInteger(lengthText);
  if (!length) return TWorkspaceResult::refuse(notAnIntegerMessage(trimBlanks(lengthText)));
  if (*al < 1 || *al > 32768 || *length < 1 || *length > 8192) return TWorkspaceResult::refuse("out of range");
  // The largest set allowed takes 6 GB.
  if (const std::string refusal = memoryRefusal("The noise generator", static_cast<double>(*al) *
                                                                           static_cast<double>(*length) *
                                                                           kBytesPerSetPoint);
      !refusal.empty()) {
    return TWorkspaceResult::refuse(refusal);
  }
  fields.al = static_cast<std::uint32_t>(*al);
  fields.length = static_cast<std::uint32_t>(*length);
  fields.amplitude = *amplitude;
  return TWorkspaceResult::done();
}

std::unique_ptr<TFID_2D> noiseSet(const TNoiseFields& fields) {
  auto set = std::make_unique<TFID_2D>(1.0f, fields.al);
  set->Setsf1(100);
  return set;
}

// Returns false when progress reporting stops the work. The FIDs are built aside and join the set
// after the last one is finished, so a stop during filling adds none of them.
bool fillNoise(TFID_2D& set, const TNoiseFields& fields, std::uint64_t seed) {
  // Every FID draws from a sequence of its own, seeded from the one seed
  // and its number: FIDs made within one clock tick still differ, and the
  // FIDs of a big set are filled on several threads with the same result.
  std::vector<std::unique_ptr<TFID>> fids(fields.length);
  const bool complete = forEachItem(
      fields.length, workThreadCount(static_cast<std::uint64_t>(fields.al) * fields.length, fields.length),
      [&](std::uint32_t j, std::uint32_t) {
        auto f = std::make_unique<TFID>(fields.al);
        f->SetDW(set.dw());
        TNoiseGenerator(TNoiseGenerator::seedOf(seed, j)).fill(*f, fields.amplitude);
        // Each item writes its own slot, so the threads need no lock and the order of the FIDs
        // does not depend on which finishes first.
        fids[j] = std::move(f);
      },
      [&](std::uint32_t done) { return operationStep(done, fields.length); });
  if (!complete) return false;
  for (auto& f : fids) set.add(std::move(f));
  return operationStep(fields.length, fields.length);
}

TWorkspaceResult generateNoise(std::string_view alText, std::string_view lengthText, std::string_view amplitudeText,
                               std::uint64_t seed, std::unique_ptr<TFID_2D>& procData,
                               TProcessOperations& operations) {
  TNoiseFields fields;
  if (const TWorkspaceResult r = readNoiseFields(alText, lengthText, amplitudeText, fields); !r.ok) return r;
  // Reached with valid fields alone, so a refused entry keeps both the operations and the current
  // set.
  operations.Delete();
  auto set = noiseSet(fields);
  fillNoise(*set, fields, seed);
  procData = std::move(set);
  return TWorkspaceResult::done();
}

// Changes the label of each FID and leaves its samples untouched; no transform is run, and a
// second call restores the first state.
void toggleDomain(TFID_2D& set) {
  for (std::uint32_t j = 0; j < set.length_2D(); ++j) {
    TFID& f = set.FID(j);
    f.domain = (f.domain == TDomain::dmTime) ? TDomain::dmFrequency : TDomain::dmTime;
  }
}

TWorkspaceResult addPoint(TFID_2D& set, std::string_view realText, std::string_view imagText, bool append) {
  if (set.length_2D() == 0) return TWorkspaceResult::idle();
  if (set.length_2D() >= 2) return TWorkspaceResult::refuse("Sorry, this operation can be used only for non-arrayed data.");
  const auto re = parseNumber(realText);
  const auto im = parseNumber(imagText);
  if (!re || !im) return TWorkspaceResult::refuse("Invalid expression.");
  const float r = static_cast<float>(*re);
  const float i = static_cast<float>(*im);
  // Computed from the values already rounded to float, so the magnitude agrees with the stored
  // parts; squaring in double keeps large floats from overflowing.
  const double a = std::sqrt(static_cast<double>(r) * r + static_cast<double>(i) * i);
  const std::uint32_t old = set.al();
  set.Setal(old + 1);
  TFID& f = set.FID(0);
  std::uint32_t at = old;
  if (!append) {
    // Shifts the points up by one in the lengthened arrays. The ranges overlap, so the copy runs
    // from the back; from the front, the first value would be repeated throughout. Index 0 is then
    // free for the new point.
    for (THalfFID* h : {&f.real, &f.imag, &f.abs}) std::copy_backward(h->sig.begin(), h->sig.begin() + old, h->sig.end());
    at = 0;
  }
  f.real.sig[at] = r;
  f.imag.sig[at] = i;
  f.abs.sig[at] = a;
  return TWorkspaceResult::done();
}

std::int32_t zeroFill2D(TFID_2D& set) {
  TFIDLongitudinalZeroFill fill;
  fill.points = 1;
  const std::int32_t result = fill.Process(set);
  if (result == 0) set.FID(set.length_2D() - 1).SetDW(set.dw());
  return result;
}

// Transforms along each FID first, then across the FIDs. The set's length is matched to that of
// FID 0 in between, so the second pass works with the length the first one left.
std::int32_t mri2D(TFID_2D& set) {
  if (set.length_2D() == 0) return 0;
  set.horizontalFFT();
  set.Setal(set.FID(0).AL());
  return set.longitudinalFFT();
}

// Lists the powers of two strictly above `al`, up to 32768: 1000 gives 1024 to 32768, 1024 starts
// at 2048, and 32768 or more gives an empty list.
std::vector<std::uint32_t> zeroFillTargets(std::uint32_t al) {
  constexpr std::uint32_t kLargestTarget = 32768;
  std::vector<std::uint32_t> targets;
  for (std::uint32_t p = 1; p <= kLargestTarget; p *= 2)
    if (p > al) targets.push_back(p);
  return targets;
}

// `shown` counts from 0 and the text from 1: index 0 of 8 FIDs reads "1/8".
std::string fidCounterText(std::uint32_t shown, const TFID_2D& set) {
  return std::to_string(shown + 1) + "/" + std::to_string(set.length_2D());
}

}  // namespace mirvale
