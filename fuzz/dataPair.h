// The data-file targets: a parameter file and a data file, zero-ended in
// this order, read into a fresh set as the window reads a pair. Besides not
// failing, a read that succeeds holds no more points than the data bytes
// can carry (each point takes at least `minBytesPerPoint` of them).
#pragma once

#include <memory>

#include "data/FIDUnit.h"
#include "data/dataFormats.h"
#include "fuzzInput.h"

namespace mirvale::fuzz {

// The readers are the format's, from the table every reader of the program
// goes through.
inline int readPair(const std::uint8_t* data, std::size_t size, const TDataFormat& format,
                    std::size_t minBytesPerPoint) {
  // Real data sets of the seeds are up to a megabyte; the point here is the
  // headers and the sizes they claim, not the bulk.
  if (size > 4 * 1024 * 1024) return 0;
  const auto parts = splitInput(data, size, 2);
  auto set = std::make_unique<TFID_2D>(0, 0);
  TFileStatus status = format.readParameterBytes(*set, parts[0], "fuzz.par");
  if (!status) return 0;
  status = format.readDataBytes(*set, parts[1], "fuzz.data", nullptr);
  if (!status) return 0;
  const std::uint64_t points = std::uint64_t{set->length_2D()} * set->al();
  check(points * minBytesPerPoint <= parts[1].size(), "more points than the data file holds");
  for (std::uint32_t k = 0; k < set->length_2D(); ++k)
    check(set->FID(k).AL() == set->al(), "a FID of another length than the set's");
  return 0;
}

}  // namespace mirvale::fuzz
