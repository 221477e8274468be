#include "support/damaged_libraries.h"

#include <algorithm>

#include "support/kdx_builder.h"
#include "support/little_endian.h"

namespace zorvan::testing {

std::vector<DamagedLibrary> DamagedLibraries() {
  const auto filled = [](uint8_t colour) { return std::vector<uint8_t>(8, colour); };
  const KdxBuilder three =
      KdxBuilder(4, 2, "DAMAGED").Frame(filled(1)).Frame(filled(2)).Frame(filled(3));
  const std::vector<uint8_t> whole = three.Bytes();
  constexpr size_t kEntry0 = 32;

  std::vector<uint8_t> cut_in_record(whole.begin(), whole.begin() + three.RecordOffset(2) + 5);
  std::vector<uint8_t> past_the_end = whole;
  past_the_end[kEntry0 + 16 + 12 + 2] = 0x10;  // entry 1's record a megabyte out
  std::vector<uint8_t> cut_in_directory(whole.begin(), whole.begin() + kEntry0 + 16 + 8);

  // Two entries that both store index 1 and share a record: each is a frame of its own.
  const KdxBuilder shared =
      KdxBuilder(4, 2, "DAMAGED").Frame(filled(1)).Frame(filled(2)).Repeat().Frame(filled(3));
  std::vector<uint8_t> twice_named = shared.Bytes();
  twice_named[kEntry0 + 2 * 16 + 8] = 1;

  // A record whose codes end short, shared by two entries: neither can be read.
  std::vector<uint8_t> bad_shared_codes = shared.Bytes();
  bad_shared_codes[shared.RecordOffset(1) + 4] = 0x02;  // one pixel where eight were coded

  return {
      {"whole", whole, {0, 1, 2}, {1, 2, 3}, "", 3},
      {"cut in a record", cut_in_record, {0, 1}, {1, 2}, "2", 3},
      {"an entry past the end", past_the_end, {0, 2}, {1, 3}, "1", 3},
      {"cut in the directory", cut_in_directory, {}, {}, "0-2", 1},
      {"one index stored twice", twice_named, {0, 1, 2, 3}, {1, 2, 2, 3}, "", 4},
      {"shared record with bad codes", bad_shared_codes, {0, 3}, {1, 3}, "1-2", 4},
  };
}

std::vector<uint8_t> SharedRecordBomb(uint16_t entries) {
  constexpr uint16_t kWidth = 65535, kHeight = 127;  // 32639 runs of 255 pixels exactly
  std::vector<uint8_t> file(32 + 16 * size_t{entries});
  const std::string signature = "KDXSPRITEARCHIVE\r\n\x1a\xc9";
  std::copy(signature.begin(), signature.end(), file.begin());
  Set16(file, 20, entries);
  const uint32_t offset = static_cast<uint32_t>(file.size());
  for (size_t i = 0; i < entries; ++i) {
    std::fill_n(file.begin() + static_cast<long>(32 + 16 * i), 8, ' ');
    Set16(file, 32 + 16 * i + 8, static_cast<uint16_t>(i));
    Set16(file, 32 + 16 * i + 10, 2 * 32639);
    Set32(file, 32 + 16 * i + 12, offset);
  }
  Append16(file, kWidth);
  Append16(file, kHeight);
  for (int run = 0; run < 32639; ++run) file.insert(file.end(), {0x85, 0xFF});
  return file;
}

}  // namespace zorvan::testing
