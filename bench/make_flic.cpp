// Writes an animation of the benchmarks as an FLC file:
//   zorvan-bench-flic [KIND] WIDTH HEIGHT FRAMES FILE
// KIND: turning (the default: the scene, its palette turning every 100 frames, for the memory and
// allocation checks), plasma and scene as a third-party encoder codes them (palette once), or img
// (an IMG animation of the scene at 64 x 40; WIDTH and HEIGHT must be given but are not used).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench_support.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  const std::string kind = argc == 6 ? argv[1] : "turning";
  if (argc == 6) ++argv;
  if ((argc != 5 && argc != 6) ||
      (kind != "turning" && kind != "plasma" && kind != "scene" && kind != "img")) {
    std::fprintf(stderr,
                 "usage: zorvan-bench-flic [turning|plasma|scene|img] WIDTH HEIGHT FRAMES FILE\n");
    return 2;
  }
  const long width = std::strtol(argv[1], nullptr, 10);
  const long height = std::strtol(argv[2], nullptr, 10);
  const long frames = std::strtol(argv[3], nullptr, 10);
  if (width < 1 || width > 65535 || height < 1 || height > 65535 || frames < 1 || frames > 65535) {
    std::fprintf(stderr, "zorvan-bench-flic: sizes and frame count are 1..65535\n");
    return 2;
  }
  try {
    const auto w = static_cast<uint16_t>(width);
    const auto h = static_cast<uint16_t>(height);
    const auto n = static_cast<uint16_t>(frames);
    using zorvan::bench::Animation;
    zorvan::testing::WriteFileBytes(
        argv[4], kind == "img" ? zorvan::bench::SceneImg(n)
                 : kind == "turning"
                     ? zorvan::bench::SyntheticFlic(w, h, n)
                     : zorvan::bench::EncodedFlic(
                           kind == "plasma" ? Animation::Plasma : Animation::Scene, w, h, n));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvan-bench-flic: %s\n", e.what());
    return 1;
  }
  return 0;
}
