/*
 * Checks the conversion settings without any file: their defaults, the range each setter holds its
 * value to, the frame size worked out from the mode, and the links that pass start position edits
 * on to outside variables. The range test goes through the field table, looking a setting up by
 * name and using its get and set, while the other tests call the methods directly.
 */
#include "settings/conversion_settings.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// The numbers are spelled out here, so changing a default fails this test until both agree.
TEST(ConversionSettings, DefaultsAreTheTablesValues) {
  ConversionSettings s;
  EXPECT_EQ(s.FrameSizeMode(), 2);
  EXPECT_EQ(s.CustomWidth(), 64);
  EXPECT_EQ(s.CustomHeight(), 40);
  EXPECT_EQ(s.StartX(), 1);
  EXPECT_EQ(s.StartY(), 1);
  EXPECT_TRUE(s.WriteFrames());
  EXPECT_FALSE(s.DuplicateFrames());
  EXPECT_EQ(s.ImgWidth(), 64);
  EXPECT_EQ(s.ImgHeight(), 40);
  EXPECT_FALSE(s.ScanImgAlways());
  EXPECT_FALSE(s.SaveBmp());
  EXPECT_EQ(s.BmpPeriod(), 1);
  EXPECT_EQ(s.OffsetRed(), 1);
  EXPECT_EQ(s.OffsetGreen(), 1);
  EXPECT_EQ(s.OffsetBlue(), 1);
  EXPECT_TRUE(s.UseColourOffsets());
  EXPECT_TRUE(s.PreviewInWindow());
  EXPECT_FALSE(s.ShowFrameBox());
  EXPECT_FALSE(s.StayOnTop());
  EXPECT_FALSE(s.AcceptUnfinished());
}

TEST(ConversionSettings, SettersHoldValuesInRange) {
  struct Case {
    const char* field;
    // The value handed to the setter and the value read back. An outside value moves to the
    // nearest limit, as 70000 to 65535, and one on the limit, as -255, stays.
    int32_t given, held;
  } cases[] = {
      {"FrameSizeMode", 7, 3},
      {"CustomWidth", 0, 1},
      {"CustomWidth", 70000, 65535},
      {"CustomHeight", -5, 1},
      {"StartX", 0, 1},
      {"StartY", -100, 1},
      {"ImgWidth", 0, 1},
      {"BmpPeriod", 10000, 9999},
      {"BmpPeriod", 0, 1},
      {"OffsetRed", 300, 255},
      {"OffsetGreen", -300, -255},
      {"OffsetBlue", -255, -255},
  };
  for (const auto& c : cases) {
    ConversionSettings s;
    const SettingField* f = FindSettingField(c.field);
    ASSERT_NE(f, nullptr) << c.field;
    f->set(s, c.given);
    EXPECT_EQ(f->get(s), c.held) << c.field << " given " << c.given;
  }
  ConversionSettings s;
  s.SetFrameSizeMode(-4);  // a stored value below 0 means no size chosen
  EXPECT_EQ(s.FrameSizeMode(), -1);
}

TEST(ConversionSettings, KdxFrameSizePerMode) {
  struct Case {
    int32_t mode, width, height;
  } cases[] = {{0, 128, 64}, {1, 128, 0}, {2, 0, 0}, {3, 40, 24}, {-1, 128, 0}};
  // The custom size is set for every row, yet only mode 3 gives back 40 x 24. With no mode chosen
  // (-1) the size is that of mode 1, 128 by 0.
  for (const auto& c : cases) {
    ConversionSettings s;
    s.SetCustomWidth(40);
    s.SetCustomHeight(24);
    s.SetFrameSizeMode(c.mode);
    EXPECT_EQ(s.KdxFrameWidth(), c.width) << "mode " << c.mode;
    EXPECT_EQ(s.KdxFrameHeight(), c.height) << "mode " << c.mode;
  }
}

TEST(ConversionSettings, StartPositionLinksStackAndFollowEdits) {
  ConversionSettings s;
  int32_t outer[2] = {0, 0};
  int32_t inner[2] = {0, 0};
  // Linking returns the link it replaces, here an unset one. The caller keeps it and puts it back
  // later, which is how the links nest.
  StartPositionLink none = s.LinkStartPosition({&outer[0], &outer[1]});
  EXPECT_FALSE(none.IsSet());
  s.SetStartX(7);
  EXPECT_EQ(outer[0], 7);

  StartPositionLink kept = s.LinkStartPosition({&inner[0], &inner[1]});
  s.SetStartY(4);
  EXPECT_EQ(inner[1], 4);
  // It is 0 and not the default StartY of 1, so linking by itself copies no current value into the
  // variables.
  EXPECT_EQ(outer[1], 0);  // only the innermost writer moves

  s.SetStartPositionLink(kept);
  s.SetStartY(9);
  EXPECT_EQ(outer[1], 9);
  EXPECT_EQ(inner[1], 4);

  // With the unset link back, an edit still changes the setting but reaches neither array.
  s.SetStartPositionLink(none);
  s.SetStartX(2);
  EXPECT_EQ(outer[0], 7);
  EXPECT_EQ(s.StartX(), 2);
}

}  // namespace
}  // namespace zorvan
