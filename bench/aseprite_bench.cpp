// The Aseprite conversion's baseline: zlib inflating the file's cels alone.
//
//   zorvan-bench-aseprite write FILE     a 512 x 512 sprite of 200 frames and 4 layers, every cel
//                                        compressed, as Aseprite writes them
//   zorvan-bench-aseprite inflate FILE   reads the file's cels from disk and inflates each one
//                                        (what no conversion can do without), printing seconds

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "readers/aseprite_file.h"
#include "support/aseprite_builder.h"
#include "support/temp_dir.h"

using namespace zorvan;

namespace {

constexpr int kSide = 512;
constexpr int kFrames = 200;
constexpr int kLayers = 4;

// Layer k of frame f: a sprite's worth of shapes moving over flat colour, with soft edges (the
// kind of art Aseprite files hold: runs of one colour, some alpha).
std::vector<uint8_t> Cel(int k, int f) {
  std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
  const int cx = (f * (k + 1) * 3 + k * 97) % kSide;
  const int cy = (f * (k + 2) + k * 53) % kSide;
  const int r = 60 + 20 * k;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = &pixels[(size_t(y) * kSide + x) * 4];
      const int dx = x - cx, dy = y - cy;
      const int d2 = dx * dx + dy * dy;
      if (k == 0) {  // the background: bands of colour
        p[0] = uint8_t(40 + (y / 32) * 9);
        p[1] = uint8_t(60 + ((x + f) / 64) * 17);
        p[2] = 120;
        p[3] = 255;
      } else if (d2 < r * r) {
        p[0] = uint8_t(80 * k + (x & 8 ? 20 : 0));
        p[1] = uint8_t(200 - 40 * k);
        p[2] = uint8_t((dx + dy) & 0x3F);
        p[3] = d2 > (r - 4) * (r - 4) ? 128 : 255;
      }
    }
  }
  return pixels;
}

int Write(const std::string& path) {
  testing::AseSprite s(kSide, kSide);
  for (int k = 0; k < kLayers; ++k) s.layers.push_back({"layer " + std::to_string(k)});
  s.layers[2].opacity = 200;
  s.layers[3].blend = 1;  // multiply
  for (int f = 0; f < kFrames; ++f) {
    testing::AseFrameSpec frame(100);
    for (int k = 0; k < kLayers; ++k) {
      // Compressed as it is made: the sprite holds only what the file will.
      testing::AseCelSpec cel = testing::AseCelSpec::Image(uint16_t(k), 0, 0, kSide, kSide, {});
      cel.data = testing::Deflate(Cel(k, f));
      cel.has_data = true;
      frame.cels.push_back(std::move(cel));
    }
    s.frames.push_back(std::move(frame));
  }
  testing::WriteFileBytes(path, testing::BuildAseprite(s));
  return 0;
}

int Inflate(const std::string& path) {
  const auto started = std::chrono::steady_clock::now();
  AsepriteFile file;
  if (!file.Open(OpenAseFile(path)).ok()) return 1;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return 1;
  std::vector<uint8_t> packed, pixels;
  uint64_t total = 0;
  for (const AseFrame& frame : file.Frames()) {
    for (const AseCel& cel : frame.cels) {
      if (cel.type != 2) continue;
      packed.resize(cel.data_size);
      pixels.resize(size_t(cel.width) * cel.height * 4);
      std::fseek(in, long(cel.data_offset), SEEK_SET);
      if (std::fread(packed.data(), 1, packed.size(), in) != packed.size()) return 1;
      uLongf size = pixels.size();
      if (uncompress(pixels.data(), &size, packed.data(), packed.size()) != Z_OK) return 1;
      total += size;
    }
  }
  std::fclose(in);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%.4f %llu\n", seconds, static_cast<unsigned long long>(total));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return Write(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "inflate") == 0) return Inflate(argv[2]);
  std::fprintf(stderr, "usage: %s write|inflate FILE\n", argv[0]);
  return 2;
}
