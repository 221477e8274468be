#pragma once

#include <cstdint>
#include <vector>

#include "kdx/kdx_format.h"

namespace zorvan::testing {

// One frame of an animated WebP file: a rectangle of opaque pixels placed on the canvas (at even
// offsets, as the format stores them halved), and how it is shown.
struct WebpFrame {
  int left = 0, top = 0, width = 0, height = 0;
  zorvan::Rgb colour;  // every pixel of the rectangle
  bool dispose_to_background = false;
  bool blend = true;  // drawn over the canvas (alpha blending), or in place of it
};

// An animated WebP file: each frame coded losslessly by libwebp and put in its own ANMF chunk, the
// canvas flagged as having alpha or not, and a background colour in the ANIM chunk (which
// players need not use).
std::vector<uint8_t> EncodeWebpAnimation(int width, int height,
                                         const std::vector<WebpFrame>& frames, bool alpha_declared,
                                         uint32_t background_argb);

}  // namespace zorvan::testing
