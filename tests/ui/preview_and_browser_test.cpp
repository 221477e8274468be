// The preview picture on its own, the masks of the file list and the error report's text.

#include <filesystem>
#include <random>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTest>

#include "common/zorvan_error.h"
#include "kdx/kdx_format.h"
#include "preview/bmp_writer.h"
#include "preview/memory_picture.h"
#include "ui/file_browser.h"
#include "ui/message_box.h"
#include "ui/preview_picture.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

// A picture in the 64 KDX colours, as the preview converter hands it over.
IndexedPicture KdxPicture(int32_t width, int32_t height, const std::vector<uint8_t>& pixels) {
  return IndexedPicture{width, height, KdxPalette, pixels};
}

QRgb Kdx(unsigned k) {
  const zorvan::Rgb c = KdxPalette[k];
  return qRgb(c.r, c.g, c.b);
}

TEST(PreviewPicture, DrawsRowsUprightOutlinesWithXorAndReadsBack) {
  ui::PreviewPicture picture;
  picture.SetWidth(5);  // a width that needs row padding
  picture.SetHeight(4);
  std::vector<uint8_t> pixels(20);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
  picture.PutPicture(KdxPicture(5, 4, pixels));
  EXPECT_EQ(picture.Picture().pixel(0, 0), Kdx(0));  // the top row first: upright
  EXPECT_EQ(picture.Picture().pixel(4, 3), Kdx(19));

  // The outline of [1, 4) x [0, 3): each pixel once, the silver exclusive-or, the inside kept.
  picture.Rectangle(1, 0, 4, 3);
  const auto xored = [](QRgb c) { return (c ^ 0xC0C0C0u) | 0xFF000000u; };
  EXPECT_EQ(picture.Picture().pixel(1, 0), xored(Kdx(1)));  // corner, drawn once
  EXPECT_EQ(picture.Picture().pixel(3, 2), xored(Kdx(13)));
  EXPECT_EQ(picture.Picture().pixel(2, 1), Kdx(7));  // inside
  EXPECT_EQ(picture.Picture().pixel(0, 1), Kdx(5));  // outside
  picture.Rectangle(-2, -2, 1 << 30, 1 << 30);       // far outside: only what meets the picture
  EXPECT_EQ(picture.Picture().pixel(0, 0), Kdx(0));

  // Read back top row first; fewer rows when the picture has fewer, and black beyond its right
  // edge.
  std::vector<zorvan::Rgb> rows(6 * 6, zorvan::Rgb{7, 7, 7});
  EXPECT_EQ(picture.ReadRows(rows, 6, 6), 4);
  EXPECT_EQ(rows[3 * 6 + 4], KdxPalette[19]);
  EXPECT_EQ(rows[3 * 6 + 5], (zorvan::Rgb{0, 0, 0}));
  EXPECT_EQ(rows[4 * 6], (zorvan::Rgb{7, 7, 7}));
  EXPECT_EQ(picture.ReadRows(rows, 0, 6), 0);
}

// The picture converts only what differs from the frame it copied last; whatever the frames
// and outlines, it holds and shows what copying each frame whole gives (the memory picture does).
TEST(PreviewPicture, CopyingOnlyWhatChangedGivesWhatCopyingEverythingGives) {
  constexpr int32_t kW = 300, kH = 40;
  ui::PreviewPicture picture;
  MemoryPicture whole;
  picture.resize(kW, kH);
  picture.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picture));
  std::mt19937 rng(39);
  std::vector<uint8_t> frame(kW * kH);
  for (uint8_t& p : frame) p = static_cast<uint8_t>(rng() % 64);
  std::vector<Rgb> other_palette(KdxPalette.begin(), KdxPalette.end());
  std::reverse(other_palette.begin(), other_palette.end());
  other_palette.resize(40);  // the numbers past it are drawn black
  int32_t width = kW, height = kH;
  const auto set = [&](int64_t x, int64_t y, unsigned k) {
    frame[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(k);
  };
  for (int step = 0; step < 120; ++step) {
    SCOPED_TRACE(step);
    std::span<const Rgb> palette = KdxPalette;
    int32_t frame_width = width;
    switch (step % 10) {
      case 0:  // two changes far apart on one row
        set(3, step % height, rng() % 64);
        set(width - 5, step % height, rng() % 64);
        break;
      case 1:  // the corners
        set(0, 0, rng() % 64);
        set(width - 1, 0, rng() % 64);
        set(0, height - 1, rng() % 64);
        set(width - 1, height - 1, rng() % 64);
        break;
      case 2:  // a whole row
        for (int32_t x = 0; x < width; ++x) set(x, rng() % height, rng() % 64);
        break;
      case 3:  // nothing
        break;
      case 4:  // other colours, numbers past them among them
        palette = other_palette;
        set(rng() % width, rng() % height, 200);
        break;
      case 5:  // a frame narrower than the picture: the rest of it stays as it is
        frame_width = width - 7;
        break;
      case 6:  // a new size for the picture
        if (step % 20 == 6) {
          height = kH - 3 * (step % 3);
          picture.SetHeight(height);
          whole.SetHeight(height);
          frame.assign(static_cast<size_t>(width) * height, 9);
        }
        break;
      default:  // a few changes anywhere
        for (int k = rng() % 6; k > 0; --k) set(rng() % width, rng() % height, rng() % 256);
        break;
    }
    if (step == 0) {
      picture.SetWidth(width);
      picture.SetHeight(height);
      whole.SetWidth(width);
      whole.SetHeight(height);
    }
    std::vector<uint8_t> pixels = frame;
    if (frame_width != width) {
      pixels.clear();
      for (int32_t y = 0; y < height; ++y) {
        pixels.insert(pixels.end(), frame.begin() + y * width,
                      frame.begin() + y * width + frame_width);
      }
    }
    const IndexedPicture indexed{frame_width, height, palette, pixels};
    picture.PutPicture(indexed);
    whole.PutPicture(indexed);
    // Frame boxes here and there, some reaching out of the picture, now and then two.
    for (int box = step % 4 == 0 ? 2 : 1; box > 0; --box) {
      const int32_t left = static_cast<int32_t>(rng() % (width + 20)) - 10;
      const int32_t top = static_cast<int32_t>(rng() % (height + 20)) - 10;
      const int32_t right = left + 1 + static_cast<int32_t>(rng() % 80);
      const int32_t bottom = top + 1 + static_cast<int32_t>(rng() % 30);
      picture.Rectangle(left, top, right, bottom);
      whole.Rectangle(left, top, right, bottom);
    }
    std::vector<Rgb> got(static_cast<size_t>(width) * height), want(got.size());
    ASSERT_EQ(picture.ReadRows(got, width, height), height);
    ASSERT_EQ(whole.ReadRows(want, width, height), height);
    ASSERT_TRUE(got == want);
    if (step % 10 == 9) {
      // What the widget shows is that picture.
      picture.Invalidate(picture.Bounds());
      const QImage shown = picture.grab(QRect(0, 0, width, height)).toImage();
      for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
          const Rgb c = want[static_cast<size_t>(y) * width + x];
          ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFFu, qRgb(c.r, c.g, c.b) & 0xFFFFFFu)
              << x << ", " << y;
        }
      }
    }
  }
}

// Frames drawn faster than a screen shows them are not each repainted; the last one always is.
TEST(PreviewPicture, RepaintsAreCoalescedAndTheLastRequestIsServed) {
  ui::PreviewPicture picture;
  picture.resize(64, 40);
  picture.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picture));
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      paints += event->type() == QEvent::Paint;
      return false;
    }
  } counter;
  picture.installEventFilter(&counter);
  QElapsedTimer clock;
  clock.start();
  int requests = 0;
  for (; clock.elapsed() < 200; ++requests) {
    picture.Invalidate(picture.Bounds());
    QCoreApplication::processEvents();
  }
  // One repaint in each 16 ms at most, give or take the first and the last.
  EXPECT_LE(counter.paints, clock.elapsed() / 16 + 2) << requests << " requests";
  const int before = counter.paints;
  picture.Invalidate(picture.Bounds());
  QTRY_VERIFY_WITH_TIMEOUT(counter.paints > before, 1000);
}

TEST(PreviewPicture, ResizeKeepsTheCornerAndBlackensTheRest) {
  ui::PreviewPicture picture;
  EXPECT_EQ(picture.Width(), 64);
  EXPECT_EQ(picture.Height(), 40);
  picture.SetHeight(50);
  picture.SetWidth(70);
  EXPECT_EQ(picture.Picture().pixel(63, 39), qRgb(0, 128, 0));
  EXPECT_EQ(picture.Picture().pixel(69, 49), qRgb(0, 0, 0));
  picture.SetWidth(0);
  EXPECT_EQ(picture.Width(), 0);
  std::vector<zorvan::Rgb> rows(2);
  EXPECT_EQ(picture.ReadRows(rows, 2, 1), 0);
}

TEST(PreviewPicture, SavesAnEightBitBmpWithTheKdxColours) {
  TempDir dir;
  ui::PreviewPicture picture;
  picture.SetWidth(3);
  picture.SetHeight(2);
  picture.PutPicture(KdxPicture(3, 2, {0, 21, 42, 63, 12, 51}));
  picture.Rectangle(2, 1, 3, 2);  // one pixel turned silver-ish: stored as the nearest colour
  const QString path = QString::fromStdString(dir.file("frame.bmp"));
  ASSERT_TRUE(WriteBmp8(picture, path.toStdString()).ok());

  const std::vector<uint8_t> bytes = ReadFileBytes(dir.file("frame.bmp"));
  ASSERT_GE(bytes.size(), 54u + 256u);
  EXPECT_EQ(bytes[28], 8);   // bits a pixel
  EXPECT_EQ(bytes[46], 64);  // colours used
  const QImage back(path);
  ASSERT_EQ(back.format(), QImage::Format_Indexed8);
  EXPECT_EQ(back.colorCount(), 64);
  EXPECT_EQ(back.pixel(1, 0), Kdx(21));
  EXPECT_EQ(back.pixel(1, 1), Kdx(12));
  // Colour 51 (255, 0, 255) turned (63, 192, 63): nearest levels 1, 2, 1.
  EXPECT_EQ(back.pixel(2, 1), Kdx(1 | 2 << 2 | 1 << 4));
}

TEST(PreviewPicture, LoadingRefusesWhatCannotBeShown) {
  TempDir dir;
  ui::PreviewPicture picture;
  const std::string missing = dir.file("missing.bmp");
  const Status<> refused = picture.LoadFile(QString::fromStdString(missing));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error.find(missing), std::string::npos) << refused.error;
  WriteFileBytes(dir.file("x.wmf"), {0xD7, 0xCD, 0xC6, 0x9A});
  const Status<> broken = picture.LoadFile(QString::fromStdString(dir.file("x.wmf")));
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error.rfind("Не удалось загрузить картинку " + dir.file("x.wmf") + ": ", 0), 0u)
      << broken.error;
  EXPECT_EQ(picture.Picture().size(), QSize(64, 40));
  // An icon's transparent parts take the window's colour.
  QImage icon(4, 4, QImage::Format_ARGB32);
  icon.fill(Qt::transparent);
  icon.setPixel(1, 1, qRgb(255, 0, 0));
  ASSERT_TRUE(icon.save(QString::fromStdString(dir.file("t.ico")), "ICO"));
  ASSERT_TRUE(picture.LoadFile(QString::fromStdString(dir.file("t.ico"))).ok());
  EXPECT_EQ(picture.Picture().pixel(1, 1), qRgb(255, 0, 0));
  EXPECT_EQ(picture.Picture().pixel(0, 0), picture.palette().color(QPalette::Window).rgb());
}

TEST(FileMasks, MatchWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  const Case cases[] = {
      {"walk.flc", "*.flc;*.fli;*.img", true},
      {"WALK.FLC", "*.flc;*.fli;*.img", true},
      {"Intro.Img", "*.flc;*.fli;*.img", true},
      {"walk.flx", "*.flc;*.fli;*.img", false},
      {"walk.flc.bak", "*.flc", false},
      {"readme", "*.*", true},  // "*.*" lists every file
      {"a.b.c", "*.*", true},
      {"readme", "*.txt", false},
      {"WALK0001.BMP", "walk????.bmp", true},
      {"walk01.bmp", "walk????.bmp", false},
      {"Ёлка.flc", "ёлка.FLC", true},
      {"x.ico", " *.bmp ; *.ico ", true},
      {"anything", "", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::MatchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.matches)
        << c.name << " / " << c.mask;
  }
}

TEST(FileListBox, ListsMatchingFilesSortedWithoutRegardToCase) {
  TempDir dir;
  for (const char* name : {"b.flc", "A.FLC", "c.txt", ".hidden.flc"}) {
    WriteFileBytes(dir.file(name), {0});
  }
  std::filesystem::create_directory(dir.path() / "d.flc");
  ui::FileListBox list;
  list.SetDirectory(QString::fromStdString(dir.path().string()));
  list.SetMask(QStringLiteral("*.flc"));
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.item(0)->text(), QStringLiteral("A.FLC"));
  EXPECT_EQ(list.item(1)->text(), QStringLiteral("b.flc"));
  EXPECT_EQ(list.FileName(), QString());
  EXPECT_TRUE(list.SelectEntry(QStringLiteral("a.flc")));
  EXPECT_EQ(list.FileName(), QString::fromStdString(dir.file("A.FLC")));
  EXPECT_FALSE(list.SelectEntry(QStringLiteral("c.txt")));
  EXPECT_EQ(list.SelectedEntry(), QString());
}

TEST(ErrorReport, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"Ошибка чтения", "Ошибка чтения."},
      {"Out of memory", "Out of memory."},
      {"done.", "done."},
      {"what?", "what?."},  // "?" sorts after "."
      {"path /", "path /."},
      {"(x)", "(x)"},  // ")" sorts before "."
      {"wait!", "wait!"},
      {"", ""},
  };
  for (const auto& [message, text] : cases) {
    EXPECT_EQ(ui::ErrorReportText(QString::fromUtf8(message)), QString::fromUtf8(text)) << message;
  }
}

}  // namespace
}  // namespace zorvan::testing
