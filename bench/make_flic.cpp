// Writes the synthetic animation of the benchmarks as an FLC file:
//   zorvan-bench-flic WIDTH HEIGHT FRAMES FILE
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench_support.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: zorvan-bench-flic WIDTH HEIGHT FRAMES FILE\n");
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
    zorvan::testing::WriteFileBytes(
        argv[4],
        zorvan::bench::SyntheticFlic(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                     static_cast<uint16_t>(frames)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zorvan-bench-flic: %s\n", e.what());
    return 1;
  }
  return 0;
}
