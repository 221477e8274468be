// Writes the Aseprite fuzzer's seeds (fuzz/corpus/aseprite_reader/) again: small files that
// between them reach every chunk and kind of cel the reader knows.
#include <cstdio>
#include <string>

#include "support/aseprite_builder.h"
#include "support/temp_dir.h"

using namespace zorvan::testing;

// Builds three unrelated sprites in memory, one for each colour depth, and writes each as soon as
// it is described, so a run that stops early leaves the earlier files in place. The output is
// fixed by the literals here, and a wrong argument count returns 2 before anything is written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const std::array<uint8_t, 4> red{255, 0, 0, 255}, clear{0, 0, 0, 0}, half{0, 0, 255, 128};

  AseSprite blend(2, 2);
  blend.flags = 1 | 2;
  blend.layers = {{"back"}, {"group", 3, 1}, {"top", 3, 0, 1, 9, 200}};
  // The second cel starts at x -1, so of its two pixels only the red one lands on the canvas, at
  // (0, 1). Frame 1 holds no pixels of its own: both its cels link to frame 0.
  blend.frames = {{100,
                   {AseCelSpec::Image(0, 0, 0, 2, 2, Rgba({red, clear, half, red})),
                    AseCelSpec::Image(2, -1, 1, 2, 1, Rgba({half, red}), 128)}},
                  {50, {AseCelSpec::Link(0, 0), AseCelSpec::Link(2, 0)}}};
  blend.tags = {{0, 1, 2, 3, "walk"}, {1, 1, 1, 0, "idle"}};
  WriteFileBytes(dir + "/blend.aseprite", BuildAseprite(blend));

  AseSprite indexed(3, 1);
  indexed.depth = 8;
  indexed.transparent_index = 2;
  indexed.palette = {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 0}};
  indexed.old_palette = {{1, 2, 3}, {60, 50, 40}};
  indexed.layers = {{"bg", 3 | 8}, {"fg"}};
  // At depth 8 a pixel is one byte, a palette index, so three bytes fill the 3 x 1 cel.
  AseCelSpec raw = AseCelSpec::Image(1, 0, 0, 3, 1, {0, 1, 2});
  raw.kind = AseCelKind::Raw;
  indexed.frames = {{100,
                     {AseCelSpec::Image(0, 0, 0, 3, 1, {2, 2, 1}), raw},
                     {{0x2020, {1, 0, 0, 0, 1, 0, 'x'}}, {0x2022, {0, 0, 0, 0, 0, 0}}}}};
  WriteFileBytes(dir + "/indexed.aseprite", BuildAseprite(indexed));

  AseSprite tiles(4, 4);
  tiles.depth = 16;
  tiles.layers = {{"map", 3, 2}};
  // Two tiles of 2 x 2 pixels at two bytes each take 16 bytes: tile 0 is the eight zeros, tile 1
  // the rest.
  tiles.tilesets = {{0, 2 | 4, 2, 2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 9, 255, 8, 255, 7, 255, 6, 128}}};
  AseCelSpec map;
  map.kind = AseCelKind::Tilemap;
  map.width = 2;
  map.height = 2;
  // Each map entry goes in as four bytes, lowest first, with flags in the top bits above the tile
  // number: the third, 0x60000001, becomes 01 00 00 60.
  for (uint32_t t : {1u, 0u, 1u | 0x20000000u | 0x40000000u, 1u | 0x80000000u})
    for (int i = 0; i < 4; ++i) map.pixels.push_back(uint8_t(t >> (8 * i)));
  map.x = 1;
  tiles.frames = {{100, {map}}};
  WriteFileBytes(dir + "/tilemap.aseprite", BuildAseprite(tiles));
  return 0;
}
