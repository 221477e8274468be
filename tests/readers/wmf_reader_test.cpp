/*
 * Builds small metafiles in memory with WmfBuilder, plays them through PlayWmf onto a canvas that
 * records the calls instead of painting, and compares what was recorded. The tests follow a file
 * from its header, through the mapping of window units to pixels and the object table, to the
 * shapes and text that come out. The last test feeds in damaged bytes and separates files refused
 * with a message from files played up to their broken record. Each playing gets a canvas of its
 * own, so the counts of drawn items start from zero.
 */
#include "readers/wmf_reader.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/wmf_builder.h"

namespace zorvan {
namespace {

using testing::WmfBuilder;

// Keeps what the reader draws, as text a test can compare.
class RecordingCanvas : public WmfCanvas {
 public:
  // One form for all three kinds of call, so that a single list keeps them in drawing order. Text
  // keeps its anchor as a polygon of one point, and a bitmap its two corners as a polygon of two.
  struct Drawn {
    std::vector<std::vector<WmfPoint>> polygons;
    bool filled = false;
    WmfStyle style;
    std::string text;
  };

  void Shape(const std::vector<std::vector<WmfPoint>>& polygons, bool filled,
             const WmfStyle& style) override {
    drawn.push_back({polygons, filled, style, {}});
  }
  void Text(WmfPoint at, const std::string& text, const WmfStyle& style) override {
    drawn.push_back({{{at}}, false, style, text});
  }
  // The span does not own its bytes, so only their number is kept, as text: a 40-byte picture
  // becomes "bitmap 40". The four integers are dropped and cannot be tested through this canvas.
  void Bitmap(WmfPoint top_left, WmfPoint bottom_right, int32_t, int32_t, int32_t, int32_t,
              std::span<const uint8_t> dib) override {
    drawn.push_back(
        {{{top_left, bottom_right}}, false, {}, "bitmap " + std::to_string(dib.size())});
  }

  std::vector<Drawn> drawn;
};

TEST(WmfReader, APlaceableFileIsDrawnInPixelsAtNinetySixAnInch) {
  // A frame of 2 x 1 inches at 1000 units an inch, its window moved to (100, 50).
  const auto file = WmfBuilder::Placeable(100, 50, 2100, 1050, 1000)
                        .WindowOrg(100, 50)
                        .WindowExt(2000, 1000)
                        .Pen(0, 0, 255, 0, 0)
                        .Brush(0, 0, 0, 255)
                        .Select(0)
                        .Select(1)
                        .Rectangle(100, 50, 1100, 550)
                        .Bytes();
  // The size follows from the frame alone: (2100 - 100) / 1000 is 2 inches, times 96 gives 192
  // pixels; the height is 1000 / 1000 * 96 = 96.
  const Result<WmfSize> size = WmfPictureSize(file);
  ASSERT_TRUE(size.ok()) << size.error;
  EXPECT_EQ(size.value->width, 192);
  EXPECT_EQ(size.value->height, 96);

  RecordingCanvas canvas;
  ASSERT_TRUE(PlayWmf(file, canvas).ok());
  ASSERT_EQ(canvas.drawn.size(), 1u);
  const auto& box = canvas.drawn[0];
  EXPECT_TRUE(box.filled);
  // The window's origin is taken off before scaling: x 1100 gives (1100 - 100) * 192 / 2000 = 96,
  // and y 550 gives (550 - 50) * 96 / 1000 = 48. The corners are listed clockwise from the top
  // left, and the comparison depends on that order.
  EXPECT_EQ(box.polygons[0], (std::vector<WmfPoint>{{0, 0}, {96, 0}, {96, 48}, {0, 48}}));
  EXPECT_EQ(box.style.pen.colour, (WmfColour{255, 0, 0}));
  EXPECT_EQ(box.style.pen.width, 1);  // a pen of width 0 is one pixel wide
  EXPECT_EQ(box.style.brush.colour, (WmfColour{0, 0, 255}));
}

TEST(WmfReader, ObjectsTakeTheLowestFreeIndex) {
  // Pen A takes 0, brush B 1; A is deleted, so pen C takes 0 and selecting 0 gives C.
  const auto file = WmfBuilder::Plain(2)
                        .WindowExt(10, 10)
                        .Pen(0, 1, 1, 1, 1)
                        .Brush(0, 2, 2, 2)
                        .Delete(0)
                        .Pen(0, 1, 3, 3, 3)
                        .Pen(0, 1, 4, 4, 4)  // no free index: lost
                        .Select(0)
                        .Select(1)
                        .Select(7)  // no such object: nothing changes
                        .Polygon({0, 0, 5, 0, 5, 5})
                        .Bytes();
  RecordingCanvas canvas;
  ASSERT_TRUE(PlayWmf(file, canvas).ok());
  ASSERT_EQ(canvas.drawn.size(), 1u);
  // Colour 4 here would mean that the lost pen had pushed out a live object. The selection of 7
  // comes last before the polygon, so a failed selection that reset the pen or brush would show in
  // these two checks.
  EXPECT_EQ(canvas.drawn[0].style.pen.colour, (WmfColour{3, 3, 3}));
  EXPECT_EQ(canvas.drawn[0].style.brush.colour, (WmfColour{2, 2, 2}));
  EXPECT_EQ(canvas.drawn[0].polygons[0].size(), 3u);
}

TEST(WmfReader, TextIsTakenFromItsCodePage) {
  const auto file = WmfBuilder::Plain().WindowExt(100, 100).TextOut(7, 9, "Caf\xE9").Bytes();
  RecordingCanvas canvas;
  ASSERT_TRUE(PlayWmf(file, canvas).ok());
  ASSERT_EQ(canvas.drawn.size(), 1u);
  // Byte E9 is é in the Western code page and becomes the two UTF-8 bytes C3 A9. The file creates
  // no font, so this is the code page used when none is named.
  EXPECT_EQ(canvas.drawn[0].text, "Caf\xC3\xA9");
  EXPECT_EQ(canvas.drawn[0].polygons[0][0], (WmfPoint{7, 9}));
}

TEST(WmfReader, DamagedFilesAreRefusedOrDrawnAsFarAsTheyHold) {
  const std::vector<uint8_t> good =
      WmfBuilder::Plain().WindowExt(20, 10).Rectangle(0, 0, 5, 5).Bytes();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string refusal;  // empty: played
    // How many calls reach the canvas. The refused rows leave it at 0, so a refusal must come
    // before anything is drawn, even for "no size", which holds a good rectangle.
    size_t drawn = 0;
  };
  // The window extent before the damage stays whole, so the picture still has a size and the file
  // is played, not refused.
  std::vector<uint8_t> cut_record = good;
  cut_record.resize(good.size() - 8);  // the rectangle loses its last words and the end record
  std::vector<uint8_t> huge_record = good;
  // The rectangle's record starts after the 18-byte header and the 10-byte window extent record,
  // and opens with its size in words. Setting the two low bytes makes that 65535 words, or 131070
  // bytes.
  huge_record[18 + 10] = 0xFF;  // the rectangle claims more words than the file holds
  huge_record[18 + 11] = 0xFF;
  // The count says 1000 points, but three words follow it: one whole point and half of another.
  // The table still expects one shape from it.
  std::vector<uint8_t> short_polygon =
      WmfBuilder::Plain().WindowExt(20, 10).Record(0x0324, {1000, 1, 2, 3}).Bytes();
  const std::vector<Case> cases = {
      {"empty", {}, "это не метафайл WMF"},
      {"text", std::vector<uint8_t>(40, 'x'), "это не метафайл WMF"},
      {"placeable, cut in its header",
       {0xD7, 0xCD, 0xC6, 0x9A, 0, 0},
       "метафайл обрывается в заголовке"},
      {"placeable, 0 units an inch", WmfBuilder::Placeable(0, 0, 10, 10, 0).Bytes(),
       "в заголовке метафайла 0 единиц на дюйм"},
      {"no size", WmfBuilder::Plain().Rectangle(0, 0, 5, 5).Bytes(),
       "метафайл не называет размер рисунка"},
      {"too large", WmfBuilder::Plain().WindowExt(30000, 10).Bytes(),
       "рисунок метафайла слишком велик"},
      {"a record cut short", cut_record, "", 0},
      {"a record larger than the file", huge_record, "", 0},
      {"a polygon with fewer points than it counts", short_polygon, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCanvas canvas;
    const Status<> played = PlayWmf(c.bytes, canvas);
    EXPECT_EQ(played.ok() ? "" : played.error, c.refusal);
    EXPECT_EQ(canvas.drawn.size(), c.drawn);
  }
}

}  // namespace
}  // namespace zorvan
