/*
 * Lays out a library as a header, a directory of fixed size and frame records appended behind it.
 * WriteHeader must run first: it reserves the directory and sets where records begin, and until
 * then every store fails as DirectoryFull. WriteFrame codes the window and writes an entry with
 * its record, or the entry alone for a repeat. FrameIndex is read here but never advanced, so the
 * caller must count a frame once its store succeeds.
 */
#include "kdx/kdx_writer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "common/byte_reader.h"
#include "kdx/run_coder.h"

namespace zorvan {

TKDXw_Global::SourceBox TKDXw_Global::WindowInSource() const {
  // The start position counts from 1 and may lie anywhere, far outside the source included.
  const auto clamped = [](int64_t v, size_t side) {
    return static_cast<size_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(side)));
  };
  // Widened before subtracting, since the lowest 32-bit start would overflow. A start of -4 with a
  // frame 10 wide gives x0 = -5, so columns [0, 5) of a source at least that wide are covered.
  const int64_t x0 = int64_t{start_x_} - 1;
  const int64_t y0 = int64_t{start_y_} - 1;
  SourceBox box;
  box.left = clamped(x0, source_width_);
  box.right = clamped(x0 + frame_width_, source_width_);
  box.top = clamped(y0, source_height_);
  box.bottom = clamped(y0 + frame_height_, source_height_);
  return box;
}

WriteStatus TKDXw_Global::Io(Status<> step) {
  if (step.ok()) return WriteStatus::Ok();
  // Nothing here clears the flag, so one failure marks the library even if later writes succeed.
  write_failed_ = true;
  return WriteStatus::Error({WriteFailure::Io, std::move(step.error)});
}

WriteStatus TKDXw_Global::SeekAndWrite(int64_t offset, const void* data, size_t size) {
  // The range is checked before the cast below, which would wrap a larger offset to a wrong place
  // in the file.
  if (!file_ || offset < 0 || offset > int64_t{UINT32_MAX}) return Io(Status<>::Error(""));
  Status<> written = file_->Seek(static_cast<uint32_t>(offset));
  if (written.ok()) written = file_->Write(data, size);
  return Io(std::move(written));
}

WriteStatus TKDXw_Global::WriteEntry() {
  uint8_t bytes[kKdxEntrySize];
  std::memcpy(bytes, entry_.Name, 8);
  PutU16(bytes + 8, entry_.FrameIndex);
  PutU16(bytes + 10, entry_.CodeLength);
  PutU32(bytes + 12, entry_.DataOffset);
  return SeekAndWrite(int64_t{kKdxHeaderSize} + int64_t{kKdxEntrySize} * entry_.FrameIndex, bytes,
                      sizeof bytes);
}

WriteStatus TKDXw_Global::WriteHeader() {
  if (!directory_reserved_) {
    directory_reserved_ = true;
    announced_count_ = frame_count_;
    next_offset_ = int64_t{kKdxHeaderSize} + int64_t{kKdxEntrySize} * announced_count_;
    previous_length_ = 0;
    entry_.CodeLength = 0;
  }
  // The header must never claim entries that the directory has no room for.
  const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(frame_count_, announced_count_));
  uint8_t header[kKdxHeaderSize] = {};
  std::memcpy(header, kKdxSignature, sizeof kKdxSignature);
  std::memcpy(header + 16, kKdxSignatureTail, sizeof kKdxSignatureTail);
  PutU16(header + 20, count);
  return SeekAndWrite(0, header, sizeof header);
}

bool TKDXw_Global::SameAsPrevious() const {
  // previous_length_ 0 means nothing was stored yet: there is no record to point at.
  return previous_length_ != 0 && entry_.CodeLength == previous_length_ &&
         std::memcmp(codes_.data(), previous_codes_.data(), previous_length_) == 0;
}

WriteStatus TKDXw_Global::WriteFrame(bool duplicate) {
  if (entry_.FrameIndex >= announced_count_) return Fail(WriteFailure::DirectoryFull);
  assert(frame_buffer_.size() >= size_t{source_width_} * source_height_);
  assert(codes_.size() >= size_t{frame_width_} * frame_height_);
  assert(previous_codes_.size() == codes_.size());

  const size_t length = CodeWindow(frame_buffer_.data(), source_width_, source_height_, start_x_,
                                   start_y_, frame_width_, frame_height_, codes_.data());
  // Compared at full width: narrowed to 16 bits first, a length of 65536 would pass as 0.
  if (length > kKdxMaxCount) return Fail(WriteFailure::CodesTooLong);

  // Copied before CodeLength changes, because SameAsPrevious compares through entry_. The repeat
  // path needs no restoring: its length equals the previous one.
  const KdxDirectoryEntry stored = entry_;
  entry_.CodeLength = static_cast<uint16_t>(length);
  if (!duplicate && SameAsPrevious()) return WriteRepeat();

  const int64_t record_end = next_offset_ + int64_t{kKdxRecordHeadSize} + int64_t(length);
  if (record_end > int64_t{UINT32_MAX}) {
    entry_ = stored;
    return Fail(WriteFailure::FileTooLarge);
  }
  entry_.DataOffset = static_cast<uint32_t>(next_offset_);
  uint8_t head[kKdxRecordHeadSize];
  PutU16(head, frame_width_);
  PutU16(head + 2, frame_height_);
  // If the record fails after its entry is written, FrameIndex and next_offset_ have not moved, so
  // the next store overwrites both.
  WriteStatus written = WriteEntry();
  if (written.ok()) written = Io(file_->Seek(static_cast<uint32_t>(next_offset_)));
  if (written.ok()) written = Io(file_->WriteTwo(head, sizeof head, codes_.data(), length));
  if (!written.ok()) {
    // The frame is not stored: entry_ goes on describing the last record that was.
    entry_ = stored;
    return written;
  }
  next_offset_ = record_end;
  // Keeps the stored codes for the next comparison without copying them; the older buffer becomes
  // scratch space.
  std::swap(codes_, previous_codes_);
  previous_length_ = static_cast<uint32_t>(length);
  return WriteStatus::Ok();
}

// CodeLength and DataOffset still describe the last record, so the new slot points at it and
// next_offset_ stays put.
WriteStatus TKDXw_Global::WriteRepeat() {
  if (entry_.FrameIndex >= announced_count_) return Fail(WriteFailure::DirectoryFull);
  return WriteEntry();
}

}  // namespace zorvan
