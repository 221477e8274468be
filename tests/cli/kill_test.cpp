// zorvan-cli killed with SIGKILL in the middle of a conversion, and two of them writing one
// library at once. The point of the kill is exact: the pictures of a BMP sequence are read one by
// one, and the tool is held (by a preloaded open, support_preload/hold_open.cpp) as it opens the
// picture after the k-th, with k frames stored. The test sees that moment by the hold's marker,
// and kills the tool there, or lets it go on.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
using Bytes = std::vector<uint8_t>;

constexpr int kPictures = 6;

std::string PictureName(int k) {
  return "walk000" + std::to_string(k) + ".bmp";
}

Bytes Picture(int k) {
  testing::BmpPicture picture(8, 6, {static_cast<uint8_t>(40 * k), 0, 255});
  picture.at(k, 2) = {255, 255, 0};
  return testing::EncodeBmp24(picture);
}

// The sequence walk0000.bmp ... walk0005.bmp.
void WriteSequence(const TempDir& dir, std::optional<int> /*held_at*/) {
  for (int k = 0; k < kPictures; ++k) testing::WriteFileBytes(dir.file(PictureName(k)), Picture(k));
}

// A one-frame white FLIC.
void WriteFlic(const std::string& path) {
  testing::FlicBuilder b(8, 6);
  std::vector<testing::Rgb> palette(256, {255, 255, 255});
  b.Frame().Color256({{0, palette}}).ByteRun(Bytes(48, 1));
  b.RingFrame().ByteRun(Bytes(48, 1));
  b.WriteTo(path);
}

// The tool is held by a library preloaded into it, which a sanitized tool cannot be (see
// kToolCanBeHeld): the plain build runs these tests.
#define SKIP_UNLESS_THE_TOOL_CAN_BE_HELD() \
  if (!testing::kToolCanBeHeld)            \
  GTEST_SKIP() << "skipped: a sanitized tool cannot be held by a preloaded library"

// zorvan-cli converting source in the background, replacing any library.
class Tool {
 public:
  // Held, when hold_at is given, as it opens that file.
  explicit Tool(const std::string& source, const std::string& hold_at = {})
      : process_({ZORVAN_CLI, "convert", "--yes", "--no-settings", "--img-width", "8",
                  "--img-height", "6", "--no-preview-in-window", source},
                 false, {ZORVAN_HOLD_OPEN, hold_at}) {}

  // Waits until the tool is held at its file; false when it ended (or took too long) instead.
  bool WaitHeld() { return process_.WaitHeld(std::chrono::seconds(20)); }
  // Lets a held tool go on.
  void Release() { process_.Release(); }
  void Kill() { process_.Kill(); }
  int Wait() { return process_.Wait(); }

 private:
  testing::ToolProcess process_;
};

std::vector<std::string> Unfinished(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.find("unfinished") != std::string::npos) names.push_back(name);
  }
  return names;
}

// The library a whole run makes of the sequence, and of a small FLIC under the same name.
Bytes WholeLibrary(const std::string& source_name) {
  TempDir dir;
  WriteSequence(dir, std::nullopt);
  if (source_name.ends_with(".flc")) WriteFlic(dir.file(source_name));
  Tool tool(dir.file(source_name));
  EXPECT_EQ(tool.Wait(), 0);
  return ReadFileBytes(dir.file("walk0000.KDX"));
}

// Killed after k frames, for every k: the old library is there byte for byte (or none, when there
// was none), the reader accepts it, and at most the one unfinished copy is left; the next
// conversion of the same source replaces the library and removes that copy.
TEST(KilledConversion, LeavesTheOldLibraryOrNone) {
  SKIP_UNLESS_THE_TOOL_CAN_BE_HELD();
  const Bytes whole = WholeLibrary(PictureName(0));
  for (bool had_library : {false, true}) {
    for (int k = 0; k < kPictures; ++k) {
      SCOPED_TRACE(::testing::Message() << "killed after " << k << " frames, "
                                        << (had_library ? "with" : "without") << " a library");
      TempDir dir;
      const std::string library = dir.file("walk0000.KDX");
      Bytes old;
      if (had_library) {  // a library of two frames, not the one this run would make
        WriteSequence(dir, 2);
        fs::remove(dir.file(PictureName(2)));
        ASSERT_EQ(Tool(dir.file(PictureName(0))).Wait(), 0);
        old = ReadFileBytes(library);
        ASSERT_EQ(AcceptedFrames(library), 2);
      }
      WriteSequence(dir, k);
      Tool tool(dir.file(PictureName(0)), dir.file(PictureName(k)));
      ASSERT_TRUE(tool.WaitHeld()) << "the tool did not reach picture " << k;
      tool.Kill();
      fs::remove(dir.file(PictureName(k)) + ".held");

      EXPECT_EQ(fs::exists(library), had_library);
      if (had_library) {
        EXPECT_EQ(ReadFileBytes(library), old);
        EXPECT_EQ(AcceptedFrames(library), 2);
      }
      EXPECT_LE(Unfinished(dir).size(), 1u);

      WriteSequence(dir, std::nullopt);
      EXPECT_EQ(Tool(dir.file(PictureName(0))).Wait(), 0);
      EXPECT_EQ(ReadFileBytes(library), whole);
      EXPECT_TRUE(Unfinished(dir).empty());
    }
  }
}

// Two conversions into one library at once: one is held in the middle of its frames while the
// other (a FLIC of the same name) runs to its end. Whichever finishes last leaves its whole
// library; never a mix, and no unfinished copy.
TEST(TwoConversions, OfOneLibraryEndWithOneWholeLibrary) {
  SKIP_UNLESS_THE_TOOL_CAN_BE_HELD();
  const Bytes sequence = WholeLibrary(PictureName(0));
  const Bytes flic = WholeLibrary("walk0000.flc");
  ASSERT_NE(sequence, flic);
  for (bool held_one_finishes : {true, false}) {
    SCOPED_TRACE(held_one_finishes ? "the held conversion finishes last"
                                   : "the held conversion is killed");
    TempDir dir;
    WriteSequence(dir, 3);
    Tool held(dir.file(PictureName(0)), dir.file(PictureName(3)));
    ASSERT_TRUE(held.WaitHeld());
    WriteFlic(dir.file("walk0000.flc"));
    EXPECT_EQ(Tool(dir.file("walk0000.flc")).Wait(), 0);
    EXPECT_EQ(ReadFileBytes(dir.file("walk0000.KDX")), flic);
    if (held_one_finishes) {
      held.Release();
      EXPECT_EQ(held.Wait(), 0);
      EXPECT_EQ(ReadFileBytes(dir.file("walk0000.KDX")), sequence);
    } else {
      held.Kill();
      EXPECT_EQ(ReadFileBytes(dir.file("walk0000.KDX")), flic);
    }
    EXPECT_LE(Unfinished(dir).size(), held_one_finishes ? 0u : 1u);
  }
}

}  // namespace
}  // namespace zorvan
