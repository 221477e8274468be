#include <cstdint>
#include <vector>

#include "readers/aseprite_file.h"

// Reads the bytes as an Aseprite file and composes every frame of a canvas small enough to
// compose quickly; a tag's order is built when it is short.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zorvan::AsepriteFile file;
  if (!file.Open(zorvan::AseBytesInMemory({data, size}), uint64_t{16} << 20).ok()) return 0;
  for (const zorvan::AseTag& tag : file.Tags()) {
    if (zorvan::TagFrameCount(tag) > 4096) continue;
    for (int32_t f : zorvan::TagFrameOrder(tag))
      if (f < 0 || f >= file.FrameCount()) __builtin_trap();
  }
  const uint64_t pixels = uint64_t(file.Width()) * uint64_t(file.Height());
  if (pixels > (1u << 16)) return 0;
  std::vector<uint8_t> rgba(pixels * 4);  // exactly the canvas, so a write past it is caught
  for (int32_t f = 0; f < file.FrameCount() && f < 64; ++f) (void)file.ComposeFrame(f, rgba);
  return 0;
}
