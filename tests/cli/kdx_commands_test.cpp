// zorvan-cli info and extract on the damaged-library table, and on libraries and paths that
// would make them work for ever.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>

#include <QImage>
#include <QImageReader>

#include "cli/cli_run.h"
#include "kdx/kdx_library.h"
#include "support/damaged_libraries.h"
#include "support/kdx_builder.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::RunTool;

// Integer division by 85 turns a channel into 0 to 3 (0, 85, 170 and 255 give 0, 1, 2 and 3), and
// the weights 1, 4 and 16 keep the channels apart, so the result runs from 0 to 63. Red 255, green
// 85, blue 0 gives 3 + 4 + 0 = 7.
uint8_t ColourNumber(QRgb c) {
  return static_cast<uint8_t>(qRed(c) / 85 + 4 * (qGreen(c) / 85) + 16 * (qBlue(c) / 85));
}

// The files in a folder, by name.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  // With the error_code overload a folder that cannot be opened gives an end iterator instead of
  // throwing. The tests below rely on this: a folder that was never made counts as one with no
  // files.
  for (const auto& f : std::filesystem::directory_iterator(folder, ec)) {
    names.insert(f.path().filename().string());
  }
  return names;
}

// Each row goes through info, a plain extract, an extract to PNGs with --skip-unreadable and one
// to a GIF. An empty c.missing marks a whole library, for which the plain runs must succeed too.
// c.readable and c.colours run in parallel: colours[i] belongs to the frame numbered readable[i].
TEST(KdxCommands, InfoAndExtractAgreeOnDamagedLibraries) {
  for (const testing::DamagedLibrary& c : testing::DamagedLibraries()) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    // The stem of this name comes back in the PNG names, so it must stay the same as the "damaged"
    // given to KdxFrameFileName below.
    const std::string library = dir.file("damaged.kdx");
    testing::WriteFileBytes(library, c.bytes);
    const bool whole = c.missing.empty();

    const testing::CliRun info = RunTool({"info", library});
    EXPECT_EQ(info.code, whole ? 0 : 1) << info.err;
    // The count is of the entries in the file, so it stays the same when some of them cannot be
    // read.
    EXPECT_NE(info.out.find(std::to_string(c.entries_in_file) + " entries"), std::string::npos)
        << info.out;
    if (!whole) {
      // The closing bracket is part of the match, so a list that goes on past c.missing fails.
      EXPECT_NE(info.err.find("frames that cannot be read: " + c.missing + ")"), std::string::npos)
          << info.err;
    }

    // Refused as a whole unless asked for the readable frames; never a doubled prefix.
    const testing::CliRun refused = RunTool({"extract", library, dir.file("png")});
    EXPECT_EQ(refused.code, whole ? 0 : 1) << refused.err;
    if (!whole) {
      EXPECT_TRUE(FilesIn(dir.file("png")).empty());
      EXPECT_NE(refused.err.find("--skip-unreadable"), std::string::npos) << refused.err;
      EXPECT_EQ(refused.err.find("frame 2: frame 2"), std::string::npos) << refused.err;
    }

    // Over the frames a whole library gave above.
    const testing::CliRun png =
        RunTool({"extract", "--skip-unreadable", "--yes", library, dir.file("png")});
    // Nothing readable extracts nothing: a failure, as for a GIF.
    const bool none = c.readable.empty() && !whole;
    // A whole library with no frames does not count as none: the run must exit with 0 and report
    // "0 frame(s) written". The GIF run below differs, failing whenever there is no readable
    // frame.
    EXPECT_EQ(png.code, none ? 1 : 0) << png.err;
    EXPECT_EQ(png.out, none ? std::string()
                            : std::to_string(c.readable.size()) + " frame(s) written to " +
                                  dir.file("png") + "\n");
    if (none) {
      EXPECT_NE(png.err.find("no frame can be read"), std::string::npos) << png.err;
    }
    std::set<std::string> expected;
    for (size_t i = 0; i < c.readable.size(); ++i) {
      const std::string name = KdxFrameFileName("damaged", c.readable[i]);
      expected.insert(name);
      const QImage frame(QString::fromStdString(dir.file("png/" + name)));
      // An image that failed to load is null and has another size, so this stops the test before
      // pixel (3, 1), the last of a 4 x 2 frame, is read from it.
      ASSERT_EQ(frame.size(), QSize(4, 2)) << name;
      EXPECT_EQ(ColourNumber(frame.pixel(3, 1)), c.colours[i]) << name;
    }
    // Comparing the whole listing catches a file too many as well as one that is absent.
    EXPECT_EQ(FilesIn(dir.file("png")), expected);
    if (!whole) {
      EXPECT_NE(png.err.find("frames left out: " + c.missing), std::string::npos) << png.err;
    }

    const testing::CliRun gif =
        RunTool({"extract", "--skip-unreadable", library, dir.file("out.gif")});
    // A GIF cannot be empty: nothing readable gives none.
    EXPECT_EQ(gif.code, c.readable.empty() ? 1 : 0) << gif.err;
    // When no GIF was written the first read fails, colours stays empty, and that equals the empty
    // c.colours of a row with nothing readable.
    QImageReader reader(QString::fromStdString(dir.file("out.gif")), "gif");
    std::vector<uint8_t> colours;
    for (QImage frame; reader.read(&frame);) colours.push_back(ColourNumber(frame.pixel(0, 0)));
    EXPECT_EQ(colours, c.colours);
    if (!whole) {
      // A name not used before is needed here: out.gif may be there already, and would be refused
      // for that reason alone.
      EXPECT_EQ(RunTool({"extract", library, dir.file("no.gif")}).code, 1);
      EXPECT_FALSE(std::filesystem::exists(dir.file("no.gif")));
    }
  }
}

// One record is 65535 x 127, about 8.3 million pixels, so decoding it anew for each of 65,535
// entries would mean some 545 billion pixels from a file of about a megabyte. The sharing has to
// be noticed before the frames are decoded.
TEST(KdxCommands, SharedRecordBombsAreRefusedAtOnce) {
  testing::TempDir dir;
  // 65,535 entries (1.1 MB) sharing one record of 65535 x 127 pixels, and 1,000 (81 KB).
  for (const uint16_t entries : {uint16_t{65535}, uint16_t{1000}}) {
    const std::string library = dir.file("bomb.kdx");
    testing::WriteFileBytes(library, testing::SharedRecordBomb(entries));
    const auto start = std::chrono::steady_clock::now();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", library},
          std::vector<std::string>{"extract", library, dir.file("bomb.gif")},
          std::vector<std::string>{"extract", library, dir.file("png")}}) {
      const testing::CliRun run = RunTool(args);
      EXPECT_EQ(run.code, 1);
      // The text stops before the offset itself, so the test does not depend on where the builder
      // puts the record.
      const std::string which = entries == 1000 ? "1,000 entries share the record at offset"
                                                : "65,535 entries share the record at offset";
      EXPECT_NE(run.err.find(which), std::string::npos) << run.err;
    }
    // The limit covers the three commands together, not each one.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(std::filesystem::exists(dir.file("bomb.gif")));
    EXPECT_TRUE(FilesIn(dir.file("png")).empty());
  }
}

TEST(KdxCommands, PathsThatAreNoFilesAreRefusedByKind) {
  testing::TempDir dir;
  // Opening a FIFO to read normally blocks until a writer comes, and /dev/zero never reaches an
  // end, so the tool has to look at the kind of path before it reads.
  ASSERT_EQ(::mkfifo(dir.file("fifo.kdx").c_str(), 0600), 0);
  const std::pair<std::string, const char*> cases[] = {
      {"/dev/zero", "/dev/zero: is a character device, not a file"},
      {dir.file("fifo.kdx"), "is a FIFO (named pipe), not a file"},
  };
  for (const auto& [path, why] : cases) {
    for (const char* command : {"info", "extract"}) {
      std::vector<std::string> args{command, path};
      // Only extract takes a destination; info is given the path alone.
      if (std::string(command) == "extract") args.push_back(dir.file("out.gif"));
      const testing::CliRun run = RunTool(args);
      EXPECT_EQ(run.code, 1);
      EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
    }
  }
}

// A folder for the frames that cannot be made is refused with the system's reason.
TEST(KdxCommands, AFolderThatCannotBeMadeIsNamedWithItsReason) {
  testing::TempDir dir;
  testing::WriteSmallFlic(dir.file("a.flc"));
  ASSERT_EQ(RunTool({"convert", "--no-settings", dir.file("a.flc")}).code, 0);
  // A plain file of one byte takes the name the folder would need.
  testing::WriteFileBytes(dir.file("frames"), {1});
  const testing::CliRun run = RunTool({"extract", dir.file("a.KDX"), dir.file("frames")});
  EXPECT_EQ(run.code, 1);
  // The expected reason is ENOTDIR, something in the way that is not a folder. Taking the words
  // from strerror keeps the test free of the platform's own wording.
  EXPECT_NE(run.err.find(dir.file("frames") + ": cannot create the folder (" +
                         std::strerror(ENOTDIR) + ")"),
            std::string::npos)
      << run.err;
}

// A file extract or palette would write that is there (a frame retouched since the last extract)
// is kept, and nothing else written, unless --yes is given: then everything is written again.
TEST(KdxCommands, FilesThatAreThereAreReplacedOnlyWithYes) {
  testing::TempDir dir;
  testing::WriteSmallFlic(dir.file("a.flc"));
  ASSERT_EQ(RunTool({"convert", "--no-settings", dir.file("a.flc")}).code, 0);
  const std::string library = dir.file("a.KDX");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string kept;     // retouched between the runs
    std::string missing;  // taken away between the runs; not written again when refused
  };
  // In the frames case the kept file is frame 1 and the missing one frame 0. A tool that checked
  // each file just before writing it would write frame 0 again and only then stop at frame 1, so
  // this shows that all the names are checked first.
  const std::vector<Case> cases = {
      {"frames",
       {"extract", library, dir.file("frames")},
       dir.file("frames/a_00001.png"),
       dir.file("frames/a_00000.png")},
      {"gif", {"extract", library, dir.file("a.gif")}, dir.file("a.gif"), ""},
      {"sheet",
       {"extract", "--sheet", library, dir.file("s.png")},
       dir.file("s.json"),
       dir.file("s.png")},
      {"palette", {"palette", dir.file("p.gpl")}, dir.file("p.gpl"), ""},
  };
  const std::vector<uint8_t> retouched = {'r', 'e', 't', 'o', 'u', 'c', 'h'};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::CliRun first = RunTool(c.args);
    ASSERT_EQ(first.code, 0) << first.err;
    testing::WriteFileBytes(c.kept, retouched);
    if (!c.missing.empty()) std::filesystem::remove(c.missing);

    const testing::CliRun refused = RunTool(c.args);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "");
    // Matching the whole of the error output shows that only the file in the way is named, and
    // only once.
    EXPECT_EQ(refused.err, c.kept + ": the file exists; not replaced (use --yes to replace it)\n");
    EXPECT_EQ(testing::ReadFileBytes(c.kept), retouched);
    if (!c.missing.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.missing));
    }

    std::vector<std::string> yes = c.args;
    yes.push_back("--yes");
    const testing::CliRun replaced = RunTool(yes);
    EXPECT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_EQ(replaced.out, first.out);
    // This shows only that the retouched bytes are gone, not that the file equals the one from the
    // first run.
    EXPECT_NE(testing::ReadFileBytes(c.kept), retouched);
    if (!c.missing.empty()) {
      EXPECT_TRUE(std::filesystem::exists(c.missing));
    }
  }
}

// An entry of no pixels cannot be a PNG: it is found before any frame is written, and
// --skip-unreadable leaves it out as it does an entry that cannot be read.
TEST(KdxCommands, AFrameOfNoPixelsIsFoundBeforeAnythingIsWritten) {
  testing::TempDir dir;
  const std::string library = dir.file("e.kdx");
  // The empty frame stands between two good ones: if it were found only on reaching it,
  // e_00000.png would already be in the folder.
  testing::KdxBuilder(2, 2)
      .Frame({1, 2, 3, 4})
      .Frame({}, 0, 0)
      .Frame({5, 6, 7, 8})
      .WriteTo(library);

  const testing::CliRun refused = RunTool({"extract", library, dir.file("png")});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find(library + ": frames of no pixels, which a PNG cannot hold: 1; nothing "
                                       "written (--skip-unreadable writes the 2 frame(s) that can "
                                       "be)\n"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(FilesIn(dir.file("png")).empty());

  const testing::CliRun skipped =
      RunTool({"extract", "--skip-unreadable", library, dir.file("png")});
  EXPECT_EQ(skipped.code, 0) << skipped.err;
  EXPECT_EQ(skipped.err, library + ": frames of no pixels left out: 1\n");
  // Files keep the number of their entry in the library, so leaving out frame 1 leaves a gap and
  // the last file is not renumbered.
  EXPECT_EQ(FilesIn(dir.file("png")), (std::set<std::string>{"e_00000.png", "e_00002.png"}));

  const std::string none = dir.file("none.kdx");
  // With no frame left to write, --skip-unreadable does not turn the run into a success.
  testing::KdxBuilder(2, 2).Frame({}, 0, 0).Repeat().WriteTo(none);
  const testing::CliRun nothing = RunTool({"extract", "--skip-unreadable", none, dir.file("n")});
  EXPECT_EQ(nothing.code, 1);
  EXPECT_NE(nothing.err.find("no frame can be written; nothing written"), std::string::npos)
      << nothing.err;
  EXPECT_TRUE(FilesIn(dir.file("n")).empty());
}

}  // namespace
}  // namespace zorvan
