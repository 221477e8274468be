/*
 * Checks how RGB pixels are reduced to the 64 palette colours, from the rule for one pixel up to a
 * writer's whole frame. Worked examples fix ReducePixelReference, which then serves as the
 * yardstick for the kernels that AvailableReduceKernels lists. The kernels' table lookup is held
 * against plain indexing in the same way. Random input comes from fixed seeds, so a failure
 * repeats on the next run. The last test changes the conversion settings between calls of one
 * writer and expects each frame to follow them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "conversion/settings_for_writer.h"
#include "kdx/colour_reduction.h"
#include "kdx_test_util.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::Bytes;

// Names a kernel in failure messages. The switch has no default, so a compiler can warn when a
// kernel is added to the enum without a name here.
const char* Name(ReduceKernel k) {
  switch (k) {
    case ReduceKernel::Portable:
      return "portable";
    case ReduceKernel::Sse2:
      return "sse2";
    case ReduceKernel::Ssse3:
      return "ssse3";
    case ReduceKernel::Avx2:
      return "avx2";
    case ReduceKernel::Avx512Vbmi:
      return "avx512vbmi";
  }
  return "?";
}

// Each channel has its offset added, is held within 0 to 255 and keeps its top two bits as a level
// from 0 to 3; the colour is red + 4 * green + 16 * blue. So 255, 128, 64 gives levels 3, 2, 1 and
// colour 3 + 8 + 16 = 27. With -192 on red, 63 is left, which is level 0, and the colour is 24.
TEST(ColourReduction, PixelRuleExamples) {
  struct Case {
    uint8_t r, g, b;
    ColourOffsets offsets;
    KdxColour colour;
  };
  const Case cases[] = {
      {255, 128, 64, {}, 27},
      {255, 128, 64, {-192, 0, 0}, 24},
      {0, 0, 63, {}, 0},
      {0, 0, 63, {0, 0, 1}, 16},   // blue 63 + 1 reaches level 1
      {60, 0, 0, {}, 0},           // the top bits, not the nearest palette colour
      {0, 0, 0, {-1, -1, -1}, 0},  // held at 0
      {0, 0, 0, {255, 0, 0}, 3},
      {1, 1, 1, {255, 255, 255}, 63},
      {255, 255, 255, {-255, -255, -255}, 0},
      {255, 255, 255, {-64, -128, -192}, 2 + 4 * 1 + 16 * 0},
      {191, 127, 63, {1, 1, 1}, 3 + 4 * 2 + 16 * 1},
      {10, 200, 100, {1000, -1000, 0}, 3 + 0 + 16 * 1},  // beyond +-255 saturates the same
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReducePixelReference(c.r, c.g, c.b, c.offsets), c.colour)
        << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// Runs a kernel on a buffer that ends exactly with the last pixel, so that a read past the
// frame shows under the address sanitizer.
Bytes Reduce(ReduceKernel kernel, const Bytes& rgb, const ColourOffsets& offsets) {
  const size_t pixels = rgb.size() / 3;
  auto in = std::make_unique<uint8_t[]>(rgb.size());
  std::copy(rgb.begin(), rgb.end(), in.get());
  auto out = std::make_unique<uint8_t[]>(pixels + 1);
  // Colours end at 63, so 0xEE cannot be a result, and a kernel that writes one byte too many is
  // sure to change it.
  out[pixels] = 0xEE;
  ReduceRgbWith(kernel, in.get(), pixels, out.get(), offsets);
  EXPECT_EQ(out[pixels], 0xEE) << "wrote past the frame";
  return Bytes(out.get(), out.get() + pixels);
}

// The condition is written as i + 2 < size so that nothing is subtracted from an unsigned size,
// which would wrap for an empty buffer.
Bytes ReduceReference(const Bytes& rgb, const ColourOffsets& offsets) {
  Bytes out;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    out.push_back(ReducePixelReference(rgb[i], rgb[i + 1], rgb[i + 2], offsets));
  }
  return out;
}

TEST(ColourReduction, EveryKernelMatchesThePixelRule) {
  std::mt19937 rng(99);
  const int32_t limits[] = {-255, -1, 0, 1, 255};
  std::vector<ColourOffsets> offsets;
  // Five limits for each of three channels make 125 combinations: the ends of the range, no
  // offset, and one step to either side of it.
  for (int32_t r : limits)
    for (int32_t g : limits)
      for (int32_t b : limits) offsets.push_back({r, g, b});
  // The remainder of 511 is 0 to 510, so these offsets cover -255 to 255.
  for (int i = 0; i < 20; ++i) {
    offsets.push_back(
        {int32_t(rng() % 511) - 255, int32_t(rng() % 511) - 255, int32_t(rng() % 511) - 255});
  }
  // Every channel value in every place of a group, then random frames of many lengths: the
  // lengths 1..40 leave every possible partial group behind the full ones.
  Bytes all_values;
  for (int v = 0; v < 256 * 3; ++v) all_values.push_back(static_cast<uint8_t>(v / 3 + v));
  std::vector<Bytes> frames = {all_values};
  for (size_t pixels = 1; pixels <= 40; ++pixels) {
    Bytes f(pixels * 3);
    for (uint8_t& b : f) b = static_cast<uint8_t>(rng());
    frames.push_back(f);
  }
  // 1031 is prime, so whatever number of pixels a kernel takes at a time, some are left over after
  // a long run of full groups.
  Bytes big(1031 * 3);
  for (uint8_t& b : big) b = static_cast<uint8_t>(rng());
  frames.push_back(big);

  // With no kernels the loops below would check nothing and the test would pass.
  ASSERT_FALSE(AvailableReduceKernels().empty());
  for (ReduceKernel kernel : AvailableReduceKernels()) {
    for (const ColourOffsets& o : offsets) {
      for (const Bytes& f : frames) {
        ASSERT_EQ(Reduce(kernel, f, o), ReduceReference(f, o))
            << Name(kernel) << " offsets " << o.red << "," << o.green << "," << o.blue << " pixels "
            << f.size() / 3;
      }
    }
  }
}

// Every index in every lane, then every length up to three vectors and more, each starting at
// an odd place; the buffers end with the last index, so a read past it shows under the sanitizer.
TEST(ColourReduction, EveryKernelLooksUpTheTableAsThePlainLookupDoes) {
  std::mt19937 rng(7);
  ColourTable table;
  // Entries stay below 64, like real colours, which keeps the 0xEE guard byte distinct from them.
  for (uint8_t& entry : table) entry = static_cast<uint8_t>(rng() % 64);
  std::vector<Bytes> runs;
  Bytes all(512 + 1);
  // 7 is odd, so i * 7 passes through all 256 byte values in the first 256 places; i / 256 shifts
  // the second round by one, so each index turns up in another place.
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7 + i / 256);
  runs.push_back(all);
  for (size_t n = 0; n <= 100; ++n) {
    Bytes run(n);
    for (uint8_t& b : run) b = static_cast<uint8_t>(rng());
    runs.push_back(run);
  }
  for (ReduceKernel kernel : AvailableReduceKernels()) {
    for (const Bytes& run : runs) {
      for (size_t start : {size_t{0}, size_t{1}, size_t{3}}) {
        // Keeps the unsigned subtraction below from wrapping. A start equal to the length is let
        // through and tests a run of no indices, which must leave the guard byte alone.
        if (start > run.size()) continue;
        const size_t n = run.size() - start;
        auto in = std::make_unique<uint8_t[]>(run.size());
        std::copy(run.begin(), run.end(), in.get());
        auto out = std::make_unique<uint8_t[]>(n + 1);
        out[n] = 0xEE;
        LookUpColoursWith(kernel, table, in.get() + start, n, out.get());
        Bytes expected;
        for (size_t i = start; i < run.size(); ++i) expected.push_back(table[run[i]]);
        ASSERT_EQ(Bytes(out.get(), out.get() + n), expected)
            << Name(kernel) << " length " << n << " from " << start;
        EXPECT_EQ(out[n], 0xEE) << "wrote past the run";
      }
    }
  }
}

// The same writer is used throughout, so a setting read once and kept would show. The pixels sit
// at the edges of the levels: 63 + 1 reaches level 1 and gives 1 + 4 + 16 = 21, while 190 + 1
// stays in level 2 and gives 42.
TEST(ColourReduction, ReduceFrameFollowsTheSettingsAtEachCall) {
  testing::TempDir dir;
  ConversionSettings settings;
  SettingsForWriter writer_settings{settings};
  TKDXSaver writer(writer_settings, nullptr, 1, 5, 1);
  const Bytes rgb = {0, 0, 0, 63, 63, 63, 255, 128, 64, 64, 64, 64, 190, 190, 190};
  writer.ReduceFrame(rgb.data());
  // Defaults: offsets on, all +1.
  EXPECT_EQ(Bytes(writer.FrameBuffer().begin(), writer.FrameBuffer().end()),
            (Bytes{0, 21, 27, 21, 42}));
  // Only red changes: 63 and 64 fall to level 0 in red, while green and blue keep their +1, so 21
  // becomes 4 + 16 = 20.
  settings.SetOffsetRed(-1);
  writer.ReduceFrame(rgb.data());
  EXPECT_EQ(Bytes(writer.FrameBuffer().begin(), writer.FrameBuffer().end()),
            (Bytes{0, 20, 27, 20, 42}));
  // Without offsets the plain top bits count: 63 is level 0 and 64 is level 1.
  settings.SetUseColourOffsets(false);
  writer.ReduceFrame(rgb.data());
  EXPECT_EQ(Bytes(writer.FrameBuffer().begin(), writer.FrameBuffer().end()),
            (Bytes{0, 0, 27, 21, 42}));
  settings.SetUseColourOffsets(true);
  // Adding 255 lifts any red value to the top level, and red is the lowest two bits of the colour.
  settings.SetOffsetRed(255);
  writer.ReduceFrame(rgb.data());
  for (uint8_t c : writer.FrameBuffer()) EXPECT_EQ(c & 3, 3);
}

}  // namespace
}  // namespace zorvan
