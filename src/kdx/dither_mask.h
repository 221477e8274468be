#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvan {

// The dither's threshold mask: 64 x 64 positions, row by row, each with its rank 0-4095 among
// them. It is blue noise (the project's void-and-cluster generator made it), so the pixels that a
// given fraction picks lie evenly spread, with no pattern the eye follows. They are picked in
// dashes of three along a row, and at one half every other row, because the library codes runs
// along rows: lone dots would make dithered libraries about three times larger (9.8 against 3.3
// times the default's on the benchmark's clips, for blurred error 0.22 against 0.39 of the
// default's). It repeats across the source frame.
inline constexpr size_t kDitherMaskSide = 64;
inline constexpr size_t kDitherMaskCells = kDitherMaskSide * kDitherMaskSide;
extern const std::array<uint16_t, kDitherMaskCells> kDitherMask;

}  // namespace zorvan
