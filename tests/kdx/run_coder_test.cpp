#include <gtest/gtest.h>

#include <random>

#include "kdx/kdx_reader.h"
#include "kdx/run_coder.h"
#include "kdx_test_util.h"
#include "support/reference_codes.h"

namespace zorvan {
namespace {

using testing::Bytes;
using testing::ReferenceCodes;

// The codes of the kernel CodeWindow chooses; every other kernel this machine can run must give
// the same bytes.
Bytes Code(const Bytes& frame, uint32_t sw, uint32_t sh, int32_t x, int32_t y, uint32_t fw,
           uint32_t fh) {
  auto code_with = [&](auto coder) {
    Bytes codes(size_t{fw} * fh + 1, 0xEE);  // one guard byte: codes never outgrow the pixels
    const size_t n = coder(codes.data());
    EXPECT_EQ(codes.back(), 0xEE);
    codes.resize(n);
    return codes;
  };
  const Bytes chosen =
      code_with([&](uint8_t* out) { return CodeWindow(frame.data(), sw, sh, x, y, fw, fh, out); });
  for (CodeKernel kernel : AvailableCodeKernels()) {
    EXPECT_EQ(code_with([&](uint8_t* out) {
                return CodeWindowWith(kernel, frame.data(), sw, sh, x, y, fw, fh, out);
              }),
              chosen)
        << "kernel " << static_cast<int>(kernel);
  }
  return chosen;
}

// The window's pixels as the rule defines them: outside the source they are black.
Bytes WindowPixels(const Bytes& frame, uint32_t sw, uint32_t sh, int32_t x, int32_t y, uint32_t fw,
                   uint32_t fh) {
  Bytes pixels;
  for (uint32_t wy = 0; wy < fh; ++wy) {
    for (uint32_t wx = 0; wx < fw; ++wx) {
      const int64_t col = int64_t{x} - 1 + wx, row = int64_t{y} - 1 + wy;
      pixels.push_back(col >= sw || row >= sh ? 0 : frame[size_t(row) * sw + size_t(col)] & 0x3F);
    }
  }
  return pixels;
}

TEST(CodeWindow, SixByThreeExample) {
  const Bytes frame = {42, 42, 42, 42, 42, 42, 42, 63, 63, 0, 0, 0, 12, 5, 5, 5, 5, 5};
  EXPECT_EQ(Code(frame, 6, 3, 1, 1, 6, 3), (Bytes{0xAA, 0x07, 0x7F, 0xC0, 0x0C, 0x85, 0x05}));
}

TEST(CodeWindow, RunLengthsAndSplits) {
  struct Case {
    uint8_t colour;
    uint32_t pixels;
    Bytes codes;
  };
  const Case cases[] = {
      {7, 1, {0x07}},
      {9, 2, {0x49}},
      {9, 3, {0xC9}},
      {9, 4, {0x89, 0x04}},
      {3, 255, {0x83, 0xFF}},
      {3, 256, {0x83, 0xFF, 0x03}},
      {3, 258, {0x83, 0xFF, 0xC3}},
      {3, 259, {0x83, 0xFF, 0x83, 0x04}},
      {63, 510, {0xBF, 0xFF, 0xBF, 0xFF}},
  };
  for (const Case& c : cases) {
    // Bits 7-6 of the frame buffer are no part of the colour.
    const Bytes frame(c.pixels, static_cast<uint8_t>(c.colour | 0xC0));
    EXPECT_EQ(Code(frame, c.pixels, 1, 1, 1, c.pixels, 1), c.codes) << c.pixels;
  }
}

TEST(CodeWindow, RunsGoOnAcrossRows) {
  const Bytes frame(4 * 3, 9);  // 12 pixels in three rows of four: one run
  EXPECT_EQ(Code(frame, 4, 3, 1, 1, 4, 3), (Bytes{0x89, 12}));
}

TEST(CodeWindow, WindowWhollyOutsideIsBlack) {
  const Bytes frame(10 * 10, 21);
  Bytes expected;
  for (int i = 0; i < 32; ++i) expected.insert(expected.end(), {0x80, 0xFF});
  expected.insert(expected.end(), {0x80, 0x20});
  for (auto [x, y] : {std::pair{11, 1}, {1, 11}, {2147483647, 2147483647}}) {
    const Bytes codes = Code(frame, 10, 10, x, y, 128, 64);
    EXPECT_EQ(codes.size(), 66u);
    EXPECT_EQ(codes, expected);
  }
}

TEST(CodeWindow, WindowOverTheRightEdge) {
  // 4 x 2 source; the window starts at its last column, so each row shows it and two blacks.
  const Bytes frame = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Code(frame, 4, 2, 4, 1, 3, 2), (Bytes{0x04, 0x40, 0x08, 0x40}));
  // The whole source when the window starts at 1, 1 and is the source's size.
  EXPECT_EQ(Code(frame, 4, 2, 1, 1, 4, 2), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(CodeWindow, EmptyWindowHasNoCodes) {
  const Bytes frame(4, 1);
  EXPECT_TRUE(Code(frame, 2, 2, 1, 1, 0, 5).empty());
  EXPECT_TRUE(Code(frame, 2, 2, 1, 1, 5, 0).empty());
}

TEST(CodeWindow, MatchesThePixelRuleOnRandomWindows) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 400; ++round) {
    const uint32_t sw = 1 + rng() % 70, sh = 1 + rng() % 20;
    Bytes frame(size_t{sw} * sh);
    // Few colours and long stretches, so runs cross rows and the 255 limit, and the masked
    // bits vary inside runs.
    const unsigned colours = 1 + rng() % 3;
    uint8_t c = 0;
    for (uint8_t& p : frame) {
      if (rng() % 40 == 0) c = static_cast<uint8_t>(rng() % colours);
      p = static_cast<uint8_t>(c | ((rng() % 4) << 6));
    }
    const int32_t x = 1 + int32_t(rng() % (sw + 3)), y = 1 + int32_t(rng() % (sh + 3));
    const uint32_t fw = rng() % 90, fh = rng() % 25;
    const Bytes pixels = WindowPixels(frame, sw, sh, x, y, fw, fh);
    const Bytes codes = Code(frame, sw, sh, x, y, fw, fh);
    ASSERT_EQ(codes, ReferenceCodes(pixels))
        << sw << "x" << sh << " at " << x << "," << y << " window " << fw << "x" << fh;
    // And the reader brings the window back.
    auto decoded = DecodeKdxCodes(codes, fw, fh);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_EQ(*decoded.value, pixels);
  }
}

}  // namespace
}  // namespace zorvan
