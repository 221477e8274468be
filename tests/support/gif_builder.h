#pragma once

#include <cstdint>
#include <vector>

#include "kdx/kdx_format.h"

namespace zorvan::testing {

// One picture of a GIF file: a rectangle of colour indices placed on the logical screen, and how
// it is shown (its graphic control block).
struct GifFrame {
  enum Disposal { Unspecified = 0, None = 1, Background = 2, Previous = 3 };

  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> indices;  // width x height, rows from the top
  Disposal disposal = Unspecified;
  int transparent = -1;              // the transparent index, or -1 for none
  int delay = 10;                    // hundredths of a second
  std::vector<zorvan::Rgb> palette;  // a local colour table (a power of two, 2 to 256), or none
};

// A GIF89a file written by giflib: a global colour table (2 to 256 colours, a power of two),
// the background index and the frames in order; with more than one frame, the looping block.
std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<zorvan::Rgb>& palette,
                               const std::vector<GifFrame>& frames, int background = 0);

// A frame that covers the whole screen with one index.
GifFrame FullGifFrame(int width, int height, uint8_t index);

}  // namespace zorvan::testing
