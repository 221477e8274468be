// Aseprite files through zorvan-cli convert: one library of all frames, one tag, one library a
// tag, and what the report tells of them.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_run.h"
#include "kdx/kdx_library.h"
#include "support/aseprite_builder.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::AseCelSpec;
using testing::AseSprite;
using testing::RunTool;

// 2 x 2, four frames; frame f is red at level f (colour number f in the library), its duration
// 10 x (f + 1) ms. A hidden layer draws white over everything.
AseSprite FourFrames() {
  AseSprite s(2, 2);
  s.layers = {{"paint"}, {"sketch", 2}};
  for (int f = 0; f < 4; ++f) {
    const std::array<uint8_t, 4> red{static_cast<uint8_t>(85 * f), 0, 0, 255};
    s.frames.push_back({static_cast<uint16_t>(10 * (f + 1)),
                        {AseCelSpec::Image(0, 0, 0, 2, 2, testing::Rgba({red, red, red, red})),
                         AseCelSpec::Image(1, 0, 0, 1, 1, testing::Rgba({{255, 255, 255, 255}}))}});
  }
  s.tags = {{1, 3, 2, 0, "walk"}, {0, 0, 0, 0, "idle"}};
  return s;
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = testing::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The colour of each frame's first pixel, in the library's order.
std::vector<int> FrameColours(const std::string& library) {
  std::vector<int> colours;
  auto opened = KdxLibrary::Open(library, KdxOpening::Strict);
  if (!opened.ok()) return {-1};
  for (size_t i = 0; i < opened.value->Entries().size(); ++i) {
    auto frame = opened.value->Frame(i);
    colours.push_back(frame.ok() ? frame.value->Pixels.at(0) : -1);
  }
  return colours;
}

TEST(AsepriteCli, AllFramesOneTagOrEachTagItsOwnLibrary) {
  testing::TempDir dir;
  const std::string file = dir.file("hero.aseprite");
  testing::WriteFileBytes(file, testing::BuildAseprite(FourFrames()));

  const auto all = RunTool({"convert", "--no-settings", "--report", "json", file});
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_EQ(FrameColours(dir.file("hero.KDX")), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_NE(
      all.out.find("\"tag\":null,\"durations_ms\":[10,20,30,40],\"hidden_layers\":[\"sketch\"]"),
      std::string::npos)
      << all.out;

  // A ping-pong tag over frames 2-4 plays there and back.
  const auto walk =
      RunTool({"convert", "--no-settings", "--report", "json", "--tag", "walk", file});
  ASSERT_EQ(walk.code, 0) << walk.err;
  EXPECT_EQ(FrameColours(dir.file("hero_walk.KDX")), (std::vector<int>{1, 2, 3, 2, 1}));
  EXPECT_NE(walk.out.find("\"tag\":\"walk\",\"durations_ms\":[20,30,40,30,20]"), std::string::npos)
      << walk.out;
  const auto missing = RunTool({"convert", "--no-settings", "--tag", "run", file});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("нет метки run; метки файла: walk, idle"), std::string::npos)
      << missing.err;

  std::filesystem::remove(dir.file("hero_walk.KDX"));
  const auto split = RunTool({"convert", "--no-settings", "--split-tags", "--report", "json",
                              "--depfile", dir.file("deps.d"), file});
  ASSERT_EQ(split.code, 0) << split.err;
  EXPECT_EQ(FrameColours(dir.file("hero_walk.KDX")), (std::vector<int>{1, 2, 3, 2, 1}));
  EXPECT_EQ(FrameColours(dir.file("hero_idle.KDX")), (std::vector<int>{0}));
  EXPECT_NE(split.out.find("\"library\":\"" + dir.file("hero_idle.KDX") + "\""), std::string::npos)
      << split.out;
  const std::string deps = ReadText(dir.file("deps.d"));
  EXPECT_NE(deps.find("hero_walk.KDX: " + file), std::string::npos) << deps;
  EXPECT_NE(deps.find("hero_idle.KDX: " + file), std::string::npos) << deps;
}

// A command in folder through the shell, out of reach of a Make that runs the tests; its stdout and
// stderr together, and whether it succeeded.
std::pair<bool, std::string> Shell(const std::string& folder, const std::string& command) {
  const std::string log = folder + "/.log";
  const int status =
      std::system(("cd '" + folder + "' && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL " + command +
                   " >'" + log + "' 2>&1")
                      .c_str());
  return {status == 0, ReadText(log)};
}

// The depfile of an Aseprite file split into its tags has a rule a library: Make reads each, and
// Ninja 1.11 takes them all as the build edge's, with deps = gcc or without (the edge names every
// library then), and makes the libraries again when the file changes.
TEST(AsepriteCli, MakeAndNinjaReadTheDepfileOfEveryTagLibrary) {
  if (std::system("command -v make >/dev/null && command -v ninja >/dev/null") != 0)
    GTEST_SKIP() << "make or ninja is not installed";
  testing::TempDir dir;
  const std::string folder = dir.path().string(), file = dir.file("hero.aseprite");
  testing::WriteFileBytes(file, testing::BuildAseprite(FourFrames()));
  const std::string walk = dir.file("hero_walk.KDX"), idle = dir.file("hero_idle.KDX");
  const auto split =
      RunTool({"convert", "--no-settings", "--split-tags", "--depfile", dir.file("deps.d"), file});
  ASSERT_EQ(split.code, 0) << split.err;

  std::ofstream(dir.file("Makefile")) << "MAKEFLAGS += -rR\ninclude deps.d\n"
                                         "%:: ; $(file >>got,$@|$^)\n";
  std::filesystem::remove(walk);
  std::filesystem::remove(idle);
  const auto make = Shell(folder, "make -s " + walk + " " + idle);
  EXPECT_TRUE(make.first) << make.second;
  EXPECT_EQ(ReadText(dir.file("got")), walk + "|" + file + "\n" + idle + "|" + file + "\n");

  for (const bool deps : {true, false}) {
    SCOPED_TRACE(deps ? "deps = gcc" : "the depfile read at each run");
    std::filesystem::remove_all(dir.file(".ninja_deps"));
    std::filesystem::remove_all(dir.file(".ninja_log"));
    std::ofstream(dir.file("build.ninja"))
        << "rule r\n  command = cp deps.d edge.d && touch $out\n  depfile = edge.d\n"
        << (deps ? "  deps = gcc\n" : "") << "build " << walk << " " << idle << ": r\n";
    auto ninja = Shell(folder, "ninja && ninja -n -d explain");
    EXPECT_TRUE(ninja.first) << ninja.second;
    EXPECT_NE(ninja.second.find("no work to do"), std::string::npos) << ninja.second;
    if (deps) {
      ninja = Shell(folder, "ninja -t deps");
      EXPECT_NE(ninja.second.find(walk + ": #deps 1"), std::string::npos) << ninja.second;
      EXPECT_NE(ninja.second.find(idle + ": #deps 1"), std::string::npos) << ninja.second;
    }
    // A save of the file makes both again.
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(2));
    ninja = Shell(folder, "ninja -n -d explain");
    EXPECT_NE(ninja.second.find("older than most recent input " + file), std::string::npos)
        << ninja.second;
    EXPECT_EQ(ninja.second.find("no work to do"), std::string::npos) << ninja.second;
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(60));
  }
}

TEST(AsepriteCli, TagsThatMakeOneLibraryAreRefusedNamingBoth) {
  testing::TempDir dir;
  AseSprite s = FourFrames();
  s.tags = {{0, 1, 0, 0, "jump/up"}, {2, 3, 0, 0, "Jump_up"}};
  const std::string file = dir.file("hero.ase");
  testing::WriteFileBytes(file, testing::BuildAseprite(s));
  const auto run = RunTool({"convert", "--no-settings", "--split-tags", file});
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("Метки jump/up и Jump_up дают одну библиотеку hero_Jump_up.KDX"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("hero_jump_up.KDX")));
}

TEST(AsepriteCli, TreesTakeAsepriteFilesAndADamagedOneReplacesNoLibrary) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.file("art/sub"));
  testing::WriteFileBytes(dir.file("art/sub/a.aseprite"), testing::BuildAseprite(FourFrames()));
  // No extension of its own: known by its magic number.
  testing::WriteFileBytes(dir.file("art/b.sprite"), testing::BuildAseprite(FourFrames()));
  const auto tree = RunTool({"convert", "--no-settings", "-r", dir.file("art")});
  ASSERT_EQ(tree.code, 0) << tree.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("art/sub/a.KDX")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("art/b.KDX")));

  std::vector<uint8_t> cut = testing::BuildAseprite(FourFrames());
  cut.resize(cut.size() - 10);
  const std::string before = ReadText(dir.file("art/sub/a.KDX"));
  testing::WriteFileBytes(dir.file("art/sub/a.aseprite"), cut);
  const auto damaged =
      RunTool({"convert", "--no-settings", "--yes", dir.file("art/sub/a.aseprite")});
  EXPECT_EQ(damaged.code, 1);
  EXPECT_NE(damaged.err.find("кадр 4 из 4"), std::string::npos) << damaged.err;
  EXPECT_EQ(ReadText(dir.file("art/sub/a.KDX")), before);
}

}  // namespace
}  // namespace zorvan
