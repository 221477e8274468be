#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/byte_reader.h"

namespace zorvan {

// The bytes a device-independent bitmap's row takes: its pixels' bytes, padded to whole 32-bit
// words.
inline size_t PaddedRowBytes(size_t pixel_bytes) {
  return (pixel_bytes + 3) / 4 * 4;
}

// Copies an 8-bit picture, as DrawingSurface::PutRows receives it, onto a surface of
// surface_width x surface_height pixels at (0, 0), as far as the surface reaches. make_colour
// turns a table entry's red, green and blue into the surface's pixel type; row_at(y) is where the
// surface's row y (top first) begins. Anything but an 8-bit picture is ignored.
template <typename Pixel, typename MakeColour, typename RowAt>
void CopyIndexedRows(const uint8_t* bitmap_info, const uint8_t* rows, int32_t surface_width,
                     int32_t surface_height, MakeColour make_colour, RowAt row_at) {
  const uint32_t header_size = GetU32(bitmap_info);
  const auto width = static_cast<int32_t>(GetU32(bitmap_info + 4));
  const auto height = static_cast<int32_t>(GetU32(bitmap_info + 8));
  if (GetU16(bitmap_info + 14) != 8 || width <= 0 || height == 0) return;
  uint32_t colours = GetU32(bitmap_info + 32);
  if (colours == 0 || colours > 256) colours = 256;

  // Colour numbers beyond the table are drawn black.
  std::array<Pixel, 256> table;
  table.fill(make_colour(0, 0, 0));
  for (uint32_t i = 0; i < colours; ++i) {
    const uint8_t* entry = bitmap_info + header_size + 4 * i;
    table[i] = make_colour(entry[2], entry[1], entry[0]);
  }

  const bool bottom_up = height > 0;
  const int64_t rows_in = bottom_up ? int64_t{height} : -int64_t{height};
  const size_t stride = PaddedRowBytes(static_cast<size_t>(width));
  const int64_t w = std::min(width, surface_width);
  const int64_t h = std::min<int64_t>(rows_in, surface_height);
  for (int64_t y = 0; y < h; ++y) {
    const int64_t row = bottom_up ? rows_in - 1 - y : y;
    const uint8_t* in = rows + static_cast<size_t>(row) * stride;
    Pixel* out = row_at(y);
    for (int64_t x = 0; x < w; ++x) out[x] = table[in[x]];
  }
}

}  // namespace zorvan
