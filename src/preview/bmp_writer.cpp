/*
 * Builds 8-bit BMP files in memory from a drawing surface, and puts a file header in front of
 * bitmaps that already carry their own info header. Encoding reads the surface's pixels once, maps
 * each to a palette index and stores the rows from the bottom up; writing to disk encodes first,
 * then hands over the finished bytes. Both builders share the file header code and report failure
 * as an empty vector.
 */
#include "preview/bmp_writer.h"
#include "common/byte_reader.h"
#include "common/translation.h"
#include "common/whole_file.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace zorvan {

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kColours = 64;
// 14 + 40 + 4 * 64 = 310: the pixels start right after the colour table.
constexpr size_t kBitsOffset = kFileHeaderSize + kInfoHeaderSize + 4 * kColours;
constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots an inch

// Level n stands for 85 * n; 85 is odd, so no value lies halfway between two levels.
unsigned NearestLevel(uint8_t v) {
  // Adding 42 rounds to the nearest level: 42 gives 84 / 85 = 0, 43 gives 85 / 85 = 1, 255 gives
  // 297 / 85 = 3.
  return (v + 42u) / 85u;
}

// Rows of pixels are padded to whole 32-bit words.
size_t PaddedRowBytes(size_t pixel_bytes) {
  return (pixel_bytes + 3) / 4 * 4;
}

// Leaves bytes 6 to 9 untouched, so h must point to 14 bytes already zeroed.
void PutFileHeader(uint8_t* h, uint32_t file_size, uint32_t bits_offset) {
  h[0] = 'B';
  h[1] = 'M';
  PutU32(h + 2, file_size);
  PutU32(h + 10, bits_offset);
}

}  // namespace

KdxColour NearestKdxColour(Rgb c) {
  // Two bits per channel, red lowest: (255, 0, 90) has levels 3, 0, 1 and becomes 3 + 16 = 19.
  return static_cast<KdxColour>(NearestLevel(c.r) | (NearestLevel(c.g) << 2) |
                                (NearestLevel(c.b) << 4));
}

std::vector<uint8_t> EncodeBmp8(DrawingSurface& picture) {
  const auto width = static_cast<size_t>(std::max(picture.Width(), 0));
  const auto height = static_cast<size_t>(std::max(picture.Height(), 0));
  const size_t stride8 = PaddedRowBytes(width);
  constexpr size_t kMaxFile = std::numeric_limits<uint32_t>::max();
  // Dividing keeps the product from overflowing before it is checked; a zero height must not reach
  // the division.
  if (height != 0 && stride8 > (kMaxFile - kBitsOffset) / height) return {};
  const size_t image_size = stride8 * height;

  // The zero fill also supplies what is never written below: the compression field (0,
  // uncompressed), the fourth byte of each colour entry and the row padding.
  std::vector<uint8_t> file(kBitsOffset + image_size, 0);
  PutFileHeader(file.data(), static_cast<uint32_t>(file.size()), kBitsOffset);
  uint8_t* info = file.data() + kFileHeaderSize;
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
  // A picture without pixels still gives a 310-byte file, so an empty result can only mean too
  // large.
  if (image_size == 0) return file;

  // Rows the picture does not deliver stay black.
  std::vector<Rgb> rows(width * height, Rgb{0, 0, 0});
  picture.ReadRows(rows, static_cast<int32_t>(width), static_cast<int32_t>(height));
  for (size_t y = 0; y < height; ++y) {
    const Rgb* in = rows.data() + y * width;
    // With height 3, row 0 goes to slot 2, the last in the file.
    uint8_t* out = file.data() + kBitsOffset + (height - 1 - y) * stride8;
    for (size_t x = 0; x < width; ++x) out[x] = NearestKdxColour(in[x]);
  }
  return file;
}

std::vector<uint8_t> BmpFileOfDib(std::span<const uint8_t> dib) {
  if (dib.size() < 12) return {};
  const uint32_t header = GetU32(dib.data());
  uint64_t colours = 0;
  uint64_t entry = 4;
  if (header == 12) {  // the old core header: 3-byte colour entries
    const uint16_t bits = GetU16(&dib[10]);
    colours = bits <= 8 ? uint64_t{1} << bits : 0;
    entry = 3;
  } else if (header >= 40 && dib.size() >= 36) {
    const uint16_t bits = GetU16(&dib[14]);
    const uint32_t compression = GetU32(&dib[16]);
    const uint32_t used = GetU32(&dib[32]);
    // A stated count wins at any depth; zero means a full table up to 8 bits (4 bits: 16 entries)
    // and none above.
    colours = used != 0 ? used : bits <= 8 ? uint64_t{1} << bits : 0;
    // Three masks follow a 40-byte header for bit fields.
    if (compression == 3 && header == 40) colours += 3;
  } else {
    return {};
  }
  // Summed in 64 bits, so a huge header size or colour count cannot wrap past the check. A 40-byte
  // header with 256 colours gives 14 + 40 + 1024 = 1078.
  const uint64_t offset = kFileHeaderSize + header + colours * entry;
  const uint64_t size = kFileHeaderSize + dib.size();
  if (offset > size || size > std::numeric_limits<uint32_t>::max()) return {};
  std::vector<uint8_t> file(kFileHeaderSize, 0);
  PutFileHeader(file.data(), static_cast<uint32_t>(size), static_cast<uint32_t>(offset));
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

Status<> WriteBmp8(DrawingSurface& picture, const std::string& path) {
  const std::vector<uint8_t> bytes = EncodeBmp8(picture);
  if (bytes.empty()) return Status<>::Error(Tr("рисунок слишком велик для файла BMP"));
  return WriteWholeFile(path, bytes.data(), bytes.size());
}

}  // namespace zorvan
