// The kernels of processKernel.h as one instruction set builds them: one
// table per set, filled by processKernelImpl.h in the set's own file and
// chosen by processKernel.cpp.
#pragma once

#include "process/processKernel.h"

namespace mirvale::pointkernel {

struct TKernelSet {
  decltype(&pointkernel::weight) weight;
  decltype(&pointkernel::scale) scale;
  decltype(&pointkernel::rotate) rotate;
  decltype(&pointkernel::rotateAll) rotateAll;
  decltype(&pointkernel::transposeRows) transposeRows;
  decltype(&pointkernel::productPanel) productPanel;
  decltype(&pointkernel::columnProducts) columnProducts;
  decltype(&pointkernel::reduceRows) reduceRows;
  decltype(&pointkernel::applyReflections) applyReflections;
  decltype(&pointkernel::addScaledToFloat) addScaledToFloat;
};

// The baseline kernels (processKernelGeneric.cpp) and, on x86-64, the AVX2
// ones (processKernelAvx2.cpp) and the AVX-512 ones (processKernelAvx512.cpp).
extern const TKernelSet genericKernels;
extern const TKernelSet avx2Kernels;
extern const TKernelSet avx512Kernels;

}  // namespace mirvale::pointkernel
