// The Vnmr (Varian/Agilent) data folder: the parameter file "procpar" and
// the binary data file "fid" beside it.
//
// "procpar": every parameter is a name line ("np 7 1 524288 ...") followed
// by a value line ("1 3846 ": the number of values, a space, the value and
// a closing space). Only the three parameters that make a data set's
// acquisition parameters are read, each by its exact name: sw1, the
// spectral width of an indirect dimension, is not sw.
//
// "fid", big-endian throughout: a 32-byte file header (blocks, traces per
// block, words per trace, bytes per word, bytes per trace, bytes per block,
// version, status, block headers per block), then every block: its 28-byte
// block headers and its traces.
//
// The ppm scale: sfrq is the carrier, the middle of the spectrum; 0 ppm
// lies at reffrq, or where the reference line (rfl Hz above the spectrum's
// low-frequency edge, rfp Hz from 0 ppm) puts it. A trace is one FID of interleaved real and
// imaginary words: 16-bit or 32-bit integers, or 32-bit floats when the
// status says so.
//
// Varian's receiver stores the quadrature channel with the opposite sign
// to ours and to Bruker's: a line below the carrier turns forward
// (exp(+i w t)) in the stored words. The reader takes the complex conjugate
// of every point (the imaginary word negated), so that the spectrum comes
// out the way the instrument displays it: lines below the carrier on the
// right of it, where the spectra of Bruker data and of our own receiver put
// them.
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "common/numberText.h"
#include "common/textFile.h"
#include "data/FIDUnit.h"
#include "data/dataFileIo.h"
#include "data/dataFormats.h"

namespace mirvale {

using namespace dataFileIo;

namespace {

// The value of a value line: the text after the first space (searched from
// the second character on), without the closing space. Blanks are trimmed
// rather than one character cut, so that a line that has lost its closing
// space still gives its whole number.
std::string vnmrValue(const std::string& line) {
  const std::size_t space = line.find(' ', 1);
  if (space == std::string::npos) return "";
  return trimBlanks(std::string_view(line).substr(space + 1));
}

constexpr std::size_t kFileHeaderBytes = 32;
constexpr std::uint64_t kBlockHeaderBytes = 28;
// Status bits of the file header.
constexpr std::uint32_t kStatus32Bit = 0x4;
constexpr std::uint32_t kStatusFloat = 0x8;

std::int64_t bigEndianAt(const unsigned char* p, int bytes) {
  std::uint32_t w = 0;
  for (int i = 0; i < bytes; ++i) w = (w << 8) | p[i];
  if (bytes == 2) return static_cast<std::int16_t>(w);
  return static_cast<std::int32_t>(w);
}

struct TVnmrFileHeader {
  std::int64_t blocks = 0;
  std::int64_t traces = 0;
  std::int64_t words = 0;  // real and imaginary words of one trace
  std::int64_t wordBytes = 0;
  std::int64_t traceBytes = 0;
  std::int64_t blockBytes = 0;
  std::uint32_t status = 0;
  std::int64_t blockHeaders = 0;
};

TVnmrFileHeader headerOf(const unsigned char* p) {
  TVnmrFileHeader h;
  h.blocks = bigEndianAt(p, 4);
  h.traces = bigEndianAt(p + 4, 4);
  h.words = bigEndianAt(p + 8, 4);
  h.wordBytes = bigEndianAt(p + 12, 4);
  h.traceBytes = bigEndianAt(p + 16, 4);
  h.blockBytes = bigEndianAt(p + 20, 4);
  h.status = static_cast<std::uint16_t>(bigEndianAt(p + 26, 2));
  h.blockHeaders = bigEndianAt(p + 28, 4);
  return h;
}

// Why the header does not describe data this reader can take; empty when
// it does.
std::string headerFault(const TVnmrFileHeader& h, TPointWord& word) {
  if (h.blocks < 1) return "its header gives " + std::to_string(h.blocks) + " blocks";
  if (h.traces < 1) return "its header gives " + std::to_string(h.traces) + " traces per block";
  if (h.words < 2 || h.words % 2 != 0) {
    return "its header gives " + std::to_string(h.words) + " words per trace, not a whole number of points";
  }
  if (h.blockHeaders < 0) return "its header gives " + std::to_string(h.blockHeaders) + " block headers";
  if ((h.status & kStatusFloat) != 0) {
    word = TPointWord::float32BE;
  } else if ((h.status & kStatus32Bit) != 0) {
    word = TPointWord::int32BE;
  } else {
    word = TPointWord::int16BE;
  }
  if (h.wordBytes != static_cast<std::int64_t>(wordSize(word))) {
    return "its header gives " + std::to_string(h.wordBytes) + " bytes per word for " +
           (word == TPointWord::float32BE ? "32-bit floats"
            : word == TPointWord::int32BE ? "32-bit integers"
                                          : "16-bit integers");
  }
  if (h.traceBytes != h.words * h.wordBytes) {
    return "its header gives " + std::to_string(h.traceBytes) + " bytes per trace for " + std::to_string(h.words) +
           " words of " + std::to_string(h.wordBytes) + " bytes";
  }
  if (h.blockBytes != h.traces * h.traceBytes + h.blockHeaders * static_cast<std::int64_t>(kBlockHeaderBytes)) {
    return "its header gives " + std::to_string(h.blockBytes) + " bytes per block for " + std::to_string(h.traces) +
           " traces and " + std::to_string(h.blockHeaders) + " block headers";
  }
  return "";
}

TFileStatus readVnmrData(TFID_2D& set, const std::string& name, TByteReader& data, TProgress* progress) {
  unsigned char head[kFileHeaderBytes];
  std::string why;
  if (!data.read(head, sizeof head, why)) return TFileStatus::failure(cannotRead(name, "no file header: " + why));
  const TVnmrFileHeader h = headerOf(head);
  TPointWord word = TPointWord::float32BE;
  if (const std::string fault = headerFault(h, word); !fault.empty()) {
    return TFileStatus::failure(cannotRead(name, fault));
  }
  const std::int64_t points = h.words / 2;
  if (points > std::numeric_limits<std::uint32_t>::max()) {
    return TFileStatus::failure(cannotRead(name, "its traces are too long"));
  }
  if (set.al() == 0) set.setFileParameters(static_cast<std::uint32_t>(points), set.dw(), set.sf1());
  if (set.al() != points) {
    return TFileStatus::failure(cannotRead(name, "its traces hold " + std::to_string(points) +
                                                     " points, the parameters give " + std::to_string(set.al()) +
                                                     " (np)"));
  }

  // Only the blocks that are there in full are read: an acquisition that
  // was stopped leaves fewer blocks than its header announces.
  const std::uint64_t blockBytes = static_cast<std::uint64_t>(h.blockBytes);
  const std::uint64_t whole = data.remaining() / blockBytes;
  const std::uint64_t blocks = std::min<std::uint64_t>(whole, static_cast<std::uint64_t>(h.blocks));
  if (blocks == 0) {
    return TFileStatus::failure(cannotRead(name, "it holds " + std::to_string(data.size()) +
                                                     " bytes, less than its header and one block of " +
                                                     std::to_string(blockBytes) + " bytes"));
  }
  const std::uint64_t fids = blocks * static_cast<std::uint64_t>(h.traces);
  if (fids > std::numeric_limits<std::uint32_t>::max() - set.length_2D()) {
    return TFileStatus::failure(cannotRead(name, "it holds more FIDs than a data set can take"));
  }
  if (const std::string refusal = setMemoryRefusal(name, fids, set.al()); !refusal.empty())
    return TFileStatus::failure(refusal);
  const std::uint64_t rest = data.remaining() - blocks * blockBytes;

  if (progress) {
    progress->setMaximum(static_cast<std::uint32_t>(fids));
    progress->setVisible(true);
  }
  std::vector<unsigned char> buffer(static_cast<std::size_t>(h.traceBytes));
  std::vector<unsigned char> blockHead(static_cast<std::size_t>(h.blockHeaders * kBlockHeaderBytes));
  std::uint32_t done = 0;
  for (std::uint64_t b = 0; b < blocks; ++b) {
    bool ok = data.read(blockHead.data(), blockHead.size(), why);
    for (std::int64_t t = 0; ok && t < h.traces; ++t) {
      if (progress) progress->setPosition(done);
      if (progress && progress->stopRequested()) {
        ok = false;
        why = "the reading was cancelled";
        break;
      }
      ok = data.read(buffer.data(), buffer.size(), why);
      if (!ok) break;
      set.add();
      TFID& fid = set.FID(set.length_2D() - 1);
      fid.SetDW(set.dw());
      decodePoints(fid, buffer.data(), set.al(), word);
      for (double& im : fid.imag.sig) im = -im;
      ++done;
    }
    if (!ok) {
      if (progress) progress->setVisible(false);
      return TFileStatus::failure(cannotRead(name, "reading stopped after " + std::to_string(done) + " of " +
                                                       std::to_string(fids) + " FIDs: " + why));
    }
  }
  if (progress) progress->setVisible(false);
  TFileStatus status;
  if (blocks < static_cast<std::uint64_t>(h.blocks)) {
    status.warning = "The file \"" + name + "\" holds " + std::to_string(blocks) + " of the " +
                     std::to_string(h.blocks) + " blocks its header announces; the missing ones were not read.";
  } else if (rest != 0) {
    status.warning = "The file \"" + name + "\" ends with " + std::to_string(rest) +
                     " bytes after its last block; they were ignored.";
  }
  return status;
}

}  // namespace

namespace {
TFileStatus readVnmrParameters(TFID_2D& set, std::string_view bytes, const std::string& name);
}  // namespace

TFileStatus TFID_2D::ReadVnmrFile(const std::string& fn) {
  std::string bytes;
  if (auto s = readWholeFile(fn, bytes); !s) return s;
  return readVnmrParameters(*this, bytes, fn);
}

namespace {

TFileStatus readVnmrParameters(TFID_2D& set, std::string_view bytes, const std::string& name) {
  const std::vector<std::string> lines = splitLines(bytes);
  set.fileName = name;
  set.carrierMHz = 0;
  set.zeroPpmMHz = 0;
  set.groupDelayPoints = 0;
  // The referencing parameters only give the ppm scale: one that does not
  // read leaves it at the carrier. NaN: not in the file.
  double reffrq = std::nan(""), rfl = std::nan(""), rfp = std::nan(""), swHz = std::nan("");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string nameLine = trimBlanks(toLowerAscii(lines[i]));
    const std::string key = nameLine.substr(0, nameLine.find(' '));
    double* to = key == "reffrq" ? &reffrq : key == "rfl" ? &rfl : key == "rfp" ? &rfp : key == "sw" ? &swHz : nullptr;
    if (!to) continue;
    if (const auto v = parseNumber(vnmrValue(lines[i + 1])); v && std::isfinite(*v)) *to = *v;
    ++i;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The name is the first word of a name line. Value lines never begin
    // with one of these names: they begin with their count of values.
    const std::string nameLine = trimBlanks(toLowerAscii(lines[i]));
    const std::string key = nameLine.substr(0, nameLine.find(' '));
    const bool np = key == "np";
    const bool sw = key == "sw";
    const bool sfrq = key == "sfrq";
    if (!np && !sw && !sfrq) continue;
    if (i + 1 >= lines.size()) {
      return TFileStatus::failure(cannotRead(name, "line " + std::to_string(i + 1) + ": the parameter " + key +
                                                       " has no value line"));
    }
    ++i;
    const std::string text = vnmrValue(lines[i]);
    auto bad = [&](const std::string& why) {
      return TFileStatus::failure(
          cannotRead(name, "line " + std::to_string(i + 1) + ": \"" + text + "\" " + why + " (" + key + ")"));
    };
    if (np) {
      // np counts the real and the imaginary words of a FID.
      const auto n = parseInteger(text);
      if (!n) return bad("is not a whole number of points");
      if (*n / 2 <= 0) return bad("gives no points");
      if (*n / 2 > std::numeric_limits<std::uint32_t>::max()) return bad("is too many points");
      set.setFileParameters(static_cast<std::uint32_t>(*n / 2), set.dw(), set.sf1());
    } else if (sw) {
      const auto v = parseNumber(text);
      if (!v) return bad("is not a valid spectral width");
      if (!(*v > 0) || !std::isfinite(static_cast<float>(1000000.0 / *v))) return bad("is not a positive spectral width");
      set.setFileParameters(set.al(), static_cast<float>(1000000.0 / *v), set.sf1());
    } else {
      const auto v = parseNumber(text);
      if (!v || !std::isfinite(static_cast<float>(*v))) return bad("is not a valid frequency");
      set.Setsf1(static_cast<float>(*v));
      set.carrierMHz = *v;
    }
  }
  if (set.carrierMHz > 0) {
    set.zeroPpmMHz = set.carrierMHz;
    if (reffrq > 0) {
      set.zeroPpmMHz = reffrq;
    } else if (std::isfinite(rfl) && std::isfinite(rfp) && swHz > 0) {
      set.zeroPpmMHz = set.carrierMHz + (rfl - swHz / 2 - rfp) * 1e-6;
    }
  }
  return TFileStatus::success();
}

}  // namespace

namespace {

TFileStatus readVnmrDataFile(TFID_2D& set, const std::string& fn, TProgress* progress) {
  TByteReader data;
  if (auto s = TByteReader::open(fn, data); !s) return s;
  return readVnmrData(set, fn, data, progress);
}

TFileStatus readVnmrDataBytes(TFID_2D& set, std::string_view bytes, const std::string& name, TProgress* progress) {
  TByteReader data(bytes);
  return readVnmrData(set, name, data, progress);
}

// The "fid" beside the parameter file, when it is there.
std::optional<TFileStatus> vnmrFiles(const std::string& parameterFile, TDataSetFiles& files) {
  files.format = TDataSetFormat::vnmr;
  files.parameterFile = parameterFile;
  const std::string data = directoryOf(parameterFile) + "fid";
  files.dataFile = isFile(data) ? data : "";
  return TFileStatus::success();
}

// A Vnmr folder, or the "fid" beside a "procpar".
std::optional<TFileStatus> recogniseVnmr(const std::string& path, TDataSetFiles& files) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    const std::string folder = path.back() == '/' ? path : path + "/";
    if (!isFile(folder + "procpar")) return std::nullopt;
    return vnmrFiles(folder + "procpar", files);
  }
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  if (fileNameOf(path) == "fid" && isFile(directoryOf(path) + "procpar")) return vnmrFiles(directoryOf(path) + "procpar", files);
  return std::nullopt;
}

}  // namespace

const TDataFormat& vnmrFormat() {
  static const TDataFormat format{
      TDataSetFormat::vnmr,
      "Vnmr",
      "Vnmr data (procpar fid)",
      "np",
      // The data file carries its own point count.
      true,
      "a Vnmr \"procpar\"",
      recogniseVnmr,
      nullptr,
      // Any other file is taken as a parameter file: Vnmr's may have any
      // name.
      vnmrFiles,
      [](TFID_2D& set, const TDataSetFiles& files) { return set.ReadVnmrFile(files.parameterFile); },
      readVnmrDataFile,
      readVnmrParameters,
      readVnmrDataBytes,
      nullptr,
  };
  return format;
}

}  // namespace mirvale
