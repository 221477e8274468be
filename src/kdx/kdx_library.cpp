/*
 * Opens a library from its raw bytes, checks every directory entry before a caller may decode it,
 * and hands out frames on request. Opening walks each record without keeping its picture, notes
 * per entry its size or error, sums up the damage, and refuses a library whose readable entries
 * would decode to too many pixels for the file's size. Later calls answer from those notes, and
 * only a request for a frame goes back to the kept bytes. Several entries may point at one record,
 * so the counts, the checks and the walk over frames take care not to repeat work for them.
 */
#include "kdx/kdx_library.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/translation.h"

namespace zorvan {

namespace {

constexpr uint64_t kDecodeFloor = uint64_t{1} << 27;  // 134 million pixels: seconds of work
// The two limits meet at a file of 1,048,576 bytes (2^27 / 128); below that size the floor
// applies, above it this factor.
constexpr uint64_t kPixelsPerFileByte = 128;

// 8322945000 as 8,322,945,000: numbers of this size are read, not counted.
std::string Grouped(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come, so groups form from the right: 1234567 gets its commas at i
    // = 1 and i = 4. The test on i keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace

uint64_t KdxDecodeBound(uint64_t file_bytes) {
  return std::max(kDecodeFloor, file_bytes * kPixelsPerFileByte);
}

// Zero padding makes names sort in place order up to 99999: place 7 gives "_00007.png".
std::string KdxFrameFileName(const std::string& library_stem, size_t place) {
  char number[16];
  std::snprintf(number, sizeof number, "_%05zu.png", place);
  return library_stem + number;
}

Result<KdxLibrary> KdxLibrary::Open(const std::string& path, KdxOpening opening) {
  Result<std::vector<uint8_t>> bytes = ReadKdxFileBytes(path);
  if (!bytes.ok()) return Result<KdxLibrary>::Error(bytes.error);
  return FromBytes(std::move(*bytes.value), opening);
}

Result<KdxLibrary> KdxLibrary::FromBytes(std::vector<uint8_t> bytes, KdxOpening opening) {
  using R = Result<KdxLibrary>;
  Result<KdxLibraryInfo> info = ReadKdxLibrary(bytes, /*take_cut=*/true);
  if (!info.ok()) return R::Error(info.error);

  KdxLibrary library;
  // The count the header claims, which may exceed the entries that were read; MissingPlaces
  // reports the difference.
  library.announced_ = info.value->FrameCount;
  std::map<uint32_t, int> first_at_offset;
  // A record is walked once for each length an entry gives it, whatever number of entries
  // share it: that is what keeps a directory of thousands of shared entries cheap.
  std::map<std::pair<uint32_t, uint16_t>, const KdxLibraryEntry*> walked;
  // Must stay ahead of the loop: walked holds pointers into entries_, and a push_back that
  // reallocated would leave them dangling.
  library.entries_.reserve(info.value->Entries.size());
  for (const KdxDirectoryEntry& e : info.value->Entries) {
    KdxLibraryEntry entry{e, -1, {}, 0, 0};
    const int place = static_cast<int>(library.entries_.size());
    // emplace keeps the first place seen at an offset, so with places 2, 5 and 9 on one record,
    // both 5 and 9 point to 2, not to each other.
    if (auto [first, fresh] = first_at_offset.emplace(e.DataOffset, place); !fresh) {
      entry.shares_with = first->second;
    }
    // The length is part of the key because the same offset read with another length may end
    // differently. Failures are reused as well as sizes.
    if (auto known = walked.find({e.DataOffset, e.CodeLength}); known != walked.end()) {
      entry.error = known->second->error;
      entry.width = known->second->width;
      entry.height = known->second->height;
    } else {
      Result<KdxFrame> frame = ReadKdxFrame(bytes, e, /*check_only=*/true);
      if (frame.ok()) {
        entry.width = frame.value->Width;
        entry.height = frame.value->Height;
      } else {
        entry.error = frame.error;
      }
    }
    library.entries_.push_back(std::move(entry));
    // Comes after push_back so that the pointer is to the stored entry, not the local one just
    // moved from. For a known key this changes nothing.
    walked.emplace(std::make_pair(e.DataOffset, e.CodeLength), &library.entries_.back());
  }

  if (library.DirectoryCut()) {
    library.damage_ = FormatText(TrEn("directory cut: %zu of its %zu entries lie in the file; "
                                      "entry %zu and the ones after it "
                                      "cannot be read"),
                                 library.entries_.size(), static_cast<size_t>(library.announced_),
                                 library.entries_.size());
  } else {
    // Only the first unreadable frame is named.
    for (size_t place = 0; place < library.entries_.size(); ++place) {
      if (library.entries_[place].Readable()) continue;
      library.damage_ = FormatText(TrEn("frame %zu cannot be read: %s"), place,
                                   library.entries_[place].error.c_str());
      break;
    }
  }
  // Any other opening goes on with the damage text kept in the library.
  if (opening == KdxOpening::Strict && !library.damage_.empty()) return R::Error(library.damage_);

  // Every entry costs its whole frame when the library is written out (a GIF, a PNG each).
  uint64_t pixels = 0;
  std::map<uint32_t, uint64_t> sharing;  // entries per record, to name the largest cost
  for (const KdxLibraryEntry& e : library.entries_) {
    if (!e.Readable()) continue;
    // Widened before multiplying: 65535 x 65535 does not fit in a 32-bit int.
    pixels += uint64_t{e.width} * e.height;
    ++sharing[e.entry.DataOffset];
  }
  const uint64_t bound = KdxDecodeBound(bytes.size());
  if (pixels > bound) {
    // sharing cannot be empty here, since pixels rises above zero only along with an entry in it.
    const auto most = std::max_element(sharing.begin(), sharing.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    const KdxLibraryEntry& sample =
        library.entries_[static_cast<size_t>(first_at_offset[most->first])];
    return R::Error(FormatText(
        TrEn("its entries would decode %s pixels, more than the %s read from a file of %s bytes "
             "(%s entries share the record at offset %u of %u x %u pixels)"),
        Grouped(pixels).c_str(), Grouped(bound).c_str(), Grouped(bytes.size()).c_str(),
        Grouped(most->second).c_str(), unsigned{most->first}, unsigned{sample.width},
        unsigned{sample.height}));
  }
  // Moved last, because the record checks and the bound above still read bytes.
  library.bytes_ = std::move(bytes);
  return R::Ok(std::move(library));
}

std::vector<size_t> KdxLibrary::ReadablePlaces() const {
  std::vector<size_t> places;
  for (size_t place = 0; place < entries_.size(); ++place) {
    if (entries_[place].Readable()) places.push_back(place);
  }
  return places;
}

// Lists missing places as ranges: with 8 announced, 6 entries read and place 2 unreadable, the
// text is "2, 6-7".
std::string KdxLibrary::MissingPlaces() const {
  std::string text;
  const auto missing = [&](size_t place) {
    return place < entries_.size() ? !entries_[place].Readable() : place < announced_;
  };
  for (size_t place = 0; place < announced_; ++place) {
    if (!missing(place)) continue;
    size_t last = place;
    while (missing(last + 1)) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(place);
    if (last > place) text += "-" + std::to_string(last);
    // The loop's own step then lands on last + 1, already known not to be missing.
    place = last;
  }
  return text;
}

size_t KdxLibrary::RecordCount() const {
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                           [](const auto& e) { return e.shares_with < 0; }));
}

// A shared record counts once, with the code length given by the first entry at its offset.
uint64_t KdxLibrary::CodeBytes() const {
  uint64_t bytes = 0;
  for (const KdxLibraryEntry& e : entries_) {
    if (e.shares_with < 0) bytes += e.entry.CodeLength;
  }
  return bytes;
}

// Taken from the first readable entry; 0 when there is none.
uint16_t KdxLibrary::FrameWidth() const {
  for (const KdxLibraryEntry& e : entries_) {
    if (e.Readable()) return e.width;
  }
  return 0;
}

uint16_t KdxLibrary::FrameHeight() const {
  for (const KdxLibraryEntry& e : entries_) {
    if (e.Readable()) return e.height;
  }
  return 0;
}

// Decodes the record afresh on each call; nothing is cached here.
Result<KdxFrame> KdxLibrary::Frame(size_t place) const {
  if (place >= entries_.size()) {
    return Result<KdxFrame>::Error(FormatText(TrEn("no frame %zu"), place));
  }
  if (!entries_[place].Readable()) return Result<KdxFrame>::Error(entries_[place].error);
  return ReadKdxFrame(bytes_, entries_[place].entry);
}

// Reuses a decoded frame only between neighbours in places, so listing sharers side by side saves
// decoding. fn sees the same frame object each time, overwritten by later places, so it must copy
// what it wants to keep.
void KdxLibrary::ForEachFrame(
    std::span<const size_t> places,
    const std::function<bool(size_t, const Result<KdxFrame>&)>& fn) const {
  Result<KdxFrame> frame = Result<KdxFrame>::Error("");
  const KdxDirectoryEntry* decoded = nullptr;  // whose record frame holds
  for (size_t place : places) {
    // Null for a place out of range, which forces the call to Frame that supplies its error.
    const KdxDirectoryEntry* entry = place < entries_.size() ? &entries_[place].entry : nullptr;
    const bool same_record = decoded && entry && entry->DataOffset == decoded->DataOffset &&
                             entry->CodeLength == decoded->CodeLength;
    if (!same_record) {
      frame = Frame(place);
      // Only a frame read is kept for the places after: one that failed is tried again, each
      // place told its own error.
      decoded = frame.ok() ? entry : nullptr;
    }
    // A false return from fn ends the walk early.
    if (!fn(place, frame)) return;
  }
}

}  // namespace zorvan
