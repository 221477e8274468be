#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "kdx/kdx_library.h"

namespace zorvan {

// A library's entries laid out in one picture for engines and web pages, with the JSON that
// says where each frame lies, in the hash form TexturePacker and Aseprite write (and Phaser,
// PixiJS, Godot's importers read).
struct SpriteSheet {
  // The colour number a pixel of the sheet holds where no frame is (padding, the rest of a cell,
  // the cells after the last frame): the picture shows it transparent.
  static constexpr uint8_t kNothing = 64;

  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height colour numbers, rows from the top
  std::string json;
};

struct SpriteSheetRequest {
  int32_t columns = 0;     // cells a row; 0: as near a square as the frames allow
  int32_t padding = 0;     // pixels between neighbouring cells
  std::string image;       // the picture's file name, as the JSON names it
  int32_t duration = 100;  // milliseconds a frame
  std::string app_version;
};

// The most pixels a sheet may have: it is held whole, and encoded whole.
inline constexpr uint64_t kSpriteSheetMaxPixels = uint64_t{1} << 28;

// The entries at places, in that order, each in a cell of the largest frame's size at its
// top-left corner, left to right and top to bottom. Every frame's pixels are its colour
// numbers: nothing is dithered or blended. An error when a frame cannot be read or the sheet
// would be too large.
Result<SpriteSheet> MakeSpriteSheet(const KdxLibrary& library, const std::vector<size_t>& places,
                                    const SpriteSheetRequest& request);

// The key a frame has in the JSON: the entry's name (Windows-1251 made UTF-8, spaces at its end
// dropped) and its place, NAME_00009 as extract names its files.
std::string SpriteSheetFrameKey(const KdxDirectoryEntry& entry, size_t place);

// SHEET.json beside SHEET.png (the extension replaced, or added when there is none).
std::string SpriteSheetJsonPath(const std::string& picture_path);

// Writes both files whole or not at all: both are written out in full beside their targets
// before either is put in place, so a full disk or a folder that cannot be written leaves both
// targets as they were. The system's words when it fails.
Status<> WriteSpriteSheetFiles(const std::string& picture_path,
                               const std::vector<uint8_t>& picture_bytes,
                               const std::string& json_path, const std::string& json);

}  // namespace zorvan
