/*
 * Checks the picture in memory that the other preview tests use as their screen. The tests paint
 * with SetPixel, PutPicture or Rectangle and compare single pixels, or the whole picture as rows
 * of text made by Map. Sizes and coordinates outside the picture get cases of their own, since
 * callers may pass them. A new picture already has its pen and brush prepared, and the rectangle
 * tests depend on that unless they set their own.
 */
#include "preview/memory_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

namespace zorvan {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};

// The picture as a map: '.' for `background`, '#' for any other colour.
std::vector<std::string> Map(const MemoryPicture& p, Rgb background) {
  // Red and black both give '#', so tests that must tell them apart look at the pixel as well.
  std::vector<std::string> rows;
  for (int32_t y = 0; y < p.Height(); ++y) {
    std::string row;
    for (int32_t x = 0; x < p.Width(); ++x) row += p.Pixel(x, y) == background ? '.' : '#';
    rows.push_back(row);
  }
  return rows;
}

// Widening adds black column 3 and heightening adds black row 2, while the red pixel stays at (2,
// 1) although its place in a row-by-row store moves from 5 to 6.
TEST(MemoryPicture, ResizeKeepsTheTopLeftAndBlackensTheNewArea) {
  MemoryPicture p(3, 2, kWhite);
  p.SetPixel(2, 1, kRed);
  p.SetWidth(4);
  p.SetHeight(3);
  EXPECT_EQ(Map(p, kWhite), (std::vector<std::string>{"...#", "..##", "####"}));
  EXPECT_EQ(p.Pixel(2, 1), kRed);
  EXPECT_EQ(p.Pixel(3, 0), kBlack);

  p.Resize(2, 1);
  EXPECT_EQ(Map(p, kWhite), (std::vector<std::string>{".."}));
  // A negative width counts as 0 and the height is still taken, which leaves a picture with 7 rows
  // and no pixels.
  p.Resize(-5, 7);
  EXPECT_EQ(p.Width(), 0);
  EXPECT_EQ(p.Height(), 7);
  EXPECT_TRUE(p.Pixels().empty());
}

TEST(MemoryPicture, PutPictureDrawsTopDownRowsThroughTheColourTable) {
  const Rgb blue{0, 0, 255};
  const std::array<Rgb, 2> palette = {blue, kRed};
  // Colour 7 has no table entry.
  const std::array<uint8_t, 6> pixels = {0, 1, 0, 1, 1, 7};
  const IndexedPicture picture{3, 2, palette, pixels};

  MemoryPicture p(4, 3, kWhite);
  p.PutPicture(picture);
  EXPECT_EQ(p.Pixel(0, 0), blue);
  EXPECT_EQ(p.Pixel(1, 0), kRed);
  EXPECT_EQ(p.Pixel(2, 0), blue);
  EXPECT_EQ(p.Pixel(0, 1), kRed);
  EXPECT_EQ(p.Pixel(1, 1), kRed);
  EXPECT_EQ(p.Pixel(2, 1), kBlack);
  // Outside the 3 x 2 rows the picture is left alone.
  EXPECT_EQ(Map(p, kWhite)[0][3], '.');
  EXPECT_EQ(Map(p, kWhite)[2], "....");

  // A smaller picture takes the top-left part only; pixels too few for the size draw nothing.
  MemoryPicture small(2, 1, kWhite);
  small.PutPicture(picture);
  EXPECT_EQ(small.Pixel(0, 0), blue);
  EXPECT_EQ(small.Pixel(1, 0), kRed);
  MemoryPicture cut(2, 1, kWhite);
  // 3 x 3 needs 9 pixels and there are 6: nothing is drawn, not even the rows that are complete.
  cut.PutPicture(IndexedPicture{3, 3, palette, pixels});
  EXPECT_EQ(cut.Pixel(0, 0), kWhite);
}

// The prepared pen combines silver with what is there by exclusive-or, 85 ^ 192 = 149, and the
// prepared brush leaves the inside alone. Right and bottom are not part of the rectangle. A pixel
// visited twice would return to 85, which is why corners are checked.
TEST(MemoryPicture, RectangleOutlineWithThePreparedTools) {
  const Rgb grey{85, 85, 85};
  const Rgb xored{85 ^ 192, 85 ^ 192, 85 ^ 192};
  MemoryPicture p(6, 5, grey);
  p.Rectangle(1, 1, 5, 4);  // columns 1-4, rows 1-3
  EXPECT_EQ(Map(p, grey), (std::vector<std::string>{
                              "......",
                              ".####.",
                              ".#..#.",
                              ".####.",
                              "......",
                          }));
  EXPECT_EQ(p.Pixel(1, 1), xored) << "each outline pixel, corners too, is changed once";
  EXPECT_EQ(p.Pixel(4, 3), xored);

  // Exclusive-or twice gives the picture back.
  p.Rectangle(1, 1, 5, 4);
  EXPECT_EQ(Map(p, grey), std::vector<std::string>(5, "......"));

  // A one-pixel-wide rectangle is a single line, changed once.
  p.Rectangle(2, 0, 3, 5);
  EXPECT_EQ(p.Pixel(2, 0), xored);
  EXPECT_EQ(p.Pixel(2, 2), xored);
  EXPECT_EQ(p.Pixel(2, 4), xored);
}

// The copy pen replaces colours instead of combining them, and the solid brush fills within the
// outline. Column 4 equals the right edge and so stays white.
TEST(MemoryPicture, RectangleWithCopyPenAndSolidBrush) {
  MemoryPicture p(5, 4, kWhite);
  p.SetPen(kRed, MemoryPicture::PenMode::Copy);
  p.SetBrush(MemoryPicture::BrushStyle::Solid, kBlack);
  p.Rectangle(0, 0, 4, 4);
  EXPECT_EQ(p.Pixel(0, 0), kRed);
  EXPECT_EQ(p.Pixel(3, 3), kRed);
  EXPECT_EQ(p.Pixel(1, 1), kBlack);
  EXPECT_EQ(p.Pixel(2, 2), kBlack);
  EXPECT_EQ(p.Pixel(4, 1), kWhite);
}

// Sides beyond the picture are dropped, not moved to its edge: from -1 to 3 the left side is lost
// and the right one is column 2. With the extreme values right - left does not fit an int32_t, yet
// the rectangle one row high must still give a full line in row 1.
TEST(MemoryPicture, RectangleIsClippedToThePicture) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    int32_t left, top, right, bottom;
    std::vector<std::string> map;
  };
  const Case cases[] = {
      {-1, 1, 3, 4, {"....", "###.", "..#.", "###."}},
      {2, -3, 9, 2, {"..#.", "..##", "....", "...."}},
      {kMin, kMin, kMax, kMax, std::vector<std::string>(4, "....")},
      {kMin, 1, kMax, 2, {"....", "####", "....", "...."}},
      {3, 3, 3, 9, std::vector<std::string>(4, "....")},  // empty
  };
  for (const Case& c : cases) {
    MemoryPicture p(4, 4, kWhite);
    p.Rectangle(c.left, c.top, c.right, c.bottom);
    EXPECT_EQ(Map(p, kWhite), c.map) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
  }
}

// The rows in the target are as wide as was asked for, not as wide as the picture, so the second
// row starts at index 3. The result is the number of rows delivered, by which a caller can tell
// that some are lacking.
TEST(MemoryPicture, ReadRowsGivesRowsTopFirst) {
  MemoryPicture p(2, 2, kWhite);
  p.SetPixel(0, 0, Rgb{1, 2, 3});
  p.SetPixel(1, 1, Rgb{4, 5, 6});
  const Rgb unset{0xAA, 0xAA, 0xAA};

  // Asked for 3 x 3: the picture gives 2 rows of 2 pixels, black beyond its right edge.
  std::vector<Rgb> dest(9 + 1, unset);
  EXPECT_EQ(p.ReadRows(dest, 3, 3), 2);
  EXPECT_EQ(dest, (std::vector<Rgb>{Rgb{1, 2, 3}, kWhite, kBlack, kWhite, Rgb{4, 5, 6}, kBlack,
                                    unset, unset, unset, unset}))
      << "rows not delivered are not written";

  // Asked for less than the picture holds: only that much is written.
  std::vector<Rgb> one(2, unset);
  EXPECT_EQ(p.ReadRows(one, 1, 1), 1);
  EXPECT_EQ(one, (std::vector<Rgb>{Rgb{1, 2, 3}, unset}));
}

// Works on a picture without any size. The last request replaces the one before: joined together,
// the two would have a left edge of 1, not 5.
TEST(MemoryPicture, CountsRepaintRequestsAndBeeps) {
  MemoryPicture p;
  p.Invalidate(PixelRect{1, 2, 3, 4});
  p.Invalidate(PixelRect{5, 6, 7, 8});
  p.WarningBeep();
  EXPECT_EQ(p.InvalidateCount(), 2);
  EXPECT_EQ(p.LastInvalidated().left, 5);
  EXPECT_EQ(p.LastInvalidated().bottom, 8);
  EXPECT_EQ(p.BeepCount(), 1);
}

}  // namespace
}  // namespace zorvan
