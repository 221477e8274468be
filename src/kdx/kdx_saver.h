#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/frame_changes.h"
#include "kdx/colour_reduction.h"
#include "kdx/kdx_writer.h"
#include "settings/conversion_settings.h"

namespace zorvan {

// Asks the user whether an existing library may be replaced: (text, caption) -> OK pressed.
using ConfirmReplaceFn = std::function<bool(const std::string& text, const std::string& caption)>;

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

  // Creates the library of source (at target, or beside the source as KdxLibraryPath names it
  // when target is empty), asking before it replaces a file there, and writes its header. Gives
  // the library's full path; an error when the user declines (ReplaceDeclined), when the file
  // cannot be created (NotCreated) or when its header cannot be written (Io).
  Result<std::string, WriteError> OpenLibrary(const std::string& source,
                                              const std::string& target = {});
  // Closes the library and puts it under its name; an error (Io) when that fails, and what lay
  // there before then stays. The destructor closes a library still open without a word: only an
  // error's way out leaves one open.
  WriteStatus CloseLibrary();
  // Drops the library unfinished, for one whose header cannot be made to count what it holds:
  // nothing is put under its name, and a library that was there before stays as it was.
  void DiscardLibrary();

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

  StartPositionLink PreviousLink;
  std::string LibraryPath;  // the library's full path, once OpenLibrary has created it
  // A file lay under the library's name when OpenLibrary created it; FinishLibrary replaces such
  // a library only with one that holds frames and was written without a failed write.
  bool ReplacesLibrary = false;
  // FinishLibrary dropped the library so that the one under its name stays as it was.
  bool KeptOldLibrary = false;
  // A frame went by that the user chose not to write: a library left empty that way is what was
  // asked for, and it replaces the old one as any finished library does.
  bool FramesLeftOut = false;

 private:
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

  ConversionSettings& settings_;
  ConfirmReplaceFn confirm_replace_;
  LibraryFileFactory file_factory_;
};

// Library name helpers, exposed for tests.
std::string KdxLibraryPath(const std::string& source_path);  // extension replaced by ".KDX"
// The same library name in another folder (beside the source when folder is empty).
std::string KdxLibraryPath(const std::string& source_path, const std::string& folder);
// The 8-byte entry name for a library file name (folder and extension dropped, Windows-1251).
std::array<uint8_t, 8> KdxEntryName(const std::string& library_file_name);

}  // namespace zorvan
