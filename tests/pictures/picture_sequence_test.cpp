#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <QImage>

#include "common/memory_limit.h"
#include "common/zorvan_error.h"
#include "conversion/convert_file.h"
#include "pictures/animation_file.h"
#include "pictures/picture_file.h"
#include "support/bmp_fixture.h"
#include "support/gif_builder.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "support_qt/pictures_host.h"

namespace zorvan {
namespace {

using testing::BmpPicture;
using testing::ScriptedHost;
using testing::TempDir;

// Channel values in the middle of their KDX level, so that a lossy format still lands on the
// same colour.
constexpr int kLevelMiddle[4] = {32, 96, 160, 224};

QRgb Colour(int k, int x, int y) {
  const int n = (k * 7 + x + 3 * y) % 64;
  return qRgb(kLevelMiddle[n & 3], kLevelMiddle[(n >> 2) & 3], kLevelMiddle[(n >> 4) & 3]);
}

// Picture k of a test sequence: different in every pixel and every picture, or for a lossy format
// one colour all over.
QImage SequencePicture(int k, bool flat) {
  QImage p(8, 6, QImage::Format_RGB32);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) p.setPixel(x, y, flat ? Colour(k, 0, 0) : Colour(k, x, y));
  return p;
}

BmpPicture AsBmp(const QImage& image) {
  BmpPicture p(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      p.at(x, y) = Rgb{static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)),
                       static_cast<uint8_t>(qBlue(c))};
    }
  return p;
}

// Uncompressed 24-bit TGA, rows from the top: Qt reads TGA but does not write it.
std::vector<uint8_t> EncodeTga(const QImage& image) {
  std::vector<uint8_t> bytes(18, 0);
  bytes[2] = 2;  // true colour, uncompressed
  bytes[12] = static_cast<uint8_t>(image.width());
  bytes[13] = static_cast<uint8_t>(image.width() >> 8);
  bytes[14] = static_cast<uint8_t>(image.height());
  bytes[15] = static_cast<uint8_t>(image.height() >> 8);
  bytes[16] = 24;
  bytes[17] = 0x20;  // top-left origin
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      bytes.insert(bytes.end(), {static_cast<uint8_t>(qBlue(c)), static_cast<uint8_t>(qGreen(c)),
                                 static_cast<uint8_t>(qRed(c))});
    }
  // The version 2 footer, without which Qt does not take the file for a TGA file.
  bytes.insert(bytes.end(), 8, 0);
  const std::string signature = "TRUEVISION-XFILE.";
  bytes.insert(bytes.end(), signature.begin(), signature.end());
  bytes.push_back(0);
  return bytes;
}

// A GIF of one picture, its colour table the 64 colours Colour gives.
std::vector<uint8_t> EncodeGifPicture(const QImage& image) {
  std::vector<Rgb> palette;
  for (int n = 0; n < 64; ++n)
    palette.push_back(Rgb{uint8_t(kLevelMiddle[n & 3]), uint8_t(kLevelMiddle[(n >> 2) & 3]),
                          uint8_t(kLevelMiddle[(n >> 4) & 3])});
  testing::GifFrame frame = testing::FullGifFrame(image.width(), image.height(), 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      const Rgb rgb{uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))};
      const auto at = std::find(palette.begin(), palette.end(), rgb);
      frame.indices[size_t(y * image.width() + x)] = uint8_t(at - palette.begin());
    }
  return testing::EncodeGif(image.width(), image.height(), palette, {frame});
}

void Save(const QImage& image, const std::string& path, const char* format) {
  if (std::string(format) == "tga") {
    testing::WriteFileBytes(path, EncodeTga(image));
    return;
  }
  if (std::string(format) == "gif") {
    testing::WriteFileBytes(path, EncodeGifPicture(image));
    return;
  }
  ASSERT_TRUE(image.save(QString::fromStdString(path), format, 100)) << path;
}

std::vector<uint8_t> ConvertSequence(const std::string& first) {
  ScriptedHost host(first);
  host.open_animation = testing::OpenAnimationForHost;
  host.settings.SetImgWidth(8);
  host.settings.SetImgHeight(6);
  host.load_picture = testing::LoadPictureIntoPreview;
  ConvertFile(host, host.Job());
  EXPECT_TRUE(host.boxes.empty());
  const std::string library = first.substr(0, first.rfind('.')) + ".KDX";
  return std::filesystem::exists(library) ? testing::ReadFileBytes(library)
                                          : std::vector<uint8_t>{};
}

// The same pictures give the same library byte for byte whatever format holds them.
TEST(PictureSequence, EveryFormatGivesTheLibraryOfTheSameBmpFiles) {
  TempDir dir;
  std::vector<uint8_t> expected[2];
  for (bool flat : {false, true}) {
    const std::filesystem::path bmp = dir.path() / (flat ? "flat-bmp" : "bmp");
    std::filesystem::create_directory(bmp);
    for (int k = 0; k < 3; ++k) {
      testing::WriteFileBytes((bmp / ("walk000" + std::to_string(k) + ".bmp")).string(),
                              testing::EncodeBmp24(AsBmp(SequencePicture(k, flat))));
    }
    expected[flat] = ConvertSequence((bmp / "walk0000.bmp").string());
    ASSERT_GT(expected[flat].size(), 32u);
  }

  // A GIF or WebP of one picture is a picture of a sequence.
  for (const char* format : {"png", "jpg", "jpeg", "tga", "tif", "tiff", "webp", "gif"}) {
    SCOPED_TRACE(format);
    const bool lossy = std::string(format).starts_with("jp");
    const std::filesystem::path folder = dir.path() / format;
    std::filesystem::create_directory(folder);
    for (int k = 0; k < 3; ++k) {
      Save(SequencePicture(k, lossy),
           (folder / ("walk000" + std::to_string(k) + "." + format)).string(), format);
    }
    // A file of another format with the next number is not part of the sequence.
    Save(SequencePicture(3, lossy), (folder / "walk0003.bmp").string(), "bmp");
    EXPECT_EQ(ConvertSequence((folder / ("walk0000." + std::string(format))).string()),
              expected[lossy]);
  }
}

// A transparent pixel is black whatever colour it carries, a half-transparent one half its
// colour: the picture is composed over black.
// With a threshold of 1 only what is wholly transparent is keyed (to colour 0, black); the rest
// is drawn over black.
TEST(PictureSequence, AlphaIsComposedOverBlack) {
  TempDir dir;
  QImage with_alpha(4, 2, QImage::Format_ARGB32);
  with_alpha.fill(qRgba(255, 255, 255, 0));
  with_alpha.setPixel(1, 0, qRgba(255, 255, 255, 128));
  with_alpha.setPixel(2, 0, qRgba(250, 42, 128, 255));
  with_alpha.setPixel(3, 1, qRgba(0, 255, 0, 1));
  Save(with_alpha, dir.file("a0001.png"), "png");
  BmpPicture composed(4, 2);
  composed.at(1, 0) = Rgb{128, 128, 128};
  composed.at(2, 0) = Rgb{250, 42, 128};
  composed.at(3, 1) = Rgb{0, 1, 0};
  testing::WriteFileBytes(dir.file("b0001.bmp"), testing::EncodeBmp24(composed));

  for (const char* name : {"a0001.png", "b0001.bmp"}) {
    const Result<QImage, PictureLoadFailure> picture =
        pictures::ReadPicture(dir.file(name), ColourKey{0, 1});
    ASSERT_TRUE(picture.ok());
    const QImage* read = &*picture.value;
    EXPECT_EQ(read->format(), QImage::Format_RGB32);
    EXPECT_EQ(read->pixel(0, 0), qRgb(0, 0, 0)) << name;
    EXPECT_EQ(read->pixel(1, 0), qRgb(128, 128, 128)) << name;
    EXPECT_EQ(read->pixel(2, 0), qRgb(250, 42, 128)) << name;
    EXPECT_EQ(read->pixel(3, 1), qRgb(0, 1, 0)) << name;
  }
}

// Refused from the header, before anything is decoded: a picture past the budget, and an
// uncompressed one whose file cannot hold its pixels (Qt's TGA reader would read the missing rest
// one pixel at a time, for minutes).
TEST(PictureSequence, PicturesPastTheBudgetOrTheirFileAreRefusedUnread) {
  TempDir dir;
  Save(QImage(600, 600, QImage::Format_RGB32), dir.file("big.png"), "png");
  std::vector<uint8_t> tga(44, 0x40);
  std::fill_n(tga.begin(), 18, uint8_t{0});
  tga[2] = 2;                // true colour, uncompressed
  tga[13] = tga[15] = 0x20;  // 8192 x 8192
  tga[16] = 24;
  testing::WriteFileBytes(dir.file("short.tga"), tga);

  pictures::SetPictureBudget(1);
  const auto big = pictures::ReadPicture(dir.file("big.png"));
  pictures::SetPictureBudget(512);
  ASSERT_FALSE(big.ok());
  EXPECT_TRUE(big.error.refused);
  EXPECT_EQ(big.error.text, "Рисунок " + dir.file("big.png") + " слишком велик: 600 x 600");
  EXPECT_TRUE(pictures::ReadPicture(dir.file("big.png")).ok());

  const auto start = std::chrono::steady_clock::now();
  const auto tga_read = pictures::ReadPicture(dir.file("short.tga"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_FALSE(tga_read.ok());
  EXPECT_EQ(tga_read.error.text, "файл короче, чем нужно для 8192 x 8192 точек");
}

TEST(PictureSequence, PicturesThatCannotBeReadOrHeldAreRefused) {
  TempDir dir;
  const auto none = pictures::ReadPicture(dir.file("none.png"));
  ASSERT_FALSE(none.ok());
  EXPECT_FALSE(none.error.refused);
  EXPECT_FALSE(none.error.text.empty());
  testing::WriteFileBytes(dir.file("cut.png"), {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
  EXPECT_FALSE(pictures::ReadPicture(dir.file("cut.png")).ok());

  // Too large for the memory there is: refused from the header, before it is decoded.
  Save(QImage(1000, 500, QImage::Format_RGB32), dir.file("big.png"), "png");
  const auto previous = SetMemoryCeiling(uint64_t{8} << 20);
  const auto big = pictures::ReadPicture(dir.file("big.png"));
  SetMemoryCeiling(previous);
  ASSERT_FALSE(big.ok());
  EXPECT_TRUE(big.error.refused);
  EXPECT_EQ(big.error.text, "Недостаточно памяти для кадра 1000 x 500");
}

}  // namespace
}  // namespace zorvan
