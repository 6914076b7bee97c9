/*
 * Moves data between disk and memory for the readers and writers of data files: whole files, text
 * lines, words in several binary formats, and point pairs that become FIDs. File errors come back
 * as a TFileStatus or a reason string, while an exception raised in making FIDs is passed on to
 * the caller. In appendPointPairFIDs the size of the data decides how many FIDs there are; a
 * TByteReader then delivers them in batches, decodePoints converts them, on several threads for
 * big data, and the calling thread adds them to the set in file order.
 */
#include "data/dataFileIo.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>

#include "common/parallelRuns.h"
#include "common/memoryLimit.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "data/magnitudeKernel.h"

namespace fs = std::filesystem;

namespace mirvale::dataFileIo {
namespace {

struct TFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFileHandle = std::unique_ptr<std::FILE, TFileCloser>;

// Opens a regular file for reading; a folder or a missing file fails with
// the file system's reason.
TFileHandle openForReading(const std::string& path, std::uintmax_t& size, TFileStatus& status) {
  std::error_code ec;
  // Tested before opening because fopen can succeed on a folder under Linux, and the error would
  // then show only at the first read.
  if (fs::is_directory(path, ec)) {
    status = TFileStatus::failure(cannotRead(path, std::strerror(EISDIR)));
    return nullptr;
  }
  // Cleared first so that an error left by an earlier call is not reported as the reason when
  // fopen sets none.
  errno = 0;
  TFileHandle f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    status = TFileStatus::failure(cannotRead(path, std::strerror(errno != 0 ? errno : ENOENT)));
    return nullptr;
  }
  size = fs::file_size(path, ec);
  if (ec) {
    status = TFileStatus::failure(cannotRead(path, ec.message()));
    return nullptr;
  }
  status = TFileStatus::success();
  return f;
}

template <int Bytes>
std::uint64_t wordAt(const unsigned char* p, bool bigEndian) {
  std::uint64_t w = 0;
  // i counts from the least significant byte, which stands last in a big-endian word: 3F 80 00 00
  // gives 0x3F800000, the float 1. Built by shifts, the result depends on neither the machine's
  // byte order nor alignment.
  for (int i = 0; i < Bytes; ++i) w |= std::uint64_t{p[bigEndian ? Bytes - 1 - i : i]} << (8 * i);
  return w;
}

// The most bytes of FIDs a reader holds beside the data set.
constexpr std::uint64_t kReadBatchBytes = 8u << 20;

// Integers are signed and rounded to float, so the 16-bit word FF FE gives -2, and 16777217 in 32
// bits becomes 16777216. 64-bit floats skip that step and keep their full precision.
double pointValue(const unsigned char* p, TPointWord word) {
  switch (word) {
    case TPointWord::float32LE: return std::bit_cast<float>(static_cast<std::uint32_t>(wordAt<4>(p, false)));
    case TPointWord::float32BE: return std::bit_cast<float>(static_cast<std::uint32_t>(wordAt<4>(p, true)));
    case TPointWord::int32LE:
      return static_cast<float>(std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(wordAt<4>(p, false))));
    case TPointWord::int32BE:
      return static_cast<float>(std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(wordAt<4>(p, true))));
    case TPointWord::int16BE:
      return static_cast<float>(std::bit_cast<std::int16_t>(static_cast<std::uint16_t>(wordAt<2>(p, true))));
    case TPointWord::float64LE: return std::bit_cast<double>(wordAt<8>(p, false));
    case TPointWord::float64BE: return std::bit_cast<double>(wordAt<8>(p, true));
  }
  return 0;
}

}  // namespace

TFileStatus dataSetNotFound(const std::string& path, const std::string& why) {
  return TFileStatus::failure("Cannot read the data set \"" + path + "\": " + why);
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

std::string upperExtensionOf(const std::string& path) {
  const std::string name = fileNameOf(path);
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? "" : toUpperAscii(name.substr(dot));
}

std::string cannotRead(const std::string& path, const std::string& why) {
  return "Cannot read the file \"" + path + "\": " + why;
}

TFileStatus readWholeFile(const std::string& path, std::string& bytes) {
  std::uintmax_t size = 0;
  TFileStatus status;
  TFileHandle f = openForReading(path, size, status);
  if (!f) return status;
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f.get());
    bytes.append(buffer, n);
    // A short read means the end or an error, and ferror below tells which. A file of exactly
    // 65536 bytes takes a second read that returns 0. After an error, bytes holds the part read so
    // far.
    if (n < sizeof buffer) break;
  }
  if (std::ferror(f.get())) return TFileStatus::failure(cannotRead(path, std::strerror(errno != 0 ? errno : EIO)));
  return TFileStatus::success();
}

TFileStatus readLines(const std::string& path, std::vector<std::string>& lines) {
  std::string bytes;
  TFileStatus status = readWholeFile(path, bytes);
  if (!status) return status;
  lines = splitLines(bytes);
  return status;
}

TFileStatus writeLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string error;
  if (!writeTextLines(path, lines, &error, "\r\n")) return TFileStatus::failure(error);
  return TFileStatus::success();
}

TFileStatus writeBytes(const std::string& path, std::string_view bytes) {
  std::string error;
  if (!writeFileAtomic(path, bytes, &error)) return TFileStatus::failure(error);
  return TFileStatus::success();
}

std::string toLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string withoutSpaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ') out.push_back(c);
  return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

void writeFloatsLE(TAtomicFileWriter& out, std::vector<float>& values) {
  if constexpr (std::endian::native != std::endian::little) {
    // Swaps the caller's own values, so on a big-endian machine they no longer serve as numbers
    // after the call.
    for (float& v : values) v = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(v)));
  }
  out.write(values.data(), values.size() * sizeof(float));
}

std::size_t wordSize(TPointWord word) {
  switch (word) {
    case TPointWord::int16BE: return 2;
    case TPointWord::float64LE:
    case TPointWord::float64BE: return 8;
    default: return 4;
  }
}

// The FID's three arrays must already have room for the points, and the bytes must hold two words
// for each; the caller sees to both.
void decodePoints(TFID& fid, const unsigned char* bytes, std::uint32_t points, TPointWord word) {
  if (word == TPointWord::float32LE && std::endian::native == std::endian::little) {
    // The system's own files, in a loop without the choice of word: the
    // same values, read straight from the bytes.
    double* re = fid.real.sig.data();
    double* im = fid.imag.sig.data();
    for (std::uint32_t k = 0; k < points; ++k) {
      float pair[2];
      std::memcpy(pair, bytes + 8 * static_cast<std::size_t>(k), sizeof pair);
      re[k] = pair[0];
      im[k] = pair[1];
    }
  } else {
    const std::size_t step = wordSize(word);
    for (std::uint32_t k = 0; k < points; ++k, bytes += 2 * step) {
      fid.real.sig[k] = pointValue(bytes, word);
      fid.imag.sig[k] = pointValue(bytes + step, word);
    }
  }
  // In a pass of its own, with the processor's widest vectors.
  magnitudekernel::magnitude(fid.real.sig.data(), fid.imag.sig.data(), fid.abs.sig.data(), points);
}

TFileStatus TByteReader::open(const std::string& path, TByteReader& reader) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return TFileStatus::failure(cannotRead(path, std::strerror(EISDIR)));
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return TFileStatus::failure(cannotRead(path, std::strerror(errno != 0 ? errno : ENOENT)));
  // The reader owns the file from here, so the early return below does not leak it.
  reader.FFile.reset(f);
  reader.FBytes = {};
  reader.FPosition = 0;
  reader.FSize = fs::file_size(path, ec);
  if (ec) return TFileStatus::failure(cannotRead(path, ec.message()));
  return TFileStatus::success();
}

bool TByteReader::read(unsigned char* into, std::size_t n, std::string& why) {
  // Asking for more than is left reads nothing and keeps the position: 128 bytes with 100 left
  // fails as ending 28 bytes early.
  if (n > remaining()) {
    why = "it ends " + std::to_string(n - remaining()) + " bytes early";
    return false;
  }
  if (!FFile) {
    if (n > 0) std::memcpy(into, FBytes.data() + FPosition, n);
    FPosition += n;
    return true;
  }
  errno = 0;
  const std::size_t got = std::fread(into, 1, n, FFile.get());
  FPosition += got;
  if (got == n) return true;
  why = std::strerror(errno != 0 ? errno : EIO);
  return false;
}

std::string lessThanOneFID(const std::string& name, std::uint64_t size, std::uint32_t al, std::uint64_t fidBytes) {
  return cannotRead(name, "it holds " + std::to_string(size) + " bytes, less than one FID of " + std::to_string(al) +
                              " points (" + std::to_string(fidBytes) + " bytes)");
}

std::string tooManyFIDs(const std::string& name) {
  return cannotRead(name, "it holds more FIDs than a data set can take");
}

std::string readingStopped(const std::string& name, std::uint32_t read, std::uint32_t count, const std::string& why) {
  return cannotRead(name, "reading stopped after " + std::to_string(read) + " of " + std::to_string(count) +
                              " FIDs: " + why);
}

std::string incompleteFIDWarning(const std::string& name, std::uint64_t rest) {
  return "The file \"" + name + "\" ends with " + std::to_string(rest) + " bytes of an incomplete FID; they were ignored.";
}

// 1024 FIDs of 4096 points come to 1024 x 4096 x 24 = 100663296 bytes. The product is formed in
// floating point, where a huge count cannot wrap round to a small one.
std::string setMemoryRefusal(const std::string& name, std::uint64_t fids, std::uint32_t al) {
  // A point of a set holds its real, imaginary and magnitude parts as
  // 64-bit values.
  const double bytes = static_cast<double>(fids) * al * 3 * sizeof(double);
  return memoryRefusal("Reading \"" + name + "\" (" + std::to_string(fids) + " FIDs of " + std::to_string(al) +
                           " points)",
                       bytes);
}

TFileStatus appendPointPairFIDs(TFID_2D& set, const std::string& name, TByteReader& data, TPointWord word,
                                TDomain domain, TProgress* progress, std::uint64_t storedFidBytes) {
  const std::uint32_t al = set.al();
  if (al == 0) return TFileStatus::failure(cannotRead(name, "the data set has no point count (al is 0)"));
  const std::uint64_t size = data.remaining();
  const std::uint64_t pointBytes = 2ull * wordSize(word) * al;
  const std::uint64_t fidBytes = std::max(pointBytes, storedFidBytes);
  // A padded FID whose points are all there counts even when the file ends
  // inside its padding.
  const bool lastWithoutPadding = fidBytes > pointBytes && size % fidBytes >= pointBytes;
  // With 8000 bytes of points in 8192 stored, 24384 bytes hold two full FIDs and a rest of 8000, a
  // third FID that lacks only its padding, so the count is 3.
  const std::uint64_t count = size / fidBytes + (lastWithoutPadding ? 1 : 0);
  if (count == 0) {
    return TFileStatus::failure(lessThanOneFID(name, size, al, fidBytes));
  }
  // Subtracting on the right avoids a sum that could overflow, and passing this test makes the
  // narrowing to 32 bits below exact.
  if (count > std::numeric_limits<std::uint32_t>::max() - set.length_2D()) {
    return TFileStatus::failure(tooManyFIDs(name));
  }
  if (const std::string why = setMemoryRefusal(name, count, al); !why.empty()) return TFileStatus::failure(why);
  const auto n = static_cast<std::uint32_t>(count);
  if (progress) {
    progress->setMaximum(n);
    progress->setVisible(true);
  }
  // A batch of FIDs' bytes at a time (a few MB at most: never much more
  // than the points in memory), read FID by FID and turned into points on
  // several threads for a big file.
  const std::uint32_t threads = workThreadCount(static_cast<std::uint64_t>(al) * n, n);
  // With several threads, a batch has at least one FID for each, or as many as fit in 8 MiB if
  // that is more: FIDs of 8192 bytes give up to 1024. For an FID above 8 MiB the division gives 0
  // and the thread count decides.
  const std::uint32_t batch =
      threads <= 1 ? 1 : std::min<std::uint32_t>(n, std::max<std::uint64_t>(threads, kReadBatchBytes / fidBytes));
  std::vector<unsigned char> buffer(static_cast<std::size_t>(fidBytes) * batch);
  std::vector<std::unique_ptr<TFID>> made(batch);
  std::vector<std::exception_ptr> failures(batch);
  const float dw = set.dw();
  for (std::uint32_t i = 0; i < n;) {
    if (progress) progress->setPosition(i);
    // Asked once per batch; the FIDs of earlier batches stay in the set.
    if (progress && progress->stopRequested()) {
      progress->setVisible(false);
      return TFileStatus::failure(readingStopped(name, i, n, "the reading was cancelled"));
    }
    std::string why;
    std::uint32_t got = 0;
    for (; got < batch && i + got < n; ++got) {
      // A last FID without its full padding is asked for by its points only, since the full size
      // would run past the end and fail.
      const std::size_t take =
          lastWithoutPadding && i + got == n - 1 ? static_cast<std::size_t>(pointBytes) : static_cast<std::size_t>(fidBytes);
      if (!data.read(buffer.data() + static_cast<std::size_t>(fidBytes) * got, take, why)) break;
    }
    // Each item writes only to its own slots of made and failures, so the threads need no lock
    // there. An exception waits in its slot and is thrown again below, in FID order.
    forEachItem(got, threads, [&](std::uint32_t k, std::uint32_t) {
      try {
        auto fid = std::make_unique<TFID>(al);
        fid->SetDW(dw);
        fid->domain = domain;
        decodePoints(*fid, buffer.data() + static_cast<std::size_t>(fidBytes) * k, al, word);
        made[k] = std::move(fid);
      } catch (...) {
        failures[k] = std::current_exception();
      }
    });
    // Adding on the calling thread in index order keeps the set in file order, whichever thread
    // finished first.
    for (std::uint32_t k = 0; k < got; ++k) {
      // Out of memory: the FIDs before stay and the caller hears of it, as
      // from the plain loop.
      if (failures[k]) {
        if (progress) progress->setVisible(false);
        std::exception_ptr failure = failures[k];
        failures[k] = nullptr;
        std::rethrow_exception(failure);
      }
      set.add(std::move(made[k]));
    }
    i += got;
    // The final batch may also be short, so got alone does not show an error; a failed read leaves
    // i below n as well. The FIDs read before it are already in the set.
    if (i < n && got < batch) {
      if (progress) progress->setVisible(false);
      return TFileStatus::failure(readingStopped(name, i, n, why));
    }
  }
  if (progress) progress->setVisible(false);
  TFileStatus status;
  // When the last FID was counted without its padding, its points are taken off the rest: 24384
  // bytes in the example above leave 8000 - 8000 = 0 and no warning.
  const std::uint64_t rest = lastWithoutPadding ? size % fidBytes - pointBytes : size % fidBytes;
  if (rest != 0) {
    status.warning = incompleteFIDWarning(name, rest);
  }
  return status;
}

}  // namespace mirvale::dataFileIo
