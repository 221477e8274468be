#pragma once

// ZORVAN_X86_SIMD is set where the compiler can build the x86 vector kernels; whether the
// processor may run them is asked at run time with CpuHas.
#if defined(__GNUC__) && (defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__)))
#define ZORVAN_X86_SIMD 1
#include <immintrin.h>
#endif

namespace zorvan {

// Avx512Vbmi: AVX-512 with its byte permutations (F, BW and VBMI).
enum class CpuFeature { Sse2, Ssse3, Avx2, Avx512Vbmi };

// Whether this processor runs the instructions of a feature; false wherever the kernels for it
// are not built.
inline bool CpuHas(CpuFeature feature) {
#ifdef ZORVAN_X86_SIMD
  __builtin_cpu_init();
  switch (feature) {
    case CpuFeature::Sse2:
      return true;  // every processor this is built for has it
    case CpuFeature::Ssse3:
      return __builtin_cpu_supports("ssse3");
    case CpuFeature::Avx2:
      return __builtin_cpu_supports("avx2");
    case CpuFeature::Avx512Vbmi:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
  }
#endif
  (void)feature;
  return false;
}

}  // namespace zorvan
