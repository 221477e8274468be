// Writes the small animations bundled in samples/: zorvan-make-samples FOLDER
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/flic_builder.h"
#include "support/temp_dir.h"
#include "support/wmf_builder.h"

using zorvan::testing::FlicBuilder;
using zorvan::testing::Rgb;
using zorvan::testing::WmfBuilder;

namespace {

// Writes four small files with fixed content: a bouncing ball in two FLIC variants, a
// colour-cycling FLIC and a metafile drawing. Each animation opens with a palette and a whole
// picture, goes on with frames that hold only what changes, and closes with a ring frame that
// leads back to the first. The palette takes two bits of the index for each of red, green and
// blue, so it repeats every 64 entries: 42 is binary 10 10 10, a grey of 170.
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
  // Stripes are 4 pixels wide and move left by one each frame, so the floor repeats every 8 frames
  // and a run of 24 closes without a jump.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = y > h * 3 / 4 ? (((x + k) / 4) % 2 ? 42 : 21) : 16;
  const double t = k / 24.0;
  const int cx = static_cast<int>(8 + (w - 16) * t);
  // With h = 60 the centre rests at 45 - 6 = 39, which puts the ball's lowest row at 45, just
  // above the floor; the sine lifts it by up to 30 rows, three times in the run.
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
    // The last step wraps to k = 0, so the ring frame is the delta from frame 23 back to frame 0.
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
  // The eight colours shift by one each frame, so 16 frames are two full turns and the ring
  // frame's palette equals the first.
  for (int k = 0; k <= frames; ++k) {
    std::vector<Rgb> p(8);
    for (int i = 0; i < 8; ++i) p[i] = Palette()[((i + k) % 8) * 9 % 64];
    auto& f = k == frames ? b.RingFrame() : b.Frame();
    f.Color256({{0, p}});
    if (k == 0) f.ByteRun(px);
  }
  b.WriteTo(path);
}

// A drawing for the preview: a framed panel, a hatched ellipse and a title, sized to fit it.
void WriteDrawing(const std::string& path) {
  std::vector<uint8_t> font = {0xD4, 0xFE, 0, 0,   0, 0, 0, 0, 0xBC, 0x02,  // -300 high, bold
                               0,    0,    0, 204, 0, 0, 0, 0};             // Cyrillic
  for (char c : std::string("DejaVu Sans")) font.push_back(static_cast<uint8_t>(c));
  font.push_back(0);
  const std::string title = "\xC7\xEE\xF0\xE2\xE0\xED";  // "Зорван" in Windows-1251
  // Six title bytes after the two-byte length keep the coordinates on an even offset; a title of
  // odd length would need a padding byte before them.
  std::vector<uint8_t> text = {static_cast<uint8_t>(title.size()), 0};
  text.insert(text.end(), title.begin(), title.end());
  for (int16_t v : {300, 200}) {  // y, x
    text.push_back(static_cast<uint8_t>(v));
    text.push_back(static_cast<uint8_t>(v >> 8));
  }
  // Objects are numbered in the order they are made: pen 0, brush 1, hatched brush 2, font 3. One
  // added in between shifts the numbers given to Select.
  const auto bytes = WmfBuilder::Placeable(0, 0, 2880, 1800, 1700)
                         .WindowOrg(0, 0)
                         .WindowExt(2880, 1800)
                         .Pen(0, 30, 0, 0, 128)
                         .Brush(0, 0, 204, 51)
                         .Select(0)
                         .Select(1)
                         .Rectangle(100, 100, 1300, 1700)
                         .Brush(2, 0, 0, 255, 5)
                         .Select(2)
                         .Record(0x0102, {1})  // transparent background
                         .Record(0x0418, {1700, 2780, 700, 1500})
                         .Record(0x02FB, {}, font)
                         .Select(3)
                         .Record(0x0209, {0x00C0, 0})
                         .Record(0x0521, {}, text)
                         .Bytes();
  zorvan::testing::WriteFileBytes(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvan-make-samples FOLDER\n");
    return 2;
  }
  const std::string dir = argv[1];
  WriteBounce(dir + "/bounce.flc", false);
  WriteBounce(dir + "/bounce-fli.fli", true);
  WriteCycle(dir + "/cycle.flc");
  WriteDrawing(dir + "/drawing.wmf");
  return 0;
}
