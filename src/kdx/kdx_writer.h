#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/uninitialised_allocator.h"
#include "kdx/kdx_format.h"
#include "kdx/library_file.h"

namespace zorvan {

// Why a step of writing a library failed.
enum class WriteFailure {
  ReplaceDeclined,  // the library exists and the user kept it
  NotCreated,       // the library file could not be created
  Io,               // a seek or write of the library failed
  CodesTooLong,     // the frame's codes would not fit the 16-bit code length
  DirectoryFull,    // the frame's slot lies beyond the directory announced at creation
  FileTooLarge,     // the frame's record would end beyond the 32-bit offsets of the directory
  NotClosed,        // the finished library could not be closed and put under its name
};

// The failure, with the system's words for it where it gave any (NotCreated, Io).
struct WriteError {
  WriteFailure failure;
  std::string reason;
};
using WriteStatus = Status<WriteError>;

// The library format logic: header, directory entries, frame coding and the repeat rule. Its
// state is its own; the writer that derives from it decides when a frame is stored, and the rest
// of the program reads what it needs through the accessors.
class TKDXw_Global {
 public:
  // The count the header gives.
  uint16_t FrameCount() const { return frame_count_; }
  uint16_t SourceWidth() const { return source_width_; }
  uint16_t SourceHeight() const { return source_height_; }
  uint16_t FrameWidth() const { return frame_width_; }
  uint16_t FrameHeight() const { return frame_height_; }
  // SourceWidth x SourceHeight KdxColours, top row first: the frame the next store codes. The
  // colour reduction fills it, and an IMG reader decodes into it.
  std::span<uint8_t> FrameBuffer() { return frame_buffer_; }
  std::span<const uint8_t> FrameBuffer() const { return frame_buffer_; }
  // The directory entry of the frame being stored; its FrameIndex counts the frames stored.
  const KdxDirectoryEntry& Entry() const { return entry_; }
  // The table through which the preview draws frame-buffer bytes; the writer never reads it.
  const std::array<uint8_t, 256>& TranslationTable() const { return translation_table_; }
  void SetTranslation(uint8_t byte, uint8_t colour) { translation_table_[byte] = colour; }
  int32_t StartX() const { return start_x_; }
  int32_t StartY() const { return start_y_; }
  // The directory slots reserved when the header was first written; no entry is ever written
  // at or beyond it, and no later header announces more.
  uint32_t AnnouncedCount() const { return announced_count_; }
  // A seek or write of the library failed since it was created: it may not hold what it says.
  bool WriteFailed() const { return write_failed_; }

  // The source pixels that the window at the start position covers: columns [left, right) and
  // rows [top, bottom), empty when the window lies wholly outside the source.
  struct SourceBox {
    size_t left = 0, top = 0, right = 0, bottom = 0;
  };
  SourceBox WindowInSource() const;

 protected:
  void SetStart(int32_t x, int32_t y) {
    start_x_ = x;
    start_y_ = y;
  }
  // The first call reserves the directory for FrameCount entries; a later one (the fix-up after
  // the last frame) only rewrites the count.
  WriteStatus WriteHeader();
  // Codes FrameBuffer's window and stores it in the slot Entry.FrameIndex names, or only its
  // entry when it repeats the frame stored before. On any failure nothing more is written for the
  // frame and Entry keeps the last stored frame's values.
  WriteStatus WriteFrame(bool duplicate);
  WriteStatus WriteRepeat();

  uint16_t frame_count_ = 0;
  uint16_t source_width_ = 0;
  uint16_t source_height_ = 0;
  uint16_t frame_width_ = 0;
  uint16_t frame_height_ = 0;
  std::vector<uint8_t> frame_buffer_;
  // FrameWidth x FrameHeight bytes each: room for the codes of any window. Only as much as the
  // codes take is ever written.
  using CodeBuffer = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;
  CodeBuffer codes_;
  CodeBuffer previous_codes_;
  KdxDirectoryEntry entry_;
  std::array<uint8_t, 256> translation_table_{};
  std::unique_ptr<LibraryFile> file_;  // the library being written
  int32_t start_x_ = 0;
  int32_t start_y_ = 0;

 private:
  // The tests' way to the states only a library of 65535 frames or 4 GiB reaches.
  friend struct KdxWriterProbe;

  bool SameAsPrevious() const;
  static WriteStatus Fail(WriteFailure why) { return WriteStatus::Error({why, {}}); }
  // A seek or write of the file as the writer answers it.
  WriteStatus Io(Status<> step);
  WriteStatus SeekAndWrite(int64_t offset, const void* data, size_t size);
  WriteStatus WriteEntry();

  uint32_t previous_length_ = 0;
  // Wider than the 32-bit DataOffset so that running past 4 GiB is seen instead of wrapping.
  int64_t next_offset_ = 0;
  uint32_t announced_count_ = 0;
  bool write_failed_ = false;
  bool directory_reserved_ = false;
};

}  // namespace zorvan
