// Helpers shared by the data-file readers and writers of this folder: file
// access with the file system's reason in every message, the 32-bit words of
// the binary files, and the one loop that turns a file of point pairs into
// FIDs. Not part of the library's interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/textFile.h"
#include "data/FIDUnit.h"

namespace mirvale::dataFileIo {

// "Cannot read the file "path": why" — the form of every reader's message.
std::string cannotRead(const std::string& path, const std::string& why);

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

// How the two 32-bit words of each point are stored.
enum class TPointWord { float32LE, int32LE, int32BE };

// Appends to `set` one FID per whole 8 x al bytes of the file at `path`,
// each of al points with DW = the set's dw, real and imaginary taken from
// the word pairs as 32-bit floats and the magnitude computed from those
// 32-bit values. Nothing is allocated before the file size shows that at
// least one FID is there; a file shorter than one FID adds nothing and
// fails; extra bytes after the last whole FID are ignored with a warning.
// A read error part way keeps the FIDs read before it.
TFileStatus appendPointPairFIDs(TFID_2D& set, const std::string& path, TPointWord word, TProgress* progress);

}  // namespace mirvale::dataFileIo
