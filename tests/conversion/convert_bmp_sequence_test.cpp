#include "conversion/convert_bmp_sequence.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/zorvan_error.h"
#include "conversion/convert_flic.h"
#include "flic_fixture.h"
#include "support/bmp_fixture.h"

namespace zorvan {
namespace {

using testing::BmpPicture;
using testing::ReadBackLibrary;
using testing::ScriptedHost;
using testing::TempDir;

// Picture k is filled with KDX colour (k % 60) + 1 and carries k + 1 in its top-left pixel, so
// the frame it became can be told apart in the library. Odd pictures are 8-bit files.
BmpPicture NumberedPicture(int k, int32_t width = 8, int32_t height = 6) {
  BmpPicture p(width, height, KdxPaletteColour(static_cast<unsigned>(k % 60 + 1)));
  p.at(0, 0) = KdxPaletteColour(static_cast<unsigned>((k + 1) % 64));
  return p;
}

std::vector<uint8_t> NumberedFrame(int k) {
  std::vector<uint8_t> px(48, static_cast<uint8_t>(k % 60 + 1));
  px[0] = static_cast<uint8_t>((k + 1) % 64);
  return px;
}

class ConvertBmpSequenceTest : public ::testing::Test {
 protected:
  // Writes stem0005.bmp, stem0006.bmp, ... for pictures 0, 1, ...
  std::string Sequence(int pictures, const std::string& stem = "WALK", int first = 5) {
    for (int k = 0; k < pictures; ++k) {
      const BmpPicture p = NumberedPicture(k);
      testing::WriteFileBytes(Picture(stem, first + k),
                              k % 2 ? testing::EncodeBmp8(p) : testing::EncodeBmp24(p));
    }
    return Picture(stem, first);
  }
  std::string Picture(const std::string& stem, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", number);
    return dir.file(stem + digits + ".bmp");
  }
  ScriptedHost Host(const std::string& selected) {
    ScriptedHost host(selected);
    host.settings.SetImgWidth(8);
    host.settings.SetImgHeight(6);
    host.load_picture = testing::LoadBmpIntoPreview;
    return host;
  }
  static std::vector<int> StoredPictures(const ReadBackLibrary& lib) {
    std::vector<int> stored;
    for (size_t i = 0; i < lib.count(); ++i) stored.push_back(lib.source_frame(i));
    return stored;
  }

  TempDir dir;
};

TEST_F(ConvertBmpSequenceTest, ConvertsTheNumberedFilesThatFollowTheChosenOne) {
  const std::string first = Sequence(5);
  testing::WriteFileBytes(Picture("WALK", 11), testing::EncodeBmp24(NumberedPicture(9)));
  ScriptedHost host = Host(first);
  host.progress_max = 77;
  host.control.CurrentSource = "/elsewhere/run.flc";
  int32_t max_during = -1;
  host.on_progress = [&](ScriptedHost& h, int32_t) { max_during = h.progress_max; };
  ConvertBmpSequence(host, host.Job());

  const std::string described = first + " Всего:5 Начиная с №5";
  EXPECT_EQ(host.statuses, (std::vector<std::string>{"Подсчёт BMP файлов...", described}));
  EXPECT_EQ(host.own_hint, described);
  ReadBackLibrary lib(dir.file("WALK0005.KDX"));
  ASSERT_EQ(lib.count(), 5u);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(lib.frames[static_cast<size_t>(k)], NumberedFrame(k));
  EXPECT_EQ(host.progress_positions, (std::vector<int32_t>{1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(max_during, 5);
  EXPECT_EQ(host.progress_max, 77);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.control.RunningCount, 0);
  // The pictures are not named as the source, and the name of another one stays.
  EXPECT_EQ(host.control.CurrentSource, "/elsewhere/run.flc");
  // Each picture was reduced without being drawn: the preview shows the last one itself.
  EXPECT_EQ(host.picture.InvalidateCount(), 0);
  EXPECT_EQ(host.picture.Pixel(0, 0), KdxPaletteColour(5));
}

TEST_F(ConvertBmpSequenceTest, OnePictureGivesOneFrame) {
  ScriptedHost host = Host(Sequence(1, "title", 0));
  ConvertBmpSequence(host, host.Job());
  ReadBackLibrary lib(dir.file("title0000.KDX"));
  ASSERT_EQ(lib.count(), 1u);
  EXPECT_EQ(lib.frames[0], NumberedFrame(0));
}

TEST_F(ConvertBmpSequenceTest, WriteFramesIsReadForEveryPicture) {
  {
    ScriptedHost host = Host(Sequence(4));
    host.settings.SetWriteFrames(false);
    ConvertBmpSequence(host, host.Job());
    EXPECT_EQ(testing::ReadFileBytes(dir.file("WALK0005.KDX")).size(), 32u);
    EXPECT_EQ(ReadBackLibrary(dir.file("WALK0005.KDX")).count(), 0u);
  }
  ScriptedHost host = Host(Sequence(6));
  host.on_progress = [](ScriptedHost& h, int32_t k) {
    if (k == 2) h.settings.SetWriteFrames(false);
    if (k == 4) h.settings.SetWriteFrames(true);
  };
  ConvertBmpSequence(host, host.Job());
  EXPECT_EQ(StoredPictures(ReadBackLibrary(dir.file("WALK0005.KDX"))),
            (std::vector<int>{0, 1, 4, 5}));
}

TEST_F(ConvertBmpSequenceTest, RefusedWithoutALibrary) {
  struct Case {
    const char* what;
    std::string selected;
    uint8_t running;
    std::vector<std::string> statuses;
  };
  const std::string first = Sequence(2);
  const std::vector<Case> cases = {
      {"nothing selected", "", 0, {}},
      {"two conversions running", first, 2, {}},
      {"no such file", dir.file("RUN0001.bmp"), 0, {"Подсчёт BMP файлов..."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedHost host = Host(c.selected);
    host.control.RunningCount = c.running;
    host.progress_max = 9;
    ConvertBmpSequence(host, host.Job());
    EXPECT_EQ(host.statuses, c.statuses);
    EXPECT_TRUE(host.progress_positions.empty());
    EXPECT_EQ(host.progress_max, 9);
    EXPECT_EQ(host.control.RunningCount, c.running);
    EXPECT_FALSE(std::filesystem::exists(dir.file("WALK0005.KDX")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("RUN0001.KDX")));
  }
}

TEST_F(ConvertBmpSequenceTest, DecliningTheReplaceLeavesTheOldLibraryAlone) {
  const std::string first = Sequence(3);
  const std::vector<uint8_t> old{1, 2, 3};
  testing::WriteFileBytes(dir.file("WALK0005.KDX"), old);
  ScriptedHost host = Host(first);
  host.answer_ok = false;
  host.progress_max = 9;
  ConvertBmpSequence(host, host.Job());
  EXPECT_EQ(host.questions.size(), 1u);
  EXPECT_EQ(testing::ReadFileBytes(dir.file("WALK0005.KDX")), old);
  EXPECT_EQ(host.statuses.size(), 2u);
  EXPECT_EQ(host.control.RunningCount, 0);
  EXPECT_EQ(host.progress_max, 9);
}

// The held picture has been loaded and reduced but not stored; a step stores it and holds after
// the next one is loaded; a cancel still stores the held one.
TEST_F(ConvertBmpSequenceTest, PauseHoldsEachLoadedPictureUntilAStepOrCancel) {
  ScriptedHost host = Host(Sequence(6));
  host.control.Paused = true;
  int pumps = 0;
  std::vector<size_t> stored_while_held;
  std::vector<Rgb> shown_while_held;
  host.on_pump = [&](ScriptedHost& h) {
    ++pumps;
    if (pumps == 2 || pumps == 5 || pumps == 8) {
      stored_while_held.push_back(h.progress_positions.size());
      shown_while_held.push_back(h.picture.Pixel(0, 0));
    }
    if (pumps == 3 || pumps == 6) h.control.StepRequest = true;
    if (pumps == 9) h.control.CancelRequested = true;
  };
  ConvertBmpSequence(host, host.Job());
  EXPECT_EQ(stored_while_held, (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(shown_while_held,
            (std::vector<Rgb>{KdxPaletteColour(1), KdxPaletteColour(2), KdxPaletteColour(3)}));
  ReadBackLibrary lib(dir.file("WALK0005.KDX"));
  EXPECT_EQ(StoredPictures(lib), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(host.progress_positions, (std::vector<int32_t>{1, 2, 3, 0}));
  EXPECT_TRUE(host.control.CancelRequested);
}

TEST_F(ConvertBmpSequenceTest, QuitEndsAfterThePictureAtHand) {
  ScriptedHost host = Host(Sequence(5));
  host.on_progress = [](ScriptedHost& h, int32_t k) {
    if (k == 2) h.terminated = true;
  };
  ConvertBmpSequence(host, host.Job());
  EXPECT_EQ(ReadBackLibrary(dir.file("WALK0005.KDX")).count(), 2u);
}

// Whatever size a picture has, it is read back at the frame size: a larger one is cut, a smaller
// one fills only its part (black beside it, the frame before below it), and nothing is written
// beyond the frame.
TEST_F(ConvertBmpSequenceTest, PicturesOfAnotherSizeAreReadBackAtTheFrameSize) {
  auto index = [](int x, int y) { return static_cast<uint8_t>((x + 12 * y) % 64); };
  BmpPicture large(12, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x) large.at(x, y) = KdxPaletteColour(index(x, y));
  testing::WriteFileBytes(Picture("SIZE", 1), testing::EncodeBmp24(large));
  testing::WriteFileBytes(Picture("SIZE", 2),
                          testing::EncodeBmp8(BmpPicture(5, 3, KdxPaletteColour(63)), true));
  testing::WriteFileBytes(Picture("SIZE", 3), testing::EncodeBmp24(NumberedPicture(2)));

  ScriptedHost host = Host(Picture("SIZE", 1));
  ConvertBmpSequence(host, host.Job());
  ReadBackLibrary lib(dir.file("SIZE0001.KDX"));
  ASSERT_EQ(lib.count(), 3u);
  // Rows a picture does not deliver keep the frame's bytes, which are then turned from
  // blue-green-red order like the rest: there red and blue change places.
  auto red_blue_exchanged = [](uint8_t c) {
    return static_cast<uint8_t>((c >> 4) | (c & 0x0C) | ((c & 3) << 4));
  };
  std::vector<uint8_t> cut, small;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      cut.push_back(index(x, y));
      small.push_back(y < 3 ? (x < 5 ? 63 : 0) : red_blue_exchanged(index(x, y)));
    }
  }
  EXPECT_EQ(lib.frames[0], cut);
  EXPECT_EQ(lib.frames[1], small);
  EXPECT_EQ(lib.frames[2], NumberedFrame(2));
  EXPECT_EQ(host.picture.BeepCount(), 1);  // the picture with too few rows
}

TEST_F(ConvertBmpSequenceTest, PictureThatCannotBeLoadedEndsAsFailedWithAnHonestHeader) {
  struct Case {
    const char* what;
    bool removed_meanwhile;  // else damaged before the start
    size_t stored;           // pictures stored before the one that fails
  };
  for (const Case& c : {Case{"damaged", false, 2}, Case{"removed meanwhile", true, 1}}) {
    SCOPED_TRACE(c.what);
    const std::string first = Sequence(4);
    const std::string failing = Picture("WALK", 5 + static_cast<int>(c.stored));
    if (!c.removed_meanwhile) testing::WriteFileBytes(failing, {'B', 'M', 1, 2, 3});
    ScriptedHost host = Host(first);
    host.control.CurrentSource = "/elsewhere/run.flc";
    if (c.removed_meanwhile) {
      host.on_progress = [&](ScriptedHost&, int32_t k) {
        if (k == 1) std::filesystem::remove(failing);
      };
    }
    const ConversionResult result = ConvertBmpSequence(host, host.Job());
    EXPECT_EQ(result.end, ConversionEnd::Failed);
    EXPECT_FALSE(result.reason_shown);
    EXPECT_NE(result.reason.find(failing), std::string::npos) << result.reason;
    EXPECT_EQ(result.frames_stored, c.stored);
    EXPECT_EQ(ReadBackLibrary(dir.file("WALK0005.KDX")).count(), c.stored);
    EXPECT_EQ(host.control.RunningCount, 0);
    EXPECT_EQ(host.control.CurrentSource, "/elsewhere/run.flc");
    EXPECT_EQ(host.progress_positions.back(), 0);
  }
}

// A sequence converted inside a paused FLIC conversion leaves the FLIC file named as the one
// being converted, so it is still refused afterwards, and gives the preview its size back.
TEST_F(ConvertBmpSequenceTest, NestedInsideAFlicConversionItLeavesTheFlicNamed) {
  const std::string sequence = Sequence(3);
  const std::string flic = dir.file("outer.flc");
  testing::NumberedFlic outer;
  outer.width = 10;
  outer.height = 4;
  outer.WriteTo(flic);
  ScriptedHost host(flic);
  host.settings.SetImgWidth(8);
  host.settings.SetImgHeight(6);
  host.load_picture = testing::LoadBmpIntoPreview;
  host.control.Paused = true;
  bool nested = false;
  host.on_pump = [&](ScriptedHost& h) {
    if (nested || !h.control.Paused) return;
    nested = true;
    h.selected = sequence;
    h.control.Paused = false;
    ConvertBmpSequence(h, h.Job());
    EXPECT_EQ(h.control.CurrentSource, flic);
    EXPECT_EQ(h.control.RunningCount, 1);
    EXPECT_EQ(h.picture.Width(), 10);  // the FLIC conversion's size again
    EXPECT_EQ(h.picture.Height(), 4);
    h.selected = flic;
    ConvertFlic(h, h.Job());  // refused: it is the file being converted
    EXPECT_EQ(h.control.RunningCount, 1);
  };
  ConvertFlic(host, host.Job());
  EXPECT_TRUE(nested);
  EXPECT_EQ(ReadBackLibrary(dir.file("WALK0005.KDX")).count(), 3u);
  EXPECT_EQ(ReadBackLibrary(dir.file("outer.KDX")).count(), 11u);
  EXPECT_FALSE(host.control.CurrentSource.has_value());
}

}  // namespace
}  // namespace zorvan
