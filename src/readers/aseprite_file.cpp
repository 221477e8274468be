#include "readers/aseprite_file.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "common/input_file.h"
#include "common/translation.h"

namespace zorvan {

namespace {

constexpr uint16_t kMagic = 0xA5E0;
constexpr uint16_t kFrameMagic = 0xF1FA;
constexpr size_t kHeaderSize = 128;
constexpr size_t kFrameHeaderSize = 16;
constexpr size_t kChunkHeaderSize = 6;
// Cel header (16 bytes) and the longest type-specific part after it (a tilemap's 32).
constexpr size_t kCelHeaderSize = 16;
constexpr size_t kCelHeadMax = kCelHeaderSize + 32;
// Deflate gives at most 1032 bytes for one of its own (a length-distance pair of two bits for
// 258 bytes); a cel that declares more than its data could ever give is damaged, and is refused
// before a byte is inflated.
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kDeflateSlack = 1024;

enum ChunkType : uint16_t {
  kOldPalette = 0x0004,
  kOldPalette64 = 0x0011,
  kLayer = 0x2004,
  kCel = 0x2005,
  kTags = 0x2018,
  kPalette = 0x2019,
  kTileset = 0x2023,
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

Status<> Damaged(const std::string& why) {
  return Status<>::Error(why);
}

std::string ReadString(ByteReader& r) {
  const uint16_t n = r.u16();
  auto bytes = r.bytes(n);
  return std::string(bytes.begin(), bytes.end());
}

class FileBytes : public AseBytes {
 public:
  bool Open(const std::string& path) {
    if (!file_.Open(path)) return false;
    size_ = file_.Size();
    return true;
  }
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, std::span<uint8_t> dest) override {
    if (offset > size_ || dest.size() > size_ - offset) return false;
    if (file_.Position() != offset && !file_.Seek(offset)) return false;
    return file_.ReadAll(dest.data(), dest.size());
  }

 private:
  InputFile file_;
  uint64_t size_ = 0;
};

class MemoryBytes : public AseBytes {
 public:
  explicit MemoryBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, std::span<uint8_t> dest) override {
    if (offset > bytes_.size() || dest.size() > bytes_.size() - offset) return false;
    // An empty read may come with no buffer at all, which memcpy must not be given.
    if (!dest.empty()) std::memcpy(dest.data(), bytes_.data() + offset, dest.size());
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Inflates a zlib stream piece by piece into the caller's buffers, never more than asked: a
// stream that would give gigabytes gives what the cel declares and is then stopped.
class Inflater {
 public:
  explicit Inflater(std::span<const uint8_t> in) {
    ok_ = inflateInit(&z_) == Z_OK;
    z_.next_in = const_cast<Bytef*>(in.data());
    z_.avail_in = static_cast<uInt>(in.size());
  }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Fills out whole; false when the stream is damaged or ends first.
  bool Fill(std::span<uint8_t> out) {
    if (!ok_) return false;
    z_.next_out = out.data();
    z_.avail_out = static_cast<uInt>(out.size());
    while (z_.avail_out > 0) {
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (r != Z_OK) {
        ok_ = false;
        return false;
      }
    }
    return z_.avail_out == 0;
  }
  // True when the stream gives more than has been asked of it.
  bool MoreToCome() {
    if (!ok_ || ended_) return false;
    uint8_t extra = 0;
    z_.next_out = &extra;
    z_.avail_out = 1;
    const int r = inflate(&z_, Z_NO_FLUSH);
    return (r == Z_OK || r == Z_STREAM_END) && z_.avail_out == 0;
  }

 private:
  z_stream z_{};
  bool ok_ = false;
  bool ended_ = false;
};

// Pixels of the sprite's depth turned into red, green, blue, alpha.
struct PixelFormat {
  int32_t bytes = 4;
  const AsePalette* palette = nullptr;
  int32_t transparent = -1;  // the index that is no colour (indexed, not the background)

  void ToRgba(const uint8_t* in, uint8_t* out) const {
    if (bytes == 4) {
      std::memcpy(out, in, 4);
    } else if (bytes == 2) {
      out[0] = out[1] = out[2] = in[0];
      out[3] = in[1];
    } else if (in[0] == transparent) {
      std::memset(out, 0, 4);
    } else {
      std::memcpy(out, (*palette)[in[0]].data(), 4);
    }
  }
};

}  // namespace

std::unique_ptr<AseBytes> OpenAseFile(const std::string& path) {
  auto file = std::make_unique<FileBytes>();
  if (!file->Open(path)) return nullptr;
  return file;
}

std::unique_ptr<AseBytes> AseBytesInMemory(std::span<const uint8_t> bytes) {
  return std::make_unique<MemoryBytes>(bytes);
}

Status<> AsepriteFile::Open(std::unique_ptr<AseBytes> bytes, uint64_t budget) {
  bytes_ = std::move(bytes);
  budget_ = budget;
  work_limit_ = std::max(kWorkFree, bytes_->Size() * kWorkPerByte);
  std::array<uint8_t, kHeaderSize> header{};
  if (!bytes_->ReadAt(0, header)) return Damaged(Tr("файл короче заголовка Aseprite"));
  ByteReader h(header);
  h.u32();  // the file's size, which writers do not always keep
  if (h.u16() != kMagic) return Damaged(Tr("это не файл Aseprite"));
  const uint16_t frames = h.u16();
  width_ = h.u16();
  height_ = h.u16();
  depth_ = h.u16();
  header_flags_ = h.u32();
  speed_ = h.u16();
  h.skip(8);
  transparent_index_ = h.u8();
  if (depth_ != 8 && depth_ != 16 && depth_ != 32)
    return Damaged(Format(Tr("глубина цвета %d не поддерживается"), depth_));
  if (width_ == 0 || height_ == 0)
    return Damaged(Format(Tr("размер кадра %d x %d"), width_, height_));
  if (frames == 0) return Damaged(Tr("в файле нет кадров"));

  AsePalette palette;
  for (auto& c : palette) c = {0, 0, 0, 255};
  uint64_t at = kHeaderSize;
  const uint64_t size = bytes_->Size();
  frames_.reserve(frames);
  for (int32_t f = 0; f < frames; ++f) {
    std::array<uint8_t, kFrameHeaderSize> fh{};
    if (!bytes_->ReadAt(at, fh))
      return Damaged(Format(Tr("кадр %d из %u: файл кончается раньше"), f + 1, frames));
    ByteReader r(fh);
    const uint32_t frame_size = r.u32();
    const uint16_t magic = r.u16();
    const uint16_t old_chunks = r.u16();
    const uint16_t duration = r.u16();
    r.skip(2);
    const uint32_t new_chunks = r.u32();
    if (magic != kFrameMagic || frame_size < kFrameHeaderSize)
      return Damaged(Format(Tr("кадр %d из %u: заголовок кадра повреждён"), f + 1, frames));
    if (frame_size > size - at)
      return Damaged(Format(Tr("кадр %d из %u: кадр длиннее файла"), f + 1, frames));
    AseFrame frame;
    frame.duration = duration != 0 ? duration : speed_;
    // A palette chunk of the new kind makes the old ones beside it void.
    AsePalette with_new = palette;
    AsePalette with_old = palette;
    bool saw_new = false;
    const uint32_t chunks = new_chunks != 0 ? new_chunks : old_chunks;
    uint64_t pos = at + kFrameHeaderSize;
    const uint64_t end = at + frame_size;
    for (uint32_t c = 1; c <= chunks; ++c) {
      const auto where = [&] { return Format(Tr("кадр %d, блок %u"), f + 1, c); };
      std::array<uint8_t, kChunkHeaderSize> ch{};
      if (end - pos < kChunkHeaderSize || !bytes_->ReadAt(pos, ch))
        return Damaged(where() + Tr(": блок выходит за кадр"));
      ByteReader cr(ch);
      const uint32_t chunk_size = cr.u32();
      const uint16_t type = cr.u16();
      if (chunk_size < kChunkHeaderSize || chunk_size > end - pos)
        return Damaged(where() + Tr(": размер блока повреждён"));
      const uint64_t data_at = pos + kChunkHeaderSize;
      const uint32_t data_size = chunk_size - kChunkHeaderSize;
      // The chunk ends here whatever its own reading makes of it.
      pos += chunk_size;
      if (type == kCel) {
        Status<> read = ReadCelChunk(data_at, data_size, c, frame);
        if (!read.ok()) return Damaged(where() + ": " + read.error);
        continue;
      }
      if (type != kLayer && type != kTags && type != kPalette && type != kOldPalette &&
          type != kOldPalette64 && type != kTileset)
        continue;  // user data, slices, colour profile, external files, cel extras, masks ...
      if (type == kTileset && data_size > budget_)
        return Damaged(where() + Tr(": набор плиток больше, чем можно принять"));
      chunk_.resize(data_size);
      if (!bytes_->ReadAt(data_at, chunk_)) return Damaged(where() + Tr(": блок не прочитан"));
      ByteReader chunk(chunk_);
      Status<> read = Status<>::Ok();
      switch (type) {
        case kLayer:
          read = ReadLayerChunk(chunk);
          break;
        case kTags:
          read = ReadTagsChunk(chunk);
          break;
        case kPalette:
          saw_new = true;
          read = ReadPaletteChunk(chunk, with_new);
          break;
        case kOldPalette:
        case kOldPalette64:
          read = ReadOldPaletteChunk(chunk, with_old, type == kOldPalette64);
          break;
        case kTileset:
          read = ReadTilesetChunk(chunk);
          break;
      }
      if (!read.ok()) return Damaged(where() + ": " + read.error);
    }
    const AsePalette& now = saw_new ? with_new : with_old;
    if (palettes_.empty() || now != palette) {
      palette = now;
      palettes_.push_back(palette);
    }
    frame.palette = static_cast<uint32_t>(palettes_.size() - 1);
    frames_.push_back(std::move(frame));
    at = end;
  }
  return CheckLayers();
}

Status<> AsepriteFile::ReadLayerChunk(ByteReader& r) {
  AseLayer layer;
  layer.flags = r.u16();
  layer.type = r.u16();
  layer.level = r.u16();
  r.skip(4);  // default size
  layer.blend = r.u16();
  layer.opacity = r.u8();
  r.skip(3);
  layer.name = ReadString(r);
  if (layer.type == 2) layer.tileset = r.u32();
  if (!r.ok()) return Damaged(Tr("слой обрывается"));
  if (layers_.size() >= 0xFFFF) return Damaged(Tr("слоёв больше, чем может быть"));
  layers_.push_back(std::move(layer));
  return Status<>::Ok();
}

Status<> AsepriteFile::ReadCelChunk(uint64_t data_at, uint32_t data_size, uint32_t index,
                                    AseFrame& frame) {
  std::array<uint8_t, kCelHeadMax> head{};
  const size_t n = std::min<size_t>(data_size, head.size());
  if (!bytes_->ReadAt(data_at, std::span(head).first(n))) return Damaged(Tr("ячейка не прочитана"));
  ByteReader r(std::span<const uint8_t>(head).first(n));
  AseCel cel;
  cel.chunk = index;
  cel.layer = r.u16();
  cel.x = r.s16();
  cel.y = r.s16();
  cel.opacity = r.u8();
  cel.type = r.u16();
  cel.z_index = r.s16();
  r.skip(5);
  const auto which = [&] {
    return cel.layer < layers_.size()
               ? FormatText(Tr("ячейка слоя %s"), layers_[cel.layer].name.c_str())
               : Format(Tr("ячейка слоя %u"), unsigned{cel.layer});
  };
  uint64_t inflated = 0;
  switch (cel.type) {
    case 1:
      cel.link = r.u16();
      break;
    case 0:
    case 2:
      cel.width = r.u16();
      cel.height = r.u16();
      inflated = uint64_t{cel.width} * cel.height * static_cast<uint64_t>(depth_ / 8);
      break;
    case 3:
      cel.width = r.u16();
      cel.height = r.u16();
      cel.bits_per_tile = r.u16();
      cel.tile_id_mask = r.u32();
      cel.x_flip_mask = r.u32();
      cel.y_flip_mask = r.u32();
      cel.diagonal_flip_mask = r.u32();
      r.skip(10);
      if (cel.bits_per_tile != 8 && cel.bits_per_tile != 16 && cel.bits_per_tile != 32)
        return Damaged(which() + Format(Tr(": %u бит на плитку"), unsigned{cel.bits_per_tile}));
      inflated = uint64_t{cel.width} * cel.height * (cel.bits_per_tile / 8);
      break;
    default:
      return Status<>::Ok();  // a kind of cel this reader does not know draws nothing
  }
  if (!r.ok()) return Damaged(which() + Tr(": заголовок ячейки обрывается"));
  cel.data_offset = data_at + r.position();
  cel.data_size = static_cast<uint32_t>(data_size - r.position());
  if (cel.type == 0 && inflated > cel.data_size)
    return Damaged(which() +
                   Format(Tr(": %u x %u точек не умещаются в блоке"), cel.width, cel.height));
  if ((cel.type == 2 || cel.type == 3) &&
      inflated > uint64_t{cel.data_size} * kDeflateMaxRatio + kDeflateSlack)
    return Damaged(which() + Format(Tr(": %u x %u точек не получить из %u байт сжатых данных"),
                                    cel.width, cel.height, cel.data_size));
  frame.cels.push_back(cel);
  return Status<>::Ok();
}

Status<> AsepriteFile::ReadTagsChunk(ByteReader& r) {
  const uint16_t count = r.u16();
  r.skip(8);
  for (uint16_t i = 0; i < count && r.ok(); ++i) {
    AseTag tag;
    tag.from = r.u16();
    tag.to = r.u16();
    const uint8_t direction = r.u8();
    tag.repeat = r.u16();
    r.skip(6 + 3 + 1);
    tag.name = ReadString(r);
    if (!r.ok()) break;
    if (direction > 3)
      return Damaged(Format(Tr("метка %s: направление %u"), tag.name.c_str(), direction));
    tag.direction = static_cast<AseTagDirection>(direction);
    tags_.push_back(std::move(tag));
  }
  if (!r.ok()) return Damaged(Tr("метки обрываются"));
  return Status<>::Ok();
}

Status<> AsepriteFile::ReadPaletteChunk(ByteReader& r, AsePalette& palette) {
  r.u32();  // the new size: entries past 255 colour no index
  const uint32_t first = r.u32();
  const uint32_t last = r.u32();
  r.skip(8);
  if (first > last) return Damaged(Tr("палитра: первый цвет после последнего"));
  for (uint64_t i = first; i <= last && r.ok(); ++i) {
    const uint16_t flags = r.u16();
    auto rgba = r.bytes(4);
    if (flags & 1) ReadString(r);
    if (r.ok() && i < palette.size()) std::copy(rgba.begin(), rgba.end(), palette[i].begin());
  }
  if (!r.ok()) return Damaged(Tr("палитра обрывается"));
  return Status<>::Ok();
}

Status<> AsepriteFile::ReadOldPaletteChunk(ByteReader& r, AsePalette& palette, bool six_bit) {
  const uint16_t packets = r.u16();
  size_t index = 0;
  for (uint16_t p = 0; p < packets && r.ok(); ++p) {
    index += r.u8();
    const uint8_t n = r.u8();
    const size_t count = n == 0 ? 256 : n;
    for (size_t i = 0; i < count && r.ok(); ++i, ++index) {
      uint8_t rgb[3] = {r.u8(), r.u8(), r.u8()};
      if (six_bit)
        for (uint8_t& v : rgb) v = static_cast<uint8_t>(((v & 63) << 2) | ((v & 63) >> 4));
      if (r.ok() && index < palette.size()) palette[index] = {rgb[0], rgb[1], rgb[2], 255};
    }
  }
  if (!r.ok()) return Damaged(Tr("палитра обрывается"));
  return Status<>::Ok();
}

Status<> AsepriteFile::ReadTilesetChunk(ByteReader& r) {
  AseTileset set;
  set.id = r.u32();
  set.flags = r.u32();
  set.count = r.u32();
  set.tile_width = r.u16();
  set.tile_height = r.u16();
  r.s16();  // the base index shown to the user
  r.skip(14);
  const std::string name = ReadString(r);
  if (set.flags & 1) r.skip(8);
  if (!r.ok()) return Damaged(Tr("набор плиток обрывается"));
  if (!(set.flags & 2)) {
    // Kept only for a layer that draws from it; such a layer is refused by name.
    set.count = 0;
    tilesets_.push_back(std::move(set));
    return Status<>::Ok();
  }
  const uint32_t compressed = r.u32();
  auto data = r.bytes(compressed);
  if (!r.ok()) return Damaged(Format(Tr("набор плиток %s обрывается"), name.c_str()));
  const uint64_t bytes =
      uint64_t{set.tile_width} * set.tile_height * set.count * static_cast<uint64_t>(depth_ / 8);
  if (bytes > budget_ || bytes > uint64_t{compressed} * kDeflateMaxRatio + kDeflateSlack)
    return Damaged(Format(Tr("набор плиток %s: %u плиток %u x %u не получить из %u байт"),
                          name.c_str(), set.count, set.tile_width, set.tile_height, compressed));
  // The tilesets are held together for as long as the file is read: one budget for all of them.
  if (bytes > budget_ - held_bytes_)
    return Damaged(Format(Tr("набор плиток %s: %u плиток %u x %u не получить из %u байт"),
                          name.c_str(), set.count, set.tile_width, set.tile_height, compressed));
  held_bytes_ += bytes;
  held_grant_ = FrameMemoryGrant(held_bytes_);
  set.pixels.resize(bytes);
  Inflater inflater(data);
  if (!inflater.Fill(set.pixels))
    return Damaged(Format(Tr("набор плиток %s: сжатые данные повреждены"), name.c_str()));
  tilesets_.push_back(std::move(set));
  return Status<>::Ok();
}

Status<> AsepriteFile::CheckLayers() {
  const bool opacity_valid = header_flags_ & 1;
  // A group's opacity counts only where groups are composed apart.
  const bool group_opacity_valid = opacity_valid && (header_flags_ & 2);
  std::vector<int32_t> open_groups;  // the group last seen at each level
  for (size_t i = 0; i < layers_.size(); ++i) {
    AseLayer& layer = layers_[i];
    const size_t level = layer.level;
    if (level > 0 && level <= open_groups.size() && open_groups[level - 1] >= 0 &&
        layers_[open_groups[level - 1]].Group()) {
      layer.parent = open_groups[level - 1];
    }
    if (level < layers_.size()) {
      open_groups.resize(std::max(open_groups.size(), level + 1), -1);
      open_groups.resize(level + 1);
      open_groups[level] = static_cast<int32_t>(i);
    }
    uint8_t own = opacity_valid ? layer.opacity : 255;
    if (layer.Group() && !group_opacity_valid) own = 255;
    layer.shown = layer.Visible() && !layer.Reference();
    layer.opacity_in_groups = own;
    if (layer.parent >= 0) layer.shown = layer.shown && layers_[layer.parent].shown;
    if (layer.type == 2 && layer.shown) {
      const auto set = std::find_if(tilesets_.begin(), tilesets_.end(),
                                    [&](const AseTileset& s) { return s.id == layer.tileset; });
      if (set != tilesets_.end() && !(set->flags & 2))
        return Damaged(
            Format(Tr("слой %s: его набор плиток лежит в другом файле, а такие не читаются"),
                   layer.name.c_str()));
    }
  }
  // Parents come before their layers, so one pass in file order knows each parent's place.
  nesting_.assign(layers_.size(), 0);
  owner_.assign(layers_.size(), -1);
  child_groups_.assign(layers_.size() + 1, {});
  for (size_t i = 0; i < layers_.size(); ++i) {
    const int32_t parent = layers_[i].parent;
    if (parent < 0) continue;
    nesting_[i] = nesting_[parent] + 1;
    owner_[i] = nesting_[i] <= kMaxGroupCanvases + 1 ? parent : owner_[parent];
    if (layers_[i].Group() && nesting_[i] <= kMaxGroupCanvases)
      child_groups_[parent + 1].push_back(static_cast<int32_t>(i));
  }
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].Group() && layers_[i].parent < 0)
      child_groups_[0].push_back(static_cast<int32_t>(i));
  }
  for (const AseTag& tag : tags_) {
    if (tag.from > tag.to || tag.to >= frames_.size())
      return Damaged(Format(Tr("метка %s: кадры %u-%u, а в файле их %zu"), tag.name.c_str(),
                            tag.from + 1u, tag.to + 1u, frames_.size()));
  }
  return Status<>::Ok();
}

std::vector<std::string> AsepriteFile::HiddenLayers() const {
  std::vector<std::string> names;
  for (const AseLayer& layer : layers_) {
    if (!layer.Group() && !layer.shown && !layer.Reference()) names.push_back(layer.name);
  }
  return names;
}

const AseCel* AsepriteFile::Resolve(int32_t frame, const AseCel& cel) {
  const AseCel* at = &cel;
  // A link names the frame whose cel holds the pixels; chains are followed a few steps, never
  // round in a circle.
  for (int hops = 0; at->type == 1 && hops < 8; ++hops) {
    if (at->link >= frames_.size() || at->link == frame) return nullptr;
    const auto& cels = frames_[at->link].cels;
    work_ += cels.size();  // the search, held to the same bound as the drawing
    const auto found = std::find_if(cels.begin(), cels.end(),
                                    [&](const AseCel& c) { return c.layer == cel.layer; });
    if (found == cels.end()) return nullptr;
    frame = at->link;
    at = &*found;
  }
  return at->type == 1 ? nullptr : at;
}

Status<> AsepriteFile::Spend(uint64_t bytes) {
  work_ += bytes;
  if (work_ > work_limit_)
    return Damaged(Tr("кадры требуют больше работы, чем допускает размер файла"));
  return Status<>::Ok();
}

AsepriteFile::Box AsepriteFile::CelBox(const AseCel& cel, const AseCel& data) const {
  int64_t w = data.width, h = data.height;
  if (data.type == 3) {
    const auto set = std::find_if(tilesets_.begin(), tilesets_.end(), [&](const AseTileset& t) {
      return t.id == layers_[cel.layer].tileset;
    });
    if (set == tilesets_.end()) return {};
    w *= set->tile_width, h *= set->tile_height;
  }
  // A linked cel is drawn where its pixels' cel lies.
  return Box{std::max<int64_t>(0, data.x), std::max<int64_t>(0, data.y),
             std::min<int64_t>(width_, int64_t{data.x} + w),
             std::min<int64_t>(height_, int64_t{data.y} + h)};
}

Status<> AsepriteFile::ComposeFrame(int32_t frame, std::span<uint8_t> rgba) {
  std::fill(rgba.begin(), rgba.end(), uint8_t{0});
  if (frame < 0 || frame >= FrameCount()) return Damaged(Tr("нет такого кадра"));
  // Where the header says so, a group is composed apart, its children on a canvas of their own
  // that is then blended with the group's mode and opacity; otherwise a group only gathers
  // layers, which are drawn straight onto the sprite.
  const bool apart = header_flags_ & 2;
  // Each frame brings the cost of a layer or two over its whole canvas with it, as a frame of a
  // sprite whose layers are linked cels costs.
  work_limit_ += uint64_t(width_) * uint64_t(height_) * 4 * kWorkLayersPerFrame;
  if (Status<> spent = Spend(layers_.size() + frames_[frame].cels.size()); !spent.ok())
    return spent;
  cels_by_owner_.resize(layers_.size() + 1);
  for (auto& cels : cels_by_owner_) cels.clear();
  boxes_.assign(layers_.size(), Box{});
  for (const AseCel& cel : frames_[frame].cels) {
    if (cel.layer >= layers_.size()) continue;
    const AseLayer& layer = layers_[cel.layer];
    if (!layer.shown || layer.Group()) continue;
    const AseCel* data = Resolve(frame, cel);
    if (!data) continue;
    cels_by_owner_[apart ? owner_[cel.layer] + 1 : 0].push_back({&cel, data});
    boxes_[cel.layer].Add(CelBox(cel, *data));
  }
  // What a group's layers cover is what its canvas needs: children come after their parents.
  for (size_t i = layers_.size(); i-- > 0;) {
    if (layers_[i].parent >= 0) boxes_[layers_[i].parent].Add(boxes_[i]);
  }
  return ComposeLayers(frame, -1, 0, rgba);
}

Status<> AsepriteFile::ComposeLayers(int32_t frame, int32_t group, size_t depth,
                                     std::span<uint8_t> canvas) {
  const bool apart = header_flags_ & 2;
  struct Drawn {
    int32_t layer;
    const AseCel* cel;  // none for a group
    const AseCel* data;
    int32_t order;
    int32_t z;
  };
  std::vector<Drawn> order;
  for (const DrawnCel& d : cels_by_owner_[group + 1]) {
    const int32_t layer = d.cel->layer;
    order.push_back({layer, d.cel, d.data, layer + d.cel->z_index, d.cel->z_index});
  }
  if (apart) {
    for (const int32_t g : child_groups_[group + 1]) {
      // A group none of whose layers covers any of the canvas in this frame changes nothing.
      if (layers_[g].shown && !boxes_[g].Empty()) order.push_back({g, nullptr, nullptr, g, 0});
    }
  }
  // Back to front: a cel's layer moved by its z-index, the z-index itself deciding a tie.
  std::stable_sort(order.begin(), order.end(), [](const Drawn& a, const Drawn& b) {
    if (a.order != b.order) return a.order < b.order;
    if (a.z != b.z) return a.z < b.z;
    return a.layer < b.layer;
  });
  const uint64_t canvas_bytes = uint64_t(width_) * uint64_t(height_) * 4;
  const size_t canvas_row = static_cast<size_t>(width_) * 4;
  for (const Drawn& d : order) {
    if (d.cel) {
      if (Status<> drawn = DrawCel(frame, *d.cel, *d.data, canvas); !drawn.ok()) return drawn;
      continue;
    }
    // The sprite's canvas and the groups' together within the budget; past it, and for groups
    // nested deeper, a group's layers are drawn onto the canvas above.
    if (depth >= static_cast<size_t>(kMaxGroupCanvases) || canvas_bytes * (depth + 2) > budget_) {
      if (Status<> drawn = ComposeLayers(frame, d.layer, depth, canvas); !drawn.ok()) return drawn;
      continue;
    }
    // Only the box the group's layers cover is cleared, drawn on and blended.
    const Box& box = boxes_[d.layer];
    if (Status<> spent = Spend(2 * box.Area() * 4); !spent.ok()) return spent;
    // All the levels' canvases at once: a deeper group's must not move this one's vector.
    group_canvases_.resize(kMaxGroupCanvases);
    std::vector<uint8_t>& own = group_canvases_[depth];
    own.resize(canvas_bytes);
    const size_t x0 = static_cast<size_t>(box.x0) * 4;
    const size_t n = static_cast<size_t>(box.x1 - box.x0);
    for (int64_t y = box.y0; y < box.y1; ++y)
      std::fill_n(own.data() + static_cast<size_t>(y) * canvas_row + x0, n * 4, uint8_t{0});
    if (Status<> drawn = ComposeLayers(frame, d.layer, depth + 1, own); !drawn.ok()) return drawn;
    const AseLayer& layer = layers_[d.layer];
    for (int64_t y = box.y0; y < box.y1; ++y) {
      const size_t at = static_cast<size_t>(y) * canvas_row + x0;
      AseBlendRow(canvas.data() + at, own.data() + at, n, layer.blend, layer.opacity_in_groups);
    }
  }
  return Status<>::Ok();
}

Status<> AsepriteFile::DrawCel(int32_t frame, const AseCel& cel, const AseCel& data,
                               std::span<uint8_t> rgba) {
  const AseLayer& layer = layers_[cel.layer];
  const auto damaged = [&](const std::string& why) {
    return Damaged(
        Format(Tr("кадр %d, блок %u: ячейка слоя %s: "), frame + 1, cel.chunk, layer.name.c_str()) +
        why);
  };
  if (data.width == 0 || data.height == 0) return Status<>::Ok();
  // The rows down to the canvas's last are inflated whole; what lies on the canvas is blended.
  int64_t rows = int64_t{height_} - data.y;
  if (data.type == 3) {
    const auto set = std::find_if(tilesets_.begin(), tilesets_.end(),
                                  [&](const AseTileset& s) { return s.id == layer.tileset; });
    const int64_t th = set != tilesets_.end() && set->tile_height > 0 ? set->tile_height : 1;
    rows = rows > 0 ? (rows + th - 1) / th : 0;
  }
  rows = std::clamp<int64_t>(rows, 0, data.height);
  const uint64_t inflated_unit = data.type == 3 ? data.bits_per_tile / 8 : uint64_t(depth_ / 8);
  if (Status<> spent =
          Spend(uint64_t(rows) * data.width * inflated_unit + CelBox(cel, data).Area() * 4);
      !spent.ok())
    return damaged(spent.error);
  const unsigned t = unsigned{data.opacity} * layer.opacity_in_groups + 0x80;
  const uint8_t opacity = static_cast<uint8_t>(((t >> 8) + t) >> 8);
  PixelFormat format;
  format.bytes = depth_ / 8;
  format.palette = &palettes_[frames_[frame].palette];
  format.transparent = layer.Background() ? -1 : transparent_index_;

  payload_.resize(data.data_size);
  if (!bytes_->ReadAt(data.data_offset, payload_)) return damaged(Tr("данные не прочитаны"));
  std::optional<Inflater> inflater;
  if (data.type != 0) inflater.emplace(payload_);
  size_t raw_at = 0;

  const size_t unit = data.type == 3 ? data.bits_per_tile / 8 : static_cast<size_t>(format.bytes);
  row_.resize(size_t{data.width} * unit);
  const auto next_row = [&]() -> bool {
    if (!inflater) {
      std::memcpy(row_.data(), payload_.data() + raw_at, row_.size());
      raw_at += row_.size();
      return true;
    }
    return inflater->Fill(row_);
  };
  const size_t canvas_row = static_cast<size_t>(width_) * 4;
  uint8_t px[4];

  if (data.type != 3) {
    const int32_t x0 = std::max(0, -int32_t{data.x});
    const int32_t x1 = std::min<int32_t>(data.width, width_ - data.x);
    bool whole = true;
    for (int32_t y = 0; y < data.height; ++y) {
      const int32_t cy = data.y + y;
      if (cy >= height_) {
        whole = false;  // the rows below the canvas are not needed
        break;
      }
      if (!next_row()) return damaged(Tr("сжатые данные повреждены или короче ячейки"));
      if (cy < 0 || x0 >= x1) continue;
      uint8_t* out = rgba.data() + size_t(cy) * canvas_row + size_t(data.x + x0) * 4;
      const uint8_t* in = row_.data() + size_t(x0) * unit;
      if (format.bytes == 4) {
        AseBlendRow(out, in, size_t(x1 - x0), layer.blend, opacity);
        continue;
      }
      for (int32_t x = x0; x < x1; ++x, in += unit, out += 4) {
        format.ToRgba(in, px);
        AseBlendPixel(out, px, layer.blend, opacity);
      }
    }
    if (whole && inflater && inflater->MoreToCome())
      return damaged(
          Format(Tr("сжатые данные дают больше, чем %u x %u точек"), data.width, data.height));
    return Status<>::Ok();
  }

  // A tilemap: each tile a picture of its tileset, flipped as its bits say.
  const auto set = std::find_if(tilesets_.begin(), tilesets_.end(),
                                [&](const AseTileset& s) { return s.id == layer.tileset; });
  if (set == tilesets_.end()) return damaged(Tr("нет набора плиток этого слоя"));
  const int32_t tw = set->tile_width;
  const int32_t th = set->tile_height;
  const size_t tile_row = size_t(tw) * static_cast<size_t>(format.bytes);
  for (int32_t ty = 0; ty < data.height; ++ty) {
    if (int64_t{data.y} + int64_t{ty} * th >= height_) break;
    if (!next_row()) return damaged(Tr("сжатые данные повреждены или короче ячейки"));
    for (int32_t tx = 0; tx < data.width; ++tx) {
      const uint8_t* v = row_.data() + size_t(tx) * unit;
      uint32_t value = v[0];
      if (unit >= 2) value |= uint32_t{v[1]} << 8;
      if (unit == 4) value |= (uint32_t{v[2]} << 16) | (uint32_t{v[3]} << 24);
      if (!set->EmptyIsZero() && value == 0xFFFFFFFFu) continue;
      const uint32_t id = value & data.tile_id_mask;
      if ((set->EmptyIsZero() && id == 0) || id >= set->count) continue;
      const bool flip_x = value & data.x_flip_mask;
      const bool flip_y = value & data.y_flip_mask;
      const bool diagonal = (value & data.diagonal_flip_mask) && tw == th;
      const uint8_t* tile = set->pixels.data() + size_t(id) * th * tile_row;
      const int64_t left = int64_t{data.x} + int64_t{tx} * tw;
      const int64_t top = int64_t{data.y} + int64_t{ty} * th;
      // Only the part of the tile on the canvas is visited: a tile may be far larger than it.
      const int64_t y0 = std::max<int64_t>(0, -top), y1 = std::min<int64_t>(th, height_ - top);
      const int64_t x0 = std::max<int64_t>(0, -left), x1 = std::min<int64_t>(tw, width_ - left);
      for (int64_t y = y0; y < y1; ++y) {
        const int64_t cy = top + y;
        for (int64_t x = x0; x < x1; ++x) {
          const int64_t cx = left + x;
          int32_t sx = static_cast<int32_t>(x), sy = static_cast<int32_t>(y);
          if (diagonal) std::swap(sx, sy);
          if (flip_x) sx = tw - 1 - sx;
          if (flip_y) sy = th - 1 - sy;
          format.ToRgba(tile + size_t(sy) * tile_row + size_t(sx) * size_t(format.bytes), px);
          AseBlendPixel(rgba.data() + size_t(cy) * canvas_row + size_t(cx) * 4, px, layer.blend,
                        opacity);
        }
      }
    }
  }
  return Status<>::Ok();
}

uint64_t TagFrameCount(const AseTag& tag) {
  const uint64_t span = uint64_t{tag.to} - tag.from + 1;
  const bool ping_pong = tag.direction == AseTagDirection::PingPong ||
                         tag.direction == AseTagDirection::PingPongReverse;
  const uint64_t passes = tag.repeat != 0 ? tag.repeat : (ping_pong ? 2 : 1);
  if (!ping_pong || span == 1) return span * passes;
  return span + (passes - 1) * (span - 1);
}

std::vector<int32_t> TagFrameOrder(const AseTag& tag) {
  std::vector<int32_t> order;
  if (tag.from > tag.to) return order;
  order.reserve(TagFrameCount(tag));
  const int32_t from = tag.from;
  const int32_t to = tag.to;
  const bool ping_pong = tag.direction == AseTagDirection::PingPong ||
                         tag.direction == AseTagDirection::PingPongReverse;
  bool backwards = tag.direction == AseTagDirection::Reverse ||
                   tag.direction == AseTagDirection::PingPongReverse;
  // Unspecified plays once, and a ping-pong once each way.
  const int32_t passes = tag.repeat != 0 ? tag.repeat : (ping_pong ? 2 : 1);
  for (int32_t pass = 0; pass < passes; ++pass) {
    // A ping-pong pass turns on the frame the pass before ended on, and does not show it twice.
    const bool skip_first = ping_pong && pass > 0 && from != to;
    if (backwards) {
      for (int32_t f = skip_first ? to - 1 : to; f >= from; --f) order.push_back(f);
    } else {
      for (int32_t f = skip_first ? from + 1 : from; f <= to; ++f) order.push_back(f);
    }
    if (ping_pong) backwards = !backwards;
  }
  return order;
}

}  // namespace zorvan
