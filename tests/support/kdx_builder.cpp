/*
 * Collects pixel records and index entries separately, then lays them out as a 32-byte header, a
 * 16-byte index slot per entry and the coded records. Entries refer to records by position, so
 * file offsets are worked out only when RecordOffset or Bytes is called.
 */
#include "support/kdx_builder.h"

#include <algorithm>
#include <stdexcept>

#include "support/little_endian.h"
#include "support/reference_codes.h"
#include "support/temp_dir.h"

namespace zorvan::testing {

KdxBuilder::KdxBuilder(uint16_t width, uint16_t height, const std::string& name)
    : width_(width), height_(height), name_(name) {
  // Padded or cut to 8 characters, because Bytes copies the whole name into the 8 bytes before the
  // entry's number.
  name_.resize(8, ' ');
}

KdxBuilder& KdxBuilder::Frame(const std::vector<uint8_t>& pixels) {
  return Frame(pixels, width_, height_);
}

KdxBuilder& KdxBuilder::Frame(const std::vector<uint8_t>& pixels, uint16_t width, uint16_t height) {
  if (pixels.size() != size_t{width} * height) throw std::logic_error("pixels do not fit");
  records_.push_back({width, height, ReferenceCodes(pixels)});
  entries_.push_back({records_.size() - 1});
  return *this;
}

KdxBuilder& KdxBuilder::Repeat() {
  if (records_.empty()) throw std::logic_error("nothing to repeat");
  entries_.push_back({records_.size() - 1});
  return *this;
}

// Adding an entry enlarges the index and so moves the records. With two entries and 10 codes in
// record 0, record 1 begins at 32 + 32 + 4 + 10 = 78.
uint32_t KdxBuilder::RecordOffset(size_t entry) const {
  uint32_t offset = static_cast<uint32_t>(32 + 16 * entries_.size());
  for (size_t r = 0; r < entries_.at(entry).record; ++r)
    offset += static_cast<uint32_t>(4 + records_[r].codes.size());
  return offset;
}

std::vector<uint8_t> KdxBuilder::Bytes() const {
  std::vector<uint8_t> b(32 + 16 * entries_.size());
  const std::string signature = "KDXSPRITEARCHIVE\r\n\x1a\xc9";
  // The signature fills bytes 0 to 19, right up to the entry count at 20.
  std::copy(signature.begin(), signature.end(), b.begin());
  Set16(b, 20, static_cast<uint32_t>(entries_.size()));
  for (const Record& r : records_) {
    const size_t at = b.size();
    b.resize(at + 4);
    Set16(b, at, r.width);
    Set16(b, at + 2, r.height);
    b.insert(b.end(), r.codes.begin(), r.codes.end());
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    const size_t at = 32 + 16 * i;
    std::copy(name_.begin(), name_.end(), b.begin() + static_cast<long>(at));
    Set16(b, at + 8, static_cast<uint32_t>(i));
    Set16(b, at + 10, static_cast<uint32_t>(records_[entries_[i].record].codes.size()));
    Set32(b, at + 12, RecordOffset(i));
  }
  return b;
}

void KdxBuilder::WriteTo(const std::string& path) const {
  WriteFileBytes(path, Bytes());
}

}  // namespace zorvan::testing
