/*
 * Asks the processor on the first call and keeps the answer in a static, so every caller reads one
 * constant record; on processors other than x86 each flag stays false.
 */
#include "common/processorFeatures.h"

namespace mirvale {

const TProcessorFeatures& processorFeatures() {
  static const TProcessorFeatures features = [] {
    TProcessorFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    f.avx2 = __builtin_cpu_supports("avx2") != 0;
    f.fma = __builtin_cpu_supports("fma") != 0;
    f.avx512f = __builtin_cpu_supports("avx512f") != 0;
    f.avx512bwvldq = f.avx512f && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                     __builtin_cpu_supports("avx512dq");
#endif
    return f;
  }();
  return features;
}

}  // namespace mirvale
