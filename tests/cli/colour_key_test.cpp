// The colour key on every source kind that has transparency: a pixel whose alpha is below the
// threshold becomes the chosen KDX colour, never dithered; the rest is drawn over black.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QImage>

#include "cli/cli_run.h"
#include "kdx/kdx_library.h"
#include "support/aseprite_builder.h"
#include "support/gif_builder.h"
#include "support/temp_dir.h"
#include "support/webp_builder.h"

namespace zorvan {
namespace {

using testing::RunTool;

constexpr uint8_t kMagenta = 51;  // red and blue at level 3

// Every frame of the library converted from source with options, as colour numbers.
std::vector<std::vector<uint8_t>> Convert(const std::string& source,
                                          std::vector<std::string> options) {
  std::vector<std::string> args{"convert", "--no-settings", "--yes"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(source);
  const testing::CliRun run = RunTool(args);
  EXPECT_EQ(run.code, 0) << run.err;
  const std::string library = source.substr(0, source.rfind('.')) + ".KDX";
  Result<KdxLibrary> opened = KdxLibrary::Open(library, KdxOpening::Strict);
  if (!opened.ok()) {
    ADD_FAILURE() << opened.error;
    return {};
  }
  std::vector<std::vector<uint8_t>> frames;
  for (size_t place = 0; place < opened.value->Entries().size(); ++place)
    frames.push_back(opened.value->Frame(place).value->Pixels);
  return frames;
}

// White at alpha a drawn over black, reduced with the default offsets (+1): one level for all
// three channels.
uint8_t WhiteOverBlack(int a) {
  const int level = std::min(255, a + 1) >> 6;
  return static_cast<uint8_t>(level * (1 + 4 + 16));
}

TEST(ColourKey, PictureAlphaMeetsTheThresholdAtItsEdges) {
  testing::TempDir dir;
  const std::vector<int> alphas = {0, 1, 63, 64, 127, 128, 254, 255};
  QImage picture(static_cast<int>(alphas.size()), 1, QImage::Format_ARGB32);
  for (size_t x = 0; x < alphas.size(); ++x)
    picture.setPixel(static_cast<int>(x), 0, qRgba(255, 255, 255, alphas[x]));
  const std::string source = dir.file("key0000.png");
  ASSERT_TRUE(picture.save(QString::fromStdString(source)));
  const std::vector<std::string> size = {"--img-width", std::to_string(alphas.size()),
                                         "--img-height", "1"};

  struct Case {
    std::vector<std::string> options;
    int colour, threshold;
  };
  const std::vector<Case> cases = {
      {{}, 0, 128},  // the defaults: every pixel over black, as before there was a key
      {{"--alpha-threshold", "255"}, 0, 255},  // colour 0 is that whatever the threshold
      {{"--transparent-colour", "51", "--alpha-threshold", "1"}, kMagenta, 1},
      {{"--transparent-colour", "51", "--alpha-threshold", "64"}, kMagenta, 64},
      {{"--transparent-colour", "51", "--alpha-threshold", "255"}, kMagenta, 255},
      {{"--transparent-colour", "63", "--alpha-threshold", "128", "--dither"}, 63, 128},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = size;
    options.insert(options.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(::testing::PrintToString(options));
    const auto frames = Convert(source, options);
    ASSERT_EQ(frames.size(), 1u);
    for (size_t x = 0; x < alphas.size(); ++x) {
      const bool keyed = c.colour != 0 && alphas[x] < c.threshold;
      // Dithered, a half-white pixel may take either neighbouring level; a keyed one never moves.
      if (!keyed && c.options.size() > 4) continue;
      EXPECT_EQ(int{frames[0][x]}, keyed ? c.colour : int{WhiteOverBlack(alphas[x])})
          << "alpha " << alphas[x];
    }
  }
}

// What no picture of a GIF covers, what a picture disposes to the background and where the
// transparent index lets an uncovered canvas through are all keyed.
TEST(ColourKey, GifTransparencyIsKeyed) {
  testing::TempDir dir;
  const std::vector<Rgb> palette = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
  testing::GifFrame first;
  first.width = 2, first.height = 1, first.indices = {1, 1};
  first.disposal = testing::GifFrame::Background;
  testing::GifFrame second = testing::FullGifFrame(4, 1, 1);
  second.indices = {2, 3, 1, 3};
  second.transparent = 3;
  const std::string source = dir.file("key.gif");
  testing::WriteFileBytes(source, testing::EncodeGif(4, 1, palette, {first, second}));

  const auto keyed = Convert(source, {"--transparent-colour", "51"});
  ASSERT_EQ(keyed.size(), 2u);
  EXPECT_EQ(keyed[0], (std::vector<uint8_t>{63, 63, kMagenta, kMagenta}));
  EXPECT_EQ(keyed[1], (std::vector<uint8_t>{3, kMagenta, 63, kMagenta}));
  const auto plain = Convert(source, {});
  EXPECT_EQ(plain[1], (std::vector<uint8_t>{3, 0, 63, 0}));
}

TEST(ColourKey, WebpCanvasLeftTransparentIsKeyed) {
  testing::TempDir dir;
  const std::string source = dir.file("key.webp");
  testing::WriteFileBytes(source,
                          testing::EncodeWebpAnimation(4, 2,
                                                       {{0, 0, 2, 2, Rgb{255, 0, 0}, false, true},
                                                        {2, 0, 2, 2, Rgb{0, 255, 0}, false, true}},
                                                       true, 0));
  const auto frames = Convert(source, {"--transparent-colour", "51", "--dither"});
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (std::vector<uint8_t>{3, 3, kMagenta, kMagenta, 3, 3, kMagenta, kMagenta}));
  EXPECT_EQ(frames[1], (std::vector<uint8_t>{3, 3, 12, 12, 3, 3, 12, 12}));
}

// An Aseprite frame: a cel covering half the canvas, its pixels at alphas across the threshold;
// the other half no cel draws.
TEST(ColourKey, AsepriteFramesAreKeyed) {
  testing::TempDir dir;
  testing::AseSprite sprite(4, 1);
  sprite.layers = {{"paint"}};
  for (int frame = 0; frame < 2; ++frame) {
    sprite.frames.push_back(
        {100,
         {testing::AseCelSpec::Image(
             0, 0, 0, 2, 1, testing::Rgba({{255, 0, 0, 99}, {255, 0, 0, uint8_t(100 + frame)}}))}});
  }
  const std::string source = dir.file("key.aseprite");
  testing::WriteFileBytes(source, testing::BuildAseprite(sprite));
  const auto frames =
      Convert(source, {"--transparent-colour", "51", "--alpha-threshold", "101", "--dither"});
  ASSERT_EQ(frames.size(), 2u);
  // Red at alpha 100 or 101 over black is 100 or 101 (+1): level 1.
  EXPECT_EQ(frames[0], (std::vector<uint8_t>{kMagenta, kMagenta, kMagenta, kMagenta}));
  EXPECT_EQ(frames[1][0], kMagenta);
  EXPECT_EQ(frames[1][2], kMagenta);
  EXPECT_EQ(frames[1][3], kMagenta);
  EXPECT_NE(frames[1][1], kMagenta);
  const auto plain = Convert(source, {});
  EXPECT_EQ(plain[1], (std::vector<uint8_t>{1, 1, 0, 0}));  // over black, as before the key
}

// The default settings keep every library of the samples as it was before the key: the pictures
// Aseprite exported, many of their pixels half transparent, convert to their pixels drawn over
// black and reduced, whatever the threshold.
TEST(ColourKey, TheSamplesConvertAsBeforeWithTheDefaults) {
  const std::filesystem::path folder = std::filesystem::path(ZORVAN_SAMPLES_DIR) / "aseprite";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no samples in " << folder;
  testing::TempDir dir;
  int half_transparent = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    if (file.path().extension() != ".png") continue;
    SCOPED_TRACE(file.path().filename().string());
    const QImage picture =
        QImage(QString::fromStdString(file.path().string())).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull());
    std::vector<uint8_t> expected;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) {
        const QRgb p = picture.pixel(x, y);
        half_transparent += qAlpha(p) > 0 && qAlpha(p) < 128;
        const QRgb over_black = qPremultiply(p);
        const auto level = [](int v) { return std::min(255, v + 1) >> 6; };
        expected.push_back(static_cast<uint8_t>(level(qRed(over_black)) +
                                                4 * level(qGreen(over_black)) +
                                                16 * level(qBlue(over_black))));
      }
    const std::string source = dir.file(file.path().stem().string() + "0000.png");
    std::filesystem::copy_file(file.path(), source,
                               std::filesystem::copy_options::overwrite_existing);
    const std::vector<std::string> size = {"--img-width", std::to_string(picture.width()),
                                           "--img-height", std::to_string(picture.height())};
    for (const char* threshold : {"128", "1", "255"}) {
      std::vector<std::string> options = size;
      if (std::string(threshold) != "128")
        options.insert(options.end(), {"--alpha-threshold", threshold});
      const auto frames = Convert(source, options);
      ASSERT_EQ(frames.size(), 1u);
      ASSERT_EQ(frames[0], expected) << "threshold " << threshold;
    }
  }
  EXPECT_GT(half_transparent, 0) << "the samples hold no half-transparent pixel to try";
}

}  // namespace
}  // namespace zorvan
