#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "readers/colour_key.h"
#include "readers/frame_source.h"

namespace zorvan {

// How a sprite sheet (one picture holding a grid of frames) is cut: cells of cell_width x
// cell_height pixels, margin pixels around the grid and spacing pixels between its cells, read
// left to right, top to bottom. A cell size of 0 is no sheet.
struct SheetGrid {
  int32_t cell_width = 0;
  int32_t cell_height = 0;
  int32_t frames = 0;  // the first this many cells; 0: every cell
  int32_t margin = 0;
  int32_t spacing = 0;
  bool IsSet() const { return cell_width > 0 && cell_height > 0; }
  friend bool operator==(const SheetGrid&, const SheetGrid&) = default;
};

struct SheetCells {
  int32_t columns = 0;
  int32_t rows = 0;
};

// The grid's columns and rows in a picture of width x height, or why it cannot be cut so: the
// cells, margin and spacing must fill it exactly, and the sizes are named.
Result<SheetCells> CutSheet(const SheetGrid& grid, int32_t width, int32_t height);

// The cells of a sheet as an animation, one frame a cell, from its straight red-green-blue-alpha
// pixels (width x height x 4, rows from the top), composed through the key. Trailing cells that
// are wholly transparent are dropped; name is the picture's, for the refusals (a grid that does
// not fit, more frames asked for than there are cells, no cell left).
Result<std::unique_ptr<FrameSource>> OpenSheet(std::vector<uint8_t> rgba, int32_t width,
                                               int32_t height, const SheetGrid& grid,
                                               const ColourKey& key, const std::string& name);

}  // namespace zorvan
