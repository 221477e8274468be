#include "preview/bmp_writer.h"
#include "common/byte_reader.h"
#include "common/whole_file.h"
#include "preview/indexed_rows.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace zorvan {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kColours = 64;
constexpr size_t kBitsOffset = kFileHeaderSize + kInfoHeaderSize + 4 * kColours;
constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots an inch

// Level n stands for 85 * n; 85 is odd, so no value lies halfway between two levels.
unsigned NearestLevel(uint8_t v) {
  return (v + 42u) / 85u;
}

}  // namespace

KdxColour NearestKdxColour(Rgb c) {
  return static_cast<KdxColour>(NearestLevel(c.r) | (NearestLevel(c.g) << 2) |
                                (NearestLevel(c.b) << 4));
}

std::vector<uint8_t> EncodeBmp8(DrawingSurface& picture) {
  const auto width = static_cast<size_t>(std::max(picture.Width(), 0));
  const auto height = static_cast<size_t>(std::max(picture.Height(), 0));
  const size_t stride8 = PaddedRowBytes(width);
  const size_t stride24 = PaddedRowBytes(3 * width);
  constexpr size_t kMaxFile = std::numeric_limits<uint32_t>::max();
  if (height != 0 && stride8 > (kMaxFile - kBitsOffset) / height) return {};
  const size_t image_size = stride8 * height;

  std::vector<uint8_t> file(kBitsOffset + image_size, 0);
  uint8_t* h = file.data();
  h[0] = 'B';
  h[1] = 'M';
  PutU32(h + 2, static_cast<uint32_t>(file.size()));
  PutU32(h + 10, static_cast<uint32_t>(kBitsOffset));
  uint8_t* info = h + kFileHeaderSize;
  PutU32(info + 0, kInfoHeaderSize);
  PutU32(info + 4, static_cast<uint32_t>(width));
  PutU32(info + 8, static_cast<uint32_t>(height));  // positive: the bottom row comes first
  PutU16(info + 12, 1);
  PutU16(info + 14, 8);
  PutU32(info + 20, static_cast<uint32_t>(image_size));
  PutU32(info + 24, kPixelsPerMetre);
  PutU32(info + 28, kPixelsPerMetre);
  PutU32(info + 32, kColours);
  PutU32(info + 36, kColours);
  for (size_t i = 0; i < kColours; ++i) {
    uint8_t* entry = info + kInfoHeaderSize + 4 * i;
    entry[0] = KdxPalette[i].b;
    entry[1] = KdxPalette[i].g;
    entry[2] = KdxPalette[i].r;
  }
  if (image_size == 0) return file;

  // Rows the picture does not deliver stay black.
  std::vector<uint8_t> rows24(stride24 * height, 0);
  picture.ReadRows24(rows24.data(), static_cast<int32_t>(width), static_cast<int32_t>(height));
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* in = rows24.data() + y * stride24;
    uint8_t* out = file.data() + kBitsOffset + (height - 1 - y) * stride8;
    for (size_t x = 0; x < width; ++x, in += 3) out[x] = NearestKdxColour(Rgb{in[2], in[1], in[0]});
  }
  return file;
}

Status<> WriteBmp8(DrawingSurface& picture, const std::string& path) {
  const std::vector<uint8_t> bytes = EncodeBmp8(picture);
  if (bytes.empty()) return Status<>::Error("рисунок слишком велик для файла BMP");
  std::string reason;
  if (!WriteWholeFile(path, bytes.data(), bytes.size(), &reason)) return Status<>::Error(reason);
  return Status<>::Ok();
}

}  // namespace zorvan
