// The sheet grid's arithmetic at its edges, which the command line and the settings file hold
// within their ranges but a caller of its own need not.

#include <gtest/gtest.h>

#include "readers/sheet_source.h"

namespace zorvan {
namespace {

TEST(CutSheet, FitsOnlyAGridThatFillsThePictureExactly) {
  struct Case {
    SheetGrid grid;
    int32_t width, height;
    int32_t columns, rows;  // 0: refused
  };
  const Case cases[] = {
      {{4, 3}, 12, 6, 3, 2},
      {{4, 3, 0, 2, 1}, 18, 11, 3, 2},  // 2 + 4 + 1 + 4 + 1 + 4 + 2 across
      {{4, 3, 0, 0, 0}, 13, 6, 0, 0},   // a column left over
      {{4, 3, 0, 7, 0}, 12, 6, 0, 0},   // the margins leave no room
      {{4, 3, 0, 0, -4}, 12, 6, 0, 0},  // spacing that goes backwards
      {{0, 3}, 12, 6, 0, 0},            // no cell
      {{20, 3}, 12, 6, 0, 0},           // a cell larger than the picture
      {{2, 2}, 65534, 65534, 32767, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.grid.cell_width) + " " + std::to_string(c.grid.spacing));
    const Result<SheetCells> cut = CutSheet(c.grid, c.width, c.height);
    if (c.columns == 0) {
      ASSERT_FALSE(cut.ok());
      EXPECT_NE(cut.error.find(std::to_string(c.width) + " x " + std::to_string(c.height)),
                std::string::npos);
      continue;
    }
    ASSERT_TRUE(cut.ok()) << cut.error;
    EXPECT_EQ(cut.value->columns, c.columns);
    EXPECT_EQ(cut.value->rows, c.rows);
  }
  const Result<SheetCells> too_many = CutSheet({1, 1}, 65535, 65535);
  ASSERT_FALSE(too_many.ok());
  EXPECT_NE(too_many.error.find("4294836225"), std::string::npos) << too_many.error;
}

}  // namespace
}  // namespace zorvan
