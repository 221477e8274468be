#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan::testing {

// Pixel codes of an IMG block.
// One short code: 1-3 pixels of colour 0-63.
uint8_t ImgShortCode(uint8_t colour, int count);
// One long code: 0-255 pixels of colour 0-63.
std::vector<uint8_t> ImgLongCode(uint8_t colour, uint8_t count);
// Codes for a run of any length of one colour (short codes for 1-3 pixels, long ones above).
std::vector<uint8_t> ImgRun(uint8_t colour, size_t count);
// Codes that paint the given pixels (colours 0-63) one after another.
std::vector<uint8_t> ImgEncode(std::span<const uint8_t> pixels);

// One block: its hold count, start offset and pixel codes. The data-length field is the size of
// the codes unless data_length says otherwise (for blocks that lie about it).
struct ImgBlock {
  uint8_t hold = 0;
  uint16_t start = 0;
  std::vector<uint8_t> codes;
  std::optional<uint16_t> data_length;
};

// Builds an IMG file in memory: a record count, frame records of blocks, and a text trailer.
// Everything left unsaid is made consistent (the record count is the number of records, a
// record's length the size of its blocks); the overrides make files that break the format.
//
//   auto bytes = ImgBuilder()
//                    .Record().Block(2, 0, ImgRun(5, 64))
//                    .Record().Block(1, 10, {ImgShortCode(63, 1)})
//                    .Trailer("Hello", 3)
//                    .Bytes();
class ImgBuilder {
 public:
  // Starts the next frame record; the blocks and bytes added after it go into it.
  ImgBuilder& Record();
  ImgBuilder& Block(uint8_t hold, uint16_t start, std::vector<uint8_t> codes);
  ImgBuilder& Block(ImgBlock block);
  // Raw bytes at the end of the current record (a block header cut short, say).
  ImgBuilder& RecordBytes(std::vector<uint8_t> bytes);
  // Writes this into the current record's length field instead of its real length.
  ImgBuilder& RecordLength(uint16_t length);
  // Writes this as the record count instead of the number of records.
  ImgBuilder& RecordCount(uint8_t count);

  // The usual trailer: "!$", a "CALL" line with the title (in CP866) and its length as three
  // digits, a "WATCH" line with the total of output frames, "!$" again; lines end with CR LF.
  ImgBuilder& Trailer(std::string_view oem_title, int total_frames);
  // One line of trailer text with its line end.
  ImgBuilder& TrailerLine(std::string_view line, std::string_view end = "\r\n");
  // Raw bytes after the records.
  ImgBuilder& TrailerBytes(std::string_view bytes);

  std::vector<uint8_t> Bytes() const;
  void WriteTo(const std::string& path) const;

 private:
  struct RecordData {
    std::vector<uint8_t> body;
    std::optional<uint16_t> length;
  };
  RecordData& Current();

  std::vector<RecordData> records_;
  std::optional<uint8_t> record_count_;
  std::string trailer_;
};

}  // namespace zorvan::testing
