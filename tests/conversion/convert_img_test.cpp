#include "conversion/convert_img.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "common/zorvan_error.h"
#include "conversion/conversion_support.h"
#include "flic_fixture.h"
#include "preview/bmp_writer.h"
#include "support/failing_library_file.h"
#include "support/img_builder.h"

namespace zorvan {
namespace {

using testing::ImgBuilder;
using testing::ImgRun;
using testing::ReadBackLibrary;
using testing::ScriptedHost;
using testing::TempDir;

constexpr int kWidth = 8;
constexpr int kHeight = 6;
using Picture = std::vector<uint8_t>;

Picture WithRow(Picture p, int row, uint8_t colour) {
  std::fill_n(p.begin() + row * kWidth, kWidth, colour);
  return p;
}

// The animation most tests convert, four blocks in two records: A (colour 5 everywhere) stands
// for 2 frames; a block of hold 0 paints row 0 with colour 7; painting row 1 with 9 gives B, for
// 3 frames; painting row 5 with 11 gives C, for 1 frame.
const Picture kA(kWidth* kHeight, 5);
const Picture kB = WithRow(WithRow(kA, 0, 7), 1, 9);
const Picture kC = WithRow(kB, 5, 11);
const std::vector<Picture> kOutputFrames = {kA, kA, kB, kB, kB, kC};

ImgBuilder FourBlocks() {
  ImgBuilder b;
  b.Record()
      .Block(2, 0, ImgRun(5, kWidth * kHeight))
      .Block(0, 0, ImgRun(7, kWidth))
      .Block(3, kWidth, ImgRun(9, kWidth));
  b.Record().Block(1, 5 * kWidth, ImgRun(11, kWidth));
  return b;
}

// The colour number at (x, y) of an 8-bit BMP file.
uint8_t BmpPixel(const std::vector<uint8_t>& bmp, int x, int y) {
  auto u32 = [&](size_t at) {
    return bmp.at(at) | (bmp.at(at + 1) << 8) | (bmp.at(at + 2) << 16) | (bmp.at(at + 3) << 24);
  };
  const auto offset = static_cast<size_t>(u32(10));
  const int width = u32(18), height = u32(22);
  const size_t stride = static_cast<size_t>(width + 3) / 4 * 4;
  return bmp.at(offset + static_cast<size_t>(height - 1 - y) * stride + static_cast<size_t>(x));
}

class ConvertImgTest : public ::testing::Test {
 protected:
  std::string Source(const ImgBuilder& img, const std::string& name = "walk.img") {
    const std::string path = dir.file(name);
    img.WriteTo(path);
    return path;
  }
  std::unique_ptr<ScriptedHost> Host(const std::string& path) {
    auto host = std::make_unique<ScriptedHost>(path);
    host->settings.SetImgWidth(kWidth);
    host->settings.SetImgHeight(kHeight);
    return host;
  }
  // Saves the preview as the real writer does, into the test's folder, and notes each name.
  void SaveBmpInto(ScriptedHost& host, std::vector<std::string>& names) {
    host.settings.SetSaveBmp(true);
    host.save_preview_bmp = [this, &names](ScriptedHost& h, const std::string& name) {
      names.push_back(name);
      return WriteBmp8(h.picture, dir.file(name)).ok();
    };
  }
  static std::vector<Picture> Frames(const ReadBackLibrary& lib) {
    return {lib.frames.begin(), lib.frames.end()};
  }

  TempDir dir;
};

TEST_F(ConvertImgTest, StoresEachPictureAsOftenAsItsHoldCountSays) {
  auto host = Host(Source(FourBlocks().Trailer("Hello", 6)));
  host->progress_max = 77;
  // Colour offsets have no part in an IMG conversion.
  host->settings.SetOffsetRed(-255);
  host->settings.SetOffsetBlue(255);
  ConvertImg(*host, host->Job());

  ReadBackLibrary lib(dir.file("walk.KDX"));
  ASSERT_EQ(lib.count(), 6u);
  EXPECT_EQ(Frames(lib), kOutputFrames);
  // Without DuplicateFrames a block's frames share one record.
  std::set<uint32_t> records;
  for (const auto& e : lib.info.Entries) records.insert(e.DataOffset);
  EXPECT_EQ(records.size(), 3u);
  EXPECT_EQ(lib.info.Entries[3].DataOffset, lib.info.Entries[2].DataOffset);

  EXPECT_EQ(host->statuses, (std::vector<std::string>{"Открытие IMG файла...", "Hello ¤6 §2"}));
  EXPECT_EQ(host->own_hint, "Hello ¤6 §2");
  // The block of hold 0 gives no progress step.
  EXPECT_EQ(host->progress_positions, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 0}));
  EXPECT_EQ(host->progress_max, 77);
  EXPECT_EQ(host->picture.Pixel(0, 5), KdxPalette[11]);  // colour numbers drawn as themselves
  EXPECT_EQ(host->picture.Pixel(0, 2), KdxPalette[5]);
  EXPECT_TRUE(host->boxes.empty());
  EXPECT_EQ(host->control.RunningCount, 0);
  EXPECT_FALSE(host->control.CurrentSource.has_value());
}

TEST_F(ConvertImgTest, DuplicateFramesGivesEachFrameOfABlockItsOwnData) {
  for (bool duplicate : {false, true}) {
    SCOPED_TRACE(duplicate);
    auto host = Host(Source(ImgBuilder().Record().Block(3, 0, ImgRun(6, 10))));
    host->settings.SetDuplicateFrames(duplicate);
    // A window moved in the middle of the block does not part the frames that share its data.
    host->on_progress = [](ScriptedHost& h, int32_t position) {
      if (position == 1) h.settings.SetStartX(2);
    };
    ConvertImg(*host, host->Job());
    ReadBackLibrary lib(dir.file("walk.KDX"));
    ASSERT_EQ(lib.count(), 3u);
    std::set<uint32_t> records;
    for (const auto& e : lib.info.Entries) records.insert(e.DataOffset);
    EXPECT_EQ(records.size(), duplicate ? 3u : 1u);
    // The frame buffer starts black: what the block leaves unpainted is colour 0.
    Picture expected(kWidth * kHeight, 0);
    std::fill_n(expected.begin(), 10, 6);
    EXPECT_EQ(lib.frames[0], expected);
  }
}

TEST_F(ConvertImgTest, FileWithoutTrailerIsWalkedAndNamedByItsPath) {
  const std::string name =
      "an_animation_whose_name_is_long_enough_to_pass_sixty_seven_characters.img";
  const std::string path = Source(FourBlocks(), name);
  ASSERT_GT(path.size(), 67u);
  auto host = Host(path);
  ConvertImg(*host, host->Job());
  ASSERT_EQ(host->statuses.size(), 2u);
  EXPECT_EQ(host->statuses[1], path.substr(0, 67) + " ¤6 §2");
  EXPECT_EQ(Frames(ReadBackLibrary(KdxLibraryPath(path))), kOutputFrames);
}

// The library's directory has room for the frames the blocks really yield and for the frames a
// trailer announces, whichever is more: the blocks are walked before the library is created. The
// frames stored are those the blocks yield; the header counts them.
TEST_F(ConvertImgTest, TheDirectoryHoldsTheAnnouncedAndTheWalkedFrames) {
  struct Case {
    const char* what;
    ImgBuilder img;
    bool scan_always;
    const char* status;
    int32_t reserved;  // directory slots, and the progress bar's maximum
  };
  std::vector<Case> cases = {
      {"trailer announces 3", FourBlocks().Trailer("Short", 3), false, "Short ¤3 §2", 6},
      {"trailer announces 3, scanned", FourBlocks().Trailer("Short", 3), true, "¤6 §2", 6},
      {"trailer without marker", FourBlocks().TrailerLine("!$ ").TrailerLine("WATCH 3"), false,
       "¤0 §2", 6},
      {"trailer announces 10", FourBlocks().Trailer("Long", 10), false, "Long ¤10 §2", 10},
      {"trailer announces 10, scanned", FourBlocks().Trailer("Long", 10), true, "¤6 §2", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto host = Host(Source(c.img));
    host->settings.SetScanImgAlways(c.scan_always);
    int32_t max_during = -1;
    host->on_progress = [&](ScriptedHost& h, int32_t) { max_during = h.progress_max; };
    ConvertImg(*host, host->Job());
    ASSERT_EQ(host->statuses.size(), 2u);
    EXPECT_NE(host->statuses[1].find(c.status), std::string::npos) << host->statuses[1];
    const ReadBackLibrary lib(dir.file("walk.KDX"));
    EXPECT_EQ(Frames(lib), kOutputFrames);
    ASSERT_FALSE(lib.info.Entries.empty());
    EXPECT_EQ(lib.info.Entries[0].DataOffset, kKdxHeaderSize + c.reserved * kKdxEntrySize);
    EXPECT_EQ(max_during, c.reserved);
    EXPECT_TRUE(host->boxes.empty());
  }
}

TEST_F(ConvertImgTest, AtMost65535FramesAreStoredAndTheUserIsToldOfTheRest) {
  // 258 blocks of hold 255: 65790 output frames, more than a directory can count.
  ImgBuilder img;
  img.Record().Block(255, 0, ImgRun(1, 1));
  for (int k = 1; k < 258; ++k) img.Block(255, 0, {});
  auto host = Host(Source(img));
  const ConversionResult result = ConvertImg(*host, host->Job());
  // The frames that fit are stored whole, and the cut ends the conversion as a cancel would:
  // the rest of the source is lost, so it is not done.
  EXPECT_EQ(result.end, ConversionEnd::Cancelled);
  EXPECT_NE(result.reason.find("65535"), std::string::npos) << result.reason;
  EXPECT_EQ(result.frames_stored, 65535u);
  ASSERT_EQ(host->boxes.size(), 1u);
  EXPECT_EQ(host->boxes[0].icon, MessageIcon::Warning);
  EXPECT_NE(host->boxes[0].text.find("65535"), std::string::npos) << host->boxes[0].text;
  ReadBackLibrary lib(dir.file("walk.KDX"));
  ASSERT_EQ(lib.count(), 65535u);
  EXPECT_EQ(lib.info.Entries.back().DataOffset, lib.info.Entries.front().DataOffset);
  EXPECT_EQ(host->control.RunningCount, 0);
}

TEST_F(ConvertImgTest, UnreadableFilesAreReportedInTheStatusLine) {
  struct Case {
    const char* what;
    std::optional<std::vector<uint8_t>> bytes;  // none: the file does not exist
  };
  const std::vector<Case> cases = {
      {"record count 0", std::vector<uint8_t>{0, 0, 0}},
      {"empty file", std::vector<uint8_t>{}},
      {"record past the end", ImgBuilder().Record().Block(1, 0, {}).RecordLength(500).Bytes()},
      {"missing file", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("bad.img");
    std::filesystem::remove(path);
    if (c.bytes) testing::WriteFileBytes(path, *c.bytes);
    auto host = Host(path);
    ConvertImg(*host, host->Job());
    EXPECT_EQ(host->statuses, (std::vector<std::string>{"Открытие IMG файла...",
                                                        "IMG файл не известного формата"}));
    EXPECT_EQ(host->own_hint, "IMG файл не известного формата");
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.KDX")));
    EXPECT_TRUE(host->progress_positions.empty());
    EXPECT_EQ(host->control.RunningCount, 0);
  }
}

TEST_F(ConvertImgTest, NegativeFrameCountShowsTheDescriptionOnly) {
  auto host = Host(Source(FourBlocks().Trailer("Odd", -4)));
  ConvertImg(*host, host->Job());
  EXPECT_EQ(host->statuses.back(), "Odd ¤-4 §2");
  EXPECT_FALSE(std::filesystem::exists(dir.file("walk.KDX")));
  EXPECT_EQ(host->control.RunningCount, 0);

  auto none = Host("");
  ConvertImg(*none, none->Job());
  EXPECT_TRUE(none->statuses.empty());
}

// --- conversion control -------------------------------------------------------------------

TEST_F(ConvertImgTest, PauseHoldsAfterEachBlockAndAStepLetsItsFramesThrough) {
  auto host = Host(Source(FourBlocks()));
  host->control.Paused = true;  // paused before the start: hold after the first block
  bool after_frame = false;
  host->on_progress = [&](ScriptedHost&, int32_t) { after_frame = true; };
  std::vector<size_t> stored_when_held;
  std::vector<Rgb> shown_when_held;
  int wait_pumps = 0;
  host->on_pump = [&](ScriptedHost& h) {
    if (std::exchange(after_frame, false)) return;  // the pump after a stored frame
    if (++wait_pumps % 3 != 0) return;              // hold for a few passes
    stored_when_held.push_back(h.progress_positions.size());
    shown_when_held.push_back(h.picture.Pixel(0, 1));
    if (stored_when_held.size() < 4) {
      h.control.StepRequest = true;
    } else {
      h.control.CancelRequested = true;
    }
  };
  ConvertImg(*host, host->Job());
  // Held on each block once it is drawn and before any of its frames is stored; the cancel on
  // the last block stores none of its frames.
  EXPECT_EQ(stored_when_held, (std::vector<size_t>{0, 2, 2, 5}));
  EXPECT_EQ(shown_when_held,
            (std::vector<Rgb>{KdxPalette[5], KdxPalette[5], KdxPalette[9], KdxPalette[9]}));
  EXPECT_EQ(wait_pumps, 12);
  ReadBackLibrary lib(dir.file("walk.KDX"));
  EXPECT_EQ(Frames(lib), std::vector<Picture>(kOutputFrames.begin(), kOutputFrames.end() - 1));
}

TEST_F(ConvertImgTest, CancelAndQuitActAtOnceInTheMiddleOfABlock) {
  for (bool quit : {false, true}) {
    SCOPED_TRACE(quit);
    auto host = Host(Source(
        ImgBuilder().Record().Block(10, 0, ImgRun(4, 48)).Record().Block(2, 0, ImgRun(8, 48))));
    host->on_progress = [quit](ScriptedHost& h, int32_t position) {
      if (position != 4) return;
      if (quit) {
        h.terminated = true;
      } else {
        h.control.CancelRequested = true;
      }
    };
    ConvertImg(*host, host->Job());
    ReadBackLibrary lib(dir.file("walk.KDX"));
    EXPECT_EQ(lib.count(), 4u);
    EXPECT_EQ(lib.bytes.size(), 32u + 12 * 16 + 4 + lib.info.Entries[0].CodeLength);
    EXPECT_EQ(host->progress_positions, (std::vector<int32_t>{1, 2, 3, 4, 0}));
    EXPECT_EQ(host->picture.Pixel(0, 0), KdxPalette[4]);  // the next block was not decoded
    EXPECT_EQ(host->control.RunningCount, 0);
  }
}

TEST_F(ConvertImgTest, TheFileBeingConvertedIsRefusedAndAnotherOneRunsNested) {
  const std::string outer = Source(FourBlocks(), "outer.img");
  const std::string inner = Source(ImgBuilder().Record().Block(2, 0, ImgRun(3, 40)), "inner.img");
  auto host = Host(outer);
  bool nested = false;
  host->on_pump = [&](ScriptedHost& h) {
    if (nested || h.progress_positions.size() != 1) return;
    nested = true;
    const size_t statuses = h.statuses.size();
    ConvertImg(h, h.Job());  // the same file again: nothing happens
    EXPECT_EQ(h.statuses.size(), statuses);
    EXPECT_EQ(h.control.RunningCount, 1);

    h.selected = inner;
    h.settings.SetImgWidth(10);
    h.settings.SetImgHeight(4);
    ConvertImg(h, h.Job());
    h.selected = outer;
    EXPECT_EQ(h.control.RunningCount, 1);
    EXPECT_EQ(h.picture.Width(), kWidth);  // the outer conversion's size again
    EXPECT_EQ(h.picture.Height(), kHeight);
  };
  ConvertImg(*host, host->Job());
  ASSERT_TRUE(nested);
  ReadBackLibrary inner_lib(dir.file("inner.KDX"));
  ASSERT_EQ(inner_lib.count(), 2u);
  EXPECT_EQ(inner_lib.frames[0], Picture(40, 3));
  EXPECT_EQ(Frames(ReadBackLibrary(dir.file("outer.KDX"))), kOutputFrames);
  EXPECT_EQ(host->control.RunningCount, 0);
}

// --- BMP files ----------------------------------------------------------------------------

TEST_F(ConvertImgTest, BmpFilesAreSavedEveryPeriodOutputFrames) {
  struct Case {
    int period;
    std::vector<int> frames;  // the output frames saved
    bool preview, write_frames;
    bool seen = true;  // whether anyone can see the preview
  };
  const std::vector<Case> cases = {
      {1, {0, 1, 2, 3, 4, 5}, true, true},
      {2, {0, 2, 4}, true, true},
      {3, {0, 3}, true, true},
      // Drawn for the files but never repainted; nothing stored, and the empty library the user
      // asked for replaces the one the cases before left.
      {2, {0, 2, 4}, false, false},
      {2, {0, 2, 4}, true, true, false},  // the console: drawn for the files alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.period);
    auto host = Host(Source(FourBlocks(), "ab.img"));
    std::vector<std::string> names;
    SaveBmpInto(*host, names);
    host->settings.SetBmpPeriod(c.period);
    host->settings.SetPreviewInWindow(c.preview);
    host->settings.SetWriteFrames(c.write_frames);
    host->preview_seen = c.seen;
    ConvertImg(*host, host->Job());

    ASSERT_EQ(names.size(), c.frames.size());
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(names[i], FormatText("AB00%.4zu.bmp", i));
      const Picture& expected = kOutputFrames[static_cast<size_t>(c.frames[i])];
      const std::vector<uint8_t> bmp = testing::ReadFileBytes(dir.file(names[i]));
      Picture saved;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) saved.push_back(BmpPixel(bmp, x, y));
      EXPECT_EQ(saved, expected) << names[i];
    }
    ReadBackLibrary lib(dir.file("ab.KDX"));
    EXPECT_EQ(lib.count(), c.write_frames ? 6u : 0u);
    if (!c.preview || !c.seen) {
      EXPECT_EQ(host->picture.InvalidateCount(), 0);
    }
  }
}

TEST_F(ConvertImgTest, BmpPrefixComesFromTheLibraryName) {
  const std::pair<const char*, const char*> cases[] = {
      {"WALK.KDX", "WALK"},   {"RUNNING.KDX", "RUNN"}, {"AB.KDX", "AB00"}, {"ABCDE.KDX", "ABCD"},
      {"A.B.KDX", "A000"},    {".KDX", "0000"},        {"NODOTS", "NODO"}, {"XY", "XY00"},
      {"ПРИВЕТ.KDX", "ПРИВ"}, {"ЁЖ.KDX", "ЁЖ00"},
  };
  for (const auto& [library, prefix] : cases) EXPECT_EQ(ImgBmpPrefix(library), prefix) << library;
}

// --- failures -------------------------------------------------------------------------------

// A failure at any write of a new library stops the conversion with an error, and the header
// then counts exactly the frames whose entries and records were written.
TEST_F(ConvertImgTest, WriteFailureStopsAndTheHeaderCountsWhatWasStored) {
  const std::string source = Source(FourBlocks());
  // Writes: the header; frame 0 (entry, record head, codes); frame 1 (entry: a repeat); frame 2
  // (three); frames 3 and 4 (one each); frame 5 (three).
  const std::pair<int, size_t> cases[] = {{2, 0}, {4, 0},  {5, 1},  {6, 2}, {8, 2},
                                          {9, 3}, {10, 4}, {11, 5}, {13, 5}};
  for (const auto& [fail_at, stored] : cases) {
    SCOPED_TRACE(fail_at);
    // The run before left a library, which a failed write would keep instead.
    std::filesystem::remove(dir.file("walk.KDX"));
    auto faults = std::make_shared<testing::LibraryFileFaults>();
    faults->fail_write_at = fail_at;
    auto host = Host(source);
    host->library_files = testing::FailingLibraryFileFactory(faults);
    const ConversionResult result = ConvertImg(*host, host->Job());
    EXPECT_EQ(result.end, ConversionEnd::Error);
    EXPECT_EQ(result.kind, FailureKind::LibraryWrite);
    EXPECT_EQ(host->control.RunningCount, 0);
    EXPECT_FALSE(host->control.CurrentSource.has_value());
    EXPECT_EQ(host->progress_positions.back(), 0);
    ReadBackLibrary lib(dir.file("walk.KDX"));
    EXPECT_EQ(Frames(lib), std::vector<Picture>(kOutputFrames.begin(),
                                                kOutputFrames.begin() + static_cast<long>(stored)));
  }
}

TEST_F(ConvertImgTest, BmpFileThatCannotBeWrittenStopsWithAnError) {
  auto host = Host(Source(FourBlocks()));
  host->settings.SetSaveBmp(true);
  host->settings.SetBmpPeriod(3);
  std::vector<std::string> names;
  host->save_preview_bmp = [&](ScriptedHost&, const std::string& name) {
    names.push_back(name);
    return names.size() < 2;
  };
  const ConversionResult result = ConvertImg(*host, host->Job());
  EXPECT_EQ(result.end, ConversionEnd::Error);
  EXPECT_EQ(result.kind, FailureKind::OutputWrite);
  EXPECT_NE(result.reason.find("WALK0001.bmp"), std::string::npos) << result.reason;
  // Output frame 3 was to be saved first, so frames 0-2 are stored.
  EXPECT_EQ(Frames(ReadBackLibrary(dir.file("walk.KDX"))),
            std::vector<Picture>(kOutputFrames.begin(), kOutputFrames.begin() + 3));
  EXPECT_EQ(host->control.RunningCount, 0);
}

}  // namespace
}  // namespace zorvan
