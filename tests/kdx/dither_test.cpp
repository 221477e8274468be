// The dither: its mask is blue noise, goes up in dashes and is the one its generator makes, every
// kernel gives the reference's colours, palette colours pass unchanged, and a flat colour keeps
// its brightness in linear light.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>

#include "kdx/colour_reduction.h"
#include "kdx/dither_mask.h"
#include "support/blue_noise.h"

namespace zorvan {
namespace {

TEST(DitherMask, IsWhatTheGeneratorMakesAndRanksEveryPlaceOnce) {
  const std::vector<uint16_t> made = MakeDitherMask();
  ASSERT_EQ(made.size(), kDitherMaskCells);
  EXPECT_TRUE(std::equal(made.begin(), made.end(), kDitherMask.begin()));
  std::vector<bool> seen(kDitherMaskCells);
  for (uint16_t rank : kDitherMask) {
    ASSERT_LT(rank, kDitherMaskCells);
    EXPECT_FALSE(seen[rank]) << rank;
    seen[rank] = true;
  }
}

// The power spectrum of the pattern that picks the positions of the lowest `count` ranks,
// averaged in rings of radial frequency (cycles per pixel, 0.5 at most), relative to white
// noise's of the same density. Blue noise has next to none at low frequencies and most of its
// energy at high ones. The mask's dots are dashes of two places, and dashes laid at random would
// have about twice white noise's power at low frequencies.
struct Rings {
  double low, high;  // below 0.1 and above 0.3 cycles a pixel
};

Rings Spectrum(size_t count) {
  constexpr size_t n = kDitherMaskSide;
  const double density = double(count) / kDitherMaskCells;
  using Complex = std::complex<double>;
  std::vector<Complex> f(kDitherMaskCells);
  for (size_t i = 0; i < kDitherMaskCells; ++i) f[i] = (kDitherMask[i] < count) - density;
  // Two passes of a plain discrete Fourier transform, rows then columns.
  std::vector<Complex> turn(n);
  for (size_t k = 0; k < n; ++k) turn[k] = std::polar(1.0, -2 * M_PI * double(k) / n);
  for (size_t pass = 0; pass < 2; ++pass) {
    std::vector<Complex> g(kDitherMaskCells);
    for (size_t a = 0; a < n; ++a) {
      for (size_t u = 0; u < n; ++u) {
        Complex sum = 0;
        for (size_t b = 0; b < n; ++b) sum += f[a * n + b] * turn[u * b % n];
        g[u * n + a] = sum;  // transposed, so the second pass runs along the columns
      }
    }
    f = g;
  }
  double low = 0, high = 0;
  size_t low_n = 0, high_n = 0;
  for (size_t v = 0; v < n; ++v) {
    for (size_t u = 0; u < n; ++u) {
      const double fu = (u <= n / 2 ? double(u) : double(u) - n) / n;
      const double fv = (v <= n / 2 ? double(v) : double(v) - n) / n;
      const double r = std::hypot(fu, fv);
      const double power = std::norm(f[v * n + u]) / kDitherMaskCells;
      if (r > 0 && r < 0.1) low += power, ++low_n;
      if (r > 0.3) high += power, ++high_n;
    }
  }
  const double white = density * (1 - density);
  return {low / low_n / white, high / high_n / white};
}

TEST(DitherMask, IsBlueNoiseAtEveryDensity) {
  for (size_t count : {256u, 1024u, 2048u, 3072u, 3840u}) {
    const Rings rings = Spectrum(count);
    SCOPED_TRACE(count);
    EXPECT_LT(rings.low, 0.35);  // white noise: 1, dashes at random: about 2
    EXPECT_GT(rings.high, 0.7);  // the energy lies in the fine detail
  }
}

// What keeps dithered libraries small: along a row the places go up a dash at a time (32 dashes
// a row) or, at the lowest and highest ranks, a lone place of a dash at a time, so at any
// fraction the mask changes colour no more often than its dashes allow; and half-way up every
// even row is set and no odd one.
TEST(DitherMask, GoesUpInDashesAlongARowAndInAlternateRowsAtHalf) {
  for (size_t count = 1; count < kDitherMaskCells; ++count) {
    size_t changes = 0;
    for (size_t y = 0; y < kDitherMaskSide; ++y) {
      for (size_t x = 0; x < kDitherMaskSide; ++x) {
        const size_t at = y * kDitherMaskSide + x;
        const size_t right = y * kDitherMaskSide + (x + 1) % kDitherMaskSide;
        changes += (kDitherMask[at] < count) != (kDitherMask[right] < count);
      }
    }
    SCOPED_TRACE(count);
    ASSERT_LE(changes, kDitherMaskSide * 32 + 2);
  }
  for (size_t i = 0; i < kDitherMaskCells; ++i) {
    ASSERT_EQ(kDitherMask[i] < kDitherMaskCells / 2, i / kDitherMaskSide % 2 == 0) << i;
  }
}

const ColourOffsets kOffsetCases[] = {{0, 0, 0}, {1, 1, 1}, {-40, 70, 255}, {-255, 3, -1}};

TEST(Dither, EveryKernelMatchesTheReference) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int32_t strength : {1, 37, 100}) {
    const DitherThresholds dither(strength);
    for (const ColourOffsets& offsets : kOffsetCases) {
      for (ReduceKernel kernel : AvailableReduceKernels()) {
        // Runs that start anywhere in a mask row, cross its end, and end with the buffer.
        for (size_t x : {0u, 5u, 31u, 63u, 64u, 200u}) {
          const size_t y = static_cast<size_t>(byte(rng)), pixels = 1 + byte(rng) % 160;
          auto rgb = std::make_unique<uint8_t[]>(3 * pixels);
          for (size_t i = 0; i < 3 * pixels; ++i) {
            rgb[i] = static_cast<uint8_t>(i % 5 == 0 ? byte(rng) / 85 * 85 : byte(rng));
          }
          std::vector<uint8_t> out(pixels + 1, 0xEE);
          DitherRgbWith(kernel, dither, rgb.get(), pixels, out.data(), offsets, x, y);
          ASSERT_EQ(out[pixels], 0xEE) << "wrote past the run";
          for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* p = &rgb[3 * i];
            ASSERT_EQ(out[i], DitherPixelReference(p[0], p[1], p[2], offsets, strength, x + i, y))
                << "kernel " << int(kernel) << ", strength " << strength << ", pixel " << i;
          }
        }
      }
    }
  }
}

TEST(Dither, PaletteColoursPassUnchangedWhateverTheOffsetsAndStrength) {
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < kDitherMaskCells; ++i) {
    const Rgb c = KdxPalette[i * 7 % 64];
    rgb.insert(rgb.end(), {c.r, c.g, c.b});
  }
  std::vector<uint8_t> out(kDitherMaskSide);
  for (int32_t strength : {1, 50, 100}) {
    const DitherThresholds dither(strength);
    for (const ColourOffsets& offsets : kOffsetCases) {
      for (size_t y = 0; y < kDitherMaskSide; ++y) {
        DitherRgb(dither, rgb.data() + 3 * y * kDitherMaskSide, kDitherMaskSide, out.data(),
                  offsets, 0, y);
        for (size_t x = 0; x < kDitherMaskSide; ++x) {
          ASSERT_EQ(out[x], (y * kDitherMaskSide + x) * 7 % 64) << x << "," << y;
        }
      }
    }
  }
}

// Over one whole mask, a flat channel value takes the upper level at the share of the places that
// keeps its brightness in linear light; a weaker dither rounds towards the nearer level. Within
// four steps of a level, the value takes that level everywhere.
TEST(Dither, AFlatColourKeepsItsBrightnessInLinearLight) {
  const auto linear = [](double v) {
    v /= 255;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const DitherThresholds full(100), weak(10);
  for (unsigned v = 1; v < 255; ++v) {
    if (v % 85 == 0) continue;
    const unsigned lower = v / 85 * 85;
    const double fraction = (linear(v) - linear(lower)) / (linear(lower + 85) - linear(lower));
    size_t up_full = 0, up_weak = 0;
    for (size_t i = 0; i < kDitherMaskCells; ++i) {
      const size_t x = i % kDitherMaskSide, y = i / kDitherMaskSide;
      const uint8_t px[3] = {static_cast<uint8_t>(v), 0, 0};
      uint8_t c;
      DitherRgb(full, px, 1, &c, {}, x, y);
      up_full += c == lower / 85 + 1;
      DitherRgb(weak, px, 1, &c, {}, x + 640, y + 64);  // the mask repeats
      up_weak += c == lower / 85 + 1;
    }
    SCOPED_TRACE(v);
    if (v - lower <= 4 || lower + 85 - v <= 4) {
      const size_t all = v - lower <= 4 ? 0 : kDitherMaskCells;
      EXPECT_EQ(up_full, all);
      EXPECT_EQ(up_weak, all);
      continue;
    }
    EXPECT_NEAR(double(up_full) / kDitherMaskCells, fraction, 1.0 / kDitherMaskCells);
    if (fraction < 0.4) {
      EXPECT_EQ(up_weak, 0u);
    } else if (fraction > 0.6) {
      EXPECT_EQ(up_weak, kDitherMaskCells);
    }
  }
}

}  // namespace
}  // namespace zorvan
