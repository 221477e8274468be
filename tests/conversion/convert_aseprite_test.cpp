/*
 * Builds Aseprite files, converts them through ConvertFile and reads the libraries back from disk.
 * The first two tests share the sprite from Sprite() and change host settings to see how alpha is
 * turned into palette colours and how tags divide the frames. The last builds oversized sprites of
 * its own and expects a refusal that leaves no library behind.
 */
#include "conversion/convert_aseprite.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "conversion/convert_file.h"
#include "conversion/flic_fixture.h"
#include "support/aseprite_builder.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::AseCelSpec;
using testing::AseSprite;
using testing::ReadBackLibrary;
using testing::ScriptedHost;
using testing::TempDir;

// 2 x 1, three frames: a half-transparent white pixel and a clear one.
AseSprite Sprite() {
  AseSprite s(2, 1);
  s.layers = {{"a"}};
  for (int f = 0; f < 3; ++f)
    s.frames.push_back(
        {100,
         {AseCelSpec::Image(0, 0, 0, 2, 1, testing::Rgba({{255, 255, 255, 150}, {9, 9, 9, 0}}))}});
  // Both ends of a tag's range are included: "run" covers frames 0 and 1, "jump" frame 2 alone.
  // The split libraries are therefore expected to hold 2 frames and 1.
  s.tags = {{0, 1, 0, 0, "run"}, {2, 2, 0, 0, "jump"}};
  return s;
}

TEST(ConvertAseprite, TransparentPixelsGoThroughTheColourKey) {
  TempDir dir;
  testing::WriteFileBytes(dir.file("a.aseprite"), testing::BuildAseprite(Sprite()));
  ScriptedHost host(dir.file("a.aseprite"));
  const ConversionResult result = ConvertFile(host, host.Job());
  ASSERT_TRUE(result.ok()) << result.reason;
  ReadBackLibrary black(dir.file("a.KDX"));
  // Stops the test before frames[0] is used on an empty library. The white pixel's expected byte
  // is 2 + 8 + 32 = 42, two bits a channel with red lowest.
  ASSERT_EQ(black.count(), 3u);
  // White at alpha 150 over black is 150 (level 2 a channel); the clear pixel is black.
  EXPECT_EQ(black.frames[0], (std::vector<uint8_t>{2 | 2 << 2 | 2 << 4, 0}));
  ASSERT_TRUE(result.details.has_value());
  EXPECT_EQ(result.details->durations_ms, (std::vector<uint32_t>{100, 100, 100}));

  host.settings.SetTransparentColour(3);  // keyed red
  host.settings.SetAlphaThreshold(201);   // the half-transparent white is keyed too
  host.boxes.clear();
  ASSERT_TRUE(ConvertFile(host, host.Job()).ok());
  // Alphas 150 and 0 both lie below 201, so both pixels become the key colour 3 and nothing is
  // blended with black.
  EXPECT_EQ(ReadBackLibrary(dir.file("a.KDX")).frames[0], (std::vector<uint8_t>{3, 3}));
}

TEST(ConvertAseprite, EachTagItsOwnLibraryWhenTheSettingsSaySo) {
  TempDir dir;
  testing::WriteFileBytes(dir.file("a.aseprite"), testing::BuildAseprite(Sprite()));
  ScriptedHost host(dir.file("a.aseprite"));
  host.settings.SetSplitTags(true);
  const ConversionResult result = ConvertFile(host, host.Job());
  ASSERT_TRUE(result.ok()) << result.reason;
  EXPECT_EQ(ReadBackLibrary(dir.file("a_run.KDX")).count(), 2u);
  EXPECT_EQ(ReadBackLibrary(dir.file("a_jump.KDX")).count(), 1u);
  // Splitting takes the place of the single library and does not add to it.
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.KDX")));
  // The colon, the space and the slash each become an underscore, so a tag name cannot point into
  // another folder.
  EXPECT_EQ(TagLibraryPath("/x/a.KDX", "walk: left/1"), "/x/a_walk__left_1.KDX");
}

// A canvas past the picture budget, or frames whose canvases together the file's size cannot
// account for, are refused before anything is allocated or created.
TEST(ConvertAseprite, TheCanvasAndTheFramesAreHeldAgainstTheBudgets) {
  TempDir dir;
  struct Case {
    uint16_t side;
    int frames;
    const char* reason;
  };
  const Case cases[] = {
      {65535, 1, "Рисунок a.aseprite слишком велик: 65535 x 65535"},
      {4096, 100, "Анимация a.aseprite слишком велика: 4096 x 4096, кадров: 100"},
  };
  for (const Case& c : cases) {
    // No pictures are added, so the file stays small whatever its canvas claims. The second row
    // asks for 4096 x 4096 x 100, about 1.68 billion pixels, and is refused for the animation, not
    // for a single canvas.
    AseSprite s(c.side, c.side);
    s.layers = {{"a"}};
    s.frames.resize(size_t(c.frames));
    testing::WriteFileBytes(dir.file("a.aseprite"), testing::BuildAseprite(s));
    ScriptedHost host(dir.file("a.aseprite"));
    const ConversionResult result = ConvertFile(host, host.Job());
    EXPECT_EQ(result.end, ConversionEnd::Refused) << c.reason;
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.KDX")));
  }
}

}  // namespace
}  // namespace zorvan
