#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <QImage>

#include "common/memory_limit.h"
#include "common/zorvan_error.h"
#include "conversion/convert_file.h"
#include "conversion/flic_fixture.h"
#include "pictures/animation_file.h"
#include "readers/flc_loader.h"
#include "support/gif_builder.h"
#include "support/temp_dir.h"
#include "support/webp_builder.h"
#include "support_qt/pictures_host.h"

namespace zorvan {
namespace {

using testing::GifFrame;
using testing::NumberedFlic;
using testing::ReadBackLibrary;
using testing::ScriptedHost;
using testing::TempDir;

constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255}, kYellow{255, 255, 0};
// Index 1, white, is the screen's background colour; index 4 is made transparent.
const std::vector<Rgb> kPalette{kBlack, kWhite, kRed, kGreen, {9, 9, 9}, kBlue, kYellow, kBlack};

using Picture = std::vector<std::string>;  // one letter a pixel: k r g b y

Rgb Letter(char c) {
  switch (c) {
    case 'r':
      return kRed;
    case 'g':
      return kGreen;
    case 'b':
      return kBlue;
    case 'y':
      return kYellow;
    case 'w':
      return kWhite;
    default:
      return kBlack;
  }
}

std::vector<uint8_t> Pixels(const Picture& rows) {
  std::vector<uint8_t> px;
  for (const std::string& row : rows)
    for (char c : row) {
      const Rgb rgb = Letter(c);
      px.insert(px.end(), {rgb.r, rgb.g, rgb.b});
    }
  return px;
}

GifFrame Rect(int left, int top, int width, int height, uint8_t index) {
  GifFrame f = testing::FullGifFrame(width, height, index);
  f.left = left;
  f.top = top;
  return f;
}

// Four frames on a 6 x 4 screen that use each disposal method and a transparent colour, and what
// each one shows.
struct DisposalGif {
  std::vector<GifFrame> frames;
  std::vector<Picture> shown;

  DisposalGif() {
    GifFrame red = Rect(0, 0, 3, 2, 2);
    red.disposal = GifFrame::None;
    red.transparent = 4;  // as encoders mark it: where no frame has been yet is transparent
    GifFrame green = Rect(3, 0, 3, 2, 3);
    green.indices[1] = 4;  // (4, 0) lets through what is below
    green.transparent = 4;
    green.disposal = GifFrame::Background;
    GifFrame blue = Rect(0, 2, 6, 2, 5);
    blue.disposal = GifFrame::Previous;
    GifFrame yellow = Rect(1, 1, 2, 1, 6);
    yellow.indices[1] = 4;
    yellow.transparent = 4;
    frames = {red, green, blue, yellow};
    shown = {
        {"rrrkkk", "rrrkkk", "kkkkkk", "kkkkkk"},  // never covered: black
        {"rrrgkg", "rrrggg", "kkkkkk", "kkkkkk"},
        {"rrrkkk", "rrrkkk", "bbbbbb", "bbbbbb"},  // green went back to the background
        {"rrrkkk", "ryrkkk", "kkkkkk", "kkkkkk"},  // blue went back to what was before it
    };
  }

  std::vector<uint8_t> Encode() const { return testing::EncodeGif(6, 4, kPalette, frames, 1); }
};

// The animation at path, which the test expects to open; null when it does not.
std::unique_ptr<FrameSource> Open(const std::string& path) {
  Result<std::unique_ptr<FrameSource>> opened = testing::OpenAnimationForHost(path);
  EXPECT_TRUE(opened.ok()) << opened.error;
  return opened.ok() ? std::move(*opened.value) : nullptr;
}

ScriptedHost Host(const std::string& selected) {
  ScriptedHost host(selected);
  host.open_animation = testing::OpenAnimationForHost;
  return host;
}

TEST(AnimationFile, FramesAreComposedAsTheAnimationShowsThem) {
  TempDir dir;
  const DisposalGif gif;
  testing::WriteFileBytes(dir.file("d.gif"), gif.Encode());
  auto source = Open(dir.file("d.gif"));
  ASSERT_EQ(source->Width(), 6);
  ASSERT_EQ(source->Height(), 4);
  ASSERT_EQ(source->FrameCount(), 4);
  std::vector<uint8_t> frame(6 * 4 * 3, 0x55);
  for (size_t k = 0; k < gif.shown.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(source->ReadFrame(frame).ok());
    std::string letters;
    for (size_t p = 0; p < frame.size(); p += 3) {
      for (char l : std::string("krgbyw"))
        if (Letter(l) == Rgb{frame[p], frame[p + 1], frame[p + 2]}) letters += l;
      if (p / 3 % 6 == 5) letters += ' ';
    }
    EXPECT_EQ(frame, Pixels(gif.shown[k])) << letters;
  }
}

// Without a transparent colour, Qt fills what a frame disposes "to the background", and what no
// frame has covered yet, with the background colour (white here); players show black there.
TEST(AnimationFile, DisposedAndUncoveredPixelsAreBlackWithoutATransparentColour) {
  GifFrame red = Rect(0, 0, 3, 2, 2);
  GifFrame green = Rect(3, 0, 3, 2, 3);
  green.disposal = GifFrame::Background;
  GifFrame blue = Rect(0, 2, 6, 2, 5);
  blue.disposal = GifFrame::Previous;
  GifFrame yellow = Rect(1, 1, 2, 1, 6);
  GifFrame cover = Rect(0, 0, 6, 4, 0);  // black, over all the screen
  const std::vector<Picture> shown = {
      {"rrrkkk", "rrrkkk", "kkkkkk", "kkkkkk"}, {"rrrggg", "rrrggg", "kkkkkk", "kkkkkk"},
      {"rrrkkk", "rrrkkk", "bbbbbb", "bbbbbb"}, {"rrrkkk", "ryykkk", "kkkkkk", "kkkkkk"},
      {"kkkkkk", "kkkkkk", "kkkkkk", "kkkkkk"},
  };
  TempDir dir;
  testing::WriteFileBytes(dir.file("w.gif"),
                          testing::EncodeGif(6, 4, kPalette, {red, green, blue, yellow, cover},
                                             /*background=*/1));
  auto source = Open(dir.file("w.gif"));
  ASSERT_EQ(source->FrameCount(), 5);
  std::vector<uint8_t> frame(6 * 4 * 3);
  for (size_t k = 0; k < shown.size(); ++k) {
    ASSERT_TRUE(source->ReadFrame(frame).ok()) << k;
    EXPECT_EQ(frame, Pixels(shown[k])) << k;
  }
  EXPECT_FALSE(source->ReadFrame(frame).ok());
}

// Qt takes a GIF screen more than ten times (and 2,000 pixels) wider or taller than its first
// picture for a broken header and would cut the animation to that picture; players show the
// whole screen, and a later picture far from the first one.
TEST(AnimationFile, AGifIsItsWholeScreenHoweverSmallItsFirstPicture) {
  TempDir dir;
  testing::WriteFileBytes(dir.file("wide.gif"),
                          testing::EncodeGif(2400, 2100, kPalette,
                                             {Rect(0, 0, 100, 100, 2), Rect(2300, 2000, 1, 1, 3)}));
  auto source = Open(dir.file("wide.gif"));
  ASSERT_EQ(source->Width(), 2400);
  ASSERT_EQ(source->Height(), 2100);
  std::vector<uint8_t> frame(2400 * 2100 * 3);
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(source->ReadFrame(frame).ok()) << k;
  const size_t late = (size_t{2000} * 2400 + 2300) * 3, first = (size_t{50} * 2400 + 50) * 3;
  EXPECT_EQ((Rgb{frame[late], frame[late + 1], frame[late + 2]}), kGreen);
  EXPECT_EQ((Rgb{frame[first], frame[first + 1], frame[first + 2]}), kRed);
}

// A WebP frame disposed to the background, and canvas no frame has drawn yet, are transparent
// in players, whether or not the file declares alpha and whatever background colour it names:
// black here.
TEST(AnimationFile, WebpFramesAreComposedAsPlayersShowThem) {
  using testing::WebpFrame;
  const std::vector<WebpFrame> frames = {
      {0, 0, 4, 2, kRed, false, false},
      {4, 0, 4, 2, kGreen, /*dispose_to_background=*/true},
      {0, 2, 8, 2, kBlue},
  };
  const std::vector<Picture> shown = {
      {"rrrrkkkk", "rrrrkkkk", "kkkkkkkk", "kkkkkkkk"},
      {"rrrrgggg", "rrrrgggg", "kkkkkkkk", "kkkkkkkk"},
      {"rrrrkkkk", "rrrrkkkk", "bbbbbbbb", "bbbbbbbb"},
  };
  TempDir dir;
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "alpha declared" : "no alpha declared");
    const std::string path = dir.file(alpha ? "alpha.webp" : "opaque.webp");
    testing::WriteFileBytes(path, testing::EncodeWebpAnimation(8, 4, frames, alpha, 0xFFFFFFFF));
    auto source = Open(path);
    ASSERT_EQ(source->Width(), 8);
    ASSERT_EQ(source->Height(), 4);
    ASSERT_EQ(source->FrameCount(), 3);
    std::vector<uint8_t> frame(8 * 4 * 3, 0x55);
    for (size_t k = 0; k < shown.size(); ++k) {
      ASSERT_TRUE(source->ReadFrame(frame).ok()) << k;
      EXPECT_EQ(frame, Pixels(shown[k])) << k;
    }
    EXPECT_FALSE(source->ReadFrame(frame).ok());
  }
}

// The frames of a FLIC, written as a GIF (its ring frame included), give the FLIC's library.
TEST(AnimationConversion, GifOfAFlicsFramesGivesTheFlicsLibrary) {
  ZORVAN_SKIP_WITHOUT_SAMPLE("flic/c7_Settler_Run.flc");
  TempDir dir;
  const std::string flic = testing::SamplePath("flic/c7_Settler_Run.flc");
  std::filesystem::copy_file(flic, dir.file("run.flc"));
  TFLCLoader reader;
  reader.SetAcceptUnfinished(true);
  ASSERT_TRUE(reader.Open(flic));
  ASSERT_TRUE(reader.ReadHeader().ok());
  const int w = reader.State().Header.Width(), h = reader.State().Header.Height();
  std::vector<GifFrame> frames;
  for (int k = 0; k <= reader.State().Header.Frames(); ++k) {
    ASSERT_TRUE(reader.ReadFrame().ok());
    GifFrame f = testing::FullGifFrame(w, h, 0);
    f.disposal = GifFrame::None;
    std::map<uint32_t, uint8_t> index_of;
    for (size_t p = 0; p < f.indices.size(); ++p) {
      const uint8_t* c = &reader.State().Frame[3 * p];
      const uint32_t key = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
      auto [it, added] = index_of.try_emplace(key, static_cast<uint8_t>(index_of.size()));
      if (added) f.palette.push_back({c[0], c[1], c[2]});
      f.indices[p] = it->second;
    }
    f.palette.resize(256);
    frames.push_back(std::move(f));
  }
  std::filesystem::create_directory(dir.file("gif"));
  testing::WriteFileBytes(dir.file("gif/run.gif"),
                          testing::EncodeGif(w, h, {kBlack, kBlack}, frames));

  ScriptedHost from_flic(dir.file("run.flc"));
  from_flic.settings.SetAcceptUnfinished(true);
  ConvertFile(from_flic, from_flic.Job());
  ScriptedHost from_gif = Host(dir.file("gif/run.gif"));
  ConvertFile(from_gif, from_gif.Job());
  EXPECT_TRUE(from_gif.boxes.empty());
  const std::vector<uint8_t> expected = testing::ReadFileBytes(dir.file("run.KDX"));
  ASSERT_GT(ReadBackLibrary(dir.file("run.KDX")).count(), 2u);
  EXPECT_EQ(testing::ReadFileBytes(dir.file("gif/run.KDX")), expected);
  EXPECT_EQ(from_gif.statuses, from_flic.statuses);
}

// Frame k of a numbered GIF shows KDX colour k + 1 all over (the palette holds the KDX colours).
std::string NumberedGif(const TempDir& dir, const std::string& name, int count) {
  std::vector<Rgb> palette;
  for (unsigned i = 0; i < 64; ++i) palette.push_back(KdxPaletteColour(i));
  std::vector<GifFrame> frames;
  for (int k = 0; k < count; ++k) frames.push_back(testing::FullGifFrame(8, 6, (k + 1) % 64));
  const std::string path = dir.file(name);
  testing::WriteFileBytes(path, testing::EncodeGif(8, 6, palette, frames));
  return path;
}

std::vector<int> StoredColours(const std::string& library) {
  ReadBackLibrary lib(library);
  std::vector<int> colours;
  for (const auto& f : lib.frames) colours.push_back(f.empty() ? -1 : f[0]);
  return colours;
}

TEST(AnimationConversion, ConvertsEveryFrameWithTheFlicsTexts) {
  TempDir dir;
  ScriptedHost host = Host(NumberedGif(dir, "walk.gif", 5));
  host.progress_max = 77;
  host.control.CurrentSource = "/elsewhere/run.flc";
  int32_t max_during = -1;
  host.on_progress = [&](ScriptedHost& h, int32_t) { max_during = h.progress_max; };
  ConvertFile(host, host.Job());
  EXPECT_EQ(StoredColours(dir.file("walk.KDX")), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(host.statuses, std::vector<std::string>{"walk.KDX : 8 x 6 пиксел"});
  EXPECT_EQ(host.own_hint, "walk.KDX : 8 x 6 пиксел");
  EXPECT_EQ(host.progress_positions, (std::vector<int32_t>{1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(max_during, 5);
  EXPECT_EQ(host.progress_max, 77);
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.control.RunningCount, 0);
  EXPECT_FALSE(host.control.CurrentSource);
  // Shown in the preview as it was converted.
  EXPECT_EQ(host.picture.Pixel(7, 5), KdxPaletteColour(5));
}

// The held frame is decoded but not stored; a step stores it and holds after the next one; a
// cancel still stores the held one. The first frame brings its colours, so a colour edit redraws
// the held frame at once.
TEST(AnimationConversion, PauseStepCancelAndColourEdits) {
  TempDir dir;
  ScriptedHost host = Host(NumberedGif(dir, "walk.gif", 6));
  host.control.Paused = true;
  std::vector<size_t> stored_while_held;
  int redraws_after_edit = -1;
  host.on_pump = [&](ScriptedHost& h) {
    const int pump = h.pumps;
    if (pump == 3 || pump == 7) {
      stored_while_held.push_back(h.progress_positions.size());
      if (pump == 3) h.control.StepRequest = true;
    }
    if (pump == 7) {
      const int before = h.picture.InvalidateCount();
      h.control.PaletteChanged = h.control.LastPaletteChange;  // what a colour edit does
      redraws_after_edit = before;
    }
    if (pump == 8) redraws_after_edit = h.picture.InvalidateCount() - redraws_after_edit;
    if (pump == 9) h.control.CancelRequested = true;
  };
  ConvertFile(host, host.Job());
  EXPECT_EQ(stored_while_held, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(redraws_after_edit, 1);
  EXPECT_EQ(StoredColours(dir.file("walk.KDX")), (std::vector<int>{1, 2}));
  EXPECT_EQ(host.progress_positions, (std::vector<int32_t>{1, 0}));
}

TEST(AnimationConversion, NestedInsideAPausedFlicAndNotTwiceItself) {
  TempDir dir;
  NumberedFlic outer_flic;
  outer_flic.WriteTo(dir.file("outer.flc"));
  const std::string gif = NumberedGif(dir, "inner.gif", 4);
  ScriptedHost host = Host(dir.file("outer.flc"));
  host.on_progress = [](ScriptedHost& h, int32_t i) {
    if (i == 2 && h.selected.find("outer") != std::string::npos) h.control.Paused = true;
  };
  bool nested = false;
  uint8_t running_inside = 0;
  host.on_pump = [&](ScriptedHost& h) {
    if (h.selected == gif) {
      running_inside = h.control.RunningCount;
      h.control.RunningCount = 1;  // as if only the GIF ran: its own file is still refused
      ConvertFile(h, h.Job());
      h.control.RunningCount = running_inside;
      return;
    }
    if (!h.control.Paused || nested) {
      h.control.Paused = false;
      return;
    }
    nested = true;
    h.control.Paused = false;
    h.selected = gif;
    ConvertFile(h, h.Job());
    h.selected = dir.file("outer.flc");
    EXPECT_EQ(h.picture.Width(), 8);
    EXPECT_EQ(h.control.RunningCount, 1);
  };
  ConvertFile(host, host.Job());
  EXPECT_EQ(running_inside, 2);
  EXPECT_EQ(StoredColours(gif.substr(0, gif.size() - 4) + ".KDX"), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(ReadBackLibrary(dir.file("outer.KDX")).count(), 11u);
  EXPECT_EQ(host.control.RunningCount, 0);
}

TEST(AnimationConversion, CutFileKeepsTheFramesBeforeTheCut) {
  TempDir dir;
  const std::string whole = NumberedGif(dir, "whole.gif", 5);
  std::vector<uint8_t> bytes = testing::ReadFileBytes(whole);
  // Each frame's data ends with a zero block, then the next frame's control block (0x21 0xF9).
  size_t third = 0;
  for (size_t i = 0, seen = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0x21 && bytes[i + 1] == 0xF9 && ++seen == 3) third = i;
  ASSERT_GT(third, 0u);
  bytes.resize(third + 20);  // into the third frame's picture
  testing::WriteFileBytes(dir.file("cut.gif"), bytes);

  ScriptedHost host = Host(dir.file("cut.gif"));
  ConvertFile(host, host.Job());
  EXPECT_EQ(StoredColours(dir.file("cut.KDX")), (std::vector<int>{1, 2}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].caption, "Плохой кадр,");
  EXPECT_EQ(host.boxes[0].text.rfind("Ошибка в кадре 3", 0), 0u) << host.boxes[0].text;
}

TEST(AnimationConversion, RefusedBeforeAnythingIsAllocatedOrWritten) {
  TempDir dir;
  // A 16000 x 16000 screen with a 1 x 1 picture: a few dozen bytes.
  testing::WriteFileBytes(
      dir.file("huge.gif"),
      testing::EncodeGif(16000, 16000, {kBlack, kWhite},
                         {testing::FullGifFrame(1, 1, 1), testing::FullGifFrame(1, 1, 0)}));
  testing::WriteFileBytes(dir.file("text.gif"), {'h', 'e', 'l', 'l', 'o'});
  const auto previous = SetMemoryCeiling(uint64_t{512} << 20);
  for (const char* name : {"huge.gif", "text.gif"}) {
    SCOPED_TRACE(name);
    ScriptedHost host = Host(dir.file(name));
    {
      const std::string text =
          testing::ConversionError([&] { return ConvertFile(host, host.Job()); });
      ASSERT_NE(text, "") << "not refused";
      EXPECT_EQ(text, std::string(name) == "huge.gif"
                          ? "Рисунок " + dir.file(name) + " слишком велик: 16000 x 16000"
                          : "Не удалось прочитать анимацию " + dir.file(name) +
                                text.substr(text.find(':')));
    }
    EXPECT_EQ(host.control.RunningCount, 0);
  }
  SetMemoryCeiling(previous);
  EXPECT_FALSE(std::filesystem::exists(dir.file("huge.KDX")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("text.KDX")));
}

// A sprite sheet is held at most twice while it is opened (as decoded and as the cells' pixels),
// never three times: a sheet at the budget stays near it.
TEST(SheetFile, ASheetIsNotHeldThreeTimesOver) {
  TempDir dir;
  const std::string path = dir.file("sheet.png");
  // Drawn in a child, so that this process's peak is the opening's alone.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    QImage sheet(4096, 4096, QImage::Format_ARGB32);
    sheet.fill(qRgba(0, 0, 0, 0));
    sheet.setPixel(0, 0, qRgba(255, 0, 0, 255));
    _exit(sheet.save(QString::fromStdString(path)) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  SheetGrid grid;
  grid.cell_width = 1024;
  grid.cell_height = 1024;
  const Result<std::unique_ptr<FrameSource>> opened = pictures::OpenSheetFile(path, grid, {});
  ASSERT_TRUE(opened.ok()) << opened.error;
  EXPECT_EQ((*opened.value)->FrameCount(), 1);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // 64 MB a copy of the picture (a sanitizer's shadow and quarantine take more).
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 160 * 1024) << "kilobytes";
#endif
}

}  // namespace
}  // namespace zorvan
