// What the processor offers beyond the x86-64 baseline, asked once: the
// kernels of the transform, the point and product loops, the magnitude and
// the transfer decoding choose their widest instruction set from it.
#pragma once

namespace mirvale {

struct TProcessorFeatures {
  bool avx2 = false;
  bool fma = false;
  bool avx512f = false;
  // AVX-512 with byte/word, vector-length and doubleword/quadword forms.
  bool avx512bwvldq = false;
};

const TProcessorFeatures& processorFeatures();

}  // namespace mirvale
