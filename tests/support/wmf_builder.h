#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zorvan::testing {

// Writes Windows metafiles record by record, for the metafile reader's tests and fuzz seeds.
class WmfBuilder {
 public:
  // A placeable file (a frame of left, top, right, bottom at units_per_inch) or a plain one.
  static WmfBuilder Placeable(int16_t left, int16_t top, int16_t right, int16_t bottom,
                              uint16_t units_per_inch, uint16_t objects = 8);
  static WmfBuilder Plain(uint16_t objects = 8);

  // One record: its function and its parameter words as the file stores them.
  WmfBuilder& Record(uint16_t function, const std::vector<int16_t>& words);
  // A record whose parameters are words followed by raw bytes (padded to a word).
  WmfBuilder& Record(uint16_t function, const std::vector<int16_t>& words,
                     const std::vector<uint8_t>& bytes);

  WmfBuilder& WindowOrg(int16_t x, int16_t y) { return Record(0x020B, {y, x}); }
  WmfBuilder& WindowExt(int16_t x, int16_t y) { return Record(0x020C, {y, x}); }
  WmfBuilder& Pen(int16_t style, int16_t width, uint8_t r, uint8_t g, uint8_t b);
  WmfBuilder& Brush(int16_t style, uint8_t r, uint8_t g, uint8_t b, int16_t hatch = 0);
  WmfBuilder& Select(int16_t index) { return Record(0x012D, {index}); }
  WmfBuilder& Delete(int16_t index) { return Record(0x01F0, {index}); }
  WmfBuilder& Rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    return Record(0x041B, {bottom, right, top, left});
  }
  WmfBuilder& Polygon(const std::vector<int16_t>& xy);
  WmfBuilder& TextOut(int16_t x, int16_t y, const std::string& text);

  // The file, ended with its end record.
  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<uint8_t> placeable_;
  uint16_t objects_ = 0;
  std::vector<uint8_t> records_;
};

}  // namespace zorvan::testing
