/*
 * Turns chained calls into the bytes of a FLIC animation. Calls on a frame append encoded chunks
 * to that frame's body; the frame header is put in front when the frame is serialised, and the
 * file header is filled in last, once the offsets and the total size are known. The encoders that
 * take whole index frames check their size, work out packets line by line, and pass the result to
 * the same chunk writer as hand-made packets. Header values set by the caller replace the computed
 * ones without changing the data they describe. The functions at the end make repeatable palettes
 * and pictures to feed the builder.
 */
#include "support/flic_builder.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "support/little_endian.h"
#include "support/temp_dir.h"

namespace zorvan::testing {

namespace {

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) {
  // Grown and then copied into: GCC 12 at -O3 takes a range insert into a vector it has just
  // sized for a write out of bounds (-Warray-bounds), which fails an optimised -Werror build.
  const size_t at = out.size();
  out.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<uint8_t> ColourChunkData(const std::vector<PalettePacket>& packets) {
  std::vector<uint8_t> data;
  Append16(data, static_cast<uint16_t>(packets.size()));
  for (const auto& packet : packets) {
    data.push_back(packet.skip);
    data.push_back(static_cast<uint8_t>(packet.colours.size()));  // 256 becomes 0
    for (const auto& c : packet.colours) data.insert(data.end(), {c.r, c.g, c.b});
  }
  return data;
}

// The signed count keeps its bit pattern, so -3 is written as 0xFD. The length of data is not
// compared with count.
void PutPacket(std::vector<uint8_t>& out, const DeltaPacket& packet) {
  out.push_back(packet.skip);
  out.push_back(static_cast<uint8_t>(packet.count));
  Append(out, packet.data);
}

// Runs before the encoders take pointers into a frame, as they index rows without bounds checks.
// The cast makes the product a size_t: two uint16_t values would otherwise multiply as int, which
// 65535 x 65535 overflows.
void CheckFrame(const std::vector<uint8_t>& indices, uint16_t width, uint16_t height) {
  if (indices.size() != static_cast<size_t>(width) * height) {
    throw std::invalid_argument("index frame size does not match the FLIC's width x height");
  }
}

// Packets that turn `before` into `after` along one line, `unit` pixels at a time (1 for
// DELTA_FLI, 2 for the word pairs of DELTA_FLC): each literal packet covers a run of changed
// units, and a gap longer than a skip byte is bridged with empty packets.
std::vector<DeltaPacket> LinePackets(const uint8_t* before, const uint8_t* after, size_t units,
                                     size_t unit) {
  auto differs = [&](size_t u) {
    return !std::equal(before + u * unit, before + (u + 1) * unit, after + u * unit);
  };
  std::vector<DeltaPacket> packets;
  size_t done = 0;  // units already passed
  for (size_t u = 0; u < units;) {
    if (!differs(u)) {
      ++u;
      continue;
    }
    // Counted in pixels from the end of the previous packet, not from the start of the line.
    size_t skip = (u - done) * unit;
    // The limit is the largest multiple of unit that fits a byte: 255 for single pixels, 254 for
    // pairs, so that a filler never splits a pair. A gap of 300 pixels in pairs becomes a filler
    // of 254 and a skip of 46.
    for (; skip > 255 - 255 % unit; skip -= 255 - 255 % unit) {
      packets.push_back({static_cast<uint8_t>(255 - 255 % unit), 0, {}});
    }
    // At most 127 units go into a packet, the most a positive int8_t holds. A longer run goes on
    // in the next packet with a skip of 0.
    size_t end = u;
    while (end < units && end - u < 127 && differs(end)) ++end;
    packets.push_back({static_cast<uint8_t>(skip), static_cast<int8_t>(end - u),
                       std::vector<uint8_t>(after + u * unit, after + end * unit)});
    done = u = end;
  }
  // Unchanged units at the end of the line get no packet, so an unchanged line gives an empty
  // list.
  return packets;
}

}  // namespace

using FrameBuilder = FlicBuilder::FrameBuilder;

FrameBuilder& FrameBuilder::AddChunk(uint16_t type, const std::vector<uint8_t>& data,
                                     std::optional<uint32_t> declared_size) {
  // The size counts the 6 bytes of this header as well. A declared size changes the field alone;
  // the data is still written whole.
  Append32(body_, declared_size.value_or(static_cast<uint32_t>(6 + data.size())));
  Append16(body_, type);
  Append(body_, data);
  ++chunks_;
  return *this;
}

FrameBuilder& FrameBuilder::Color256(const std::vector<PalettePacket>& packets) {
  return AddChunk(4, ColourChunkData(packets));
}

// Same layout as Color256, with the components written unscaled, so the caller gives them in this
// chunk's range of 0-63.
FrameBuilder& FrameBuilder::Color64(const std::vector<PalettePacket>& packets) {
  return AddChunk(11, ColourChunkData(packets));
}

FrameBuilder& FrameBuilder::ByteRun(const std::vector<uint8_t>& indices) {
  CheckFrame(indices, width_, height_);
  std::vector<uint8_t> data;
  for (size_t y = 0; y < height_; ++y) {
    const uint8_t* line = indices.data() + y * width_;
    // Length of the run of equal pixels from x on, at least 1 and at most 127, the largest
    // positive signed byte.
    auto run_at = [&](size_t x) {
      size_t n = 1;
      while (x + n < width_ && n < 127 && line[x + n] == line[x]) ++n;
      return n;
    };
    std::vector<uint8_t> packets;
    size_t count = 0;
    for (size_t x = 0; x < width_; ++count) {
      size_t run = run_at(x);
      if (run >= 3 || run == width_ - x) {
        packets.push_back(static_cast<uint8_t>(run));
        packets.push_back(line[x]);
        x += run;
        continue;
      }
      size_t start = x;
      while (x < width_ && x - start < 128 && (run_at(x) < 3 || x == start)) ++x;
      // A literal has a negative count, which is why it may hold 128 pixels where a run stops at
      // 127.
      packets.push_back(static_cast<uint8_t>(-static_cast<int>(x - start)));
      packets.insert(packets.end(), line + start, line + x);
    }
    // The count stays at 255 when a wide line needs more packets, yet they all follow, so a reader
    // has to go by the line width.
    data.push_back(static_cast<uint8_t>(std::min<size_t>(count, 255)));
    Append(data, packets);
  }
  return AddChunk(15, data);
}

FrameBuilder& FrameBuilder::FliCopy(const std::vector<uint8_t>& indices) {
  CheckFrame(indices, width_, height_);
  return AddChunk(16, indices);
}

FrameBuilder& FrameBuilder::Black() {
  return AddChunk(13, {});
}

FrameBuilder& FrameBuilder::DeltaFli(uint16_t skip_lines, const std::vector<FliLine>& lines) {
  std::vector<uint8_t> data;
  Append16(data, skip_lines);
  Append16(data, static_cast<uint16_t>(lines.size()));
  for (const auto& line : lines) {
    data.push_back(line.packet_count.value_or(static_cast<uint8_t>(line.packets.size())));
    for (const auto& packet : line.packets) PutPacket(data, packet);
  }
  return AddChunk(12, data);
}

FrameBuilder& FrameBuilder::DeltaFli(const std::vector<uint8_t>& before,
                                     const std::vector<uint8_t>& after) {
  CheckFrame(before, width_, height_);
  CheckFrame(after, width_, height_);
  auto row_differs = [&](size_t y) {
    return !std::equal(before.begin() + y * width_, before.begin() + (y + 1) * width_,
                       after.begin() + y * width_);
  };
  // Narrows the chunk to the rows from the first changed one up to, but not including, last. With
  // changes in rows 2 and 5 these are 2 and 6, and rows 3 and 4 are still written, as lines with
  // no packets.
  size_t first = 0, last = height_;
  while (first < height_ && !row_differs(first)) ++first;
  while (last > first && !row_differs(last - 1)) --last;
  std::vector<FliLine> lines;
  for (size_t y = first; y < last; ++y) {
    auto packets = LinePackets(&before[y * width_], &after[y * width_], width_, 1);
    // The packet count of a line is a single byte in this chunk type.
    if (packets.size() > 255) throw std::invalid_argument("line too busy for DELTA_FLI");
    lines.push_back({packets, std::nullopt});
  }
  // When nothing changed, first has run to the height; the chunk then says 0 lines skipped and 0
  // lines coded.
  return DeltaFli(static_cast<uint16_t>(first == height_ ? 0 : first), lines);
}

FrameBuilder& FrameBuilder::DeltaFlc(const std::vector<FlcLine>& lines) {
  std::vector<uint8_t> data;
  Append16(data, static_cast<uint16_t>(lines.size()));
  for (const auto& line : lines) {
    for (uint16_t word : line.raw_words) Append16(data, word);
    // Written as a negative word, so 3 lines are 0xFFFD. The top two bits tell the words apart: 11
    // is a skip, 10 a last pixel, 00 the packet count, which has to come last because the packets
    // follow it.
    if (line.skip_lines > 0) Append16(data, static_cast<uint16_t>(-line.skip_lines));
    if (line.last_pixel) Append16(data, static_cast<uint16_t>(0x8000 | *line.last_pixel));
    Append16(data, static_cast<uint16_t>(line.packets.size()));
    for (const auto& packet : line.packets) PutPacket(data, packet);
  }
  return AddChunk(7, data);
}

FrameBuilder& FrameBuilder::DeltaFlc(const std::vector<uint8_t>& before,
                                     const std::vector<uint8_t>& after) {
  CheckFrame(before, width_, height_);
  CheckFrame(after, width_, height_);
  std::vector<FlcLine> lines;
  size_t skipped = 0;
  for (size_t y = 0; y < height_; ++y) {
    const uint8_t* b = &before[y * width_];
    const uint8_t* a = &after[y * width_];
    FlcLine line;
    line.packets = LinePackets(b, a, width_ / 2, 2);
    // Pairs cover width / 2 x 2 pixels, so on an odd width the last pixel needs a word of its own.
    // A line where it alone changed is still written, with 0 packets.
    if (width_ % 2 == 1 && b[width_ - 1] != a[width_ - 1]) line.last_pixel = a[width_ - 1];
    if (line.packets.empty() && !line.last_pixel) {
      ++skipped;
      continue;
    }
    // 0xC000 is -16384, the longest skip one word can hold. After 20000 unchanged rows, one such
    // word goes out and skip_lines gets the other 3616. Unchanged rows at the bottom are never
    // written.
    for (; skipped > 16384; skipped -= 16384) line.raw_words.push_back(0xC000);
    line.skip_lines = static_cast<uint16_t>(skipped);
    skipped = 0;
    lines.push_back(line);
  }
  return DeltaFlc(lines);
}

FrameBuilder& FrameBuilder::Pstamp() {
  // A 1 x 1 stamp: height, width, translation flag, then one FPS_COPY sub-chunk of one pixel.
  return AddChunk(18, {1, 0, 1, 0, 1, 0, 7, 0, 0, 0, 16, 0, 0});
}

FrameBuilder& FrameBuilder::Chunk(uint16_t type, const std::vector<uint8_t>& data,
                                  std::optional<uint32_t> declared_size) {
  return AddChunk(type, data, declared_size);
}

// These bytes count towards the frame's default size but not towards its number of chunks.
FrameBuilder& FrameBuilder::Raw(const std::vector<uint8_t>& bytes) {
  Append(body_, bytes);
  return *this;
}

FrameBuilder& FrameBuilder::Size(uint32_t size) {
  size_ = size;
  return *this;
}

FrameBuilder& FrameBuilder::Type(uint16_t type) {
  type_ = type;
  return *this;
}

FrameBuilder& FrameBuilder::ChunkCount(uint16_t count) {
  chunk_count_ = count;
  return *this;
}

std::vector<uint8_t> FrameBuilder::Bytes() const {
  std::vector<uint8_t> out;
  Append32(out, size_.value_or(static_cast<uint32_t>(16 + body_.size())));
  Append16(out, type_);
  Append16(out, chunk_count_.value_or(chunks_));
  // Pads the 8 bytes written so far to the 16-byte header, so it has to come before the body is
  // appended.
  out.resize(16, 0);  // delay, reserved, width and height overrides
  Append(out, body_);
  return out;
}

FlicBuilder::FlicBuilder(uint16_t width, uint16_t height) : width_(width), height_(height) {}

FlicBuilder& FlicBuilder::Magic(uint16_t magic) {
  magic_ = magic;
  return *this;
}

FlicBuilder& FlicBuilder::Depth(uint16_t depth) {
  depth_ = depth;
  return *this;
}

FlicBuilder& FlicBuilder::Flags(uint16_t flags) {
  flags_ = flags;
  return *this;
}

FlicBuilder& FlicBuilder::FrameCount(uint16_t frames) {
  frame_count_ = frames;
  return *this;
}

FlicBuilder& FlicBuilder::OFrame1(uint32_t offset) {
  oframe1_ = offset;
  return *this;
}

// A second call replaces the earlier prefix.
FlicBuilder& FlicBuilder::Prefix(const std::vector<uint8_t>& data) {
  prefix_.clear();
  Append32(prefix_, static_cast<uint32_t>(6 + data.size()));
  Append16(prefix_, 0xF100);
  Append(prefix_, data);
  return *this;
}

FrameBuilder& FlicBuilder::Frame() {
  // A deque keeps references to its elements valid when it grows at the end, which callers holding
  // an earlier frame depend on.
  frames_.push_back(FrameBuilder(width_, height_));
  return frames_.back();
}

FrameBuilder& FlicBuilder::RingFrame() {
  FrameBuilder& ring = Frame();
  // The flag affects the frame count alone; the frame's place in the file is the order of the
  // calls.
  ring.ring_ = true;
  return ring;
}

std::vector<uint8_t> FlicBuilder::Build() const {
  std::vector<uint8_t> out(128, 0);
  Append(out, prefix_);
  const uint32_t first = static_cast<uint32_t>(out.size());
  uint32_t second = 0;
  uint16_t counted = 0;
  for (size_t i = 0; i < frames_.size(); ++i) {
    // The second frame's offset, whether or not it is the ring frame; it stays 0 when there are
    // fewer than two frames.
    if (i == 1) second = static_cast<uint32_t>(out.size());
    Append(out, frames_[i].Bytes());
    if (!frames_[i].ring_) ++counted;
  }
  Set32(out, 0, static_cast<uint32_t>(out.size()));
  Set16(out, 4, magic_);
  Set16(out, 6, frame_count_.value_or(counted));
  Set16(out, 8, width_);
  Set16(out, 10, height_);
  Set16(out, 12, depth_);
  Set16(out, 14, flags_);
  Set32(out, 16, 70);  // speed, milliseconds per frame
  // An offset set by the caller is written for FLI as well; just the default depends on the magic.
  Set32(out, 80, oframe1_.value_or(magic_ == kMagicFli ? 0 : first));
  if (magic_ != kMagicFli) Set32(out, 84, second);
  return out;
}

void FlicBuilder::WriteTo(const std::string& path) const {
  WriteFileBytes(path, Build());
}

std::vector<Rgb> TestPalette() {
  std::vector<Rgb> palette(256);
  for (size_t i = 0; i < 256; ++i) {
    // Red alone makes the entries distinct, and green is 255 where red is 0. Blue wraps at 256:
    // entry 40 is (40, 215, 27).
    palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                  static_cast<uint8_t>(i * 7 + 3)};
  }
  return palette;
}

// The palette needs an entry for every index in the frame, as the lookup is unchecked.
std::vector<uint8_t> ToRgb(const std::vector<uint8_t>& indices, const std::vector<Rgb>& palette) {
  std::vector<uint8_t> rgb;
  rgb.reserve(indices.size() * 3);
  for (uint8_t i : indices) rgb.insert(rgb.end(), {palette[i].r, palette[i].g, palette[i].b});
  return rgb;
}

std::vector<uint8_t> PatternFrame(size_t width, size_t height, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> frame(width * height);
  uint8_t value = 0;
  for (auto& pixel : frame) {
    // About one pixel in four draws a new value and the others repeat the last one, also across
    // row ends. Using the generator's output directly, without a distribution, gives the same
    // frame for a seed with any standard library.
    if (random() % 4 == 0) value = static_cast<uint8_t>(random());
    pixel = value;
  }
  return frame;
}

std::vector<uint8_t> Changed(std::vector<uint8_t> frame, unsigned seed) {
  std::mt19937 random(seed);
  // The frame must not be empty, since its size is the divisor. 64 pixels get 9 flips; a pixel hit
  // twice is back at its old value.
  for (size_t i = 0; i < frame.size() / 8 + 1; ++i) frame[random() % frame.size()] ^= 0x5A;
  const size_t start = random() % frame.size();
  // The stretch is cut off at the end of the frame, so it can be shorter than 9 pixels.
  for (size_t i = start; i < std::min(frame.size(), start + 9); ++i) frame[i] = 200;
  return frame;
}

}  // namespace zorvan::testing
