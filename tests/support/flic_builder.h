#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace zorvan::testing {

// Builds FLIC files chunk by chunk, for tests:
//
//   FlicBuilder b(4, 3);
//   b.Frame().Color256({{0, colours}}).ByteRun(indices);
//   b.Frame().DeltaFli(indices, next_indices);
//   b.RingFrame().ByteRun(indices);
//   b.WriteTo(path);
//
// Nothing is checked: every field can be set to any value, so damaged files are as easy to write
// as sound ones. Index frames are width x height palette indices, rows from the top.

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// One packet of a colour chunk: skip entries, then set colours.size() entries (256 is written as
// the count byte 0).
struct PalettePacket {
  uint8_t skip = 0;
  std::vector<Rgb> colours;
};

// One packet of a delta line, written as it stands: skip, count (signed), then data (count bytes
// of DELTA_FLI or 2 x count bytes of DELTA_FLC for a literal; 1 or 2 bytes for a run).
struct DeltaPacket {
  uint8_t skip = 0;
  int8_t count = 0;
  std::vector<uint8_t> data;
};

// One line of a DELTA_FLC chunk: raw words first (for undefined ones), then a skip word when
// skip_lines is above 0, a last-pixel word when last_pixel is set, the packet count and packets.
struct FlcLine {
  std::vector<uint16_t> raw_words;
  uint16_t skip_lines = 0;
  std::optional<uint8_t> last_pixel = std::nullopt;
  std::vector<DeltaPacket> packets;
};

// One line of a DELTA_FLI chunk: the packet count is packets.size() unless packet_count is set.
struct FliLine {
  std::vector<DeltaPacket> packets;
  std::optional<uint8_t> packet_count = std::nullopt;
};

class FlicBuilder {
 public:
  static constexpr uint16_t kMagicFli = 0xAF11;
  static constexpr uint16_t kMagicFlc = 0xAF12;

  class FrameBuilder {
   public:
    FrameBuilder& Color256(const std::vector<PalettePacket>& packets);
    FrameBuilder& Color64(const std::vector<PalettePacket>& packets);
    // A BYTE_RUN chunk coding the whole index frame.
    FrameBuilder& ByteRun(const std::vector<uint8_t>& indices);
    FrameBuilder& FliCopy(const std::vector<uint8_t>& indices);
    FrameBuilder& Black();
    FrameBuilder& DeltaFli(uint16_t skip_lines, const std::vector<FliLine>& lines);
    // A DELTA_FLI chunk that turns the index frame before into after.
    FrameBuilder& DeltaFli(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after);
    FrameBuilder& DeltaFlc(const std::vector<FlcLine>& lines);
    // A DELTA_FLC chunk that turns before into after (last-pixel words on odd widths).
    FrameBuilder& DeltaFlc(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after);
    FrameBuilder& Pstamp();
    // Any chunk: the size is 6 + data.size() unless declared_size is given.
    FrameBuilder& Chunk(uint16_t type, const std::vector<uint8_t>& data,
                        std::optional<uint32_t> declared_size = std::nullopt);
    // Bytes appended to the body with no chunk header.
    FrameBuilder& Raw(const std::vector<uint8_t>& bytes);

    // Frame header overrides; by default size, type 0xF1FA and the number of chunks added.
    FrameBuilder& Size(uint32_t size);
    FrameBuilder& Type(uint16_t type);
    FrameBuilder& ChunkCount(uint16_t count);

    std::vector<uint8_t> Bytes() const;

   private:
    friend class FlicBuilder;
    FrameBuilder(uint16_t width, uint16_t height) : width_(width), height_(height) {}
    FrameBuilder& AddChunk(uint16_t type, const std::vector<uint8_t>& data,
                           std::optional<uint32_t> declared_size = std::nullopt);

    uint16_t width_, height_;
    std::vector<uint8_t> body_;
    uint16_t chunks_ = 0;
    std::optional<uint32_t> size_;
    uint16_t type_ = 0xF1FA;
    std::optional<uint16_t> chunk_count_;
    bool ring_ = false;
  };

  FlicBuilder(uint16_t width, uint16_t height);

  // Header fields; by default FLC, depth 8, flags 3, frames = the frames added less the ring
  // frame, oframe1 = where the first frame is (FLC) or 0 (FLI).
  FlicBuilder& Magic(uint16_t magic);
  FlicBuilder& Fli() { return Magic(kMagicFli); }
  FlicBuilder& Depth(uint16_t depth);
  FlicBuilder& Flags(uint16_t flags);
  FlicBuilder& FrameCount(uint16_t frames);
  FlicBuilder& OFrame1(uint32_t offset);
  // A prefix chunk (type 0xF100) between the header and the first frame, holding data.
  FlicBuilder& Prefix(const std::vector<uint8_t>& data = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

  // A new frame, after those added so far. The reference stays valid while the builder lives.
  FrameBuilder& Frame();
  // The ring frame: a frame like the others that the header's frame count leaves out.
  FrameBuilder& RingFrame();

  std::vector<uint8_t> Build() const;
  void WriteTo(const std::string& path) const;

  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }

 private:
  uint16_t width_, height_;
  uint16_t magic_ = kMagicFlc;
  uint16_t depth_ = 8;
  uint16_t flags_ = 3;
  std::optional<uint16_t> frame_count_;
  std::optional<uint32_t> oframe1_;
  std::vector<uint8_t> prefix_;
  std::deque<FrameBuilder> frames_;
};

// A palette of 256 distinct, non-black colours (entry i never equals entry j), for tests that
// check which index a pixel was drawn with.
std::vector<Rgb> TestPalette();
// The RgbFrame that an index frame gives under a palette.
std::vector<uint8_t> ToRgb(const std::vector<uint8_t>& indices, const std::vector<Rgb>& palette);

// Index frames whose pixels repeat often enough to give BYTE_RUN both runs and literals.
std::vector<uint8_t> PatternFrame(size_t width, size_t height, unsigned seed);
// The frame with a scattering of pixels and one short stretch changed.
std::vector<uint8_t> Changed(std::vector<uint8_t> frame, unsigned seed);

}  // namespace zorvan::testing
