/*
 * Streams FIDs between memory and a file of interleaved 32-bit floats. To read, open derives the
 * FID count from the file size, read hands out raw bytes in file order, and decode turns one FID's
 * bytes into a TFID. To write, encode fills a float buffer, write appends it and commit finishes
 * the file. decode and encode use no reader or writer state.
 */
#include "data/sm2Stream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "data/dataFileIo.h"
#include "data/dataSetFiles.h"

namespace mirvale {

using namespace dataFileIo;

struct TSm2dReader::TFile {
  TByteReader data;
};

TSm2dReader::TSm2dReader() = default;
TSm2dReader::~TSm2dReader() = default;

TFileStatus TSm2dReader::open(const std::string& fn, std::uint32_t al) {
  FPath = sm2PairOf(fn).dataFile;
  FAl = al;
  FFidBytes = 2 * sizeof(float) * static_cast<std::size_t>(al);
  FCount = 0;
  FRead = 0;
  FWarning.clear();
  FFile = std::make_unique<TFile>();
  if (auto s = TByteReader::open(FPath, FFile->data); !s) return s;
  // Must come before the division below, because al 0 makes FFidBytes 0.
  if (al == 0) return TFileStatus::failure(cannotRead(FPath, "the data set has no point count (al is 0)"));
  const std::uint64_t size = FFile->data.size();
  const std::uint64_t count = size / FFidBytes;
  if (count == 0) return TFileStatus::failure(lessThanOneFID(FPath, size, al, FFidBytes));
  if (count > std::numeric_limits<std::uint32_t>::max()) return TFileStatus::failure(tooManyFIDs(FPath));
  FCount = static_cast<std::uint32_t>(count);
  // With al 1024 a FID takes 8192 bytes, so 20000 bytes give 2 FIDs and a rest of 3616, which only
  // warns.
  if (const std::uint64_t rest = size % FFidBytes; rest != 0) FWarning = incompleteFIDWarning(FPath, rest);
  return TFileStatus::success();
}

TFileStatus TSm2dReader::read(unsigned char* into, std::uint32_t n) {
  // FID by FID, so that a read that stops says how many whole FIDs came.
  for (std::uint32_t k = 0; k < n; ++k) {
    std::string why;
    if (!FFile || FRead >= FCount) why = "it has no more FIDs";
    if (why.empty() && FFile->data.read(into + FFidBytes * k, FFidBytes, why)) {
      // Counts whole FIDs across calls, so the next batch continues here.
      ++FRead;
      continue;
    }
    return TFileStatus::failure(readingStopped(FPath, FRead, FCount, why));
  }
  return TFileStatus::success();
}

void TSm2dReader::decode(TFID& fid, const unsigned char* bytes, std::uint32_t al, float dwUs, TDomain domain) {
  // Set aside first, because assigning TFID(0) replaces the channels along with the other fields.
  THalfFID real = std::move(fid.real);
  THalfFID imag = std::move(fid.imag);
  THalfFID abs = std::move(fid.abs);
  fid = TFID(0);
  fid.real = std::move(real);
  fid.imag = std::move(imag);
  fid.abs = std::move(abs);
  fid.SetAL(al);
  fid.SetDW(dwUs);
  fid.domain = domain;
  decodePoints(fid, bytes, al, TPointWord::float32LE);
}

TSm2dWriter::TSm2dWriter(const std::string& fn, std::uint32_t al, std::uint32_t count)
    : FOut(replaceExtension(fn, ".sm2d")) {
  // Widened before multiplying: 65536 FIDs of 65536 points would wrap to 0 in 32 bits.
  FOut.reserve(static_cast<std::uint64_t>(count) * al * 2 * sizeof(float));
}

void TSm2dWriter::encode(const TFID& fid, std::uint32_t al, float* to) {
  const std::uint32_t have = std::min(al, fid.AL());
  const double* re = fid.real.sig.data();
  const double* im = fid.imag.sig.data();
  for (std::uint32_t k = 0; k < have; ++k) {
    to[2 * static_cast<std::size_t>(k)] = static_cast<float>(re[k]);
    to[2 * static_cast<std::size_t>(k) + 1] = static_cast<float>(im[k]);
  }
  // With al 4 and a FID of 3 points, floats 6 and 7 become zero; a longer FID is cut at al.
  std::fill(to + 2 * static_cast<std::size_t>(have), to + 2 * static_cast<std::size_t>(al), 0.0f);
}

void TSm2dWriter::write(std::vector<float>& floats) {
  // Counted before writeFloatsLE, which may swap the bytes in place.
  for (float f : floats) FInfinite += std::isinf(f) ? 1 : 0;
  writeFloatsLE(FOut, floats);
}

TFileStatus TSm2dWriter::commit() {
  std::string error;
  if (!FOut.commit(&error)) return TFileStatus::failure(error);
  return TFileStatus::success();
}

}  // namespace mirvale
