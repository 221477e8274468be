#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/memory_limit.h"
#include "common/result.h"

namespace zorvan {

// The bytes of an Aseprite file, read at chosen offsets: the file on disk (cel pixels are read
// again for each frame composed, so a long animation never lies in memory whole) or a buffer.
class AseBytes {
 public:
  virtual ~AseBytes() = default;
  virtual uint64_t Size() const = 0;
  // True when all of dest came from offset on.
  virtual bool ReadAt(uint64_t offset, std::span<uint8_t> dest) = 0;
};

// The file at path, or nothing when it cannot be opened for reading.
std::unique_ptr<AseBytes> OpenAseFile(const std::string& path);
// Bytes held by the caller for as long as the reader is used.
std::unique_ptr<AseBytes> AseBytesInMemory(std::span<const uint8_t> bytes);

enum class AseBlendMode : uint16_t {
  Normal = 0,
  Multiply,
  Screen,
  Overlay,
  Darken,
  Lighten,
  ColorDodge,
  ColorBurn,
  HardLight,
  SoftLight,
  Difference,
  Exclusion,
  Hue,
  Saturation,
  Color,
  Luminosity,
  Addition,
  Subtract,
  Divide,
};
inline constexpr uint16_t kAseBlendModes = 19;

enum class AseTagDirection : uint8_t { Forward = 0, Reverse, PingPong, PingPongReverse };

struct AseLayer {
  uint16_t flags = 0;
  uint16_t type = 0;  // 0 image, 1 group, 2 tilemap
  uint16_t level = 0;
  uint16_t blend = 0;
  uint8_t opacity = 255;
  std::string name;
  uint32_t tileset = 0;
  int32_t parent = -1;  // the group it lies in, or -1
  // Drawn at all: visible itself and in every group above it, not a reference layer.
  bool shown = false;
  // Its own opacity where the header says it is valid (a group's only where groups are composed
  // apart), else 255.
  uint8_t opacity_in_groups = 255;

  bool Visible() const { return flags & 1; }
  bool Background() const { return flags & 8; }
  bool Reference() const { return flags & 64; }
  bool Group() const { return type == 1; }
};

struct AseTag {
  uint16_t from = 0;
  uint16_t to = 0;
  AseTagDirection direction = AseTagDirection::Forward;
  uint16_t repeat = 0;  // 0: once (for ping-pong, once each way)
  std::string name;
};

// Where a cel's pixels lie in the file and what its header says of them.
struct AseCel {
  uint16_t layer = 0;
  int16_t x = 0;
  int16_t y = 0;
  uint8_t opacity = 255;
  uint16_t type = 0;  // 0 raw, 1 linked, 2 compressed image, 3 compressed tilemap
  int16_t z_index = 0;
  uint16_t link = 0;  // the frame a linked cel shows
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t bits_per_tile = 32;
  uint32_t tile_id_mask = 0x1fffffff;
  uint32_t x_flip_mask = 0;
  uint32_t y_flip_mask = 0;
  uint32_t diagonal_flip_mask = 0;
  uint64_t data_offset = 0;  // in the file
  uint32_t data_size = 0;
  uint32_t chunk = 0;  // its place in its frame, counted from 1, for the reasons
};

struct AseTileset {
  uint32_t id = 0;
  uint32_t flags = 0;
  uint32_t count = 0;
  uint16_t tile_width = 0;
  uint16_t tile_height = 0;
  std::vector<uint8_t> pixels;  // tile_width x (tile_height x count), in the sprite's depth
  bool EmptyIsZero() const { return flags & 4; }
};

using AsePalette = std::array<std::array<uint8_t, 4>, 256>;

struct AseFrame {
  uint16_t duration = 0;  // milliseconds
  std::vector<AseCel> cels;
  uint32_t palette = 0;  // index into AsepriteFile::Palettes()
};

// An Aseprite file (.aseprite, .ase): its header, layers, palettes, tags and tilesets read at
// open, and any frame composed on demand as Aseprite exports the whole sprite. Every size and
// offset in the file is checked before it is used; a damaged file gives a reason naming the frame
// and the chunk.
class AsepriteFile {
 public:
  // Reads the file's structure; the cels' pixels are left where they lie. The reason when the
  // bytes are not an Aseprite file or are damaged.
  // Nothing derived from the file (a tileset's pixels) may take more than budget bytes.
  Status<> Open(std::unique_ptr<AseBytes> bytes, uint64_t budget = uint64_t{512} << 20);

  uint64_t FileSize() const { return bytes_ ? bytes_->Size() : 0; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Depth() const { return depth_; }
  int32_t FrameCount() const { return static_cast<int32_t>(frames_.size()); }
  const std::vector<AseFrame>& Frames() const { return frames_; }
  const std::vector<AseLayer>& Layers() const { return layers_; }
  const std::vector<AseTag>& Tags() const { return tags_; }
  const std::vector<AsePalette>& Palettes() const { return palettes_; }
  uint8_t TransparentIndex() const { return transparent_index_; }
  // What the file's structure holds in memory while it is read (its tilesets' pixels), granted as
  // it is read and held to the budget with the canvas.
  uint64_t HeldBytes() const { return held_bytes_; }
  // The names of the layers that are not drawn because they or a group above them are hidden.
  std::vector<std::string> HiddenLayers() const;

  // Composes frame (counted from 0) into rgba: Width x Height x 4 bytes, red, green, blue, alpha,
  // rows from the top, not premultiplied; transparent where no layer draws. The reason, naming
  // the frame and the cel's chunk, when a cel's pixels are damaged.
  // Every cel drawn and group composed costs the bytes it inflates and the pixels it touches (4
  // bytes each): the frames together may cost this many, or as many as the file's size allows at
  // this many a byte, and each frame composed the canvas kWorkLayersPerFrame times over (a linked
  // cel of a few bytes draws a whole canvas again, a group blends its canvas); a frame past it is
  // refused.
  Status<> ComposeFrame(int32_t frame, std::span<uint8_t> rgba);
  static constexpr uint64_t kWorkFree = uint64_t{1} << 30;
  static constexpr uint64_t kWorkPerByte = 1024;
  static constexpr uint64_t kWorkLayersPerFrame = 2;

 private:
  Status<> ReadFrameChunks(int32_t frame, std::span<const uint8_t> body, uint64_t body_offset,
                           uint32_t chunks);
  Status<> ReadLayerChunk(ByteReader& chunk);
  Status<> ReadCelChunk(uint64_t data_at, uint32_t data_size, uint32_t index, AseFrame& frame);
  Status<> ReadTagsChunk(ByteReader& chunk);
  Status<> ReadPaletteChunk(ByteReader& chunk, AsePalette& palette);
  Status<> ReadOldPaletteChunk(ByteReader& chunk, AsePalette& palette, bool six_bit);
  Status<> ReadTilesetChunk(ByteReader& chunk);
  Status<> CheckLayers();
  const AseCel* Resolve(int32_t frame, const AseCel& cel);
  Status<> ComposeLayers(int32_t frame, int32_t group, size_t depth, std::span<uint8_t> canvas);
  Status<> DrawCel(int32_t frame, const AseCel& cel, const AseCel& data, std::span<uint8_t> rgba);
  Status<> Spend(uint64_t bytes);
  // Groups nested deeper than this are not composed apart: all the layers in one are drawn
  // straight onto the canvas of the group at this depth, without a deeper call for each.
  static constexpr int32_t kMaxGroupCanvases = 8;

  // The part of the canvas a cel or the cels below a layer cover, in pixels, end exclusive.
  struct Box {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
    uint64_t Area() const { return Empty() ? 0 : uint64_t(x1 - x0) * uint64_t(y1 - y0); }
    void Add(const Box& b) {
      if (b.Empty()) return;
      x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0);
      x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
    }
  };
  Box CelBox(const AseCel& cel, const AseCel& data) const;
  struct DrawnCel {
    const AseCel* cel;
    const AseCel* data;  // the cel that holds the pixels (another frame's for a linked cel)
  };

  std::unique_ptr<AseBytes> bytes_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t depth_ = 32;
  uint32_t header_flags_ = 0;
  uint16_t speed_ = 100;
  uint8_t transparent_index_ = 0;
  std::vector<AseLayer> layers_;
  std::vector<AseFrame> frames_;
  std::vector<AseTag> tags_;
  std::vector<AsePalette> palettes_;
  std::vector<AseTileset> tilesets_;
  uint64_t budget_ = 0;
  uint64_t held_bytes_ = 0;
  // The tilesets' bytes, held against what the other conversions of the process hold from the
  // first one on (zorvan-cli -j N): a file opened while others hold the budget waits its turn.
  FrameMemoryGrant held_grant_;
  uint64_t work_ = 0;
  uint64_t work_limit_ = 0;
  std::vector<int32_t> nesting_;  // a layer's groups above it
  // The group whose composition draws a layer's cels: its parent, or the group at the deepest
  // depth composed apart above it.
  std::vector<int32_t> owner_;
  std::vector<std::vector<int32_t>> child_groups_;  // a group's (at 1 + its index; 0: the sprite)
  // The frame being composed: its cels by the group that draws them (as child_groups_), and the
  // box each layer's cels cover, with those of the layers below a group in the group's.
  std::vector<std::vector<DrawnCel>> cels_by_owner_;
  std::vector<Box> boxes_;
  std::vector<uint8_t> chunk_;                        // the chunk being read at open
  std::vector<uint8_t> payload_;                      // the cel being drawn, as it lies in the file
  std::vector<uint8_t> row_;                          // one of its rows, inflated
  std::vector<std::vector<uint8_t>> group_canvases_;  // one a level of groups composed apart
};

// The frames (counted from 0) of tag in the order Aseprite's export of that tag gives them:
// reversed for a reverse tag, there and back for ping-pong, repeated as its count says.
std::vector<int32_t> TagFrameOrder(const AseTag& tag);
// How many frames TagFrameOrder gives, told before they are listed (a tag may repeat 65535 frames
// 65535 times).
uint64_t TagFrameCount(const AseTag& tag);

// Blends one pixel of src (not premultiplied) over dest with the blend mode and an opacity of
// 0-255, as Aseprite composes its layers.
void AseBlendPixel(uint8_t* dest, const uint8_t* src, uint16_t mode, uint8_t opacity);
// The same for n pixels side by side.
void AseBlendRow(uint8_t* dest, const uint8_t* src, size_t n, uint16_t mode, uint8_t opacity);

}  // namespace zorvan
