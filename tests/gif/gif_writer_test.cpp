#include "gif/gif_writer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <filesystem>
#include <numeric>

#include "kdx/kdx_reader.h"
#include "support/kdx_builder.h"
#include "support/temp_dir.h"

namespace zorvan {
namespace {

using testing::KdxBuilder;
using testing::TempDir;

// What Qt's own GIF reader makes of a file: an independent decoder, so that a fault the writer
// and a decoder of ours might share cannot hide.
struct DecodedGif {
  std::vector<QImage> frames;
  std::vector<int> delays_ms;
  int loops = 0;
};

DecodedGif DecodeGif(const std::string& path) {
  QImageReader reader(QString::fromStdString(path), "gif");
  DecodedGif gif;
  gif.loops = reader.loopCount();
  QImage frame;
  while (reader.read(&frame)) {
    gif.frames.push_back(frame);
    gif.delays_ms.push_back(reader.nextImageDelay());
  }
  return gif;
}

// Every entry's frame, as the library reader decodes it, against the GIF frame at its place.
void ExpectFramesEqual(const std::vector<uint8_t>& library, const DecodedGif& gif) {
  auto info = ReadKdxLibrary(library);
  ASSERT_TRUE(info.ok());
  ASSERT_EQ(gif.frames.size(), info.value->Entries.size());
  for (size_t i = 0; i < gif.frames.size(); ++i) {
    auto frame = ReadKdxFrame(library, info.value->Entries[i]);
    ASSERT_TRUE(frame.ok()) << frame.error;
    const QImage& image = gif.frames[i];
    ASSERT_EQ(image.size(), QSize(frame.value->Width, frame.value->Height)) << "frame " << i;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const Rgb want = KdxPalette[frame.value->Pixels[size_t(y) * image.width() + x]];
        const QRgb got = image.pixel(x, y);
        // Opaque too: qRgb carries a full alpha.
        ASSERT_EQ(qRgb(want.r, want.g, want.b), got) << "frame " << i << " at " << x << "," << y;
      }
    }
  }
}

// Every colour of the palette once, then a second picture that differs in every pixel.
std::vector<uint8_t> AllColours() {
  std::vector<uint8_t> p(64);
  std::iota(p.begin(), p.end(), 0);
  return p;
}
std::vector<uint8_t> Shifted(std::vector<uint8_t> p, int by) {
  for (uint8_t& c : p) c = static_cast<uint8_t>((c + by) & 63);
  return p;
}

TEST(LibraryGif, EveryEntryIsAFrameWithExactlyItsPaletteColours) {
  struct Case {
    const char* what;
    KdxBuilder library;
  };
  Case cases[] = {
      // Entries 0-1 and 3-4 share records: each is still a frame of its own, in order.
      {"shared records", KdxBuilder(16, 4)
                             .Frame(AllColours())
                             .Repeat()
                             .Frame(Shifted(AllColours(), 21))
                             .Frame(Shifted(AllColours(), 42))
                             .Repeat()},
      {"a single frame", KdxBuilder(1, 1).Frame({63})},
      // Black (colour 0) must stay black and opaque: nothing may read it as transparent.
      {"black only", KdxBuilder(5, 3).Frame(std::vector<uint8_t>(15, 0)).Repeat()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::vector<uint8_t> bytes = c.library.Bytes();
    const auto library = KdxLibrary::FromBytes(bytes, KdxOpening::Strict);
    ASSERT_TRUE(library.ok());
    const std::string gif = dir.file("out.gif");
    EXPECT_TRUE(
        WriteLibraryGif(*library.value, library.value->ReadablePlaces(), gif, kGifDefaultFps).ok());
    const DecodedGif decoded = DecodeGif(gif);
    ExpectFramesEqual(bytes, decoded);
    EXPECT_EQ(decoded.loops, -1) << "loops forever";
    for (int delay : decoded.delays_ms) EXPECT_EQ(delay, 100);
    // Only the GIF is left in the folder: no temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }
}

TEST(LibraryGif, DelaysKeepTheSpeedAskedWithoutDrift) {
  for (int fps = kGifMinFps; fps <= kGifMaxFps; ++fps) {
    int second = 0;
    for (int i = 0; i < fps; ++i) {
      const int delay = GifFrameDelay(static_cast<size_t>(i), fps);
      EXPECT_GE(delay, 100 / fps) << fps;
      EXPECT_LE(delay, 100 / fps + 1) << fps;
      second += delay;
    }
    EXPECT_EQ(second, 100) << "one second of frames at " << fps << " fps";
  }
  // Speeds beyond what a GIF can hold are held at its limits.
  EXPECT_EQ(GifFrameDelay(0, 0), 100);
  EXPECT_EQ(GifFrameDelay(0, 1000), 2);
}

TEST(LibraryGif, AFailureLeavesTheTargetAsItWasAndNoTemporary) {
  const KdxBuilder good =
      KdxBuilder(4, 2).Frame(std::vector<uint8_t>(8, 5)).Frame(std::vector<uint8_t>(8, 6));
  std::vector<uint8_t> cut = good.Bytes();
  cut.resize(good.RecordOffset(1) + 5);  // entry 1's record cut in its codes
  const std::vector<uint8_t> odd_size = KdxBuilder(4, 2)
                                            .Frame(std::vector<uint8_t>(8, 5))
                                            .Frame(std::vector<uint8_t>(4, 6), 2, 2)
                                            .Bytes();

  struct Case {
    const char* what;
    std::vector<uint8_t> library;
    std::string target;  // in the test's folder
    GifProgress progress;
    std::string reason;  // a part of the reason given
  };
  const std::vector<uint8_t> fine = good.Bytes();
  Case cases[] = {
      {"an entry cut short", cut, "out.gif", {}, "frame 1: record runs past the end"},
      {"a frame of another size", odd_size, "out.gif", {}, "frame 1: 2 x 2 pixels, not the 4 x 2"},
      {"a folder that does not exist", fine, "none/out.gif", {}, "cannot write"},
      {"the target is a folder", fine, "folder", {}, "cannot write"},
      {"stopped by the user", fine, "out.gif", [](size_t, size_t) { return false; }, "stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    testing::WriteFileBytes(dir.file("out.gif"), {'o', 'l', 'd'});
    const auto library = KdxLibrary::FromBytes(c.library, KdxOpening::Tolerant);
    ASSERT_TRUE(library.ok());
    std::vector<size_t> every(library.value->Entries().size());
    std::iota(every.begin(), every.end(), 0);
    const Status<> written =
        WriteLibraryGif(*library.value, every, dir.file(c.target), 10, c.progress);
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error.find(c.reason), std::string::npos) << written.error;
    EXPECT_EQ(testing::ReadFileBytes(dir.file("out.gif")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
        << "a temporary was left behind";
  }
}

}  // namespace
}  // namespace zorvan
