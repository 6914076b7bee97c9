// The Bruker Avance pair: the parameter file "acqus" (JCAMP-style lines
// "##$NAME= value", arrays continuing on the following lines) and the data
// file: "ser" for an arrayed data set, "fid" for a one-dimensional one. Its
// FIDs are al pairs of words (real, imaginary) each, one after the other:
// 32-bit signed integers (DTYPA 0) or 64-bit IEEE floats (DTYPA 2, written
// by newer instruments), in the byte order BYTORDA gives; a single-channel
// acquisition (AQ_mod 0) stores real points, one word each. The acquisition
// software writes each FID of a "ser" in whole 1024-byte blocks, so a FID
// whose points do not fill its last block is followed by padding; a "fid"
// holds one FID and nothing after it is read. A "ser" whose writing stopped
// part way gives its whole FIDs, with a warning.
//
// Besides al, dw and sf1 (BF1) the reader takes the ppm scale (the carrier
// SFO1, or BF1 + O1; 0 ppm at BF1, or at SF of the processing parameters
// "pdata/1/procs" when they are there) and the digital filter's group
// delay, which the processing removes on request.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "common/numberText.h"
#include "common/textFile.h"
#include "data/FIDUnit.h"
#include "data/dataFileIo.h"
#include "data/dataFormats.h"
#include "data/dataSetFiles.h"

namespace mirvale {

using namespace dataFileIo;

namespace {

TPointWord avanceWord(const TFID_2D& set) {
  const bool bigEndian = set.avanceByteOrder == 1;
  if (set.avanceDataType == 2) return bigEndian ? TPointWord::float64BE : TPointWord::float64LE;
  return bigEndian ? TPointWord::int32BE : TPointWord::int32LE;
}

// The group delay, in points, of the digital filters of the older consoles
// (DSPFVS 10 to 13), which record their decimation DECIM but no GRPDLY; the
// filters of DSPFVS 20 and later record GRPDLY themselves.
struct TFilterDelay {
  int decim;
  double points[4];  // DSPFVS 10, 11, 12, 13; 0 where that filter has none
};

constexpr TFilterDelay kFilterDelays[] = {
    {2, {44.7500, 46.0000, 46.311, 2.750}},       {3, {33.5000, 36.5000, 36.530, 2.833}},
    {4, {66.6250, 48.0000, 47.870, 2.875}},       {6, {59.0833, 50.1667, 50.229, 2.917}},
    {8, {68.5625, 53.2500, 53.289, 2.938}},       {12, {60.3750, 69.5000, 69.551, 2.958}},
    {16, {69.5313, 72.2500, 71.600, 2.969}},      {24, {61.0208, 70.1667, 70.184, 2.979}},
    {32, {70.0156, 72.7500, 72.138, 2.984}},      {48, {61.3438, 70.5000, 70.528, 2.990}},
    {64, {70.2578, 73.0000, 72.348, 2.992}},      {96, {61.5052, 70.6667, 70.700, 2.995}},
    {128, {70.3789, 72.5000, 72.524, 0}},         {192, {61.5859, 71.3333, 0, 0}},
    {256, {70.4395, 72.2500, 0, 0}},              {384, {61.6263, 71.6667, 0, 0}},
    {512, {70.4697, 72.1250, 0, 0}},              {768, {61.6465, 71.8333, 0, 0}},
    {1024, {70.4849, 72.0625, 0, 0}},             {1536, {61.6566, 71.9167, 0, 0}},
    {2048, {70.4924, 72.0313, 0, 0}},
};

// 0 when the table has no delay for the pair.
double tabledGroupDelay(std::int64_t decim, std::int64_t dspfvs) {
  if (dspfvs < 10 || dspfvs > 13) return 0;
  for (const TFilterDelay& d : kFilterDelays) {
    if (d.decim == decim) return d.points[dspfvs - 10];
  }
  return 0;
}

// The acquisition software's storage unit: every FID of a "ser" starts on a
// block boundary.
constexpr std::uint64_t kSerBlockBytes = 1024;

// The number of FIDs that "acqu2s" beside the data file gives (its TD), or
// 0 when it is not there or does not say.
std::uint64_t fidsOfAcqu2s(const std::string& dataFile) {
  const std::string path = directoryOf(dataFile) + "acqu2s";
  std::error_code ec;
  std::string bytes;
  if (!std::filesystem::is_regular_file(path, ec) || !readWholeFile(path, bytes)) return 0;
  for (const std::string& l : splitLines(bytes)) {
    const std::string line = withoutSpaces(trimBlanks(l));
    if (!startsWith(line, "##$TD=")) continue;
    const auto td = parseInteger(line.substr(6));
    return td && *td > 0 ? static_cast<std::uint64_t>(*td) : 0;
  }
  return 0;
}

// Reads the FIDs of an Avance data file. A "ser" may hold its FIDs padded
// to whole blocks or, from software that does not pad, back to back. When
// "acqu2s" gives the number of FIDs, the layout that holds them decides;
// otherwise the size tells. A size that fits both (a whole number of padded
// FIDs and of unpadded ones) is then read padded, as the acquisition
// software writes it, with a warning. A size that fits neither is a file whose writing stopped
// part way (an acquisition that was cut short, a copy that did not finish):
// its whole FIDs are read with a warning. Its layout is the one the acqus
// beside it stands for: TD and DTYPA give the size of one FID, and the
// acquisition software that writes acqus starts each FID of its ser on a
// block boundary, so the FIDs are taken as padded.
TFileStatus readAvancePairs(TFID_2D& set, const std::string& name, TByteReader& data, TProgress* progress) {
  const TPointWord word = avanceWord(set);
  const std::uint64_t size = data.remaining();
  const std::uint64_t pointBytes = 2ull * wordSize(word) * set.al();
  // A "fid", and data too short for one FID, keep the plain reading and its
  // messages.
  const std::uint64_t paddedBytes =
      pointBytes == 0 ? 0 : (pointBytes + kSerBlockBytes - 1) / kSerBlockBytes * kSerBlockBytes;
  if (fileNameOf(name) == "fid" || pointBytes == 0 || size < pointBytes) {
    // One FID filled up to its last block is padded, not cut short.
    const bool oneBlockPadded = fileNameOf(name) == "fid" && size > pointBytes && size == paddedBytes;
    return appendPointPairFIDs(set, name, data, word, TDomain::dmTime, progress, oneBlockPadded ? paddedBytes : 0);
  }
  const bool fitsPadded = size % paddedBytes == 0;
  const bool fitsUnpadded = size % pointBytes == 0;
  const std::string points = std::to_string(set.al()) + " points";
  if (const std::uint64_t fids = fidsOfAcqu2s(name); fids > 0 && paddedBytes != pointBytes) {
    // The FIDs acqu2s announces: padded when the file holds them so, back
    // to back when it holds them only so.
    if (size < fids * paddedBytes && size >= fids * pointBytes) {
      return appendPointPairFIDs(set, name, data, word, TDomain::dmTime, progress);
    }
    if (size >= fids * paddedBytes) {
      return appendPointPairFIDs(set, name, data, word, TDomain::dmTime, progress, paddedBytes);
    }
  }
  if (!fitsPadded && fitsUnpadded) return appendPointPairFIDs(set, name, data, word, TDomain::dmTime, progress);
  const std::uint32_t before = set.length_2D();
  TFileStatus status = appendPointPairFIDs(set, name, data, word, TDomain::dmTime, progress, paddedBytes);
  if (!status) return status;
  const std::uint64_t read = set.length_2D() - before;
  const std::string each = paddedBytes == pointBytes ? std::to_string(pointBytes) + " bytes each"
                                                     : "padded to " + std::to_string(paddedBytes) + " bytes each";
  if (!fitsPadded) {
    // The last FID may have its points without all of its padding.
    const std::uint64_t used = read * paddedBytes > size ? (read - 1) * paddedBytes + pointBytes : read * paddedBytes;
    std::string warning = "The file \"" + name + "\" ends part way, as if its writing had stopped: " +
                          std::to_string(read) + (read == 1 ? " whole FID" : " whole FIDs") + " of " + points + " (" +
                          each + ") " + (read == 1 ? "was" : "were") + " read";
    if (size > used) warning += ", and the " + std::to_string(size - used) + " bytes after them were ignored";
    status.warning = warning + ".";
    return status;
  }
  if (fitsUnpadded && paddedBytes != pointBytes) {
    status.warning = "The file \"" + name + "\" was read as " + std::to_string(size / paddedBytes) + " FIDs of " +
                     points + " padded to " + std::to_string(paddedBytes) + " bytes each; its size would also fit " +
                     std::to_string(size / pointBytes) + " unpadded FIDs.";
  }
  return status;
}

// The FIDs of the data file: word pairs, or (AQ_mod 0) real words, which
// take the same room as half as many pairs and are read so, each word then
// a point of its own with imaginary 0.
TFileStatus readAvanceFIDs(TFID_2D& set, const std::string& name, TByteReader& data, TProgress* progress) {
  if (!set.avanceRealPoints) return readAvancePairs(set, name, data, progress);
  const std::uint32_t words = set.al();
  if (words % 2 != 0) {
    return TFileStatus::failure(
        cannotRead(name, "its FIDs of " + std::to_string(words) + " real points (AQ_mod 0) are an odd number of words"));
  }
  const std::uint32_t before = set.length_2D();
  set.setFileParameters(words / 2, set.dw(), set.sf1());
  TFileStatus status = readAvancePairs(set, name, data, progress);
  set.setFileParameters(words, set.dw(), set.sf1());
  for (std::uint32_t j = before; j < set.length_2D(); ++j) {
    TFID& fid = set.FID(j);
    std::vector<double> re(words), im(words, 0.0);
    for (std::uint32_t k = 0; k < words / 2; ++k) {
      re[2 * k] = fid.real.sig[k];
      re[2 * k + 1] = fid.imag.sig[k];
    }
    fid.SetAL(words);
    fid.real.sig = std::move(re);
    fid.imag.sig = std::move(im);
    fid.updateAbs();
  }
  return status;
}

}  // namespace

namespace {
TFileStatus readAvanceParameters(TFID_2D& set, std::string_view bytes, const std::string& name);
}  // namespace

TFileStatus TFID_2D::ReadAvanceParFile(const std::string& fn) {
  std::string bytes;
  if (auto s = readWholeFile(fn, bytes); !s) return s;
  return readAvanceParameters(*this, bytes, fn);
}

namespace {

TFileStatus readAvanceParameters(TFID_2D& set, std::string_view bytes, const std::string& name) {
  const std::vector<std::string> lines = splitLines(bytes);
  set.fileName = name;
  // A file that does not give BYTORDA was written little-endian, one that
  // does not give DTYPA in 32-bit integers.
  set.avanceByteOrder = 0;
  set.avanceDataType = 0;
  set.avanceRealPoints = false;
  set.carrierMHz = 0;
  set.zeroPpmMHz = 0;
  set.groupDelayPoints = 0;
  // Read as they come, settled once the whole file is read.
  double bf1MHz = 0;
  double sfo1 = 0;
  double o1Hz = 0;
  double grpdly = -1;
  std::int64_t decim = 0;
  std::int64_t dspfvs = 0;
  std::int64_t tdWords = 0;
  double swHz = 0;
  // A frequency key that is there but does not read is ignored: these keys
  // only give the ppm scale, which a set can do without.
  auto number = [](const std::string& text, double& to) {
    if (const auto v = parseNumber(text); v && std::isfinite(*v)) to = *v;
  };
  auto whole = [](const std::string& text, std::int64_t& to) {
    if (const auto v = parseInteger(text)) to = *v;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Names are compared with their case: ##$TD is not ##$td.
    const std::string line = withoutSpaces(trimBlanks(lines[i]));
    auto bad = [&](const std::string& text, const std::string& why) {
      return TFileStatus::failure(cannotRead(name, "line " + std::to_string(i + 1) + ": \"" + text + "\" " + why));
    };
    if (startsWith(line, "##$TD=")) {
      // TD counts the real and the imaginary words of a FID.
      const std::string text = line.substr(6);
      const auto td = parseInteger(text);
      if (!td) return bad(text, "is not a whole number (TD)");
      if (*td / 2 <= 0) return bad(text, "gives no points (TD)");
      if (*td / 2 > std::numeric_limits<std::uint32_t>::max()) return bad(text, "is too many points (TD)");
      set.setFileParameters(static_cast<std::uint32_t>(*td / 2), set.dw(), set.sf1());
      tdWords = *td;
    } else if (startsWith(line, "##$SW_h=")) {
      const std::string text = line.substr(8);
      const auto sw = parseNumber(text);
      if (!sw) return bad(text, "is not a valid spectral width (SW_h)");
      if (!(*sw > 0) || !std::isfinite(static_cast<float>(1000000.0 / *sw))) {
        return bad(text, "is not a positive spectral width (SW_h)");
      }
      set.setFileParameters(set.al(), static_cast<float>(1000000.0 / *sw), set.sf1());
      swHz = *sw;
    } else if (startsWith(line, "##$BF1=")) {
      const std::string text = line.substr(7);
      const auto bf1 = parseNumber(text);
      if (!bf1 || !std::isfinite(static_cast<float>(*bf1))) return bad(text, "is not a valid frequency (BF1)");
      set.Setsf1(static_cast<float>(*bf1));
      bf1MHz = *bf1;
    } else if (startsWith(line, "##$BYTORDA=")) {
      const std::string text = line.substr(11);
      const auto order = parseInteger(text);
      if (!order || (*order != 0 && *order != 1)) return bad(text, "is not a byte order, 0 or 1 (BYTORDA)");
      set.avanceByteOrder = static_cast<std::int32_t>(*order);
    } else if (startsWith(line, "##$DTYPA=")) {
      const std::string text = line.substr(9);
      const auto type = parseInteger(text);
      if (!type || (*type != 0 && *type != 2)) {
        return bad(text, "is a point format this program cannot read (DTYPA; 0: 32-bit integers, 2: 64-bit floats)");
      }
      set.avanceDataType = static_cast<std::int32_t>(*type);
    } else if (startsWith(line, "##$AQ_mod=")) {
      const std::string text = line.substr(10);
      const auto mode = parseInteger(text);
      if (!mode) return bad(text, "is not an acquisition mode (AQ_mod)");
      set.avanceRealPoints = *mode == 0;
    } else if (startsWith(line, "##$SFO1=")) {
      number(line.substr(8), sfo1);
    } else if (startsWith(line, "##$O1=")) {
      number(line.substr(6), o1Hz);
    } else if (startsWith(line, "##$GRPDLY=")) {
      number(line.substr(10), grpdly);
    } else if (startsWith(line, "##$DECIM=")) {
      whole(line.substr(9), decim);
    } else if (startsWith(line, "##$DSPFVS=")) {
      whole(line.substr(10), dspfvs);
    }
  }
  if (set.avanceRealPoints) {
    // A single-channel acquisition: every word of TD is a point, sampled
    // twice as often as the pairs of a quadrature one over SW_h.
    if (tdWords > std::numeric_limits<std::uint32_t>::max()) {
      return TFileStatus::failure(cannotRead(name, "TD " + std::to_string(tdWords) + " is too many points (AQ_mod 0)"));
    }
    if (tdWords > 0) set.setFileParameters(static_cast<std::uint32_t>(tdWords), set.dw(), set.sf1());
    if (swHz > 0) set.setFileParameters(set.al(), static_cast<float>(1000000.0 / (2 * swHz)), set.sf1());
  }
  if (bf1MHz > 0) {
    set.carrierMHz = sfo1 > 0 ? sfo1 : bf1MHz + o1Hz * 1e-6;
    set.zeroPpmMHz = bf1MHz;
  }
  // GRPDLY is -1 where the filter predates it.
  set.groupDelayPoints = grpdly >= 0 ? grpdly : tabledGroupDelay(decim, dspfvs);
  return TFileStatus::success();
}

}  // namespace


namespace {

// Opens an Avance data file. A data set with neither "ser" nor "fid" is
// told so by both names: a one-dimensional set keeps its FID in "fid".
TFileStatus openAvanceData(const std::string& fn, TByteReader& data) {
  TFileStatus s = TByteReader::open(fn, data);
  if (s) return s;
  std::error_code ec;
  const std::string name = fileNameOf(fn);
  const std::string other = directoryOf(fn) + (name == "ser" ? "fid" : "ser");
  if ((name == "ser" || name == "fid") && !std::filesystem::exists(fn, ec) && !std::filesystem::exists(other, ec)) {
    return TFileStatus::failure("Cannot read the Bruker data of \"" + directoryOf(fn) + "acqus\": there is neither \"" +
                                directoryOf(fn) + "ser\" nor \"" + directoryOf(fn) + "fid\"");
  }
  return s;
}

}  // namespace

namespace {

TFileStatus readAvanceData(TFID_2D& set, const std::string& fn, TProgress* progress) {
  TByteReader data;
  if (auto s = openAvanceData(fn, data); !s) return s;
  return readAvanceFIDs(set, fn, data, progress);
}

TFileStatus readAvanceDataBytes(TFID_2D& set, std::string_view bytes, const std::string& name, TProgress* progress) {
  TByteReader data(bytes);
  return readAvanceFIDs(set, name, data, progress);
}

// The reference frequency of the processed data ("pdata/1/procs"), where
// there is one, sets the ppm scale.
void readAvanceProcs(TFID_2D& set, const std::string& fn) {
  std::string bytes;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fn, ec) || !readWholeFile(fn, bytes)) return;
  for (const std::string& l : splitLines(bytes)) {
    const std::string line = withoutSpaces(trimBlanks(l));
    if (!startsWith(line, "##$SF=")) continue;
    const auto sf = parseNumber(line.substr(6));
    if (sf && *sf > 0 && std::isfinite(*sf)) set.zeroPpmMHz = *sf;
  }
}

TFileStatus readAvanceSetParameters(TFID_2D& set, const TDataSetFiles& files) {
  TFileStatus status = set.ReadAvanceParFile(files.parameterFile);
  if (status && set.zeroPpmMHz > 0) readAvanceProcs(set, directoryOf(files.parameterFile) + "pdata/1/procs");
  return status;
}

void avanceFiles(const std::string& folder, TDataSetFiles& files) {
  files.format = TDataSetFormat::bruker;
  files.parameterFile = folder + "acqus";
  files.dataFile = avanceDataFileIn(folder);
}

// A Bruker folder, its "acqus", or its "ser" or "fid" beside an "acqus".
std::optional<TFileStatus> recogniseAvance(const std::string& path, TDataSetFiles& files) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    const std::string folder = path.back() == '/' ? path : path + "/";
    if (!isFile(folder + "acqus")) return std::nullopt;
    avanceFiles(folder, files);
    return TFileStatus::success();
  }
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  const std::string name = fileNameOf(path);
  const std::string folder = directoryOf(path);
  if (name != "acqus" && !((name == "ser" || name == "fid") && isFile(folder + "acqus"))) return std::nullopt;
  avanceFiles(folder, files);
  // The data file named is the one read, even beside another.
  if (name != "acqus") files.dataFile = path;
  return TFileStatus::success();
}

}  // namespace

TFileStatus TFID_2D::ReadAvanceDataFile(const std::string& fn) { return readAvanceData(*this, fn, nullptr); }

TFileStatus TFID_2D::ReadAvanceDataFile(const std::string& fn, TProgress& progress) {
  return readAvanceData(*this, fn, &progress);
}

const TDataFormat& avanceFormat() {
  static const TDataFormat format{
      TDataSetFormat::bruker,
      "Bruker",
      "Bruker data (acqus ser fid)",
      "TD",
      false,
      "a Bruker \"acqus\"",
      recogniseAvance,
      nullptr,
      nullptr,
      readAvanceSetParameters,
      readAvanceData,
      readAvanceParameters,
      readAvanceDataBytes,
      nullptr,
  };
  return format;
}

}  // namespace mirvale
