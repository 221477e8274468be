/*
 * Builds small KDX libraries byte by byte and checks what ReadKdxLibrary and ReadKdxFrame accept,
 * and the error text they give when they refuse. Header makes the 32-byte header and
 * OneFrameLibrary adds one directory entry and one record, so a test states just the size, the
 * codes and the code length. Header damage shows when the library is read, record damage only when
 * its frame is read.
 */
#include <gtest/gtest.h>

#include "kdx/kdx_reader.h"
#include "kdx_test_util.h"

namespace zorvan {
namespace {

using testing::Bytes;

// The count goes into bytes 20 and 21, low byte first, and zeros fill the rest. No entries follow,
// so a count other than 0 announces a directory that is not there.
Bytes Header(uint16_t count) {
  Bytes h = {'K', 'D', 'X', 'S', 'P', 'R', 'I',  'T',  'E',  'A',
             'R', 'C', 'H', 'I', 'V', 'E', 0x0D, 0x0A, 0x1A, 0xC9};
  h.push_back(static_cast<uint8_t>(count));
  h.push_back(static_cast<uint8_t>(count >> 8));
  h.resize(32, 0);
  return h;
}

// A library of one entry whose record holds the given size and codes.
Bytes OneFrameLibrary(uint16_t w, uint16_t h, const Bytes& codes, uint16_t code_length) {
  Bytes f = Header(1);
  // Bytes 10 and 11 hold the code length, which leaves out the record's four size bytes; it is
  // passed apart from the codes so that a case can make the two disagree. The offset 48 is the
  // 32-byte header plus this 16-byte entry, so the record has to follow at once.
  const Bytes entry = {'N',
                       'A',
                       'M',
                       'E',
                       ' ',
                       ' ',
                       ' ',
                       ' ',
                       0,
                       0,
                       static_cast<uint8_t>(code_length),
                       static_cast<uint8_t>(code_length >> 8),
                       48,
                       0,
                       0,
                       0};
  f.insert(f.end(), entry.begin(), entry.end());
  f.insert(f.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h),
                     static_cast<uint8_t>(h >> 8)});
  f.insert(f.end(), codes.begin(), codes.end());
  return f;
}

TEST(KdxReader, ReadsAFrame) {
  // The top two bits give the run, the low six the colour. 0xAA 0x07 is 42 seven times (length in
  // the next byte), 0x7F is 63 twice, 0xC0 is 0 three times, 0x0C is 12 once and 0x85 0x05 is 5
  // five times: 7 + 2 + 3 + 1 + 5 = 18 pixels, exactly 6 x 3.
  const Bytes file = OneFrameLibrary(6, 3, {0xAA, 0x07, 0x7F, 0xC0, 0x0C, 0x85, 0x05}, 7);
  const testing::DecodedLibrary lib = testing::DecodeAll(file);
  ASSERT_EQ(lib.frames.size(), 1u);
  EXPECT_EQ(std::string(lib.info.Entries[0].Name, lib.info.Entries[0].Name + 8), "NAME    ");
  EXPECT_EQ(lib.frames[0].Width, 6);
  EXPECT_EQ(lib.frames[0].Height, 3);
  EXPECT_EQ(lib.frames[0].Pixels,
            (Bytes{42, 42, 42, 42, 42, 42, 42, 63, 63, 0, 0, 0, 12, 5, 5, 5, 5, 5}));
}

TEST(KdxReader, RefusesBrokenHeaders) {
  Bytes bad_signature = Header(0);
  bad_signature[3] = 'Z';
  Bytes bad_tail = Header(0);
  Bytes short_header = Header(0);
  short_header.pop_back();
  bad_tail[19] = 0;
  const std::pair<Bytes, const char*> cases[] = {
      {{}, "shorter"},
      {short_header, "shorter"},
      {bad_signature, "signature"},
      {bad_tail, "signature"},
      {Header(2), "directory of 2 entries"},
  };
  for (const auto& [file, why] : cases) {
    const Result<KdxLibraryInfo> r = ReadKdxLibrary(file);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find(why), std::string::npos) << r.error;
  }
  EXPECT_TRUE(ReadKdxLibrary(Header(0)).ok());
}

TEST(KdxReader, RefusesBrokenRecordsAndCodes) {
  struct Case {
    Bytes file;
    const char* why;
  };
  Bytes past_end = OneFrameLibrary(1, 1, {7}, 1);
  past_end[32 + 12] = 200;  // DataOffset beyond the file
  // A file with one code is 53 bytes long, so offset 200 lies outside it and a code length of 2
  // overruns it by one byte. 0xC7 is three pixels: too many for a width of 2, too few for 5, and
  // twice is too many for 4.
  const Case cases[] = {
      {past_end, "record offset past the end"},
      {OneFrameLibrary(1, 1, {7}, 2), "record runs past the end"},
      {OneFrameLibrary(2, 1, {0xC7}, 1), "run past"},
      {OneFrameLibrary(5, 1, {0xC7}, 1), "end short"},
      {OneFrameLibrary(4, 1, {0xC7, 0xC7}, 2), "run past"},
      {OneFrameLibrary(10, 1, {0x87, 0x04, 0xC7}, 3), "end short: 7 of 10"},
      {OneFrameLibrary(1, 1, {0x87}, 1), "without its length"},
      {OneFrameLibrary(3, 1, {0x87, 0x03}, 2), "long run of length 3"},
      {OneFrameLibrary(0, 1, {0x07}, 1), "run past"},
      // Far more pixels than any codes of this length describe: refused before allocating.
      {OneFrameLibrary(65535, 65535, {0x87, 0xFF}, 2), "end short: at most 255"},
  };
  for (const Case& c : cases) {
    const Result<KdxLibraryInfo> info = ReadKdxLibrary(c.file);
    ASSERT_TRUE(info.ok()) << info.error;
    const Result<KdxFrame> frame = ReadKdxFrame(c.file, info.value->Entries.at(0));
    ASSERT_FALSE(frame.ok()) << c.why;
    EXPECT_NE(frame.error.find(c.why), std::string::npos) << frame.error;
  }
  // An empty frame with no codes is whole.
  const Bytes empty = OneFrameLibrary(0, 9, {}, 0);
  EXPECT_TRUE(ReadKdxFrame(empty, ReadKdxLibrary(empty).value->Entries[0]).ok());
}

}  // namespace
}  // namespace zorvan
