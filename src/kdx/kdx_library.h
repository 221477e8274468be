#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kdx/kdx_reader.h"

namespace zorvan {

// How opening meets a damaged library: Strict refuses it with the damage as the reason;
// Tolerant opens it with the entries that lie in the file, each marked readable or not.
enum class KdxOpening { Strict, Tolerant };

// One directory entry and what became of reading it. An entry is known by its place in the
// directory: a damaged library may store any FrameIndex, so it never names a frame or a file.
struct KdxLibraryEntry {
  KdxDirectoryEntry entry;
  int shares_with = -1;  // the first entry with the same record; -1 for a record of its own
  std::string error;     // why its record cannot be read; empty when it can
  uint16_t width = 0;    // of its record, when readable
  uint16_t height = 0;
  bool Readable() const { return error.empty(); }
};

// A KDX library read back: its header, its entries and their frames. The one reading of a
// library that the viewer, zorvan-cli info/extract and the GIF export share, so that they agree
// on every damaged file. Each record is walked once when the library is opened, however many
// entries share it; frames are decoded only when asked for.
class KdxLibrary {
 public:
  static Result<KdxLibrary> Open(const std::string& path, KdxOpening opening);
  static Result<KdxLibrary> FromBytes(std::vector<uint8_t> bytes, KdxOpening opening);

  // The frame count the header announces; Entries() holds fewer when the directory is cut.
  uint16_t AnnouncedCount() const { return announced_; }
  const std::vector<KdxLibraryEntry>& Entries() const { return entries_; }
  bool DirectoryCut() const { return entries_.size() < announced_; }
  // The places of the entries whose frames can be read, in directory order.
  std::vector<size_t> ReadablePlaces() const;
  // What makes the library less than whole, naming the first place that is damaged; empty
  // when it is whole.
  const std::string& Damage() const { return damage_; }
  // The places of the frames that cannot be read, those beyond a cut directory included, as
  // ranges ("2, 5-9"); empty when every frame can be.
  std::string MissingPlaces() const;

  uint64_t FileSize() const { return bytes_.size(); }
  size_t RecordCount() const;  // entries with a record of their own
  uint64_t CodeBytes() const;  // of those records
  // The size of the first readable frame; 0 x 0 when none is.
  uint16_t FrameWidth() const;
  uint16_t FrameHeight() const;

  // The frame of the entry at place, decoded.
  Result<KdxFrame> Frame(size_t place) const;
  // Hands fn(place, frame) the frame of each of places in turn, or why it cannot be read; a run of
  // places whose entries share one record has it decoded once. Stops when fn gives false.
  void ForEachFrame(std::span<const size_t> places,
                    const std::function<bool(size_t, const Result<KdxFrame>&)>& fn) const;

 private:
  std::vector<uint8_t> bytes_;
  uint16_t announced_ = 0;
  std::vector<KdxLibraryEntry> entries_;
  std::string damage_;
};

// The most pixels a library may make its readers decode across all its entries: entries that
// share one record cost nothing in the file but each costs its frame again when it is written
// out, so a small file could otherwise ask for hours of work. The bound grows with the file
// (128 pixels a byte is more than run-length codes can describe) above a floor that every
// library of ordinary size stays below.
uint64_t KdxDecodeBound(uint64_t file_bytes);

// The file a frame is saved as, named by the entry's place: NAME_00009.png for place 9 of
// NAME.KDX. Five digits hold every place a directory has and sort in directory order.
std::string KdxFrameFileName(const std::string& library_stem, size_t place);

}  // namespace zorvan
