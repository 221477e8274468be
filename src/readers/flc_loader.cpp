#include "readers/flc_loader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <unistd.h>

#include "common/memory_limit.h"
#include "common/translation.h"

namespace zorvan {

namespace {

constexpr uint16_t kMagicFli = 0xAF11;
constexpr uint16_t kMagicFlc = 0xAF12;
constexpr uint16_t kFrameType = 0xF1FA;
// Written by some encoders for ordinary frames; players read it as 0xF1FA.
constexpr uint16_t kFrameTypeAlso = 0xF5FA;
constexpr size_t kFlicHeaderSize = 128;
constexpr size_t kFrameHeaderSize = 16;
constexpr size_t kChunkHeaderSize = 6;

enum ChunkType : uint16_t {
  kColor256 = 4,
  kDeltaFlc = 7,
  kColor64 = 11,
  kDeltaFli = 12,
  kBlack = 13,
  kByteRun = 15,
  kFliCopy = 16,
  kPstamp = 18,
};

// Copies and fills of palette indices. Most packets hold a few pixels: a few word stores, which
// may overlap, cover them without the start-up cost of a block copy.
inline void CopyIndices(uint8_t* out, const uint8_t* in, uint64_t n) {
  if (n >= 32) {
    uint64_t i = 0;
    for (; i + 32 <= n; i += 32) std::memcpy(out + i, in + i, 32);
    std::memcpy(out + n - 32, in + n - 32, 32);
  } else if (n >= 16) {
    std::memcpy(out, in, 16);
    std::memcpy(out + n - 16, in + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else {
    for (uint64_t i = 0; i < n; ++i) out[i] = in[i];
  }
}

// n indices of the pattern first, second, first, ... (first == second for a run of one index).
inline void FillIndices(uint8_t* out, uint8_t first, uint8_t second, uint64_t n) {
  uint8_t word[32];
  for (unsigned k = 0; k < 32; ++k) word[k] = (k & 1) ? second : first;
  uint64_t i = 0;
  for (; i + 32 <= n; i += 32) std::memcpy(out + i, word, 32);
  for (; i < n; ++i) out[i] = word[i & 31];
}

// The RgbFrame seen as one run of pixels counted from the top-left corner, with the output
// position that the pixel chunks move on. Every position in a chunk only ever moves forward, so a
// run is clipped once against the end of the frame and then written without further checks;
// whatever would land at or past the last pixel is dropped. Positions are 64-bit: the largest
// advance a frame body can ask for (2^31 skip words of 2^30 pixels each) still fits.
//
// Each pixel is one lookup of a 4-byte colour and one 4-byte store, whose fourth byte the next
// pixel overwrites; the last pixel of a run is stored with its three bytes alone, so nothing after
// the run changes. While `indexed`, the writers put the palette indices into `index` instead.
struct Canvas {
  Canvas(std::span<uint8_t> frame, const FlicHeader& header, const FlicPalette& palette,
         uint8_t* index = nullptr, FrameChanges* changes = nullptr)
      : rgb(frame),
        palette(palette),
        index(index),
        changes(changes),
        width(header.Width()),
        height(header.Height()),
        pixels(std::min<uint64_t>(width * height, frame.size() / 3)) {}

  // Each writer returns the position after the run, whether or not all of it fitted.
  uint64_t Put(uint64_t at, std::span<const uint8_t> indices) {
    if (at < pixels && !indices.empty()) {
      const uint64_t n = std::min<uint64_t>(indices.size(), pixels - at);
      if (indexed) {
        CopyIndices(index + at, indices.data(), n);
        return at + indices.size();
      }
      const uint32_t* colour = Colours();
      const uint8_t* in = indices.data();
      uint8_t* out = rgb.data() + at * 3;
      for (uint64_t i = 0; i + 1 < n; ++i, out += 3) std::memcpy(out, &colour[in[i]], 4);
      std::memcpy(out, &colour[in[n - 1]], 3);
    }
    return at + indices.size();
  }

  uint64_t Fill(uint64_t at, uint8_t value, uint64_t count) {
    if (at < pixels) {
      if (indexed) {
        FillIndices(index + at, value, value, std::min<uint64_t>(count, pixels - at));
        return at + count;
      }
      const uint32_t* colour = Colours();
      Repeat(rgb.data() + at * 3, std::min<uint64_t>(count, pixels - at), colour[value],
             colour[value]);
    }
    return at + count;
  }

  uint64_t FillPairs(uint64_t at, uint8_t first, uint8_t second, uint64_t pairs) {
    if (at < pixels) {
      if (indexed) {
        FillIndices(index + at, first, second, std::min<uint64_t>(pairs * 2, pixels - at));
        return at + pairs * 2;
      }
      const uint32_t* colour = Colours();
      Repeat(rgb.data() + at * 3, std::min<uint64_t>(pairs * 2, pixels - at), colour[first],
             colour[second]);
    }
    return at + pairs * 2;
  }

  // The palette entries changed: the colours are looked up afresh at the next pixel.
  void PaletteChanged() { colours_ready = false; }

  // The pixels [at, end) may have been written.
  void Changed(uint64_t at, uint64_t end) {
    if (changes) changes->Mark(at, end);
  }
  // The line whose packets are being written: its first pixel, and the row whose first pixel
  // is that or lies before it (the line may start anywhere in the run of pixels).
  void StartLine(uint64_t at) {
    if (width == 0) return;
    if (at - row_start >= width) {
      row = at / width;
      row_start = row * width;
    }
    run_begin = at;
  }
  // A line's packets write runs of pixels left to right, from run_begin on: a skip of more than
  // FrameChanges::kJoinGap ends the run (the pixels up to at) and starts the next one after it,
  // so that sprites far apart on a line are noted apart.
  void Skip(uint64_t at, unsigned skip) {
    if (skip > FrameChanges::kJoinGap) {
      LineRun(at);
      run_begin = at + skip;
    }
  }
  // The line's run that ends at end.
  void LineRun(uint64_t end) {
    if (changes && run_begin < end) changes->MarkOnRow(row, row_start, run_begin, end);
  }
  // Any pixel may have been written.
  void ChangedAll() {
    if (changes) changes->all = true;
  }

  std::span<uint8_t> rgb;
  const FlicPalette& palette;
  uint8_t* const index;         // width x height palette indices, or null
  FrameChanges* const changes;  // where the pixels written are noted, or null
  bool indexed = false;
  const uint64_t width;
  const uint64_t height;
  const uint64_t pixels;  // how many pixels the frame holds; a write at or past this is dropped
  uint64_t position = 0;  // the output position
  uint64_t row = 0, row_start = 0, run_begin = 0;  // see StartLine and Skip

 private:
  // The palette as 4-byte colours (red, green, blue, 0 in memory order), made when first needed.
  const uint32_t* Colours() {
    if (!colours_ready) {
      for (size_t i = 0; i < colours.size(); ++i) {
        const uint8_t entry[4] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 0};
        std::memcpy(&colours[i], entry, 4);
      }
      colours_ready = true;
    }
    return colours.data();
  }

  // n pixels of the colours a and b taking turns (a == b for a run of one colour). A long run is
  // copied 24 bytes (eight pixels) a step from a pattern laid out once.
  static void Repeat(uint8_t* out, uint64_t n, uint32_t a, uint32_t b) {
    if (n >= 16) {
      uint8_t pattern[8 * 3 + 1];
      for (unsigned k = 0; k < 8; ++k) std::memcpy(pattern + 3 * k, (k & 1) ? &b : &a, 4);
      for (; n >= 8; n -= 8, out += 24) std::memcpy(out, pattern, 24);
    }
    if (n == 0) return;
    // Whole steps of eight pixels have kept the turns in step.
    uint64_t i = 0;
    for (; i + 1 < n; ++i, out += 3) std::memcpy(out, (i & 1) ? &b : &a, 4);
    std::memcpy(out, (i & 1) ? &b : &a, 3);
  }

  std::array<uint32_t, 256> colours;
  bool colours_ready = false;
};

// The decoders' fast lanes, for a canvas that holds indices: while the data holds the longest
// packet there can be and the frame reaches past the furthest pixel it can write, a packet is
// decoded straight from the bytes, with no check per byte. The checked loops take over for the
// rest, at the same place, so what is decoded is the same either way.

// n indices of the pattern first, second, first, ... for an even n of 2 to 256.
inline void FillIndexPairs(uint8_t* out, uint8_t first, uint8_t second, uint64_t n) {
  const uint64_t pattern = (uint64_t{first} | uint64_t{second} << 8) * 0x0001000100010001ull;
  if (n < 8) {
    for (uint64_t i = 0; i < n; i += 2) std::memcpy(out + i, &pattern, 2);
    return;
  }
  for (uint64_t i = 0; i + 8 <= n; i += 8) std::memcpy(out + i, &pattern, 8);
  std::memcpy(out + n - 8, &pattern, 8);  // n - 8 is even: the turns stay in step
}

// n copies of one index, 0 to 127 of them.
inline void FillIndex(uint8_t* out, uint8_t value, uint64_t n) {
  const uint64_t pattern = value * 0x0101010101010101ull;
  if (n < 8) {
    for (uint64_t i = 0; i < n; ++i) out[i] = value;
    return;
  }
  for (uint64_t i = 0; i + 8 <= n; i += 8) std::memcpy(out + i, &pattern, 8);
  std::memcpy(out + n - 8, &pattern, 8);
}

// Copies an even number n (0 to 254) of indices: a few word stores, which may overlap.
inline void CopyIndexWords(uint8_t* out, const uint8_t* in, uint64_t n) {
  if (n >= 16) return CopyIndices(out, in, n);
  if (n >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + n - 8, in + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + n - 4, in + n - 4, 4);
  } else if (n == 2) {
    std::memcpy(out, in, 2);
  }
}

// DELTA_FLC packets of one line: a skip, a count and up to 127 words (256 bytes), reaching at
// most 255 + 256 pixels on. Returns how many of the packets it decoded; column and the line's run
// (see Canvas::Skip) move on.
unsigned DeltaFlcPacketsFast(ByteReader& in, Canvas& canvas, unsigned packets, uint64_t& column) {
  constexpr size_t kLongest = 2 + 2 * 127;
  constexpr uint64_t kFurthest = 255 + 256;
  if (in.remaining() < kLongest || canvas.pixels < kFurthest) return 0;
  const uint8_t* const begin = in.data().data() + in.position();
  const uint8_t* const last = in.data().data() + in.size() - kLongest;  // the last safe start
  const uint64_t furthest = canvas.pixels - kFurthest;
  const uint8_t* p = begin;
  uint8_t* const index = canvas.index;
  uint64_t at = column;
  unsigned done = 0;
  for (; done < packets && p <= last && at <= furthest; ++done) {
    canvas.Skip(at, p[0]);
    at += p[0];
    const int count = static_cast<int8_t>(p[1]);
    p += 2;
    if (count >= 0) {
      const uint64_t n = 2 * static_cast<uint64_t>(count);
      CopyIndexWords(index + at, p, n);
      p += n;
      at += n;
    } else {
      const uint64_t n = 2 * static_cast<uint64_t>(-count);
      FillIndexPairs(index + at, p[0], p[1], n);
      p += 2;
      at += n;
    }
  }
  column = at;
  in.skip(static_cast<size_t>(p - begin));
  return done;
}

// BYTE_RUN packets of one line until it is written: a count and up to 128 bytes, reaching at most
// 128 pixels on. Returns how many pixels of the line are written.
uint64_t ByteRunPacketsFast(ByteReader& in, Canvas& canvas, uint64_t written) {
  constexpr size_t kLongest = 1 + 128;
  constexpr uint64_t kFurthest = 128;
  const uint8_t* const begin = in.data().data() + in.position();
  const uint8_t* const end = in.data().data() + in.size();
  const uint8_t* p = begin;
  uint8_t* const index = canvas.index;
  uint64_t at = canvas.position;
  while (written < canvas.width && static_cast<size_t>(end - p) >= kLongest &&
         at + kFurthest <= canvas.pixels) {
    const int count = static_cast<int8_t>(p[0]);
    if (count >= 0) {
      FillIndex(index + at, p[1], static_cast<uint64_t>(count));
      p += 2;
      at += static_cast<uint64_t>(count);
      written += static_cast<uint64_t>(count);
    } else {
      const uint64_t n = static_cast<uint64_t>(-count);
      CopyIndices(index + at, p + 1, n);
      p += 1 + n;
      at += n;
      written += n;
    }
  }
  canvas.position = at;
  in.skip(static_cast<size_t>(p - begin));
  return written;
}

// Every loop below reads at least one byte per pass and stops once its reader has failed, so a
// zero run, a zero count or a packet count far beyond the data ends with the chunk's data.

// COLOR_256 and COLOR_64 alike: the values are stored as they stand unless scale64 asks for the
// 0-63 values of COLOR_64 to be spread over 0-255. Entries past 255 do not exist: a packet that
// runs past the last entry sets the entries up to it and the rest of its colours are dropped. A
// packet cut short by the end of the chunk is not applied.
void ColorPackets(ByteReader& in, FlicPalette& palette, bool scale64 = false) {
  const unsigned packets = in.u16();
  unsigned index = 0;
  for (unsigned p = 0; p < packets && index < 256; ++p) {
    index += in.u8();
    unsigned count = in.u8();
    if (count == 0) count = 256;
    auto rgb = in.bytes(count * 3);
    if (!in.ok()) return;
    if (index < 256) {
      const unsigned values = std::min(count, 256 - index) * 3;
      std::memcpy(&palette[index * 3], rgb.data(), values);
      if (scale64) {
        for (unsigned i = index * 3; i < index * 3 + values; ++i) {
          const unsigned v = palette[i] & 63u;  // six bits, whatever the file holds
          palette[i] = static_cast<uint8_t>(v << 2 | v >> 4);
        }
      }
    }
    index += count;
  }
}

// Lines are taken as width pixels of the one run of pixels: a packet that runs past the end of
// its line goes on into the next line, as BYTE_RUN does, and only what would fall past the last
// pixel of the frame is dropped. Lines at or past the bottom end the chunk.
void DeltaFlc(ByteReader& in, Canvas& canvas) {
  const unsigned lines = in.u16();
  uint64_t line = canvas.position;
  for (unsigned l = 0; l < lines && in.ok() && line < canvas.pixels; ++l) {
    unsigned packets = 0;
    int last_pixel = -1;
    for (bool counted = false; !counted && in.ok();) {
      const uint16_t word = in.u16();
      switch (word >> 14) {
        case 0:
          packets = word;
          counted = true;
          break;
        case 3:  // minus the number of lines to skip: 1 to 16384
          line += static_cast<uint64_t>(-static_cast<int16_t>(word)) * canvas.width;
          break;
        case 2:
          last_pixel = word & 0xFF;
          break;
        default:
          SoundAlert();
          break;
      }
    }
    // Positions only move forward, so the line's writes come as runs left to right.
    uint64_t column = line;
    canvas.StartLine(line);
    unsigned p = 0;
    if (canvas.indexed && in.ok()) p = DeltaFlcPacketsFast(in, canvas, packets, column);
    for (; p < packets && in.ok(); ++p) {
      const unsigned skip = in.u8();
      canvas.Skip(column, skip);
      column += skip;
      const int count = in.s8();
      if (count >= 0) {
        auto indices = in.bytes(2 * static_cast<size_t>(count));
        if (in.ok()) column = canvas.Put(column, indices);
      } else {
        const uint8_t first = in.u8(), second = in.u8();
        if (in.ok()) column = canvas.FillPairs(column, first, second, -count);
      }
    }
    canvas.LineRun(column);
    if (last_pixel >= 0 && canvas.width > 0) {
      const uint8_t index = static_cast<uint8_t>(last_pixel);
      canvas.Put(line + canvas.width - 1, {&index, 1});
      canvas.Changed(line + canvas.width - 1, line + canvas.width);
    }
    line += canvas.width;
  }
  canvas.position = line;
}

// The same line rule as DELTA_FLC.
void DeltaFli(ByteReader& in, Canvas& canvas) {
  uint64_t line = canvas.position + in.u16() * canvas.width;
  const unsigned lines = in.u16();
  for (unsigned l = 0; l < lines && in.ok() && line < canvas.pixels; ++l) {
    const unsigned packets = in.u8();
    uint64_t column = line;
    canvas.StartLine(line);
    for (unsigned p = 0; p < packets && in.ok(); ++p) {
      const unsigned skip = in.u8();
      canvas.Skip(column, skip);
      column += skip;
      const int count = in.s8();
      if (count >= 0) {
        auto indices = in.bytes(static_cast<size_t>(count));
        if (in.ok()) column = canvas.Put(column, indices);
      } else {
        const uint8_t index = in.u8();
        if (in.ok()) column = canvas.Fill(column, index, -count);
      }
    }
    canvas.LineRun(column);
    line += canvas.width;
  }
  canvas.position = line;
}

// Every byte, whatever colour entry 0 holds.
void Black(Canvas& canvas) {
  std::fill(canvas.rgb.begin(), canvas.rgb.end(), uint8_t{0});
}

// Pixels run on from one line to the next; the line count only says when to read the next line's
// old packet count. Data that ends early leaves the rest of the frame as it was.
void ByteRun(ByteReader& in, Canvas& canvas) {
  for (uint64_t y = 0; y < canvas.height && in.ok() && canvas.position < canvas.pixels; ++y) {
    in.u8();  // the old packet count: not to be trusted, the width decides
    uint64_t written = 0;
    if (canvas.indexed && in.ok()) written = ByteRunPacketsFast(in, canvas, written);
    while (written < canvas.width && in.ok()) {
      const int count = in.s8();
      if (count >= 0) {
        const uint8_t index = in.u8();
        if (!in.ok()) break;
        canvas.position = canvas.Fill(canvas.position, index, count);
        written += count;
      } else {
        auto indices = in.bytes(static_cast<size_t>(-count));
        if (!in.ok()) break;
        canvas.position = canvas.Put(canvas.position, indices);
        written += -count;
      }
    }
  }
}

// A chunk that holds fewer than width x height bytes gives the pixels it holds.
void FliCopy(ByteReader& in, Canvas& canvas) {
  auto indices = in.bytes(std::min<uint64_t>(canvas.width * canvas.height, in.remaining()));
  canvas.position = canvas.Put(canvas.position, indices);
}

// Reads the 128-byte header and, when it is accepted, moves the file to the first frame. With
// accept_unfinished the flags are not looked at; otherwise a header refused for its flags alone
// is Unfinished.
Status<FlicRefusal> ReadFlicHeader(InputFile& file, FlicHeader& header, bool accept_unfinished) {
  using Answer = Status<FlicRefusal>;
  const bool whole = file.ReadAll(header.Bytes.data(), header.Bytes.size());
  if (file.Failed()) return Answer::Error(FlicRefusal::ReadFailed);
  if (!whole) return Answer::Error(FlicRefusal::NotFlic);
  const uint16_t magic = header.Magic();
  if (magic != kMagicFlc && magic != kMagicFli) return Answer::Error(FlicRefusal::NotFlic);
  if (!accept_unfinished && (header.Flags() & 1) == 0) {
    return Answer::Error(FlicRefusal::Unfinished);
  }
  // An FLI file has no trustworthy oframe1: its first frame follows the header.
  if (!file.Seek(magic == kMagicFlc ? header.OFrame1() : kFlicHeaderSize))
    return Answer::Error(FlicRefusal::ReadFailed);
  return Answer::Ok();
}

Status<> ReadFrameHeader(InputFile& file, FlicFrameHeader& frame_header) {
  const bool whole = file.ReadAll(frame_header.Bytes.data(), frame_header.Bytes.size());
  if (!whole) return Status<>::Error(Tr("файл кончается раньше кадра"));
  if (frame_header.Type() != kFrameType) return Status<>::Error(Tr("на месте кадра не кадр"));
  return Status<>::Ok();
}

// Reads the frame's size - 16 bytes into body, resizing it to exactly that size when the size is
// above 4 (and whenever body is too small); an error when fewer bytes came or the size is below
// 16. Only the first size - 16 bytes of body are the frame's afterwards.
Status<> ReadFrameBody(InputFile& file, const FlicFrameHeader& frame_header,
                       std::vector<uint8_t>& body) {
  // A size below 16 ends the frame inside its own header, so nothing tells where the next frame
  // begins: a bad frame.
  if (frame_header.Size() < frame_header.Bytes.size()) {
    return Status<>::Error(Tr("размер кадра меньше его заголовка"));
  }
  const uint64_t size = frame_header.Size() - frame_header.Bytes.size();
  // A body longer than the rest of the file could never be read whole; refusing it before the
  // buffer grows keeps a damaged size from asking for gigabytes.
  if (size > file.Remaining()) return Status<>::Error(Tr("кадр длиннее остатка файла"));
  if (size == 0) return Status<>::Ok();
  // Not a slip: bodies of 4 bytes or less (no room for a chunk) keep the larger buffer of the
  // frame before, as the format's first converter did, so that such files give the same frames.
  // Every read still stays inside the buffer.
  if (size > 4 || body.size() < size) body.resize(size);
  const bool whole = file.ReadAll(body.data(), size);
  if (!whole) return Status<>::Error(Tr("кадр длиннее остатка файла"));
  return Status<>::Ok();
}

// The RgbFrame made from the indices with the palette as it stands.
void ExpandIndices(Canvas& canvas) {
  canvas.indexed = false;
  canvas.Put(0, {canvas.index, canvas.pixels});
}

// After a palette change, gives each pixel the index of its colour in the new palette, where
// the new palette has the colour of every index the frame uses (an animation that moves its
// colours about keeps them all). False, with nothing changed, where it does not.
bool RenameIndices(Canvas& canvas, const FlicPalette& before, const FlicPalette& after) {
  std::array<int, 256> renamed;
  bool renames = false;
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t* colour = &before[3 * i];
    renamed[i] = -1;
    if (std::memcmp(colour, &after[3 * i], 3) == 0) {
      renamed[i] = static_cast<int>(i);
      continue;
    }
    for (unsigned j = 0; j < 256 && renamed[i] < 0; ++j) {
      if (std::memcmp(colour, &after[3 * j], 3) == 0) renamed[i] = static_cast<int>(j);
    }
    renames = true;
  }
  if (!renames) return true;
  const std::span<uint8_t> pixels(canvas.index, canvas.pixels);
  for (uint8_t p : pixels) {
    if (renamed[p] < 0) return false;
  }
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(renamed[p]);
  return true;
}

// A chunk that draws pixels one after another from the output position (BYTE_RUN, FLI_COPY),
// decoded as indices whatever the state: when it draws every pixel of the frame the indices are
// exact from here on, otherwise the pixels it drew are turned into colours.
template <typename Decode>
void DrawRun(Canvas& canvas, FlicIndices& indices, Decode&& decode) {
  if (indices.Exact) return decode();
  const uint64_t start = canvas.position;
  canvas.indexed = true;
  decode();
  canvas.indexed = false;
  if (start == 0 && canvas.position >= canvas.pixels) {
    indices.Exact = canvas.indexed = true;
  } else if (start < canvas.pixels) {
    const uint64_t end = std::min(canvas.position, canvas.pixels);
    canvas.Put(start, {canvas.index + start, end - start});
  }
}

}  // namespace

int DecodeFrame(const FlicFrameHeader& frame_header, std::span<const uint8_t> body,
                std::span<uint8_t> frame, FlicPalette& palette, const FlicHeader& header,
                FlicIndices* indices, FrameChanges* changes) {
  Canvas canvas(frame, header, palette, indices ? indices->Pixels.data() : nullptr, changes);
  const bool as_played = indices && indices->AsPlayed;
  // Read as played, the indices are the frame whatever was written into the RgbFrame since.
  if (as_played) indices->Exact = true;
  canvas.indexed = indices && indices->Exact;
  int result = 0;
  size_t start = 0;
  for (unsigned chunk = 0; chunk < frame_header.Chunks(); ++chunk) {
    if (body.size() - start < kChunkHeaderSize) break;  // no chunk left, whatever the count says
    ByteReader head(body.subspan(start, kChunkHeaderSize));
    const uint32_t size = head.u32();
    const uint16_t type = head.u16();
    // A size of 0 gives no place where the next chunk begins: the walk ends here, and the frame
    // keeps what the chunks before it did.
    if (size == 0) break;
    // Worked out once: the next chunk begins here whatever this one's data does, cut to the body.
    const size_t next = size > body.size() - start ? body.size() : start + size;
    // A size below the chunk's own header makes that chunk bad, and only that chunk: it is not
    // decoded, and the walk goes on where its size says.
    if (size < kChunkHeaderSize) {
      start = next;
      continue;
    }
    // The data is what the chunk's counts describe, read up to the body's end even where the
    // declared size is smaller: a chunk whose size was written too small still draws all of it.
    ByteReader data(body.subspan(start + kChunkHeaderSize));
    switch (type) {
      case kColor256:
      case kColor64:
        if (as_played) {
          const FlicPalette before = palette;
          ColorPackets(data, palette, type == kColor64);
          if (palette != before) canvas.ChangedAll();
        } else if (canvas.indexed) {
          // The pixels drawn so far keep the colours they were drawn with.
          FlicPalette next = palette;
          ColorPackets(data, next);
          if (next != palette) {
            // The colours stay, but the indices no longer name them: renamed where the new
            // palette holds them all, made colours otherwise.
            canvas.ChangedAll();
            if (!RenameIndices(canvas, palette, next)) {
              ExpandIndices(canvas);
              indices->Exact = false;
            }
            palette = next;
          }
        } else {
          ColorPackets(data, palette);
        }
        canvas.PaletteChanged();
        result = type;
        break;
      case kDeltaFlc:
        DeltaFlc(data, canvas);
        break;
      case kDeltaFli:
        DeltaFli(data, canvas);
        break;
      case kBlack:
        canvas.ChangedAll();
        if (as_played) {
          canvas.Fill(0, 0, canvas.pixels);  // colour 0, as a player clears the screen
          break;
        }
        Black(canvas);
        if (indices) indices->Exact = canvas.indexed = false;
        break;
      case kByteRun:
        canvas.ChangedAll();
        if (indices) {
          DrawRun(canvas, *indices, [&] { ByteRun(data, canvas); });
        } else {
          ByteRun(data, canvas);
        }
        break;
      case kFliCopy:
        canvas.ChangedAll();
        if (indices) {
          DrawRun(canvas, *indices, [&] { FliCopy(data, canvas); });
        } else {
          FliCopy(data, canvas);
        }
        break;
      case kPstamp:
        break;
      default:
        SoundAlert();
        break;
    }
    start = next;
  }
  return result;
}

namespace {
thread_local uint64_t t_alerts_asked = 0;
// While a reader decodes on this thread: whether it has rung already.
thread_local bool* t_reader_rang = nullptr;

class ReaderAlerts {
 public:
  explicit ReaderAlerts(bool& rang) : outer_(std::exchange(t_reader_rang, &rang)) {}
  ~ReaderAlerts() { t_reader_rang = outer_; }

 private:
  bool* outer_;
};
}  // namespace

void SoundAlert() {
  ++t_alerts_asked;
  if (t_reader_rang != nullptr) {
    if (*t_reader_rang) return;
    *t_reader_rang = true;
  }
  // Heard only at a terminal; on a pipe or in a file it would be a stray byte in what the
  // program writes (a report on standard output among them). A bell that cannot ring is no
  // reason to stop a conversion.
  if (isatty(STDERR_FILENO) == 1) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, "\a", 1);
  }
}

uint64_t SoundAlertsAsked() {
  return t_alerts_asked;
}

bool TFLCLoader::Open(const std::string& file_name) {
  if (!file_.Open(file_name)) return false;
  SourceName = file_name;
  return true;
}

namespace {

// A chunk at the top level of the file, after the header: a frame or anything else.
struct TopChunk {
  uint32_t size = 0;
  uint16_t type = 0;
  // What a player takes for a frame: a frame chunk long enough to hold a frame header.
  bool IsPlayedFrame() const {
    return (type == kFrameType || type == kFrameTypeAlso) && size >= kFrameHeaderSize;
  }
};

// Reads the head of the chunk at the file's position into head (6 bytes); false at the end, and
// on a read error, which the file keeps.
bool ReadTopChunk(InputFile& file, uint8_t* head, TopChunk& chunk) {
  if (!file.ReadAll(head, kChunkHeaderSize)) return false;
  chunk.size = GetU32(head);
  chunk.type = GetU16(head + 4);
  return true;
}

// Counts the frames a player finds from the file's position to its end (a frame cut short by the
// end counted too, to be told as a bad frame), and comes back to the position. A read error stops
// the count; the file keeps it.
uint32_t CountPlayedFrames(InputFile& file) {
  const uint64_t start = file.Position();
  uint32_t count = 0;
  uint8_t head[kChunkHeaderSize];
  for (TopChunk chunk; count < UINT32_MAX && ReadTopChunk(file, head, chunk);) {
    if (chunk.IsPlayedFrame()) ++count;
    // A chunk too small to move on from, or one running past the end, leaves nothing to find.
    if (chunk.size < kChunkHeaderSize || chunk.size - kChunkHeaderSize > file.Remaining()) break;
    if (!file.Seek(file.Position() + chunk.size - kChunkHeaderSize)) return count;
  }
  if (!file.Failed()) file.Seek(start);
  return count;
}

// Whether a BYTE_RUN chunk's data draws exactly width x height pixels with nothing left over but
// a pad byte.
bool ByteRunFits(std::span<const uint8_t> data, uint32_t width, uint32_t height) {
  size_t at = 0;
  for (uint32_t line = 0; line < height; ++line) {
    if (at++ >= data.size()) return false;  // the old packet count
    for (uint32_t x = 0; x < width;) {
      if (at >= data.size()) return false;
      const auto count = static_cast<int8_t>(data[at++]);
      const size_t bytes = count >= 0 ? 1 : size_t(-count);
      if (count == 0 || data.size() - at < bytes) return false;
      at += bytes;
      x += count >= 0 ? uint32_t(count) : uint32_t(-count);
      if (x > width) return false;
    }
  }
  return data.size() - at <= 1;
}

// The size of a FLIC whose header says 0 x 0, as players find it: the first of the screen sizes
// of its time that the first full frame (BYTE_RUN or FLI_COPY) among its first frames fills
// exactly; 320 x 200, the first players' screen, when none does. Comes back to the position. A
// read error stops the search; the file keeps it.
std::pair<uint16_t, uint16_t> KeyFrameSize(InputFile& file) {
  static constexpr std::pair<uint16_t, uint16_t> kScreens[] = {
      {320, 200}, {640, 480}, {320, 240}, {640, 400}, {640, 350}, {800, 600}, {1024, 768}};
  const uint64_t start = file.Position();
  std::pair<uint16_t, uint16_t> found = kScreens[0];
  uint8_t head[kChunkHeaderSize];
  std::vector<uint8_t> body;
  TopChunk chunk;
  for (int frames = 0; frames < 8 && ReadTopChunk(file, head, chunk);) {
    if (chunk.size < kChunkHeaderSize || chunk.size - kChunkHeaderSize > file.Remaining() ||
        chunk.size > (uint32_t{16} << 20))
      break;
    body.resize(chunk.size - kChunkHeaderSize);
    if (!file.ReadAll(body.data(), body.size())) break;
    if (!chunk.IsPlayedFrame()) continue;
    ++frames;
    // The frame's chunks, after the rest of its 16-byte header.
    const std::span<const uint8_t> chunks =
        std::span<const uint8_t>(body).subspan(kFrameHeaderSize - kChunkHeaderSize);
    bool key = false;
    for (size_t at = 0; !key && chunks.size() - at >= kChunkHeaderSize;) {
      const uint32_t size = GetU32(&chunks[at]);
      const uint16_t type = GetU16(&chunks[at + 4]);
      if (size < kChunkHeaderSize || size > chunks.size() - at) break;
      const auto data = chunks.subspan(at + kChunkHeaderSize, size - kChunkHeaderSize);
      if (type == kByteRun || type == kFliCopy) {
        key = true;
        for (const auto& [w, h] : kScreens) {
          if (type == kByteRun ? ByteRunFits(data, w, h)
                               : data.size() >= size_t{w} * h && data.size() - size_t{w} * h <= 1) {
            found = {w, h};
            break;
          }
        }
      }
      at += size;
    }
    if (key) break;
  }
  if (!file.Failed()) file.Seek(start);
  return found;
}

}  // namespace

Result<std::string> ReadAsPlayedMends(const std::string& file_name) {
  using Answer = Result<std::string>;
  InputFile file;
  if (!file.Open(file_name)) return Answer::Ok();
  FlicHeader header;
  if (const auto read = ReadFlicHeader(file, header, true); !read.ok()) {
    return read.error == FlicRefusal::ReadFailed ? Answer::Error(file.Error()) : Answer::Ok();
  }
  if (header.Depth() != 0 && header.Depth() != 8) return Answer::Ok();
  std::vector<std::string> reasons;
  if (header.Depth() == 0) reasons.push_back(Tr("количество цветов не указано"));
  if (header.Width() == 0 || header.Height() == 0) reasons.push_back(Tr("размер кадра не указан"));
  // The frames as the header's reading walks them: back to back from the first, frames + 1.
  uint32_t walked = 0;
  for (; walked <= header.Frames(); ++walked) {
    if (file.Remaining() == 0) {
      if (walked == header.Frames()) {
        reasons.push_back(Tr("нет кольцевого кадра"));
      } else if (walked > 0) {
        reasons.push_back(Tr("кадров меньше, чем сказано в заголовке"));
      }
      break;
    }
    FlicFrameHeader frame;
    const bool whole = file.ReadAll(frame.Bytes.data(), frame.Bytes.size());
    if (file.Failed()) return Answer::Error(file.Error());
    if (!whole || frame.Size() < kChunkHeaderSize) break;  // damaged: no reading mends it
    if (frame.Type() == kFrameTypeAlso) {
      reasons.push_back(Tr("кадры типа 0xF5FA"));
      break;
    }
    if (frame.Type() != kFrameType) {
      char text[64];
      std::snprintf(text, sizeof text, Tr("между кадрами блок типа 0x%04X"), frame.Type());
      reasons.push_back(text);
      break;
    }
    if (frame.Size() < kFrameHeaderSize || frame.Size() - kFrameHeaderSize > file.Remaining()) {
      break;
    }
    if (!file.Seek(file.Position() + frame.Size() - kFrameHeaderSize))
      return Answer::Error(file.Error());
  }
  // Where the header's reading ends whole, frames that follow are dropped without a word.
  uint8_t head[kChunkHeaderSize];
  TopChunk next;
  const bool more = walked > header.Frames() && ReadTopChunk(file, head, next);
  if (file.Failed()) return Answer::Error(file.Error());
  if (more && next.IsPlayedFrame()) reasons.push_back(Tr("кадров больше, чем сказано в заголовке"));
  if (reasons.empty()) return Answer::Ok();
  if ((header.Flags() & 1) == 0) reasons.push_back(Tr("не помечен как завершённый"));
  std::string text;
  for (const std::string& reason : reasons) text += (text.empty() ? "" : ", ") + reason;
  return Answer::Ok(std::move(text));
}

Status<FlicRefusal> TFLCLoader::ReadHeader() {
  work_ = 0;
  const bool played = ReadAsPlayed;
  if (auto header = ReadFlicHeader(file_, Header, AcceptUnfinished || played); !header.ok()) {
    return header;
  }
  if (played) {
    // The header as the first players took it; every frame chunk is found from its end on.
    if (!file_.Seek(kFlicHeaderSize)) return Status<FlicRefusal>::Error(FlicRefusal::ReadFailed);
    if (Header.Width() == 0 || Header.Height() == 0) {
      const auto [width, height] = KeyFrameSize(file_);
      if (file_.Failed()) return Status<FlicRefusal>::Error(FlicRefusal::ReadFailed);
      PutU16(&Header.Bytes[8], width);
      PutU16(&Header.Bytes[10], height);
    }
    if (Header.Depth() == 0) PutU16(&Header.Bytes[12], 8);
    PlayedFrames = CountPlayedFrames(file_);
    if (file_.Failed()) return Status<FlicRefusal>::Error(FlicRefusal::ReadFailed);
  }
  // size_t arithmetic: 65535 x 65535 x 3 does not fit in 32 bits.
  const size_t pixels = static_cast<size_t>(Header.Width()) * Header.Height();
  // Frame and Body together: a size the machine cannot hold is refused before it is allocated.
  CheckFrameMemory(uint64_t{pixels} * 4, Header.Width(), Header.Height());
  grant_ = FrameMemoryGrant(uint64_t{pixels} * 5);  // Frame, Body and Indices
  // Body is sized per frame; reserving a frame's worth now spares most frames a reallocation.
  Body.clear();
  Body.reserve(pixels);
  Frame.assign(pixels * 3, 0);
  Indices.Exact = Indices.AsPlayed = played;
  if (KeepIndices || played) Indices.Pixels.assign(pixels, 0);
  Changes.SetSize(Header.Width(), Header.Height());
  Changes.NextFrame();
  if (Header.Depth() != 8) return Status<FlicRefusal>::Error(FlicRefusal::NotEightBit);
  return Status<FlicRefusal>::Ok();
}

namespace {

// A frame that changed costs its whole canvas (it is reduced and stored whole), and so does each
// chunk that can touch all of it for a few bytes: BLACK clears it, a colour chunk may recolour it.
// A frame that changed nothing costs next to nothing (it is stored as a repeat), so still stretches
// of long files are free. The frames of a file together may cost this many pixels, or as many as
// its size allows at this many a byte (real files need far fewer bytes than that for their work),
// so that a file of a few kilobytes cannot ask for hours.
constexpr uint64_t kWorkPixelsFree = uint64_t{1} << 28;
constexpr uint64_t kWorkPixelsPerByte = 1024;

uint64_t CanvasChunks(std::span<const uint8_t> body, unsigned count) {
  uint64_t n = 0;
  for (size_t start = 0; count > 0 && body.size() - start >= kChunkHeaderSize; --count) {
    const uint32_t size = GetU32(&body[start]);
    const uint16_t type = GetU16(&body[start + 4]);
    if (size == 0) break;
    n += type == kBlack || type == kColor256 || type == kColor64;
    start = size > body.size() - start ? body.size() : start + size;
  }
  return n;
}

}  // namespace

Status<ReadFault> TFLCLoader::ReadFrame() {
  Changes.NextFrame();  // whatever happens to the frame, nothing about it is known yet
  Status<> read = ReadAsPlayed ? NextPlayedFrame() : ReadFrameHeader(file_, FrameHeader);
  if (read.ok()) read = ReadFrameBody(file_, FrameHeader, Body);
  // A frame cut short by the system is no bad frame: the read error is told instead.
  if (file_.Failed()) return Status<ReadFault>::Error(ReadFault{file_.Error(), true});
  if (!read.ok()) return Status<ReadFault>::Error(ReadFault{std::move(read.error)});
  const auto body = std::span<const uint8_t>(Body).first(FrameHeader.Size() - 16);
  const uint64_t canvas = uint64_t{Header.Width()} * Header.Height();
  const uint64_t work_limit = std::max(kWorkPixelsFree, kWorkPixelsPerByte * file_.Size());
  const auto too_costly = [] {
    return Status<ReadFault>::Error(
        ReadFault{Tr("кадры требуют больше работы, чем допускает размер файла")});
  };
  work_ += canvas * CanvasChunks(body, FrameHeader.Chunks());
  if (work_ > work_limit) return too_costly();
  Changes.Track();
  const bool indexed = KeepIndices || ReadAsPlayed;
  const ReaderAlerts alerts(rang_);
  const int change = DecodeFrame(FrameHeader, body, Frame, Palette, Header,
                                 indexed ? &Indices : nullptr, &Changes);
  if (change != 0 || !Changes.Unchanged()) work_ += canvas;
  if (work_ > work_limit) return too_costly();
  if (PaletteChange != nullptr) *PaletteChange = change;
  rgb_current_ = !Indices.Exact;
  // A caller that did not ask for the indices reads Frame straight away.
  if (!KeepIndices) RgbFrame();
  return Status<ReadFault>::Ok();
}

// Moves on to the next frame chunk, skipping every other chunk, and reads its header. A read error
// ends it as a frame that is not there; the file keeps the error.
Status<> TFLCLoader::NextPlayedFrame() {
  for (TopChunk chunk;;) {
    if (!ReadTopChunk(file_, FrameHeader.Bytes.data(), chunk)) {
      return Status<>::Error(Tr("файл кончается раньше кадра"));
    }
    if (chunk.IsPlayedFrame()) break;
    if (chunk.size < kChunkHeaderSize) return Status<>::Error(Tr("на месте кадра не кадр"));
    if (!file_.Seek(file_.Position() + chunk.size - kChunkHeaderSize))
      return Status<>::Error(Tr("файл кончается раньше кадра"));
  }
  const size_t rest = kFrameHeaderSize - kChunkHeaderSize;
  const bool whole = file_.ReadAll(FrameHeader.Bytes.data() + kChunkHeaderSize, rest);
  if (!whole) return Status<>::Error(Tr("файл кончается раньше кадра"));
  return Status<>::Ok();
}

uint8_t* TFLCLoader::RgbFrame() {
  if (!rgb_current_ && Indices.Exact) {
    Canvas canvas(Frame, Header, Palette, Indices.Pixels.data());
    ExpandIndices(canvas);
  }
  rgb_current_ = true;
  return Frame.data();
}

}  // namespace zorvan
