// Writes the small animations bundled in samples/: zorvan-make-samples FOLDER
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/flic_builder.h"

using zorvan::testing::FlicBuilder;
using zorvan::testing::Rgb;

namespace {

std::vector<Rgb> Palette() {
  std::vector<Rgb> p(256);
  for (int i = 0; i < 256; ++i)
    p[i] = {static_cast<uint8_t>((i & 3) * 85), static_cast<uint8_t>(((i >> 2) & 3) * 85),
            static_cast<uint8_t>(((i >> 4) & 3) * 85)};
  return p;
}

// A ball bouncing over a striped floor, every frame a delta of the one before.
std::vector<uint8_t> BallFrame(int w, int h, int k) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = y > h * 3 / 4 ? (((x + k) / 4) % 2 ? 42 : 21) : 16;
  const double t = k / 24.0;
  const int cx = static_cast<int>(8 + (w - 16) * t);
  const int cy = static_cast<int>(h * 3 / 4 - 6 - std::fabs(std::sin(t * 3.14159 * 3)) * h / 2);
  for (int y = -6; y <= 6; ++y)
    for (int x = -6; x <= 6; ++x)
      if (x * x + y * y <= 36 && cy + y >= 0 && cy + y < h && cx + x >= 0 && cx + x < w)
        px[(cy + y) * w + cx + x] = x + y < -3 ? 63 : 3;
  return px;
}

void WriteBounce(const std::string& path, bool fli) {
  const int w = 96, h = 60, frames = 24;
  FlicBuilder b(w, h);
  if (fli) b.Fli();
  std::vector<uint8_t> prev = BallFrame(w, h, 0);
  b.Frame().Color256({{0, Palette()}}).ByteRun(prev);
  for (int k = 1; k <= frames; ++k) {
    std::vector<uint8_t> next = BallFrame(w, h, k % frames);
    auto& f = k == frames ? b.RingFrame() : b.Frame();
    if (fli)
      f.DeltaFli(prev, next);
    else
      f.DeltaFlc(prev, next);
    prev = next;
  }
  b.WriteTo(path);
}

// Colour cycling: the picture never changes, only the palette does.
void WriteCycle(const std::string& path) {
  const int w = 64, h = 40, frames = 16;
  FlicBuilder b(w, h);
  std::vector<uint8_t> px(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = static_cast<uint8_t>((x + y) / 8 % 8);
  for (int k = 0; k <= frames; ++k) {
    std::vector<Rgb> p(8);
    for (int i = 0; i < 8; ++i) p[i] = Palette()[((i + k) % 8) * 9 % 64];
    auto& f = k == frames ? b.RingFrame() : b.Frame();
    f.Color256({{0, p}});
    if (k == 0) f.ByteRun(px);
  }
  b.WriteTo(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvan-make-samples FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  WriteBounce(dir + "/bounce.flc", false);
  WriteBounce(dir + "/bounce.fli", true);
  WriteCycle(dir + "/cycle.flc");
  return 0;
}
