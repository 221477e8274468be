#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kdx/kdx_format.h"

namespace zorvan {

// Colour offsets as one reduction applies them; all zero when offsets are off.
struct ColourOffsets {
  int32_t red = 0, green = 0, blue = 0;
};

// The colour reduction kernel: `pixels` red-green-blue pixels of `rgb` become KdxColours in out.
void ReduceRgb(const uint8_t* rgb, size_t pixels, uint8_t* out, const ColourOffsets& offsets);
// A frame whose every pixel is a colour of a palette: width x height indices and the palette's
// 256 red-green-blue entries.
struct IndexedPixels {
  const uint8_t* indices = nullptr;
  const uint8_t* palette = nullptr;
};

// The reduction of palette indices through a table of the 256 colours' KdxColours: each of n
// indices becomes its table entry.
using ColourTable = std::array<uint8_t, 256>;
void LookUpColours(const ColourTable& table, const uint8_t* indices, size_t n, uint8_t* out);

// The same rule, one pixel at a time: the reference the fast kernel must match.
KdxColour ReducePixelReference(uint8_t r, uint8_t g, uint8_t b, const ColourOffsets& offsets);

// The kernels ReduceRgb chooses among at run time; exposed so that a test can hold every kernel
// this machine can run to the per-pixel rule, not only the one that happens to be chosen.
enum class ReduceKernel { Portable, Sse2, Ssse3, Avx2, Avx512Vbmi };

std::vector<ReduceKernel> AvailableReduceKernels();
ReduceKernel ChosenReduceKernel();
void ReduceRgbWith(ReduceKernel kernel, const uint8_t* rgb, size_t pixels, uint8_t* out,
                   const ColourOffsets& offsets);
// The table lookup with a given kernel; only AVX-512 VBMI has one of its own, the others look up
// as the portable kernel does.
void LookUpColoursWith(ReduceKernel kernel, const ColourTable& table, const uint8_t* indices,
                       size_t n, uint8_t* out);

}  // namespace zorvan
