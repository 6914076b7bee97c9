// Helpers shared by the data-file readers and writers of this folder: file
// access with the file system's reason in every message, the 32-bit words of
// the binary files, and the one loop that turns a file of point pairs into
// FIDs. Not part of the library's interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/textFile.h"
#include "data/FIDUnit.h"

namespace mirvale::dataFileIo {

// "Cannot read the file "path": why" — the form of every reader's message.
std::string cannotRead(const std::string& path, const std::string& why);
// "Cannot read the data set "path": why" — a set that cannot be found.
TFileStatus dataSetNotFound(const std::string& path, const std::string& why);
// Whether a regular file is there; a folder is none.
bool isFile(const std::string& path);
// The extension of the file name in upper case (".SM2P"), or empty.
std::string upperExtensionOf(const std::string& path);

// The whole file, or a failure that names it and says why it cannot be read.
TFileStatus readWholeFile(const std::string& path, std::string& bytes);
// The lines of a text file (CR LF, LF or CR ends), as readWholeFile.
TFileStatus readLines(const std::string& path, std::vector<std::string>& lines);

// Writes the lines, each ended by CR LF, replacing the file atomically.
TFileStatus writeLines(const std::string& path, const std::vector<std::string>& lines);
TFileStatus writeBytes(const std::string& path, std::string_view bytes);

// ASCII lower case; bytes above 127 pass unchanged (8-bit text).
std::string toLowerAscii(std::string_view s);
// s without any space character.
std::string withoutSpaces(std::string_view s);
bool startsWith(std::string_view s, std::string_view prefix);

// The values as 32-bit IEEE floats, little-endian, in one write.
void writeFloatsLE(TAtomicFileWriter& out, std::vector<float>& values);

// The bytes of a binary data file, from an open file or from memory, read
// front to back. A file is read a piece at a time, so that a large data
// file never sits in memory twice.
class TByteReader {
 public:
  // Reads `bytes`, which must outlive the reader.
  explicit TByteReader(std::string_view bytes) : FBytes(bytes), FSize(bytes.size()) {}
  // Opens `path`; a folder or a missing file fails with the file system's
  // reason.
  static TFileStatus open(const std::string& path, TByteReader& reader);
  TByteReader() = default;

  std::uint64_t size() const { return FSize; }
  std::uint64_t remaining() const { return FSize - FPosition; }
  // The next n bytes; false with the reason in `why` when they cannot all
  // be read.
  bool read(unsigned char* into, std::size_t n, std::string& why);

 private:
  struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, TFileCloser> FFile;
  std::string_view FBytes;
  std::uint64_t FSize = 0;
  std::uint64_t FPosition = 0;
};

// How the two words of each point are stored. Integers become 32-bit
// floats, as the receiver's own words do; 64-bit floats keep their value.
enum class TPointWord { float32LE, int32LE, int32BE, float64LE, float64BE, int16BE, float32BE };

// Bytes of one word (one of the two of a point).
std::size_t wordSize(TPointWord word);

// Fills real, imaginary and magnitude of `fid`'s first `points` points from
// `points` word pairs at `bytes`. The magnitude is computed from the stored
// values.
void decodePoints(TFID& fid, const unsigned char* bytes, std::uint32_t points, TPointWord word);

// Appends to `set` one FID per whole al word pairs of the data, each of al
// points with DW = the set's dw and the given domain. `storedFidBytes`,
// when not 0, is the room each FID takes in the data (at least its points;
// the bytes after the points are skipped), for formats that pad their FIDs;
// a last FID whose points are whole counts even when its padding is cut off.
// Nothing is allocated before the size shows that at least one FID is
// there; data shorter than one FID add nothing and fail; extra bytes after
// the last whole FID are ignored with a warning. A read error part way
// keeps the FIDs read before it. `name` is the file the messages name.
// The messages of appendPointPairFIDs, for the readers that go FID by FID
// without a set: data shorter than one FID, more FIDs than a set takes, a
// read that stops after `read` of `count` FIDs, and the bytes of an
// incomplete FID after the last whole one.
std::string lessThanOneFID(const std::string& name, std::uint64_t size, std::uint32_t al, std::uint64_t fidBytes);
std::string tooManyFIDs(const std::string& name);
std::string readingStopped(const std::string& name, std::uint32_t read, std::uint32_t count, const std::string& why);
std::string incompleteFIDWarning(const std::string& name, std::uint64_t rest);
// Why `fids` FIDs of `al` points read from `name` would not fit the memory
// budget; empty when they do. Checked before anything is allocated.
std::string setMemoryRefusal(const std::string& name, std::uint64_t fids, std::uint32_t al);

TFileStatus appendPointPairFIDs(TFID_2D& set, const std::string& name, TByteReader& data, TPointWord word,
                                TDomain domain, TProgress* progress, std::uint64_t storedFidBytes = 0);

}  // namespace mirvale::dataFileIo
