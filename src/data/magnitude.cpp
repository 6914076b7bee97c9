// Chooses the magnitude kernel for this processor once, at the first call.
#include "data/magnitudeKernel.h"

#include "common/processorFeatures.h"

namespace mirvale::magnitudekernel {
namespace {

using TMagnitudeKernel = void (*)(const double*, const double*, double*, std::uint32_t);

TMagnitudeKernel widestKernel() {
#if defined(MIRVALE_MAGNITUDE_KERNELS)
  if (processorFeatures().avx512f) return magnitudeAvx512;
  if (processorFeatures().avx2) return magnitudeAvx2;
#endif
  return magnitudeGeneric;
}

}  // namespace

void magnitude(const double* re, const double* im, double* abs, std::uint32_t n) {
  static const TMagnitudeKernel chosen = widestKernel();
  chosen(re, im, abs, n);
}

}  // namespace mirvale::magnitudekernel
