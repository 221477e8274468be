// Sprite sheets out: extract --sheet writes the picture and its JSON, and a sheet cut again
// gives the library back.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/cli_run.h"
#include "kdx/kdx_library.h"
#include "support/kdx_builder.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::RunTool;

// The library is moved out of its Result, so the tests hold it by value and need no unwrapping.
KdxLibrary Open(const std::string& path) {
  Result<KdxLibrary> library = KdxLibrary::Open(path, KdxOpening::Strict);
  EXPECT_TRUE(library.ok()) << library.error;
  return std::move(*library.value);
}

// A library of a small FLIC: three frames and the ring frame, the third repeating the second.
std::string MakeLibrary(testing::TempDir& dir) {
  // The base name matters: the callers open walk.KDX by name, and the sheet's JSON keys are
  // expected to begin with WALK.
  testing::WriteSmallFlic(dir.file("walk.flc"));
  const testing::CliRun run = RunTool({"convert", "--no-settings", dir.file("walk.flc")});
  EXPECT_EQ(run.code, 0) << run.err;
  return dir.file("walk.KDX");
}

TEST(SheetOut, ThePictureHoldsEveryEntryWhereItsJsonSays) {
  testing::TempDir dir;
  // The library is read directly as the reference. The sheet is then checked against it through
  // the JSON's rectangles, so picture and JSON must agree with each other and with the stored
  // frames.
  const KdxLibrary library = Open(MakeLibrary(dir));
  struct Case {
    std::vector<std::string> options;
    int columns, padding;
  };
  // The first case gives no options and so fixes the default layout for this library: two columns,
  // no padding.
  for (const Case& c :
       std::vector<Case>{{{}, 2, 0}, {{"--columns", "3", "--padding", "2"}, 3, 2}}) {
    SCOPED_TRACE(c.columns);
    const std::string sheet_path = dir.file("out/sheet" + std::to_string(c.columns) + ".png");
    std::filesystem::create_directories(dir.file("out"));
    std::vector<std::string> args = {"extract", "--sheet", dir.file("walk.KDX"), sheet_path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testing::CliRun run = RunTool(args);
    ASSERT_EQ(run.code, 0) << run.err;

    const QImage sheet(QString::fromStdString(sheet_path));
    ASSERT_EQ(sheet.format(), QImage::Format_Indexed8);
    const QList<QRgb> table = sheet.colorTable();
    // The 64 colours and, last at index 64, a transparent entry for the places no frame covers.
    ASSERT_EQ(table.size(), 65);
    for (int k = 0; k < 64; ++k)
      EXPECT_EQ(table[k], qRgb((k & 3) * 85, (k >> 2 & 3) * 85, (k >> 4 & 3) * 85)) << k;
    EXPECT_EQ(qAlpha(table[64]), 0);

    QFile json_file(
        QString::fromStdString(dir.file("out/sheet" + std::to_string(c.columns) + ".json")));
    ASSERT_TRUE(json_file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(json_file.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject meta = json["meta"].toObject();
    EXPECT_EQ(meta["image"].toString().toStdString(), "sheet" + std::to_string(c.columns) + ".png");
    EXPECT_EQ(meta["app"].toString(), "zorvan");
    EXPECT_FALSE(meta["version"].toString().isEmpty());
    EXPECT_FALSE(meta["format"].toString().isEmpty());
    EXPECT_EQ(meta["size"].toObject()["w"].toInt(), sheet.width());
    EXPECT_EQ(meta["size"].toObject()["h"].toInt(), sheet.height());
    // Padding lies only between columns, not at the outer edges: 2 x 16 = 32 wide in the first
    // case, 3 x 16 + 2 x 2 = 52 in the second.
    EXPECT_EQ(sheet.width(), c.columns * 16 + (c.columns - 1) * c.padding);

    const QJsonObject frames = json["frames"].toObject();
    // With the counts equal and each expected key found below, the JSON can hold no extra frame.
    ASSERT_EQ(frames.size(), static_cast<int>(library.Entries().size()));
    // One flag for each pixel of the sheet, set as the frames are compared, so that the rest can
    // be checked afterwards.
    std::vector<bool> covered(static_cast<size_t>(sheet.width() * sheet.height()));
    for (size_t place = 0; place < library.Entries().size(); ++place) {
      char key[32];
      // The place is padded to five digits, so place 2 is WALK_00002.
      std::snprintf(key, sizeof key, "WALK_%05zu", place);
      ASSERT_TRUE(frames.contains(QLatin1String(key))) << key;
      const QJsonObject entry = frames[QLatin1String(key)].toObject();
      const QJsonObject rect = entry["frame"].toObject();
      const int x = rect["x"].toInt(), y = rect["y"].toInt();
      // Places fill a row from left to right, then the next one. With three columns and padding 2
      // a step is 18 across and 10 down: place 1 is at (18, 0), place 3 at (0, 10).
      EXPECT_EQ(x, static_cast<int>(place) % c.columns * (16 + c.padding));
      EXPECT_EQ(y, static_cast<int>(place) / c.columns * (8 + c.padding));
      EXPECT_EQ(rect["w"].toInt(), 16);
      EXPECT_EQ(rect["h"].toInt(), 8);
      EXPECT_EQ(entry["sourceSize"].toObject()["w"].toInt(), 16);
      EXPECT_EQ(entry["duration"].toInt(), 100);
      // Read by place, so an entry that repeats another's picture must still have a full cell of
      // its own.
      const KdxFrame frame = *library.Frame(place).value;
      for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 16; ++px) {
          // Indices are compared, not colours: the sheet must keep the library's own colour
          // numbers.
          ASSERT_EQ(sheet.pixelIndex(x + px, y + py), frame.Pixels[py * 16 + px]);
          covered[static_cast<size_t>((y + py) * sheet.width() + x + px)] = true;
        }
    }
    // Between and after the frames: the transparent entry only.
    for (int y = 0; y < sheet.height(); ++y) {
      for (int x = 0; x < sheet.width(); ++x) {
        // This takes in the padding and any cells left over in the last row.
        if (!covered[static_cast<size_t>(y * sheet.width() + x)]) {
          ASSERT_EQ(sheet.pixelIndex(x, y), 64);
        }
      }
    }
  }
}

// The artist's round trip: the sheet cut again, cell for cell, is the library it came from.
TEST(SheetOut, ASheetCutAgainGivesTheLibraryBack) {
  testing::TempDir dir;
  const KdxLibrary first = Open(MakeLibrary(dir));
  for (const std::string padding : {"0", "3"}) {
    SCOPED_TRACE(padding);
    const std::string sheet = dir.file("sheet" + padding + ".png");
    // The same padding string goes to --sheet-spacing below. The two must agree: with 3, the
    // second cell starts at x 19, and any other spacing would cut across the frames.
    ASSERT_EQ(RunTool({"extract", "--sheet", "--columns", "3", "--padding", padding,
                       dir.file("walk.KDX"), sheet})
                  .code,
              0);
    std::filesystem::create_directories(dir.file("again" + padding));
    // A folder of its own lets the new library have the same file name as the first. The entry
    // names compared below are expected to follow that name and not the sheet's.
    const std::string again = dir.file("again" + padding + "/walk.KDX");
    const testing::CliRun run = RunTool({"convert", "--no-settings", "--sheet-cell", "16", "8",
                                         "--sheet-spacing", padding, "-o", again, sheet});
    ASSERT_EQ(run.code, 0) << run.err;
    const KdxLibrary second = Open(again);
    // Equal counts also show that cells left empty at the end of the sheet do not come back as
    // frames.
    ASSERT_EQ(second.Entries().size(), first.Entries().size());
    for (size_t place = 0; place < first.Entries().size(); ++place) {
      const KdxLibraryEntry &a = first.Entries()[place], &b = second.Entries()[place];
      // The name is a field of eight characters, compared whole, without relying on a terminating
      // zero.
      EXPECT_EQ(std::string(a.entry.Name, a.entry.Name + 8),
                std::string(b.entry.Name, b.entry.Name + 8));
      // The sheet holds a repeated picture in full each time, so the conversion has to find the
      // repeat again and share it with the same entry.
      EXPECT_EQ(a.shares_with, b.shares_with) << place;
      EXPECT_EQ(first.Frame(place).value->Pixels, second.Frame(place).value->Pixels) << place;
    }
  }
}

TEST(SheetOut, NothingIsWrittenUnlessBothFilesCanBe) {
  testing::TempDir dir;
  const std::string library = MakeLibrary(dir);
  // The JSON's name is a folder: the picture is not written either.
  std::filesystem::create_directories(dir.file("taken.json"));
  const testing::CliRun taken = RunTool({"extract", "--sheet", library, dir.file("taken.png")});
  EXPECT_EQ(taken.code, 1);
  // The JSON alone cannot be written here, yet the message and the missing picture must show that
  // the pair was given up together.
  EXPECT_NE(taken.err.find("no sheet written"), std::string::npos) << taken.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("taken.png")));

  // Three command lines refused with 2: a sheet that is no PNG, --columns without --sheet, and a
  // column count of zero.
  EXPECT_EQ(RunTool({"extract", "--sheet", library, dir.file("sheet.gif")}).code, 2);
  EXPECT_EQ(RunTool({"extract", "--columns", "2", library, dir.file("frames")}).code, 2);
  EXPECT_EQ(RunTool({"extract", "--sheet", "--columns", "0", library, dir.file("s.png")}).code, 2);
  EXPECT_FALSE(std::filesystem::exists(dir.file("s.png")));
}

// Frames far wider than high, or higher than wide, that a square's layout cannot hold are laid
// out in the column count nearest it that fits; columns the user gave are kept or refused.
TEST(SheetOut, TheDefaultLayoutTakesTheColumnsThatFit) {
  testing::TempDir dir;
  struct Case {
    const char* what;
    int width, height, frames;
    std::vector<std::string> options;
    int code;
    std::string said;
  };
  // Two frames 65535 wide would make 131070 side by side, so the default goes to one column, 65535
  // x 2. Three frames 40000 high need 80000 in two columns, so the default goes to three, 3 x
  // 40000. The middle case asks for the layout the first one avoids and must be refused, not
  // changed.
  const std::vector<Case> cases = {
      {"wide", 65535, 1, 2, {}, 0, "(65535 x 2)"},
      {"wide in two columns",
       65535,
       1,
       2,
       {"--columns", "2"},
       1,
       "the sheet would be 131070 x 1 pixels, more than a sheet may have; no sheet written"},
      {"high", 1, 40000, 3, {}, 0, "(3 x 40000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string library = dir.file("long.kdx");
    testing::KdxBuilder builder(static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height));
    // Frame i is filled with colour number i + 1, so the frames can be told apart by a single
    // pixel.
    for (int i = 0; i < c.frames; ++i)
      builder.Frame(std::vector<uint8_t>(size_t(c.width) * size_t(c.height), uint8_t(i + 1)));
    builder.WriteTo(library);
    std::vector<std::string> args = {"extract", "--sheet", "--yes", library, dir.file("s.png")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testing::CliRun run = RunTool(args);
    EXPECT_EQ(run.code, c.code) << run.err;
    // The text is looked for in both streams, since the cases cover a success and a refusal.
    EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
    // A refused case has no sheet of its own to look at: the s.png in the folder is the one the
    // first case wrote.
    if (c.code != 0) continue;
    const QImage sheet(QString::fromStdString(dir.file("s.png")));
    ASSERT_FALSE(sheet.isNull());
    // Each frame where its colour is, the last at the sheet's far corner.
    EXPECT_NE(sheet.pixel(0, 0), sheet.pixel(sheet.width() - 1, sheet.height() - 1));
  }
}

}  // namespace
}  // namespace zorvan
