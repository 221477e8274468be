// Whole trees of sources: output folders, incremental runs, depfiles for build systems and the
// JSON report, as a build would use them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/cli_run.h"
#include "support/gif_builder.h"
#include "support/img_builder.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace zorvan {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;
using testing::TempDir;
using testing::Touch;

// Makes the folders above path first, so a caller may name a picture in a folder that does not
// exist yet. The ASSERT returns from this helper alone: the test that called it goes on, marked as
// failed.
void WritePng(const std::string& path, QRgb colour) {
  fs::create_directories(fs::path(path).parent_path());
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(colour);
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
}

// Three frames, built with k = 1, 2 and 3, so the file is an animation of 4 x 3 and not a single
// picture.
void WriteGif(const std::string& path) {
  const std::vector<Rgb> palette{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<testing::GifFrame> frames;
  for (uint8_t k = 1; k <= 3; ++k) frames.push_back(testing::FullGifFrame(4, 3, k));
  testing::WriteFileBytes(path, testing::EncodeGif(4, 3, palette, frames));
}

// The JSON report's objects, one a line; a line that is no object fails the test.
std::vector<QJsonObject> ReportLines(const std::string& out) {
  // Objects come back in the order of the lines, and the tests rely on that order when they match
  // a report to its source by index.
  std::vector<QJsonObject> objects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    // An EXPECT, so reading goes on after a bad line. An empty object is then stored for it, and
    // the count of objects stays equal to the count of lines.
    EXPECT_TRUE(doc.isObject()) << error.errorString().toStdString() << ": " << line;
    objects.push_back(doc.object());
  }
  return objects;
}

// A key that is absent, or whose value is null or a number, gives an empty string, so a wrong
// report shows as a failed comparison.
std::string Text(const QJsonObject& o, const char* key) {
  return o.value(key).toString().toStdString();
}

// Times of the regular files below folder, keyed by their path relative to it. Comparing two of
// these maps shows a file added, lost or rewritten in one step, and the keys come out sorted by
// name. Nothing is filtered by extension, so a stray file among the libraries shows too.
std::map<std::string, fs::file_time_type> LibraryTimes(const fs::path& folder) {
  std::map<std::string, fs::file_time_type> times;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      times[e.path().lexically_relative(folder).string()] = e.last_write_time();
  return times;
}

// FLIC, IMG, a PNG sequence, a GIF, a nested folder and a file that is no animation.
struct Tree {
  // Declared before src and out, because members are initialised in the order of declaration and
  // both paths are taken from it.
  TempDir dir;
  // The two folders lie side by side, so that a recursive run over src never meets its own output.
  std::string src = dir.file("src"), out = dir.file("out");
  // Paths of the PNG sequence in frame order. The first one gives the sequence its library's name
  // and stands as its source in the report.
  std::vector<std::string> pictures;

  // Eight files are written but only five libraries are expected: the four PNGs make one together
  // and notes.txt makes none.
  Tree() {
    fs::create_directories(src + "/anim");
    fs::create_directories(src + "/deep/nested");
    testing::WriteSmallFlic(src + "/anim/walk.flc");
    // The run's 12 equals 4 x 3, the size Convert passes with --img-width and --img-height.
    testing::ImgBuilder()
        .Record()
        .Block(2, 0, testing::ImgRun(5, 12))
        .Trailer("title", 2)
        .WriteTo(src + "/anim/title.img");
    for (int k = 0; k < 4; ++k) {
      pictures.push_back(src + "/seq/run000" + std::to_string(k) + ".png");
      // Blue for even k and red for odd, so neighbouring frames differ. WritePng also makes the
      // seq folder, which is why it is not made above.
      WritePng(pictures.back(), k % 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    }
    WriteGif(src + "/spin.gif");
    testing::WriteSmallFlic(src + "/deep/nested/jump.flc");
    testing::WriteFileBytes(src + "/notes.txt", {'h', 'i', '\n'});
  }

  // Converts the whole tree with the extra options given. Each call uses the same output folder
  // and depfile, so a later call finds the libraries of the earlier one. The depfile lies outside
  // out and so does not show in LibraryTimes(out).
  testing::CliRun Convert(std::vector<std::string> more) {
    std::vector<std::string> args{"convert",
                                  "--no-settings",
                                  "--img-width",
                                  "4",
                                  "--img-height",
                                  "3",
                                  "-r",
                                  "--output-dir",
                                  out,
                                  "--report",
                                  "json",
                                  "--depfile",
                                  dir.file("deps.d")};
    // The extra options go in before the source, which stays the last argument.
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(src);
    return RunTool(args);
  }
};

TEST(CliTree, ConvertsATreeIntoAnOutputFolderAndThenOnlyWhatChanged) {
  Tree tree;
  // Sorted by path, since the list is compared both with the order of the report and with the
  // sorted keys of LibraryTimes. Index 3 is the PNG sequence, and the checks below count on that.
  const std::vector<std::string> libraries{"anim/title.KDX", "anim/walk.KDX",
                                           "deep/nested/jump.KDX", "seq/run0000.KDX", "spin.KDX"};
  auto r = tree.Convert({});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<QJsonObject> report = ReportLines(r.out);
  // An ASSERT, because the loop indexes report by the places of libraries and would run past its
  // end if a line were lacking.
  ASSERT_EQ(report.size(), libraries.size()) << r.out;
  for (size_t i = 0; i < libraries.size(); ++i) {
    SCOPED_TRACE(libraries[i]);
    EXPECT_EQ(Text(report[i], "result"), "done");
    EXPECT_EQ(Text(report[i], "library"), tree.out + "/" + libraries[i]);
    EXPECT_GT(report[i].value("frames").toInt(), 0);
    // The key must be there with a JSON null: an absent key gives an undefined value, for which
    // isNull() is false.
    EXPECT_TRUE(report[i].value("reason").isNull());
    EXPECT_TRUE(report[i].value("milliseconds").isDouble());
  }
  EXPECT_EQ(Text(report[3], "source"), tree.pictures[0]);
  EXPECT_EQ(report[3].value("frames").toInt(), 4);
  EXPECT_EQ(report[3].value("frame_width").toInt(), 4);
  EXPECT_EQ(report[3].value("frame_height").toInt(), 3);
  // Messages for people go to stderr even with a JSON report, which leaves stdout to be parsed
  // line by line.
  EXPECT_NE(r.err.find("walk.KDX : 16 x 8 пиксел"), std::string::npos) << r.err;
  // One library per source, the tree's folders made again, nothing written beside the sources.
  auto made = LibraryTimes(tree.out);
  std::vector<std::string> names;
  for (const auto& [name, time] : made) names.push_back(name);
  EXPECT_EQ(names, libraries);
  EXPECT_FALSE(fs::exists(tree.src + "/anim/walk.KDX"));

  std::ifstream depfile(tree.dir.file("deps.d"));
  std::stringstream deps;
  deps << depfile.rdbuf();
  // A depfile rule: the library, a colon, then its pictures in frame order. The newline at the end
  // makes sure that no further file follows the fourth picture.
  const std::string sequence_rule = tree.out + "/seq/run0000.KDX: " + tree.pictures[0] + " " +
                                    tree.pictures[1] + " " + tree.pictures[2] + " " +
                                    tree.pictures[3] + "\n";
  EXPECT_NE(deps.str().find(sequence_rule), std::string::npos) << deps.str();
  EXPECT_NE(deps.str().find(tree.out + "/anim/walk.KDX: " + tree.src + "/anim/walk.flc\n"),
            std::string::npos)
      << deps.str();

  // Nothing changed: nothing is converted, every source is up to date.
  r = tree.Convert({"--newer"});
  ASSERT_EQ(r.code, 0) << r.err;
  report = ReportLines(r.out);
  ASSERT_EQ(report.size(), libraries.size());
  for (const QJsonObject& o : report) EXPECT_EQ(Text(o, "result"), "up-to-date");
  // Equal maps mean that no library was rewritten, even with the same contents, and that no file
  // was added.
  EXPECT_EQ(LibraryTimes(tree.out), made);
  EXPECT_NE(r.err.find("5 of 5 up to date"), std::string::npos) << r.err;

  // One picture of the sequence changed: its library alone is made again.
  Touch(tree.pictures[2]);
  // Two jobs this time, yet the report must keep the order of the sources, because the loop below
  // still finds the sequence at index 3.
  r = tree.Convert({"--newer", "--yes", "-j2"});
  ASSERT_EQ(r.code, 0) << r.err;
  report = ReportLines(r.out);
  ASSERT_EQ(report.size(), libraries.size());
  for (size_t i = 0; i < libraries.size(); ++i)
    EXPECT_EQ(Text(report[i], "result"), i == 3 ? "done" : "up-to-date") << libraries[i];
  auto now = LibraryTimes(tree.out);
  EXPECT_NE(now["seq/run0000.KDX"], made["seq/run0000.KDX"]);
  // The sequence's entry is taken out of both maps, so that the comparison covers the four
  // libraries that had to stay untouched.
  now.erase("seq/run0000.KDX");
  made.erase("seq/run0000.KDX");
  EXPECT_EQ(now, made);
}

// Sources that would make the same library are not converted over each other; a folder's later
// pictures of a sequence, and files that are no animation, are no sources.
TEST(CliTree, TakesEachSourceOnceAndNoLibraryTwice) {
  TempDir dir;
  testing::WriteSmallFlic(dir.file("walk.flc"));
  // Would make walk.KDX as well, which walk.flc has already claimed by coming first.
  WriteGif(dir.file("walk.gif"));
  WritePng(dir.file("a9.png"), qRgb(0, 0, 0));
  WritePng(dir.file("a10.png"), qRgb(0, 0, 0));  // follows a9.png, though its name sorts first
  testing::WriteSmallFlic(dir.file("noext"));    // a FLIC by its magic number
  testing::WriteFileBytes(dir.file("readme"), {'n', 'o'});
  fs::create_directories(dir.file("sub"));
  testing::WriteSmallFlic(dir.file("sub/inner.flc"));  // not without -r
  auto r = RunTool({"convert", "--no-settings", "--img-width", "4", "--img-height", "3", "--report",
                    "json", "-j", "2", dir.path().string()});
  // One refused source is enough for exit code 1, though the other three are converted.
  EXPECT_EQ(r.code, 1) << r.err;
  std::vector<std::string> seen;
  for (const QJsonObject& o : ReportLines(r.out))
    seen.push_back(fs::path(Text(o, "source")).filename().string() + " " + Text(o, "result"));
  // Comparing the whole list also proves what is absent: a10.png, readme and sub/inner.flc have no
  // report line at all.
  EXPECT_EQ(seen, (std::vector<std::string>{"a9.png done", "noext done", "walk.flc done",
                                            "walk.gif refused"}));
  EXPECT_NE(r.err.find("walk.gif: the library " + dir.file("walk.KDX") + " is made from " +
                       dir.file("walk.flc")),
            std::string::npos)
      << r.err;
}

TEST(CliTree, OneOutputFileTakesOneSourceAndItsPictures) {
  TempDir dir;
  testing::WriteSmallFlic(dir.file("walk.flc"));
  testing::WriteSmallFlic(dir.file("run.flc"));
  // The folder out does not exist beforehand, so the run has to make it. The name given is kept as
  // it stands, with its .lib ending.
  auto r =
      RunTool({"convert", "--no-settings", "-o", dir.file("out/Walk.lib"), dir.file("walk.flc")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.file("out/Walk.lib")));
  EXPECT_NE(r.err.find("Walk.lib : 16 x 8 пиксел"), std::string::npos) << r.err;
  r = RunTool({"convert", "--no-settings", "-o", dir.file("x.KDX"), dir.file("walk.flc"),
               dir.file("run.flc")});
  // Exit code 2 stands for a command line that cannot be accepted, against 1 for a conversion that
  // went wrong.
  EXPECT_EQ(r.code, 2);
  r = RunTool({"convert", "--report", "yaml", dir.file("walk.flc")});
  EXPECT_EQ(r.code, 2);
  // An IMG animation's BMP pictures go where its library goes.
  testing::ImgBuilder().Record().Block(2, 0, testing::ImgRun(5, 12)).WriteTo(dir.file("t.img"));
  // The source lies in the temporary folder itself and the library in pictures, so the BMPs found
  // below show which of the two places was followed.
  r = RunTool({"convert", "--no-settings", "--img-width", "4", "--img-height", "3", "--save-bmp",
               "-o", dir.file("pictures/t.KDX"), dir.file("t.img")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.file("pictures/T0000000.bmp")));
  EXPECT_TRUE(fs::exists(dir.file("pictures/T0000001.bmp")));
}

// A command line through the shell, in folder; its exit code, stdout and stderr.
testing::CliRun Shell(const std::string& folder, const std::string& command) {
  const std::string out = folder + "/.stdout", err = folder + "/.stderr";
  // The braces put a whole list of commands under the one pair of redirections, and keep a trap or
  // ulimit in the same shell as the tool that follows it. The folder stands in single quotes, so
  // it may hold spaces but no single quote.
  const int status = std::system(
      ("cd '" + folder + "' && { " + command + "; } >'" + out + "' 2>'" + err + "'").c_str());
  // A file that cannot be opened gives an empty string.
  auto slurp = [](const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  // The value from std::system is a wait status, not an exit code. A shell that did not exit
  // normally gives -1, which matches no code the tests expect.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// Ninja reads the depfile of every library it builds, so a changed picture of a sequence makes
// its library again, and nothing else.
TEST(CliTree, NinjaRebuildsWhatTheDepfileNames) {
  if (std::system("command -v ninja >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ninja is not installed (Debian package ninja-build)";
  TempDir dir;
  fs::create_directories(dir.file("src"));
  testing::WriteSmallFlic(dir.file("src/walk.flc"));
  // Only run0000.png is named in build.ninja below. Ninja can learn of the other two pictures from
  // the depfile alone.
  for (int k = 0; k < 3; ++k)
    WritePng(dir.file("src/seq/run000" + std::to_string(k) + ".png"), qRgb(0, 0, 255));
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // ninja starts. With deps = gcc ninja takes the depfile's contents into its own log.
  std::ofstream(dir.file("build.ninja"))
      << "rule kdx\n"
         "  command = " ZORVAN_CLI
         " convert --no-settings --yes --img-width 4 --img-height 3 "
         "-o $out --depfile $out.d $in\n"
         "  depfile = $out.d\n"
         "  deps = gcc\n"
         "build out/walk.KDX: kdx src/walk.flc\n"
         "build out/run0000.KDX: kdx src/seq/run0000.png\n";
  // Ninja prints the command itself in these lines, so the count holds only while no path or
  // message has a '[' of its own.
  auto built = [](const testing::CliRun& run) {
    return std::count(run.out.begin(), run.out.end(), '[');  // one "[i/n] command" line each
  };
  auto r = Shell(dir.path().string(), "ninja");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(built(r), 2) << r.out;
  const auto walk_time = fs::last_write_time(dir.file("out/walk.KDX"));
  const auto run_time = fs::last_write_time(dir.file("out/run0000.KDX"));

  r = Shell(dir.path().string(), "ninja");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ninja: no work to do."), std::string::npos) << r.out;

  // This picture is no input in build.ninja, so a rebuild here proves that the tool's depfile was
  // read.
  Touch(dir.file("src/seq/run0001.png"));
  r = Shell(dir.path().string(), "ninja");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(built(r), 1) << r.out;
  EXPECT_NE(r.out.find("run0000.KDX"), std::string::npos) << r.out;
  EXPECT_EQ(fs::last_write_time(dir.file("out/walk.KDX")), walk_time);
  EXPECT_NE(fs::last_write_time(dir.file("out/run0000.KDX")), run_time);
}

// Every way a conversion can end badly fails the run with exit code 1 and names its reason, on
// stderr and in the report. The tool runs as a program here: one case takes its picture module
// away, another limits the size of the files it may write, as a full disk would.
TEST(CliTree, EveryFailureNamesItsReason) {
  struct Case {
    const char* what;
    // Fills the case's fresh folder before the command runs there.
    std::function<void(TempDir&)> make;
    std::string command;  // run in the case's folder; CLI stands for the tool
    // A part of the message, looked for both on stderr and in the report's reason.
    std::string reason;
  };
  // Starts and ends with a space, so that it can be joined between the program's name and further
  // options or the source.
  const std::string convert =
      " convert --no-settings --yes --report json --img-width 4 "
      "--img-height 3 ";
  const Case cases[] = {
      {"cut FLIC",
       [](TempDir& d) {
         testing::WriteSmallFlic(d.file("cut.flc"));
         // Taking 40 bytes off the end damages the last frame, and the reason expected names frame
         // 4.
         auto bytes = testing::ReadFileBytes(d.file("cut.flc"));
         bytes.resize(bytes.size() - 40);
         testing::WriteFileBytes(d.file("cut.flc"), bytes);
       },
       "CLI" + convert + "cut.flc", "Bad frame 4: the file ends before the frame"},
      {"unknown IMG",
       [](TempDir& d) {
         testing::WriteFileBytes(d.file("junk.img"), {'n', 'o'});
       },
       "CLI" + convert + "junk.img", "The IMG file is of an unknown format"},
      {"unreadable picture",
       [](TempDir& d) {
         WritePng(d.file("cut0000.png"), qRgb(1, 2, 3));
         // PNG's signature with nothing after it. The command names cut0000.png, which is whole,
         // so the failure comes from a later picture of the sequence.
         testing::WriteFileBytes(d.file("cut0001.png"), {0x89, 'P', 'N', 'G', 13, 10, 26, 10});
       },
       "CLI" + convert + "cut0000.png", "Cannot load the picture "},
      {"no picture module",
       [](TempDir& d) {
         WritePng(d.file("walk0000.png"), qRgb(1, 2, 3));
         fs::create_directories(d.file("bin"));
         // The program is copied alone, away from whatever lies beside the original. Its command
         // names this copy directly and holds no "CLI" in capitals, so the replacement in the loop
         // below leaves it as it is.
         fs::copy_file(ZORVAN_CLI, d.file("bin/zorvan-cli"));
       },
       "bin/zorvan-cli" + convert + "walk0000.png", "no picture module"},
      {"frame too large", [](TempDir& d) { testing::WriteSmallFlic(d.file("walk.flc")); },
       "CLI" + convert + "--frame-size-mode 3 --custom-width 65535 --custom-height 65535 walk.flc",
       "too large"},
      {"frame whose codes outgrow the library",
       [](TempDir& d) {
         // Every other pixel another colour: the codes of a 300 x 300 frame pass 65535 bytes.
         testing::FlicBuilder b(300, 300);
         std::vector<uint8_t> pixels(300 * 300);
         // A chessboard: adding the row number shifts each row by one. Pixel 0 gives 0 and pixel 1
         // gives 1, while pixel 300, the first of row 1, gives (300 + 1) % 2 = 1. No two
         // neighbours in a row are equal, so there are no runs to shorten the 90000 pixels.
         for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i + i / 300) % 2);
         std::vector<testing::Rgb> palette(256, {255, 255, 255});
         palette[0] = {0, 0, 0};
         b.Frame().Color256({{0, palette}}).ByteRun(pixels);
         b.RingFrame().ByteRun(pixels);
         b.WriteTo(d.file("busy.flc"));
       },
       "CLI" + convert + "--frame-size-mode 3 --custom-width 300 --custom-height 300 busy.flc",
       "Frame 1 does not fit in a KDX library: its codes are longer than 65535 bytes"},
      {"full disk",
       [](TempDir& d) {
         testing::FlicBuilder b(16, 8);
         // Announces 5000 frames while one is built, hence --accept-unfinished in the command.
         // There ulimit caps the size of a written file, and the ignored XFSZ signal, which the
         // tool inherits, lets the write fail with EFBIG instead of killing the process.
         b.FrameCount(5000);
         b.Frame()
             .Color256({{0, std::vector<testing::Rgb>(256, {255, 0, 0})}})
             .ByteRun(std::vector<uint8_t>(16 * 8, 1));
         b.RingFrame().ByteRun(std::vector<uint8_t>(16 * 8, 1));
         b.WriteTo(d.file("big.flc"));
       },
       "trap '' XFSZ; ulimit -f 16; CLI" + convert + "--accept-unfinished big.flc",
       std::string("Cannot write to the KDX library (") + std::strerror(EFBIG) + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir);
    std::string command = c.command;
    // Only the first "CLI" is replaced, in a copy, as the cases are const.
    if (const size_t at = command.find("CLI"); at != std::string::npos)
      command.replace(at, 3, ZORVAN_CLI);
    const testing::CliRun r = Shell(dir.path().string(), command);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    const std::vector<QJsonObject> report = ReportLines(r.out);
    // Stdout must hold exactly one report line even when the run fails. The ASSERT guards
    // report[0] and, when it fails, ends the test with the remaining cases not run.
    ASSERT_EQ(report.size(), 1u) << r.out;
    const std::string result = Text(report[0], "result");
    EXPECT_TRUE(result == "failed" || result == "refused") << result;
    EXPECT_NE(Text(report[0], "reason").find(c.reason), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace zorvan
