/*
 * Builds IMG files from run-length codes, blocks and records, with a text trailer at the end.
 * Record() opens a record and later calls add blocks or raw bytes to the newest one; Bytes() then
 * writes the record count, each record behind its 16-bit length, and the trailer. Counts and
 * lengths follow from the content unless overridden, and an override changes only the stored
 * number, so a file can contradict itself on purpose.
 */
#include "support/img_builder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "support/little_endian.h"
#include "support/temp_dir.h"

namespace zorvan::testing {

namespace {

void Check(bool condition, const char* what) {
  if (!condition) throw std::invalid_argument(std::string("ImgBuilder: ") + what);
}

}  // namespace

uint8_t ImgShortCode(uint8_t colour, int count) {
  Check(colour < 64 && count >= 1 && count <= 3, "short code out of range");
  // The top two bits hold count - 1, so colour 5 three times is 0x85. A count of 4 would set both
  // bits, which is the mark of a long code.
  return static_cast<uint8_t>(((count - 1) << 6) | colour);
}

std::vector<uint8_t> ImgLongCode(uint8_t colour, uint8_t count) {
  Check(colour < 64, "colour out of range");
  return {static_cast<uint8_t>(0xC0 | colour), count};
}

std::vector<uint8_t> ImgRun(uint8_t colour, size_t count) {
  std::vector<uint8_t> codes;
  // Long codes take up to 255 pixels each, and a rest of 1 to 3 fits a short code. For colour 5,
  // 257 pixels give C5 FF and then 45; a count of 0 gives no codes.
  for (; count > 3; count -= std::min<size_t>(count, 255)) {
    auto code = ImgLongCode(colour, static_cast<uint8_t>(std::min<size_t>(count, 255)));
    codes.insert(codes.end(), code.begin(), code.end());
  }
  if (count > 0) codes.push_back(ImgShortCode(colour, static_cast<int>(count)));
  return codes;
}

std::vector<uint8_t> ImgEncode(std::span<const uint8_t> pixels) {
  std::vector<uint8_t> codes;
  // Runs are as long as possible and know nothing of rows, so 1 1 2 becomes 41 02. A pixel of 64
  // or more throws when its code is made.
  for (size_t i = 0; i < pixels.size();) {
    size_t n = 1;
    while (i + n < pixels.size() && pixels[i + n] == pixels[i]) ++n;
    auto run = ImgRun(pixels[i], n);
    codes.insert(codes.end(), run.begin(), run.end());
    i += n;
  }
  return codes;
}

ImgBuilder& ImgBuilder::Record() {
  records_.emplace_back();
  return *this;
}

ImgBuilder::RecordData& ImgBuilder::Current() {
  Check(!records_.empty(), "call Record() before adding to a record");
  return records_.back();
}

ImgBuilder& ImgBuilder::Block(uint8_t hold, uint16_t start, std::vector<uint8_t> codes) {
  return Block(ImgBlock{hold, start, std::move(codes), std::nullopt});
}

ImgBuilder& ImgBuilder::Block(ImgBlock block) {
  // The limit applies to the real data even when data_length replaces the stored value.
  Check(block.codes.size() <= 0xFFFF, "block data longer than 65535 bytes");
  auto& body = Current().body;
  body.push_back(block.hold);
  Append16(body, block.start);
  Append16(body, block.data_length.value_or(static_cast<uint16_t>(block.codes.size())));
  body.insert(body.end(), block.codes.begin(), block.codes.end());
  return *this;
}

ImgBuilder& ImgBuilder::RecordBytes(std::vector<uint8_t> bytes) {
  auto& body = Current().body;
  body.insert(body.end(), bytes.begin(), bytes.end());
  return *this;
}

// Only the length field changes; the body keeps its bytes, so the record can claim more or less
// than it has.
ImgBuilder& ImgBuilder::RecordLength(uint16_t length) {
  Current().length = length;
  return *this;
}

ImgBuilder& ImgBuilder::RecordCount(uint8_t count) {
  record_count_ = count;
  return *this;
}

ImgBuilder& ImgBuilder::Trailer(std::string_view oem_title, int total_frames) {
  Check(oem_title.size() <= 999, "title longer than three digits can count");
  char digits[16];
  // The title length is padded to three digits: a title ABC gives CALL003ABC. Hence the limit of
  // 999 above.
  std::snprintf(digits, sizeof digits, "%03zu", oem_title.size());
  TrailerLine("!$");
  TrailerLine("CALL" + std::string(digits) + std::string(oem_title));
  TrailerLine("WATCH " + std::to_string(total_frames));
  return TrailerLine("!$");
}

ImgBuilder& ImgBuilder::TrailerLine(std::string_view line, std::string_view end) {
  trailer_.append(line);
  trailer_.append(end);
  return *this;
}

ImgBuilder& ImgBuilder::TrailerBytes(std::string_view bytes) {
  trailer_.append(bytes);
  return *this;
}

std::vector<uint8_t> ImgBuilder::Bytes() const {
  // Without an override the count must fit its single byte, as 256 records would be stored as 0.
  // Setting RecordCount lifts the limit.
  Check(record_count_ || records_.size() <= 255, "more than 255 records");
  std::vector<uint8_t> out;
  out.push_back(record_count_.value_or(static_cast<uint8_t>(records_.size())));
  for (const auto& record : records_) {
    Check(record.length || record.body.size() <= 0xFFFF, "record longer than 65535 bytes");
    Append16(out, record.length.value_or(static_cast<uint16_t>(record.body.size())));
    out.insert(out.end(), record.body.begin(), record.body.end());
  }
  out.insert(out.end(), trailer_.begin(), trailer_.end());
  return out;
}

void ImgBuilder::WriteTo(const std::string& path) const {
  WriteFileBytes(path, Bytes());
}

}  // namespace zorvan::testing
