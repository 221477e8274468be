#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/memory_limit.h"
#include "common/zorvan_error.h"
#include "conversion/convert_bmp_sequence.h"
#include "conversion/convert_flic.h"
#include "conversion/convert_img.h"
#include "flic_fixture.h"
#include "support/img_builder.h"

namespace zorvan {
namespace {

using testing::FlicBuilder;
using testing::ReadBackLibrary;
using testing::ScriptedHost;
using testing::TempDir;

// Entry i is KDX colour i % 64, so with the default offsets index i is stored as colour i % 64.
std::vector<testing::Rgb> KdxColours() {
  std::vector<testing::Rgb> palette;
  for (unsigned i = 0; i < 256; ++i) {
    const Rgb c = KdxPaletteColour(i % 64);
    palette.push_back({c.r, c.g, c.b});
  }
  return palette;
}

// The ceiling for as long as the object lives, so that a refusal does not depend on the machine.
class ScopedMemoryCeiling {
 public:
  explicit ScopedMemoryCeiling(uint64_t bytes) : previous_(SetMemoryCeiling(bytes)) {}
  ~ScopedMemoryCeiling() { SetMemoryCeiling(previous_); }

 private:
  std::optional<uint64_t> previous_;
};

// A number from /proc/self/status ("VmHWM:  1234 kB"), in KiB; 0 when there is none.
uint64_t StatusKib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1));
  }
  return 0;
}

// Resets the peak resident size to the present one; false where the system cannot.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good() && StatusKib("VmHWM") > 0;
}

// The error that ended the conversion; empty when none did.
std::string ErrorOf(ScriptedHost& host,
                    ConversionResult (*convert)(ConversionHost&, const ConversionJob&)) {
  return testing::ConversionError([&] { return convert(host, host.Job()); });
}

class LargeInputTest : public ::testing::Test {
 protected:
  TempDir dir;
};

// The header announces 65535 frames but the file holds three, the last two without a chunk: the
// directory is reserved for them all, three frames are stored (the empty ones as repeats), and
// the missing fourth is a bad frame.
TEST_F(LargeInputTest, FewOfTheAnnouncedFramesPresent) {
  FlicBuilder b(1, 1);
  b.FrameCount(65535);
  b.Frame().Color256({{0, KdxColours()}}).FliCopy({7});
  b.Frame();
  b.Frame();
  b.WriteTo(dir.file("few.flc"));
  ScriptedHost host(dir.file("few.flc"));
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf(host, ConvertFlic), "");
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, "Плохой кадр,");
  ReadBackLibrary lib(dir.file("few.KDX"));
  ASSERT_EQ(lib.count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lib.frames[i], std::vector<uint8_t>{7});
    EXPECT_EQ(lib.info.Entries[i].DataOffset, 32u + 16u * 65535);
  }
}

// Frame 1: BLACK, then two full frames of indices; the first fills the frame and leaves the
// output position at its end, so the second has no room. Frame 2: two DELTA_FLC chunks; the
// second goes on from the line where the first stopped.
TEST_F(LargeInputTest, SeveralPixelChunksInOneFrame) {
  FlicBuilder b(8, 6);
  b.Frame().Color256({{0, KdxColours()}}).FliCopy(std::vector<uint8_t>(48, 1));
  b.Frame().Black().FliCopy(std::vector<uint8_t>(48, 3)).FliCopy(std::vector<uint8_t>(48, 4));
  const testing::DeltaPacket row5{0, 4, std::vector<uint8_t>(8, 5)};
  const testing::DeltaPacket row6{0, 4, std::vector<uint8_t>(8, 6)};
  b.Frame()
      .DeltaFlc({testing::FlcLine{{}, 0, {}, {row5}}, testing::FlcLine{{}, 0, {}, {row5}}})
      .DeltaFlc({testing::FlcLine{{}, 0, {}, {row6}}});
  b.RingFrame();
  b.WriteTo(dir.file("chunks.flc"));
  ScriptedHost host(dir.file("chunks.flc"));
  EXPECT_EQ(ErrorOf(host, ConvertFlic), "");
  EXPECT_TRUE(host.boxes.empty());
  std::vector<uint8_t> third(48, 3);
  std::fill_n(third.begin(), 16, 5);
  std::fill_n(third.begin() + 16, 8, 6);
  ReadBackLibrary lib(dir.file("chunks.KDX"));
  EXPECT_EQ(lib.frames,
            (std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(48, 1),
                                               std::vector<uint8_t>(48, 3), third, third}));
}

// A 4000 x 3000 source: through a 128 x 64 window it is converted, holding a few times the frame
// in memory; whole, its frame would code to more than a record can hold, so the writer refuses it
// before the library is touched.
TEST_F(LargeInputTest, AFourThousandByThreeThousandFlic) {
  {
    FlicBuilder b(4000, 3000);
    std::vector<uint8_t> indices(size_t{4000} * 3000, 9);
    std::fill_n(indices.begin(), 4000 * 10, 33);  // the top ten rows
    b.Frame().Color256({{0, KdxColours()}}).ByteRun(indices);
    b.RingFrame();
    b.WriteTo(dir.file("big.flc"));
  }
  const std::vector<uint8_t> old{'o', 'l', 'd'};
  testing::WriteFileBytes(dir.file("big.KDX"), old);

  ScriptedHost whole(dir.file("big.flc"));
  const std::string error = ErrorOf(whole, ConvertFlic);
  EXPECT_NE(error.find("Кадр KDX 4000 x 3000 слишком велик"), std::string::npos) << error;
  EXPECT_TRUE(whole.questions.empty());
  EXPECT_EQ(testing::ReadFileBytes(dir.file("big.KDX")), old);

  ScriptedHost window(dir.file("big.flc"));
  window.settings.SetFrameSizeMode(0);
  const bool measured = ResetPeakMemory();
  const uint64_t before = StatusKib("VmRSS");
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf(window, ConvertFlic), "");
  const auto took = std::chrono::steady_clock::now() - began;
  const uint64_t peak = StatusKib("VmHWM");
  ReadBackLibrary lib(dir.file("big.KDX"));
  ASSERT_EQ(lib.count(), 2u);
  std::vector<uint8_t> expected(128 * 64, 9);
  std::fill_n(expected.begin(), 128 * 10, 33);
  EXPECT_EQ(lib.frames[0], expected);
  EXPECT_EQ(lib.frames[1], expected);
  EXPECT_LT(took, std::chrono::seconds(30));
  if (measured) {
    // The RgbFrame (36 MB), the frame body (12 MB), the writer's frame (12 MB) and the preview
    // picture (36 MB); the limit leaves room for a sanitizer's bookkeeping.
    const uint64_t grown_mib = (peak - std::min(peak, before)) / 1024;
    ::testing::Test::RecordProperty("peak_growth_mib", std::to_string(grown_mib));
    std::printf("4000 x 3000 through a 128 x 64 window: peak grew by %llu MiB in %lld ms\n",
                static_cast<unsigned long long>(grown_mib),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_LT(grown_mib, 400u);
  }
}

// Sizes whose buffers the machine cannot give are refused with a message before they are
// allocated, by whichever part would allocate them first.
TEST_F(LargeInputTest, AFrameTooLargeForTheMemoryIsRefusedWithAMessage) {
  {
    FlicBuilder flic(65535, 65535);
    flic.Frame().Black();
    flic.WriteTo(dir.file("huge.flc"));
    ScriptedHost host(dir.file("huge.flc"));
    ScopedMemoryCeiling ceiling(uint64_t{256} << 20);
    EXPECT_EQ(ErrorOf(host, ConvertFlic), "Недостаточно памяти для кадра 65535 x 65535");
    EXPECT_FALSE(std::filesystem::exists(dir.file("huge.KDX")));
    EXPECT_EQ(host.control.RunningCount, 0);
  }
  {
    // The IMG reader holds no frame: the writer's frame buffer is the one refused.
    testing::ImgBuilder img;
    img.Record().Block(1, 0, testing::ImgRun(5, 10));
    img.WriteTo(dir.file("wide.img"));
    ScriptedHost host(dir.file("wide.img"));
    host.settings.SetImgWidth(60000);
    host.settings.SetImgHeight(60000);
    host.settings.SetFrameSizeMode(0);
    ScopedMemoryCeiling ceiling(uint64_t{256} << 20);
    EXPECT_EQ(ErrorOf(host, ConvertImg), "Недостаточно памяти для кадра 60000 x 60000");
    EXPECT_FALSE(std::filesystem::exists(dir.file("wide.KDX")));
  }
  {
    // No machine holds this one: no ceiling is needed.
    testing::WriteFileBytes(dir.file("pic0001.bmp"), {'B', 'M'});
    ScriptedHost host(dir.file("pic0001.bmp"));
    host.settings.SetImgWidth(2147483647);
    host.settings.SetImgHeight(2147483647);
    EXPECT_EQ(ErrorOf(host, ConvertBmpSequence),
              "Недостаточно памяти для кадра 2147483647 x 2147483647");
    EXPECT_FALSE(std::filesystem::exists(dir.file("pic0001.KDX")));
  }
}

// The address space the process may still take counts too: a child process under a lowered
// RLIMIT_AS is refused a frame it could otherwise have had, and still converts a smaller one.
TEST_F(LargeInputTest, TheAddressSpaceLimitIsHeldToo) {
  FlicBuilder huge(20000, 20000);
  huge.Frame().Black();
  huge.WriteTo(dir.file("huge.flc"));
  FlicBuilder fits(2100, 2100);
  fits.Frame().Black();
  fits.RingFrame();
  fits.WriteTo(dir.file("fits.flc"));
  if (AvailableMemory() / 2 < uint64_t{4} * 20000 * 20000) {
    GTEST_SKIP() << "this machine refuses the frame even without the limit";
  }

  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    const rlimit limit{pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + (uint64_t{512} << 20),
                       RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    ScriptedHost refused(dir.file("huge.flc"));
    if (ErrorOf(refused, ConvertFlic) != "Недостаточно памяти для кадра 20000 x 20000") _exit(11);
    ScriptedHost converted(dir.file("fits.flc"));
    converted.settings.SetFrameSizeMode(0);
    if (!ErrorOf(converted, ConvertFlic).empty()) _exit(12);
    _exit(ReadBackLibrary(dir.file("fits.KDX")).count() == 2 ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zorvan
