#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvan {

// The colour key: how a source pixel with alpha becomes a pixel without it. One whose alpha is
// below the threshold is the key's KDX colour; any other is drawn over black. Colour 0, black, is
// the program's composition from before there was a key, byte for byte: every pixel is drawn over
// black, a half-transparent one too, whatever the threshold (what is wholly transparent is black
// either way). Every reader of a format with transparency (pictures, GIF and WebP frames,
// Aseprite cels) makes its frames through this rule, so that the choice is the user's and the
// same everywhere.
struct ColourKey {
  uint8_t colour = 0;       // a KDX colour number 0-63
  uint8_t threshold = 128;  // 1-255: alpha below it is transparent
  // Whether a pixel of this alpha becomes the key's colour.
  bool Keys(unsigned alpha) const { return colour != 0 && alpha < threshold; }
};

// The key colour's red, green and blue: the palette levels of its colour number, which the
// colour reduction takes back to that number (without dithering for colour offsets of -21 to
// 21, the default 1 among them; with dithering for any).
std::array<uint8_t, 3> KeyColourRgb(const ColourKey& key);

// One pixel of straight (not premultiplied) red, green, blue and alpha, keyed or drawn over
// black, rounded as Qt premultiplies.
inline void ComposeKeyedPixel(const uint8_t* rgba, uint8_t* rgb, const ColourKey& key,
                              const std::array<uint8_t, 3>& key_rgb) {
  const unsigned a = rgba[3];
  if (key.Keys(a)) {
    rgb[0] = key_rgb[0], rgb[1] = key_rgb[1], rgb[2] = key_rgb[2];
    return;
  }
  for (int c = 0; c < 3; ++c) {
    const unsigned v = rgba[c] * a;
    rgb[c] = static_cast<uint8_t>((v + (v >> 8) + 0x80) >> 8);
  }
}

// `pixels` pixels of straight red-green-blue-alpha into red-green-blue through the key.
void ComposeKeyed(const uint8_t* rgba, size_t pixels, uint8_t* rgb, const ColourKey& key);

}  // namespace zorvan
