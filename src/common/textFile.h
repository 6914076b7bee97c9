// Reading and writing whole text files. Readers accept CR LF, LF and CR line
// ends; writers replace a file atomically (a temporary file beside it, then a
// rename), so a failed save never destroys the previous file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale {

// The lines of a file without their line ends, or nothing when the file
// cannot be read. A UTF-8 byte-order mark that editors put at the start of
// a file is no part of its first line.
std::optional<std::vector<std::string>> readTextLines(const std::string& path);

// The text without a leading UTF-8 byte-order mark (EF BB BF).
std::string_view withoutByteOrderMark(std::string_view text);

// The lines of a text, split at CR LF, LF or CR.
std::vector<std::string> splitLines(std::string_view text);

std::optional<std::string> readFileBytes(const std::string& path);

// Writes `bytes` to `path` through a temporary file in the same folder.
// On failure returns false with a message naming the file in `error`.
bool writeFileAtomic(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Writes a file piece by piece through a temporary file in the same folder,
// so that a large file never has to be held in memory whole: the file
// appears under its name only when commit succeeds, and a writer dropped
// before that removes the temporary file. After a failed write the writer
// ignores the rest, and commit reports the first failure.
class TAtomicFileWriter {
 public:
  explicit TAtomicFileWriter(std::string path);
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  void write(const void* data, std::size_t n);
  void write(std::string_view text) { write(text.data(), text.size()); }
  // Tells the file system how big the file will be, where it can take the
  // hint: the room is set aside at once, so that putting the file in place
  // of an older one need not wait for the data to be placed on the disk.
  void reserve(std::uint64_t bytes);
  // Closes the temporary file and renames it to the path; on failure
  // returns false with a message naming the file in `error`.
  bool commit(std::string* error = nullptr);

 private:
  void discard();

  std::string FPath;
  std::string FTemp;
  std::FILE* FFile = nullptr;
  // errno of the first failure, 0 while all is well.
  int FError = 0;
};

// Writes the lines, each followed by `lineEnd`.
bool writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                    std::string* error = nullptr, std::string_view lineEnd = "\r\n");

bool fileExists(const std::string& path);

// Directory part of a path with its trailing separator ("" for a bare name).
std::string directoryOf(const std::string& path);
// File name without its directory.
std::string fileNameOf(const std::string& path);
// `path` with its extension (from the last "." of the file name) replaced.
std::string replaceExtension(const std::string& path, const std::string& newExtension);
bool hasDirectory(const std::string& path);
// The path from the root: a relative one is taken from the current folder,
// and "." and ".." steps are dropped. Links are kept as named. An empty
// path stays empty.
std::string absolutePath(const std::string& path);

// `name` inside the directory `dir`: the exact name when it exists, else the
// one entry of `dir` whose name differs from it only in letter case (names
// typed into pulse programs reach us upper-cased). When neither exists the
// exact path is returned.
std::string resolveNameNoCase(const std::string& dir, const std::string& name);

}  // namespace mirvale
