#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <QImage>

#include "cli/picture_access.h"
#include "support/flic_builder.h"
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

  for (const std::string& args :
       {std::string("--help"), "convert --no-settings '" + dir.file("a.flc") + "'"}) {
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

}  // namespace
}  // namespace zorvan
