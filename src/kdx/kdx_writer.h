#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kdx/kdx_format.h"
#include "settings/conversion_settings.h"

namespace zorvan {

// The library's file access. It sits behind this interface so that a test can make any seek,
// write or the close fail and watch what the conversion does about it.
class LibraryFile {
 public:
  virtual ~LibraryFile() = default;
  virtual bool Seek(uint32_t offset) = 0;
  virtual bool Write(const void* data, size_t size) = 0;
  virtual bool Close() = 0;
  // The system's words for the last failure, empty when it has none to give.
  virtual std::string FailureReason() const { return {}; }
};

// Creates (or empties) the file at path for writing; null when it cannot be created.
using LibraryFileFactory = std::function<std::unique_ptr<LibraryFile>(const std::string& path)>;
std::unique_ptr<LibraryFile> CreateDiskLibraryFile(const std::string& path);

// Asks the user whether an existing library may be replaced: (text, caption) -> OK pressed.
using ConfirmReplaceFn = std::function<bool(const std::string& text, const std::string& caption)>;

// Why the last OpenLibrary/WriteHeader/WriteFrame/WriteRepeat returned false.
enum class WriteFailure {
  None,
  ReplaceDeclined,  // the library exists and the user kept it
  NotCreated,       // the library file could not be created
  Io,               // a seek or write of the library failed
  CodesTooLong,     // the frame's codes would not fit the 16-bit code length
  DirectoryFull,    // the frame's slot lies beyond the directory announced at creation
  FileTooLarge,     // the frame's record would end beyond the 32-bit offsets of the directory
};

// An allocator whose resize leaves the new elements unwritten. A buffer that is always written
// before it is read needs no zero fill, and its pages that are never reached stay out of the
// resident set.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Colour offsets as one reduction applies them; all zero when offsets are off.
struct ColourOffsets {
  int32_t red = 0, green = 0, blue = 0;
};

// The colour reduction kernel: `pixels` red-green-blue pixels of `rgb` become KdxColours in out.
void ReduceRgb(const uint8_t* rgb, size_t pixels, uint8_t* out, const ColourOffsets& offsets);
// The same rule, one pixel at a time: the reference the fast kernel must match.
KdxColour ReducePixelReference(uint8_t r, uint8_t g, uint8_t b, const ColourOffsets& offsets);

// Run-length codes the frame_width x frame_height window whose top left pixel is the source's
// column start_x, row start_y (counted from 1) into codes (room for width*height bytes); returns
// the code length. Window pixels beyond the source frame, on any side, are colour 0 and the
// frame buffer is not read for them.
size_t CodeWindow(const uint8_t* frame_buffer, uint32_t source_width, uint32_t source_height,
                  int32_t start_x, int32_t start_y, uint32_t frame_width, uint32_t frame_height,
                  uint8_t* codes);

// The block scanners CodeWindow chooses among at run time; exposed so that a test can hold every
// one this machine can run to the coding rule, not only the one that happens to be chosen.
enum class CodeKernel { Portable, Sse2, Avx2 };
std::vector<CodeKernel> AvailableCodeKernels();
size_t CodeWindowWith(CodeKernel kernel, const uint8_t* frame_buffer, uint32_t source_width,
                      uint32_t source_height, int32_t start_x, int32_t start_y,
                      uint32_t frame_width, uint32_t frame_height, uint8_t* codes);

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
  WriteFailure LastFailure = WriteFailure::None;

  void SetStart(int32_t x, int32_t y) {
    StartX = x;
    StartY = y;
  }
  // The first call reserves the directory for FrameCount entries; a later one (the fix-up after
  // the last frame) only rewrites the count.
  bool WriteHeader();
  // On any failure nothing more is written for the frame, Entry keeps the last stored frame's
  // values and LastFailure says why.
  bool WriteFrame(bool duplicate);
  bool WriteRepeat();
  bool SameAsPrevious() const;

 private:
  bool Fail(WriteFailure why) {
    LastFailure = why;
    return false;
  }
  bool SeekAndWrite(int64_t offset, const void* data, size_t size);
  bool WriteEntry();

  bool directory_reserved_ = false;
};

// The writer as the conversions use it: frame size and start position from the settings, the
// library's name, and the question before an existing library is replaced.
class TKDXSaver : public TKDXw_Global {
 public:
  // frame_count is held as unsigned 16-bit: a count above 65535 announces 65535 (below 0, 0).
  // Throws ZorvanError, before anything is allocated or linked, when the source or the KDX frame
  // is wider or higher than 65535 (or has a negative side), when even a one-colour KDX frame
  // would code to more than 65535 bytes, or when the machine cannot hold the buffers.
  // ConfirmReplace may be empty: an existing library is then never replaced.
  TKDXSaver(ConversionSettings& settings, ConfirmReplaceFn confirm_replace, int64_t frame_count,
            int32_t source_width, int32_t source_height,
            LibraryFileFactory file_factory = CreateDiskLibraryFile);
  ~TKDXSaver();
  TKDXSaver(const TKDXSaver&) = delete;
  TKDXSaver& operator=(const TKDXSaver&) = delete;

  // Turns s into the library's name beside its source, asks before replacing, creates the
  // library and writes its header. On success s is the library's file name without its folder,
  // with a-z upper-cased. False, with LastFailure saying which, when the user declines
  // (ReplaceDeclined), when the file cannot be created (NotCreated, the system's words in
  // CreationFailureReason when it gives any) or when its header cannot be written (Io).
  bool OpenLibrary(std::string& s);
  // Closes the library; false when closing fails, for then what was written may not have
  // reached the disk. The destructor closes a library still open without a word: only an
  // error's way out leaves one open. A failure's reason, when the system gives one, goes to
  // reason.
  bool CloseLibrary(std::string* reason = nullptr);
  // Closes the library and deletes its file (a plain file only, never a link or a device), for a
  // library whose header cannot be made to count what it holds; false when it is still there.
  bool RemoveLibrary();

  // Reduces an RgbFrame of SourceWidth x SourceHeight pixels into FrameBuffer, with the colour
  // settings as they are at this moment.
  void ReduceFrame(const uint8_t* source);

  StartPositionLink PreviousLink;
  std::string LibraryPath;  // the library's full path, once OpenLibrary has created it
  std::string CreationFailureReason;

 private:
  bool ConfirmReplace(const std::string& path);

  ConversionSettings& settings_;
  ConfirmReplaceFn confirm_replace_;
  LibraryFileFactory file_factory_;
};

// Library name helpers, exposed for tests.
std::string KdxLibraryPath(const std::string& source_path);  // extension replaced by ".KDX"
// The 8-byte entry name for a library file name (folder and extension dropped, Windows-1251).
std::array<uint8_t, 8> KdxEntryName(const std::string& library_file_name);

}  // namespace zorvan
