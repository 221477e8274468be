/*
 * Cuts one picture into a grid of equal cells and hands them out one by one as the frames of an
 * animation. OpenSheet has CutSheet work out the columns and rows, checks the pixel buffer against
 * the picture's size and builds a SheetSource that owns the pixels. Before the caller gets the
 * source, the transparent cells at the end are taken off its count. ReadFrame then composes the
 * next cell through the colour key into 3-byte pixels; the position only moves forward, so a
 * source plays once.
 */
#include "readers/sheet_source.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/translation.h"

namespace zorvan {

namespace {

std::string Sizes(const SheetGrid& grid) {
  char text[160];
  std::snprintf(text, sizeof text, Tr("клетки %d x %d, поле %d, промежуток %d"), grid.cell_width,
                grid.cell_height, grid.margin, grid.spacing);
  return text;
}

// Cells that fit along a side of length, or -1 when they do not fill it exactly.
int64_t CellsAlong(int64_t length, int64_t cell, int64_t margin, int64_t spacing) {
  // n cells take n * cell + (n - 1) * spacing, so adding one spacing to the inner length makes it
  // n equal steps. A side of 100 with margin 2, cells of 30 and spacing 3 leaves 96, and 99 / 33
  // gives 3 cells; a side of 101 leaves a remainder and gives -1.
  const int64_t inner = length - 2 * margin;
  if (inner < cell || (inner + spacing) % (cell + spacing) != 0) return -1;
  return (inner + spacing) / (cell + spacing);
}

class SheetSource final : public FrameSource {
 public:
  SheetSource(std::vector<uint8_t> rgba, int32_t width, const SheetGrid& grid, SheetCells cells,
              int32_t count, const ColourKey& key)
      : rgba_(std::move(rgba)),
        width_(width),
        grid_(grid),
        cells_(cells),
        count_(count),
        key_(key),
        key_rgb_(KeyColourRgb(key)) {}

  int32_t Width() const override { return grid_.cell_width; }
  int32_t Height() const override { return grid_.cell_height; }
  int32_t FrameCount() override { return count_; }

  Status<> ReadFrame(std::span<uint8_t> frame) override {
    if (next_ >= count_) return Status<>::Error(Tr("в листе больше нет кадров"));
    // The rows are written without a look at frame.size(): the caller must bring cell_width x
    // cell_height x 3 bytes.
    const size_t cell_row = static_cast<size_t>(grid_.cell_width) * 3;
    for (int32_t y = 0; y < grid_.cell_height; ++y) {
      ComposeRow(next_, y, frame.data() + cell_row * static_cast<size_t>(y));
    }
    ++next_;
    return Status<>::Ok();
  }

  // Whether every pixel of cell n is wholly transparent.
  bool Empty(int32_t n) const {
    // Only the picture's own alpha counts, so a cell painted wholly in the key colour is still a
    // frame.
    for (int32_t y = 0; y < grid_.cell_height; ++y) {
      const uint8_t* p = Pixel(n, 0, y);
      for (int32_t x = 0; x < grid_.cell_width; ++x)
        if (p[4 * x + 3] != 0) return false;
    }
    return true;
  }

  void SetCount(int32_t count) { count_ = count; }

 private:
  const uint8_t* Pixel(int32_t n, int32_t x, int32_t y) const {
    // With 4 columns, cell 5 is column 1 of row 1; with cells 30 wide, margin 2 and spacing 3 it
    // starts at x = 2 + 33 = 35. No bounds are checked here: the exact fit and the buffer size
    // tested in OpenSheet keep the address inside rgba_.
    const int64_t column = n % cells_.columns, row = n / cells_.columns;
    const int64_t left = grid_.margin + column * (grid_.cell_width + grid_.spacing) + x;
    const int64_t top = grid_.margin + row * (grid_.cell_height + grid_.spacing) + y;
    return rgba_.data() +
           (static_cast<size_t>(top) * static_cast<size_t>(width_) + static_cast<size_t>(left)) * 4;
  }

  void ComposeRow(int32_t n, int32_t y, uint8_t* out) const {
    const uint8_t* in = Pixel(n, 0, y);
    for (int32_t x = 0; x < grid_.cell_width; ++x)
      ComposeKeyedPixel(in + 4 * x, out + 3 * x, key_, key_rgb_);
  }

  std::vector<uint8_t> rgba_;
  int32_t width_;
  SheetGrid grid_;
  SheetCells cells_;
  int32_t count_;
  int32_t next_ = 0;
  ColourKey key_;
  std::array<uint8_t, 3> key_rgb_;
};

}  // namespace

Result<SheetCells> CutSheet(const SheetGrid& grid, int32_t width, int32_t height) {
  // A grid of no cells, or of sides that go backwards, fits no picture (and would divide by 0).
  const bool valid = grid.IsSet() && grid.margin >= 0 && grid.spacing >= 0;
  const int64_t columns =
      valid ? CellsAlong(width, grid.cell_width, grid.margin, grid.spacing) : -1;
  const int64_t rows = valid ? CellsAlong(height, grid.cell_height, grid.margin, grid.spacing) : -1;
  // The product is taken in 64 bits, because the cell count and the frame numbers are int32_t from
  // here on.
  if (columns > 0 && rows > 0 && columns * rows > INT32_MAX) {
    return Result<SheetCells>::Error(FormatText(Tr("клеток больше, чем может быть кадров: %lld"),
                                                static_cast<long long>(columns * rows)));
  }
  if (columns <= 0 || rows <= 0) {
    return Result<SheetCells>::Error(
        FormatText(Tr("рисунок %d x %d не делится на %s"), width, height, Sizes(grid).c_str()));
  }
  return Result<SheetCells>::Ok(
      SheetCells{static_cast<int32_t>(columns), static_cast<int32_t>(rows)});
}

Result<std::unique_ptr<FrameSource>> OpenSheet(std::vector<uint8_t> rgba, int32_t width,
                                               int32_t height, const SheetGrid& grid,
                                               const ColourKey& key, const std::string& name) {
  using Opened = Result<std::unique_ptr<FrameSource>>;
  auto fail = [&](const std::string& why) {
    return Opened::Error(FormatText(Tr("Лист кадров %s: %s"), name.c_str(), why.c_str()));
  };
  const Result<SheetCells> cells = CutSheet(grid, width, height);
  if (!cells.ok()) return fail(cells.error);
  if (rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return fail(Tr("рисунок не прочитан целиком"));
  const int32_t all = cells.value->columns * cells.value->rows;
  if (grid.frames > all) {
    return fail(FormatText(Tr("кадров просили %d, а клеток %d"), int{grid.frames}, int{all}));
  }
  auto source = std::make_unique<SheetSource>(std::move(rgba), width, grid, *cells.value,
                                              grid.frames > 0 ? grid.frames : all, key);
  // Trimming starts from the frames asked for, not from the whole grid: 6 frames of 8 cells with
  // the cells 4 and 5 empty give 4. An empty cell before a drawn one stays, as a blank frame.
  int32_t count = source->FrameCount();
  while (count > 0 && source->Empty(count - 1)) --count;
  if (count == 0) return fail(Tr("все клетки прозрачны"));
  source->SetCount(count);
  return Opened::Ok(std::move(source));
}

}  // namespace zorvan
