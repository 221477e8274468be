/*
 * Checks how a converter reduces a frame to palette colours, shows it in a preview picture and
 * reads the preview back into the frame. Most tests build a Rig, put a TCanViewer over its RGB
 * frame or over the writer's FrameBuffer, and then inspect a MemoryPicture that records pixels,
 * invalidations and beeps. Constructing the viewer gives the picture the frame's size, so a test
 * that needs another size must resize after that. A shown frame may wait until someone reads a
 * pixel, which makes the order of reads and conversions part of what is tested.
 */
#include "preview/can_viewer.h"
#include "conversion/settings_for_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kdx/kdx_format.h"
#include "preview/memory_picture.h"

namespace zorvan {
namespace {

constexpr Rgb kGreen{0, 128, 0};
constexpr Rgb kBlack{0, 0, 0};
// Bytes kept behind the RGB frame, so that a write up to 16 bytes past its end is noticed.
constexpr size_t kCanary = 16;
// 170 x 106, unlike the size of the pictures that use it, so an invalidation built from the
// picture's width and height would not match.
constexpr PixelRect kBounds{434, 93, 604, 199};

bool Decline(const std::string&, const std::string&) {
  return false;
}

// The writer's view of s, once s asks for the frame size.
WriterSettings& WithFrameSize(ConversionSettings& s, SettingsForWriter& seen, int32_t frame_w,
                              int32_t frame_h) {
  // A frame_w of 0 leaves the settings at their defaults, and frame_h is then ignored.
  if (frame_w > 0) {
    s.SetFrameSizeMode(3);
    s.SetCustomWidth(frame_w);
    s.SetCustomHeight(frame_h);
  }
  return seen;
}

// A writer (never opened: the preview needs only its buffers and fields) and a source frame
// followed by canary bytes that nothing may touch.
struct Rig {
  // The whole buffer, canary included, starts as 0xCC. A test that fills the frame must stop
  // kCanary bytes before the end, or CanaryIntact fails.
  Rig(int32_t w, int32_t h, int32_t frame_w = 0, int32_t frame_h = 0)
      : width(w),
        height(h),
        writer(WithFrameSize(settings, writer_settings, frame_w, frame_h), Decline, 1, w, h),
        frame(static_cast<size_t>(w) * static_cast<size_t>(h) * 3 + kCanary, 0xCC) {}

  // Rows follow each other without padding, three bytes a pixel: in a frame 5 wide, pixel (2, 1)
  // starts at byte 3 * (1 * 5 + 2) = 21.
  uint8_t* Pixel(int32_t x, int32_t y) { return frame.data() + 3 * (y * width + x); }
  bool CanaryIntact() const {
    return std::vector<uint8_t>(frame.end() - kCanary, frame.end()) ==
           std::vector<uint8_t>(kCanary, 0xCC);
  }

  // Members are initialised in the order declared here. The writer's initialiser changes settings
  // and passes on writer_settings, so both must stay above writer.
  int32_t width, height;
  ConversionSettings settings;
  SettingsForWriter writer_settings{settings};
  TKDXSaver writer;
  std::vector<uint8_t> frame;
};

bool operator==(const PixelRect& a, const PixelRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(CanViewer, FiveWideFrameIsShownUprightAndReadBack) {
  // A row of 5 pixels takes 15 bytes, not a multiple of 4, so code that assumed padded rows would
  // shift every row after the first.
  Rig rig(5, 3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      uint8_t* p = rig.Pixel(x, y);
      p[0] = static_cast<uint8_t>(x * 60);
      p[1] = static_cast<uint8_t>(y * 120);
      p[2] = static_cast<uint8_t>(255 - x * 50);
    }
  }
  MemoryPicture picture(64, 40, kGreen);
  picture.SetBounds(kBounds);
  TCanViewer viewer(rig.frame.data(), rig.writer, 5, 3, picture, false, rig.settings);
  viewer.ConvertAndShow(true);

  const std::span<const uint8_t> reduced = rig.writer.FrameBuffer();
  // Index 10 is pixel (0, 2) and index 4 is pixel (4, 0). If these corners were reduced to the
  // same colour, a flipped or mirrored picture could pass unnoticed.
  ASSERT_NE(reduced[0], reduced[10]) << "top and bottom rows must differ to show the orientation";
  ASSERT_NE(reduced[0], reduced[4]) << "left and right columns must differ";
  EXPECT_EQ(picture.Width(), 5);
  EXPECT_EQ(picture.Height(), 3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const uint8_t colour = reduced[static_cast<size_t>(y * 5 + x)];
      EXPECT_EQ(picture.Pixel(x, y), KdxPalette[colour]) << x << "," << y;
    }
  }
  EXPECT_EQ(picture.InvalidateCount(), 1);
  EXPECT_TRUE(picture.LastInvalidated() == kBounds);

  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      // No two pixels get the same colour, and the three channels of a pixel differ, so both a
      // misplaced pixel and swapped channels show after the read back.
      picture.SetPixel(x, y,
                       Rgb{static_cast<uint8_t>(10 * x + 1), static_cast<uint8_t>(y + 2), 77});
    }
  }
  viewer.ReadBack();
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 5; ++x) {
      const uint8_t* p = rig.Pixel(x, y);
      EXPECT_EQ(
          std::vector<uint8_t>(p, p + 3),
          (std::vector<uint8_t>{static_cast<uint8_t>(10 * x + 1), static_cast<uint8_t>(y + 2), 77}))
          << x << "," << y;
    }
  }
  EXPECT_TRUE(rig.CanaryIntact());
  EXPECT_EQ(picture.BeepCount(), 0);
}

TEST(CanViewer, ConvertWithoutShowFillsTheFrameBufferOnly) {
  Rig rig(4, 2);
  std::fill(rig.frame.begin(), rig.frame.end() - kCanary, uint8_t{255});
  MemoryPicture picture(64, 40, kGreen);
  TCanViewer viewer(rig.frame.data(), rig.writer, 4, 2, picture, false, rig.settings);
  // Taken after the viewer is built, because its construction already resizes the picture.
  const std::vector<Rgb> before(picture.Pixels().begin(), picture.Pixels().end());
  // 0xEE is 238, outside the 64 colours, so any byte the conversion fails to write is caught by
  // the check for values below 64.
  std::fill(rig.writer.FrameBuffer().begin(), rig.writer.FrameBuffer().end(), uint8_t{0xEE});

  viewer.ConvertAndShow(false);
  for (uint8_t c : rig.writer.FrameBuffer()) EXPECT_LT(c, 64);
  EXPECT_EQ(std::vector<Rgb>(picture.Pixels().begin(), picture.Pixels().end()), before);
  EXPECT_EQ(picture.InvalidateCount(), 0);

  viewer.ConvertAndShow(true);
  EXPECT_NE(std::vector<Rgb>(picture.Pixels().begin(), picture.Pixels().end()), before);
  EXPECT_EQ(picture.InvalidateCount(), 1);
}

TEST(CanViewer, DrawIndexedGoesThroughTheTranslationTable) {
  Rig rig(6, 1);
  // The identity translation lets the expected colours be read straight from KdxPalette.
  for (int i = 0; i < 64; ++i) rig.writer.SetTranslation(uint8_t(i), uint8_t(i));
  // 63 and 64 stand on either side of the limit: 63 is the last index with a palette colour, and
  // from 64 up the pixel is drawn black.
  const std::vector<uint8_t> buffer = {0, 5, 63, 64, 200, 255};
  std::copy(buffer.begin(), buffer.end(), rig.writer.FrameBuffer().begin());
  MemoryPicture picture(64, 40, kGreen);
  picture.SetBounds(kBounds);
  TCanViewer viewer(rig.writer.FrameBuffer().data(), rig.writer, 6, 1, picture, false,
                    rig.settings);

  // False draws the pixels without an invalidation; the second call, with true, adds one.
  viewer.DrawIndexed(false);
  const std::vector<Rgb> expected = {KdxPalette[0], KdxPalette[5], KdxPalette[63],
                                     kBlack,        kBlack,        kBlack};
  EXPECT_EQ(std::vector<Rgb>(picture.Pixels().begin(), picture.Pixels().end()), expected);
  EXPECT_EQ(picture.InvalidateCount(), 0);
  // The translation is applied on the way to the picture, not in place, so the indices survive for
  // another drawing.
  EXPECT_TRUE(std::ranges::equal(rig.writer.FrameBuffer(), buffer));

  viewer.DrawIndexed(true);
  EXPECT_EQ(picture.InvalidateCount(), 1);
  EXPECT_TRUE(picture.LastInvalidated() == kBounds);
}

TEST(CanViewer, FrameBoxIsAnExclusiveOrOutlineJustOutsideTheWindow) {
  constexpr Rgb kGrey{85, 85, 85};  // colour 21
  // 85 ^ 192 = 149, a value clearly apart from 85, so a boxed pixel can be told from a plain one.
  constexpr Rgb kBoxed{85 ^ 192, 85 ^ 192, 85 ^ 192};
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  Rig rig(8, 5, 4, 2);
  rig.settings.SetShowFrameBox(true);
  for (int i = 0; i < 64; ++i) rig.writer.SetTranslation(uint8_t(i), uint8_t(i));
  std::fill(rig.writer.FrameBuffer().begin(), rig.writer.FrameBuffer().end(), uint8_t{21});
  MemoryPicture picture(64, 40, kGreen);
  TCanViewer viewer(rig.writer.FrameBuffer().data(), rig.writer, 8, 5, picture, false,
                    rig.settings);

  struct Case {
    int32_t start_x, start_y;
    bool show;
    std::vector<std::string> map;  // '#': exclusive-or with silver, '.': as drawn
  };
  const std::vector<std::string> none(5, "........");
  // Start positions count from 1. With a 4 x 2 window at start 3, 2, the window covers columns 2
  // to 5 and rows 1 to 2, and the outline runs one pixel outside it, on columns 1 to 6 and rows 0
  // to 3. Sides that fall outside the picture are cut off, and at kMax, where adding the window
  // size would overflow int32_t, no box is expected.
  const Case cases[] = {
      {3, 2, true, {".######.", ".#....#.", ".#....#.", ".######.", "........"}},
      {1, 2, true, {"#####...", "....#...", "....#...", "#####...", "........"}},
      {1, 1, true, {"....#...", "....#...", "#####...", "........", "........"}},
      {6, 4, true, {"........", "........", "....####", "....#...", "....#..."}},
      {kMax, kMax, true, none},
      {3, 2, false, none},
  };
  // One converter throughout: the box follows the writer's start position at each drawing.
  for (const Case& c : cases) {
    rig.settings.SetStartX(c.start_x);  // through the link, as the dialog moves it
    rig.settings.SetStartY(c.start_y);
    rig.settings.SetShowFrameBox(c.show);
    // Each drawing starts again from the indices in the FrameBuffer, so the box of the previous
    // case must not remain.
    viewer.DrawIndexed(false);
    std::vector<std::string> map;
    for (int32_t y = 0; y < 5; ++y) {
      std::string row;
      for (int32_t x = 0; x < 8; ++x) {
        const Rgb p = picture.Pixel(x, y);
        // A pixel inverted twice is grey again and reads '.', so the '#' at the corners also shows
        // that two sides do not both invert them. Any other colour becomes '?'.
        row += p == kGrey ? '.' : (p == kBoxed ? '#' : '?');
      }
      map.push_back(row);
    }
    EXPECT_EQ(map, c.map) << "start " << c.start_x << "," << c.start_y;
  }
}

TEST(CanViewer, PictureTakesTheFrameSizeAndANestedConverterGivesItBack) {
  MemoryPicture picture(64, 40, kGreen);
  {
    Rig rig(320, 200);
    // With false for the argument after the picture, the picture keeps the frame's size after the
    // viewer is gone.
    TCanViewer viewer(rig.frame.data(), rig.writer, 320, 200, picture, false, rig.settings);
    EXPECT_EQ(picture.Width(), 320);
    EXPECT_EQ(picture.Height(), 200);
  }
  EXPECT_EQ(picture.Width(), 320);
  EXPECT_EQ(picture.Height(), 200);

  picture.Resize(64, 40);
  Rig outer_rig(100, 50);
  TCanViewer outer(outer_rig.frame.data(), outer_rig.writer, 100, 50, picture, false,
                   outer_rig.settings);
  {
    Rig inner_rig(16, 8);
    // With true the viewer is nested: its destruction restores the size it found, here the outer
    // viewer's 100 x 50 and not the earlier 64 x 40.
    TCanViewer inner(inner_rig.frame.data(), inner_rig.writer, 16, 8, picture, true,
                     inner_rig.settings);
    EXPECT_EQ(picture.Width(), 16);
    EXPECT_EQ(picture.Height(), 8);
  }
  EXPECT_EQ(picture.Width(), 100);
  EXPECT_EQ(picture.Height(), 50);
}

// Counts the frames drawn into it.
class CountingPicture : public MemoryPicture {
 public:
  using MemoryPicture::MemoryPicture;
  // Counts actual drawings rather than requests to show, which is how the test below tells a frame
  // left waiting from a drawn one.
  void CopyPicture(const IndexedPicture& frame) override {
    ++drawn;
    MemoryPicture::CopyPicture(frame);
  }
  int drawn = 0;
};

TEST(CanViewer, OnlyAFrameLookedAtIsDrawnAndWithTheFrameBoxOfItsOwnTime) {
  constexpr Rgb kWhite{255, 255, 255};
  constexpr Rgb kWhiteBoxed{255 ^ 192, 255 ^ 192, 255 ^ 192};
  constexpr Rgb kGrey{85, 85, 85};
  Rig rig(8, 5, 4, 2);
  rig.settings.SetShowFrameBox(true);
  CountingPicture picture(64, 40, kGreen);
  auto fill = [&](uint8_t v) { std::fill(rig.frame.begin(), rig.frame.end() - kCanary, v); };
  {
    TCanViewer viewer(rig.frame.data(), rig.writer, 8, 5, picture, false, rig.settings);
    fill(85);
    viewer.ConvertAndShow(true);
    fill(255);
    rig.settings.SetStartX(3);
    rig.settings.SetStartY(2);
    // Replaces the grey frame before anyone has read a pixel, so only this white one may reach
    // CopyPicture.
    viewer.ConvertAndShow(true);
    // The window moves after the frame was reduced: the box stays where it was for that frame.
    rig.settings.SetStartX(1);
    rig.settings.SetStartY(1);
    EXPECT_EQ(picture.drawn, 0);
    EXPECT_EQ(picture.InvalidateCount(), 2);
    // Reading a pixel is what makes the waiting frame be drawn; up to here drawn is still 0.
    EXPECT_EQ(picture.Pixel(0, 0), kWhite);
    // At start 3, 2 the box passes through column 6, while (4, 1) lies inside the window. At the
    // later start 1, 1 it would be the other way round, so these two pixels show which position
    // was used.
    EXPECT_EQ(picture.Pixel(6, 1), kWhiteBoxed);
    EXPECT_EQ(picture.Pixel(4, 1), kWhite);
    EXPECT_EQ(picture.drawn, 1) << "the grey frame, replaced unseen, must never be drawn";
    EXPECT_EQ(picture.Pixel(1, 1), kWhiteBoxed);
    EXPECT_EQ(picture.drawn, 1) << "a frame is drawn once however often it is looked at";

    // The FrameBuffer a frame left for later is drawn from changes without a drawing of its own:
    // the frame left is drawn first.
    fill(85);
    viewer.ConvertAndShow(true);
    fill(255);
    // Changes the FrameBuffer while the grey frame still waits. The count of 2 is checked before
    // any pixel is read, so it is this call that draws the waiting frame.
    viewer.ConvertWindow();
    EXPECT_EQ(picture.drawn, 2);
    // At start 1, 1 this pixel lies inside the window and is not inverted, so plain grey is
    // expected, not the white converted since.
    EXPECT_EQ(picture.Pixel(0, 0), kGrey);
    fill(255);
    // Left waiting when the block ends. The count of 3 is checked before the next pixel is read,
    // so the viewer's destruction must have drawn it.
    viewer.ConvertAndShow(true);
  }
  // The last frame stays shown once the conversion is over.
  EXPECT_EQ(picture.drawn, 3);
  EXPECT_EQ(picture.Pixel(0, 0), kWhite);
}

TEST(CanViewer, ReadBackOfAShortPictureBeepsAndStillTurnsEveryPixel) {
  Rig rig(4, 3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      uint8_t* p = rig.Pixel(x, y);
      // Three different values, so that an exchange of the first and third bytes is visible.
      p[0] = 1;
      p[1] = 2;
      p[2] = 3;
    }
  }
  MemoryPicture picture(64, 40, kGreen);
  TCanViewer viewer(rig.frame.data(), rig.writer, 4, 3, picture, false, rig.settings);
  // Must follow the viewer's construction, which would set the height back to 3 and leave no row
  // missing.
  picture.Resize(4, 2);  // as a smaller picture file loaded into the preview
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      picture.SetPixel(x, y, Rgb{static_cast<uint8_t>(x + 10), static_cast<uint8_t>(y + 20), 30});
    }
  }

  viewer.ReadBack();
  EXPECT_EQ(picture.BeepCount(), 1);
  for (int32_t x = 0; x < 4; ++x) {
    for (int32_t y = 0; y < 2; ++y) {
      const uint8_t* p = rig.Pixel(x, y);
      EXPECT_EQ(
          std::vector<uint8_t>(p, p + 3),
          (std::vector<uint8_t>{static_cast<uint8_t>(x + 10), static_cast<uint8_t>(y + 20), 30}));
    }
    const uint8_t* p = rig.Pixel(x, 2);
    // ReadBack exchanges the first and third bytes over the whole frame, so row 2, which the
    // picture cannot supply, goes from 1, 2, 3 to 3, 2, 1.
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{3, 2, 1}))
        << "a row not delivered is turned all the same";
  }
  EXPECT_TRUE(rig.CanaryIntact());
}

TEST(CanViewer, ReadBackNeverWritesBeyondTheFrame) {
  struct Case {
    int32_t width, height;
    int beeps;
  };
  // The beep depends on missing rows, not columns: 3 x 5 is narrower than the frame yet silent,
  // while 7 x 1 is wider but two rows short. It sounds once however many rows are missing, even
  // for an empty picture.
  const Case cases[] = {{2, 2, 1}, {9, 7, 0}, {3, 5, 0}, {7, 1, 1}, {0, 0, 1}, {5, 3, 0}};
  for (const Case& c : cases) {
    Rig rig(5, 3);
    MemoryPicture picture;
    TCanViewer viewer(rig.frame.data(), rig.writer, 5, 3, picture, false, rig.settings);
    picture.Resize(c.width, c.height);
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        // The largest values, 8 * 7 = 56 and 6 * 11 = 66, fit in a byte, so the casts lose
        // nothing.
        picture.SetPixel(x, y, Rgb{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 11), 200});
      }
    }
    viewer.ReadBack();
    EXPECT_TRUE(rig.CanaryIntact()) << c.width << "x" << c.height;
    EXPECT_EQ(picture.BeepCount(), c.beeps) << c.width << "x" << c.height;
    // Only the part common to picture and frame is compared: 5 x 3 pixels for the 9 x 7 picture,
    // and none for 0 x 0, where just the canary and the beep are checked.
    for (int32_t y = 0; y < std::min(3, c.height); ++y) {
      for (int32_t x = 0; x < std::min(5, c.width); ++x) {
        const uint8_t* p = rig.Pixel(x, y);
        EXPECT_EQ(
            std::vector<uint8_t>(p, p + 3),
            (std::vector<uint8_t>{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 11), 200}))
            << c.width << "x" << c.height << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace zorvan
