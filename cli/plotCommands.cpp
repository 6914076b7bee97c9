// mirvale plot and mirvale filter: the pictures of the acquisition page and
// of the filter page written as PNG files, drawn by the same routines and
// the same Qt adapter as the window (in the drawing library), so that data
// and filters can be looked at without it.
#include <filesystem>
#include <limits>
#include <functional>
#include <optional>

#include "commandLine.h"
#include "commands.h"
#include "processedInput.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "data/FIDPlot.h"
#include "data/FIDUnit.h"
#include "data/curvePlot.h"
#include "data/dataSetFiles.h"
#include "pictureFile.h"
#include "process/arrayFit.h"
#include "process/processCommands.h"
#include "process/recipe.h"
#include "filter/digitalFilter.h"
#include "filter/filterPlotReplay.h"

namespace fs = std::filesystem;

namespace mirvale {

namespace {

// Larger pictures are refused: 10000 × 10000 RGB pixels are already 400 MB.
constexpr int kMaxPictureSidePx = 10000;

// A picture's width and height in pixels. The zeros are only placeholders: parseSize returns sides
// from 1 to kMaxPictureSidePx, and the commands start from their own default size.
struct TPictureSize {
  int widthPx = 0;
  int heightPx = 0;
};

// "800x500": two positive whole numbers joined by x.
std::optional<TPictureSize> parseSize(const std::string& text) {
  // Splits at the first x of either case, so "800X500" works too. Anything after it must parse as
  // one integer.
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) return std::nullopt;
  const auto w = parseInteger(text.substr(0, x));
  const auto h = parseInteger(text.substr(x + 1));
  // The limits are tested before the casts to int, so a huge number is refused rather than cut
  // down to a valid one. Both ends are allowed: 10000x1 passes, 10001x1 does not.
  if (!w || !h || *w < 1 || *h < 1 || *w > kMaxPictureSidePx || *h > kMaxPictureSidePx) return std::nullopt;
  return TPictureSize{static_cast<int>(*w), static_cast<int>(*h)};
}

// "real,imag,abs" in any order and selection.
std::optional<TPlotFIDOption> parseParts(const std::string& text) {
  TPlotFIDOption parts;
  std::size_t start = 0;
  // The test is <= so that the empty name after a trailing comma is still looked at and refused:
  // in "real," start becomes 5, the length of the text, and the name found there is "". An empty
  // text fails in the same way.
  while (start <= text.size()) {
    const auto comma = text.find(',', start);
    // The last name has no comma after it and runs to the end of the text. Blanks around names are
    // dropped, so "real, abs" is accepted.
    const std::string name = trimBlanks(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (equalsNoCase(name, "real")) {
      parts.include(TFIDPart::FIDReal);
    } else if (equalsNoCase(name, "imag")) {
      parts.include(TFIDPart::FIDImag);
    } else if (equalsNoCase(name, "abs")) {
      parts.include(TFIDPart::FIDAbs);
    } else {
      return std::nullopt;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// Reads the points of the data set `files` with the readers of the
// data-process page.
TFileStatus readDataFile(const std::string& file, const TDataSetFiles& files, TFID_2D& set) {
  TFileStatus read = readDataSet(files, set);
  // A parameter file alone can read successfully and still give no FIDs. That is turned into a
  // failure here, so the plot and fit code after it starts from a set that held at least one FID
  // when read. A read that already failed keeps its own message.
  if (read && set.length_2D() == 0) {
    return TFileStatus::failure("Cannot plot \"" + file + "\": \"" + files.parameterFile +
                                "\" has no data file beside it, so there are no points to draw");
  }
  return read;
}

// The operations of --op (in order) or of a recipe file; false with the
// message printed.
bool readOperations(const std::vector<std::string>& ops, const std::string& recipeFile, TRecipe& recipe,
                    std::ostream& err, const std::string& command = "mirvale plot") {
  // Adds the separator to the command name, so that messages from the shared parser can begin
  // with, for example, "mirvale fit: ".
  return readOperationArguments(command + ": ", ops, recipeFile, recipe, err);
}

// Applies the operations to the set in memory; false with the failing
// operation's message printed.
bool applyOperations(TFID_2D& set, const TRecipe& recipe, std::ostream& err,
                     const std::string& command = "mirvale plot") {
  return applyOperationsInMemory(command + ": ", set, recipe, err);
}

// Reads the data set and applies the operations to it in memory; false with
// the message printed.
bool readAndProcess(const std::string& file, const TDataSetFiles& files, const TRecipe& recipe, TFID_2D& set,
                    std::ostream& err, const std::string& command) {
  // Reading comes first and the operations work on the set in memory. A warning from the reader is
  // printed and does not stop the command; a failed read or operation does, and both callers
  // answer it with status 1.
  const TFileStatus read = readDataFile(file, files, set);
  if (!read) {
    err << read.message << "\n";
    return false;
  }
  if (!read.warning.empty()) err << command << ": " << read.warning << "\n";
  return applyOperations(set, recipe, err, command);
}

int plotUsage(std::ostream& err, const std::string& why) { return usageError(err, "mirvale plot", why); }

int filterUsage(std::ostream& err, const std::string& why) { return usageError(err, "mirvale filter", why); }

// Paints and writes one picture, and prints the reason to err on failure, so callers only need to
// turn false into exit status 1. The paint function is called before this returns, which is why
// the callers' lambdas can capture local variables by reference.
bool writePicture(const TPictureSize& size, const std::string& png, std::ostream& err,
                  const std::function<void(TPlotCanvas&)>& paint) {
  std::string message;
  if (writePngPicture(size.widthPx, size.heightPx, png, paint, message)) return true;
  err << message << "\n";
  return false;
}

// The style of the curve pictures: the default acquisition style's colours.
TCurvePlot curveStyle(const std::string& xLabel) {
  // Only the label is filled in here; the curves and any notes are added by the caller.
  TCurvePlot plot;
  plot.xLabel = xLabel;
  return plot;
}

}  // namespace

// Checks all the options first, then locates the data set, parses the operations, reads and
// processes. Only the processed set decides between the two pictures: a curve against the arrayed
// variable, or one FID. Status 2 stands for bad arguments, including a FID that is not there, and
// 1 for work that failed.
int plotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string file, png, recipeFile, fidText, sizeText, partsText, pointText, regionText;
  std::vector<std::string> ops;
  bool polar = false;
  bool ppm = false;
  auto app = newCommandParser("plot",
                              "Draws one FID of a data set as the acquisition display does (data-scale mode, default "
                              "style) and writes a PNG; a spectrum against kHz, a time signal against ms. A "
                              "transposed array is drawn against its variable, and --point or --region draws one "
                              "point of every FID of an array against it.",
                              {"mirvale plot FILE --png OUT [--op OP ... | --recipe FILE] [--fid K] [--size WxH] [--polar]",
                               "  [--parts real,imag,abs] [--ppm] [--point K | --region FROM:TO]"});
  app->add_option("FILE", file, "The data set (any that mirvale info reads)");
  addValue(*app, "--png", png, "The picture to write (needed)", "OUT");
  addRepeated(*app, "--op", ops, "Processes the data in memory first, as mirvale process does; may be repeated", "OP",
              "none: the data as read");
  addValue(*app, "--recipe", recipeFile, "Processes the data in memory with the operations of a recipe file", "FILE",
           "none: the data as read");
  addValue(*app, "--fid", fidText, "The FID to draw, counted from 0", "K", "0");
  addValue(*app, "--size", sizeText, "Picture size in pixels, each side 1 to " + std::to_string(kMaxPictureSidePx), "WxH",
           "800x500");
  app->add_flag("--polar", polar, "Draws the imaginary part against the real part");
  addValue(*app, "--parts", partsText, "The parts to draw, comma-separated", "real,imag,abs", "all three");
  app->add_flag("--ppm", ppm,
                "Draws a spectrum against ppm, from where the data set's file puts 0 ppm (without, 0 ppm at the "
                "carrier sf1)");
  addValue(*app, "--point", pointText, "Draws point K of every FID against the arrayed variable", "K",
           "none: the FID of --fid");
  addValue(*app, "--region", regionText,
           "Draws the sum of points FROM to TO of every FID against the arrayed variable", "FROM:TO",
           "none: the FID of --fid");
  std::vector<std::string> extras;
  if (int status = parseCommandLine(*app, args, out, err, &extras); status >= 0) return status;
  if (!extras.empty()) return plotUsage(err, "takes one data FILE");
  TCurveChoice choice;
  if (std::string why; !parseCurveChoice(pointText, regionText, "--point", "--region", choice, why))
    return plotUsage(err, why);
  // Judged by the option texts and not by the parsed choice, so that --point 0 counts as a request
  // for a curve just as --point 5 does.
  const bool curveChosen = !pointText.empty() || !regionText.empty();
  if (app->count("--png") && png.empty()) return plotUsage(err, "--png takes an output file name");
  // Kept in 64 bits until the number of FIDs is known. Only the lower limit can be checked before
  // the data are read and processed, since an operation may change how many FIDs there are.
  std::int64_t fid = 0;
  if (app->count("--fid")) {
    const auto k = parseInteger(fidText);
    if (!k || *k < 0) return plotUsage(err, "--fid takes a FID number counted from 0");
    fid = *k;
  }
  TPictureSize size{800, 500};
  // Counting the option, instead of testing for an empty text, makes --size "" a usage error
  // rather than a silent use of the default.
  if (app->count("--size")) {
    const auto s = parseSize(sizeText);
    if (!s) return plotUsage(err, "--size takes WxH, each 1 to " + std::to_string(kMaxPictureSidePx) + " pixels");
    size = *s;
  }
  TPlotFIDOption parts = TPlotFIDOption::all();
  if (app->count("--parts")) {
    const auto p = parseParts(partsText);
    if (!p) return plotUsage(err, "--parts takes a comma-separated list of real, imag and abs");
    parts = *p;
  }
  if (app->count("--recipe") && recipeFile.empty()) return plotUsage(err, "--recipe takes a recipe file");
  if (file.empty()) return plotUsage(err, "a data file is needed");
  if (png.empty()) return plotUsage(err, "--png OUT is needed");
  // Operations come from one source only, so there is never a question of which of the two would
  // run first.
  if (!ops.empty() && !recipeFile.empty()) return plotUsage(err, "give either --op operations or --recipe FILE");
  // A name that gives no data set is a usage error; a data set that does
  // not read is work that failed.
  TDataSetFiles files;
  if (auto located = locateDataSet(file, files); !located) {
    std::error_code ec;
    // Only picks the clearer message; both cases are usage errors. The error_code overload keeps a
    // path that cannot be examined from throwing.
    if (!fs::exists(file, ec)) return plotUsage(err, "cannot find \"" + file + "\"");
    return plotUsage(err, located.message);
  }
  TRecipe recipe;
  // The operations are parsed before any data are read, so a mistyped one ends as a usage error
  // with status 2. One that parses but fails on the data gives 1 below.
  if (!readOperations(ops, recipeFile, recipe, err)) return 2;

  TFID_2D set(0, 0);
  if (!readAndProcess(file, files, recipe, set, err, "mirvale plot")) return 1;
  // Once transposed, FID K of an array holds one value per step: it is
  // drawn against the variable, as is a chosen point of every FID.
  const bool transposedArray = set.array.alongPoints && set.array.fits(set.length_2D(), set.al()) && !polar;
  // --polar keeps a transposed array out of this branch unless --point or --region was given,
  // which leads here in any case.
  if (curveChosen || transposedArray) {
    // In a transposed array FID K holds the values of point K, so --fid 3 is passed on as point 3;
    // an explicit --point or --region wins over it. The limit keeps a large number from wrapping
    // in the cast: 4294967296 would otherwise become point 0.
    if (transposedArray && !curveChosen) choice.point = static_cast<std::uint32_t>(std::min<std::int64_t>(fid, UINT32_MAX));
    TCurvePlot plot = curveStyle("");
    // A non-empty text is the reason why no curve could be made. On success the plot must hold at
    // least one series, because the report below reads the first one, and its label replaces the
    // empty one given above.
    if (const std::string why = arrayPartCurves(set, choice, parts, {255, 65280, 65535}, plot); !why.empty()) {
      err << "mirvale plot: " << why << "\n";
      return 1;
    }
    if (!writePicture(size, png, err, [&](TPlotCanvas& canvas) { drawCurvePlot(plot, canvas); })) return 1;
    out << png << ": " << plot.series.front().x.size() << " array steps against " << plot.xLabel << ", " << size.widthPx
        << "x" << size.heightPx << "\n";
    return 0;
  }
  // Tested against the set after the operations, and before the number is narrowed for drawing.
  // With 4 FIDs, --fid 3 is the last one accepted.
  if (fid >= set.length_2D()) {
    err << "mirvale plot: \"" << file << "\" holds " << set.length_2D() << " FID" << (set.length_2D() == 1 ? "" : "s")
        << " (0 to " << static_cast<std::int64_t>(set.length_2D()) - 1 << "); there is no FID " << fid << "\n";
    return 2;
  }

  // The acquisition plot's style as it stands before nmr.ini has changed
  // anything, in data scale, over the whole FID.
  TPlotView view;
  view.autoscale = true;
  view.receiverScale = false;
  view.plotOption = parts;
  view.plotMode = polar ? TplotMode::pmPolar : TplotMode::pmNormal;
  view.ppmAxis = ppm;
  // Takes the number of points from the processed set, so the view covers the whole FID even when
  // an operation changed its length.
  view.showAll(set.al());
  // The cast loses nothing, as the number is known to be at least 0 and below length_2D().
  const auto k = static_cast<std::uint32_t>(fid);
  if (!writePicture(size, png, err, [&](TPlotCanvas& canvas) { draw(view, set, canvas, k); })) return 1;
  // Printed only once the picture is written, so a script can take this line as a sign that the
  // file is there.
  out << png << ": FID " << k << " of " << set.length_2D() << ", " << size.widthPx << "x" << size.heightPx << "\n";
  return 0;
}

// Turns the data set into one value per array step, fits the model to those values, and prints the
// result before it writes any file. A CSV or picture that cannot be written therefore gives status
// 1 with the fit already on the output. The CSV comes first, and if it fails no picture is drawn.
int fitCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string file, modelText, recipeFile, pointText, regionText, scaleText, csv, png, sizeText;
  std::vector<std::string> ops;
  auto app = newCommandParser(
      "fit",
      "Fits a model to an arrayed data set: each FID's real value at point K (or the sum over a region of points) "
      "against the arrayed variable, by least squares (Levenberg-Marquardt); prints each parameter with its standard "
      "error, the residual and the number of points.",
      {"mirvale fit FILE --model t1-inversion|t1-saturation|t2|nutation|exp [--op OP ... | --recipe FILE]",
       "  [--point K | --region FROM:TO] [--scale F] [--csv OUT] [--png OUT] [--size WxH]"});
  app->add_option("FILE", file, "The data set of an arrayed run, or a pair processed from it (transposed or not)");
  // The help text is put together from the fit code's own names and formulas, so it shows what
  // that code reports for each model. The separator goes before every entry except the first.
  std::string models;
  for (TFitModel m : {TFitModel::t1Inversion, TFitModel::t1Saturation, TFitModel::t2, TFitModel::nutation,
                      TFitModel::exponential}) {
    models += std::string(models.empty() ? "" : "; ") + fitModelName(m) + ": " + fitModelFormula(m);
  }
  addValue(*app, "--model", modelText, "The model (needed): " + models, "MODEL");
  addRepeated(*app, "--op", ops, "Processes the data in memory first, as mirvale process does; may be repeated", "OP",
              "none: the data as read");
  addValue(*app, "--recipe", recipeFile, "Processes the data in memory with the operations of a recipe file", "FILE",
           "none: the data as read");
  addValue(*app, "--point", pointText, "The point of each FID taken, counted from 0", "K", "0");
  addValue(*app, "--region", regionText, "Takes the sum of points FROM to TO of each FID (the integral of a line)",
           "FROM:TO", "none: one point");
  addValue(*app, "--scale", scaleText, "Multiplies the variable's values, e.g. 2 when it is half an echo time", "F",
           "1");
  addValue(*app, "--csv", csv, "Writes the variable, the values and the fitted values as CSV", "OUT", "none");
  addValue(*app, "--png", png, "Draws the values and the fitted curve against the variable", "OUT", "none");
  addValue(*app, "--size", sizeText, "Picture size in pixels, each side 1 to " + std::to_string(kMaxPictureSidePx), "WxH",
           "800x500");
  std::vector<std::string> extras;
  if (int status = parseCommandLine(*app, args, out, err, &extras); status >= 0) return status;
  auto usage = [&](const std::string& why) { return usageError(err, "mirvale fit", why); };
  if (!extras.empty()) return usage("takes one data FILE");
  if (file.empty()) return usage("a data file is needed");
  if (modelText.empty()) return usage("--model is needed: t1-inversion, t1-saturation, t2, nutation or exp");
  const auto model = fitModelNamed(modelText);
  if (!model) return usage("--model takes t1-inversion, t1-saturation, t2, nutation or exp, not \"" + modelText + "\"");
  if (!ops.empty() && !recipeFile.empty()) return usage("give either --op operations or --recipe FILE");
  TCurveChoice choice;
  if (std::string why; !parseCurveChoice(pointText, regionText, "--point", "--region", choice, why)) return usage(why);
  if (app->count("--scale")) {
    const auto f = parseNumber(scaleText);
    // Written as !(*f > 0) so that a NaN, which compares false with everything, is refused along
    // with zero and negative numbers. isfinite then rules out infinity.
    if (!f || !(*f > 0) || !std::isfinite(*f)) return usage("--scale takes a positive number");
    // The factor travels inside the choice to arrayCurve, the one place it is handed to; the fit,
    // the CSV and the picture all work from the curve that comes back.
    choice.scale = *f;
  }
  if (app->count("--csv") && csv.empty()) return usage("--csv takes an output file name");
  if (app->count("--png") && png.empty()) return usage("--png takes an output file name");
  TPictureSize size{800, 500};
  if (app->count("--size")) {
    const auto sz = parseSize(sizeText);
    if (!sz) return usage("--size takes WxH, each 1 to " + std::to_string(kMaxPictureSidePx) + " pixels");
    size = *sz;
  }
  TDataSetFiles files;
  if (auto located = locateDataSet(file, files); !located) return usage(located.message);
  TRecipe recipe;
  if (!readOperations(ops, recipeFile, recipe, err, "mirvale fit")) return 2;
  TFID_2D set(0, 0);
  if (!readAndProcess(file, files, recipe, set, err, "mirvale fit")) return 1;

  TArrayCurve curve;
  // A non-empty text means that the set gives no curve for this choice, which counts as failed
  // work and not as a usage error.
  if (const std::string why = arrayCurve(set, choice, curve); !why.empty()) {
    err << "mirvale fit: " << why << "\n";
    return 1;
  }
  const TFitResult fit = fitCurve(curve, *model);
  // A refused fit is reported before any of its results are used, so no parameters, CSV or picture
  // come from it.
  if (!fit.refusal.empty()) {
    err << "mirvale fit: " << fit.refusal << "\n";
    return 1;
  }
  // The model stands first and each parameter follows as one line. The same lines serve the
  // printed result and the notes on the picture, so the two agree.
  std::vector<std::string> notes = {std::string(fitModelName(*model)) + ": " + fitModelFormula(*model)};
  for (const TFitParameter& p : fit.parameters) notes.push_back(fitParameterText(p));
  out << "model: " << notes.front() << ", against " << curve.xLabel << "\n";
  // Starts at 1 because the first note is already part of the "model:" line.
  for (std::size_t i = 1; i < notes.size(); ++i) out << notes[i] << "\n";
  out << "residual: " << formatGeneral(fit.rmsResidual, 4) << " (root mean square)\n";
  out << "points: " << fit.points << "\n";

  if (!csv.empty()) {
    // The label is put in quotes so that a comma in it does not split the column.
    std::vector<std::string> lines = {"\"" + curve.xLabel + "\",value,fit"};
    for (std::size_t i = 0; i < curve.x.size(); ++i) {
      // One row per array step, in the curve's order. The same index is used for x, y and the
      // fitted values, so the three must run in parallel.
      lines.push_back(formatNumber(curve.x[i]) + "," + formatNumber(curve.y[i]) + "," + formatNumber(fit.fitted[i]));
    }
    if (std::string error; !writeTextLines(csv, lines, &error, "\n")) {
      err << "mirvale fit: " << error << "\n";
      return 1;
    }
  }
  if (png.empty()) return 0;
  TCurvePlot plot = curveStyle(curve.xLabel);
  // The fitted curve, sampled finely from the smallest value of the
  // variable (or 0) to the largest.
  const auto [low, high] = std::minmax_element(curve.x.begin(), curve.x.end());
  // Times from 5 to 100 are drawn from 0, which shows where the curve starts; values from -2 to 10
  // are drawn from -2, so that no point is cut off.
  const double from = std::min(0.0, *low);
  TCurveSeries model_{{}, {}, 16777215, false};
  constexpr int kSamples = 400;
  // The <= gives 401 points, with both ends included. From 0 to 10 they lie 0.025 apart, and i =
  // 400 lands on 10. The product is taken in double before the division, so no step is lost to
  // integer division.
  for (int i = 0; i <= kSamples; ++i) {
    const double x = from + (*high - from) * i / kSamples;
    model_.x.push_back(x);
    model_.y.push_back(fitModelValue(*model, fit.parameters, x));
  }
  // model_ is empty for practical purposes after the move and must not be read below.
  plot.series.push_back(std::move(model_));
  // The values over it.
  plot.series.push_back({curve.x, curve.y, 255, true});
  plot.notes = notes;
  if (!writePicture(size, png, err, [&](TPlotCanvas& canvas) { drawCurvePlot(plot, canvas); })) return 1;
  return 0;
}

// Works from a dwell time or a cutoff alone, without a data set. Both become one cutoff setting,
// from which the filter is set up, its values printed and, if asked for, a picture drawn by the
// same filter object, so the words and the picture describe the same filter.
int filterCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::optional<double> dwUs, cutOff;
  std::string dwText, cutOffText, png, plot, sizeText;
  bool off = false;
  auto app = newCommandParser(
      "filter",
      "Prints the receiver FIR filter's cutoff label, CutOff and the coefficient words sent with \"SET CO\", for a "
      "dwell time (automatic cutoff) or a given cutoff; with --png draws its response or its coefficients.",
      {"mirvale filter (--dw DW_US | --cutoff FC) [--off] [--png OUT --plot response|coeff] [--size WxH]"});
  addValue(*app, "--dw", dwText, "Dwell time in microseconds: the cutoff is chosen as the Auto box does; this or --cutoff is needed",
           "DW_US");
  addValue(*app, "--cutoff", cutOffText, "Cutoff as a fraction of 4 MHz, 0.005 to 0.5; this or --dw is needed", "FC");
  app->add_flag("--off", off, "The filter switched off (no taps)");
  addValue(*app, "--png", png, "The picture to write (with --plot)", "OUT", "none: the words are printed only");
  addValue(*app, "--plot", plot, "What to draw: the frequency response or the coefficients; needed with --png",
           "response|coeff");
  addValue(*app, "--size", sizeText, "Picture size in pixels, each side 1 to " + std::to_string(kMaxPictureSidePx), "WxH",
           "450x300");
  if (int status = parseCommandLine(*app, args, out, err); status >= 0) return status;
  if (app->count("--dw")) {
    dwUs = parseNumber(dwText);
    // As with --scale in the fit, the negated comparison also refuses a NaN.
    if (!dwUs || !(*dwUs > 0)) return filterUsage(err, "--dw takes a positive dwell time in microseconds");
  }
  if (app->count("--cutoff")) {
    // Only checks that the text is a number; its value is passed on to settleCutoff below.
    cutOff = parseNumber(cutOffText);
    if (!cutOff) return filterUsage(err, "--cutoff takes the cutoff as a fraction of 4 MHz, 0.005 to 0.5");
  }
  if (app->count("--png") && png.empty()) return filterUsage(err, "--png takes an output file name");
  if (app->count("--plot") && plot != "response" && plot != "coeff") return filterUsage(err, "--plot takes response or coeff");
  TPictureSize size{450, 300};
  if (app->count("--size")) {
    const auto s = parseSize(sizeText);
    if (!s) return filterUsage(err, "--size takes WxH, each 1 to " + std::to_string(kMaxPictureSidePx) + " pixels");
    size = *s;
  }
  // Equal means both or neither were given. Exactly one must be there, because the choice of
  // setting below looks at the dwell time and otherwise reads the cutoff without a further test.
  if (dwUs.has_value() == cutOff.has_value()) return filterUsage(err, "give either --dw or --cutoff");
  // Refuses one without the other, so from here on a picture name always comes with a kind of
  // plot, and the test of png alone decides whether to draw.
  if (png.empty() != plot.empty()) return filterUsage(err, "--png and --plot go together");

  // Both ways end on the page's track bar, which holds the cutoff in
  // thousandths from 0.005 to 0.5.
  const TCutoffSetting setting =
      dwUs ? *automaticCutoffSetting(*dwUs) : settleCutoff(static_cast<float>(*cutOff));
  TDigitalFilter filter;
  filter.setCutOff(setting.cutOff);
  // Cutoff and taps are both set before the coefficients, the words or a plot are asked for. With
  // --off there are 0 taps, otherwise 135.
  filter.setTaps(off ? 0 : 135);

  const std::string words = filter.HexCoeffArray();
  out << "cutoff: " << setting.labelText << "\n";
  // Prints the value that the filter itself holds, next to the setting's label on the line above.
  out << "CutOff: " << formatGeneral(filter.CutOff(), 7) << "\n";
  // The blank is added only when there are words, so an empty result leaves the bare label without
  // a trailing blank.
  out << "HexCoeffArray:" << (words.empty() ? "" : " " + words) << "\n";
  if (png.empty()) return 0;

  // The checks above leave only "response" and "coeff" here, so false means the coefficients.
  const bool response = plot == "response";
  if (!writePicture(size, png, err, [&](TPlotCanvas& canvas) {
        // The plot is built inside the paint function because it is laid out for a width and
        // height, which are taken from the canvas that it is drawn on.
        const int w = canvas.widthPx();
        const int h = canvas.heightPx();
        drawFilterPlot(response ? filter.responsePlot(w, h) : filter.coeffPlot(w, h), canvas);
      }))
    return 1;
  return 0;
}

}  // namespace mirvale
