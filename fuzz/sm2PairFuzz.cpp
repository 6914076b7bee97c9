// The system's own data pair: ".sm2p" parameters and ".sm2d" data.
#include "dataPair.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return mirvale::fuzz::readPair(data, size, mirvale::sm2PairFormat(), 8);
}
