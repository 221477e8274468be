#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "pictures/picture_file.h"
#include "support/temp_dir.h"
#include "support/wmf_builder.h"

namespace zorvan {
namespace {

using testing::WmfBuilder;

// A 2 x 2 bitmap of 24 bits, rows bottom-up and padded to 4 bytes: green above, blue below.
std::vector<uint8_t> TwoByTwoDib() {
  std::vector<uint8_t> dib(40, 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, 2);
  put32(8, 2);
  dib[12] = 1;                                                      // planes
  dib[14] = 24;                                                     // bits a pixel
  for (uint8_t b : {255, 0, 0, 255, 0, 0, 0, 0}) dib.push_back(b);  // blue, blue (bottom row)
  for (uint8_t b : {0, 255, 0, 0, 255, 0, 0, 0}) dib.push_back(b);  // green, green
  return dib;
}

TEST(Metafile, IsDrawnOnWhiteWithItsShapesAndBitmaps) {
  testing::TempDir dir;
  const std::string path = dir.file("drawing.wmf");
  const auto bytes = WmfBuilder::Plain()
                         .WindowExt(4, 4)
                         .Pen(5, 0, 0, 0, 0)  // no outline
                         .Brush(0, 255, 0, 0)
                         .Select(0)
                         .Select(1)
                         .Rectangle(0, 0, 2, 2)
                         // Raster operation, colour use, source 2 x 2 at 0, 0, target at 2, 2.
                         .Record(0x0F43, {0x0020, 0x00CC, 0, 2, 2, 0, 0, 2, 2, 2, 2}, TwoByTwoDib())
                         .Bytes();
  testing::WriteFileBytes(path, bytes);

  const Result<QImage> read = pictures::ReadMetafile(QString::fromStdString(path));
  ASSERT_TRUE(read.ok()) << read.error;
  const QImage* picture = &*read.value;
  ASSERT_EQ(picture->size(), QSize(4, 4));
  EXPECT_EQ(picture->pixel(0, 0), qRgb(255, 0, 0));
  EXPECT_EQ(picture->pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(picture->pixel(3, 0), qRgb(255, 255, 255));
  EXPECT_EQ(picture->pixel(2, 2), qRgb(0, 255, 0));
  EXPECT_EQ(picture->pixel(3, 3), qRgb(0, 0, 255));
}

TEST(Metafile, WhatIsNoMetafileIsRefusedWithTheReason) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir.file("x.wmf"), {0xD7, 0xCD, 0xC6, 0x9A});
  const Result<QImage> not_one = pictures::ReadMetafile(QString::fromStdString(dir.file("x.wmf")));
  ASSERT_FALSE(not_one.ok());
  EXPECT_EQ(not_one.error, "метафайл обрывается в заголовке");
  const Result<QImage> none = pictures::ReadMetafile(QString::fromStdString(dir.file("none.wmf")));
  ASSERT_FALSE(none.ok());
  EXPECT_FALSE(none.error.empty());
}

// A frame of 8000 x 2000 is drawn at 4096 x 1024, the whole drawing kept; with no time left,
// nothing is drawn but the paper (what was drawn before the time ran out stays).
TEST(Metafile, IsDrawnAtABoundedSizeWithinItsTime) {
  auto wmf = WmfBuilder::Placeable(0, 0, 8000, 2000, 96);
  wmf.Pen(5, 0, 0, 0, 0).Brush(0, 255, 0, 0).Select(0).Select(1);
  for (int i = 0; i < 50; ++i) wmf.Rectangle(0, 0, 8000, 2000);
  const std::vector<uint8_t> bytes = wmf.Bytes();
  const std::optional<QImage> drawn = pictures::DrawMetafile(bytes);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->size(), QSize(4096, 1024));
  EXPECT_EQ(drawn->pixel(4095, 1023), qRgb(255, 0, 0));
  const std::optional<QImage> stopped =
      pictures::DrawMetafile(bytes, nullptr, {4096, std::chrono::milliseconds(0)});
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->pixel(0, 0), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace zorvan
