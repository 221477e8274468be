// Writes src/kdx/dither_mask.cpp, the dither's 64 x 64 blue-noise threshold mask, as a table:
//   zorvan-make-dither-mask src/kdx/dither_mask.cpp
// The mask was made once; the kdx tests hold the table to what this writes and to its blue-noise
// spectrum.
#include <cstdio>

#include "support/blue_noise.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.cpp\n", argv[0]);
    return 2;
  }
  const std::vector<uint16_t> mask = zorvan::MakeDitherMask();
  std::FILE* f = std::fopen(argv[1], "w");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f,
               "// Written by zorvan-make-dither-mask (tests/tools/make_dither_mask.cpp); do not "
               "edit.\n#include \"kdx/dither_mask.h\"\n\nnamespace zorvan {\n\n"
               "// clang-format off\nconst std::array<uint16_t, kDitherMaskCells> kDitherMask = "
               "{\n");
  for (size_t i = 0; i < mask.size(); ++i) {
    std::fprintf(f, "%s%4u,%s", i % 16 == 0 ? "    " : " ", mask[i], i % 16 == 15 ? "\n" : "");
  }
  std::fprintf(f, "};\n// clang-format on\n\n}  // namespace zorvan\n");
  return std::fclose(f) == 0 ? 0 : 1;
}
