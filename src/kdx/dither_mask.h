#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvan {

// The dither's threshold mask: 64 x 64 positions, row by row, each with its rank 0-4095 among
// them. It is blue noise (the project's void-and-cluster generator made it), so the pixels that a
// given fraction picks lie evenly spread, with no pattern the eye follows. How fine the pattern is
// follows the fraction: where few places go up (or few stay down), as in dark game art and near
// any level, they are lone dots, the finest pattern; at the middle fractions they go up in dashes
// of two along a row, and at one half every other row, because the library codes runs along rows
// and a lone dot costs it a byte. On the benchmark's twelve clips (smooth, photographs, a busy
// texture, game scenes) this mask makes libraries 3.4 times the default's size for blurred error
// 0.33 of the default's; dashes of two alone 3.2 times for 0.35, dashes of three 2.5 times for
// 0.40, lone dots alone 4.7 times for 0.25. It repeats across the source frame.
inline constexpr size_t kDitherMaskSide = 64;
inline constexpr size_t kDitherMaskCells = kDitherMaskSide * kDitherMaskSide;
extern const std::array<uint16_t, kDitherMaskCells> kDitherMask;

}  // namespace zorvan
