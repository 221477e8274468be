#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "preview/drawing_surface.h"

namespace zorvan {

// Copies an indexed picture onto a surface of surface_width x surface_height pixels at (0, 0), as
// far as the surface reaches. make_colour turns an Rgb into the surface's pixel type; row_at(y)
// is where the surface's row y (top first) begins.
template <typename Pixel, typename MakeColour, typename RowAt>
void CopyIndexedPicture(const IndexedPicture& picture, int32_t surface_width,
                        int32_t surface_height, MakeColour make_colour, RowAt row_at) {
  const int64_t w = std::min(picture.width, surface_width);
  const int64_t h = std::min(picture.height, surface_height);
  if (w <= 0 || h <= 0) return;
  const auto stride = static_cast<size_t>(picture.width);
  if (picture.pixels.size() / stride < static_cast<size_t>(picture.height)) return;

  std::array<Pixel, 256> table;
  table.fill(make_colour(Rgb{0, 0, 0}));
  for (size_t i = 0; i < std::min<size_t>(picture.palette.size(), 256); ++i) {
    table[i] = make_colour(picture.palette[i]);
  }
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* in = picture.pixels.data() + static_cast<size_t>(y) * stride;
    Pixel* out = row_at(y);
    for (int64_t x = 0; x < w; ++x) out[x] = table[in[x]];
  }
}

}  // namespace zorvan
