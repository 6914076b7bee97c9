// The extension module behind the Python package `mirvale`: the compiler,
// the data readers and writers, the processing operations and mirvale run,
// reached from Python without a second implementation of any of them. The
// package's own Python part (mirvale/__init__.py) gives them their keyword
// arguments, exceptions and iterators.
//
// The interpreter's lock is let go while the core works (reading, writing,
// processing, a run), so other Python threads go on meanwhile.
#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <tuple>
#include <string>
#include <vector>

#include "commands.h"
#include "common/parallelRuns.h"
#include "common/textFile.h"
#include "common/version.h"
#include "compiler/ppgCompiler.h"
#include "data/FIDUnit.h"
#include "data/dataFiles.h"
#include "data/dataPageCommands.h"
#include "data/dataSetFiles.h"
#include "data/jcampFile.h"
#include "data/ppmScale.h"
#include "experiment/dataprocess/processJob.h"
#include "process/arrayFit.h"
#include "process/operationTable.h"
#include "process/process.h"
#include "process/processCommands.h"
#include "process/recipe.h"
#include "process/spectrumAnalysis.h"

namespace py = pybind11;

namespace mirvale {
namespace {

// Raised for a data set that cannot be read or written, and for an
// operation that is refused or fails; the package re-exports them.
py::object gDataError;
py::object gProcessError;

[[noreturn]] void raise(const py::object& type, const std::string& message) {
  PyErr_SetString(type.ptr(), message.c_str());
  throw py::error_already_set();
}

// "sm2", "bruker", "vnmr": the format's name in the table, in lower case.
std::string formatName(TDataSetFormat format) {
  std::string name = dataFormat(format).name;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Calls body(k) for every FID k of a set of n FIDs of al points, on the
// program's pool when the set is big enough to gain from it.
void eachFID(std::uint32_t n, std::uint32_t al, const std::function<void(std::uint32_t)>& body) {
  forEachItem(n, workThreadCount(static_cast<std::uint64_t>(n) * al, n),
              [&](std::uint32_t k, std::uint32_t) { body(k); });
}

// A copy of the points and the parameters the operations read, as the
// window's worker makes it, with the FIDs copied on the pool; null when it
// does not fit the memory budget.
std::unique_ptr<TFID_2D> copyOfSet(const TFID_2D& set) {
  std::unique_ptr<TFID_2D> copy = workShell(set);
  if (!copy) return nullptr;
  const std::uint32_t n = set.length_2D();
  std::vector<std::unique_ptr<TFID>> fids(n);
  eachFID(n, set.al(), [&](std::uint32_t k) { fids[k] = std::make_unique<TFID>(set.FID(k)); });
  for (auto& fid : fids) copy->add(std::move(fid));
  copy->fileDomain = set.fileDomain;
  return copy;
}

// A data set as Python holds it: the points and parameters of a TFID_2D,
// never changed once made (processing makes a new one), with the list of
// the operations applied since it was read.
class TPyDataSet {
 public:
  explicit TPyDataSet(std::shared_ptr<TFID_2D> set) : FSet(std::move(set)) {}

  const TFID_2D& set() const { return *FSet; }
  std::shared_ptr<TFID_2D> shared() const { return FSet; }

  std::uint32_t al() const { return FSet->al(); }
  double dw() const { return FSet->dw(); }
  double sf1() const { return FSet->sf1(); }
  std::uint32_t count() const { return FSet->length_2D(); }

  std::vector<std::string> domains() const {
    std::vector<std::string> d;
    for (std::uint32_t k = 0; k < FSet->length_2D(); ++k)
      d.push_back(FSet->FID(k).domain == TDomain::dmTime ? "time" : "frequency");
    return d;
  }
  std::string domain() const {
    const auto d = domains();
    if (d.empty()) return "time";
    for (const std::string& x : d)
      if (x != d.front()) return "mixed";
    return d.front();
  }

  // FIDs x points, complex; each FID keeps its real and imaginary channels
  // apart, so the complex array is made once (and kept, read-only).
  py::array_t<std::complex<double>> fids() {
    if (FFids) return *FFids;
    const std::uint32_t n = FSet->length_2D();
    std::uint32_t al = n > 0 ? FSet->FID(0).AL() : FSet->al();
    for (std::uint32_t k = 0; k < n; ++k)
      if (FSet->FID(k).AL() != al) raise(gDataError, "the FIDs of this data set differ in length");
    py::array_t<std::complex<double>> a({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(al)});
    auto* out = a.mutable_data();
    {
      py::gil_scoped_release release;
      eachFID(n, al, [&](std::uint32_t k) {
        const TFID& fid = FSet->FID(k);
        std::complex<double>* row = out + static_cast<std::size_t>(k) * al;
        for (std::uint32_t i = 0; i < al; ++i) row[i] = {fid.real.sig[i], fid.imag.sig[i]};
      });
    }
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    FFids = a;
    return a;
  }

  // What was read, as keys and values.
  py::dict parameters() const {
    py::dict p;
    p["al"] = FSet->al();
    p["dw_us"] = static_cast<double>(FSet->dw());
    p["sf1_MHz"] = static_cast<double>(FSet->sf1());
    p["fids"] = FSet->length_2D();
    p["domain"] = domain();
    if (!format.empty()) p["format"] = format;
    if (!parameterFile.empty()) p["parameter_file"] = parameterFile;
    if (!dataFile.empty()) p["data_file"] = dataFile;
    if (format == "bruker") {
      p["BYTORDA"] = FSet->avanceByteOrder;
      p["DTYPA"] = FSet->avanceDataType;
    }
    const TPpmScale scale = ppmScale(*FSet);
    if (scale.known()) {
      p["carrier_MHz"] = scale.carrierMHz;
      p["zero_ppm_MHz"] = scale.zeroPpmMHz;
    }
    if (FSet->groupDelayPoints != 0) p["group_delay_points"] = FSet->groupDelayPoints;
    if (!FSet->array.empty()) p["array_along"] = FSet->array.alongPoints ? "points" : "fids";
    return p;
  }

  // The arrayed variables of the run the set comes from: name -> the value
  // at every step, and name -> its unit ("us", "ms", ...; "" for none).
  py::dict array() const {
    py::dict a;
    for (const TArrayedVariable& v : FSet->array.variables) a[py::str(v.name)] = py::array_t<double>(py::cast(v.values));
    return a;
  }
  py::dict arrayUnits() const {
    py::dict a;
    for (const TArrayedVariable& v : FSet->array.variables) a[py::str(v.name)] = v.unit;
    return a;
  }

  // The offset from the carrier of each point of a spectrum of al points,
  // Hz; and its shift in ppm, None where the set does not know 0 ppm.
  py::array_t<double> hz() const {
    const std::uint32_t al = count() > 0 ? FSet->FID(0).AL() : FSet->al();
    py::array_t<double> a(static_cast<py::ssize_t>(al));
    for (std::uint32_t i = 0; i < al; ++i) a.mutable_data()[i] = offsetHzOfPoint(*FSet, al, i);
    return a;
  }
  py::object ppm() const {
    const TPpmScale scale = ppmScale(*FSet);
    if (!scale.known()) return py::none();
    py::array_t<double> a = hz();
    for (py::ssize_t i = 0; i < a.shape(0); ++i) a.mutable_data()[i] = scale.ppmOfOffset(a.data()[i]);
    return a;
  }

  std::vector<std::string> recipe() const { return recipeLines(*FOperations); }

  // The operations applied to a copy of this set; the list goes on from
  // this one's, so consecutive phase corrections merge as on the page.
  std::unique_ptr<TPyDataSet> process(const std::vector<std::string>& ops, const std::optional<std::string>& recipeFile,
                                      std::vector<std::string>& notes) const {
    TRecipe recipe;
    if (recipeFile) {
      const auto lines = readTextLines(*recipeFile);
      if (!lines) raise(gProcessError, "cannot read the recipe " + *recipeFile);
      recipe = parseRecipe(*lines, absoluteFolder(directoryOf(*recipeFile)));
      if (!recipe.ok) raise(gProcessError, *recipeFile + ": " + recipe.message);
    }
    const std::string cwd = absoluteFolder(".");
    for (std::size_t i = 0; i < ops.size(); ++i) {
      TRecipeStep step;
      std::string message;
      if (!parseRecipeLine(ops[i], cwd, step, message)) raise(gProcessError, "\"" + ops[i] + "\": " + message);
      step.lineNumber = recipe.steps.size() + 1;
      recipe.steps.push_back(std::move(step));
    }
    auto next = std::make_unique<TPyDataSet>(nullptr);
    next->source = source;
    next->format = format;
    next->parameterFile = parameterFile;
    next->dataFile = dataFile;
    next->listLines = listLines;
    std::string failure;
    {
      py::gil_scoped_release release;
      std::unique_ptr<TFID_2D> copy = copyOfSet(*FSet);
      if (!copy) {
        failure = "there is no room in memory for a copy of the data set";
      } else {
        for (std::uint32_t k = 0; k < FOperations->Count(); ++k) next->FOperations->add(FOperations->Items(k).freshCopy());
        const TRecipeApplied applied =
            applyRecipe(*copy, *next->FOperations, recipe.steps, next->listLines, {},
                        [&](std::size_t i, const TApplyResult& r) {
                          if (r.outcome == TApplyOutcome::nothing)
                            notes.push_back("\"" + recipe.steps[i].text + "\" changes nothing and is not recorded");
                        });
        if (!applied.ok(recipe.steps.size()))
          failure = "\"" + recipe.steps[applied.stopped].text + "\": " + applied.result.message;
        next->FSet = std::move(copy);
      }
    }
    if (!failure.empty()) raise(gProcessError, failure);
    return next;
  }

  // The curve against the first arrayed variable and the model fitted to
  // it, as mirvale fit gives them.
  py::dict fit(const std::string& modelName, std::uint32_t point, const std::optional<std::pair<std::uint32_t, std::uint32_t>>& region,
               double scale) const {
    const auto model = fitModelNamed(modelName);
    if (!model) throw py::value_error("model takes t1-inversion, t1-saturation, t2, nutation or exp");
    if (!(scale > 0) || !std::isfinite(scale)) throw py::value_error("scale takes a positive number");
    TCurveChoice choice;
    choice.point = point;
    if (region) {
      choice.region = true;
      choice.from = std::min(region->first, region->second);
      choice.to = std::max(region->first, region->second);
    }
    choice.scale = scale;
    TArrayCurve curve;
    TFitResult result;
    std::string why;
    {
      py::gil_scoped_release release;
      why = arrayCurve(*FSet, choice, curve);
      if (why.empty()) {
        result = fitCurve(curve, *model);
        why = result.refusal;
      }
    }
    if (!why.empty()) raise(gProcessError, why);
    py::dict r, parameters;
    py::list lines;
    for (const TFitParameter& p : result.parameters) {
      parameters[py::str(p.name)] = py::make_tuple(p.value, p.error, p.unit);
      lines.append(fitParameterText(p));
    }
    r["model"] = fitModelName(*model);
    r["formula"] = fitModelFormula(*model);
    r["parameters"] = parameters;
    r["lines"] = lines;
    r["residual"] = result.rmsResidual;
    r["points"] = result.points;
    r["x"] = py::array_t<double>(py::cast(curve.x));
    r["y"] = py::array_t<double>(py::cast(curve.y));
    r["fitted"] = py::array_t<double>(py::cast(result.fitted));
    r["x_label"] = curve.xLabel;
    return r;
  }

  // FID k, which must be there (and for peaks and integrals a spectrum).
  const TFID& chosen(std::uint32_t k, const char* needs) const {
    if (k >= FSet->length_2D())
      throw py::index_error("FID " + std::to_string(k) + " is not there: the set holds " +
                            std::to_string(FSet->length_2D()) + " (counted from 0)");
    const TFID& f = FSet->FID(k);
    if (needs && f.domain != TDomain::dmFrequency)
      raise(gProcessError, "FID " + std::to_string(k) + " is a time signal; transform it first (\"fft\") to " + needs);
    return f;
  }

  // The peaks of spectrum k as mirvale peaks lists them: (point, Hz, ppm or
  // NaN, height, width in Hz), highest ppm first.
  std::vector<std::tuple<double, double, double, double, double>> peaks(std::uint32_t k, double threshold) const {
    chosen(k, "find its peaks");
    if (!(threshold >= 0) || threshold > 1) throw py::value_error("threshold takes a fraction, 0 to 1");
    std::vector<TPeak> found;
    {
      py::gil_scoped_release release;
      found = findPeaks(*FSet, k, threshold);
    }
    std::vector<std::tuple<double, double, double, double, double>> rows;
    for (const TPeak& p : found) rows.emplace_back(p.point, p.offsetHz, p.ppm, p.height, p.widthHz);
    return rows;
  }

  // The integrals of spectrum k over regions given in Hz from the carrier,
  // or in ppm: (from Hz, to Hz, integral, relative).
  std::vector<std::tuple<double, double, double, double>> integrate(std::uint32_t k,
                                                                     std::vector<std::pair<double, double>> regions,
                                                                     bool inHz) const {
    chosen(k, "integrate it");
    if (regions.empty()) throw py::value_error("give at least one region (FROM, TO)");
    const TPpmScale scale = ppmScale(*FSet);
    for (auto& [from, to] : regions) {
      if (!std::isfinite(from) || !std::isfinite(to)) throw py::value_error("a region takes two finite numbers");
      if (inHz) continue;
      if (!scale.known())
        raise(gProcessError,
              "the data set has no ppm scale (no spectrometer frequency); give the regions in Hz (hz=True)");
      from = scale.offsetOfPpm(from);
      to = scale.offsetOfPpm(to);
    }
    std::vector<TIntegral> integrals;
    {
      py::gil_scoped_release release;
      integrals = integrateRegions(*FSet, k, regions);
    }
    std::vector<std::tuple<double, double, double, double>> rows;
    for (const TIntegral& g : integrals) rows.emplace_back(g.fromHz, g.toHz, g.value, g.relative);
    return rows;
  }

  // FID k as JCAMP-DX 5.01, as mirvale export writes it.
  void exportJcamp(const std::string& path, std::uint32_t k, const std::optional<std::string>& title) const {
    chosen(k, nullptr);
    std::string name = title ? *title : "";
    if (!title) {
      const std::string& from = source.empty() ? path : source;
      name = fileNameOf(from.size() > 1 && from.back() == '/' ? from.substr(0, from.size() - 1) : from);
      if (FSet->length_2D() > 1) name += " FID " + std::to_string(k);
    }
    TFileStatus status;
    {
      py::gil_scoped_release release;
      status = writeJcampFile(*FSet, k, path, name);
    }
    if (!status) raise(gDataError, status.message);
  }

  void write(const std::string& path, bool text, bool separate) const {
    TFileStatus status;
    std::uint64_t beyond = 0;
    {
      py::gil_scoped_release release;
      beyond = valuesBeyondFloatRange(*FSet);
      status = saveProcessedDataSet(*FSet, path, text, separate);
    }
    if (!status) raise(gDataError, status.message);
    if (beyond > 0) {
      const std::string last = FOperations->Count() > 0 ? recipeLine(FOperations->Items(FOperations->Count() - 1)) : "";
      const std::string warning = infiniteValuesWarning(beyond, last.empty() ? "the last step" : last);
      if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) < 0) throw py::error_already_set();
    }
  }

  // The path the set was read from, as it was given.
  std::string source;
  std::string format, parameterFile, dataFile;
  std::vector<std::string> listLines;

 private:
  static std::string absoluteFolder(const std::string& path) {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path.empty() ? std::string(".") : path, ec);
    return ec ? path : abs.lexically_normal().string();
  }

  std::shared_ptr<TFID_2D> FSet;
  std::shared_ptr<TProcessOperations> FOperations = std::make_shared<TProcessOperations>();
  std::optional<py::array_t<std::complex<double>>> FFids;
};

std::unique_ptr<TPyDataSet> readSet(const std::string& path) {
  auto set = std::make_shared<TFID_2D>(1, 1);
  TDataSetFiles files;
  TFileStatus status;
  bool located = false;
  {
    py::gil_scoped_release release;
    located = static_cast<bool>(locateDataSet(path, files));
    status = readDataSetFile(*set, path);
  }
  if (!status) raise(gDataError, status.message);
  if (!status.warning.empty() && PyErr_WarnEx(PyExc_UserWarning, status.warning.c_str(), 1) < 0)
    throw py::error_already_set();
  auto ds = std::make_unique<TPyDataSet>(std::move(set));
  ds->source = path;
  if (located) {
    ds->format = formatName(files.format);
    ds->parameterFile = files.parameterFile;
    ds->dataFile = files.dataFile;
  }
  return ds;
}

// A data set from points made in Python.
std::unique_ptr<TPyDataSet> fromArray(py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast> fids,
                                      double dw, double sf1, const std::string& domain) {
  if (fids.ndim() == 1) fids = fids.reshape({static_cast<py::ssize_t>(1), fids.shape(0)});
  if (fids.ndim() != 2) throw py::value_error("fids takes FIDs x points (a 1- or 2-dimensional array)");
  if (domain != "time" && domain != "frequency") throw py::value_error("domain is \"time\" or \"frequency\"");
  if (!(dw > 0)) throw py::value_error("dw takes the dwell time in microseconds, above 0");
  const auto n = static_cast<std::uint32_t>(fids.shape(0));
  const auto al = static_cast<std::uint32_t>(fids.shape(1));
  if (al < 1 || al > kMaxPointsPerFID || n > kMaxFIDsPerSet)
    throw py::value_error("a data set holds 1 to " + std::to_string(kMaxPointsPerFID) + " points a FID and at most " +
                          std::to_string(kMaxFIDsPerSet) + " FIDs");
  auto set = std::make_shared<TFID_2D>(static_cast<float>(dw), al);
  set->setFileParameters(al, static_cast<float>(dw), static_cast<float>(sf1));
  const std::complex<double>* in = fids.data();
  const TDomain d = domain == "time" ? TDomain::dmTime : TDomain::dmFrequency;
  set->fileDomain = d;
  {
    py::gil_scoped_release release;
    std::vector<std::unique_ptr<TFID>> made(n);
    eachFID(n, al, [&](std::uint32_t k) {
      auto fid = std::make_unique<TFID>(al);
      const std::complex<double>* row = in + static_cast<std::size_t>(k) * al;
      for (std::uint32_t i = 0; i < al; ++i) {
        fid->real.sig[i] = row[i].real();
        fid->imag.sig[i] = row[i].imag();
      }
      fid->updateAbs();
      fid->SetDW(static_cast<float>(dw));
      fid->domain = d;
      made[k] = std::move(fid);
    });
    for (auto& fid : made) set->add(std::move(fid));
  }
  return std::make_unique<TPyDataSet>(std::move(set));
}

// The compiler's results, as mirvale compile prints them.
py::dict compileProgram(const std::string& path, const std::vector<std::pair<std::string, std::string>>& settings,
                        int channels) {
  if (channels < 1 || channels > 3) throw py::value_error("channels takes 1 to 3 rf channels");
  if (!fileExists(path)) throw py::value_error("File \"" + path + "\" does not exist.");
  auto ppg = std::make_unique<TnmrPPG>(channels, path);
  py::dict r;
  std::vector<std::string> updates, updateMessages;
  std::string usage;
  bool refused = false;
  {
    py::gil_scoped_release release;
    if (ppg->loadFromFile(path) == 0) ppg->compile();
    for (const auto& [name, value] : settings) {
      if (!ppg->compiled) break;
      if (std::string why = updateCompiledVariable(*ppg, name, value); !why.empty()) {
        usage = name + "=" + value + ": " + why;
        break;
      }
      for (const auto& line : ppg->Messages) updateMessages.push_back(line);
      if (ppg->erra) {
        refused = true;
        continue;
      }
      for (const auto& line : ppg->updateCommand) updates.push_back(line);
    }
  }
  if (!usage.empty()) throw py::value_error(usage);
  r["compiled"] = ppg->compiled;
  r["info"] = ppg->info;
  r["warnings"] = ppg->Warnings;
  r["messages"] = ppg->compiled ? updateMessages : ppg->Messages;
  r["updates"] = updates;
  r["update_refused"] = refused;
  py::dict tables;
  if (ppg->compiled) {
    for (int c = 1; c <= ppg->NOFChannels(); ++c) {
      const TChannelTable& t = ppg->table(c);
      py::list rows;
      for (int i = 0; i < t.size(); ++i) {
        const auto k = static_cast<std::size_t>(i);
        rows.append(py::make_tuple(t.compiledPPG[k], t.NOfLinesPerCommand[k], t.mnemonic[k]));
      }
      tables[py::int_(c)] = rows;
    }
  }
  r["tables"] = tables;
  return r;
}

// mirvale run with these arguments; `counted` (when not None) is called
// with (data set, scan, position) whenever a counter moves, and a raising
// callback stops the run as Stop does. Returns (status, out, err, error of
// the callback or None).
py::tuple runWith(const std::vector<std::string>& args, py::object counted) {
  std::ostringstream out, err;
  std::atomic<bool> stop{false};
  py::object callbackError = py::none();
  TRunHooks hooks;
  hooks.stopWanted = [&] { return stop.load(); };
  if (!counted.is_none()) {
    hooks.counted = [&](const TFID_2D& data, int scan, int position) {
      if (stop) return;
      std::unique_ptr<TFID_2D> copy = copyOfSet(data);
      if (!copy) return;
      py::gil_scoped_acquire acquire;
      try {
        auto ds = std::make_unique<TPyDataSet>(std::shared_ptr<TFID_2D>(std::move(copy)));
        counted(py::cast(std::move(ds)), scan, position);
      } catch (py::error_already_set& e) {
        callbackError = e.value();
        stop = true;
      }
    };
  }
  int status = 0;
  {
    py::gil_scoped_release release;
    status = runCommand(args, out, err, hooks);
  }
  return py::make_tuple(status, out.str(), err.str(), callbackError);
}

}  // namespace
}  // namespace mirvale

PYBIND11_MODULE(_mirvale, m) {
  using namespace mirvale;
  m.doc() = "The core of mirvaleNMR: compiler, data files, processing and runs.";
  gDataError = py::exception<std::runtime_error>(m, "DataError", PyExc_OSError);
  gProcessError = py::exception<std::logic_error>(m, "ProcessError", PyExc_ValueError);

  m.def("version", [] { return std::string(programVersion()); }, "The version of the core, as mirvale --version.");
  m.def("compile", &compileProgram, py::arg("path"), py::arg("settings"), py::arg("channels") = 3);
  m.def("read", &readSet, py::arg("path"));
  m.def("run", &runWith, py::arg("args"), py::arg("counted") = py::none());
  m.def("operation_help", [] { return operationHelpLines(); });

  py::class_<TPyDataSet>(m, "DataSet", py::dynamic_attr())
      .def(py::init(&fromArray), py::arg("fids"), py::arg("dw"), py::arg("sf1") = 0.0, py::arg("domain") = "time")
      .def_property_readonly("al", &TPyDataSet::al)
      .def_property_readonly("dw", &TPyDataSet::dw)
      .def_property_readonly("sf1", &TPyDataSet::sf1)
      .def_property_readonly("domain", &TPyDataSet::domain)
      .def_property_readonly("domains", &TPyDataSet::domains)
      .def_property_readonly("fids", &TPyDataSet::fids)
      .def_property_readonly("parameters", &TPyDataSet::parameters)
      .def_property_readonly("hz", &TPyDataSet::hz)
      .def_property_readonly("ppm", &TPyDataSet::ppm)
      .def_property_readonly("array", &TPyDataSet::array)
      .def_property_readonly("array_units", &TPyDataSet::arrayUnits)
      .def_property_readonly("list", [](const TPyDataSet& d) { return d.listLines; })
      .def_property_readonly("recipe", &TPyDataSet::recipe)
      .def("__len__", &TPyDataSet::count)
      .def("_process",
           [](const TPyDataSet& d, const std::vector<std::string>& ops, const std::optional<std::string>& recipe) {
             std::vector<std::string> notes;
             auto next = d.process(ops, recipe, notes);
             return py::make_tuple(py::cast(std::move(next)), notes);
           })
      .def("_fit", &TPyDataSet::fit)
      .def("_peaks", &TPyDataSet::peaks)
      .def("_integrate", &TPyDataSet::integrate)
      .def("_export", &TPyDataSet::exportJcamp)
      .def("_write", &TPyDataSet::write, py::arg("path"), py::arg("text") = false, py::arg("separate") = false);
}
