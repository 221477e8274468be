/*
 * Writes small BMP files for tests and reads them back into a preview picture. Both encoders hand
 * Encode a callback that fills one row; Encode lays out the headers, the colour table and the row
 * order around it. DecodeBmp goes the other way, checking headers, table and pixel data before it
 * touches the picture. LoadBmpIntoPreview puts the decoder behind a file path and targets the
 * host's picture.
 */
#include "support/bmp_fixture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/byte_reader.h"
#include "support/scripted_host.h"

namespace zorvan::testing {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

// Bytes in a stored row, rounded up to a multiple of four as BMP requires. Three pixels at 24 bits
// are 72 bits: (72 + 31) / 32 = 3 words, so 12 bytes for 9 bytes of colour.
size_t RowStride(int32_t width, int bits) {
  return (static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32 * 4;
}

// Headers, colour table and rows; row(y, out) fills picture row y (top first).
template <typename RowFn>
std::vector<uint8_t> Encode(const BmpPicture& picture, int bits,
                            const std::vector<zorvan::Rgb>& table, bool top_down, RowFn row) {
  const size_t stride = RowStride(picture.width, bits);
  const uint32_t table_bytes = static_cast<uint32_t>(4 * table.size());
  const uint32_t data_offset = kFileHeaderSize + kInfoHeaderSize + table_bytes;
  const size_t image_bytes = stride * static_cast<size_t>(picture.height);
  // Zero filling does part of the work: the reserved fields, the compression field (0 for none),
  // the fourth byte of each colour and the row padding are not written again below.
  std::vector<uint8_t> out(data_offset + image_bytes, 0);
  uint8_t* p = out.data();
  p[0] = 'B';
  p[1] = 'M';
  PutU32(p + 2, static_cast<uint32_t>(out.size()));
  PutU32(p + 10, data_offset);
  uint8_t* h = p + kFileHeaderSize;
  PutU32(h + 0, kInfoHeaderSize);
  PutU32(h + 4, static_cast<uint32_t>(picture.width));
  // A negative height marks rows stored top first. The cast keeps the two's complement bits, so -2
  // is stored as 0xFFFFFFFE.
  PutU32(h + 8, static_cast<uint32_t>(top_down ? -picture.height : picture.height));
  PutU16(h + 12, 1);
  PutU16(h + 14, static_cast<uint16_t>(bits));
  PutU32(h + 20, static_cast<uint32_t>(image_bytes));
  PutU32(h + 32, static_cast<uint32_t>(table.size()));
  for (size_t i = 0; i < table.size(); ++i) {
    uint8_t* e = h + kInfoHeaderSize + 4 * i;
    e[0] = table[i].b;
    e[1] = table[i].g;
    e[2] = table[i].r;
  }
  for (int32_t y = 0; y < picture.height; ++y) {
    // In a bottom-up file of height 3, picture row 0 goes to stored row 2 and row 2 to stored row
    // 0.
    const int32_t stored = top_down ? y : picture.height - 1 - y;
    row(y, p + data_offset + static_cast<size_t>(stored) * stride);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeBmp24(const BmpPicture& picture, bool top_down) {
  return Encode(picture, 24, {}, top_down, [&](int32_t y, uint8_t* out) {
    for (int32_t x = 0; x < picture.width; ++x, out += 3) {
      const zorvan::Rgb c = picture.pixels[static_cast<size_t>(y * picture.width + x)];
      out[0] = c.b;
      out[1] = c.g;
      out[2] = c.r;
    }
  });
}

std::vector<uint8_t> EncodeBmp8(const BmpPicture& picture, bool top_down) {
  std::vector<zorvan::Rgb> table;
  for (const auto& c : picture.pixels)
    if (std::find(table.begin(), table.end(), c) == table.end()) table.push_back(c);
  // A pixel is one byte, so indices end at 255. Without this check index 256 would wrap to 0 and
  // silently show the wrong colour.
  if (table.size() > 256) throw std::invalid_argument("more than 256 colours");
  auto index = [&](zorvan::Rgb c) {
    return static_cast<uint8_t>(std::find(table.begin(), table.end(), c) - table.begin());
  };
  return Encode(picture, 8, table, top_down, [&](int32_t y, uint8_t* out) {
    for (int32_t x = 0; x < picture.width; ++x)
      out[x] = index(picture.pixels[static_cast<size_t>(y * picture.width + x)]);
  });
}

bool DecodeBmp(std::span<const uint8_t> bytes, MemoryPicture& picture) {
  ByteReader r(bytes);
  const uint16_t magic = r.u16();
  // Skips the file size and the reserved fields; the size is not compared with the bytes given.
  r.skip(8);
  const uint32_t data_offset = r.u32();
  const uint32_t header_size = r.u32();
  const auto width = static_cast<int32_t>(r.u32());
  const auto height_field = static_cast<int32_t>(r.u32());
  r.skip(2);
  const uint16_t bits = r.u16();
  const uint32_t compression = r.u32();
  r.skip(12);
  uint32_t colours = r.u32();
  // One check of ok() covers all the header reads above. The magic is "BM" read as a little-endian
  // number. INT32_MIN is refused because the negation below would overflow.
  if (!r.ok() || magic != 0x4D42 || header_size < kInfoHeaderSize || compression != 0 ||
      (bits != 24 && bits != 8) || width <= 0 || height_field == 0 || height_field == INT32_MIN ||
      width > 65535) {
    return false;
  }
  const bool top_down = height_field < 0;
  const int32_t height = top_down ? -height_field : height_field;
  if (height > 65535) return false;

  // Always 256 entries, black at first, so a pixel byte beyond a shorter colour table still finds
  // an entry.
  std::vector<zorvan::Rgb> table(256, zorvan::Rgb{0, 0, 0});
  if (bits == 8) {
    // A count of 0 means the full 256 in an 8-bit BMP; a larger one is cut to what the table
    // holds.
    if (colours == 0 || colours > 256) colours = 256;
    ByteReader t(bytes);
    // The table follows the info header, whose size comes from the file, so headers longer than 40
    // bytes work too.
    t.skip(kFileHeaderSize + header_size);
    for (uint32_t i = 0; i < colours; ++i) {
      // The declarators are evaluated in turn, so the reads follow the file's blue, green, red
      // order.
      const uint8_t b = t.u8(), g = t.u8(), red = t.u8();
      t.skip(1);
      table[i] = zorvan::Rgb{red, g, b};
    }
    if (!t.ok()) return false;
  }

  const size_t stride = RowStride(width, bits);
  ByteReader rows(bytes);
  rows.skip(data_offset);
  std::span<const uint8_t> data = rows.bytes(stride * static_cast<size_t>(height));
  if (!rows.ok()) return false;

  // Comes after the last possible failure, which is what keeps the picture unchanged when false is
  // returned.
  picture.Resize(width, height);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t stored = top_down ? y : height - 1 - y;
    const uint8_t* in = data.data() + static_cast<size_t>(stored) * stride;
    for (int32_t x = 0; x < width; ++x) {
      picture.SetPixel(
          x, y, bits == 24 ? zorvan::Rgb{in[3 * x + 2], in[3 * x + 1], in[3 * x]} : table[in[x]]);
    }
  }
  return true;
}

bool LoadBmpIntoPreview(ScriptedHost& host, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  return DecodeBmp(bytes, host.picture);
}

}  // namespace zorvan::testing
