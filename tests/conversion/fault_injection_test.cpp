#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/zorvan_error.h"
#include "conversion/convert_bmp_sequence.h"
#include "conversion/convert_flic.h"
#include "conversion/convert_img.h"
#include "flic_fixture.h"
#include "support/bmp_fixture.h"
#include "support/failing_library_file.h"
#include "support/img_builder.h"

namespace zorvan {
namespace {

using testing::LibraryFileFaults;
using testing::ReadBackLibrary;
using testing::ScriptedHost;
using testing::TempDir;

// A short conversion of each kind. Together they reach every kind of library call: the header,
// frames with entry, record head and codes, repeats (entry only), and the header fix-up after a
// bad frame (the FLIC file has no ring frame, so its last read ends the loop).
struct Kind {
  const char* name;
  // Writes the source into the folder and returns the host that converts it.
  std::function<ScriptedHost(const TempDir&)> source;
  ConversionResult (*convert)(ConversionHost&, const ConversionJob&);
  const char* library;
  // Calls of a clean run: the header (1, 1), per stored frame (2, 3), per repeat (1, 1), the
  // fix-up (1, 1).
  int seeks, writes;
};

ScriptedHost FlicSource(const TempDir& dir) {
  testing::NumberedFlic flic;
  flic.frames = 3;
  flic.ring = false;
  flic.WriteTo(dir.file("walk.flc"));
  return ScriptedHost(dir.file("walk.flc"));
}

// Three output frames from two records: a picture held for two frames (stored, then a repeat),
// then a changed one.
ScriptedHost ImgSource(const TempDir& dir) {
  testing::ImgBuilder img;
  img.Record().Block(2, 0, testing::ImgRun(5, 8 * 6));
  img.Record().Block(1, 8, testing::ImgRun(9, 8));
  img.WriteTo(dir.file("walk.img"));
  ScriptedHost host(dir.file("walk.img"));
  host.settings.SetImgWidth(8);
  host.settings.SetImgHeight(6);
  return host;
}

// Three pictures, the second equal to the first (a repeat).
ScriptedHost BmpSource(const TempDir& dir) {
  const Rgb colours[] = {{255, 0, 0}, {255, 0, 0}, {0, 0, 255}};
  for (int k = 0; k < 3; ++k) {
    testing::BmpPicture picture(8, 6, colours[k]);
    picture.at(k == 1 ? 0 : k, 1) = {0, 255, 0};
    testing::WriteFileBytes(dir.file("walk000" + std::to_string(k) + ".bmp"),
                            testing::EncodeBmp24(picture));
  }
  ScriptedHost host(dir.file("walk0000.bmp"));
  host.settings.SetImgWidth(8);
  host.settings.SetImgHeight(6);
  host.load_picture = testing::LoadBmpIntoPreview;
  return host;
}

const Kind kKinds[] = {
    {"FLIC", FlicSource, ConvertFlic, "walk.KDX", 8, 11},
    {"IMG", ImgSource, ConvertImg, "walk.KDX", 6, 8},
    {"BMP", BmpSource, ConvertBmpSequence, "walk0000.KDX", 6, 8},
};

// What one conversion left.
struct Outcome {
  std::string error;  // the raised error's message; empty when none was raised
  bool exists = false;
  bool old_kept = false;  // the library that was there before is there byte for byte
  std::vector<uint8_t> bytes;
  size_t count = 0;                          // the frame count the header gives
  std::vector<std::vector<uint8_t>> frames;  // the frames the header counts, decoded
  // Seeks and writes made by the time each stored frame was counted by the conversion.
  std::vector<std::pair<int, int>> calls_after_frame;
};

Outcome Convert(const Kind& kind, const std::shared_ptr<LibraryFileFaults>& faults,
                const std::vector<uint8_t>* old_library = nullptr) {
  TempDir dir;
  ScriptedHost host = kind.source(dir);
  if (old_library) testing::WriteFileBytes(dir.file(kind.library), *old_library);
  host.library_files = testing::FailingLibraryFileFactory(faults);
  host.progress_max = 77;
  Outcome run;
  host.on_progress = [&](ScriptedHost& h, int32_t) {
    // Position 0 is also the clean-up's reset, after the last frame.
    if (h.control.RunningCount > 0)
      run.calls_after_frame.emplace_back(faults->seeks, faults->writes);
  };
  run.error = testing::ConversionError([&] { return kind.convert(host, host.Job()); });
  // However it ended, the conversion cleaned up after itself.
  EXPECT_EQ(host.control.RunningCount, 0);
  EXPECT_FALSE(host.control.CurrentSource.has_value());
  EXPECT_EQ(host.progress_max, 77);
  if (!host.progress_positions.empty()) {
    EXPECT_EQ(host.progress_positions.back(), 0);
  }

  // Whatever happened, no unfinished copy of the library is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find("unfinished"), std::string::npos)
        << entry.path();
  }
  run.exists = std::filesystem::exists(dir.file(kind.library));
  run.old_kept =
      old_library && run.exists && testing::ReadFileBytes(dir.file(kind.library)) == *old_library;
  if (run.exists && !run.old_kept) {
    run.bytes = testing::ReadFileBytes(dir.file(kind.library));
    ReadBackLibrary lib(dir.file(kind.library));
    run.count = lib.count();
    run.frames = lib.frames;
  }
  return run;
}

// The frames whose every call of one kind (seek or write) came before call n.
size_t FramesBefore(const Outcome& clean, bool seek, int n) {
  size_t k = 0;
  for (const auto& [seeks, writes] : clean.calls_after_frame) {
    if ((seek ? seeks : writes) >= n) break;
    ++k;
  }
  return k;
}

std::string Stored(size_t k) {
  return "Сохранено кадров: " + std::to_string(k);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class FaultInjection : public ::testing::TestWithParam<Kind> {};

TEST_P(FaultInjection, CleanRunReachesEveryKindOfCall) {
  auto faults = std::make_shared<LibraryFileFaults>();
  const Outcome clean = Convert(GetParam(), faults);
  EXPECT_TRUE(clean.error.empty()) << clean.error;
  ASSERT_EQ(clean.count, 3u);
  EXPECT_EQ(clean.calls_after_frame.size(), 3u);
  EXPECT_EQ(faults->seeks, GetParam().seeks);
  EXPECT_EQ(faults->writes, GetParam().writes);
  EXPECT_EQ(faults->closes, 1);
  EXPECT_EQ(faults->creates, 1);
  for (const auto& frame : clean.frames) EXPECT_EQ(frame.size(), 48u);
}

// A library that was there before the conversion.
const std::vector<uint8_t> kOldLibrary{'o', 'l', 'd'};

// A failure at each single seek and each single write, in turn: the conversion stops with an
// error that says how many frames were kept. With no library under its name before, the library
// holds exactly those, its header counting them; a library that was there stays as it was (a
// failed write is no reason to lose it), and the error says so. A failure in the first header
// puts no library in place; one in the header fix-up neither, since the header would claim frames
// the library does not hold.
TEST_P(FaultInjection, EverySeekAndWriteThatFailsStopsWithAnHonestLibrary) {
  const Kind& kind = GetParam();
  auto counting = std::make_shared<LibraryFileFaults>();
  const Outcome clean = Convert(kind, counting);
  ASSERT_EQ(clean.count, 3u);
  ASSERT_EQ(clean.calls_after_frame.size(), 3u);
  for (const bool with_old : {false, true}) {
    for (bool seek : {true, false}) {
      const int calls = seek ? counting->seeks : counting->writes;
      for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(::testing::Message() << kind.name << (seek ? " seek " : " write ") << n
                                          << (with_old ? " over a library" : ""));
        auto faults = std::make_shared<LibraryFileFaults>();
        (seek ? faults->fail_seek_at : faults->fail_write_at) = n;
        const Outcome run = Convert(kind, faults, with_old ? &kOldLibrary : nullptr);
        ASSERT_FALSE(run.error.empty()) << "the failure was not reported";
        EXPECT_EQ(run.old_kept, with_old);
        const auto& last = clean.calls_after_frame.back();
        if (n == 1 || n > (seek ? last.first : last.second)) {
          // The first header, or the header fix-up.
          EXPECT_TRUE(Contains(
              run.error, n == 1 ? "Ошибка записи в библиотеку KDX" : "библиотека не сохранена"))
              << run.error;
          EXPECT_EQ(faults->discards, 1);
          EXPECT_EQ(run.exists, with_old);
          continue;
        }
        const size_t kept = FramesBefore(clean, seek, n);
        EXPECT_TRUE(Contains(run.error, Stored(kept))) << run.error;
        if (with_old) {
          EXPECT_TRUE(Contains(run.error, "не заменена")) << run.error;
          EXPECT_EQ(faults->discards, 1);
          EXPECT_EQ(faults->closes, 0);
          continue;
        }
        EXPECT_EQ(faults->closes, 1);
        ASSERT_TRUE(run.exists);
        ASSERT_EQ(run.count, kept);
        for (size_t i = 0; i < kept; ++i) {
          EXPECT_EQ(run.frames[i], clean.frames[i]) << "frame " << i;
        }
      }
    }
  }
}

// A device that goes away: from the failing call on nothing can be written, so the header cannot
// be fixed up and the library is not put in place; the error says so. An old library stays; when
// a frame's write failed, the error says that instead, and a failure in the header fix-up itself
// is reported as the fix-up's.
TEST_P(FaultInjection, ALibraryThatCanNoLongerBeWrittenIsDeleted) {
  const Kind& kind = GetParam();
  auto counting = std::make_shared<LibraryFileFaults>();
  const Outcome clean = Convert(kind, counting);
  ASSERT_EQ(clean.calls_after_frame.size(), 3u);
  const int last_frame_write = clean.calls_after_frame.back().second;
  for (const bool with_old : {false, true}) {
    for (int n = 2; n <= counting->writes; ++n) {
      SCOPED_TRACE(::testing::Message()
                   << kind.name << " writes from " << n << (with_old ? " over a library" : ""));
      auto faults = std::make_shared<LibraryFileFaults>();
      faults->fail_write_at = n;
      faults->keep_failing = true;
      const Outcome run = Convert(kind, faults, with_old ? &kOldLibrary : nullptr);
      const bool in_fix_up = n > last_frame_write;
      EXPECT_TRUE(
          Contains(run.error, with_old && !in_fix_up ? "не заменена" : "библиотека не сохранена"))
          << run.error;
      EXPECT_EQ(run.exists, with_old);
      EXPECT_EQ(run.old_kept, with_old);
    }
  }
}

// Closing is the last step, which flushes the library to the disk and puts it in place; when that
// fails, the old library stays.
TEST_P(FaultInjection, AFailedCloseIsReportedAndKeepsTheOldLibrary) {
  auto faults = std::make_shared<LibraryFileFaults>();
  faults->fail_close = true;
  const Outcome run = Convert(GetParam(), faults, &kOldLibrary);
  EXPECT_TRUE(Contains(run.error, "Ошибка закрытия библиотеки KDX")) << run.error;
  EXPECT_TRUE(Contains(run.error, "библиотека не сохранена")) << run.error;
  EXPECT_TRUE(Contains(run.error, std::string(" (") + testing::kInjectedFault + ")")) << run.error;
  EXPECT_EQ(faults->closes, 1);
  EXPECT_TRUE(run.old_kept);
}

// A library that cannot be created is refused without a word, and the old one stays as it was.
TEST_P(FaultInjection, ALibraryThatCannotBeCreatedLeavesTheOldOneAlone) {
  auto faults = std::make_shared<LibraryFileFaults>();
  faults->fail_create = true;
  const Outcome run = Convert(GetParam(), faults, &kOldLibrary);
  EXPECT_TRUE(run.error.empty()) << run.error;
  EXPECT_EQ(faults->creates, 1);
  EXPECT_TRUE(run.old_kept);
}

INSTANTIATE_TEST_SUITE_P(Conversions, FaultInjection, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvan
