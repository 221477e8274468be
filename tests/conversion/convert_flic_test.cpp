#include "conversion/convert_flic.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/zorvan_error.h"
#include "conversion/convert_file.h"
#include "flic_fixture.h"
#include "support/failing_library_file.h"

namespace zorvan {
namespace {

using testing::NumberedFlic;
using testing::ReadBackLibrary;
using testing::ScriptedHost;
using testing::TempDir;

class ConvertFlicTest : public testing::FlicFolderTest {};

TEST_F(ConvertFlicTest, StoresEveryFrameAndTheRingFrame) {
  ScriptedHost host(Source(NumberedFlic{}));
  host.progress_max = 77;
  ConvertFlic(host, host.Job());

  ReadBackLibrary lib(Library());
  ASSERT_EQ(lib.count(), 11u);
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(lib.source_frame(i), static_cast<int>(i));
  EXPECT_EQ(lib.frames[3], NumberedFlic::Indices(8, 6, 3));
  ASSERT_EQ(host.statuses.size(), 1u);
  EXPECT_EQ(host.statuses[0], "walk.KDX : 8 x 6 пиксел");
  EXPECT_EQ(host.own_hint, host.statuses[0]);
  // Progress runs over the header's count (not the ring frame), then the clean-up resets it.
  std::vector<int32_t> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0};
  EXPECT_EQ(host.progress_positions, expected);
  EXPECT_EQ(host.progress_max, 77);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.control.RunningCount, 0);
  EXPECT_FALSE(host.control.CurrentSource.has_value());
}

TEST_F(ConvertFlicTest, HeaderOfZeroFramesGivesOneFrame) {
  NumberedFlic flic;
  flic.frames = 0;
  ScriptedHost host(Source(flic));
  int32_t max_during = -1;
  host.on_progress = [&](ScriptedHost& h, int32_t) { max_during = h.progress_max; };
  ConvertFlic(host, host.Job());
  EXPECT_EQ(ReadBackLibrary(Library()).count(), 1u);
  EXPECT_EQ(max_during, 0);
}

TEST_F(ConvertFlicTest, RefusedSourcesShowTheirBoxAndCreateNoLibrary) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* text;
    MessageIcon icon;
  };
  auto flic_with = [](auto change) {
    testing::FlicBuilder b(4, 4);
    b.Frame().ByteRun(std::vector<uint8_t>(16, 1));
    change(b);
    return b.Build();
  };
  std::vector<Case> cases = {
      {"text file", {'h', 'e', 'l', 'l', 'o', '\n'}, "Плохой флик", MessageIcon::Error},
      {"wrong magic", flic_with([](auto& b) { b.Magic(0x1234); }), "Плохой флик",
       MessageIcon::Error},
      {"depth 16", flic_with([](auto& b) { b.Depth(16); }),
       "Количество цветов флика не определено,", MessageIcon::Warning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.file("x.flc");
    testing::WriteFileBytes(path, c.bytes);
    ScriptedHost host(path);
    ConvertFlic(host, host.Job());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, c.text);
    EXPECT_EQ(host.boxes[0].caption, "Ошибка");
    EXPECT_EQ(host.boxes[0].icon, c.icon);
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.KDX")));
    EXPECT_EQ(host.control.RunningCount, 0);
  }
}

TEST_F(ConvertFlicTest, UnfinishedFileIsRefusedUnlessAccepted) {
  testing::FlicBuilder b(4, 4);
  b.Flags(0).Frame().ByteRun(std::vector<uint8_t>(16, 1));
  b.WriteTo(dir.file("old.fli"));

  ScriptedHost refused(dir.file("old.fli"));
  ConvertFlic(refused, refused.Job());
  ASSERT_EQ(refused.boxes.size(), 1u);
  EXPECT_EQ(refused.boxes[0].text, "Плохой флик");
  EXPECT_EQ(refused.unfinished_notes, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("old.KDX")));

  ScriptedHost accepted(dir.file("old.fli"));
  accepted.settings.SetAcceptUnfinished(true);
  ConvertFlic(accepted, accepted.Job());
  EXPECT_EQ(ReadBackLibrary(dir.file("old.KDX")).count(), 1u);  // no ring frame: a bad last read
}

TEST_F(ConvertFlicTest, NothingSelectedOrUnreadableDoesNothing) {
  ScriptedHost none("");
  ConvertFlic(none, none.Job());
  ScriptedHost missing(dir.file("missing.flc"));
  ConvertFlic(missing, missing.Job());
  for (auto* h : {&none, &missing}) {
    EXPECT_TRUE(h->boxes.empty());
    EXPECT_TRUE(h->progress_positions.empty());
    EXPECT_EQ(h->control.RunningCount, 0);
  }
}

// A file the system cannot read (this process's memory file fails its first read) ends the
// conversion as an error naming the file, whether the header's reading, the players' reading or
// the question of reading it as players do meets the error; no box is shown, no library made.
TEST_F(ConvertFlicTest, SourceTheSystemCannotReadEndsAsAnError) {
  // A host that asks, as the window does, and so looks at the file before it is read.
  struct AskingHost : ScriptedHost {
    using ScriptedHost::ScriptedHost;
    bool AskReadAsPlayed(const std::string&, const std::function<std::string()>& why) override {
      return !why().empty();
    }
  };
  struct Case {
    bool read_as_played;
    bool asks;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    AskingHost asking("/proc/self/mem");
    ScriptedHost plain("/proc/self/mem");
    ScriptedHost& host = c.asks ? asking : plain;
    host.target = dir.path();
    host.settings.SetReadAsPlayed(c.read_as_played);
    const ConversionResult result = ConvertFlic(host, host.Job());
    EXPECT_EQ(result.end, ConversionEnd::Error) << c.read_as_played << c.asks;
    EXPECT_EQ(result.kind, FailureKind::SourceRead);
    EXPECT_EQ(result.reason.rfind("Ошибка чтения файла /proc/self/mem: ", 0), 0u) << result.reason;
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(host.control.RunningCount, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("mem.KDX")));
  }
}

TEST_F(ConvertFlicTest, BadFrameEndsTheLibraryWithTheFramesBeforeIt) {
  NumberedFlic flic;
  flic.bad_frame = 4;
  ScriptedHost host(Source(flic));
  ConvertFlic(host, host.Job());
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Ошибка");
  EXPECT_EQ(host.boxes[0].caption, "Плохой кадр,");
  EXPECT_EQ(host.boxes[0].icon, MessageIcon::Error);
  ReadBackLibrary lib(Library());
  ASSERT_EQ(lib.count(), 4u);
  EXPECT_EQ(lib.source_frame(3), 3);
}

TEST_F(ConvertFlicTest, WriteFramesIsReadForEveryFrame) {
  {
    ScriptedHost host(Source(NumberedFlic{}));
    host.settings.SetWriteFrames(false);
    ConvertFlic(host, host.Job());
    EXPECT_EQ(testing::ReadFileBytes(Library()).size(), 32u);
    EXPECT_EQ(ReadBackLibrary(Library()).count(), 0u);
  }
  // Off after frame 3 is stored, on again before frame 8 is stored.
  ScriptedHost host(Source(NumberedFlic{}));
  host.answer_ok = true;
  host.on_progress = [](ScriptedHost& h, int32_t i) {
    if (i == 3) h.settings.SetWriteFrames(false);
    if (i == 7) h.settings.SetWriteFrames(true);
  };
  ConvertFlic(host, host.Job());
  ReadBackLibrary lib(Library());
  std::vector<int> stored;
  for (size_t i = 0; i < lib.count(); ++i) stored.push_back(lib.source_frame(i));
  EXPECT_EQ(stored, (std::vector<int>{0, 1, 2, 3, 8, 9, 10}));
}

TEST_F(ConvertFlicTest, DecliningTheReplaceLeavesTheOldLibraryAlone) {
  const std::string source = Source(NumberedFlic{});
  const std::vector<uint8_t> old{1, 2, 3, 4, 5};
  testing::WriteFileBytes(Library(), old);
  ScriptedHost host(source);
  host.answer_ok = false;
  ConvertFlic(host, host.Job());
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(host.questions[0].rfind("Подтверждение замены файла|", 0), 0u);
  EXPECT_EQ(testing::ReadFileBytes(Library()), old);
  EXPECT_TRUE(host.statuses.empty());
  EXPECT_TRUE(host.boxes.empty());
}

// A failure at any write of a new library stops the conversion with an error, and the header
// then counts exactly the frames whose entries and records were written.
TEST_F(ConvertFlicTest, WriteFailureStopsAndTheHeaderCountsWhatWasStored) {
  const std::string source = Source(NumberedFlic{});
  // Header, then per frame an entry, a record head and codes: fail each write of frames 0-3.
  for (int fail_at = 2; fail_at <= 13; ++fail_at) {
    SCOPED_TRACE(fail_at);
    // The run before left a library, which a failed write would keep instead.
    std::filesystem::remove(Library());
    auto faults = std::make_shared<testing::LibraryFileFaults>();
    faults->fail_write_at = fail_at;
    ScriptedHost host(source);
    host.library_files = testing::FailingLibraryFileFactory(faults);
    EXPECT_NE(testing::ConversionError([&] { return ConvertFlic(host, host.Job()); }), "");
    EXPECT_EQ(host.control.RunningCount, 0);
    EXPECT_EQ(host.progress_positions.back(), 0);
    ReadBackLibrary lib(Library());
    const size_t whole_frames = static_cast<size_t>((fail_at - 2) / 3);
    ASSERT_EQ(lib.count(), whole_frames);
    for (size_t i = 0; i < whole_frames; ++i) EXPECT_EQ(lib.source_frame(i), static_cast<int>(i));
  }
}

TEST_F(ConvertFlicTest, FrameWhoseCodesOverflowEndsTheConversionKeepingThoseBefore) {
  // 300 x 300 window: frame 0 is plain, frame 1 alternates colours on every pixel (90000 codes).
  testing::FlicBuilder b(300, 300);
  std::vector<testing::Rgb> palette(256);
  palette[1] = {255, 255, 255};
  std::vector<uint8_t> plain(300 * 300, 0), busy(300 * 300);
  for (size_t i = 0; i < busy.size(); ++i) busy[i] = static_cast<uint8_t>(i & 1);
  b.Frame().Color256({{0, palette}}).ByteRun(plain);
  b.Frame().ByteRun(busy);
  b.RingFrame().ByteRun(plain);
  b.WriteTo(dir.file("busy.flc"));
  ScriptedHost host(dir.file("busy.flc"));
  const ConversionResult result = ConvertFlic(host, host.Job());
  EXPECT_EQ(result.end, ConversionEnd::Error);
  EXPECT_EQ(result.kind, FailureKind::LibraryLimit);
  EXPECT_NE(result.reason.find("65535"), std::string::npos) << result.reason;
  EXPECT_EQ(ReadBackLibrary(dir.file("busy.KDX")).count(), 1u);
}

TEST_F(ConvertFlicTest, AtMost65535FramesAreStoredAndTheUserIsToldOfTheRest) {
  // 65535 frames and a ring frame: one more than a directory can count. Empty frames repeat
  // the first one, so the library stays small.
  testing::FlicBuilder b(1, 1);
  b.Frame().Color256({{0, {{255, 255, 255}}}}).FliCopy({0});
  for (int k = 1; k < 65535; ++k) b.Frame();
  b.RingFrame();
  b.WriteTo(dir.file("long.flc"));
  ScriptedHost host(dir.file("long.flc"));
  ConvertFlic(host, host.Job());
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].icon, MessageIcon::Warning);
  EXPECT_NE(host.boxes[0].text.find("65535"), std::string::npos) << host.boxes[0].text;
  ReadBackLibrary lib(dir.file("long.KDX"));
  ASSERT_EQ(lib.count(), 65535u);
  EXPECT_EQ(lib.info.Entries.back().FrameIndex, 65534);
  EXPECT_EQ(lib.info.Entries.back().DataOffset, lib.info.Entries.front().DataOffset);
}

TEST_F(ConvertFlicTest, CancelPressedWhileIdleIsClearedByTheNextOpen) {
  ScriptedHost host(Source(NumberedFlic{}));
  host.control.CancelRequested = true;
  ConvertFile(host, host.Job());
  EXPECT_EQ(ReadBackLibrary(Library()).count(), 11u);
}

TEST_F(ConvertFlicTest, NestedConversionRunsToItsEndInsideAPausedOne) {
  const std::string outer = Source(NumberedFlic{}, "outer.flc");
  NumberedFlic big;
  big.width = 20;
  big.height = 10;
  big.frames = 3;
  const std::string inner = Source(big, "inner.flc");
  const std::string third = Source(NumberedFlic{}, "third.flc");

  ScriptedHost host(outer);
  host.on_progress = [](ScriptedHost& h, int32_t i) {
    if (i == 2 && h.selected.find("outer") != std::string::npos) h.control.Paused = true;
  };
  int nested_runs = 0;
  uint8_t running_inside = 0;
  host.on_pump = [&](ScriptedHost& h) {
    if (h.selected.find("inner") != std::string::npos) {
      running_inside = h.control.RunningCount;
      h.selected = third;  // a third conversion is refused
      ConvertFile(h, h.Job());
      h.selected = inner;
      return;
    }
    if (!h.control.Paused || nested_runs++ > 0) {
      if (nested_runs > 3) h.control.Paused = false;
      return;
    }
    ConvertFile(h, h.Job());  // the file being converted is refused
    EXPECT_EQ(h.control.RunningCount, 1);
    h.control.Paused = false;
    h.selected = inner;
    ConvertFile(h, h.Job());
    h.selected = outer;
    h.control.Paused = true;
    EXPECT_EQ(h.picture.Width(), 8);  // the outer conversion's size again
    EXPECT_EQ(h.picture.Height(), 6);
    EXPECT_EQ(h.control.RunningCount, 1);
  };
  ConvertFile(host, host.Job());
  EXPECT_EQ(running_inside, 2);
  EXPECT_EQ(ReadBackLibrary(dir.file("inner.KDX")).count(), 4u);
  EXPECT_EQ(ReadBackLibrary(dir.file("outer.KDX")).count(), 11u);
  EXPECT_FALSE(std::filesystem::exists(dir.file("third.KDX")));
  EXPECT_EQ(host.control.RunningCount, 0);
  // The outer conversion was not nested: its size stays.
  EXPECT_EQ(host.picture.Width(), 8);
}

}  // namespace
}  // namespace zorvan
