// The system's own file pair: the ".sm2p" parameter text and the ".sm2d"
// binary data, with the companion files that the data writer adds.
//
// ".sm2d": for each FID in order, for each point, the real and then the
// imaginary part as 32-bit IEEE floats, little-endian; no header, so the
// number of FIDs is the file size div (8 x al). The magnitude is not stored.
#include <cmath>
#include <limits>

#include "common/numberText.h"
#include "common/textFile.h"
#include "data/FIDUnit.h"
#include "data/dataFileIo.h"
#include "data/dataFiles.h"

namespace mirvale {

using namespace dataFileIo;

namespace {

// A point of the set's al points; a FID that is shorter for the moment has
// zeros beyond its end, so the file layout stays that of al points.
double pointOf(const THalfFID& h, std::uint32_t k) { return k < h.AL() ? h.sig[k] : 0.0; }

std::string sm2dBytes(const TFID_2D& set) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(set.length_2D()) * set.al() * 8);
  for (std::uint32_t i = 0; i < set.length_2D(); ++i) {
    const TFID& f = set.FID(i);
    for (std::uint32_t k = 0; k < set.al(); ++k) {
      appendFloatLE(bytes, static_cast<float>(pointOf(f.real, k)));
      appendFloatLE(bytes, static_cast<float>(pointOf(f.imag, k)));
    }
  }
  return bytes;
}

// ".bre" and ".bim": one channel of every FID, al 32-bit floats per FID.
std::string channelBytes(const TFID_2D& set, THalfFID TFID::*channel) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(set.length_2D()) * set.al() * 4);
  for (std::uint32_t i = 0; i < set.length_2D(); ++i) {
    for (std::uint32_t k = 0; k < set.al(); ++k) appendFloatLE(bytes, static_cast<float>(pointOf(set.FID(i).*channel, k)));
  }
  return bytes;
}

// ".dat": one line per point of every FID: real, imaginary, magnitude.
std::vector<std::string> datLines(const TFID_2D& set) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(set.length_2D()) * set.al());
  for (std::uint32_t i = 0; i < set.length_2D(); ++i) {
    const TFID& f = set.FID(i);
    for (std::uint32_t k = 0; k < set.al(); ++k) {
      lines.push_back(formatNumber(pointOf(f.real, k)) + "   " + formatNumber(pointOf(f.imag, k)) + "   " +
                      formatNumber(pointOf(f.abs, k)));
    }
  }
  return lines;
}

// ".real", ".imag", ".abs": one line per FID, every value followed by two
// spaces.
std::vector<std::string> rowLines(const TFID_2D& set, THalfFID TFID::*channel) {
  std::vector<std::string> lines;
  lines.reserve(set.length_2D());
  for (std::uint32_t i = 0; i < set.length_2D(); ++i) {
    std::string line;
    for (std::uint32_t k = 0; k < set.al(); ++k) {
      line += formatNumber(pointOf(set.FID(i).*channel, k));
      line += "  ";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

TFileStatus badValue(const std::string& path, std::size_t lineIndex, const std::string& text, const std::string& why) {
  return TFileStatus::failure(cannotRead(path, "line " + std::to_string(lineIndex + 1) + ": \"" + text + "\" " + why));
}

}  // namespace

// ---------------------------------------------------------------- TFID_2D

TFileStatus TFID_2D::SaveToFile(const std::string& fn) const {
  // Each file is complete before the next is begun, in the order the
  // program has always written them: separate channels, data, text tables.
  if (saveReImSeparately) {
    if (auto s = writeBytes(replaceExtension(fn, ".bre"), channelBytes(*this, &TFID::real)); !s) return s;
    if (auto s = writeBytes(replaceExtension(fn, ".bim"), channelBytes(*this, &TFID::imag)); !s) return s;
  }
  if (auto s = writeBytes(replaceExtension(fn, ".sm2d"), sm2dBytes(*this)); !s) return s;
  // smAsci and smAbs write what smBinary writes.
  if (saveMode != TsaveMode::smBoth) return TFileStatus::success();
  if (auto s = writeLines(replaceExtension(fn, ".dat"), datLines(*this)); !s) return s;
  if (!saveReImSeparately) return TFileStatus::success();
  if (auto s = writeLines(replaceExtension(fn, ".real"), rowLines(*this, &TFID::real)); !s) return s;
  if (auto s = writeLines(replaceExtension(fn, ".imag"), rowLines(*this, &TFID::imag)); !s) return s;
  return writeLines(replaceExtension(fn, ".abs"), rowLines(*this, &TFID::abs));
}

TFileStatus TFID_2D::Readsm2pFile(const std::string& fn) {
  const std::string path = replaceExtension(fn, ".sm2p");
  std::vector<std::string> lines;
  if (auto s = readLines(path, lines); !s) return s;
  fileName = fn;
  // Keys are found whatever their case and spacing ("Point = 512"); the
  // variable and array lines that the acquisition writer adds never begin
  // with a key, as each name there is followed by " (" or ":".
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string line = withoutSpaces(trimBlanks(toLowerAscii(lines[i])));
    if (startsWith(line, "point=")) {
      const std::string text = line.substr(6);
      const auto n = parseInteger(text);
      if (!n) return badValue(path, i, text, "is not a whole number of points");
      if (*n <= 0) return badValue(path, i, text, "is not a positive number of points");
      if (*n > std::numeric_limits<std::uint32_t>::max()) return badValue(path, i, text, "is too many points");
      Fal = static_cast<std::uint32_t>(*n);
    } else if (startsWith(line, "dw=")) {
      const std::string text = line.substr(3);
      const auto v = parseNumber(text);
      if (!v || !std::isfinite(static_cast<float>(*v))) return badValue(path, i, text, "is not a valid dwell time");
      Fdw = static_cast<float>(*v);
    } else if (startsWith(line, "sf1=")) {
      const std::string text = line.substr(4);
      const auto v = parseNumber(text);
      if (!v || !std::isfinite(static_cast<float>(*v))) return badValue(path, i, text, "is not a valid frequency");
      Fsf1 = static_cast<float>(*v);
    }
  }
  return TFileStatus::success();
}

TFileStatus TFID_2D::Readsm2dFile(const std::string& fn) {
  return appendPointPairFIDs(*this, replaceExtension(fn, ".sm2d"), TPointWord::float32LE, nullptr);
}

TFileStatus TFID_2D::Readsm2dFile(const std::string& fn, TProgress& progress) {
  return appendPointPairFIDs(*this, replaceExtension(fn, ".sm2d"), TPointWord::float32LE, &progress);
}

void TFID_2D::setFileParameters(std::uint32_t alPoints, float dwUs, float sf1MHz) {
  Fal = alPoints;
  Fdw = dwUs;
  Fsf1 = sf1MHz;
}

// ---------------------------------------------------- processed-data writer

std::vector<std::string> processedParameterLines(const TFID_2D& set) {
  return {"point=" + std::to_string(set.al()), "dw=" + formatNumber(set.dw()), "sf1=" + formatNumber(set.sf1())};
}

TFileStatus writeProcessedParameterFile(const TFID_2D& set, const std::string& fn) {
  return writeLines(replaceExtension(fn, ".sm2p"), processedParameterLines(set));
}

TFileStatus saveProcessedData(TFID_2D& procData, const std::string& fn, bool textData, bool separateReIm) {
  procData.saveMode = textData ? TsaveMode::smBoth : TsaveMode::smBinary;
  procData.saveReImSeparately = separateReIm;
  if (auto s = procData.SaveToFile(replaceExtension(fn, ".sm2d")); !s) return s;
  return writeProcessedParameterFile(procData, fn);
}

}  // namespace mirvale
