#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zorvan::testing {

// Builds Aseprite files in code, for tests:
//
//   AseSprite s{4, 3};
//   s.layers = {{"back"}, {"top", 3, 0, 0, /*blend*/ 2}};
//   s.frames = {{100, {AseCelSpec::Image(0, 0, 0, 4, 3, pixels)}}};
//   std::vector<uint8_t> bytes = BuildAseprite(s);
//
// Nothing is checked, so damaged files are as easy to write as sound ones. Layers, palettes,
// tags and tilesets go into the first frame, as Aseprite writes them.

struct AseLayerSpec {
  AseLayerSpec(std::string name = {}, uint16_t flags = 3, uint16_t type = 0, uint16_t level = 0,
               uint16_t blend = 0, uint8_t opacity = 255, uint32_t tileset = 0)
      : name(std::move(name)),
        flags(flags),
        type(type),
        level(level),
        blend(blend),
        opacity(opacity),
        tileset(tileset) {}
  std::string name;
  uint16_t flags = 3;  // visible, editable
  uint16_t type = 0;   // 0 image, 1 group, 2 tilemap
  uint16_t level = 0;
  uint16_t blend = 0;
  uint8_t opacity = 255;
  uint32_t tileset = 0;
};

enum class AseCelKind : uint16_t { Raw = 0, Linked = 1, Compressed = 2, Tilemap = 3 };

struct AseCelSpec {
  uint16_t layer = 0;
  int16_t x = 0;
  int16_t y = 0;
  uint8_t opacity = 255;
  AseCelKind kind = AseCelKind::Compressed;
  int16_t z_index = 0;
  uint16_t width = 0;  // pixels, or tiles for a tilemap
  uint16_t height = 0;
  uint16_t link = 0;
  std::vector<uint8_t> pixels;  // in the sprite's depth; 32-bit tile values for a tilemap
  // When set, written in place of the compressed pixels (a stream of one's own choosing).
  std::vector<uint8_t> data;
  bool has_data = false;

  static AseCelSpec Image(uint16_t layer, int16_t x, int16_t y, uint16_t w, uint16_t h,
                          std::vector<uint8_t> pixels, uint8_t opacity = 255);
  static AseCelSpec Link(uint16_t layer, uint16_t frame);
};

struct AseTagSpec {
  uint16_t from = 0;
  uint16_t to = 0;
  uint8_t direction = 0;
  uint16_t repeat = 0;
  std::string name;
};

struct AseTilesetSpec {
  uint32_t id = 0;
  uint32_t flags = 2 | 4;  // tiles in this file, tile 0 empty
  uint32_t count = 0;
  uint16_t tile_width = 0;
  uint16_t tile_height = 0;
  std::vector<uint8_t> pixels;  // tile_width x (tile_height x count)
};

// A chunk written as it stands, after the frame's others.
struct AseRawChunk {
  uint16_t type = 0;
  std::vector<uint8_t> data;
};

struct AseFrameSpec {
  AseFrameSpec(uint16_t duration = 100, std::vector<AseCelSpec> cels = {},
               std::vector<AseRawChunk> extra = {})
      : duration(duration), cels(std::move(cels)), extra(std::move(extra)) {}
  uint16_t duration = 100;
  std::vector<AseCelSpec> cels;
  std::vector<AseRawChunk> extra;
};

struct AseSprite {
  AseSprite(uint16_t width = 1, uint16_t height = 1) : width(width), height(height) {}
  uint16_t width = 1;
  uint16_t height = 1;
  uint16_t depth = 32;
  uint32_t flags = 1;  // layer opacity valid
  uint16_t speed = 100;
  uint8_t transparent_index = 0;
  std::vector<AseLayerSpec> layers;
  std::vector<AseFrameSpec> frames;
  std::vector<AseTagSpec> tags;
  std::vector<std::array<uint8_t, 4>> palette;  // written as a new palette chunk when not empty
  // Written as an old palette chunk (0x0004, or 0x0011 with six_bit) when not empty.
  std::vector<std::array<uint8_t, 3>> old_palette;
  bool old_palette_six_bit = false;
  std::vector<AseTilesetSpec> tilesets;
};

std::vector<uint8_t> BuildAseprite(const AseSprite& sprite);

// zlib's stream of bytes, as a cel holds it.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes);

// RGBA pixels from a list of colours.
std::vector<uint8_t> Rgba(const std::vector<std::array<uint8_t, 4>>& pixels);

}  // namespace zorvan::testing
