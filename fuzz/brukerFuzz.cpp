// Bruker Avance "acqus" with its "ser" or "fid" file.
#include "dataPair.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return mirvale::fuzz::readPair(data, size, mirvale::avanceFormat(), 8);
}
