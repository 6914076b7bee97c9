// The operations that combine the set point by point with a stored file
// pair: add or subtract a weighted reference, multiply or divide by it as
// complex numbers, or join its points to the end of each FID.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <utility>

#include "common/numberText.h"
#include "common/textFile.h"
#include "data/dataSetFiles.h"
#include "process/memoryBudget.h"
#include "process/operationTable.h"
#include "process/process.h"

namespace mirvale {
namespace {

std::string lowerNoSpaces(const std::string& line) {
  std::string out;
  for (char c : trimBlanks(line)) {
    if (c == ' ') continue;
    out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

void recomputeAbs(TFID& f, std::uint32_t first, std::uint32_t end) {
  for (std::uint32_t k = first; k < end; ++k) {
    f.abs.sig[k] = std::sqrt(f.real.sig[k] * f.real.sig[k] + f.imag.sig[k] * f.imag.sig[k]);
  }
}

}  // namespace

void TFileOperation::setFilePair(const std::string& fn) {
  const TSm2PairFiles pair = sm2PairOf(fn);
  FParFilename = pair.parameterFile;
  FDatFilename = pair.dataFile;
}

std::int32_t TFileOperation::Process(TFID_2D& FID2D) {
  error = false;
  errorMessage.clear();
  const TOperationDescription& d = operationDescription(Mode());
  const std::string& name = d.messageName;
  for (const std::string* fn : {&FParFilename, &FDatFilename}) {
    if (!fileExists(*fn)) return fail(name + ": File " + *fn + " does not exist.");
  }
  const auto lines = readTextLines(FParFilename);
  if (!lines) return fail(name + ": Cannot read the file " + FParFilename + ".");
  // Only the point count of the file matters here: dw and sf1 of the other
  // file are not compared.
  bool found = false;
  std::int64_t points = 0;
  for (const std::string& line : *lines) {
    const std::string key = lowerNoSpaces(line);
    if (key.rfind("point=", 0) != 0) continue;
    const auto n = parseInteger(key.substr(6));
    if (!n || *n < 1 || *n > std::numeric_limits<std::uint32_t>::max()) {
      return fail(name + ": Entry \"point\" in " + FParFilename + " is not a valid number of points.");
    }
    points = *n;
    found = true;
    break;
  }
  if (!found) return fail(name + ": Entry \"point\" could not be found in " + FParFilename + ".");
  if (d.checksPointCount && points != FID2D.al()) {
    return fail(name + ": Cannot " + d.verb + " data with different data lengths.");
  }
  // The data file holds one FID per 8 bytes a point; a file shorter than
  // one FID holds none, which is a different number of FIDs, not a file
  // that cannot be read.
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(FDatFilename, ec);
  if (!ec && bytes / (8u * static_cast<std::uintmax_t>(points)) != FID2D.length_2D()) {
    return fail(name + ": Cannot " + d.verb + " data with different 2D-data lengths.");
  }
  TFID_2D other(1, static_cast<std::uint32_t>(points));
  if (auto status = other.Readsm2dFile(FDatFilename); !status) return fail(name + ": " + status.message);
  if (other.length_2D() != FID2D.length_2D()) {
    return fail(name + ": Cannot " + d.verb + " data with different 2D-data lengths.");
  }
  return combine(FID2D, other);
}

namespace {

// re += w re', im += w im', point by point.
void addWeighted(TFID_2D& FID2D, const TFID_2D& other, double w) {
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) {
    TFID& f = FID2D.FID(j);
    const TFID& g = other.FID(j);
    for (std::uint32_t i = 0; i < f.AL(); ++i) {
      f.real.sig[i] += w * g.real.sig[i];
      f.imag.sig[i] += w * g.imag.sig[i];
    }
    f.updateAbs();
  }
}

// Every point a + ib of the set with the point c + id of the file at the
// same place, all taken as the 32-bit values the files hold, as is the
// file point's magnitude m: `op` gives the new point.
struct TFloatOperands {
  double a, b, c, d, m;
};

template <typename TOp>
void combineAsFloats(TFID_2D& FID2D, const TFID_2D& other, TOp op) {
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) {
    TFID& f = FID2D.FID(j);
    const TFID& g = other.FID(j);
    for (std::uint32_t i = 0; i < f.AL(); ++i) {
      const TFloatOperands x{static_cast<float>(f.real.sig[i]), static_cast<float>(f.imag.sig[i]),
                             static_cast<float>(g.real.sig[i]), static_cast<float>(g.imag.sig[i]),
                             static_cast<float>(g.abs.sig[i])};
      const auto [re, im] = op(x);
      f.real.sig[i] = re;
      f.imag.sig[i] = im;
    }
    f.updateAbs();
  }
}

}  // namespace

// ---------------------------------------------------------------- the kinds

template <>
std::int32_t TFIDAddFID::combine(TFID_2D& FID2D, const TFID_2D& other) {
  addWeighted(FID2D, other, weight());
  return 0;
}

template <>
std::int32_t TFIDSubtractFID::combine(TFID_2D& FID2D, const TFID_2D& other) {
  // re - w re' is re + (-w) re' to the bit.
  addWeighted(FID2D, other, -static_cast<double>(weight()));
  return 0;
}

template <>
std::int32_t TFIDMultiplyFID::combine(TFID_2D& FID2D, const TFID_2D& other) {
  combineAsFloats(FID2D, other, [](const TFloatOperands& x) {
    return std::pair{x.a * x.c - x.b * x.d, x.b * x.c + x.a * x.d};
  });
  return 0;
}

template <>
std::int32_t TFIDDivideFID::combine(TFID_2D& FID2D, const TFID_2D& other) {
  // Every divisor is checked before the first point changes.
  for (std::uint32_t j = 0; j < other.length_2D(); ++j) {
    const TFID& g = other.FID(j);
    for (std::uint32_t i = 0; i < g.AL(); ++i) {
      if (g.abs.sig[i] == 0) return fail("DivideFID: Cannot divide by zero. (" + std::to_string(i) + "th point)");
    }
  }
  combineAsFloats(FID2D, other, [](const TFloatOperands& x) {
    return std::pair{(x.a * x.c + x.b * x.d) / (x.m * x.m), (x.b * x.c - x.a * x.d) / (x.m * x.m)};
  });
  return 0;
}

template <>
std::int32_t TFIDJoinFID::combine(TFID_2D& FID2D, const TFID_2D& other) {
  const std::uint32_t old = FID2D.al();
  const std::uint32_t n = other.al();
  const double w = weight();
  if (static_cast<std::uint64_t>(old) + n > std::numeric_limits<std::uint32_t>::max()) {
    return fail("JoinFID: Too many points.");
  }
  if (auto why = operationMemoryRefusal(caption(), FID2D, 0, FID2D.length_2D(), double(old) + n); !why.empty())
    return fail(why);
  FID2D.Setal(old + n);
  for (std::uint32_t j = 0; j < FID2D.length_2D(); ++j) {
    TFID& f = FID2D.FID(j);
    const TFID& g = other.FID(j);
    for (std::uint32_t i = 0; i < n; ++i) {
      f.real.sig[old + i] = w * g.real.sig[i];
      f.imag.sig[old + i] = w * g.imag.sig[i];
    }
    recomputeAbs(f, old, old + n);
  }
  return 0;
}


}  // namespace mirvale
