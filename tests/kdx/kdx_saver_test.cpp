#include "kdx/kdx_saver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "conversion/settings_for_writer.h"
#include "kdx/kdx_reader.h"
#include "kdx/kdx_test_util.h"
#include "support/failing_library_file.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::Bytes;
using testing::LibraryFileFaults;

const Bytes kOld = {'o', 'l', 'd'};

// Finish decides alone whether the library it wrote takes the place of what lay under its name.
TEST(KdxSaver, FinishKeepsOrDropsTheLibraryAndCountsWhatItStored) {
  const struct Case {
    const char* what;
    bool replaces;      // a file lay under the library's name
    int stored;         // frames stored
    bool left_out;      // the user chose not to write a frame
    bool failed_write;  // a write of the library failed after the frames stored
    bool kept_old;
  } cases[] = {
      {"a new library of no frame is a library", false, 0, false, false, false},
      {"frames replace the old library", true, 2, false, false, false},
      {"no frame by chance keeps the old one", true, 0, false, false, true},
      {"no frame by choice replaces it", true, 0, true, false, false},
      {"a failed write keeps the old one", true, 1, false, true, true},
      {"a failed write of a new library keeps its frames", false, 1, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const std::string library = dir.file("walk.KDX");
    if (c.replaces) testing::WriteFileBytes(library, kOld);
    ConversionSettings settings;
    SettingsForWriter writer_settings{settings};
    auto faults = std::make_shared<LibraryFileFaults>();
    TKDXSaver w(
        writer_settings, [](const std::string&, const std::string&) { return true; }, 4, 2, 1,
        testing::FailingLibraryFileFactory(faults));
    const auto opened = w.OpenLibrary(dir.file("walk.flc"));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(*opened.value, library);
    for (int i = 0; i < c.stored; ++i) ASSERT_TRUE(testing::StoreFrame(w, {uint8_t(i), 7}));
    if (c.left_out) w.LeaveOut();
    if (c.failed_write) {
      faults->fail_write_at = faults->writes + 1;
      EXPECT_FALSE(testing::StoreFrame(w, {9, 9}));
      EXPECT_TRUE(w.WriteFailed());
    }
    EXPECT_EQ(w.FramesStored(), uint32_t(c.stored));
    ASSERT_TRUE(w.Finish().ok());
    EXPECT_FALSE(w.LibraryOpen());
    EXPECT_EQ(w.KeptOldLibrary(), c.kept_old);
    ASSERT_TRUE(w.Finish().ok());  // once finished, nothing more happens
    const Bytes file = testing::ReadFileBytes(library);
    if (c.kept_old) {
      EXPECT_EQ(file, kOld);
      continue;
    }
    const auto info = ReadKdxLibrary(file);
    ASSERT_TRUE(info.ok()) << info.error;
    EXPECT_EQ(info.value->FrameCount, c.stored);
  }
}

TEST(KdxSaver, AFailedFixUpOrCloseLeavesNothingUnderTheName) {
  for (const bool fail_close : {false, true}) {
    SCOPED_TRACE(fail_close ? "close" : "fix-up");
    testing::TempDir dir;
    ConversionSettings settings;
    SettingsForWriter writer_settings{settings};
    auto faults = std::make_shared<LibraryFileFaults>();
    TKDXSaver w(writer_settings, nullptr, 4, 2, 1, testing::FailingLibraryFileFactory(faults));
    ASSERT_TRUE(w.OpenLibrary(dir.file("walk.flc")).ok());
    ASSERT_TRUE(testing::StoreFrame(w, {1, 2}));
    if (fail_close) {
      faults->fail_close = true;
    } else {
      faults->fail_seek_at = faults->seeks + 1;  // the header's
    }
    const WriteStatus finished = w.Finish();
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error.failure, fail_close ? WriteFailure::NotClosed : WriteFailure::Io);
    EXPECT_EQ(finished.error.reason, testing::kInjectedFault);
    EXPECT_FALSE(w.LibraryOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.file("walk.KDX")));
  }
}

}  // namespace
}  // namespace zorvan
