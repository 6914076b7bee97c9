// Vnmr "procpar" with its binary "fid" file.
#include "dataPair.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // 16-bit integers are the narrowest traces: 4 bytes a point.
  return mirvale::fuzz::readPair(data, size, mirvale::vnmrFormat(), 4);
}
