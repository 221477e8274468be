#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kdx/dither_mask.h"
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
// The table lookup with a given kernel; AVX2 and AVX-512 VBMI have one of their own, the others
// look up as the portable kernel does.
void LookUpColoursWith(ReduceKernel kernel, const ColourTable& table, const uint8_t* indices,
                       size_t n, uint8_t* out);

// Ordered dithering, for true-colour sources whose gradients the top two bits would band. Per
// channel, the value (after the offsets) lies between two palette levels (0, 85, 170, 255); in
// linear light it lies a fraction f of the way from the lower to the upper one, and the upper one
// is taken where the pixel's threshold in the blue-noise mask is below f. The mask repeats across
// the source frame from its top-left pixel, so a pixel's colour depends only on its value and its
// place: what does not change in the source does not change in the library. The strength (1-100
// percent) narrows the thresholds' spread around one half, towards rounding to the nearer level
// in linear light. A channel that is a palette level before the offsets keeps that level, so
// pictures in the palette's colours pass unchanged whatever the offsets are; one within four
// steps of a level (after them) takes that level.
inline constexpr int32_t kDitherStrengthMax = 100;

// The mask turned into channel values for one strength: made when the strength changes, read at
// every pixel.
class DitherThresholds {
 public:
  // A row goes on past the mask's side with its first columns again, so that a vector kernel
  // reads 32 consecutive thresholds from any column.
  static constexpr size_t kRowBytes = kDitherMaskSide + 32;

  explicit DitherThresholds(int32_t strength);  // held within 1-100
  int32_t Strength() const { return strength_; }
  // Level k+1 (k = 0, 1, 2) is taken for a channel value at or above the threshold; row y of the
  // mask, from column 0.
  const uint8_t* Row(unsigned k, size_t y) const {
    return thresholds_.data() + (k * kDitherMaskSide + y % kDitherMaskSide) * kRowBytes;
  }

 private:
  int32_t strength_;
  alignas(32) std::array<uint8_t, 3 * kDitherMaskSide * kRowBytes> thresholds_;
};

// Dithers `pixels` red-green-blue pixels of one source row, the first at column x of row y of the
// source frame, into KdxColours.
void DitherRgb(const DitherThresholds& dither, const uint8_t* rgb, size_t pixels, uint8_t* out,
               const ColourOffsets& offsets, size_t x, size_t y);
// The same for palette indices of one row (palette: 256 red-green-blue entries).
void DitherIndices(const DitherThresholds& dither, const uint8_t* palette, const uint8_t* indices,
                   size_t pixels, uint8_t* out, const ColourOffsets& offsets, size_t x, size_t y);
// The dithering of one pixel worked out from its definition: the reference the kernels match.
KdxColour DitherPixelReference(uint8_t r, uint8_t g, uint8_t b, const ColourOffsets& offsets,
                               int32_t strength, size_t x, size_t y);
// DitherRgb with a given kernel: AVX2 has one of its own (AVX-512 uses it too), the others
// dither as the portable kernel does.
void DitherRgbWith(ReduceKernel kernel, const DitherThresholds& dither, const uint8_t* rgb,
                   size_t pixels, uint8_t* out, const ColourOffsets& offsets, size_t x, size_t y);

}  // namespace zorvan
