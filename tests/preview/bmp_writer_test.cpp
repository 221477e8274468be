/*
 * Checks that a picture held in memory comes out as an 8-bit BMP file with the 64 KDX colours as
 * its colour table. The tests paint a MemoryPicture, let EncodeBmp8 turn it into bytes and compare
 * these at fixed offsets: headers and table first, then the order of rows, then the choice of
 * colours. The last test goes through WriteBmp8 and holds the file on disk against the same
 * encoded bytes.
 */
#include "preview/bmp_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "preview/memory_picture.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

// Lowest byte first. The top byte is widened before its shift, since an int shifted left by 24
// could reach the sign bit; at() throws on output that is too short.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (uint32_t{b.at(at + 3)} << 24);
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

// Offset of the first pixel: 310, after the file header, the info header and 64 table entries of 4
// bytes.
constexpr size_t kBits = 14 + 40 + 64 * 4;

TEST(BmpWriter, HeadersAndColourTableDescribeAn8BitPictureOfTheKdxColours) {
  MemoryPicture picture(5, 3);
  const std::vector<uint8_t> bmp = EncodeBmp8(picture);
  ASSERT_EQ(bmp.size(), kBits + 8 * 3);  // rows of 5 pixels padded to 8 bytes
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(U32(bmp, 2), bmp.size());
  EXPECT_EQ(U32(bmp, 6), 0u);
  EXPECT_EQ(U32(bmp, 10), kBits);
  EXPECT_EQ(U32(bmp, 14), 40u);
  EXPECT_EQ(U32(bmp, 18), 5u);
  EXPECT_EQ(U32(bmp, 22), 3u);  // positive: bottom-up
  EXPECT_EQ(U16(bmp, 26), 1);
  EXPECT_EQ(U16(bmp, 28), 8);
  EXPECT_EQ(U32(bmp, 30), 0u);  // no compression
  EXPECT_EQ(U32(bmp, 34), 24u);
  EXPECT_EQ(U32(bmp, 46), 64u);
  EXPECT_EQ(U32(bmp, 50), 64u);
  for (size_t i = 0; i < 64; ++i) {
    const size_t at = 54 + 4 * i;
    // Table entries are stored blue, green, red, zero, hence the reading backwards from at + 2.
    EXPECT_EQ(Rgb(bmp[at + 2], bmp[at + 1], bmp[at]), KdxPalette[i]) << i;
    EXPECT_EQ(bmp[at + 3], 0);
  }
}

TEST(BmpWriter, RowsGoBottomUpWithZeroPadding) {
  MemoryPicture picture(5, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x)
      picture.SetPixel(x, y, KdxPalette[static_cast<size_t>(10 * y + x)]);
  const std::vector<uint8_t> bmp = EncodeBmp8(picture);
  ASSERT_EQ(bmp.size(), kBits + 24);
  const std::vector<uint8_t> rows(bmp.begin() + kBits, bmp.end());
  EXPECT_EQ(rows, (std::vector<uint8_t>{20, 21, 22, 23, 24, 0, 0, 0,  //
                                        10, 11, 12, 13, 14, 0, 0, 0,  //
                                        0,  1,  2,  3,  4,  0, 0, 0}));
}

// The levels of a channel are 0, 85, 170 and 255, so the choice changes at 42.5, 127.5 and 212.5:
// 42 goes to level 0, 43 to level 1. Red takes the lowest two bits of the index, then green, then
// blue; 192 is nearest to level 2, so silver is 2 + 8 + 32 = 42.
TEST(BmpWriter, ColoursOutsideThePaletteGoToTheNearestOne) {
  struct Case {
    Rgb in;
    KdxColour out;
  };
  const Case cases[] = {
      {{0, 0, 0}, 0},
      {{255, 255, 255}, 63},
      {{85, 170, 255}, 1 | 2 << 2 | 3 << 4},
      {{42, 43, 0}, 0 | 1 << 2},
      {{127, 128, 0}, 1 | 2 << 2},
      {{212, 213, 0}, 2 | 3 << 2},
      {{192, 192, 192}, 42},
      {{10, 100, 240}, 0 | 1 << 2 | 3 << 4},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestKdxColour(c.in), c.out) << int(c.in.r);

  // The frame box drawn with the silver exclusive-or pen over palette colours.
  MemoryPicture picture(4, 4, KdxPalette[21]);  // (85, 85, 85)
  picture.Rectangle(0, 0, 4, 4);
  ASSERT_EQ(picture.Pixel(0, 0), (Rgb{85 ^ 192, 85 ^ 192, 85 ^ 192}));  // 149: level 2
  const std::vector<uint8_t> bmp = EncodeBmp8(picture);
  ASSERT_EQ(bmp.size(), kBits + 16);
  EXPECT_EQ(bmp[kBits + 0], 42);  // bottom row, outline
  EXPECT_EQ(bmp[kBits + 4], 42);  // second row from the bottom, left side
  EXPECT_EQ(bmp[kBits + 5], 21);  // inside, untouched
}

TEST(BmpWriter, WritesTheFileOrSaysItCouldNot) {
  testing::TempDir dir;
  MemoryPicture picture(3, 2, KdxPalette[7]);
  ASSERT_TRUE(WriteBmp8(picture, dir.file("a.bmp")).ok());
  EXPECT_EQ(testing::ReadFileBytes(dir.file("a.bmp")), EncodeBmp8(picture));
  const Status<> missing = WriteBmp8(picture, dir.file("missing/a.bmp"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find(std::strerror(ENOENT)), std::string::npos) << missing.error;
}

}  // namespace
}  // namespace zorvan
