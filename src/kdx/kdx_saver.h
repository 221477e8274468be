#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/frame_changes.h"
#include "common/memory_limit.h"
#include "kdx/colour_reduction.h"
#include "kdx/kdx_writer.h"
#include "kdx/writer_settings.h"

namespace zorvan {

// Asks the user whether an existing library may be replaced: (text, caption) -> OK pressed.
using ConfirmReplaceFn = std::function<bool(const std::string& text, const std::string& caption)>;
// The question asked before the file at path, which is there, is replaced: its text and caption.
std::string ReplaceQuestionText(const std::string& path);
const char* ReplaceQuestionCaption();

// The writer as the conversions use it, owning a library's whole life: created at the frame size
// and start position of the settings, opened under its name (asking before it replaces a file),
// told each frame to store or leave out, and finished: kept, counting exactly the frames stored,
// or dropped so that the library it would replace stays.
class TKDXSaver : public TKDXw_Global {
 public:
  // Why a writer for a source of width x height cannot be made with the settings as they are:
  // the source or the KDX frame is wider or higher than 65535 (or has a negative side), even a
  // one-colour KDX frame would code to more than 65535 bytes, or the machine cannot hold the
  // buffers. Asked before the writer is made.
  static Status<> CheckSizes(const WriterSettings& settings, int32_t source_width,
                             int32_t source_height);
  // frame_count is held as unsigned 16-bit: a count above 65535 announces 65535 (below 0, 0).
  // Sizes that CheckSizes refuses are a broken invariant: ZorvanError, raised before anything is
  // allocated or linked. ConfirmReplace may be empty: an existing library is then never replaced.
  TKDXSaver(WriterSettings& settings, ConfirmReplaceFn confirm_replace, int64_t frame_count,
            int32_t source_width, int32_t source_height,
            LibraryFileFactory file_factory = CreateDiskLibraryFile);
  ~TKDXSaver();
  TKDXSaver(const TKDXSaver&) = delete;
  TKDXSaver& operator=(const TKDXSaver&) = delete;

  // Creates the library of source (at target, or beside the source as KdxLibraryPath names it
  // when target is empty), asking before it replaces a file there, and writes its header. Gives
  // the library's full path; an error when the user declines (ReplaceDeclined), when the file
  // cannot be created (NotCreated) or when its header cannot be written (Io).
  Result<std::string, WriteError> OpenLibrary(const std::string& source,
                                              const std::string& target = {});
  // Stores FrameBuffer as the next frame (its own record, or an entry that shares the record of
  // the frame before when it repeats it and duplicate is off) and counts it; on an error nothing
  // is counted, and the writer goes on as if the frame had not been offered.
  WriteStatus Store(bool duplicate);
  // Stores one more entry that shares the record of the frame stored before it, and counts it.
  WriteStatus Repeat();
  // A frame went by that the user chose not to write: a library left empty that way is what was
  // asked for, and it replaces the old one as any finished library does.
  void LeaveOut() { frames_left_out_ = true; }
  // Ends the library, however the conversion ended: the header fix-up makes it count exactly the
  // frames stored, and the close puts it under its name. A library that would replace an existing
  // one is dropped instead (KeptOldLibrary) when it holds no frame by chance (not because the user
  // chose to write none) or a write of it failed. An error, and nothing is put in place, when the
  // fix-up (Io) or the close (NotClosed) fails: a library whose header could not be fixed up would
  // claim frames it does not hold. Once finished (or never opened), it does nothing.
  WriteStatus Finish();
  // Drops the library unfinished: nothing is put under its name, and a library that was there
  // before stays as it was.
  void DiscardLibrary();

  // The frames stored so far.
  uint32_t FramesStored() const { return entry_.FrameIndex; }
  // The library's full path, once OpenLibrary has created it.
  const std::string& LibraryPath() const { return library_path_; }
  // Finish dropped the library so that the one under its name stays as it was.
  bool KeptOldLibrary() const { return kept_old_library_; }
  // The library is open: created and not yet finished or dropped.
  bool LibraryOpen() const { return file_ != nullptr; }

  // Reduces an RgbFrame of SourceWidth x SourceHeight pixels into FrameBuffer, with the colour
  // settings as they are at this moment.
  // Each reduction may be told where the source's frame changed since its frame before: while
  // FrameBuffer still holds that frame's reduction (same source, same part, same colours), only
  // the changed pixels are reduced again.
  void ReduceFrame(const uint8_t* source, const FrameChanges* changes = nullptr);
  // The same for the window's pixels alone: all that storing the frame reads, as long as the
  // start position does not move before it is stored.
  void ReduceWindow(const uint8_t* source, const FrameChanges* changes = nullptr);
  // The same two for a frame of palette indices: each of the 256 colours is reduced once, and
  // every pixel is a lookup of its index.
  void ReduceFrame(const IndexedPixels& source, const FrameChanges* changes = nullptr);
  void ReduceWindow(const IndexedPixels& source, const FrameChanges* changes = nullptr);

 private:
  FrameMemoryGrant grant_;  // the buffers, within the budget the conversions share
  bool ConfirmReplace(const std::string& path);
  // The colour offsets as the settings give them at this moment.
  ColourOffsets Offsets() const;
  // The KdxColour of each palette index, made afresh when the palette or the offsets changed.
  const ColourTable& ReductionTable(const uint8_t* palette);
  // The dither's thresholds for the strength set at this moment, or null when it is off.
  const DitherThresholds* Dithering();
  // Reduces the box of a source's frame, reduce_run(at, n) taking the n pixels from position at,
  // or only the changed pixels within it where FrameBuffer allows.
  template <typename ReduceRun>
  void Reduce(const uint8_t* source, const SourceBox& box, uint64_t table,
              const DitherThresholds* dither, const FrameChanges* changes, ReduceRun reduce_run);
  void ReduceRgbBox(const uint8_t* source, const SourceBox& box, const FrameChanges* changes);
  void ReduceIndexedBox(const IndexedPixels& source, const SourceBox& box,
                        const FrameChanges* changes);

  ColourTable reduction_table_{};
  std::array<uint8_t, 256 * 3> table_palette_{};
  ColourOffsets table_offsets_;
  bool table_made_ = false;
  uint64_t table_generation_ = 0;  // counts the tables made, so a reduction can tell them apart
  // Made when dithering is first asked for, so conversions without it never hold the thresholds.
  std::unique_ptr<DitherThresholds> dither_;

  // What FrameBuffer holds the reduction of, while a reduction told of changes left it.
  struct Reduced {
    const uint8_t* source;
    uint64_t frame;
    SourceBox box;
    ColourOffsets offsets;
    uint64_t table;  // the table's generation, or 0 for red-green-blue pixels
    int32_t dither;  // the dither's strength, or 0 when it was off
  };
  std::optional<Reduced> reduced_;

  WriterSettings& settings_;
  ConfirmReplaceFn confirm_replace_;
  LibraryFileFactory file_factory_;
  StartPositionLink previous_link_;
  std::string library_path_;
  // A file lay under the library's name when OpenLibrary created it.
  bool replaces_library_ = false;
  bool kept_old_library_ = false;
  bool frames_left_out_ = false;
};

// Library name helpers, exposed for tests.
std::string KdxLibraryPath(const std::string& source_path);  // extension replaced by ".KDX"
// The same library name in another folder (beside the source when folder is empty).
std::string KdxLibraryPath(const std::string& source_path, const std::string& folder);
// The 8-byte entry name for a library file name (folder and extension dropped, Windows-1251).
std::array<uint8_t, 8> KdxEntryName(const std::string& library_file_name);

}  // namespace zorvan
