/*
 * Keeps the table of formats in the order in which paths are tried, and finds entries by id,
 * falling back on the first.
 */
#include "data/dataFormats.h"

namespace mirvale {

const std::vector<const TDataFormat*>& dataFormats() {
  static const std::vector<const TDataFormat*> formats = {
      &sm2PairFormat(),
      &avanceFormat(),
      &vnmrFormat(),
  };
  return formats;
}

const TDataFormat& dataFormat(TDataSetFormat id) {
  for (const TDataFormat* f : dataFormats())
    if (f->id == id) return *f;
  return *dataFormats().front();
}

}  // namespace mirvale
