#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kdx/kdx_format.h"
#include "preview/memory_picture.h"

namespace zorvan::testing {

class ScriptedHost;

// A picture to write as a BMP file: width x height pixels, top row first.
struct BmpPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<zorvan::Rgb> pixels;

  BmpPicture(int32_t w, int32_t h, zorvan::Rgb fill = {0, 0, 0})
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  zorvan::Rgb& at(int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Windows BMP files (BITMAPINFOHEADER, no compression), rows bottom-up unless top_down.
// 24 bits a pixel.
std::vector<uint8_t> EncodeBmp24(const BmpPicture& picture, bool top_down = false);
// 8 bits a pixel with a colour table of the picture's colours in order of first appearance;
// throws std::invalid_argument when it has more than 256.
std::vector<uint8_t> EncodeBmp8(const BmpPicture& picture, bool top_down = false);

// Reads a 24-bit or 8-bit uncompressed BMP into the picture, at its own size. False, with the
// picture unchanged, for anything else or a file that is cut short.
bool DecodeBmp(std::span<const uint8_t> bytes, MemoryPicture& picture);

// The scripted host's load_picture hook: loads a BMP file into the host's preview picture.
bool LoadBmpIntoPreview(ScriptedHost& host, const std::string& path);

}  // namespace zorvan::testing
