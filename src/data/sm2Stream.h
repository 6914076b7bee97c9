// The ".sm2d" data file of the system's own pair read and written a batch of
// FIDs at a time, for work that takes every FID from one file to another
// without holding the whole set: the same points, checks and messages as
// TFID_2D::Readsm2dFile, and the same bytes as the data-set writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/textFile.h"
#include "data/FIDUnit.h"

namespace mirvale {

class TSm2dReader {
 public:
  TSm2dReader();
  ~TSm2dReader();
  TSm2dReader(const TSm2dReader&) = delete;
  TSm2dReader& operator=(const TSm2dReader&) = delete;

  // Opens the ".sm2d" of `fn` (either name of the pair) for FIDs of `al`
  // points (al > 0); fails as Readsm2dFile does for a file that cannot be
  // opened or holds less than one FID.
  TFileStatus open(const std::string& fn, std::uint32_t al);
  // The whole FIDs in the file.
  std::uint32_t count() const { return FCount; }
  // Bytes of one FID in the file: two 32-bit floats a point.
  std::size_t fidBytes() const { return FFidBytes; }
  // What Readsm2dFile warns of: bytes of an incomplete FID after the last
  // whole one; empty when there are none.
  const std::string& warning() const { return FWarning; }
  // The bytes of the next `n` FIDs (n x fidBytes). A read that stops fails
  // with Readsm2dFile's message, which counts the whole FIDs read before.
  TFileStatus read(unsigned char* into, std::uint32_t n);

  // `fid` as Readsm2dFile makes each FID of a set with dw `dwUs` and domain
  // `domain`, from one FID's bytes: al points, magnitude computed, every
  // other field as a new FID has it. The FID's channels keep their memory,
  // so that a FID used again and again allocates nothing.
  static void decode(TFID& fid, const unsigned char* bytes, std::uint32_t al, float dwUs, TDomain domain);

 private:
  struct TFile;
  std::unique_ptr<TFile> FFile;
  std::string FPath;
  std::uint32_t FAl = 0;
  std::size_t FFidBytes = 0;
  std::uint32_t FCount = 0;
  std::uint32_t FRead = 0;
  std::string FWarning;
};

class TSm2dWriter {
 public:
  // Writes the ".sm2d" of `fn`, replacing it only at commit; `count` FIDs
  // of `al` points are to come.
  TSm2dWriter(const std::string& fn, std::uint32_t al, std::uint32_t count);

  // The 2 x al floats of `fid` in a data file of al points a FID: real and
  // imaginary part of each point, zeros past the end of a shorter FID.
  static void encode(const TFID& fid, std::uint32_t al, float* to);
  // Appends the floats, little-endian (they may be byte-swapped in place).
  void write(std::vector<float>& floats);
  // How many of the values written so far are infinite: values beyond the
  // range of a 32-bit float are written as INF.
  std::uint64_t infiniteValues() const { return FInfinite; }
  // Puts the file in place; on failure the message names it.
  TFileStatus commit();

 private:
  TAtomicFileWriter FOut;
  std::uint64_t FInfinite = 0;
};

}  // namespace mirvale
