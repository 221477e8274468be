#include <gtest/gtest.h>

#include <optional>

#include "conversion/settings_for_writer.h"
#include "kdx/kdx_reader.h"
#include "kdx/kdx_saver.h"
#include "kdx_test_util.h"
#include "support/failing_library_file.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::Bytes;
using testing::LibraryFileFaults;

// Frames A, A, B, C of a 6 x 3 source: stored, repeated, stored, stored. With the header that is
// 8 seeks and 11 writes.
std::vector<Bytes> Frames() {
  Bytes a(18, 1), b(18, 2), c(18, 3);
  b[5] = 60;
  c[17] = 9;
  return {a, a, b, c};
}
constexpr int kSeeks = 8;
constexpr int kWrites = 11;

enum class Kind { Seek, Write };

struct Outcome {
  bool opened = false;
  std::optional<WriteFailure> open_failure;
  int stored = 0;
  Bytes file;
};

// Converts the frames through a library file that fails as faults say. When the writer refuses
// a frame, either the conversion stops and fixes up the count, or (retry) it offers the same
// frame again and goes on.
Outcome Convert(const std::shared_ptr<LibraryFileFaults>& faults, bool retry) {
  testing::TempDir dir;
  ConversionSettings settings;
  SettingsForWriter writer_settings{settings};
  Outcome run;
  const std::vector<Bytes> frames = Frames();
  {
    TKDXSaver w(writer_settings, nullptr, int64_t(frames.size()), 6, 3,
                testing::FailingLibraryFileFactory(faults));
    const auto opened = w.OpenLibrary(dir.file("walk.flc"));
    run.opened = opened.ok();
    if (!opened.ok()) run.open_failure = opened.error.failure;
    if (run.opened) {
      for (size_t i = 0; i < frames.size(); ++i) {
        std::copy(frames[i].begin(), frames[i].end(), w.FrameBuffer().begin());
        const WriteStatus written = w.Store(false);
        if (written.ok()) continue;
        EXPECT_EQ(written.error.failure, WriteFailure::Io);
        EXPECT_EQ(written.error.reason, testing::kInjectedFault);
        if (!retry) break;
        --i;
      }
      run.stored = w.FramesStored();
      testing::FixUpCount(w);
    }
  }
  run.file = testing::ReadFileBytes(dir.file("walk.KDX"));
  return run;
}

TEST(KdxFaults, AFailedSeekOrWriteLeavesTheFramesStoredBeforeIt) {
  const std::vector<Bytes> frames = Frames();
  const Bytes clean = Convert(std::make_shared<LibraryFileFaults>(), false).file;
  for (Kind kind : {Kind::Seek, Kind::Write}) {
    const int calls = kind == Kind::Seek ? kSeeks : kWrites;
    for (int n = 1; n <= calls; ++n) {
      for (bool keep_failing : {false, true}) {
        SCOPED_TRACE(::testing::Message() << (kind == Kind::Seek ? "seek " : "write ") << n
                                          << (keep_failing ? " and all after" : " only"));
        auto faults = std::make_shared<LibraryFileFaults>();
        (kind == Kind::Seek ? faults->fail_seek_at : faults->fail_write_at) = n;
        faults->keep_failing = keep_failing;
        const Outcome run = Convert(faults, false);
        if (n == 1) {
          // The header itself: no library.
          EXPECT_FALSE(run.opened);
          EXPECT_EQ(run.open_failure, WriteFailure::Io);
          EXPECT_FALSE(ReadKdxLibrary(run.file).ok());
          continue;
        }
        ASSERT_TRUE(run.opened);
        ASSERT_LT(run.stored, 4);
        Result<KdxLibraryInfo> info = ReadKdxLibrary(run.file);
        if (!info.ok()) {
          // Only when nothing got past the header, which still announces 4 entries that the
          // file may lack.
          EXPECT_TRUE(keep_failing && run.stored == 0) << info.error;
          continue;
        }
        // With the fix-up written the count is what was stored; when every later write fails
        // too, the header keeps the announced count and the slots past the stored frames read
        // as errors, never as frames.
        EXPECT_EQ(info.value->FrameCount, keep_failing ? 4 : run.stored);
        for (size_t i = 0; i < info.value->Entries.size(); ++i) {
          Result<KdxFrame> frame = ReadKdxFrame(run.file, info.value->Entries[i]);
          if (int(i) < run.stored) {
            ASSERT_TRUE(frame.ok()) << frame.error;
            EXPECT_EQ(frame.value->Pixels, frames[i]);
          } else {
            EXPECT_FALSE(frame.ok()) << "entry " << i;
          }
        }
        if (!keep_failing) {
          // The refused frame left the writer as it was: offered again, it is stored where it
          // belongs and the library ends up as if nothing had failed.
          faults = std::make_shared<LibraryFileFaults>();
          (kind == Kind::Seek ? faults->fail_seek_at : faults->fail_write_at) = n;
          const Outcome again = Convert(faults, true);
          EXPECT_EQ(again.stored, 4);
          EXPECT_EQ(again.file, clean);
        }
      }
    }
  }
}

TEST(KdxFaults, CallCountsOfACleanRun) {
  auto faults = std::make_shared<LibraryFileFaults>();
  const Outcome run = Convert(faults, false);
  EXPECT_EQ(run.stored, 4);
  EXPECT_EQ(faults->seeks, kSeeks);
  EXPECT_EQ(faults->writes, kWrites);
  EXPECT_EQ(faults->closes, 1);
  EXPECT_EQ(testing::DecodeAll(run.file).frames.size(), 4u);
}

// A record's head and codes go to the disk in one piece (a record too long for that in two); the
// bytes are those of two writes either way.
TEST(KdxFaults, TheDiskFileWritesTwoPiecesAsTwoWritesWould) {
  testing::TempDir dir;
  const std::string path = dir.file("two.KDX");
  auto created = CreateDiskLibraryFile(path);
  ASSERT_TRUE(created.ok());
  LibraryFile& file = **created.value;
  const Bytes head{1, 2, 3, 4}, codes{5, 6, 7}, long_codes(kKdxMaxCount + 1, 9);
  ASSERT_TRUE(file.Seek(2).ok());
  ASSERT_TRUE(file.WriteTwo(head.data(), head.size(), codes.data(), codes.size()).ok());
  ASSERT_TRUE(file.Write(codes.data(), 1).ok());
  ASSERT_TRUE(file.WriteTwo(head.data(), head.size(), long_codes.data(), long_codes.size()).ok());
  ASSERT_TRUE(file.Seek(0).ok());
  ASSERT_TRUE(file.WriteTwo(codes.data(), 1, head.data(), 1).ok());
  ASSERT_TRUE(file.Close().ok());
  Bytes want{5, 1, 1, 2, 3, 4, 5, 6, 7, 5, 1, 2, 3, 4};
  want.resize(want.size() + long_codes.size(), 9);
  EXPECT_EQ(testing::ReadFileBytes(path), want);
}

}  // namespace
}  // namespace zorvan
