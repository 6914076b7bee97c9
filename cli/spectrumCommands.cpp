// mirvale peaks, mirvale integrate and mirvale export: what a processed
// spectrum holds, as tables and as a JCAMP-DX file. The work is done by
// the processing library (spectrumAnalysis.h, jcampFile.h); these commands
// read their options and write what it returns.
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commandLine.h"
#include "commands.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "data/jcampFile.h"
#include "data/ppmScale.h"
#include "processedInput.h"
#include "process/spectrumAnalysis.h"

namespace mirvale {
namespace {

// Each command here parses its options, has readProcessedInput load the set, apply the operations
// and pick FID k, calls the processing library and prints the result. Peaks and integrals need a
// FID in the frequency domain, while export takes either domain. The two table commands build the
// printed rows and the CSV lines in one loop and write the file, if asked for, after the table.
// Values pass through this first helper, which turns anything not finite into an empty text, so a
// set without a ppm scale gives blank cells.
std::string number(double v, int digits) { return std::isfinite(v) ? formatGeneral(v, digits) : std::string(); }

// Aligns to the right: "ppm" in a width of 10 gets seven blanks in front. A text that fills the
// width or exceeds it is not cut but gets one blank after it, so it cannot run into the next
// column.
std::string column(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : std::string(width - text.size(), ' ') + text;
}

// Writes CSV lines (LF ends); false with the message printed.
bool writeCsv(const std::string& command, const std::string& path, const std::vector<std::string>& lines,
              std::ostream& err) {
  std::string error;
  if (writeTextLines(path, lines, &error, "\n")) return true;
  err << "mirvale " << command << ": " << error << "\n";
  return false;
}

bool isSpectrum(const TFID_2D& set, std::uint32_t k, const std::string& command, std::ostream& err) {
  // Looks at the domain after the operations were applied, so a stored time signal passes when
  // --op fft is given. `k` must already have been checked, as readProcessedInput does.
  if (set.FID(k).domain == TDomain::dmFrequency) return true;
  err << "mirvale " << command << ": FID " << k << " is a time signal; transform it first (--op fft)\n";
  return false;
}

// One side of a region: a shift in ppm, or an offset from the carrier with
// the suffix Hz.
std::optional<double> regionOffsetHz(const std::string& text, const TPpmScale& scale, std::string& why) {
  std::string t = trimBlanks(text);
  // The length test leaves a bare "Hz" to the number check, which refuses it with the message
  // below. Blanks before the suffix are trimmed as well, so "1200 Hz" and "1200Hz" both give 1200.
  const bool hz = t.size() > 2 && equalsNoCase(t.substr(t.size() - 2), "hz");
  if (hz) t = trimBlanks(t.substr(0, t.size() - 2));
  const auto v = parseNumber(t);
  if (!v || !std::isfinite(*v)) {
    why = "\"" + text + "\" is not a number (ppm, or Hz with the suffix Hz)";
    return std::nullopt;
  }
  // Returned before the scale is looked at, so regions in Hz work for a data set without a
  // spectrometer frequency; only ppm values need the conversion.
  if (hz) return *v;
  if (!scale.known()) {
    why = "the data set has no ppm scale (no spectrometer frequency); give the region in Hz (FROMHz:TOHz)";
    return std::nullopt;
  }
  return scale.offsetOfPpm(*v);
}

}  // namespace

int peaksCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TProcessedInput input;
  std::string thresholdText, csv;
  auto app = newCommandParser(
      "peaks",
      "Prints the peaks of a spectrum's real part, highest ppm first: ppm (when the data set knows its scale), Hz "
      "from the carrier, height and full width at half height in Hz.",
      {"mirvale peaks FILE [--op OP ... | --recipe FILE] [--fid K] [--threshold FRACTION] [--csv OUT]"});
  app->add_option("FILE", input.file, "The data set (any that mirvale info reads)");
  addProcessedInputOptions(*app, input, "The spectrum");
  addValue(*app, "--threshold", thresholdText,
           "Peaks are at least this fraction of the largest line (and always " + formatNumber(kPeakNoiseMultiple) +
               " standard deviations of the noise)",
           "FRACTION", "0.05");
  addValue(*app, "--csv", csv, "Writes the peaks as CSV (header ppm,hz,height,width_hz)", "OUT", "none");
  std::vector<std::string> extras;
  if (int status = parseCommandLine(*app, args, out, err, &extras); status >= 0) return status;
  // Surplus positional arguments are collected by the parser and refused here, so a second file
  // name is reported and not silently dropped.
  if (!extras.empty()) return usageError(err, "mirvale peaks", "takes one data FILE");
  double threshold = 0.05;
  if (app->count("--threshold")) {
    const auto t = parseNumber(thresholdText);
    // Written as !(t >= 0) so that a NaN is refused too: every comparison with it is false, and a
    // plain t < 0 would let it through. Both 0 and 1 are accepted.
    if (!t || !(*t >= 0) || *t > 1) return usageError(err, "mirvale peaks", "--threshold takes a fraction, 0 to 1");
    threshold = *t;
  }
  // Starts empty; readProcessedInput fills the set and `k`, and neither may be used unless it
  // returns a negative status.
  TFID_2D set(0, 0);
  std::uint32_t k = 0;
  if (int status = readProcessedInput("peaks", "pick", input, set, k, err); status >= 0) return status;
  if (!isSpectrum(set, k, "peaks", err)) return 1;

  const std::vector<TPeak> peaks = findPeaks(set, k, threshold);
  out << column("ppm", 10) << column("Hz", 13) << column("height", 14) << column("width (Hz)", 12) << "\n";
  std::vector<std::string> lines = {"ppm,hz,height,width_hz"};
  for (const TPeak& p : peaks) {
    out << column(number(p.ppm, 6), 10) << column(number(p.offsetHz, 8), 13) << column(number(p.height, 5), 14)
        << column(number(p.widthHz, 4), 12) << "\n";
    // The file gets more digits than the table, ten instead of six for ppm. A value that is not
    // finite leaves its field empty, but the commas stay, so each line has the four columns of the
    // header.
    lines.push_back(number(p.ppm, 10) + "," + number(p.offsetHz, 12) + "," + number(p.height, 10) + "," +
                    number(p.widthHz, 8));
  }
  // By now the table has been printed, so a file that cannot be written changes the exit status
  // but does not lose the result.
  if (!csv.empty() && !writeCsv("peaks", csv, lines, err)) return 1;
  return 0;
}

int integrateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TProcessedInput input;
  std::vector<std::string> regionTexts;
  std::string csv;
  auto app = newCommandParser(
      "integrate",
      "Prints the integral of a spectrum's real part over each region and its ratio to the first region's.",
      {"mirvale integrate FILE [--op OP ... | --recipe FILE] [--fid K] --region FROM:TO [--region ...] [--csv OUT]"});
  app->add_option("FILE", input.file, "The data set (any that mirvale info reads)");
  addProcessedInputOptions(*app, input, "The spectrum");
  addRepeated(*app, "--region", regionTexts,
              "A region in ppm, either order (7.4:7.1), or in Hz from the carrier with the suffix Hz "
              "(1200Hz:1100Hz); may be repeated, at least one is needed",
              "FROM:TO");
  addValue(*app, "--csv", csv, "Writes the integrals as CSV (header from_ppm,to_ppm,integral,relative)", "OUT", "none");
  std::vector<std::string> extras;
  if (int status = parseCommandLine(*app, args, out, err, &extras); status >= 0) return status;
  if (!extras.empty()) return usageError(err, "mirvale integrate", "takes one data FILE");
  if (regionTexts.empty()) return usageError(err, "mirvale integrate", "give at least one --region FROM:TO");
  // Only the colon is checked before the data are read, so a misspelt region fails at once. The
  // two sides have to wait, because turning ppm into Hz needs the scale of the loaded set.
  for (const std::string& r : regionTexts) {
    if (r.find(':') == std::string::npos) {
      return usageError(err, "mirvale integrate", "--region takes FROM:TO, not \"" + r + "\"");
    }
  }
  TFID_2D set(0, 0);
  std::uint32_t k = 0;
  if (int status = readProcessedInput("integrate", "integrate", input, set, k, err); status >= 0) return status;
  if (!isSpectrum(set, k, "integrate", err)) return 1;

  const TPpmScale scale = ppmScale(set);
  std::vector<std::pair<double, double>> regions;
  for (const std::string& r : regionTexts) {
    // Cannot fail to find the colon, as the loop before the reading has refused regions without
    // one.
    const std::size_t colon = r.find(':');
    std::string why;
    const auto from = regionOffsetHz(r.substr(0, colon), scale, why);
    // The second side is read only if the first was good, so `why` still holds the message about
    // the first. Each side carries its own unit: in "1200:1100Hz" the 1200 is taken as ppm, and
    // only the 1100 as Hz.
    const auto to = from ? regionOffsetHz(r.substr(colon + 1), scale, why) : std::nullopt;
    if (!to) return usageError(err, "mirvale integrate", "--region " + r + ": " + why);
    // Kept in the order typed, because the ratios refer to the first region: swapping two --region
    // options changes the relative column.
    regions.push_back({*from, *to});
  }
  const std::vector<TIntegral> integrals = integrateRegions(set, k, regions);
  // Gives a NaN when the set has no ppm scale, which number() prints as nothing; the Hz columns
  // are filled all the same.
  auto ppmOf = [&](double hz) { return scale.known() ? scale.ppmOfOffset(hz) : std::nan(""); };
  out << column("from (ppm)", 11) << column("to (ppm)", 11) << column("from (Hz)", 12) << column("to (Hz)", 12)
      << column("integral", 14) << column("relative", 11) << "\n";
  std::vector<std::string> lines = {"from_ppm,to_ppm,integral,relative"};
  for (const TIntegral& g : integrals) {
    out << column(number(ppmOf(g.fromHz), 6), 11) << column(number(ppmOf(g.toHz), 6), 11)
        << column(number(g.fromHz, 7), 12) << column(number(g.toHz, 7), 12) << column(number(g.value, 7), 14)
        << column(number(g.relative, 5), 11) << "\n";
    lines.push_back(number(ppmOf(g.fromHz), 10) + "," + number(ppmOf(g.toHz), 10) + "," + number(g.value, 10) + "," +
                    number(g.relative, 10));
  }
  if (!csv.empty() && !writeCsv("integrate", csv, lines, err)) return 1;
  return 0;
}

int exportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TProcessedInput input;
  std::string jdx;
  auto app = newCommandParser(
      "export",
      "Writes one FID or spectrum of a data set as JCAMP-DX 5.01 (the imaginary part, when there is one, as a second "
      "block), which other NMR programs read.",
      {"mirvale export FILE OUT.jdx [--op OP ... | --recipe FILE] [--fid K]"});
  app->add_option("FILE", input.file, "The data set (any that mirvale info reads)");
  app->add_option("OUT", jdx, "The JCAMP-DX file to write");
  addProcessedInputOptions(*app, input, "The FID or spectrum to write");
  std::vector<std::string> extras;
  if (int status = parseCommandLine(*app, args, out, err, &extras); status >= 0) return status;
  if (!extras.empty()) return usageError(err, "mirvale export", "takes one data FILE and one OUT.jdx");
  // Only a missing OUT is reported here. When FILE is missing as well, the message is left to
  // readProcessedInput.
  if (!input.file.empty() && jdx.empty()) return usageError(err, "mirvale export", "OUT.jdx is needed");
  TFID_2D set(0, 0);
  std::uint32_t k = 0;
  // No isSpectrum check follows, unlike in the other two commands, since a time signal can be
  // exported as well.
  if (int status = readProcessedInput("export", "export", input, set, k, err); status >= 0) return status;
  std::string title = jcampTitle(input.file);
  // The number is added only when the set holds several FIDs, where the file's title alone would
  // not tell which one was written.
  if (set.length_2D() > 1) title += " FID " + std::to_string(k);
  if (auto s = writeJcampFile(set, k, jdx, title); !s) {
    err << "mirvale export: " << s.message << "\n";
    return 1;
  }
  // The domain is asked of the set in memory, so a FID transformed with --op fft is reported as a
  // spectrum even though FILE holds a time signal.
  out << jdx << ": " << (set.FID(k).domain == TDomain::dmFrequency ? "spectrum" : "FID") << " " << k << " of "
      << set.length_2D() << ", " << set.FID(k).AL() << " points\n";
  return 0;
}

}  // namespace mirvale
