/*
 * Works out the key's colour once per call, then puts each pixel of the run through the header's
 * inline rule.
 */
#include "readers/colour_key.h"

namespace zorvan {

std::array<uint8_t, 3> KeyColourRgb(const ColourKey& key) {
  const unsigned k = key.colour & 63u;
  // Two bits a channel, red lowest, 85 a step: colour 27 gives 255, 170, 85.
  return {static_cast<uint8_t>((k & 3) * 85), static_cast<uint8_t>(((k >> 2) & 3) * 85),
          static_cast<uint8_t>(((k >> 4) & 3) * 85)};
}

void ComposeKeyed(const uint8_t* rgba, size_t pixels, uint8_t* rgb, const ColourKey& key) {
  const std::array<uint8_t, 3> key_rgb = KeyColourRgb(key);
  for (size_t i = 0; i < pixels; ++i) ComposeKeyedPixel(rgba + 4 * i, rgb + 3 * i, key, key_rgb);
}

}  // namespace zorvan
