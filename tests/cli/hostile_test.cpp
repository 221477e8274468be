// Names and files sent to do harm: the tool's output stays readable, its depfiles stay true, and
// nothing it writes lands on what it reads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <QByteArray>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include "cli/cli_run.h"
#include "cli/outside_text.h"
#include "support/aseprite_builder.h"
#include "support/flic_builder.h"
#include "support/gif_builder.h"
#include "support/img_builder.h"
#include "support/temp_dir.h"
#include "support/webp_builder.h"

namespace zorvan {
namespace {

namespace fs = std::filesystem;
using testing::RunTool;
using testing::TempDir;
using testing::WriteSmallFlic;

std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// A command line through the shell, in folder; its exit code, stdout and stderr.
testing::CliRun Shell(const std::string& folder, const std::string& command) {
  const std::string out = folder + "/.stdout", err = folder + "/.stderr";
  const int status = std::system(
      ("cd '" + folder + "' && { " + command + "; } >'" + out + "' 2>'" + err + "'").c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
}

QJsonObject OnlyLine(const std::string& out) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << out;
  return doc.object();
}

bool StrictUtf8(const std::string& text) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = decoder(QByteArray::fromStdString(text));
  return !decoder.hasError();
}

// Outside bytes reach neither the terminal raw nor the report unreplaced, and the report keeps the
// exact bytes beside.
TEST(CliHostile, NamesAreEscapedOnTheTerminalAndValidInTheReport) {
  TempDir dir;
  // \x1b]0;..\x07 retitles a terminal; E0 80 80 is an overlong form, ED A0 80 a surrogate.
  const std::string name =
      dir.file(std::string("t\x1b]0;owned\x07\xe0\x80\x80\xed\xa0\x80\xff.img"));
  testing::WriteFileBytes(name, {'n', 'o'});
  auto r = RunTool({"convert", "--no-settings", "--report", "json", name});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("t\\x1b]0;owned\\x07"), std::string::npos) << r.err;
  // Bytes that are no UTF-8 (an overlong form, a surrogate, a lone byte) are shown as bytes.
  EXPECT_NE(r.err.find("\\xe0\\x80\\x80\\xed\\xa0\\x80\\xff.img"), std::string::npos) << r.err;
  EXPECT_TRUE(StrictUtf8(r.out)) << r.out;
  const QJsonObject line = OnlyLine(r.out);
  EXPECT_EQ(line.value("source_bytes").toString().toStdString(), cli::HexBytes(name));
  EXPECT_EQ(QByteArray::fromHex(line.value("source_bytes").toString().toLatin1()).toStdString(),
            name);
  EXPECT_TRUE(line.value("library_bytes").isString());
  // 0x9B alone starts a control sequence where a terminal reads bytes as Latin-1.
  const std::string csi = dir.file(
      "c\x9b"
      "2J.img");
  testing::WriteFileBytes(csi, {'n', 'o'});
  r = RunTool({"convert", "--no-settings", csi});
  EXPECT_EQ(r.err.find('\x9b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("c\\x9b2J.img"), std::string::npos) << r.err;

  // An IMG title's escape sequence, in the status line.
  const std::string img = dir.file("title.img");
  testing::ImgBuilder()
      .Record()
      .Block(2, 0, testing::ImgRun(5, 12))
      .Trailer("\x1b[2J", 1)
      .WriteTo(img);
  r = RunTool({"convert", "--no-settings", "--img-width", "4", "--img-height", "3", img});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\\x1b[2J"), std::string::npos) << r.err;

  // A library's name, as info tells it.
  r = RunTool({"convert", "--no-settings", "--img-width", "4", "--img-height", "3", "-o",
               dir.file("lib\x1b[2J.KDX"), img});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto info = RunTool({"info", dir.file("lib\x1b[2J.KDX")});
  EXPECT_EQ(info.out.find('\x1b'), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("lib\\x1b[2J.KDX"), std::string::npos) << info.out;
}

TEST(CliHostile, AReportThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  WriteSmallFlic(dir.file("a.flc"));
  const auto r = Shell(dir.path().string(),
                       ZORVAN_CLI " convert --no-settings --report json a.flc >/dev/full");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write the report"), std::string::npos) << r.err;
}

// A finished conversion closes with the library and its frames, the reason in the report is the
// one on stderr, whole.
TEST(CliHostile, EndingsSayWhatHappenedInFull) {
  TempDir dir;
  WriteSmallFlic(dir.file("a.flc"));
  WriteSmallFlic(dir.file("open.flc"), 2);  // bit 0 clear: not marked finished
  auto r = RunTool({"convert", "--no-settings", "--report", "json", dir.file("a.flc")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(dir.file("a.KDX") + ": 4 frames stored\n"), std::string::npos) << r.err;
  // A library that is there, not replaced without --yes: the same words in both places.
  r = RunTool({"convert", "--no-settings", "--report", "json", dir.file("a.flc")});
  EXPECT_EQ(r.code, 1);
  const std::string declined = OnlyLine(r.out).value("reason").toString().toStdString();
  EXPECT_EQ(declined, "the library exists; not replaced (use --yes to replace it)");
  EXPECT_NE(r.err.find(dir.file("a.flc") + ": " + declined + "\n"), std::string::npos) << r.err;
  r = RunTool({"convert", "--no-settings", "--report", "json", dir.file("open.flc")});
  EXPECT_EQ(r.code, 1);
  const std::string reason = OnlyLine(r.out).value("reason").toString().toStdString();
  EXPECT_NE(reason.find("--accept-unfinished"), std::string::npos) << reason;
  EXPECT_NE(r.err.find("no library was written: " + reason + "\n"), std::string::npos) << r.err;
}

// Converting every file of a folder twice: the libraries of the first run are refused as sources
// the second time, and take no name from the real sources.
TEST(CliHostile, ALibraryGivenAsASourceClaimsNoName) {
  TempDir dir;
  WriteSmallFlic(dir.file("walk.flc"));
  auto r = RunTool({"convert", "--no-settings", "--yes", dir.file("walk.flc")});
  ASSERT_EQ(r.code, 0) << r.err;
  r = RunTool({"convert", "--no-settings", "--yes", dir.file("walk.KDX"), dir.file("walk.flc")});
  EXPECT_EQ(r.code, 1);  // the library is refused as a source
  EXPECT_NE(r.err.find("walk.KDX: a KDX library already"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(dir.file("walk.KDX") + ": 4 frames stored"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("is made from"), std::string::npos) << r.err;
}

// No output lands on a file that the run reads, nor the depfile on a library; nothing is written
// before the refusal.
TEST(CliHostile, NoOutputOverAnInput) {
  TempDir dir;
  WriteSmallFlic(dir.file("w.flc"));
  const auto before = testing::ReadFileBytes(dir.file("w.flc"));
  auto r =
      RunTool({"convert", "--no-settings", "--yes", "-o", dir.file("w.flc"), dir.file("w.flc")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("would be written over its source"), std::string::npos) << r.err;
  EXPECT_EQ(testing::ReadFileBytes(dir.file("w.flc")), before);
  // The same file under another spelling.
  r = RunTool(
      {"convert", "--no-settings", "--yes", "-o", dir.file("sub/../w.flc"), dir.file("w.flc")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(testing::ReadFileBytes(dir.file("w.flc")), before);

  r = RunTool({"convert", "--no-settings", "--yes", "-o", dir.file("x.KDX"), "--depfile",
               dir.file("x.KDX"), dir.file("w.flc")});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("the depfile " + dir.file("x.KDX") + " would be written over the library"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir.file("x.KDX")));
  r = RunTool(
      {"convert", "--no-settings", "--yes", "--depfile", dir.file("w.flc"), dir.file("w.flc")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(testing::ReadFileBytes(dir.file("w.flc")), before);
  EXPECT_FALSE(fs::exists(dir.file("w.KDX")));
}

// The names a depfile of a library and its source carries (a "%" only in a source: in a library's
// name it makes a pattern) are read back by Make and by Ninja as
// the very files; a name that one of them would read as another fails its source, with the
// reason, and no depfile names it.
TEST(CliHostile, DepfilesAreReadBackByMakeAndNinja) {
  const bool make = std::system("command -v make >/dev/null 2>&1") == 0;
  const bool ninja = std::system("command -v ninja >/dev/null 2>&1") == 0;
  if (!make && !ninja) GTEST_SKIP() << "neither make nor ninja is installed";
  const std::string readable[] = {"sp ace",      "do$llar",      "co:lon",    "ha#sh",
                                  "back\\slash", "back\\ space", "-lead",     "\xff\xfe",
                                  "br[ack",      "paren(s)",     "at@,plus+", "tilde~!"};
  for (const std::string& stem : readable) {
    SCOPED_TRACE(stem);
    TempDir dir;
    const std::string source = stem + ".flc", library = stem + ".KDX";
    WriteSmallFlic(dir.file(source));
    auto r = RunTool({"convert", "--no-settings", "--yes", "-o", dir.file(library), "--depfile",
                      dir.file("lib.d"), dir.file(source)});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string folder = dir.path().string();
    if (make) {
      // The first rule is the default goal; the match-anything rule tells what Make read.
      std::ofstream(dir.file("Makefile")) << "MAKEFLAGS += -r\ninclude lib.d\n"
                                             "%:: ; $(file >got,$@|$^)\n";
      fs::remove(dir.file(library));
      const auto m = Shell(folder, "make -s");
      EXPECT_EQ(m.code, 0) << m.err;
      EXPECT_EQ(Slurp(dir.file("got")), dir.file(library) + "|" + dir.file(source) + "\n");
    }
    if (ninja) {
      std::ofstream(dir.file("build.ninja"))
          << "rule r\n  command = cp lib.d $out.d && touch $out\n"
             "  depfile = $out.d\n  deps = gcc\n"
             "build out: r\n";
      const auto n = Shell(folder, "ninja && ninja -t deps out");
      EXPECT_EQ(n.code, 0) << n.out << n.err;
      EXPECT_NE(n.out.find("\n    " + dir.file(source) + "\n"), std::string::npos) << n.out;
    }
  }
  // What one of them would read as another name.
  const std::pair<std::string, std::string> unreadable[] = {
      {"new\nline", "a newline"}, {"ta\tb", "a tab"},      {"eq=x", "'='"},
      {"q\"uote", "'\"'"},        {"sq'uote", "'''"},      {"star*", "'*'"},
      {"semi;colon", "';'"},      {"back\\#hash", "'\\'"}, {"back\\:colon", "'\\'"},
      {"per%cent", "'%'"},        {"cr\r", "\\x0d"},       {"br[a]ck", "a wildcard"}};
  for (const auto& [stem, why] : unreadable) {
    SCOPED_TRACE(stem);
    TempDir dir;
    WriteSmallFlic(dir.file(stem + ".flc"));
    WriteSmallFlic(dir.file("fine.flc"));
    auto r = RunTool({"convert", "--no-settings", "--yes", "--report", "json", "--depfile",
                      dir.file("all.d"), dir.file(stem + ".flc"), dir.file("fine.flc")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot be written in a depfile"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.file(stem + ".KDX")));
    EXPECT_EQ(Slurp(dir.file("all.d")), dir.file("fine.KDX") + ": " + dir.file("fine.flc") + "\n");
  }
}

void WritePng(const std::string& path, QRgb colour) {
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(colour);
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
}

// A library counts as up to date only when the conversion that made it finished, from the
// sources as they are now: a failure leaves nothing that a later --newer run (or Make) skips.
TEST(CliHostile, OnlyAFinishedLibraryIsUpToDate) {
  const std::string convert = ZORVAN_CLI
      " convert --no-settings --yes --newer --report json --img-width 4 "
      "--img-height 3 ";
  auto result = [](const testing::CliRun& r) {
    return OnlyLine(r.out).value("result").toString().toStdString();
  };
  {
    SCOPED_TRACE("bad first frame");
    TempDir dir;
    WriteSmallFlic(dir.file("a.flc"));
    auto bytes = testing::ReadFileBytes(dir.file("a.flc"));
    bytes.resize(128 + 10);  // the first frame is cut
    testing::WriteFileBytes(dir.file("a.flc"), bytes);
    auto r = Shell(dir.path().string(), convert + "a.flc");
    EXPECT_EQ(r.code, 1) << r.err;
    ASSERT_TRUE(fs::exists(dir.file("a.KDX")));  // empty, as a bad frame leaves it
    r = Shell(dir.path().string(), convert + "a.flc");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(result(r), "up-to-date") << r.out;
  }
  {
    SCOPED_TRACE("full disk");
    TempDir dir;
    // Frames that each differ from the one before, so that each takes room of its own: the
    // file size limit stops the library in the middle of them.
    testing::FlicBuilder b(16, 8);
    std::vector<testing::Rgb> palette(256);
    for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    b.Frame().Color256({{0, palette}}).ByteRun(testing::PatternFrame(16, 8, 0));
    for (unsigned k = 1; k < 4000; ++k) b.Frame().ByteRun(testing::PatternFrame(16, 8, k));
    b.RingFrame().ByteRun(testing::PatternFrame(16, 8, 0));
    b.WriteTo(dir.file("big.flc"));
    auto r = Shell(dir.path().string(), "trap '' XFSZ; ulimit -f 200; " + convert + "big.flc");
    EXPECT_EQ(r.code, 1) << r.err;
    // The report counts the frames the kept library holds.
    ASSERT_TRUE(fs::exists(dir.file("big.KDX")));
    const auto bytes = testing::ReadFileBytes(dir.file("big.KDX"));
    ASSERT_GE(bytes.size(), 22u);
    const int kept = bytes[20] | bytes[21] << 8;
    EXPECT_GT(kept, 0) << r.err << r.out;
    EXPECT_LT(kept, 4001);
    EXPECT_EQ(OnlyLine(r.out).value("frames").toInt(), kept) << r.out;
    // With room again, the library is made whole: it was not up to date.
    r = Shell(dir.path().string(), convert + "big.flc");
    EXPECT_EQ(result(r), "done") << r.out;
  }
  for (const bool removed : {true, false}) {
    SCOPED_TRACE(removed ? "picture removed" : "picture replaced by an older one");
    TempDir dir;
    for (int k = 0; k < 5; ++k)
      WritePng(dir.file("run000" + std::to_string(k) + ".png"), qRgb(0, 0, 255));
    WritePng(dir.file("old.png"), qRgb(255, 0, 0));
    fs::last_write_time(dir.file("old.png"),
                        fs::last_write_time(dir.file("old.png")) - std::chrono::hours(1));
    auto r = Shell(dir.path().string(), convert + "run0000.png");
    ASSERT_EQ(result(r), "done") << r.out << r.err;
    r = Shell(dir.path().string(), convert + "run0000.png");
    EXPECT_EQ(result(r), "up-to-date") << r.out;
    if (removed) {
      fs::remove(dir.file("run0002.png"));
    } else {
      fs::rename(dir.file("old.png"), dir.file("run0003.png"));
    }
    r = Shell(dir.path().string(), convert + "run0000.png");
    EXPECT_EQ(result(r), "done") << r.out;
    EXPECT_EQ(OnlyLine(r.out).value("frames").toInt(), removed ? 2 : 5);
  }
}

// A sequence converted without its frames has a library that cannot count its pictures: it is up
// to date only while the pictures are those it was made from, and only when it was finished.
TEST(CliHostile, ASequenceWithoutItsFramesIsUpToDateOnlyWhileItsPicturesAreTheSame) {
  {
    TempDir probe;
    testing::WriteFileBytes(probe.file("x"), {1});
    if (::setxattr(probe.file("x").c_str(), "user.zorvan.probe", "1", 1, 0) != 0)
      GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
  }
  const std::string convert =
      ZORVAN_CLI " convert --no-settings --yes --newer --no-write-frames --report json ";
  auto result = [](const testing::CliRun& r) {
    return OnlyLine(r.out).value("result").toString().toStdString();
  };
  const std::vector<std::pair<std::string, std::function<void(TempDir&)>>> changes = {
      {"picture added", [](TempDir& d) { WritePng(d.file("run0005.png"), qRgb(0, 0, 255)); }},
      {"picture removed", [](TempDir& d) { fs::remove(d.file("run0004.png")); }},
      {"picture in the middle removed", [](TempDir& d) { fs::remove(d.file("run0002.png")); }},
      {"picture replaced by an older one",
       [](TempDir& d) { fs::rename(d.file("old.png"), d.file("run0003.png")); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    TempDir dir;
    for (int k = 0; k < 5; ++k)
      WritePng(dir.file("run000" + std::to_string(k) + ".png"), qRgb(0, 0, 255));
    WritePng(dir.file("old.png"), qRgb(255, 0, 0));
    fs::last_write_time(dir.file("old.png"),
                        fs::last_write_time(dir.file("old.png")) - std::chrono::hours(1));
    auto r = Shell(dir.path().string(), convert + "run0000.png");
    ASSERT_EQ(result(r), "done") << r.out << r.err;
    EXPECT_EQ(OnlyLine(r.out).value("frames").toInt(), 0);
    r = Shell(dir.path().string(), convert + "run0000.png");
    EXPECT_EQ(result(r), "up-to-date") << r.out;
    change(dir);
    r = Shell(dir.path().string(), convert + "run0000.png");
    EXPECT_EQ(result(r), "done") << r.out;
    r = Shell(dir.path().string(), convert + "run0000.png");
    EXPECT_EQ(result(r), "up-to-date") << r.out;
  }
  {
    SCOPED_TRACE("a failed run");
    TempDir dir;
    for (int k = 0; k < 5; ++k)
      WritePng(dir.file("run000" + std::to_string(k) + ".png"), qRgb(0, 0, 255));
    auto r = Shell(dir.path().string(), convert + "run0000.png");
    ASSERT_EQ(result(r), "done") << r.out << r.err;
    testing::WriteFileBytes(dir.file("run0003.png"), {0x89, 'P', 'N', 'G', 0});
    r = Shell(dir.path().string(), convert + "run0000.png");
    EXPECT_EQ(r.code, 1) << r.err;
    ASSERT_TRUE(fs::exists(dir.file("run0000.KDX")));
    // The failure left a library of no mark, and the time 0: converted, and failing, again.
    r = Shell(dir.path().string(), convert + "run0000.png");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(result(r), "up-to-date") << r.out;
    WritePng(dir.file("run0003.png"), qRgb(0, 0, 255));
    r = Shell(dir.path().string(), convert + "run0000.png");
    EXPECT_EQ(result(r), "done") << r.out;
  }
}

// A library holds 65535 frames at most: a source with more is cut there, and the cut is told as
// the end of the conversion, never as done. Here the frames are there and the ring frame is lost.
TEST(CliHostile, FramesPastTheLibrarysRoomEndAsACut) {
  TempDir dir;
  testing::FlicBuilder b(1, 1);
  b.Frame().ByteRun({0});
  for (int k = 1; k < 65535; ++k) b.Frame();
  b.RingFrame().ByteRun({0});
  b.WriteTo(dir.file("long.flc"));
  auto r = RunTool({"convert", "--no-settings", "--report", "json", dir.file("long.flc")});
  EXPECT_EQ(r.code, 1) << r.err;
  const QJsonObject line = OnlyLine(r.out);
  EXPECT_EQ(line.value("result").toString(), "cancelled");
  EXPECT_EQ(line.value("frames").toInt(), 65535);
  EXPECT_NE(line.value("reason").toString().toStdString().find("не более 65535 кадров"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(line.value("code").toString(), "library-full") << r.out;
  // The closing line joins the reason and what was stored without a stray full stop.
  EXPECT_NE(r.err.find("не сохранены; 65535"), std::string::npos) << r.err;
}

// Small files that used to ask for gigabytes or minutes: each is refused (or ends) at once, within
// its budget.
TEST(CliHostile, BombsAreHeldToTheirBudgetAndTheirSize) {
  struct Case {
    const char* what;
    std::function<void(TempDir&)> make;
    std::string options;  // before the source, after the common ones
    const char* source;
    const char* reason;
  };
  const Case cases[] = {
      {"FLIC canvas over the budget",
       [](TempDir& d) {
         testing::FlicBuilder b(65535, 8192);
         b.Frame().Black();
         b.WriteTo(d.file("wide.flc"));
       },
       "--max-picture-mb 16", "wide.flc", "is too large: more than 16 MB"},
      {"IMG frame size over the budget",
       [](TempDir& d) {
         testing::ImgBuilder()
             .Record()
             .Block(2, 0, testing::ImgRun(5, 12))
             .WriteTo(d.file("t.img"));
       },
       "--max-picture-mb 16 --img-width 4000 --img-height 4000", "t.img", "too large"},
      {"sequence frame size over the budget",
       [](TempDir& d) {
         for (int k = 0; k < 2; ++k) {
           QImage dot(1, 1, QImage::Format_RGB32);
           dot.fill(qRgb(1, 2, 3));
           dot.save(QString::fromStdString(d.file("dot000" + std::to_string(k) + ".png")));
         }
       },
       "--max-picture-mb 16 --img-width 4000 --img-height 4000", "dot0000.png", "too large"},
      {"WebP canvas whose decoder holds more than the budget",
       [](TempDir& d) {
         const std::vector<testing::WebpFrame> frames{{0, 0, 2, 2, {255, 0, 0}},
                                                      {0, 0, 2, 2, {0, 255, 0}}};
         testing::WriteFileBytes(d.file("big.webp"),
                                 testing::EncodeWebpAnimation(2048, 2048, frames, false, 0));
       },
       "--max-picture-mb 16", "big.webp", "too large"},
      {"GIF screen whose decoders hold more than the budget",
       [](TempDir& d) {
         std::vector<testing::GifFrame> frames(2, testing::FullGifFrame(2, 2, 1));
         testing::WriteFileBytes(d.file("big.gif"),
                                 testing::EncodeGif(2048, 2048, {{0, 0, 0}, {255, 0, 0}}, frames));
       },
       "--max-picture-mb 16", "big.gif", "too large"},
      {"FLIC of BLACK chunks",
       [](TempDir& d) {
         testing::FlicBuilder b(4000, 4000);
         auto& frame = b.Frame();
         for (int k = 0; k < 4000; ++k) frame.Black();
         b.WriteTo(d.file("black.flc"));
       },
       "--frame-size-mode 0", "black.flc", "more work than the file's size allows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir);
    const auto started = std::chrono::steady_clock::now();
    const auto r = Shell(dir.path().string(), std::string(ZORVAN_CLI) +
                                                  " convert --no-settings --yes --report json " +
                                                  c.options + " " + c.source);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(OnlyLine(r.out).value("reason").toString().toStdString().find(c.reason),
              std::string::npos)
        << r.out;
  }
  // The largest of the tool's runs above stayed near what its budget allows.
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  EXPECT_LT(children.ru_maxrss, (512 + 64 + 64) * 1024) << "kilobytes";
}

// An IMG animation's pictures go beside its library, not into the folder the tool runs in; they
// replace pictures that are there only with --yes, and never those of another animation or a
// file the run reads.
TEST(CliHostile, SavedPicturesLandOnNothingTheyShouldNot) {
  TempDir dir;
  fs::create_directories(dir.file("anim"));
  const auto img = [&](const std::string& name) {
    testing::ImgBuilder().Record().Block(2, 0, testing::ImgRun(5, 12)).WriteTo(dir.file(name));
  };
  img("anim/walk.img");
  img("anim/walkers.img");
  fs::create_directories(dir.file("elsewhere"));
  const std::string convert =
      std::string(ZORVAN_CLI) + " convert --no-settings --img-width 4 --img-height 3 --save-bmp ";
  // Run in another folder: the pictures go beside the library; the second animation's would go
  // over the first's.
  auto r = Shell(dir.file("elsewhere"), convert + "-r ../anim");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_TRUE(fs::exists(dir.file("anim/WALK0000.bmp")));
  EXPECT_FALSE(fs::exists(dir.file("elsewhere/WALK0000.bmp")));
  EXPECT_NE(r.err.find("walkers.img: the pictures "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("would be written over those of ../anim/walk.img"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir.file("anim/walkers.KDX")));

  // A picture that is there is replaced only with --yes, and refused before the library is made.
  fs::remove(dir.file("anim/walk.KDX"));
  const auto before = testing::ReadFileBytes(dir.file("anim/WALK0000.bmp"));
  testing::WriteFileBytes(dir.file("anim/WALK0000.bmp"), {'m', 'i', 'n', 'e'});
  r = Shell(dir.file("anim"), convert + "walk.img");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("WALK0000.bmp exists; not replaced (use --yes to replace it)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(testing::ReadFileBytes(dir.file("anim/WALK0000.bmp")),
            std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
  EXPECT_FALSE(fs::exists(dir.file("anim/walk.KDX")));
  r = Shell(dir.file("anim"), convert + "--yes walk.img");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(testing::ReadFileBytes(dir.file("anim/WALK0000.bmp")), before);

  // A sequence given in the same run is read from the very names the pictures would take.
  r = Shell(dir.file("anim"), convert + "--yes walk.img WALK0000.bmp");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("a file that WALK0000.bmp is made from"), std::string::npos) << r.err;
}

// Jobs at once that read pictures end as they say: the tool's exit is clean (Qt's image plugins,
// first used on a job's thread, were freed twice at exit and the tool aborted after its work).
TEST(CliHostile, JobsAtOnceReadingPicturesExitCleanly) {
  TempDir dir;
  std::string sources;
  for (int k = 0; k < 4; ++k) {
    const std::string folder = "s" + std::to_string(k);
    fs::create_directories(dir.path() / folder);
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(qRgb(10 * k, 2, 3));
    ASSERT_TRUE(dot.save(QString::fromStdString(dir.file(folder + "/dot0000.png"))));
    sources += " " + folder + "/dot0000.png";
  }
  for (int run = 0; run < 3; ++run) {
    const auto r = Shell(dir.path().string(),
                         std::string(ZORVAN_CLI) + " convert --no-settings --yes -j 4" + sources);
    EXPECT_EQ(r.code, 0) << r.err;
  }
}

// A GIF or a sprite sheet extracted from a library never lands on the library itself, whatever
// the library is called (it was replaced, and the run said so as a success).
TEST(CliHostile, AnExtractIsNotWrittenOverItsLibrary) {
  TempDir dir;
  WriteSmallFlic(dir.file("walk.flc"));
  ASSERT_EQ(RunTool({"convert", "--no-settings", dir.file("walk.flc")}).code, 0);
  const std::string library = Slurp(dir.file("walk.KDX"));
  const struct {
    const char* name;
    std::vector<std::string> args;  // before the library and the target
    const char* target;
  } cases[] = {
      {"anim.gif", {}, "anim.gif"},
      {"sheet.png", {"--sheet"}, "sheet.png"},
      {"sheet.json", {"--sheet"}, "sheet.png"},  // the sheet's JSON beside it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::copy_file(dir.file("walk.KDX"), dir.file(c.name), fs::copy_options::overwrite_existing);
    std::vector<std::string> args = {"extract"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(dir.file(c.name));
    args.push_back(dir.path().string() + "/./" + c.target);
    const auto r = RunTool(args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("would be written over the library"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(dir.file(c.name)), library);
  }

  // A sheet whose name is no UTF-8: its JSON stays UTF-8, the name's stray byte as U+FFFD.
  const auto r = RunTool({"extract", "--sheet", dir.file("walk.KDX"), dir.file("s\xff.png")});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string json = Slurp(dir.file("s\xff.json"));
  EXPECT_TRUE(StrictUtf8(json)) << json;
  EXPECT_NE(json.find("\"image\": \"s\\ufffd.png\""), std::string::npos) << json;
}

// Aseprite files converted at once share the picture budget: each job's canvas is granted before
// it is made, and a job waits for its turn, saying so (four canvases were made at once).
TEST(CliHostile, AsepriteJobsAtOnceShareTheBudget) {
  TempDir dir;
  testing::AseSprite s{2048, 2048};
  s.layers = {{"dot"}};
  for (int f = 0; f < 20; ++f)
    s.frames.push_back({100, {testing::AseCelSpec::Image(0, int16_t(f), 0, 1, 1, {9, 9, 9, 255})}});
  std::string sources;
  for (int k = 0; k < 4; ++k) {
    const std::string name = "s" + std::to_string(k) + ".aseprite";
    testing::WriteFileBytes(dir.file(name), testing::BuildAseprite(s));
    sources += " " + name;
  }
  // 28 MB a canvas (the sprite's and the frame made from it), under a budget of 32 MB.
  const auto r = Shell(dir.path().string(),
                       std::string(ZORVAN_CLI) +
                           " convert --no-settings --yes --max-picture-mb 32 --frame-size-mode 0 "
                           "-j 4" +
                           sources);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("waiting for memory"), std::string::npos) << r.err;
  // One canvas at a time, not four (a sanitizer's shadow memory takes more of its own).
#ifndef __SANITIZE_ADDRESS__
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  EXPECT_LT(children.ru_maxrss, 90 * 1024) << "kilobytes";
#endif
}

// Pictures read at once share the picture budget too: a sequence's first picture and a sheet are
// granted what reading them holds before they are read, and a job waits its turn, saying so (four
// were decoded at once, four times the budget).
TEST(CliHostile, PictureJobsAtOnceShareTheBudget) {
  TempDir dir;
  QImage picture(2048, 2048, QImage::Format_ARGB32);
  picture.fill(qRgba(200, 10, 10, 255));
  std::string sources;
  for (int k = 0; k < 4; ++k) {
    const std::string name = "p" + std::to_string(k) + "_0000.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file(name))));
    sources += " " + name;
  }
  // 80 MB while each is read (20 bytes a pixel), under a budget of 100 MB: one at a time.
  for (const std::string sheet : {"", " --sheet-cell 1024 1024"}) {
    SCOPED_TRACE(sheet);
    const auto r = Shell(dir.path().string(),
                         std::string(ZORVAN_CLI) +
                             " convert --no-settings --yes --max-picture-mb 100 --frame-size-mode 0"
                             " -j 4" +
                             sheet + sources);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("waiting for memory"), std::string::npos) << r.err;
  }
}

// An Aseprite file's tilesets are granted as they are read: files opened at once take turns
// (each read its tilesets whole, four budgets at once, before any grant was asked for).
TEST(CliHostile, AsepriteTilesetsOpenedAtOnceShareTheBudget) {
  TempDir dir;
  testing::AseSprite s{64, 64};
  s.layers = {{"dot"}};
  s.tilesets = {{0, 2, 3072, 64, 64, std::vector<uint8_t>(size_t{48} << 20, 0)}};
  s.frames = {{100, {testing::AseCelSpec::Image(0, 0, 0, 1, 1, {9, 9, 9, 255})}}};
  const std::vector<uint8_t> bytes = testing::BuildAseprite(s);
  std::string sources;
  for (int k = 0; k < 4; ++k) {
    const std::string name = "t" + std::to_string(k) + ".aseprite";
    testing::WriteFileBytes(dir.file(name), bytes);
    sources += " " + name;
  }
  // 48 MB of tiles each, under a budget of 64 MB: one file at a time.
  const auto r = Shell(dir.path().string(), std::string(ZORVAN_CLI) +
                                                " convert --no-settings --yes --max-picture-mb 64 "
                                                "-j 4" +
                                                sources);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("waiting for memory"), std::string::npos) << r.err;
#ifndef __SANITIZE_ADDRESS__
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  EXPECT_LT(children.ru_maxrss, 120 * 1024) << "kilobytes";
#endif
}

}  // namespace
}  // namespace zorvan
