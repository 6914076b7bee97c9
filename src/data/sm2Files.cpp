// The system's own file pair: the ".sm2p" parameter text and the ".sm2d"
// binary data, with the companion files that the data writer adds.
//
// ".sm2d": for each FID in order, for each point, the real and then the
// imaginary part as 32-bit IEEE floats, little-endian; no header, so the
// number of FIDs is the file size div (8 x al). The magnitude is not stored.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "common/folderSave.h"
#include "common/numberText.h"
#include "common/parallelRuns.h"
#include "common/textFile.h"
#include "data/FIDUnit.h"
#include "data/dataFileIo.h"
#include "data/dataFiles.h"
#include "data/dataFormats.h"
#include "data/dataSetFiles.h"
#include "data/ppmScale.h"
#include "data/sm2Stream.h"

namespace fs = std::filesystem;

namespace mirvale {

using namespace dataFileIo;

namespace {

// The most bytes of 32-bit floats a writer holds beside the data set.
constexpr std::uint64_t kWriteBatchBytes = 8u << 20;

// A point of the set's al points; a FID that is shorter for the moment has
// zeros beyond its end, so the file layout stays that of al points.
double pointOf(const THalfFID& h, std::uint32_t k) { return k < h.AL() ? h.sig[k] : 0.0; }

// The FIDs written so far over every file of a save, told to the progress;
// false once whoever watches wants the save to end (the file being written
// is then dropped and the save fails).
class TWriteSteps {
 public:
  explicit TWriteSteps(TProgress* progress) : FProgress(progress) {}
  bool next(std::uint32_t fids) {
    if (!FProgress) return true;
    FDone += fids;
    FProgress->setPosition(FDone);
    return !FProgress->stopRequested();
  }
  TFileStatus stopped() const { return TFileStatus::failure("The save was cancelled."); }

 private:
  TProgress* FProgress;
  std::uint32_t FDone = 0;
};

TFileStatus finish(TAtomicFileWriter& out) {
  std::string error;
  if (!out.commit(&error)) return TFileStatus::failure(error);
  return TFileStatus::success();
}

// The binary files are written one FID at a time, so that saving needs no
// more memory than one FID's bytes beyond the data set.
//
// ".sm2d": the real and imaginary part of every point of every FID.
//
// A big set goes out a batch of FIDs (a few MB) at a time, the batch turned
// into 32-bit floats on several threads.
TFileStatus writeSm2d(const TFID_2D& set, const std::string& path, TWriteSteps& steps) {
  TAtomicFileWriter out(path);
  const std::uint32_t al = set.al();
  const std::uint32_t count = set.length_2D();
  const std::size_t fidFloats = 2 * static_cast<std::size_t>(al);
  out.reserve(static_cast<std::uint64_t>(count) * fidFloats * sizeof(float));
  const std::uint32_t threads = workThreadCount(static_cast<std::uint64_t>(al) * count, count);
  const std::uint32_t batch = threads <= 1 ? 1
                                           : std::min<std::uint32_t>(
                                                 count, std::max<std::uint64_t>(threads, kWriteBatchBytes / (fidFloats * 4)));
  std::vector<float> block(fidFloats * batch);
  for (std::uint32_t i = 0; i < count; i += batch) {
    const std::uint32_t n = std::min(batch, count - i);
    forEachItem(n, threads, [&](std::uint32_t j, std::uint32_t) {
      TSm2dWriter::encode(set.FID(i + j), al, block.data() + fidFloats * j);
    });
    if (n < batch) block.resize(fidFloats * n);
    writeFloatsLE(out, block);
    if (!steps.next(n)) return steps.stopped();
  }
  return finish(out);
}

// ".bre" and ".bim": one channel of every FID, al 32-bit floats per FID.
TFileStatus writeChannel(const TFID_2D& set, THalfFID TFID::*channel, const std::string& path, TWriteSteps& steps) {
  TAtomicFileWriter out(path);
  const std::uint32_t al = set.al();
  std::vector<float> block(al);
  for (std::uint32_t i = 0; i < set.length_2D(); ++i) {
    const THalfFID& h = set.FID(i).*channel;
    const std::uint32_t have = std::min(al, h.AL());
    for (std::uint32_t k = 0; k < have; ++k) block[k] = static_cast<float>(h.sig[k]);
    std::fill(block.begin() + have, block.end(), 0.0f);
    writeFloatsLE(out, block);
    if (!steps.next(1)) return steps.stopped();
  }
  return finish(out);
}

// ".dat": one line per point of every FID: real, imaginary, magnitude,
// after the point's ppm when savePpmColumn asks and the set has the scale.
TFileStatus writeDat(const TFID_2D& set, const std::string& path, TWriteSteps& steps) {
  TAtomicFileWriter out(path);
  const bool ppm = set.savePpmColumn && ppmColumnRefusal(set).empty();
  const TPpmScale scale = ppmScale(set);
  std::string line;
  for (std::uint32_t i = 0; i < set.length_2D(); ++i) {
    const TFID& f = set.FID(i);
    for (std::uint32_t k = 0; k < set.al(); ++k) {
      line = ppm ? formatNumber(scale.ppmOfOffset(offsetHzOfPoint(set, set.al(), k))) + "   " : std::string();
      line += formatNumber(pointOf(f.real, k));
      line += "   ";
      line += formatNumber(pointOf(f.imag, k));
      line += "   ";
      line += formatNumber(pointOf(f.abs, k));
      line += "\r\n";
      out.write(line);
    }
    if (!steps.next(1)) return steps.stopped();
  }
  return finish(out);
}

// ".real", ".imag", ".abs": one line per FID, every value followed by two
// spaces.
TFileStatus writeRows(const TFID_2D& set, THalfFID TFID::*channel, const std::string& path, TWriteSteps& steps) {
  TAtomicFileWriter out(path);
  std::string line;
  for (std::uint32_t i = 0; i < set.length_2D(); ++i) {
    line.clear();
    for (std::uint32_t k = 0; k < set.al(); ++k) {
      line += formatNumber(pointOf(set.FID(i).*channel, k));
      line += "  ";
    }
    line += "\r\n";
    out.write(line);
    if (!steps.next(1)) return steps.stopped();
  }
  return finish(out);
}

TFileStatus badValue(const std::string& path, std::size_t lineIndex, const std::string& text, const std::string& why) {
  return TFileStatus::failure(cannotRead(path, "line " + std::to_string(lineIndex + 1) + ": \"" + text + "\" " + why));
}

}  // namespace

// ---------------------------------------------------------------- TFID_2D

TFileStatus TFID_2D::SaveToFile(const std::string& fn) const { return SaveToFile(fn, nullptr); }

TFileStatus TFID_2D::SaveToFile(const std::string& fn, TProgress* progress) const {
  // Each file is complete before the next is begun, in the order the
  // program has always written them: separate channels, data, text tables.
  const bool text = saveMode == TsaveMode::smBoth;
  const std::uint32_t files = 1 + (saveReImSeparately ? 2 : 0) + (text ? 1 + (saveReImSeparately ? 3 : 0) : 0);
  if (progress) progress->setMaximum(files * length_2D());
  TWriteSteps steps(progress);
  if (saveReImSeparately) {
    if (auto s = writeChannel(*this, &TFID::real, replaceExtension(fn, ".bre"), steps); !s) return s;
    if (auto s = writeChannel(*this, &TFID::imag, replaceExtension(fn, ".bim"), steps); !s) return s;
  }
  if (auto s = writeSm2d(*this, replaceExtension(fn, ".sm2d"), steps); !s) return s;
  // smAsci and smAbs write what smBinary writes.
  if (!text) return TFileStatus::success();
  if (auto s = writeDat(*this, replaceExtension(fn, ".dat"), steps); !s) return s;
  if (!saveReImSeparately) return TFileStatus::success();
  if (auto s = writeRows(*this, &TFID::real, replaceExtension(fn, ".real"), steps); !s) return s;
  if (auto s = writeRows(*this, &TFID::imag, replaceExtension(fn, ".imag"), steps); !s) return s;
  return writeRows(*this, &TFID::abs, replaceExtension(fn, ".abs"), steps);
}

namespace {
TFileStatus readSm2Parameters(TFID_2D& set, std::string_view bytes, const std::string& name);
}  // namespace

TFileStatus TFID_2D::Readsm2pFile(const std::string& fn) {
  const std::string path = sm2PairOf(fn).parameterFile;
  std::string bytes;
  if (auto s = readWholeFile(path, bytes); !s) return s;
  TFileStatus status = readSm2Parameters(*this, bytes, path);
  fileName = fn;
  // The pair a run wrote carries its array in the experiment folder.
  if (status && array.empty()) array = arrayOfExperimentFolder(path, splitLines(bytes));
  return status;
}

namespace {

TFileStatus readSm2Parameters(TFID_2D& set, std::string_view bytes, const std::string& name) {
  const std::vector<std::string> lines = splitLines(bytes);
  set.fileName = name;
  // A file without the domain key holds time signals: the acquisition
  // writer never writes it, the processed-data writer only for spectra.
  set.fileDomain = TDomain::dmTime;
  set.carrierMHz = 0;
  set.zeroPpmMHz = 0;
  set.groupDelayPoints = 0;
  set.array = TDataArray{};
  // Keys are found whatever their case and spacing ("Point = 512"); the
  // variable and set.array lines that the acquisition writer adds never begin
  // with a key, as each name there is followed by " (" or ":".
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = withoutSpaces(trimBlanks(toLowerAscii(lines[i])));
    if (startsWith(line, "point=")) {
      const std::string text = line.substr(6);
      const auto n = parseInteger(text);
      if (!n) return badValue(name, i, text, "is not a whole number of points");
      if (*n <= 0) return badValue(name, i, text, "is not a positive number of points");
      if (*n > std::numeric_limits<std::uint32_t>::max()) return badValue(name, i, text, "is too many points");
      set.setFileParameters(static_cast<std::uint32_t>(*n), set.dw(), set.sf1());
    } else if (startsWith(line, "dw=")) {
      const std::string text = line.substr(3);
      const auto v = parseNumber(text);
      if (!v || !std::isfinite(static_cast<float>(*v))) return badValue(name, i, text, "is not a valid dwell time");
      set.setFileParameters(set.al(), static_cast<float>(*v), set.sf1());
    } else if (startsWith(line, "sf1=")) {
      const std::string text = line.substr(4);
      const auto v = parseNumber(text);
      if (!v || !std::isfinite(static_cast<float>(*v))) return badValue(name, i, text, "is not a valid frequency");
      set.Setsf1(static_cast<float>(*v));
    } else if (startsWith(line, "carrier=") || startsWith(line, "zeroppm=") || startsWith(line, "grpdly=")) {
      const std::size_t eq = line.find('=');
      const std::string text = line.substr(eq + 1);
      const auto v = parseNumber(text);
      if (!v || !std::isfinite(*v) || *v < 0) return badValue(name, i, text, "is not a valid " + line.substr(0, eq));
      (line[0] == 'c' ? set.carrierMHz : line[0] == 'z' ? set.zeroPpmMHz : set.groupDelayPoints) = *v;
    } else if (startsWith(line, "domain=")) {
      const std::string text = line.substr(7);
      if (text == "frequency") {
        set.fileDomain = TDomain::dmFrequency;
      } else if (text == "time") {
        set.fileDomain = TDomain::dmTime;
      } else {
        return badValue(name, i, text, "is not a domain (time or frequency)");
      }
    }
  }
  // The set.array keys only label the data: keys that do not read lose the
  // set.array, not the set.
  std::string why;
  if (!readArrayParameterLines(lines, set.array, why)) {
    TFileStatus status;
    status.warning = cannotRead(name, why) + "; the set is read without its set.array";
    return status;
  }
  return TFileStatus::success();
}

}  // namespace

namespace {

TFileStatus readSm2DataBytes(TFID_2D& set, std::string_view bytes, const std::string& name, TProgress* progress) {
  TByteReader data(bytes);
  return appendPointPairFIDs(set, name, data, TPointWord::float32LE, set.fileDomain, progress);
}

TFileStatus readSm2Data(TFID_2D& set, const std::string& fn, TProgress* progress) {
  const std::string path = sm2PairOf(fn).dataFile;
  TByteReader data;
  if (auto s = TByteReader::open(path, data); !s) return s;
  return appendPointPairFIDs(set, path, data, TPointWord::float32LE, set.fileDomain, progress);
}

std::optional<TFileStatus> pairFiles(const TSm2PairFiles& p, TDataSetFiles& files) {
  if (auto s = settleFolderOf(p.parameterFile); !s) return s;
  files.format = TDataSetFormat::sm2Pair;
  files.parameterFile = p.parameterFile;
  files.dataFile = p.dataFile;
  return TFileStatus::success();
}

// Either file of a pair, even when only one of them is there, so that the
// reader names the missing one.
std::optional<TFileStatus> recogniseSm2Pair(const std::string& path, TDataSetFiles& files) {
  const std::string ext = upperExtensionOf(path);
  if (ext != ".SM2P" && ext != ".SM2D") return std::nullopt;
  const TSm2PairFiles p = sm2PairOf(path);
  if (!sm2PairExists(p)) return dataSetNotFound(path, "it does not exist");
  return pairFiles(p, files);
}

// A base name: the pair beside it, unless the name is itself a file.
std::optional<TFileStatus> sm2PairByBaseName(const std::string& path, TDataSetFiles& files) {
  const TSm2PairFiles base{path + ".sm2p", path + ".sm2d"};
  if (isFile(path) || !sm2PairExists(base)) return std::nullopt;
  return pairFiles(base, files);
}

TFileStatus writeSm2Pair(const TFID_2D& set, const std::string& fn, TProgress* progress = nullptr) {
  if (auto s = set.SaveToFile(replaceExtension(fn, ".sm2d"), progress); !s) return s;
  return writeProcessedParameterFile(set, fn);
}


}  // namespace

TFileStatus TFID_2D::Readsm2dFile(const std::string& fn) { return readSm2Data(*this, fn, nullptr); }

TFileStatus TFID_2D::Readsm2dFile(const std::string& fn, TProgress& progress) {
  return readSm2Data(*this, fn, &progress);
}

const TDataFormat& sm2PairFormat() {
  static const TDataFormat format{
      TDataSetFormat::sm2Pair,
      "sm2",
      "FID File (*.sm2p *.sm2d)",
      "point=",
      false,
      "",
      recogniseSm2Pair,
      sm2PairByBaseName,
      nullptr,
      [](TFID_2D& set, const TDataSetFiles& files) { return set.Readsm2pFile(files.parameterFile); },
      readSm2Data,
      readSm2Parameters,
      readSm2DataBytes,
      [](const TFID_2D& set, const std::string& fn) { return writeSm2Pair(set, fn); },
  };
  return format;
}

void TFID_2D::setFileParameters(std::uint32_t alPoints, float dwUs, float sf1MHz) {
  Fal = alPoints;
  Fdw = dwUs;
  Fsf1 = sf1MHz;
}

// ---------------------------------------------------- processed-data writer

std::vector<std::string> processedParameterLines(std::uint32_t al, float dwUs, float sf1MHz, bool spectrum,
                                                 const TDataArray& array, std::uint32_t fids) {
  std::vector<std::string> lines = {"point=" + std::to_string(al), "dw=" + formatNumber(dwUs),
                                    "sf1=" + formatNumber(sf1MHz)};
  // The pair itself stores no domain; without this line a saved spectrum
  // would come back as a time signal. Readers that do not know the key
  // pass over it.
  if (spectrum) lines.push_back("domain=frequency");
  // An array that an operation has made meaningless (an average over the
  // FIDs, a cut of a transposed set) is left behind.
  if (array.fits(fids, al)) {
    for (std::string& line : arrayParameterLines(array)) lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> frequencyRecordLines(const TFID_2D& set) {
  std::vector<std::string> lines;
  // A set whose 0 ppm is at its carrier sf1 needs no keys: that is what a
  // reader that finds none takes.
  const double sf1 = set.sf1();
  if (set.carrierMHz > 0 && set.zeroPpmMHz > 0 && (set.carrierMHz != sf1 || set.zeroPpmMHz != sf1)) {
    lines.push_back("carrier=" + formatNumber(set.carrierMHz));
    lines.push_back("zeroppm=" + formatNumber(set.zeroPpmMHz));
  }
  if (set.groupDelayPoints > 0) lines.push_back("grpdly=" + formatNumber(set.groupDelayPoints));
  return lines;
}

std::vector<std::string> processedParameterLines(const TFID_2D& set) {
  bool spectrum = false;
  for (std::uint32_t i = 0; i < set.length_2D() && !spectrum; ++i) spectrum = set.FID(i).domain == TDomain::dmFrequency;
  std::vector<std::string> lines =
      processedParameterLines(set.al(), set.dw(), set.sf1(), spectrum, set.array, set.length_2D());
  const std::vector<std::string> record = frequencyRecordLines(set);
  lines.insert(lines.begin() + 3, record.begin(), record.end());
  return lines;
}

TFileStatus writeProcessedParameterFile(const TFID_2D& set, const std::string& fn) {
  return writeLines(replaceExtension(fn, ".sm2p"), processedParameterLines(set));
}

TFileStatus writeProcessedParameterFile(const std::vector<std::string>& lines, const std::string& fn) {
  return writeLines(replaceExtension(fn, ".sm2p"), lines);
}

TFileStatus saveProcessedData(TFID_2D& procData, const std::string& fn, bool textData, bool separateReIm,
                              bool ppmColumn, TProgress* progress) {
  procData.saveMode = textData ? TsaveMode::smBoth : TsaveMode::smBinary;
  procData.saveReImSeparately = separateReIm;
  procData.savePpmColumn = ppmColumn;
  TFileStatus status = writeSm2Pair(procData, fn, progress);
  procData.savePpmColumn = false;
  return status;
}

std::string ppmColumnRefusal(const TFID_2D& set) {
  if (!ppmScale(set).known()) return "the data set has no spectrometer frequency (sf1), so it has no ppm scale";
  for (std::uint32_t i = 0; i < set.length_2D(); ++i) {
    if (set.FID(i).domain != TDomain::dmFrequency) return "the data are not a spectrum; transform them first";
  }
  return "";
}

std::uint64_t valuesBeyondFloatRange(const TFID_2D& set) {
  std::uint64_t n = 0;
  for (std::uint32_t j = 0; j < set.length_2D(); ++j) {
    const TFID& f = set.FID(j);
    for (std::size_t k = 0; k < f.real.sig.size(); ++k) {
      n += std::isinf(static_cast<float>(f.real.sig[k])) ? 1 : 0;
      n += std::isinf(static_cast<float>(f.imag.sig[k])) ? 1 : 0;
    }
  }
  return n;
}

std::string infiniteValuesWarning(std::uint64_t count, const std::string& step) {
  if (count == 0) return "";
  return std::to_string(count) + (count == 1 ? " value lies" : " values lie") +
         " beyond the range of the data file's 32-bit floats after \"" + step + "\" and " +
         (count == 1 ? "is" : "are") + " written as INF";
}

TPairSave::TPairSave(const std::string& fn)
    : FFolder(directoryOf(fn).empty() ? "." : directoryOf(fn)),
      FBase(fs::path(fileNameOf(fn)).stem().string()),
      FSave(std::make_unique<TFolderSave>(FFolder)) {}

TPairSave::~TPairSave() = default;

void TPairSave::abandon() { FSave->abandon(); }

void TPairSave::stopWhen(std::function<bool()> stopped) { FSave->stopWhen(std::move(stopped)); }

TFileStatus TPairSave::begin() {
  std::string error;
  if (!FSave->begin(&error)) return TFileStatus::failure(error);
  return TFileStatus::success();
}

std::string TPairSave::stagedName() const { return FSave->stagingDir() + FBase + ".sm2d"; }

TFileStatus TPairSave::commit() {
  // The files a pair may consist of; the new pair's own are in the staging
  // folder, the old pair's others go.
  for (const char* ext : {".sm2p", ".sm2d", ".dat", ".bre", ".bim", ".real", ".imag", ".abs"}) {
    std::error_code ec;
    const std::string name = FBase + ext;
    if (fs::exists(FFolder + "/" + name, ec) && !fs::exists(FSave->stagingDir() + name, ec))
      FSave->removeWithOldSet(name);
  }
  std::string error;
  if (!FSave->step(&error) || !FSave->commit(&error)) return TFileStatus::failure(error);
  return TFileStatus::success();
}

TFileStatus TPairSave::ofTarget(TFileStatus status) const {
  std::string staging = FSave->stagingDir();
  while (!staging.empty() && staging.back() == '/') staging.pop_back();
  if (staging.empty()) return status;
  std::string folder = FFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string& text = status.message;
  for (std::size_t at; (at = text.find(staging)) != std::string::npos;) {
    std::size_t end = at + staging.size();
    while (end < text.size() && text[end] == '/') ++end;
    text.replace(at, end - at, folder + "/");
  }
  return status;
}

TFileStatus saveProcessedDataSet(TFID_2D& procData, const std::string& fn, bool textData, bool separateReIm,
                                 bool ppmColumn, TProgress* progress) {
  TPairSave save(fn);
  // A save asked to stop before its new pair is complete on disk drops
  // what it staged; once complete it goes in place.
  if (progress) save.stopWhen([progress] { return progress->stopRequested(); });
  if (auto s = save.begin(); !s) return s;
  if (auto s = saveProcessedData(procData, save.stagedName(), textData, separateReIm, ppmColumn, progress); !s) {
    return save.ofTarget(s);
  }
  return save.commit();
}

// ---------------------------------------------------------- saved-at line

TDateTime currentDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return TDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

std::string savedAtLine(const std::string& baseName, const TDateTime& t) {
  auto n = [](int v) { return std::to_string(v); };
  return "\"" + baseName + "\" saved at " + n(t.year) + "/" + n(t.month) + "/" + n(t.day) + " " + n(t.hour) + ":" +
         n(t.minute) + ":" + n(t.second) + ".";
}

}  // namespace mirvale
