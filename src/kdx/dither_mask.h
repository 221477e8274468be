#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvan {

// The dither's threshold mask: 64 x 64 positions, row by row, each with its rank 0-4095 among
// them. It is blue noise (the project's void-and-cluster generator made it), so the pixels that a
// given fraction picks lie evenly spread, with no pattern the eye follows. They are picked in
// dashes of two along a row, and at one half every other row, because the library codes runs
// along rows. On the benchmark's twelve clips (smooth, photographs, a busy texture, game scenes)
// lone dots make libraries 4.7 times the default's size for blurred error 0.25 of the default's,
// dashes of two 3.2 times for 0.35, dashes of three 2.5 times for 0.40: the dashes of three cost
// error where detail is fine (busy textures, photographs, small game art), and dashes of two
// win most of it back for the size the budget has room for. It repeats across the source frame.
inline constexpr size_t kDitherMaskSide = 64;
inline constexpr size_t kDitherMaskCells = kDitherMaskSide * kDitherMaskSide;
extern const std::array<uint16_t, kDitherMaskCells> kDitherMask;

}  // namespace zorvan
