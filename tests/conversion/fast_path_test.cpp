// The shortcuts of a FLIC conversion (a preview nobody sees is not drawn, only the window's pixels
// are reduced, only the changed pixels reduced again) store the very library that the plain rule
// gives: every pixel of every frame decoded to red, green and blue, reduced (or dithered, by its
// place in the source frame) on its own, and the window cut out of it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "conversion/convert_flic.h"
#include "flic_fixture.h"
#include "kdx/colour_reduction.h"
#include "readers/flc_loader.h"

namespace zorvan {
namespace {

using testing::FlicBuilder;
using testing::ReadBackLibrary;
using testing::ScriptedHost;
using testing::TempDir;

struct Window {
  const char* what;
  int32_t width, height;  // 0: the source's side
  int32_t start_x, start_y;
};

struct Offsets {
  bool on;
  int32_t red, green, blue;
  int32_t dither = 0;  // the dither's strength, 0: off
};

void Apply(ConversionSettings& s, const Window& w, const Offsets& o) {
  s.SetAcceptUnfinished(true);
  if (w.width != 0) {
    s.SetFrameSizeMode(3);
    s.SetCustomWidth(w.width);
    s.SetCustomHeight(w.height);
  }
  s.SetStartX(w.start_x);
  s.SetStartY(w.start_y);
  s.SetUseColourOffsets(o.on);
  s.SetOffsetRed(o.red);
  s.SetOffsetGreen(o.green);
  s.SetOffsetBlue(o.blue);
  s.SetDither(o.dither != 0);
  if (o.dither != 0) s.SetDitherStrength(o.dither);
}

// The window of every frame the conversion should store, worked out one pixel at a time; the
// frames from dither_from on dithered when the settings dither.
std::vector<std::vector<uint8_t>> ExpectedWindows(const std::string& path,
                                                  const ConversionSettings& s,
                                                  unsigned dither_from = 0) {
  TFLCLoader reader;
  reader.SetAcceptUnfinished(true);
  if (!reader.Open(path) || !reader.ReadHeader().ok()) return {};
  const int64_t width = reader.State().Header.Width(), height = reader.State().Header.Height();
  const int64_t fw = s.KdxFrameWidth() != 0 ? s.KdxFrameWidth() : width;
  const int64_t fh = s.KdxFrameHeight() != 0 ? s.KdxFrameHeight() : height;
  ColourOffsets offsets;
  if (s.UseColourOffsets()) offsets = {s.OffsetRed(), s.OffsetGreen(), s.OffsetBlue()};
  std::vector<std::vector<uint8_t>> windows;
  for (unsigned i = 0; i <= reader.State().Header.Frames(); ++i) {
    if (!reader.ReadFrame().ok()) break;
    std::vector<uint8_t> window(static_cast<size_t>(fw * fh), 0);
    for (int64_t y = 0; y < fh; ++y) {
      for (int64_t x = 0; x < fw; ++x) {
        const int64_t sx = s.StartX() - 1 + x, sy = s.StartY() - 1 + y;
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
        const uint8_t* p = &reader.State().Frame[static_cast<size_t>((sy * width + sx) * 3)];
        window[static_cast<size_t>(y * fw + x)] =
            s.Dither() && i >= dither_from
                ? DitherPixelReference(p[0], p[1], p[2], offsets, s.DitherStrength(),
                                       static_cast<size_t>(sx), static_cast<size_t>(sy))
                : ReducePixelReference(p[0], p[1], p[2], offsets);
      }
    }
    windows.push_back(std::move(window));
  }
  return windows;
}

// Converts path with the preview seen and unseen: both libraries must be the same bytes, and
// hold the expected windows.
void ExpectPlainRuleLibrary(const std::string& path, const Window& w, const Offsets& o) {
  SCOPED_TRACE(path + ", window " + w.what);
  const std::string library = std::filesystem::path(path).replace_extension(".KDX").string();
  std::vector<uint8_t> seen_bytes;
  for (bool seen : {true, false}) {
    ScriptedHost host(path);
    Apply(host.settings, w, o);
    host.preview_seen = seen;
    ConvertFlic(host, host.Job());
    if (!std::filesystem::exists(library)) {
      EXPECT_TRUE(ExpectedWindows(path, host.settings).empty()) << "no library";
      continue;
    }
    ReadBackLibrary lib(library);
    if (seen) {
      const auto expected = ExpectedWindows(path, host.settings);
      ASSERT_EQ(lib.frames.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lib.frames[i], expected[i]) << i;
      seen_bytes = lib.bytes;
    } else {
      EXPECT_EQ(lib.bytes, seen_bytes) << "preview unseen";
    }
    std::filesystem::remove(library);
  }
}

const Offsets kNoOffsets{false, 0, 0, 0};
const Offsets kOffsets{true, 70, -45, 20};
const Offsets kDither{false, 0, 0, 0, 100};
const Offsets kDitherWithOffsets{true, 70, -45, 20, 37};

// Palette changes in the middle of an animation and of a frame (before and after its pixels), one
// that only moves the colours to other entries, a colour chunk that changes nothing, a black frame,
// a frame whose chunks leave part of the picture as it was, and literal copies: the pixels drawn
// before a change keep their colours.
std::vector<uint8_t> PaletteChangingFlic() {
  const uint16_t w = 13, h = 7;
  auto picture = [&](unsigned seed) {
    std::vector<uint8_t> px(size_t{w} * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7 + seed * 31) % 256);
    return px;
  };
  const std::vector<testing::Rgb> palette = testing::TestPalette();
  std::vector<testing::Rgb> shifted = palette;
  for (auto& c : shifted) c = {static_cast<uint8_t>(255 - c.r), c.b, c.g};
  FlicBuilder b(w, h);
  const auto p0 = picture(0), p1 = picture(1), p2 = picture(2);
  b.Frame().ByteRun(p0);  // drawn before any palette: black until one comes
  b.Frame().Color256({{0, palette}}).ByteRun(p0);
  b.Frame().Color256({{0, palette}}).DeltaFlc(p0, p1);
  // The colours moved about, none lost: a frame drawn before and after the move.
  std::vector<testing::Rgb> rotated(palette.begin() + 1, palette.end());
  rotated.push_back(palette[0]);
  b.Frame().DeltaFlc(p1, p0).Color256({{0, rotated}}).DeltaFlc(p0, p2);
  b.Frame().DeltaFlc(p2, p1);
  b.Frame().Color256({{10, {shifted.begin(), shifted.begin() + 100}}});
  b.Frame().DeltaFli(p1, p2).Color256({{0, shifted}});
  b.Frame().Black().Color64({{3, {{1, 2, 3}}}});
  b.Frame().Chunk(15, {0, 5, 200});  // a BYTE_RUN that ends after five pixels
  b.Frame().FliCopy(p1);
  b.Frame().DeltaFlc(p1, p2).Color256({{0, palette}});
  b.Frame().ByteRun(p0).Chunk(16, {9, 8, 7});  // the copy starts where the run ended
  b.RingFrame().ByteRun(p2);
  return b.Build();
}

TEST(FastPaths, StoreWhatThePlainRuleGivesForEveryWindowAndOffset) {
  TempDir dir;
  const std::string path = dir.file("changes.flc");
  testing::WriteFileBytes(path, PaletteChangingFlic());
  const std::vector<Window> windows = {
      {"whole source", 0, 0, 1, 1},           {"inside", 6, 3, 4, 2},
      {"past right and bottom", 6, 5, 10, 5}, {"past left and top", 7, 4, -3, -1},
      {"around the source", 20, 11, -2, -1},  {"wholly outside", 4, 4, 30, 2},
  };
  for (const Window& w : windows) {
    for (const Offsets& o : {kNoOffsets, kOffsets, kDither, kDitherWithOffsets}) {
      ExpectPlainRuleLibrary(path, w, o);
    }
  }
}

// Turned on while a conversion runs, the dither acts from the next frame reduced; the strength
// too. Frames reduced before keep what they had.
TEST(FastPaths, DitherActsFromTheNextFrame) {
  TempDir dir;
  const std::string path = dir.file("changes.flc");
  testing::WriteFileBytes(path, PaletteChangingFlic());
  ScriptedHost host(path);
  Apply(host.settings, {"inside", 6, 3, 4, 2}, kOffsets);
  host.on_progress = [](ScriptedHost& h, int32_t k) {
    if (k == 4) h.settings.SetDither(true);
    if (k == 8) h.settings.SetDitherStrength(20);
  };
  ConvertFlic(host, host.Job());
  ReadBackLibrary lib(dir.file("changes.KDX"));
  ConversionSettings s = host.settings;
  s.SetDither(true);
  s.SetDitherStrength(100);
  const auto full = ExpectedWindows(path, s, 5);
  s.SetDitherStrength(20);
  const auto weak = ExpectedWindows(path, s, 5);
  ASSERT_EQ(lib.frames.size(), full.size());
  for (size_t i = 0; i < full.size(); ++i) {
    EXPECT_EQ(lib.frames[i], i < 9 ? full[i] : weak[i]) << i;
  }
  // The fixture must show both changes.
  EXPECT_NE(full[5], ExpectedWindows(path, host.settings, 99)[5]);
  EXPECT_NE(full[9], weak[9]);
}

// Four frames of 20 x 10 pixels and a ring frame, each drawn whole by a BYTE_RUN.
struct UnseenFlic {
  static constexpr uint16_t kWidth = 20, kHeight = 10;
  TempDir dir;
  std::string path = dir.file("unseen.flc");
  std::vector<std::vector<uint8_t>> pictures;

  UnseenFlic() : pictures(4, std::vector<uint8_t>(size_t{kWidth} * kHeight)) {
    for (size_t f = 0; f < pictures.size(); ++f) {
      for (size_t i = 0; i < pictures[f].size(); ++i) pictures[f][i] = uint8_t(i * 13 + f * 71);
    }
    FlicBuilder b(kWidth, kHeight);
    b.Frame().Color256({{0, testing::TestPalette()}}).ByteRun(pictures[0]);
    for (size_t f = 1; f < pictures.size(); ++f) b.Frame().ByteRun(pictures[f]);
    b.RingFrame().ByteRun(pictures[0]);
    testing::WriteFileBytes(path, b.Build());
  }
  // The picture a preview shows of frame f: every pixel reduced, no frame box.
  void ExpectShown(const std::vector<Rgb>& shown, size_t f) const {
    const std::vector<testing::Rgb> palette = testing::TestPalette();
    ASSERT_EQ(shown.size(), pictures[f].size());
    for (size_t i = 0; i < shown.size(); ++i) {
      const testing::Rgb c = palette[pictures[f][i]];
      EXPECT_EQ(shown[i], KdxPalette[ReducePixelReference(c.r, c.g, c.b, {})]) << i;
    }
  }
};

// A window minimised while it converts draws no frame. Shown again in a pause, its preview shows
// the frame the pause holds, all of it, not the last one drawn before; minimised to the end, it
// shows the last frame stored, as a window that was watched does.
TEST(FastPaths, AnUnseenPreviewShowsTheHeldAndTheLastFrameWhenSeenAgain) {
  const UnseenFlic flic;
  for (const bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "shown in a pause" : "shown after the end");
    ScriptedHost host(flic.path);
    Apply(host.settings, {"inside", 4, 3, 2, 2}, kNoOffsets);
    host.settings.SetShowFrameBox(false);
    host.preview_seen = false;
    std::vector<Rgb> shown;
    if (pause) {
      host.on_progress = [](ScriptedHost& h, int32_t k) { h.control.Paused = k == 2; };
      host.on_pump = [&](ScriptedHost& h) {
        if (!h.control.Paused) return;
        if (!h.preview_seen) {
          h.preview_seen = true;  // the window is shown again
        } else {
          shown.assign(h.picture.Pixels().begin(), h.picture.Pixels().end());
          h.control.Paused = false;
          h.preview_seen = false;  // and minimised again
        }
      };
    }
    ConvertFlic(host, host.Job());
    if (pause) flic.ExpectShown(shown, 3);  // the fourth frame: read, not yet stored
    shown.assign(host.picture.Pixels().begin(), host.picture.Pixels().end());
    flic.ExpectShown(shown, 0);  // the ring frame
  }
}

TEST(FastPaths, StoreWhatThePlainRuleGivesForTheSamples) {
  ZORVAN_SKIP_WITHOUT_SAMPLE("flic");
  TempDir dir;
  for (const auto& entry : std::filesystem::directory_iterator(testing::SamplePath("flic"))) {
    // A library left beside the samples is no sample (and would be its own library here).
    std::string extension = entry.path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".kdx") continue;
    const std::string path = dir.file(entry.path().filename().string());
    std::filesystem::copy_file(entry.path(), path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    for (const Offsets& o : {kOffsets, kDitherWithOffsets}) {
      ExpectPlainRuleLibrary(path, {"odd window", 37, 23, 9, 5}, o);
    }
  }
}

}  // namespace
}  // namespace zorvan
