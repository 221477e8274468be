// zorvan-cli convert --watch, run as a program: what each change converts again, bursts of saves,
// damaged saves, and the signals that end it. Every wait is for an event (a report line, a line
// on stderr, a marker file), with a timeout far beyond what an idle machine needs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>

#include "cli/cli_run.h"
#include "cli/source_watcher.h"
#include "support/aseprite_builder.h"
#include "support/bmp_fixture.h"
#include "support/flic_builder.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace zorvan {
namespace {

namespace fs = std::filesystem;
using testing::AcceptedFrames;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::Touch;
using testing::WriteFileBytes;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = std::chrono::seconds(60);

Bytes Picture(int k, uint8_t shade = 0) {
  testing::BmpPicture picture(8, 6, {static_cast<uint8_t>(40 * k), shade, 255});
  picture.at(k % 8, 2) = {255, 255, 0};
  return testing::EncodeBmp24(picture);
}

// A one-frame FLIC of one colour.
void WriteFlic(const std::string& path, testing::Rgb colour) {
  testing::FlicBuilder b(8, 6);
  std::vector<testing::Rgb> palette(256, colour);
  b.Frame().Color256({{0, palette}}).ByteRun(Bytes(48, 1));
  b.RingFrame().ByteRun(Bytes(48, 1));
  b.WriteTo(path);
}

std::vector<std::string> Unfinished(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().find("unfinished") != std::string::npos)
      names.push_back(e.path().string());
  return names;
}

// zorvan-cli in the background, its stdout and stderr read as they come.
class WatchingTool {
 public:
  // hold_at: the tool waits as it opens that file, until the test releases it.
  explicit WatchingTool(const std::vector<std::string>& args, const std::string& hold_at = {})
      : process_(Command(args), true, {ZORVAN_HOLD_OPEN, hold_at}) {}

  // The next report line as a JSON object; none when it did not come in time.
  std::optional<QJsonObject> NextReport() {
    const std::optional<std::string> line = process_.NextLine(kPatience);
    if (!line) return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(*line));
    EXPECT_TRUE(doc.isObject()) << *line;
    return doc.object();
  }

  // Waits until stderr holds text.
  bool WaitForErr(const std::string& text) { return process_.WaitForErr(text, kPatience); }

  // Waits until the tool is held at its file.
  bool WaitHeld() { return process_.WaitHeld(kPatience); }
  void Release() { process_.Release(); }

  void Signal(int signal) { process_.Signal(signal); }

  // The exit status, after reading what is left of its output.
  int Wait() { return process_.Wait(); }

  const std::string& err() const { return process_.err(); }

 private:
  static std::vector<std::string> Command(const std::vector<std::string>& args) {
    std::vector<std::string> all{ZORVAN_CLI};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  testing::ToolProcess process_;
};

std::string Text(const QJsonObject& o, const char* key) {
  return o.value(key).toString().toStdString();
}

std::vector<std::string> Options(std::vector<std::string> more) {
  std::vector<std::string> args{"convert", "--no-settings", "--img-width", "8",      "--img-height",
                                "6",       "--report",      "json",        "--watch"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A tree with a sequence and a FLIC: each change converts again the one library it touches.
TEST(Watch, ConvertsAgainExactlyWhatEachChangeTouches) {
  TempDir dir;
  const std::string src = dir.file("src"), out = dir.file("out");
  fs::create_directories(src + "/seq");
  fs::create_directories(src + "/anim");
  const auto picture = [&](int k) { return src + "/seq/walk000" + std::to_string(k) + ".bmp"; };
  for (int k = 0; k < 4; ++k) WriteFileBytes(picture(k), Picture(k));
  WriteFlic(src + "/anim/jump.flc", {255, 0, 0});
  WatchingTool tool(Options({"-r", "--output-dir", out, "--depfile", dir.file("deps.d"), src}));
  for (const char* library : {"/anim/jump.KDX", "/seq/walk0000.KDX"}) {
    const auto first = tool.NextReport();
    ASSERT_TRUE(first) << tool.err();
    EXPECT_EQ(Text(*first, "library"), out + library);
    EXPECT_EQ(Text(*first, "result"), "done");
  }
  ASSERT_TRUE(tool.WaitForErr("watching")) << tool.err();
  const std::string sequence_library = out + "/seq/walk0000.KDX";
  const auto jump_made = fs::last_write_time(out + "/anim/jump.KDX");

  struct Step {
    const char* what;
    std::function<void()> change;
    std::string source;  // of the one report that follows
    std::string result;
    int frames;  // in the sequence's library afterwards
  };
  const Step steps[] = {
      {"a picture in the middle changed", [&] { WriteFileBytes(picture(2), Picture(2, 200)); },
       picture(0), "done", 4},
      {"a picture added at the end", [&] { WriteFileBytes(picture(4), Picture(4)); }, picture(0),
       "done", 5},
      {"a picture in the middle removed", [&] { fs::remove(picture(3)); }, picture(0), "done", 3},
      {"a new source in a folder",
       [&] {
         WriteFlic(src + "/anim/run.flc", {0, 0, 255});
       },
       src + "/anim/run.flc", "done", 3},
      {"a new folder with a source",
       [&] {
         fs::create_directories(src + "/new/deeper");
         WriteFlic(src + "/new/deeper/hop.flc", {0, 255, 0});
       },
       src + "/new/deeper/hop.flc", "done", 3},
      {"the first picture removed", [&] { fs::remove(picture(0)); }, picture(0), "gone", 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const auto report = tool.NextReport();
    ASSERT_TRUE(report) << tool.err();
    EXPECT_EQ(Text(*report, "source"), step.source);
    EXPECT_EQ(Text(*report, "result"), step.result) << tool.err();
    EXPECT_EQ(AcceptedFrames(sequence_library), step.frames);
  }
  EXPECT_TRUE(fs::exists(out + "/new/deeper/hop.KDX"));
  EXPECT_EQ(fs::last_write_time(out + "/anim/jump.KDX"), jump_made);
  EXPECT_NE(tool.err().find(picture(0) + ": no longer a source; its library is kept"),
            std::string::npos)
      << tool.err();
  tool.Signal(SIGINT);
  EXPECT_EQ(tool.Wait(), 0);
  // The depfile names what the libraries are made from at the end.
  std::ifstream depfile(dir.file("deps.d"));
  std::stringstream deps;
  deps << depfile.rdbuf();
  EXPECT_NE(deps.str().find(out + "/new/deeper/hop.KDX: " + src + "/new/deeper/hop.flc\n"),
            std::string::npos)
      << deps.str();
  EXPECT_EQ(deps.str().find("walk0000.KDX"), std::string::npos) << deps.str();
}

// A 2 x 2 Aseprite file of three frames of the shade given, with the tags named.
void WriteAseprite(const std::string& path, uint8_t shade, const std::vector<std::string>& tags) {
  testing::AseSprite s(2, 2);
  s.layers = {{"paint"}};
  for (uint16_t f = 0; f < 3; ++f) {
    const std::array<uint8_t, 4> c{shade, static_cast<uint8_t>(85 * f), 0, 255};
    s.frames.push_back(
        {100, {testing::AseCelSpec::Image(0, 0, 0, 2, 2, testing::Rgba({c, c, c, c}))}});
  }
  for (size_t t = 0; t < tags.size(); ++t)
    s.tags.push_back({static_cast<uint16_t>(t), 2, 0, 0, tags[t]});
  WriteFileBytes(path, testing::BuildAseprite(s));
}

// An Aseprite file's tags make libraries of their own (--split-tags, --tag): after each save the
// watch converts those libraries, names them in its messages, its report and its depfile, and
// replaces them without asking, as the ones it made itself. A tag removed is told gone.
TEST(Watch, AnAsepriteFilesTagLibrariesAreTheOnesNamed) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::string> libraries;  // made by the first pass and by the save
  } cases[] = {{"split", {"--split-tags"}, {"hero_walk.KDX", "hero_idle.KDX"}},
               {"one tag", {"--tag", "idle"}, {"hero_idle.KDX"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string file = dir.file("hero.aseprite");
    WriteAseprite(file, 0, {"walk", "idle"});
    std::vector<std::string> options = c.options;
    for (const std::string& more : {std::string("--depfile"), dir.file("deps.d"), file})
      options.push_back(more);
    WatchingTool tool(Options(options));
    const auto reports = [&](const char* result) {
      for (const std::string& library : c.libraries) {
        const auto report = tool.NextReport();
        ASSERT_TRUE(report) << tool.err();
        EXPECT_EQ(Text(*report, "library"), dir.file(library));
        EXPECT_EQ(Text(*report, "result"), result) << tool.err();
      }
    };
    reports("done");
    ASSERT_TRUE(tool.WaitForErr("watching")) << tool.err();
    WriteAseprite(file, 170, {"walk", "idle"});
    reports("done");
    for (const std::string& library : c.libraries) {
      EXPECT_TRUE(tool.WaitForErr(dir.file(library) + " made from " + file + ": ")) << tool.err();
      EXPECT_EQ(AcceptedFrames(dir.file(library)), library == "hero_walk.KDX" ? 3 : 2);
    }
    EXPECT_FALSE(fs::exists(dir.file("hero.KDX")));
    EXPECT_EQ(tool.err().find("hero.KDX"), std::string::npos) << tool.err();
    std::string deps;
    for (const std::string& library : c.libraries) deps += dir.file(library) + ": " + file + "\n";
    EXPECT_EQ(testing::Slurp(std::fopen(dir.file("deps.d").c_str(), "rb")), deps);
    if (c.libraries.size() == 2) {
      // The tag idle removed: its library is kept, and named gone; walk's is made again.
      WriteAseprite(file, 85, {"walk"});
      auto report = tool.NextReport();
      ASSERT_TRUE(report) << tool.err();
      EXPECT_EQ(Text(*report, "library"), dir.file("hero_idle.KDX"));
      EXPECT_EQ(Text(*report, "result"), "gone");
      report = tool.NextReport();
      ASSERT_TRUE(report) << tool.err();
      EXPECT_EQ(Text(*report, "library"), dir.file("hero_walk.KDX"));
      EXPECT_EQ(Text(*report, "result"), "done");
      EXPECT_TRUE(fs::exists(dir.file("hero_idle.KDX")));
    }
    tool.Signal(SIGINT);
    EXPECT_EQ(tool.Wait(), 0);
    if (c.libraries.size() == 2) {
      EXPECT_EQ(testing::Slurp(std::fopen(dir.file("deps.d").c_str(), "rb")),
                dir.file("hero_walk.KDX") + ": " + file + "\n");
    }
  }
}

// A painting program's save: the file written in two parts, a temporary renamed over it, its
// time set. One conversion follows, then nothing until the next change (the other source's).
TEST(Watch, ABurstOfWritesMakesOneConversion) {
  TempDir dir;
  WriteFlic(dir.file("walk.flc"), {255, 0, 0});
  WriteFlic(dir.file("other.flc"), {0, 0, 255});
  WatchingTool tool(Options({"--yes", "--watch-quiet", "1000", dir.path().string()}));
  ASSERT_TRUE(tool.NextReport() && tool.NextReport()) << tool.err();
  ASSERT_TRUE(tool.WaitForErr("watching")) << tool.err();
  TempDir elsewhere;
  testing::WriteSmallFlic(elsewhere.file("new.flc"));
  const Bytes saved = ReadFileBytes(elsewhere.file("new.flc"));
  {
    std::ofstream file(dir.file("walk.flc"), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(saved.data()), 100);
    file.flush();
    file.write(reinterpret_cast<const char*>(saved.data()) + 100,
               static_cast<std::streamsize>(saved.size() - 100));
  }
  WriteFileBytes(dir.file("walk.flc~"), saved);
  fs::rename(dir.file("walk.flc~"), dir.file("walk.flc"));
  Touch(dir.file("walk.flc"));
  const auto report = tool.NextReport();
  ASSERT_TRUE(report) << tool.err();
  EXPECT_EQ(Text(*report, "source"), dir.file("walk.flc"));
  EXPECT_EQ(report->value("frames").toInt(), 4);
  Touch(dir.file("other.flc"));
  const auto next = tool.NextReport();
  ASSERT_TRUE(next) << tool.err();
  EXPECT_EQ(Text(*next, "source"), dir.file("other.flc")) << "the burst made two conversions";
  tool.Signal(SIGTERM);
  EXPECT_EQ(tool.Wait(), 0);
}

// A save that breaks the file leaves the library as it was; the next good save makes it again.
TEST(Watch, ADamagedSaveKeepsTheOldLibraryAndTheNextGoodSaveRebuildsIt) {
  TempDir dir;
  const std::string source = dir.file("walk.flc"), library = dir.file("walk.KDX");
  WriteFlic(source, {255, 0, 0});
  WatchingTool tool(Options({source}));
  ASSERT_TRUE(tool.NextReport());
  ASSERT_TRUE(tool.WaitForErr("watching")) << tool.err();
  const Bytes old = ReadFileBytes(library);
  testing::WriteSmallFlic(dir.file("good.flc"));
  const Bytes good = ReadFileBytes(dir.file("good.flc"));
  const struct {
    const char* what;
    Bytes bytes;
  } damages[] = {{"cut in its header", Bytes(good.begin(), good.begin() + 60)},
                 {"cut before its first frame", Bytes(good.begin(), good.begin() + 140)}};
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.what);
    WriteFileBytes(source, damage.bytes);
    const auto report = tool.NextReport();
    ASSERT_TRUE(report) << tool.err();
    EXPECT_NE(Text(*report, "result"), "done");
    EXPECT_EQ(ReadFileBytes(library), old);
  }
  EXPECT_NE(tool.err().find("converted again at its next change"), std::string::npos) << tool.err();
  WriteFileBytes(source, good);
  const auto report = tool.NextReport();
  ASSERT_TRUE(report) << tool.err();
  EXPECT_EQ(Text(*report, "result"), "done");
  EXPECT_EQ(AcceptedFrames(library), 4);
  tool.Signal(SIGINT);
  EXPECT_EQ(tool.Wait(), 0);
}

// Ctrl+C or SIGTERM, idle or in the middle of a conversion: the conversion under way ends whole,
// nothing unfinished is left, the exit code is 0.
TEST(Watch, SignalsEndItAfterTheConversionUnderWay) {
  if (!testing::kToolCanBeHeld) GTEST_SKIP() << "skipped: a sanitized tool cannot be held";
  enum When { Idle, FirstPass, Rebuild };
  const struct {
    const char* what;
    int signal;
    When when;
    int frames;
  } cases[] = {{"SIGINT while idle", SIGINT, Idle, 6},
               {"SIGINT in the first pass", SIGINT, FirstPass, 6},
               {"SIGTERM in a rebuild", SIGTERM, Rebuild, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto picture = [&](int k) { return dir.file("walk000" + std::to_string(k) + ".bmp"); };
    for (int k = 0; k < 6; ++k) WriteFileBytes(picture(k), Picture(k));
    const std::string hold = c.when == FirstPass ? picture(3) : c.when == Rebuild ? picture(6) : "";
    WatchingTool tool(Options({picture(0)}), hold);
    if (c.when != FirstPass) {
      ASSERT_TRUE(tool.WaitForErr("watching")) << tool.err();
    }
    if (c.when == Rebuild) WriteFileBytes(picture(6), Picture(6));
    if (c.when != Idle) {
      ASSERT_TRUE(tool.WaitHeld()) << tool.err();
    }
    tool.Signal(c.signal);
    if (c.when != Idle) tool.Release();
    const int status = tool.Wait();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << tool.err();
    EXPECT_EQ(AcceptedFrames(dir.file("walk0000.KDX")), c.frames);
    EXPECT_TRUE(Unfinished(dir.path()).empty());
  }
}

// The watch begins before the first pass: a picture saved while that pass converts its sequence
// (held as it opens picture 3) is converted again after it.
TEST(Watch, ASaveDuringTheFirstPassIsConvertedAfterIt) {
  if (!testing::kToolCanBeHeld) GTEST_SKIP() << "skipped: a sanitized tool cannot be held";
  TempDir dir;
  const auto picture = [&](int k) { return dir.file("walk000" + std::to_string(k) + ".bmp"); };
  for (int k = 0; k < 6; ++k) WriteFileBytes(picture(k), Picture(k));
  WatchingTool tool(Options({picture(0)}), picture(3));
  ASSERT_TRUE(tool.WaitHeld()) << tool.err();
  WriteFileBytes(picture(1), Picture(1, 200));
  tool.Release();
  for (int pass = 0; pass < 2; ++pass) {
    const auto report = tool.NextReport();
    ASSERT_TRUE(report) << tool.err();
    EXPECT_EQ(Text(*report, "result"), "done");
  }
  tool.Signal(SIGINT);
  EXPECT_EQ(tool.Wait(), 0);
}

// A folder named on the command line, moved away: said so, its sources told gone.
TEST(Watch, AWatchedFolderMovedAwayIsToldAndItsSourcesGone) {
  TempDir dir;
  fs::create_directories(dir.file("art"));
  WriteFlic(dir.file("art/walk.flc"), {255, 0, 0});
  WatchingTool tool(Options({dir.file("art")}));
  ASSERT_TRUE(tool.NextReport()) << tool.err();
  ASSERT_TRUE(tool.WaitForErr("watching")) << tool.err();
  fs::rename(dir.file("art"), dir.file("moved"));
  const auto report = tool.NextReport();
  ASSERT_TRUE(report) << tool.err();
  EXPECT_EQ(Text(*report, "source"), dir.file("art/walk.flc"));
  EXPECT_EQ(Text(*report, "result"), "gone");
  EXPECT_TRUE(tool.WaitForErr("the folder " + dir.file("art") +
                              " was moved or renamed; it is no longer watched"))
      << tool.err();
  EXPECT_TRUE(fs::exists(dir.file("moved/walk.KDX")));
  tool.Signal(SIGINT);
  EXPECT_EQ(tool.Wait(), 0);
}

// Past the system's limit on watches, the watch says which limit and goes on with what it has.
TEST(Watch, TellsTheLimitOnWatchesAndGoesOn) {
  TempDir dir;
  for (const char* folder : {"a", "b", "c"}) fs::create_directories(dir.file(folder));
  char* text = nullptr;
  size_t size = 0;
  std::FILE* err = open_memstream(&text, &size);
  int watches = 0;
  {
    cli::SourceWatcher watcher({{dir.path().string()}, true, {}, nullptr, {}}, {}, err);
    watcher.add_watch = [&](int fd, const char* path, uint32_t mask) {
      if (watches++ < 2) return ::inotify_add_watch(fd, path, mask);
      errno = ENOSPC;
      return -1;
    };
    ASSERT_TRUE(watcher.Start());
    EXPECT_EQ(watcher.WatchedFolders(), 2u);
  }
  std::fclose(err);
  const std::string told(text, size);
  std::free(text);
  std::ifstream limit("/proc/sys/fs/inotify/max_user_watches");
  std::string value;
  limit >> value;
  EXPECT_NE(told.find("fs.inotify.max_user_watches = " + value), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
}

}  // namespace
}  // namespace zorvan
