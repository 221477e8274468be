#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/zorvan_error.h"
#include "conversion/convert_flic.h"
#include "flic_fixture.h"

namespace zorvan {
namespace {

using testing::ReadBackLibrary;
using testing::ScriptedHost;
using testing::TempDir;

// The disk fills up while a library is written. The disk is a real tmpfs of 1 MiB, so the failure
// is the system's own "No space left on device"; it is mounted in a mount namespace of this test
// process alone, which needs root (elsewhere the test skips: FaultInjection fails the same writes
// through a failing file).
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("zorvan-test", dir_.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
      GTEST_SKIP() << "skipped: cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
    }
    mounted_ = true;
    WriteNoisyFlic(source());
  }
  void TearDown() override {
    if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
  }

  std::string source() const { return dir_.file("walk.flc"); }
  std::string library() const { return dir_.file("walk.KDX"); }

  // 12 frames of 96 x 96 pixels of noise: about 10 KiB of codes a frame, so that a few frames
  // fit in the room left and the rest do not.
  static void WriteNoisyFlic(const std::string& path) {
    testing::FlicBuilder b(96, 96);
    std::vector<testing::Rgb> palette;
    for (unsigned i = 0; i < 256; ++i) {
      const auto c = KdxPaletteColour(i % 64);
      palette.push_back({c.r, c.g, c.b});
    }
    uint32_t seed = 12345;
    for (int k = 0; k < 12; ++k) {
      std::vector<uint8_t> pixels(96 * 96);
      for (uint8_t& p : pixels) {
        seed = seed * 1103515245 + 12345;
        p = static_cast<uint8_t>((seed >> 16) % 64);
      }
      auto& frame = b.Frame();
      if (k == 0) frame.Color256({{0, palette}});
      frame.ByteRun(pixels);
    }
    b.FrameCount(12);
    b.WriteTo(path);
  }

  // Fills the disk, then frees room bytes of it again.
  void FillLeaving(off_t room) {
    const std::string filler = dir_.file("filler");
    const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'x');
    off_t size = 0;
    for (ssize_t n; (n = write(fd, block.data(), block.size())) > 0;) size += n;
    ASSERT_GT(size, room);
    ASSERT_EQ(ftruncate(fd, size - room), 0);
    close(fd);
  }

  // Converts the source, replacing any library; the error raised, empty when none was.
  std::string Convert() {
    ScriptedHost host(source());
    host.settings.SetAcceptUnfinished(true);
    return testing::ConversionError([&] { return ConvertFlic(host, host.Job()); });
  }

  void ExpectNoTemporary() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      EXPECT_EQ(entry.path().filename().string().find("unfinished"), std::string::npos)
          << entry.path();
    }
  }

  TempDir dir_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AFailedWriteLeavesTheOlderLibraryAsItWas) {
  ASSERT_EQ(Convert(), "");
  const std::vector<uint8_t> older = testing::ReadFileBytes(library());
  ASSERT_EQ(ReadBackLibrary(library()).count(), 12u);

  FillLeaving(40 * 1024);
  const std::string error = Convert();
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  EXPECT_NE(error.find("не заменена"), std::string::npos) << error;
  EXPECT_EQ(testing::ReadFileBytes(library()), older);
  ExpectNoTemporary();
}

TEST_F(FullDisk, WithNoOlderLibraryTheFramesStoredAreKept) {
  FillLeaving(40 * 1024);
  const std::string error = Convert();
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  ASSERT_TRUE(std::filesystem::exists(library()));
  const size_t stored = ReadBackLibrary(library()).count();
  EXPECT_GT(stored, 0u);
  EXPECT_LT(stored, 12u);
  EXPECT_NE(error.find("Сохранено кадров: " + std::to_string(stored)), std::string::npos) << error;
  ExpectNoTemporary();
}

}  // namespace
}  // namespace zorvan
