#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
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
};

// The failure, with the system's words for it where it gave any (NotCreated, Io).
struct WriteError {
  WriteFailure failure;
  std::string reason;
};
using WriteStatus = Status<WriteError>;

// The library format logic: header, directory entries, frame coding and the repeat rule.
class TKDXw_Global {
 public:
  uint16_t FrameCount = 0;
  uint16_t SourceWidth = 0;
  uint16_t SourceHeight = 0;
  uint16_t FrameWidth = 0;
  uint16_t FrameHeight = 0;
  std::vector<uint8_t> FrameBuffer;  // SourceWidth x SourceHeight KdxColours, top row first
  // FrameWidth x FrameHeight bytes each: room for the codes of any window. Only as much as the
  // codes take is ever written.
  using CodeBuffer = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;
  CodeBuffer Codes;
  CodeBuffer PreviousCodes;
  uint32_t PreviousLength = 0;
  // Wider than the 32-bit DataOffset so that running past 4 GiB is seen instead of wrapping.
  int64_t NextOffset = 0;
  KdxDirectoryEntry Entry;
  std::array<uint8_t, 256> TranslationTable{};
  std::unique_ptr<LibraryFile> File;  // the library being written
  int32_t StartX = 0;
  int32_t StartY = 0;

  // The directory slots reserved when the header was first written; no entry is ever written
  // at or beyond it, and no later header announces more.
  uint32_t AnnouncedCount = 0;
  // A seek or write of the library failed since it was created: it may not hold what it says.
  bool WriteFailed = false;

  // The source pixels that the window at the start position covers: columns [left, right) and
  // rows [top, bottom), empty when the window lies wholly outside the source.
  struct SourceBox {
    size_t left = 0, top = 0, right = 0, bottom = 0;
  };
  SourceBox WindowInSource() const;

  void SetStart(int32_t x, int32_t y) {
    StartX = x;
    StartY = y;
  }
  // The first call reserves the directory for FrameCount entries; a later one (the fix-up after
  // the last frame) only rewrites the count.
  WriteStatus WriteHeader();
  // On any failure nothing more is written for the frame and Entry keeps the last stored frame's
  // values.
  WriteStatus WriteFrame(bool duplicate);
  WriteStatus WriteRepeat();

 private:
  bool SameAsPrevious() const;
  static WriteStatus Fail(WriteFailure why) { return WriteStatus::Error({why, {}}); }
  // A seek or write of the file as the writer answers it.
  WriteStatus Io(Status<> step);
  WriteStatus SeekAndWrite(int64_t offset, const void* data, size_t size);
  WriteStatus WriteEntry();

  bool directory_reserved_ = false;
};

}  // namespace zorvan
