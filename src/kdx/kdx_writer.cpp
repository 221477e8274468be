/*
 * Lays out a library file as a header, a directory of fixed-size entries, and then the frame
 * records, each a width and height followed by run-length codes. WriteHeader has to come first: it
 * fixes the directory's size and where the first record goes. WriteFrame then codes the window and
 * either appends a record or, when the codes match the last stored ones, writes just a directory
 * entry that shares that record. Entry, NextOffset and PreviousCodes carry the state from one
 * frame to the next.
 */
#include "kdx/kdx_writer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "common/byte_reader.h"
#include "kdx/run_coder.h"

namespace zorvan {

// Each edge is clamped on its own, so a window wholly outside gets two equal edges. With StartX
// -4, FrameWidth 10 and SourceWidth 320, x0 is -5 and the columns are [0, 5).
TKDXw_Global::SourceBox TKDXw_Global::WindowInSource() const {
  // The start position counts from 1 and may lie anywhere, far outside the source included.
  const auto clamped = [](int64_t v, size_t side) {
    return static_cast<size_t>(std::clamp<int64_t>(v, 0, static_cast<int64_t>(side)));
  };
  // Widened before the subtraction, which would overflow 32 bits at the lowest StartX.
  const int64_t x0 = int64_t{StartX} - 1;
  const int64_t y0 = int64_t{StartY} - 1;
  SourceBox box;
  box.left = clamped(x0, SourceWidth);
  box.right = clamped(x0 + FrameWidth, SourceWidth);
  box.top = clamped(y0, SourceHeight);
  box.bottom = clamped(y0 + FrameHeight, SourceHeight);
  return box;
}

WriteStatus TKDXw_Global::Io(Status<> step) {
  if (step.ok()) return WriteStatus::Ok();
  WriteFailed = true;
  return WriteStatus::Error({WriteFailure::Io, std::move(step.error)});
}

WriteStatus TKDXw_Global::SeekAndWrite(int64_t offset, const void* data, size_t size) {
  // Tested before the narrowing cast, which would wrap a large offset onto earlier parts of the
  // file.
  if (!File || offset < 0 || offset > int64_t{UINT32_MAX}) return Io(Status<>::Error(""));
  Status<> written = File->Seek(static_cast<uint32_t>(offset));
  if (written.ok()) written = File->Write(data, size);
  return Io(std::move(written));
}

WriteStatus TKDXw_Global::WriteEntry() {
  uint8_t bytes[kKdxEntrySize];
  std::memcpy(bytes, Entry.Name, 8);
  PutU16(bytes + 8, Entry.FrameIndex);
  PutU16(bytes + 10, Entry.CodeLength);
  PutU32(bytes + 12, Entry.DataOffset);
  return SeekAndWrite(int64_t{kKdxHeaderSize} + int64_t{kKdxEntrySize} * Entry.FrameIndex, bytes,
                      sizeof bytes);
}

WriteStatus TKDXw_Global::WriteHeader() {
  if (!directory_reserved_) {
    // Set before anything is written, so the directory's size stays fixed even if this write
    // fails.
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
  return SeekAndWrite(0, header, sizeof header);
}

bool TKDXw_Global::SameAsPrevious() const {
  // PreviousLength 0 means nothing was stored yet: there is no record to point at.
  return PreviousLength != 0 && Entry.CodeLength == PreviousLength &&
         std::memcmp(Codes.data(), PreviousCodes.data(), PreviousLength) == 0;
}

// With duplicate true the comparison is skipped and the frame gets its own record, even if its
// codes equal the last ones.
WriteStatus TKDXw_Global::WriteFrame(bool duplicate) {
  if (Entry.FrameIndex >= AnnouncedCount) return Fail(WriteFailure::DirectoryFull);
  assert(FrameBuffer.size() >= size_t{SourceWidth} * SourceHeight);
  assert(Codes.size() >= size_t{FrameWidth} * FrameHeight);
  assert(PreviousCodes.size() == Codes.size());

  const size_t length = CodeWindow(FrameBuffer.data(), SourceWidth, SourceHeight, StartX, StartY,
                                   FrameWidth, FrameHeight, Codes.data());
  if (length > kKdxMaxCount) return Fail(WriteFailure::CodesTooLong);

  const KdxDirectoryEntry stored = Entry;
  Entry.CodeLength = static_cast<uint16_t>(length);
  // Entry.DataOffset still points at the last stored record here, so the entry alone is enough.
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
  WriteStatus written = WriteEntry();
  if (written.ok()) written = SeekAndWrite(NextOffset, head, sizeof head);
  // No seek: the codes go where writing the head left the position.
  if (written.ok()) written = Io(File->Write(Codes.data(), length));
  if (!written.ok()) {
    // The frame is not stored: Entry goes on describing the last record that was.
    Entry = stored;
    return written;
  }
  // Advanced only after every write succeeded, so the next frame reuses a failed one's space.
  NextOffset = record_end;
  std::swap(Codes, PreviousCodes);
  PreviousLength = static_cast<uint32_t>(length);
  return WriteStatus::Ok();
}

WriteStatus TKDXw_Global::WriteRepeat() {
  if (Entry.FrameIndex >= AnnouncedCount) return Fail(WriteFailure::DirectoryFull);
  return WriteEntry();
}

}  // namespace zorvan
