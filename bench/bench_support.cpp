/*
 * Produces the deterministic animations that the benchmarks feed to the decoders and the
 * converter. A picture is computed from its time alone, as palette indices, and is then handed to
 * a builder that codes it as a key frame, a run of changes and a closing ring frame. The renderers
 * return a reference to one internal buffer that the next call overwrites, so the encoders copy a
 * picture whenever they need it for a delta or for the ring frame.
 */
#include "bench_support.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "support/img_builder.h"

namespace zorvan::bench {

namespace {

constexpr unsigned kBalls = 12;
// Used both for choosing the hues and for deciding when SyntheticFlic writes a palette chunk; the
// two have to agree, or the stored colours would lag behind the scene's.
constexpr unsigned kPaletteTurn = 100;

// A fixed mixing of two numbers in wrapping unsigned arithmetic, so the scene is the same on every
// run.
uint32_t Hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return h ^ (h >> 13);
}

// A position that runs back and forth over [0, span].
int64_t Bounce(int64_t start, int64_t speed, unsigned t, int64_t span) {
  // The picture may be no larger than the ball, and the modulo below needs a positive span.
  if (span <= 0) return 0;
  // Folds the path onto a period of 2 * span, the second half running backwards. With span 10,
  // start 8, speed 3 and t 2, p is 14 and the result 6.
  int64_t p = (start + speed * int64_t{t}) % (2 * span);
  if (p < 0) p += 2 * span;
  return p > span ? 2 * span - p : p;
}

}  // namespace

Scene::Scene(uint16_t width, uint16_t height)
    : width_(width), height_(height), background_(size_t{width} * height) {
  const unsigned sky = height * 2u / 3u;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      uint8_t index;
      if (y < sky) {
        // Sky indices stay in 0..127: the column adds at most 47 and the row at most 79.
        index = static_cast<uint8_t>(std::min(127u, x * 48u / width + y * 80u / std::max(sky, 1u)));
      } else {
        // One index from 128..191 for each block 32 pixels wide and 2 rows high.
        index = static_cast<uint8_t>(128 + Hash(x / 32, y / 2) % 64);
      }
      background_[size_t{y} * width + x] = index;
    }
  }
}

// Starts again from the background each time, so the result depends on t alone and times can be
// asked for in any order.
const std::vector<uint8_t>& Scene::Render(unsigned t) {
  picture_ = background_;
  for (unsigned b = 0; b < kBalls; ++b) {
    // Radii vary from ball to ball: at height 480, ball 1 gets 15 + 53 % 30 = 38. The max keeps
    // the modulus above zero for pictures under 16 rows, where r is 0 and the loops below do
    // nothing.
    const int64_t r = height_ / 32 + (b * height_ / 9) % std::max(height_ / 16, 1);
    // The centre moves within r..width - r, which keeps the ball inside a picture that is wide
    // enough for it.
    const int64_t cx = r + Bounce(Hash(b, 1) % width_, 3 + b % 5, t, width_ - 2 * r);
    const int64_t cy = r + Bounce(Hash(b, 2) % height_, 2 + b % 3, t, height_ - 2 * r);
    const int64_t hx = cx - r / 3, hy = cy - r / 3;  // the highlight
    for (int64_t y = std::max<int64_t>(cy - r, 0); y < std::min<int64_t>(cy + r, height_); ++y) {
      for (int64_t x = std::max<int64_t>(cx - r, 0); x < std::min<int64_t>(cx + r, width_); ++x) {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) >= r * r) continue;
        const int64_t d = (x - hx) * (x - hx) + (y - hy) * (y - hy);
        // Brightness falls with the squared distance from the highlight: 15 at the highlight
        // itself, 8 at distance r, and clamped to 0 at the far rim, where the formula can go below
        // zero.
        const int64_t shade = std::clamp<int64_t>(15 - 15 * d / (2 * r * r), 0, 15);
        // Each ball uses one of four blocks of 16 shades from index 192 up; later balls paint over
        // earlier ones.
        picture_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)] =
            static_cast<uint8_t>(192 + 16 * (b % 4) + shade);
      }
    }
  }
  return picture_;
}

// The index ranges match what the pictures use: 0..127 sky, 128..191 ground, 192..255 balls. Only
// the last range depends on t.
std::vector<testing::Rgb> Scene::Palette(unsigned t) const {
  static constexpr testing::Rgb kHues[4] = {
      {250, 60, 40}, {60, 220, 70}, {70, 90, 250}, {240, 220, 60}};
  std::vector<testing::Rgb> p(256);
  for (unsigned i = 0; i < 128; ++i) {
    p[i] = {static_cast<uint8_t>(40 + i / 2), static_cast<uint8_t>(80 + i),
            static_cast<uint8_t>(150 + i * 105 / 127)};
  }
  for (unsigned j = 0; j < 64; ++j) {
    p[128 + j] = {static_cast<uint8_t>(60 + j * 37 % 140), static_cast<uint8_t>(50 + j * 53 % 150),
                  static_cast<uint8_t>(20 + j * 11 % 60)};
  }
  // The hues move on one block per turn, so at t = 100 block 0 takes the second hue, and after
  // four turns the first palette is back.
  const unsigned turn = t / kPaletteTurn;
  for (unsigned k = 0; k < 4; ++k) {
    const testing::Rgb hue = kHues[(k + turn) % 4];
    for (unsigned s = 0; s < 16; ++s) {
      // Shades run from 4/19 of the hue up to the full hue at s = 15; a channel of 250 starts at
      // 52.
      p[192 + 16 * k + s] = {static_cast<uint8_t>(hue.r * (s + 4) / 19),
                             static_cast<uint8_t>(hue.g * (s + 4) / 19),
                             static_cast<uint8_t>(hue.b * (s + 4) / 19)};
    }
  }
  return p;
}

std::vector<uint8_t> SyntheticFlic(uint16_t width, uint16_t height, uint16_t frames) {
  if (frames == 0) throw std::invalid_argument("a synthetic FLIC needs at least one frame");
  Scene scene(width, height);
  testing::FlicBuilder flic(width, height);
  // A copy, because the ring frame at the end still needs the first picture after the scene's
  // buffer has been overwritten.
  const std::vector<uint8_t> first = scene.Render(0);
  flic.Frame().Color256({{0, scene.Palette(0)}}).ByteRun(first);
  std::vector<uint8_t> before = first;
  for (unsigned t = 1; t < frames; ++t) {
    auto& frame = flic.Frame();
    if (t % kPaletteTurn == 0) {
      const auto palette = scene.Palette(t);
      // A turn changes nothing below 192, so the chunk carries only the last 64 entries.
      frame.Color256({{192, {palette.begin() + 192, palette.end()}}});
    }
    const std::vector<uint8_t>& after = scene.Render(t);
    frame.DeltaFlc(before, after);
    before = after;
  }
  auto& ring = flic.RingFrame();
  // With more than 100 frames the palette has turned at least once and must be restored for the
  // first picture; with exactly 100 the last t is 99 and it has not.
  if (frames > kPaletteTurn) ring.Color256({{0, scene.Palette(0)}});
  ring.DeltaFlc(before, first);
  return flic.Build();
}

namespace {

// A plasma whose every pixel changes from one frame to the next: sums of waves over a palette
// of 256 smooth hues, with a fine ripple that leaves few runs for BYTE_RUN to find.
class Plasma {
 public:
  // The sine is tabulated once, so that rendering a pixel costs three lookups instead of three
  // sines.
  Plasma(uint16_t width, uint16_t height) : width_(width), height_(height) {
    for (unsigned i = 0; i < 256; ++i) wave_[i] = Wave(i);
  }

  const std::vector<uint8_t>& Render(unsigned t) {
    picture_.resize(size_t{width_} * height_);
    for (unsigned y = 0; y < height_; ++y) {
      for (unsigned x = 0; x < width_; ++x) {
        // The table holds whole periods, so the & 255 wraps without a seam. The 5 * t term shifts
        // all the indices with time, and the cast to a byte lets them run round the palette.
        const unsigned v = wave_[(x + 2 * t) & 255] + wave_[(y * 2 + t) & 255] +
                           wave_[(x + y + 3 * t) & 255] + ((x * 7 + y * 13) % 5) + 5 * t;
        picture_[size_t{y} * width_ + x] = static_cast<uint8_t>(v);
      }
    }
    return picture_;
  }

  static std::vector<testing::Rgb> Palette() {
    std::vector<testing::Rgb> p(256);
    for (unsigned i = 0; i < 256; ++i) {
      // The three channels follow the same wave about a third of a turn apart, which makes the
      // hues run in a closed circle from entry 255 back to 0.
      p[i] = {Channel(i, 0.0), Channel(i, 2.1), Channel(i, 4.2)};
    }
    return p;
  }

 private:
  // Three periods over 256 entries with values 0..84, so three waves together reach at most 252.
  static uint8_t Wave(unsigned i) {
    return static_cast<uint8_t>(42.0 + 42.0 * std::sin(i * 6.283185307 / 256.0 * 3.0));
  }
  static uint8_t Channel(unsigned i, double phase) {
    return static_cast<uint8_t>(127.5 + 127.5 * std::sin(i * 6.283185307 / 256.0 + phase));
  }

  uint16_t width_, height_;
  uint8_t wave_[256];
  std::vector<uint8_t> picture_;
};

}  // namespace

std::vector<uint8_t> EncodedFlic(Animation animation, uint16_t width, uint16_t height,
                                 uint16_t frames) {
  if (frames == 0) throw std::invalid_argument("an animation needs at least one frame");
  testing::FlicBuilder flic(width, height);
  if (animation == Animation::Plasma) {
    Plasma plasma(width, height);
    flic.Frame().Color256({{0, Plasma::Palette()}}).ByteRun(plasma.Render(0));
    for (unsigned t = 1; t < frames; ++t) flic.Frame().ByteRun(plasma.Render(t));
    flic.RingFrame().ByteRun(plasma.Render(0));
    return flic.Build();
  }
  Scene scene(width, height);
  const std::vector<uint8_t> first = scene.Render(0);
  flic.Frame().Color256({{0, scene.Palette(0)}}).ByteRun(first);
  std::vector<uint8_t> before = first;
  for (unsigned t = 1; t < frames; ++t) {
    const std::vector<uint8_t>& after = scene.Render(t);
    flic.Frame().DeltaFlc(before, after);
    before = after;
  }
  flic.RingFrame().DeltaFlc(before, first);
  return flic.Build();
}

std::vector<uint8_t> SceneImg(uint16_t frames) {
  Scene scene(64, 40);
  testing::ImgBuilder img;
  for (unsigned t = 0; t < frames; ++t) {
    std::vector<uint8_t> colours = scene.Render(t);
    // Folds the indices into the 64 colour numbers: 200 becomes 8.
    for (uint8_t& c : colours) c &= 63;
    img.Record().Block(1, 0, testing::ImgEncode(colours));
  }
  return img.Trailer("SCENE", frames).Bytes();
}

std::vector<uint8_t> SceneFrameRecord(uint16_t width, uint16_t height, unsigned t, uint16_t type) {
  Scene scene(width, height);
  testing::FlicBuilder flic(width, height);
  auto& frame = flic.Frame();
  // Copied before the second Render overwrites the buffer. At t = 0 there is no earlier picture
  // and it stays empty.
  const std::vector<uint8_t> before = t > 0 ? scene.Render(t - 1) : std::vector<uint8_t>{};
  const std::vector<uint8_t>& after = scene.Render(t);
  switch (type) {
    case 4:
      frame.Color256({{0, scene.Palette(t)}});
      break;
    case 7:
      frame.DeltaFlc(before, after);
      break;
    case 12:
      frame.DeltaFli(before, after);
      break;
    case 13:
      frame.Black();
      break;
    case 15:
      frame.ByteRun(after);
      break;
    case 16:
      frame.FliCopy(after);
      break;
    default:
      throw std::invalid_argument("no scene coding for this chunk type");
  }
  return frame.Bytes();
}

}  // namespace zorvan::bench
