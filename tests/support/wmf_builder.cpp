/*
 * Builds a metafile by appending finished records to one byte buffer, which the drawing calls
 * reach through Record. Bytes then puts the optional placeable header and the standard header in
 * front and the end record behind, so it can be called at any point and more records added
 * afterwards.
 */
#include "support/wmf_builder.h"

#include "support/little_endian.h"

namespace zorvan::testing {

WmfBuilder WmfBuilder::Placeable(int16_t left, int16_t top, int16_t right, int16_t bottom,
                                 uint16_t units_per_inch, uint16_t objects) {
  // Starts as a plain file; filling placeable_ is what makes Bytes write the extra 22-byte header
  // first.
  WmfBuilder b = Plain(objects);
  Append32(b.placeable_, 0x9AC6CDD7);
  Append16(b.placeable_, 0);
  for (int16_t v : {left, top, right, bottom}) Append16(b.placeable_, static_cast<uint16_t>(v));
  Append16(b.placeable_, units_per_inch);
  Append32(b.placeable_, 0);
  Append16(b.placeable_, 0);  // checksum: readers do not rely on it
  return b;
}

WmfBuilder WmfBuilder::Plain(uint16_t objects) {
  WmfBuilder b;
  b.objects_ = objects;
  return b;
}

WmfBuilder& WmfBuilder::Record(uint16_t function, const std::vector<int16_t>& words) {
  return Record(function, words, {});
}

WmfBuilder& WmfBuilder::Record(uint16_t function, const std::vector<int16_t>& words,
                               const std::vector<uint8_t>& bytes) {
  const size_t byte_words = (bytes.size() + 1) / 2;
  // The size is in 16-bit words and includes the size field (2) and the function (1): a pen with 5
  // parameter words gives 8.
  Append32(records_, static_cast<uint32_t>(3 + words.size() + byte_words));
  Append16(records_, function);
  for (int16_t w : words) Append16(records_, static_cast<uint16_t>(w));
  records_.insert(records_.end(), bytes.begin(), bytes.end());
  if (bytes.size() % 2 != 0) records_.push_back(0);
  return *this;
}

WmfBuilder& WmfBuilder::Pen(int16_t style, int16_t width, uint8_t r, uint8_t g, uint8_t b) {
  // The width is a point whose y is 0. The colour takes two words, red in the low byte and green
  // in the high byte of the first, then blue: red 1, green 2 gives 0x0201.
  return Record(0x02FA, {style, width, 0, static_cast<int16_t>(r | g << 8), b});
}

WmfBuilder& WmfBuilder::Brush(int16_t style, uint8_t r, uint8_t g, uint8_t b, int16_t hatch) {
  return Record(0x02FC, {style, static_cast<int16_t>(r | g << 8), b, hatch});
}

WmfBuilder& WmfBuilder::Polygon(const std::vector<int16_t>& xy) {
  // The count is of points, not numbers: six coordinates give 3.
  std::vector<int16_t> words{static_cast<int16_t>(xy.size() / 2)};
  words.insert(words.end(), xy.begin(), xy.end());
  return Record(0x0324, words);
}

WmfBuilder& WmfBuilder::TextOut(int16_t x, int16_t y, const std::string& text) {
  // The text stands between its length and the coordinates, padded to a word.
  std::vector<uint8_t> params;
  Append16(params, static_cast<uint16_t>(text.size()));
  params.insert(params.end(), text.begin(), text.end());
  if (text.size() % 2 != 0) params.push_back(0);
  // Metafile parameters run in reverse order of the call, so y precedes x.
  Append16(params, static_cast<uint16_t>(y));
  Append16(params, static_cast<uint16_t>(x));
  return Record(0x0521, {}, params);
}

std::vector<uint8_t> WmfBuilder::Bytes() const {
  std::vector<uint8_t> out = placeable_;
  // Header, records and the 3-word end record, without the placeable header. The division is exact
  // because Record pads to whole words.
  const size_t words = 9 + records_.size() / 2 + 3;
  Append16(out, 1);  // in memory
  Append16(out, 9);  // header words
  Append16(out, 0x0300);
  Append32(out, static_cast<uint32_t>(words));
  Append16(out, objects_);
  Append32(out, 0);
  Append16(out, 0);
  out.insert(out.end(), records_.begin(), records_.end());
  Append32(out, 3);
  Append16(out, 0);
  return out;
}

}  // namespace zorvan::testing
