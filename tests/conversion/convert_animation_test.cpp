// The frame loop that FLIC, GIF, WebP and Aseprite conversions share: pause, step, cancel, quit,
// colour edits while paused and the edited picture taken back, driven through a FLIC.

#include "conversion/convert_animation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "conversion/convert_flic.h"
#include "flic_fixture.h"

namespace zorvan {
namespace {

using testing::NumberedFlic;
using testing::ReadBackLibrary;
using testing::ScriptedHost;
using testing::TempDir;

class AnimationLoopTest : public testing::FlicFolderTest {};

TEST_F(AnimationLoopTest, CancelWhilePausedStoresTheHeldFrame) {
  ScriptedHost host(Source(NumberedFlic{}));
  int paused_pumps = 0;
  host.on_progress = [](ScriptedHost& h, int32_t i) {
    if (i == 4) h.control.Paused = true;
  };
  host.on_pump = [&](ScriptedHost& h) {
    if (h.control.Paused && ++paused_pumps == 5) h.control.CancelRequested = true;
  };
  ConvertFlic(host, host.Job());
  ReadBackLibrary lib(Library());
  ASSERT_EQ(lib.count(), 6u);
  EXPECT_EQ(lib.source_frame(5), 5);
  EXPECT_TRUE(host.control.CancelRequested);  // only the next open clears it
}

TEST_F(AnimationLoopTest, QuitEndsTheWaitAndKeepsTheHeldFrame) {
  ScriptedHost host(Source(NumberedFlic{}));
  host.on_progress = [](ScriptedHost& h, int32_t i) {
    if (i == 1) h.control.Paused = true;
  };
  host.on_pump = [](ScriptedHost& h) {
    if (h.control.Paused) h.terminated = true;
  };
  ConvertFlic(host, host.Job());
  EXPECT_EQ(ReadBackLibrary(Library()).count(), 3u);
}

TEST_F(AnimationLoopTest, AStepLetsExactlyOneFrameThrough) {
  ScriptedHost host(Source(NumberedFlic{}));
  host.control.Paused = true;  // paused before the start: hold after the first decoded frame
  std::vector<int> stored_when_stepping;
  int paused_pumps = 0;
  host.on_pump = [&](ScriptedHost& h) {
    if (!h.control.Paused) return;
    ++paused_pumps;
    if (paused_pumps == 3 || paused_pumps == 6) {
      stored_when_stepping.push_back(static_cast<int>(h.progress_positions.size()));
      h.control.StepRequest = true;
    }
    if (paused_pumps == 9) h.control.CancelRequested = true;
  };
  ConvertFlic(host, host.Job());
  // Held on frame 0, stepped it through, held on frame 1, stepped, held on frame 2, cancelled.
  EXPECT_EQ(stored_when_stepping, (std::vector<int>{0, 1}));
  EXPECT_EQ(ReadBackLibrary(Library()).count(), 3u);
}

TEST_F(AnimationLoopTest, ColourEditWhilePausedRedrawsTheHeldFrame) {
  for (bool preview : {true, false}) {
    SCOPED_TRACE(preview);
    ScriptedHost host(Source(NumberedFlic{}));
    host.settings.SetPreviewInWindow(preview);
    host.on_progress = [](ScriptedHost& h, int32_t i) {
      if (i == 4) h.control.Paused = true;
    };
    int paused_pumps = 0;
    Rgb before{}, after{};
    host.on_pump = [&](ScriptedHost& h) {
      if (!h.control.Paused) return;
      ++paused_pumps;
      if (paused_pumps == 2) {
        before = h.picture.Pixel(0, 0);
        // What a colour control of the settings dialog does.
        h.settings.SetOffsetRed(-255);
        h.control.PaletteChanged = h.control.LastPaletteChange;
      }
      if (paused_pumps == 4) {
        after = h.picture.Pixel(0, 0);
        h.control.Paused = false;
      }
    };
    ConvertFlic(host, host.Job());
    // The held frame 5 carries 6 in its top-left pixel; red is taken out by the offset.
    Rgb held = KdxPaletteColour(6 & ~3u);
    EXPECT_EQ(after, held);
    EXPECT_NE(before, after);
  }
}

TEST_F(AnimationLoopTest, ColourEditRedrawsNothingInAFileWithoutColourChunks) {
  NumberedFlic flic;
  flic.colour_chunk = false;
  ScriptedHost host(Source(flic));
  host.control.Paused = true;
  int paused_pumps = 0, invalidates_before = 0;
  host.on_pump = [&](ScriptedHost& h) {
    if (!h.control.Paused) return;
    ++paused_pumps;
    if (paused_pumps == 2) {
      invalidates_before = h.picture.InvalidateCount();
      h.settings.SetOffsetRed(100);
      h.control.PaletteChanged = h.control.LastPaletteChange;
    }
    if (paused_pumps == 5) {
      EXPECT_EQ(h.picture.InvalidateCount(), invalidates_before);
      h.control.Paused = false;
    }
  };
  ConvertFlic(host, host.Job());
  EXPECT_EQ(paused_pumps, 5);
}

TEST_F(AnimationLoopTest, EditedPictureTakenBackWhilePausedIsStoredAsTheHeldFrame) {
  ScriptedHost host(Source(NumberedFlic{}));
  host.on_progress = [](ScriptedHost& h, int32_t i) {
    if (i == 1) h.control.Paused = true;
  };
  host.on_pump = [](ScriptedHost& h) {
    if (!h.control.Paused) return;
    h.picture.Fill({255, 0, 0});  // the editor's picture put into the preview
    h.control.PictureReturned = true;
    h.control.Paused = false;
  };
  ConvertFlic(host, host.Job());
  ReadBackLibrary lib(Library());
  ASSERT_EQ(lib.count(), 11u);
  EXPECT_EQ(lib.frames[2], std::vector<uint8_t>(48, 3));  // red in KDX colours
  EXPECT_EQ(lib.source_frame(3), 3);
  EXPECT_FALSE(host.control.PictureReturned);
}

// The frames after the edit change only a pixel pair each: the rest of the picture is the edit.
// Whether the frames are decoded as palette indices or, after a palette change, as colours.
TEST_F(AnimationLoopTest, EditedPictureLastsUnderTheFollowingDeltaFrames) {
  std::vector<testing::Rgb> palette;
  for (unsigned i = 0; i < 256; ++i) {
    const Rgb c = KdxPaletteColour(i % 64);
    palette.push_back({c.r, c.g, c.b});
  }
  std::vector<std::vector<uint8_t>> pictures(4, std::vector<uint8_t>(48, 1));
  for (size_t k = 1; k < 4; ++k) {
    pictures[k] = pictures[k - 1];
    pictures[k][k - 1] = static_cast<uint8_t>(k + 4);
  }
  for (int c = 0; c < 4; ++c) {
    const bool preview = c & 1, palette_change = c & 2;
    {
      SCOPED_TRACE(std::to_string(preview) + std::to_string(palette_change));
      testing::FlicBuilder b(8, 6);
      b.Frame().Color256({{0, palette}}).ByteRun(pictures[0]);
      for (size_t k = 1; k < 4; ++k) {
        auto& frame = b.Frame();
        // An entry no pixel uses: the colours stay, the decoding leaves the indices for good.
        if (k == 1 && palette_change) frame.Color256({{200, {{1, 2, 3}}}});
        frame.DeltaFlc(pictures[k - 1], pictures[k]);
      }
      const std::string path = dir.file("edit.flc");
      b.WriteTo(path);
      ScriptedHost host(path);
      host.settings.SetPreviewInWindow(preview);
      host.on_progress = [](ScriptedHost& h, int32_t i) {
        if (i == 1) h.control.Paused = true;
      };
      host.on_pump = [](ScriptedHost& h) {
        if (!h.control.Paused) return;
        h.picture.Fill({255, 0, 0});
        h.control.PictureReturned = true;
        h.control.Paused = false;
      };
      ConvertFlic(host, host.Job());
      ReadBackLibrary lib(dir.file("edit.KDX"));
      ASSERT_EQ(lib.count(), 4u);
      std::vector<uint8_t> expected(48, 3);  // red in KDX colours
      EXPECT_EQ(lib.frames[2], expected);
      expected[2] = 7;
      expected[3] = 1;  // DELTA_FLC writes pixels in pairs
      EXPECT_EQ(lib.frames[3], expected);
    }
  }
}

// The held frame carries a colour chunk, so every pass of the wait redraws it; a picture taken
// back must still be what is stored, not the redrawn frame.
TEST_F(AnimationLoopTest, EditedPictureSurvivesTheRedrawOfAFrameWithColours) {
  ScriptedHost host(Source(NumberedFlic{}));
  host.control.Paused = true;  // held on frame 0, which sets the palette
  int paused_pumps = 0;
  host.on_pump = [&](ScriptedHost& h) {
    if (!h.control.Paused) return;
    ++paused_pumps;
    if (paused_pumps == 2) {
      h.picture.Fill({255, 0, 0});
      h.control.PictureReturned = true;
    }
    if (paused_pumps == 4) h.control.Paused = false;
  };
  ConvertFlic(host, host.Job());
  ReadBackLibrary lib(Library());
  ASSERT_EQ(lib.count(), 11u);
  EXPECT_EQ(lib.frames[0], std::vector<uint8_t>(48, 3));
}

// A frame the system cannot read ends the conversion as an error, not as a bad frame: no box, the
// frames before it stay in the library, and the reason says what became of a library that was
// there before when none was stored.
TEST_F(AnimationLoopTest, ReadErrorEndsAsAnErrorWithWhatBecameOfTheLibrary) {
  const std::string read_error = "Ошибка чтения файла walk.flc: Input/output error";
  struct Case {
    int failing_read;  // counted from 1
    bool old_library;
    uint32_t frames_kept;
    std::string reason;
  };
  const Case cases[] = {
      {4, false, 3, read_error},
      {4, true, 3, read_error},
      {1, true, 2,
       read_error + "\nБиблиотека KDX " + Library() + " не заменена: не сохранено ни одного кадра"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Library());
    if (c.old_library) {
      ScriptedHost before(Source(NumberedFlic{.frames = 1}));
      ConvertFlic(before, before.Job());
    }
    ScriptedHost host(Source(NumberedFlic{}));
    std::vector<uint8_t> rgb(8 * 6 * 3, 7);
    ConversionScope scope(host);
    scope.Enter(&host.selected);
    AnimationFrames frames;
    frames.frame = rgb.data();
    frames.width = 8;
    frames.height = 6;
    frames.count = 10;
    frames.read_next = [&, read = 0]() mutable {
      if (++read < c.failing_read) return Status<ReadFault>::Ok();
      return Status<ReadFault>::Error(ReadFault{read_error, true});
    };
    frames.bad_frame = [](uint32_t, const std::string&) {
      ADD_FAILURE() << "a read error is no bad frame";
      return BadFrame{};
    };
    const ConversionResult result = ConvertAnimationFrames(host, scope, host.Job(), frames);
    EXPECT_EQ(result.end, ConversionEnd::Error) << c.failing_read;
    EXPECT_EQ(result.kind, FailureKind::SourceRead);
    EXPECT_EQ(result.reason, c.reason);
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(ReadBackLibrary(Library()).count(), c.frames_kept);
  }
}

}  // namespace
}  // namespace zorvan
