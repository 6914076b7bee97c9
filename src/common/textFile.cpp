/*
 * Reads files whole and splits them into lines, replaces files through a temporary one that is
 * renamed over the target, and takes paths apart as text. The one-call write and the piecewise
 * writer follow the same order: find the real target behind links, open a temporary file beside
 * it, copy the old permissions, write, close, rename. An error before the rename leaves the old
 * content in place. The piecewise writer keeps its first error in FError, which later calls test,
 * so a caller need only look at what commit returns.
 */
#include "common/textFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <utility>

#include "common/folderSave.h"
#include "common/numberText.h"

namespace fs = std::filesystem;

namespace mirvale {

std::optional<std::string> readFileBytes(const std::string& path) {
  std::error_code ec;
  // Linux lets a folder be opened for reading, so anything but a regular file is turned away
  // first.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  // An empty file sets the fail bit of ss, not of in, so it yields an empty string and not
  // nothing.
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      // Skips the LF of a pair, which would otherwise count as a second line end: "a\r\n\r\nb"
      // gives "a", "", "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    current.push_back(c);
  }
  // A line end at the very end adds no empty line: "a" and "a\n" both give one line, and an empty
  // text gives none.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::optional<std::vector<std::string>> readTextLines(const std::string& path) {
  auto bytes = readFileBytes(path);
  if (!bytes) return std::nullopt;
  return splitLines(withoutByteOrderMark(*bytes));
}

std::string_view withoutByteOrderMark(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

namespace {

// The file a replacement goes to: through symbolic links to their target,
// so that a linked file (nmr.ini kept elsewhere) is updated where it lives
// and the link stays a link.
std::string replacedFile(const std::string& path) {
  fs::path p(path);
  std::error_code ec;
  // The bound ends the walk when links lead in a circle.
  for (int depth = 0; depth < 40 && fs::is_symlink(p, ec); ++depth) {
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    // A relative target counts from the link's own folder: /a/x pointing to ../b/y becomes
    // /a/../b/y.
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p.string();
}

// A replaced file keeps the permissions of the one it replaces (a private
// 0600 file stays private).
void keepMode(std::FILE* f, const std::string& replaced) {
  struct stat old {};
  // For a new file stat fails and the mode given at creation stays. The mask drops the file type
  // bits of st_mode.
  if (::stat(replaced.c_str(), &old) == 0) (void)::fchmod(fileno(f), old.st_mode & 07777);
}

}  // namespace

bool writeFileAtomic(const std::string& pathGiven, std::string_view bytes, std::string* error) {
  const std::string path = replacedFile(pathGiven);
  std::random_device rd;
  // In the target's folder, since a rename cannot cross file systems.
  std::string tmp = path + kTemporaryMark + std::to_string(rd() % 1000000);
  auto fail = [&](const std::string& why) {
    std::error_code ec;
    fs::remove(tmp, ec);
    if (error) *error = "Cannot write the file \"" + path + "\": " + why;
    return false;
  };
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return fail(std::strerror(errno));
  keepMode(f, path);
  size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  bool ok = written == bytes.size();
  // Saved before fflush and fclose can change errno. Both still run after a short write, so the
  // stream is closed before fail removes the temporary file.
  int savedErrno = errno;
  if (std::fflush(f) != 0) ok = false, savedErrno = errno;
  if (std::fclose(f) != 0) ok = false, savedErrno = errno;
  if (!ok) return fail(std::strerror(savedErrno));
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return fail(ec.message());
  return true;
}

TAtomicFileWriter::TAtomicFileWriter(std::string path) : FPath(replacedFile(path)) {
  std::random_device rd;
  FTemp = FPath + ".tmp" + std::to_string(rd() % 1000000);
  errno = 0;
  FFile = std::fopen(FTemp.c_str(), "wb");
  // FError must not stay 0 without an open file: it is what keeps write and commit from using a
  // null FFile. EIO serves when errno tells nothing.
  if (!FFile) FError = errno != 0 ? errno : EIO;
  if (FFile) keepMode(FFile, FPath);
}

TAtomicFileWriter::~TAtomicFileWriter() { discard(); }

// Can be called again without effect, as the destructor does after commit: FFile and FTemp are
// cleared once dealt with.
void TAtomicFileWriter::discard() {
  if (FFile) std::fclose(FFile);
  FFile = nullptr;
  if (!FTemp.empty()) {
    std::error_code ec;
    fs::remove(FTemp, ec);
    FTemp.clear();
  }
}

void TAtomicFileWriter::write(const void* data, std::size_t n) {
  if (FError != 0 || n == 0) return;
  errno = 0;
  if (std::fwrite(data, 1, n, FFile) != n) FError = errno != 0 ? errno : EIO;
}

void TAtomicFileWriter::reserve(std::uint64_t bytes) {
  if (FError != 0 || !FFile || bytes == 0) return;
#ifdef __linux__
  // Without emulation: where the file system cannot set room aside, the
  // file is simply written as it comes. The size stays that of what is
  // written.
  (void)fallocate(fileno(FFile), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
#endif
}

bool TAtomicFileWriter::commit(std::string* error) {
  auto fail = [&](const std::string& why) {
    discard();
    if (error) *error = "Cannot write the file \"" + FPath + "\": " + why;
    return false;
  };
  if (FError == 0 && std::fflush(FFile) != 0) FError = errno != 0 ? errno : EIO;
  // Closes even after an earlier failure, but keeps that first error. Closing comes before the
  // rename because it can still report a failed write.
  if (FFile) {
    const int closed = std::fclose(FFile);
    FFile = nullptr;
    if (FError == 0 && closed != 0) FError = errno != 0 ? errno : EIO;
  }
  if (FError != 0) return fail(std::strerror(FError));
  std::error_code ec;
  fs::rename(FTemp, FPath, ec);
  if (ec) return fail(ec.message());
  // The temporary name is gone now, so the destructor has nothing to remove.
  FTemp.clear();
  return true;
}

bool writeTextLines(const std::string& path, const std::vector<std::string>& lines,
                    std::string* error, std::string_view lineEnd) {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += lineEnd;
  }
  return writeFileAtomic(path, text, error);
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string directoryOf(const std::string& path) {
  auto p = path.find_last_of('/');
  if (p == std::string::npos) return "";
  // Keeps the slash, so that directoryOf and fileNameOf joined give the path back: "a/b" splits
  // into "a/" and "b".
  return path.substr(0, p + 1);
}

std::string absolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return full.lexically_normal().string();
}

std::string fileNameOf(const std::string& path) {
  auto p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

bool hasDirectory(const std::string& path) { return path.find('/') != std::string::npos; }

std::string replaceExtension(const std::string& path, const std::string& newExtension) {
  std::string dir = directoryOf(path);
  std::string name = fileNameOf(path);
  auto dot = name.find_last_of('.');
  // A dot in first place starts a hidden name, not an extension: with ".bak", "a.b.txt" becomes
  // "a.b.bak" and ".nmr" becomes ".nmr.bak".
  if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return dir + name + newExtension;
}

std::string resolveNameNoCase(const std::string& dir, const std::string& name) {
  // Joined as plain text, so a dir that is not empty must end in "/".
  std::string exact = dir + name;
  if (fileExists(exact)) return exact;
  std::error_code ec;
  fs::path folder = dir.empty() ? fs::path(".") : fs::path(dir);
  std::string match;
  int matches = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (equalsNoCase(entry, name) && it->is_regular_file(ec)) {
      // Several candidates that differ only in case: prefer none of them
      // over a guess.
      match = entry;
      ++matches;
    }
  }
  // Two entries such as "Ab" and "aB" for "AB" count 2, so the exact path is returned although no
  // such file was found.
  if (matches == 1) return dir + match;
  return exact;
}

}  // namespace mirvale
