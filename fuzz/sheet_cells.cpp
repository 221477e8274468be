#include <cstdint>
#include <vector>

#include "readers/sheet_source.h"

// A sprite sheet cut by any grid: the first ten bytes are the picture's size and the grid (small,
// so that a run measures the cutting and not the picture), the rest its pixels. Every cell the
// sheet gives is read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 10) return 0;
  const int32_t width = data[0] % 64 + 1, height = data[1] % 64 + 1;
  zorvan::SheetGrid grid{data[2] % 70, data[3] % 70, data[4] % 8, data[5] % 40 - 4,
                         data[6] % 40 - 4};
  const zorvan::ColourKey key{static_cast<uint8_t>(data[7] % 64),
                              static_cast<uint8_t>(data[8] | 1)};
  std::vector<uint8_t> rgba(static_cast<size_t>(width * height * 4), 0);
  for (size_t i = 10; i < size && i - 10 < rgba.size(); ++i) rgba[i - 10] = data[i];
  auto sheet = zorvan::OpenSheet(std::move(rgba), width, height, grid, key, "fuzz");
  if (!sheet.ok()) return 0;
  zorvan::FrameSource& source = **sheet.value;
  if (source.Width() != grid.cell_width || source.Height() != grid.cell_height) __builtin_trap();
  std::vector<uint8_t> frame(static_cast<size_t>(source.Width() * source.Height() * 3));
  for (int32_t n = 0; n < source.FrameCount(); ++n)
    if (!source.ReadFrame(frame).ok()) __builtin_trap();
  if (source.ReadFrame(frame).ok()) __builtin_trap();
  return 0;
}
