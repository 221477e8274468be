// Sprite sheets in: a picture cut into its cells and converted as an animation of them.

#include <gtest/gtest.h>

#include <fstream>

#include <QImage>

#include "cli/cli_run.h"
#include "kdx/kdx_library.h"
#include "readers/sheet_source.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::RunTool;

struct Sheet {
  QImage picture;
  std::vector<std::vector<uint8_t>> cells;  // the colour numbers of each cell, in reading order
};

// A sheet of columns x rows cells of w x h, the last `empty` cells wholly transparent, the
// margin and spacing white so that a cut one pixel off shows. Cell n's pixel (x, y) is colour
// (n * 7 + x + 3 * y) % 63 + 1, never white.
Sheet MakeSheet(int columns, int rows, int w, int h, int margin, int spacing, int empty) {
  Sheet sheet;
  sheet.picture = QImage(2 * margin + columns * w + (columns - 1) * spacing,
                         2 * margin + rows * h + (rows - 1) * spacing, QImage::Format_ARGB32);
  sheet.picture.fill(qRgb(255, 255, 255));
  for (int n = 0; n < columns * rows; ++n) {
    std::vector<uint8_t> cell;
    const int left = margin + n % columns * (w + spacing),
              top = margin + n / columns * (h + spacing);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int k = (n * 7 + x + 3 * y) % 62 + 1;
        const bool clear = n >= columns * rows - empty;
        sheet.picture.setPixel(
            left + x, top + y,
            clear ? qRgba(0, 0, 0, 0) : qRgb((k & 3) * 85, (k >> 2 & 3) * 85, (k >> 4 & 3) * 85));
        cell.push_back(static_cast<uint8_t>(k));
      }
    if (n < columns * rows - empty) sheet.cells.push_back(cell);
  }
  return sheet;
}

std::vector<std::vector<uint8_t>> LibraryFrames(const std::string& path) {
  Result<KdxLibrary> library = KdxLibrary::Open(path, KdxOpening::Strict);
  EXPECT_TRUE(library.ok()) << library.error;
  std::vector<std::vector<uint8_t>> frames;
  if (!library.ok()) return frames;
  for (size_t place = 0; place < library.value->Entries().size(); ++place)
    frames.push_back(library.value->Frame(place).value->Pixels);
  return frames;
}

TEST(SheetIn, CellsBecomeFramesInReadingOrder) {
  struct Case {
    int columns, rows, w, h, margin, spacing, empty;
    std::vector<std::string> extra;
    size_t frames;
  };
  const std::vector<Case> cases = {
      {3, 2, 4, 3, 0, 0, 0, {}, 6},
      {3, 2, 4, 3, 2, 1, 2, {}, 4},  // the two transparent cells at the end are dropped
      {2, 3, 5, 2, 1, 3, 0, {"--sheet-frames", "5"}, 5},
      {4, 1, 3, 3, 0, 2, 1, {"--sheet-frames", "4"}, 3},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    testing::TempDir dir;
    const Sheet sheet = MakeSheet(c.columns, c.rows, c.w, c.h, c.margin, c.spacing, c.empty);
    const std::string source = dir.file("sheet" + std::to_string(i++) + ".png");
    ASSERT_TRUE(sheet.picture.save(QString::fromStdString(source)));
    std::vector<std::string> args = {"convert",
                                     "--no-settings",
                                     "--sheet-cell",
                                     std::to_string(c.w),
                                     std::to_string(c.h),
                                     "--sheet-margin",
                                     std::to_string(c.margin),
                                     "--sheet-spacing",
                                     std::to_string(c.spacing),
                                     source};
    args.insert(args.end() - 1, c.extra.begin(), c.extra.end());
    const testing::CliRun run = RunTool(args);
    ASSERT_EQ(run.code, 0) << run.err;
    const auto frames = LibraryFrames(source.substr(0, source.size() - 4) + ".KDX");
    ASSERT_EQ(frames.size(), c.frames);
    for (size_t n = 0; n < frames.size(); ++n) EXPECT_EQ(frames[n], sheet.cells[n]) << n;
  }
}

TEST(SheetIn, AGridThatDoesNotFitIsRefusedNamingTheSizes) {
  testing::TempDir dir;
  const std::string source = dir.file("odd.png");
  ASSERT_TRUE(MakeSheet(3, 2, 4, 3, 1, 0, 0).picture.save(QString::fromStdString(source)));
  struct Case {
    std::vector<std::string> options;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"--sheet-cell", "4", "3"},
       "рисунок 14 x 8 не делится на клетки 4 x 3, поле 0, промежуток 0"},
      {{"--sheet-cell", "5", "3", "--sheet-margin", "1"}, "клетки 5 x 3, поле 1"},
      {{"--sheet-cell", "4", "3", "--sheet-margin", "1", "--sheet-frames", "7"},
       "кадров просили 7, а клеток 6"},
      {{"--sheet-cell", "20", "3"}, "не делится"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = {"convert", "--no-settings"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(source);
    const testing::CliRun run = RunTool(args);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("odd.KDX")));
  }
  EXPECT_EQ(RunTool({"convert", "--sheet-cell", "4", source}).code, 2);
  // A sheet wholly transparent has no frame to give.
  QImage clear(8, 8, QImage::Format_ARGB32);
  clear.fill(qRgba(0, 0, 0, 0));
  ASSERT_TRUE(clear.save(QString::fromStdString(dir.file("clear.png"))));
  const testing::CliRun run =
      RunTool({"convert", "--no-settings", "--sheet-cell", "4", "4", dir.file("clear.png")});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("все клетки прозрачны"), std::string::npos) << run.err;
}

// In a folder, with a cell size, every picture is a sheet of its own, numbered or not: what would
// be a sequence's pictures are sheets too, and each library is made from its picture alone.
TEST(SheetIn, EveryPictureOfAFolderIsASheetOfItsOwn) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.file("art"));
  const Sheet sheet = MakeSheet(2, 1, 3, 2, 0, 0, 0);
  for (const char* name : {"hero.png", "walk0000.png", "walk0001.png"})
    ASSERT_TRUE(sheet.picture.save(QString::fromStdString(dir.file(std::string("art/") + name))));
  const testing::CliRun run = RunTool({"convert", "--no-settings", "--sheet-cell", "3", "2",
                                       "--depfile", dir.file("deps.d"), dir.file("art")});
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char* library : {"art/hero.KDX", "art/walk0000.KDX", "art/walk0001.KDX"})
    EXPECT_EQ(LibraryFrames(dir.file(library)), sheet.cells) << library;
  std::ifstream deps(dir.file("deps.d"));
  const std::string text((std::istreambuf_iterator<char>(deps)), {});
  EXPECT_NE(text.find("walk0000.KDX: " + dir.file("art/walk0000.png") + "\n"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace zorvan
