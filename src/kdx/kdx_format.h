#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvan {

// A colour number 0-63: bits 1-0 red level, 3-2 green level, 5-4 blue level.
using KdxColour = uint8_t;

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb KdxPaletteColour(unsigned k) {
  return Rgb{static_cast<uint8_t>((k & 3) * 85), static_cast<uint8_t>(((k >> 2) & 3) * 85),
             static_cast<uint8_t>(((k >> 4) & 3) * 85)};
}

constexpr std::array<Rgb, 64> MakeKdxPalette() {
  std::array<Rgb, 64> p{};
  for (unsigned k = 0; k < 64; ++k) p[k] = KdxPaletteColour(k);
  return p;
}

// The fixed palette every library implies; it is never stored.
inline constexpr std::array<Rgb, 64> KdxPalette = MakeKdxPalette();

inline constexpr char kKdxSignature[16] = {'K', 'D', 'X', 'S', 'P', 'R', 'I', 'T',
                                           'E', 'A', 'R', 'C', 'H', 'I', 'V', 'E'};
inline constexpr uint8_t kKdxSignatureTail[4] = {0x0D, 0x0A, 0x1A, 0xC9};
inline constexpr size_t kKdxHeaderSize = 32;
inline constexpr size_t kKdxEntrySize = 16;
inline constexpr size_t kKdxRecordHeadSize = 4;
inline constexpr uint32_t kKdxMaxCount = 65535;  // frame count, index, width, height, code length

// A directory entry as the file holds it (serialised field by field, little-endian).
struct KdxDirectoryEntry {
  uint8_t Name[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  uint16_t FrameIndex = 0;
  uint16_t CodeLength = 0;
  uint32_t DataOffset = 0;
};

}  // namespace zorvan
