/*
 * Serialises an AseSprite description into the bytes of an Aseprite file held in memory.
 * BuildAseprite writes the file header, then a block per frame. The chunk helpers fill a payload
 * buffer first, and AppendChunk then puts its size and type in front, so lengths come from the
 * finished bytes. The same idea repeats a level up, where a frame's chunks are gathered before its
 * header is written. The total file size is known last and is patched into the first four bytes.
 */
#include "support/aseprite_builder.h"

#include <zlib.h>

#include "support/little_endian.h"

namespace zorvan::testing {

namespace {

// The length prefix is 16 bits and no terminator follows. A string over 65535 bytes still goes out
// whole, but its prefix wraps.
void AppendString(std::vector<uint8_t>& out, const std::string& s) {
  Append16(out, static_cast<uint16_t>(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

void AppendZeros(std::vector<uint8_t>& out, size_t n) {
  out.insert(out.end(), n, 0);
}

void AppendChunk(std::vector<uint8_t>& frame, uint16_t type, const std::vector<uint8_t>& data) {
  // The stored size counts the chunk's own header, 4 bytes of size and 2 of type, so an empty
  // payload gives 6.
  Append32(frame, static_cast<uint32_t>(data.size() + 6));
  Append16(frame, type);
  frame.insert(frame.end(), data.begin(), data.end());
}

std::vector<uint8_t> LayerChunk(const AseLayerSpec& l) {
  std::vector<uint8_t> d;
  Append16(d, l.flags);
  Append16(d, l.type);
  Append16(d, l.level);
  Append16(d, 0);
  Append16(d, 0);
  Append16(d, l.blend);
  d.push_back(l.opacity);
  AppendZeros(d, 3);
  AppendString(d, l.name);
  // The tileset index exists only for tilemap layers and must follow the name.
  if (l.type == 2) Append32(d, l.tileset);
  return d;
}

std::vector<uint8_t> CelChunk(const AseCelSpec& c) {
  std::vector<uint8_t> d;
  Append16(d, c.layer);
  // The cast keeps the two's complement bits, so an x of -1 is written as 0xFFFF.
  Append16(d, static_cast<uint16_t>(c.x));
  Append16(d, static_cast<uint16_t>(c.y));
  d.push_back(c.opacity);
  Append16(d, static_cast<uint16_t>(c.kind));
  Append16(d, static_cast<uint16_t>(c.z_index));
  AppendZeros(d, 5);
  // A linked cel ends with the frame number it points to. It carries no size or pixels, so its
  // has_data is ignored.
  if (c.kind == AseCelKind::Linked) {
    Append16(d, c.link);
    return d;
  }
  Append16(d, c.width);
  Append16(d, c.height);
  if (c.kind == AseCelKind::Tilemap) {
    // Bits per tile, then four masks that split a tile value into its low 29 bits and three single
    // flag bits.
    Append16(d, 32);
    Append32(d, 0x1fffffff);
    Append32(d, 0x20000000);
    Append32(d, 0x40000000);
    Append32(d, 0x80000000);
    AppendZeros(d, 10);
  }
  // has_data wins for raw cels too, and an empty data then writes no pixel bytes at all.
  const std::vector<uint8_t> data =
      c.has_data ? c.data : (c.kind == AseCelKind::Raw ? c.pixels : Deflate(c.pixels));
  d.insert(d.end(), data.begin(), data.end());
  return d;
}

}  // namespace

// The kind stays Compressed, so the pixels are kept plain here and deflated when the cel is
// written.
AseCelSpec AseCelSpec::Image(uint16_t layer, int16_t x, int16_t y, uint16_t w, uint16_t h,
                             std::vector<uint8_t> pixels, uint8_t opacity) {
  AseCelSpec c;
  c.layer = layer;
  c.x = x;
  c.y = y;
  c.width = w;
  c.height = h;
  c.opacity = opacity;
  c.pixels = std::move(pixels);
  return c;
}

AseCelSpec AseCelSpec::Link(uint16_t layer, uint16_t frame) {
  AseCelSpec c;
  c.layer = layer;
  c.kind = AseCelKind::Linked;
  c.link = frame;
  return c;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& bytes) {
  // compressBound gives the worst-case size, so the output fits in one call. compress2 then
  // overwrites size with the real length, to which the buffer is trimmed.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6);
  out.resize(size);
  return out;
}

std::vector<uint8_t> Rgba(const std::vector<std::array<uint8_t, 4>>& pixels) {
  std::vector<uint8_t> out;
  for (const auto& p : pixels) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> BuildAseprite(const AseSprite& s) {
  std::vector<uint8_t> file;
  Append32(file, 0);
  Append16(file, 0xA5E0);
  Append16(file, static_cast<uint16_t>(s.frames.size()));
  Append16(file, s.width);
  Append16(file, s.height);
  Append16(file, s.depth);
  Append32(file, s.flags);
  Append16(file, s.speed);
  AppendZeros(file, 8);
  file.push_back(s.transparent_index);
  AppendZeros(file, 3);
  // Counts only the new-style palette; colours in old_palette do not show up here.
  Append16(file, static_cast<uint16_t>(s.palette.size()));
  file.push_back(1);
  file.push_back(1);
  // Pads the header to its fixed 128 bytes: 36 are written by now, so 92 zeros follow.
  AppendZeros(file, 128 - file.size());

  for (size_t f = 0; f < s.frames.size(); ++f) {
    const AseFrameSpec& frame = s.frames[f];
    // Kept apart from the file because the frame header, which comes first, needs the chunks'
    // total size and count.
    std::vector<uint8_t> chunks;
    uint32_t count = 0;
    // A sprite without frames therefore comes out as the 128-byte header alone, even when it has
    // layers or tags.
    if (f == 0) {
      if (!s.old_palette.empty()) {
        std::vector<uint8_t> d;
        Append16(d, 1);
        d.push_back(0);
        // The count is one byte, so 256 colours are stored as 0, which the format reads as 256.
        d.push_back(static_cast<uint8_t>(s.old_palette.size()));
        for (const auto& c : s.old_palette) d.insert(d.end(), c.begin(), c.end());
        AppendChunk(chunks, s.old_palette_six_bit ? 0x0011 : 0x0004, d);
        ++count;
      }
      if (!s.palette.empty()) {
        std::vector<uint8_t> d;
        Append32(d, static_cast<uint32_t>(s.palette.size()));
        // First and last index, both inclusive: 4 colours give 0 and 3.
        Append32(d, 0);
        Append32(d, static_cast<uint32_t>(s.palette.size() - 1));
        AppendZeros(d, 8);
        for (const auto& c : s.palette) {
          Append16(d, 0);
          d.insert(d.end(), c.begin(), c.end());
        }
        AppendChunk(chunks, 0x2019, d);
        ++count;
      }
      for (const AseTilesetSpec& t : s.tilesets) {
        std::vector<uint8_t> d;
        Append32(d, t.id);
        Append32(d, t.flags);
        Append32(d, t.count);
        Append16(d, t.tile_width);
        Append16(d, t.tile_height);
        Append16(d, 1);
        AppendZeros(d, 14);
        AppendString(d, "tiles");
        // The two flag bits add independent parts in this order. The default flags of 6 skip the 8
        // bytes and write the length-prefixed pixels.
        if (t.flags & 1) AppendZeros(d, 8);
        if (t.flags & 2) {
          const std::vector<uint8_t> z = Deflate(t.pixels);
          Append32(d, static_cast<uint32_t>(z.size()));
          d.insert(d.end(), z.begin(), z.end());
        }
        AppendChunk(chunks, 0x2023, d);
        ++count;
      }
      // Cels name a layer by its position in this sequence, so the order matters.
      for (const AseLayerSpec& l : s.layers) {
        AppendChunk(chunks, 0x2004, LayerChunk(l));
        ++count;
      }
      if (!s.tags.empty()) {
        std::vector<uint8_t> d;
        Append16(d, static_cast<uint16_t>(s.tags.size()));
        AppendZeros(d, 8);
        for (const AseTagSpec& t : s.tags) {
          Append16(d, t.from);
          Append16(d, t.to);
          d.push_back(t.direction);
          Append16(d, t.repeat);
          AppendZeros(d, 6 + 3 + 1);
          AppendString(d, t.name);
        }
        AppendChunk(chunks, 0x2018, d);
        ++count;
      }
    }
    for (const AseCelSpec& c : frame.cels) {
      AppendChunk(chunks, 0x2005, CelChunk(c));
      ++count;
    }
    for (const AseRawChunk& c : frame.extra) {
      AppendChunk(chunks, c.type, c.data);
      ++count;
    }
    // The 16 is the frame header itself: 4 + 2 + 2 + 2 + 2 + 4 bytes.
    Append32(file, static_cast<uint32_t>(chunks.size() + 16));
    Append16(file, 0xF1FA);
    // The older 16-bit count saturates while the 32-bit one below holds the true number: 70000
    // chunks give 65535 here and 70000 there.
    Append16(file, static_cast<uint16_t>(count < 0xFFFF ? count : 0xFFFF));
    Append16(file, frame.duration);
    AppendZeros(file, 2);
    Append32(file, count);
    file.insert(file.end(), chunks.begin(), chunks.end());
  }
  Set32(file, 0, static_cast<uint32_t>(file.size()));
  return file;
}

}  // namespace zorvan::testing
