#include "data/dataFileIo.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "common/textFile.h"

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
  if (fs::is_directory(path, ec)) {
    status = TFileStatus::failure(cannotRead(path, std::strerror(EISDIR)));
    return nullptr;
  }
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

std::uint32_t wordAt(const unsigned char* p, bool bigEndian) {
  if (bigEndian) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  }
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

float pointValue(const unsigned char* p, TPointWord word) {
  switch (word) {
    case TPointWord::float32LE: return std::bit_cast<float>(wordAt(p, false));
    case TPointWord::int32LE: return static_cast<float>(std::bit_cast<std::int32_t>(wordAt(p, false)));
    case TPointWord::int32BE: return static_cast<float>(std::bit_cast<std::int32_t>(wordAt(p, true)));
  }
  return 0;
}

}  // namespace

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
    for (float& v : values) v = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(v)));
  }
  out.write(values.data(), values.size() * sizeof(float));
}

TFileStatus appendPointPairFIDs(TFID_2D& set, const std::string& path, TPointWord word, TProgress* progress) {
  const std::uint32_t al = set.al();
  if (al == 0) return TFileStatus::failure(cannotRead(path, "the data set has no point count (al is 0)"));
  std::uintmax_t size = 0;
  TFileStatus status;
  TFileHandle f = openForReading(path, size, status);
  if (!f) return status;

  const std::uint64_t fidBytes = 8ull * al;
  const std::uint64_t count = size / fidBytes;
  if (count == 0) {
    return TFileStatus::failure(cannotRead(path, "it holds " + std::to_string(size) + " bytes, less than one FID of " +
                                                     std::to_string(al) + " points (" + std::to_string(fidBytes) +
                                                     " bytes)"));
  }
  if (count > std::numeric_limits<std::uint32_t>::max() - set.length_2D()) {
    return TFileStatus::failure(cannotRead(path, "it holds more FIDs than a data set can take"));
  }
  const auto n = static_cast<std::uint32_t>(count);
  if (progress) {
    progress->setMaximum(n);
    progress->setVisible(true);
  }
  // One FID's bytes at a time: never more than one FID beyond the points.
  std::vector<unsigned char> buffer(static_cast<std::size_t>(fidBytes));
  for (std::uint32_t i = 0; i < n; ++i) {
    if (progress) progress->setPosition(i);
    errno = 0;
    if (std::fread(buffer.data(), 1, buffer.size(), f.get()) != buffer.size()) {
      const int why = errno != 0 ? errno : EIO;
      if (progress) progress->setVisible(false);
      return TFileStatus::failure(cannotRead(path, "reading stopped after " + std::to_string(i) + " of " +
                                                       std::to_string(n) + " FIDs: " + std::strerror(why)));
    }
    set.add();
    TFID& fid = set.FID(set.length_2D() - 1);
    fid.SetDW(set.dw());
    const unsigned char* p = buffer.data();
    for (std::uint32_t k = 0; k < al; ++k, p += 8) {
      const float re = pointValue(p, word);
      const float im = pointValue(p + 4, word);
      fid.real.sig[k] = re;
      fid.imag.sig[k] = im;
      fid.abs.sig[k] = std::sqrt(static_cast<double>(re) * re + static_cast<double>(im) * im);
    }
  }
  if (progress) progress->setVisible(false);
  const std::uint64_t rest = size % fidBytes;
  if (rest != 0) {
    status.warning = "The file \"" + path + "\" ends with " + std::to_string(rest) +
                     " bytes of an incomplete FID; they were ignored.";
  }
  return status;
}

}  // namespace mirvale::dataFileIo
