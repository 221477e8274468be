#include "kdx/kdx_writer.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "common/byte_reader.h"

namespace zorvan {

namespace {

// Codes one run of n pixels (any length; 0 codes nothing) at out and returns the new end.
inline __attribute__((always_inline)) uint8_t* CodeRun(uint8_t* out, uint8_t colour, uint64_t n) {
  static constexpr uint8_t kShortRun[4] = {0, 0x00, 0x40, 0xC0};
  if (n <= 3) {  // the common case in busy pictures first
    if (n != 0) *out++ = static_cast<uint8_t>(kShortRun[n] | colour);
    return out;
  }
  for (; n > 255; n -= 255) {
    *out++ = static_cast<uint8_t>(0x80 | colour);
    *out++ = 0xFF;
  }
  if (n <= 3) {
    *out++ = static_cast<uint8_t>(kShortRun[n] | colour);
  } else {
    *out++ = static_cast<uint8_t>(0x80 | colour);
    *out++ = static_cast<uint8_t>(n);
  }
  return out;
}

// The first index at or after i whose colour differs from colour, or n; 8 bytes a step.
size_t RunEnd(const uint8_t* src, size_t i, size_t n, uint8_t colour) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t pattern = kOnes * colour;
  const uint64_t mask = kOnes * 0x3F;
  while (n - i >= 8) {
    uint64_t word;
    std::memcpy(&word, src + i, 8);
    const uint64_t diff = (word ^ pattern) & mask;
    if (diff != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return i + static_cast<size_t>(std::countr_zero(diff)) / 8;
      } else {
        return i + static_cast<size_t>(std::countl_zero(diff)) / 8;
      }
    }
    i += 8;
  }
  while (i < n && (src[i] & 0x3F) == colour) ++i;
  return i;
}

// Appends run-length codes; a run may be fed in pieces (row by row, segment by segment) and is
// coded only when a pixel of another colour arrives or the stream ends. The loops keep the state
// in locals: stores through the byte pointer would otherwise force it back to memory each time.
class RunCoder {
 public:
  explicit RunCoder(uint8_t* out) : start_(out), out_(out) {}

  void AddRepeated(uint8_t colour, uint64_t count) {
    if (count == 0) return;
    if (length_ != 0 && colour == colour_) {
      length_ += count;
      return;
    }
    out_ = CodeRun(out_, colour_, length_);
    colour_ = colour;
    length_ = count;
  }

  // Adds n frame-buffer bytes, each masked to its colour number.
  void AddBytes(const uint8_t* src, size_t n) {
    uint8_t* out = out_;
    uint8_t colour = colour_;
    uint64_t length = length_;
    for (size_t i = 0; i < n;) {
      const uint8_t c = src[i] & 0x3F;
      if (length != 0 && c == colour) {
        // The run goes on: find where it ends in bulk.
        const size_t end = RunEnd(src, i + 1, n, c);
        length += end - i;
        i = end;
      } else {
        out = CodeRun(out, colour, length);
        colour = c;
        length = 1;
        ++i;
      }
    }
    out_ = out;
    colour_ = colour;
    length_ = length;
  }

  size_t Finish() {
    out_ = CodeRun(out_, colour_, length_);
    length_ = 0;
    return static_cast<size_t>(out_ - start_);
  }

 private:
  uint8_t* start_;
  uint8_t* out_;
  uint8_t colour_ = 0;
  uint64_t length_ = 0;
};

}  // namespace

size_t CodeWindow(const uint8_t* frame_buffer, uint32_t source_width, uint32_t source_height,
                  int32_t start_x, int32_t start_y, uint32_t frame_width, uint32_t frame_height,
                  uint8_t* codes) {
  RunCoder coder(codes);
  // Window column x shows source column x0 + x; the columns in [lo, hi) lie inside the source.
  const int64_t x0 = int64_t{start_x} - 1;
  const int64_t y0 = int64_t{start_y} - 1;
  const int64_t width = frame_width;
  const int64_t lo = std::clamp<int64_t>(-x0, 0, width);
  const int64_t hi = std::clamp<int64_t>(int64_t{source_width} - x0, lo, width);
  for (int64_t y = 0; y < int64_t{frame_height}; ++y) {
    const int64_t sy = y0 + y;
    if (sy < 0 || sy >= int64_t{source_height} || lo == hi) {
      coder.AddRepeated(0, frame_width);
      continue;
    }
    coder.AddRepeated(0, static_cast<uint64_t>(lo));
    coder.AddBytes(
        frame_buffer + static_cast<size_t>(sy) * source_width + static_cast<size_t>(x0 + lo),
        static_cast<size_t>(hi - lo));
    coder.AddRepeated(0, static_cast<uint64_t>(width - hi));
  }
  return coder.Finish();
}

bool TKDXw_Global::SeekAndWrite(int64_t offset, const void* data, size_t size) {
  if (!File || offset < 0 || offset > int64_t{UINT32_MAX}) return false;
  return File->Seek(static_cast<uint32_t>(offset)) && File->Write(data, size);
}

bool TKDXw_Global::WriteEntry() {
  uint8_t bytes[kKdxEntrySize];
  std::memcpy(bytes, Entry.Name, 8);
  PutU16(bytes + 8, Entry.FrameIndex);
  PutU16(bytes + 10, Entry.CodeLength);
  PutU32(bytes + 12, Entry.DataOffset);
  return SeekAndWrite(int64_t{kKdxHeaderSize} + int64_t{kKdxEntrySize} * Entry.FrameIndex, bytes,
                      sizeof bytes);
}

bool TKDXw_Global::WriteHeader() {
  LastFailure = WriteFailure::None;
  if (!directory_reserved_) {
    directory_reserved_ = true;
    AnnouncedCount = FrameCount;
    NextOffset = int64_t{kKdxHeaderSize} + int64_t{kKdxEntrySize} * AnnouncedCount;
    PreviousLength = 0;
    Entry.CodeLength = 0;
  }
  // The header must never claim entries that the directory has no room for.
  const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(FrameCount, AnnouncedCount));
  uint8_t header[kKdxHeaderSize] = {};
  std::memcpy(header, kKdxSignature, sizeof kKdxSignature);
  std::memcpy(header + 16, kKdxSignatureTail, sizeof kKdxSignatureTail);
  PutU16(header + 20, count);
  if (!SeekAndWrite(0, header, sizeof header)) return Fail(WriteFailure::Io);
  return true;
}

bool TKDXw_Global::SameAsPrevious() const {
  // PreviousLength 0 means nothing was stored yet: there is no record to point at.
  return PreviousLength != 0 && Entry.CodeLength == PreviousLength &&
         std::memcmp(Codes.data(), PreviousCodes.data(), PreviousLength) == 0;
}

bool TKDXw_Global::WriteFrame(bool duplicate) {
  LastFailure = WriteFailure::None;
  if (Entry.FrameIndex >= AnnouncedCount) return Fail(WriteFailure::DirectoryFull);
  assert(FrameBuffer.size() >= size_t{SourceWidth} * SourceHeight);
  assert(Codes.size() >= size_t{FrameWidth} * FrameHeight);
  assert(PreviousCodes.size() == Codes.size());

  const size_t length = CodeWindow(FrameBuffer.data(), SourceWidth, SourceHeight, StartX, StartY,
                                   FrameWidth, FrameHeight, Codes.data());
  if (length > kKdxMaxCount) return Fail(WriteFailure::CodesTooLong);

  const KdxDirectoryEntry stored = Entry;
  Entry.CodeLength = static_cast<uint16_t>(length);
  if (!duplicate && SameAsPrevious()) return WriteRepeat();

  const int64_t record_end = NextOffset + int64_t{kKdxRecordHeadSize} + int64_t(length);
  if (record_end > int64_t{UINT32_MAX}) {
    Entry = stored;
    return Fail(WriteFailure::FileTooLarge);
  }
  Entry.DataOffset = static_cast<uint32_t>(NextOffset);
  uint8_t head[kKdxRecordHeadSize];
  PutU16(head, FrameWidth);
  PutU16(head + 2, FrameHeight);
  if (!WriteEntry() || !SeekAndWrite(NextOffset, head, sizeof head) ||
      !File->Write(Codes.data(), length)) {
    // The frame is not stored: Entry goes on describing the last record that was.
    Entry = stored;
    return Fail(WriteFailure::Io);
  }
  NextOffset = record_end;
  std::swap(Codes, PreviousCodes);
  PreviousLength = static_cast<uint32_t>(length);
  return true;
}

bool TKDXw_Global::WriteRepeat() {
  LastFailure = WriteFailure::None;
  if (Entry.FrameIndex >= AnnouncedCount) return Fail(WriteFailure::DirectoryFull);
  if (!WriteEntry()) return Fail(WriteFailure::Io);
  return true;
}

}  // namespace zorvan
