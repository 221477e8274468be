#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kdx/kdx_writer.h"

namespace zorvan {

// The kernels ReduceRgb chooses among at run time; exposed so that a test can hold every kernel
// this machine can run to the per-pixel rule, not only the one that happens to be chosen.
enum class ReduceKernel { Portable, Sse2, Ssse3, Avx2 };

std::vector<ReduceKernel> AvailableReduceKernels();
ReduceKernel ChosenReduceKernel();
void ReduceRgbWith(ReduceKernel kernel, const uint8_t* rgb, size_t pixels, uint8_t* out,
                   const ColourOffsets& offsets);

}  // namespace zorvan
