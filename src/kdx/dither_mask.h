#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvan {

// The dither's threshold mask: 64 x 64 positions, row by row, each with its rank 0-4095 among
// them. It is blue noise (the project's void-and-cluster generator made it), so the pixels that a
// given fraction picks lie evenly spread, with no pattern the eye follows. It repeats across the
// source frame.
inline constexpr size_t kDitherMaskSide = 64;
inline constexpr size_t kDitherMaskCells = kDitherMaskSide * kDitherMaskSide;
extern const std::array<uint16_t, kDitherMaskCells> kDitherMask;

}  // namespace zorvan
