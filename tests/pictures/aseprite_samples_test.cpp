// Real Aseprite files against the pictures Aseprite itself exported from them: every frame the
// reader composes must be the export, pixel for pixel.

#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "readers/aseprite_file.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

// Pairs one sample with its expected pictures. The length of exports decides how many frames are
// compared, so linked_cels.aseprite, with three names, has frames 0 to 2 checked.
struct SampleCase {
  const char* file;
  // One picture per frame from the first on (a sprite of one frame: the whole sprite).
  std::vector<const char*> exports;
};

// Compares colour only where the export has some alpha: a transparent pixel has no colour.
std::string Differences(const std::vector<uint8_t>& rgba, const QImage& png, int w, int h) {
  // Whatever format the PNG was stored in, such as a palette or grey, the conversion puts its
  // bytes in the order R, G, B, A, so both sides can be compared byte by byte.
  const QImage want = png.convertToFormat(QImage::Format_RGBA8888);
  // The sizes must agree before the loop starts, since the loop reads the export with the w and h
  // of the composed frame and would run past the end of a smaller picture.
  if (want.width() != w || want.height() != h)
    return "size " + std::to_string(want.width()) + "x" + std::to_string(want.height());
  int count = 0;
  std::string first;
  for (int y = 0; y < h; ++y) {
    const uint8_t* e = want.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      // The composed buffer has no padding between rows: with w = 16, pixel (3, 2) starts at byte
      // (2 * 16 + 3) * 4 = 140. The cast makes the whole product size_t, so a large picture
      // doesn't overflow int.
      const uint8_t* g = rgba.data() + (size_t(y) * w + x) * 4;
      const uint8_t* p = e + x * 4;
      // Where the export has alpha 0, the composed alpha must be 0 too, so a composed alpha of 1
      // there still counts as a difference.
      const bool same =
          p[3] == 0 ? g[3] == 0 : (g[0] == p[0] && g[1] == p[1] && g[2] == p[2] && g[3] == p[3]);
      if (same) continue;
      // Only the first mismatch is described; later ones just raise the count, which keeps the
      // message short even if the whole picture is wrong.
      if (count++ == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "(%d,%d) got %d %d %d %d want %d %d %d %d", x, y, g[0],
                      g[1], g[2], g[3], p[0], p[1], p[2], p[3]);
        first = text;
      }
    }
  }
  // The empty string means equality. The caller compares the result with "", so on failure the
  // test prints the description itself.
  if (count == 0) return {};
  return std::to_string(count) + " pixels differ, first " + first;
}

class AsepriteSamples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(AsepriteSamples, EveryFrameIsAsepritesOwnExport) {
  const SampleCase& c = GetParam();
  const std::string dir = "aseprite/";
  ZORVAN_SKIP_WITHOUT_SAMPLE(dir + c.file);
  AsepriteFile file;
  auto bytes = OpenAseFile(testing::SamplePath(dir + c.file));
  // Checked before the next step, because Open takes the pointer by move and bytes is not to be
  // used afterwards.
  ASSERT_TRUE(bytes);
  const Status<> opened = file.Open(std::move(bytes));
  ASSERT_TRUE(opened.ok()) << opened.error;
  // A file may have more frames than exports, and the extra ones are not compared; fewer would
  // make the loop ask for a frame that does not exist.
  ASSERT_GE(file.FrameCount(), static_cast<int32_t>(c.exports.size()));
  // One buffer serves all frames, so ComposeFrame has to replace what the previous frame left;
  // remains would show up as differences from the next export.
  std::vector<uint8_t> rgba(size_t(file.Width()) * file.Height() * 4);
  for (size_t f = 0; f < c.exports.size(); ++f) {
    const Status<> composed = file.ComposeFrame(static_cast<int32_t>(f), rgba);
    ASSERT_TRUE(composed.ok()) << composed.error;
    const QImage png(QString::fromStdString(testing::SamplePath(dir + c.exports[f])));
    // A PNG that fails to load is a null image of size 0 x 0. Stopping here names the export
    // instead of reporting a misleading size mismatch.
    ASSERT_FALSE(png.isNull()) << c.exports[f];
    EXPECT_EQ(Differences(rgba, png, file.Width(), file.Height()), "")
        << c.file << " frame " << f + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exports, AsepriteSamples,
    ::testing::Values(SampleCase{"basic-16x16.aseprite", {"basic-16x16.png"}},
                      SampleCase{"big.aseprite", {"big.png"}},
                      SampleCase{"blend_normal.aseprite", {"blend_normal.png"}},
                      SampleCase{"blend_screen.aseprite", {"blend_screen.png"}},
                      SampleCase{"blend_overlay.aseprite", {"blend_overlay.png"}},
                      SampleCase{"blend_darken.aseprite", {"blend_darken.png"}},
                      SampleCase{"blend_lighten.aseprite", {"blend_lighten.png"}},
                      SampleCase{"blend_colordodge.aseprite", {"blend_colordodge.png"}},
                      SampleCase{"blend_colorburn.aseprite", {"blend_colorburn.png"}},
                      SampleCase{"blend_hardlight.aseprite", {"blend_hardlight.png"}},
                      SampleCase{"blend_softlight.aseprite", {"blend_softlight.png"}},
                      SampleCase{"blend_difference.aseprite", {"blend_difference.png"}},
                      SampleCase{"blend_exclusion.aseprite", {"blend_exclusion.png"}},
                      SampleCase{"blend_saturation.aseprite", {"blend_saturation.png"}},
                      SampleCase{"blend_color.aseprite", {"blend_color.png"}},
                      SampleCase{"blend_luminosity.aseprite", {"blend_luminosity.png"}},
                      SampleCase{"blend_addition.aseprite", {"blend_addition.png"}},
                      SampleCase{"blend_subtract.aseprite", {"blend_subtract.png"}},
                      SampleCase{"blend_divide.aseprite", {"blend_divide.png"}},
                      SampleCase{"indexed.aseprite", {"indexed_01.png"}},
                      SampleCase{
                          "linked_cels.aseprite",
                          {"linked_cels_01.png", "linked_cels_02.png", "linked_cels_03.png"}},
                      SampleCase{"tilemap.aseprite", {"tilemap.png"}},
                      SampleCase{"tilemap_grayscale.aseprite", {"tilemap_grayscale.png"}},
                      SampleCase{"tilemap_indexed.aseprite", {"tilemap_indexed.png"}}));

// Files with nothing of their own to compare (slices, user data, palettes, a raw cel, a cel past
// the canvas) read and compose without harm.
TEST(AsepriteSamples, FilesWithoutExportsComposeEveryFrame) {
  for (const char* name :
       {"cel_overflow.aseprite", "color-curve.aseprite", "palette.aseprite", "rawcel.aseprite",
        "slice.aseprite", "slice_advanced.aseprite", "tileset.aseprite", "user_data.aseprite",
        "util_extrude.aseprite", "util_indexed.aseprite"}) {
    const std::string relative = std::string("aseprite/") + name;
    ZORVAN_SKIP_WITHOUT_SAMPLE(relative);
    AsepriteFile file;
    const Status<> opened = file.Open(OpenAseFile(testing::SamplePath(relative)));
    // A file that does not open ends the whole test, whereas a frame that fails to compose below
    // is reported and the loop goes on.
    ASSERT_TRUE(opened.ok()) << name << ": " << opened.error;
    std::vector<uint8_t> rgba(size_t(file.Width()) * file.Height() * 4);
    for (int32_t f = 0; f < file.FrameCount(); ++f) {
      // Only the status is checked, as there is no picture to hold the pixels against.
      const Status<> composed = file.ComposeFrame(f, rgba);
      EXPECT_TRUE(composed.ok()) << name << " frame " << f + 1 << ": " << composed.error;
    }
  }
}

}  // namespace
}  // namespace zorvan
