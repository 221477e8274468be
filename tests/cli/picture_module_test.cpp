#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "cli/picture_access.h"
#include "kdx/kdx_reader.h"
#include "support/aseprite_builder.h"
#include "support/flic_builder.h"
#include "support/gif_builder.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

// The other tests run the tool in their own process, with the picture functions linked in: they
// stand for the module that the real tool loads, which is tried here by running the tool.
const bool kLinkedPictures = (cli::UseLinkedPictures(pictures::LinkedPictureModule()), true);

struct ToolRun {
  int code = -1;
  std::string output;  // standard output and error, with the dynamic loader's notes
};

// Runs the built tool with the loader telling which libraries it maps.
ToolRun RunToolProcess(const std::string& args) {
  const std::string command = std::string("LD_DEBUG=files '") + ZORVAN_CLI + "' " + args + " 2>&1";
  ToolRun run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

bool Maps(const ToolRun& run, const char* library) {
  return run.output.find(library) != std::string::npos;
}

TEST(PictureModule, TheToolMapsQtOnlyWhenAPictureIsReadOrWritten) {
  ASSERT_TRUE(kLinkedPictures);
  testing::TempDir dir;
  testing::FlicBuilder flic(8, 4);
  flic.Frame()
      .Color256({{0, std::vector<testing::Rgb>(256, {9, 9, 9})}})
      .FliCopy(std::vector<uint8_t>(32, 1));
  flic.RingFrame().FliCopy(std::vector<uint8_t>(32, 1));
  flic.WriteTo(dir.file("a.flc"));
  for (const char* name : {"walk0000.png", "walk0001.png"}) {
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file(name))));
  }

  // An Aseprite file is composed by the core: no picture module either.
  testing::AseSprite sprite(2, 2);
  sprite.layers = {{"a"}};
  sprite.frames = {{100, {testing::AseCelSpec::Image(0, 0, 0, 1, 1, {9, 9, 9, 255})}}, {100, {}}};
  testing::WriteFileBytes(dir.file("b.aseprite"), testing::BuildAseprite(sprite));
  for (const std::string& args :
       {std::string("--help"), "convert --no-settings '" + dir.file("a.flc") + "'",
        "convert --no-settings --split-tags '" + dir.file("b.aseprite") + "'"}) {
    SCOPED_TRACE(args);
    const ToolRun run = RunToolProcess(args);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_FALSE(Maps(run, "libQt6")) << run.output;
    EXPECT_FALSE(Maps(run, "zorvan-cli-pictures")) << run.output;
  }
  for (const std::string& args :
       {"convert --no-settings --img-width 4 --img-height 3 '" + dir.file("walk0000.png") + "'",
        "extract '" + dir.file("walk0000.KDX") + "' '" + dir.file("frames") + "'"}) {
    SCOPED_TRACE(args);
    const ToolRun run = RunToolProcess(args);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_TRUE(Maps(run, "zorvan-cli-pictures.so")) << run.output;
  }
  int written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("frames"))) {
    written += entry.path().extension() == ".png";
  }
  EXPECT_EQ(written, 2);
}

void SavePicture(const std::string& path, int width, int height, QRgb colour) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(colour);
  // Saved under a plain name and renamed: Qt's names would not keep bytes that are no UTF-8.
  const std::string plain = std::filesystem::path(path).parent_path() / "saved.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(plain), "PNG")) << path;
  std::filesystem::rename(plain, path);
}

// Frames stored in a library: its header's count.
int StoredFrames(const std::string& library) {
  std::error_code ec;
  if (!std::filesystem::exists(library, ec)) return -1;
  const auto read = ReadKdxLibrary(testing::ReadFileBytes(library));
  return read.ok() ? read.value->FrameCount : -1;
}

// The real tool with its real module, through every picture kind and its failures: each run's
// exit code and a piece of what it says.
TEST(PictureModule, TheRealModuleConvertsRefusesAndExtracts) {
  testing::TempDir dir;
  SavePicture(dir.file("walk0000.png"), 4, 3, qRgb(255, 0, 0));
  SavePicture(dir.file("walk0001.png"), 4, 3, qRgb(0, 255, 0));
  // Names that are no UTF-8, as the system has them.
  SavePicture(dir.file("w\xff"
                       "0000.png"),
              4, 3, qRgb(0, 0, 255));
  testing::WriteFileBytes(
      dir.file("g\xff.gif"),
      testing::EncodeGif(3, 2, {{0, 0, 0}, {255, 255, 255}},
                         {testing::FullGifFrame(3, 2, 0), testing::FullGifFrame(3, 2, 1)}));
  testing::WriteFileBytes(dir.file("bad0000.png"), {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
  testing::WriteFileBytes(
      dir.file("huge.gif"),
      testing::EncodeGif(14000, 14000, {{0, 0, 0}, {255, 255, 255}},
                         {testing::FullGifFrame(1, 1, 0), testing::FullGifFrame(1, 1, 1)}));
  // A picture past the budget ends its sequence as a result, keeping the frames before it.
  SavePicture(dir.file("grow0000.png"), 4, 3, qRgb(255, 0, 0));
  SavePicture(dir.file("grow0001.png"), 600, 600, qRgb(0, 255, 0));
  ASSERT_EQ(mkfifo(dir.file("pipe0000.png").c_str(), 0600), 0);
  const std::string convert = "convert --yes --no-settings --img-width 4 --img-height 3 ";
  struct Case {
    std::string args;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {convert + "'" + dir.file("walk0000.png") + "'", 0, ""},
      {convert + "'" +
           dir.file("w\xff"
                    "0000.png") +
           "'",
       0, ""},
      {convert + "'" + dir.file("g\xff.gif") + "'", 0, ""},
      {convert + "'" + dir.file("bad0000.png") + "'", 1, "Cannot load the picture"},
      {convert + "'" + dir.file("huge.gif") + "'", 1, "too large: 14000 x 14000"},
      {convert + "--max-picture-mb 1 '" + dir.file("walk0000.png") + "'", 0, ""},
      {convert + "--max-picture-mb 1 '" + dir.file("grow0000.png") + "'", 1,
       "error: The picture " + dir.file("grow0001.png") +
           " is too large: 600 x 600; 1 frame stored"},
      {convert + "'" + dir.file("pipe0000.png") + "'", 1, "a FIFO (named pipe)"},
      {"extract '" + dir.file("walk0000.KDX") + "' '" + dir.file("frames") + "'", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = RunToolProcess(c.args);
    EXPECT_EQ(run.code, c.code) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  EXPECT_EQ(StoredFrames(dir.file("walk0000.KDX")), 2);
  EXPECT_EQ(StoredFrames(dir.file("w\xff"
                                  "0000.KDX")),
            1);
  EXPECT_EQ(StoredFrames(dir.file("g\xff.KDX")), 2);
  EXPECT_EQ(StoredFrames(dir.file("grow0000.KDX")), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("huge.KDX")));
  int extracted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("frames"))) {
    extracted += entry.path().extension() == ".png";
  }
  EXPECT_EQ(extracted, 2);
}

// Qt keeps one allocation limit for the whole process; a small picture read in one job must not
// lower it under a large one read in the other, run after run.
TEST(PictureModule, ParallelJobsOfLargeAndSmallPicturesBothComeWhole) {
  testing::TempDir dir;
  constexpr int kLarge = 12, kSmall = 150;
  char name[32];
  for (int i = 0; i < kLarge; ++i) {
    std::snprintf(name, sizeof name, "big%04d.png", i);
    SavePicture(dir.file(name), 700, 700, qRgb(i, 100, 200));
  }
  for (int i = 0; i < kSmall; ++i) {
    std::snprintf(name, sizeof name, "small%04d.png", i);
    SavePicture(dir.file(name), 16, 16, qRgb(200, i, 100));
  }
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    const ToolRun tool =
        RunToolProcess("convert -j 2 --yes --no-settings '" + dir.file("big0000.png") + "' '" +
                       dir.file("small0000.png") + "'");
    ASSERT_EQ(tool.code, 0) << tool.output;
    EXPECT_EQ(StoredFrames(dir.file("big0000.KDX")), kLarge);
    EXPECT_EQ(StoredFrames(dir.file("small0000.KDX")), kSmall);
  }
}

}  // namespace
}  // namespace zorvan
