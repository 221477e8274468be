// The real main window driven through whole conversions, as a user drives it: choosing files,
// pressing buttons and keys while a conversion runs inside the command that started it.

#include <ctime>
#include <filesystem>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "common/zorvan_error.h"
#include "kdx/kdx_format.h"
#include "support/aseprite_builder.h"
#include "support/gif_builder.h"
#include "support/img_builder.h"
#include "ui/file_browser.h"
#include "ui/preview_picture.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

// Sends mouse and key events to the main window and checks the outcome in the status line, the
// preview, the message boxes and the library on disk. A conversion runs inside the click that
// starts it, so code after that click waits until the conversion is over. Whatever must happen
// meanwhile is therefore put in a Script, started before the click, whose steps wait for a state
// of the window and then act or check. Pausing first holds the conversion at a known frame, which
// makes these steps repeatable. Tests that need no steps along the way just open the file and look
// at the result.
const QString kCaption = QStringLiteral("Преобразование анимационных файлов 32");

// Gives an entry of the KDX palette as an opaque Qt colour, so that it compares directly with what
// QImage::pixel returns. The index is not checked; it must lie within the palette.
QRgb KdxColourRgb(unsigned k) {
  const zorvan::Rgb c = KdxPalette[k];
  return qRgb(c.r, c.g, c.b);
}

TEST_F(FormTest, FlicConversionPausedSteppedAndCancelledFromTheWindow) {
  WriteSolidFlic(Path("walk.flc"), 8, 6, 6);
  QTest::mouseClick(form.Button(ui::Command::Refresh),
                    Qt::LeftButton);  // refresh: the new file is listed
  QTest::mouseClick(form.Button(ui::Command::Pause), Qt::LeftButton);  // pause before anything runs
  ASSERT_TRUE(form.Control().Paused);
  EXPECT_TRUE(Child<QTimer>(form, "blinkTimer")->isActive());
  EXPECT_TRUE(form.Button(ui::Command::NextFrame)->isEnabled());
  ClickEntry(form.Browser().fileList, "walk.flc");
  EXPECT_EQ(form.Browser().fileEdit->text(), "walk.flc");

  const QString status = QStringLiteral("walk.KDX : 8 x 6 пиксел");
  double busy_share = 1.0;
  std::clock_t cpu_start = 0;
  std::chrono::steady_clock::time_point wall_start;
  Script script;
  script.on_timeout = [&] { Release(form); };
  script.WaitUntil([&] { return form.StatusText() == status; })
      .Check([&] { return form.OwnHint() == status; }, "own hint is the status text")
      .Check(
          [&] {
            return form.ProgressMax() == 6 &&
                   Child<QProgressBar>(form, "progressBar")->maximum() == 6;
          },
          "progress bar maximum is the frame count")
      .Check(
          [&] {
            return form.Control().RunningCount == 1 && form.Preview().Width() == 8 &&
                   form.Preview().Height() == 6;
          },
          "one conversion, preview at the frame size")
      // Held: the caption blinks at the first tick of the timer.
      .WaitUntil([&] { return form.CaptionFlashed(); })
      .Check([&] { return form.FlashOn && form.windowTitle() != kCaption; }, "caption flashed")
      // A held conversion sleeps between its passes instead of spinning.
      .Then([&] {
        cpu_start = std::clock();
        wall_start = std::chrono::steady_clock::now();
        return true;
      })
      .Wait(std::chrono::milliseconds(400))
      .Then([&] {
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
        busy_share = (double(std::clock() - cpu_start) / CLOCKS_PER_SEC) / wall.count();
        return true;
      })
      // One click on the next-frame button lets frame 0 through.
      .Act([&] { QTest::mouseClick(form.Button(ui::Command::NextFrame), Qt::LeftButton); })
      .WaitUntil([&] { return form.Preview().Picture().pixel(0, 0) == FrameColour(0); })
      .Check([&] { return form.Control().Paused && form.ProgressPosition() == 0; },
             "still held after one step")
      .Act([&] { QTest::mouseClick(form.Button(ui::Command::NextFrame), Qt::LeftButton); })
      .WaitUntil([&] { return form.ProgressPosition() == 1; })
      .Check([&] { return form.Preview().Picture().pixel(7, 5) == FrameColour(1); },
             "frame 1 shown")
      // The frame counter beside the bar counts with it, the time so far after it.
      .Check(
          [&] {
            return Child<QLabel>(form, "frameCounter")->isVisibleTo(&form) &&
                   Child<QLabel>(form, "frameCounter")
                       ->text()
                       .startsWith(QStringLiteral("кадр 1 из 6, 0:"));
          },
          "frame counter shows the frame and the count")
      // Esc presses the cancel button: the held frame 2 is still stored.
      .Act([&] { QTest::keyClick(&form, Qt::Key_Escape); });
  script.Start();
  QTest::mouseClick(form.Button(ui::Command::OpenSelected),
                    Qt::LeftButton);  // the conversion runs inside this click

  EXPECT_TRUE(script.failures.empty()) << Joined(script.failures);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(LibraryFrameCount(Path("walk.KDX")), 3);
  EXPECT_LT(busy_share, 0.5);
  EXPECT_TRUE(form.Control().CancelRequested);
  EXPECT_EQ(form.Control().RunningCount, 0);
  EXPECT_FALSE(form.Control().CurrentSource.has_value());
  // The status line tells how it ended.
  EXPECT_EQ(form.StatusText(),
            QStringLiteral("walk.KDX: преобразование прервано, сохранено кадров: 3"));
  EXPECT_EQ(form.OwnHint(), form.StatusText());
  EXPECT_EQ(form.ProgressPosition(), 0);
  EXPECT_FALSE(Child<QLabel>(form, "frameCounter")->isVisibleTo(&form));
  EXPECT_EQ(form.ProgressMax(), 100);
  EXPECT_EQ(Child<QProgressBar>(form, "progressBar")->value(), 0);
  EXPECT_EQ(Child<QProgressBar>(form, "progressBar")->maximum(), 100);
  EXPECT_EQ(form.Preview().Picture().pixel(0, 0),
            FrameColour(2));  // the picture keeps the last frame

  // Continuing ends the blinking in the normal look.
  QTest::mouseClick(form.Button(ui::Command::Pause), Qt::LeftButton);
  EXPECT_FALSE(form.Control().Paused);
  EXPECT_FALSE(Child<QTimer>(form, "blinkTimer")->isActive());
  EXPECT_FALSE(form.Button(ui::Command::NextFrame)->isEnabled());
  EXPECT_FALSE(form.CaptionFlashed());
  EXPECT_EQ(form.windowTitle(), kCaption);
}

TEST_F(FormTest, RunsToTheEndAndDoubleClickStartsIt) {
  WriteSolidFlic(Path("run.flc"), 5, 3, 10);
  form.Action(ui::Command::Refresh)->trigger();
  std::vector<int32_t> positions;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] { positions.push_back(form.ProgressPosition()); });
  watch.start(0);
  ClickEntry(form.Browser().fileList, "run.flc", /*twice=*/true);
  watch.stop();
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(LibraryFrameCount(Path("run.KDX")), 11);  // ten frames and the ring frame
  EXPECT_EQ(form.ProgressPosition(), 0);
  EXPECT_EQ(form.StatusText(), QStringLiteral("run.KDX: сохранено кадров: 11"));
  EXPECT_EQ(form.Preview().Width(), 5);
}

TEST_F(FormTest, EnterInTheFileListOpensTheSelectedFile) {
  WriteSolidFlic(Path("key.flc"), 4, 4, 3);
  form.Action(ui::Command::Refresh)->trigger();
  QTest::keyClick(form.Browser().fileList, Qt::Key_Return);  // nothing selected: nothing happens
  EXPECT_EQ(LibraryFrameCount(Path("key.KDX")), -1);
  ClickEntry(form.Browser().fileList, "key.flc");
  QTest::keyClick(form.Browser().fileList, Qt::Key_Return);
  EXPECT_EQ(LibraryFrameCount(Path("key.KDX")), 4);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FormTest, HoldingTheNextFrameButtonLetsFramesThroughEveryTick) {
  WriteSolidFlic(Path("hold.flc"), 4, 4, 40);
  form.Action(ui::Command::Refresh)->trigger();
  form.Action(ui::Command::Pause)->trigger();
  ClickEntry(form.Browser().fileList, "hold.flc");
  // Timing on a loaded machine varies, so the checks follow what happened rather than a clock:
  // frames go through while the button is held, never more than one a tick, and a release that
  // lands while the conversion is not waiting is dropped, as a step request there always is.
  int32_t before_release = -1, at_cancel = -1;
  std::chrono::steady_clock::time_point held_since;
  double held_ms = 0;
  Script script;
  script.on_timeout = [&] { Release(form); };
  script.WaitUntil([&] { return form.Control().RunningCount == 1; })
      .Act([&] {
        held_since = std::chrono::steady_clock::now();
        QTest::mousePress(form.Button(ui::Command::NextFrame), Qt::LeftButton);
      })
      .Check([&] { return form.NextHeld && Child<QTimer>(form, "blinkTimer")->interval() == 100; },
             "held: fast ticks")
      .WaitUntil([&] { return form.ProgressPosition() >= 2; })
      .Act([&] {
        held_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - held_since)
                .count();
        before_release = form.ProgressPosition();
        QTest::mouseRelease(form.Button(ui::Command::NextFrame), Qt::LeftButton);
      })
      .Check(
          [&] { return !form.NextHeld && Child<QTimer>(form, "blinkTimer")->interval() == 1500; },
          "released")
      .Wait(std::chrono::milliseconds(300))
      .Check([&] { return form.ProgressPosition() <= before_release + 1; },
             "at most one more after the release")
      .Act([&] {
        at_cancel = form.ProgressPosition();
        QTest::mouseClick(form.Button(ui::Command::Cancel), Qt::LeftButton);
      });
  script.Start();
  QTest::mouseClick(form.Button(ui::Command::OpenSelected), Qt::LeftButton);
  EXPECT_TRUE(script.failures.empty()) << Joined(script.failures);
  // Never more than one frame a 100 ms tick while held (and one for the press itself).
  EXPECT_LE(before_release, held_ms / 100 + 2);
  // Frames 0 .. at_cancel were stored, and the held one with the cancel.
  EXPECT_EQ(LibraryFrameCount(Path("hold.KDX")), at_cancel + 2);
}

TEST_F(FormTest, SecondFileOpenedWhileTheFirstIsPausedRunsNested) {
  WriteSolidFlic(Path("outer.flc"), 8, 6, 4);
  WriteSolidFlic(Path("inner.flc"), 5, 4, 3);
  form.Action(ui::Command::Refresh)->trigger();
  form.Action(ui::Command::Pause)->trigger();
  ClickEntry(form.Browser().fileList, "outer.flc");
  Script script;
  script.on_timeout = [&] { Release(form); };
  script.WaitUntil([&] { return form.StatusText() == QStringLiteral("outer.KDX : 8 x 6 пиксел"); })
      .Act([&] { ClickEntry(form.Browser().fileList, "inner.flc", /*twice=*/true); })
      // The pause is the window's: the inner conversion holds after its first frame too.
      .WaitUntil([&] { return form.StatusText() == QStringLiteral("inner.KDX : 5 x 4 пиксел"); })
      .Check([&] { return form.Control().RunningCount == 2 && form.Preview().Width() == 5; },
             "two conversions, preview at the inner size")
      // A third one is refused while two run.
      .Act([&] { ClickEntry(form.Browser().fileList, "outer.flc", /*twice=*/true); })
      .Check([&] { return form.Control().RunningCount == 2; }, "third conversion refused")
      .Act([&] { QTest::mouseClick(form.Button(ui::Command::Pause), Qt::LeftButton); })  // continue
      .WaitUntil([&] { return form.Control().RunningCount == 1; })
      .Check([&] { return LibraryFrameCount(Path("inner.KDX")) == 4; }, "inner library complete")
      .Check([&] { return form.Preview().Width() == 8 && form.Preview().Height() == 6; },
             "preview back at the outer size");
  script.Start();
  QTest::mouseClick(form.Button(ui::Command::OpenSelected), Qt::LeftButton);
  EXPECT_TRUE(script.failures.empty()) << Joined(script.failures);
  EXPECT_EQ(form.Control().RunningCount, 0);
  EXPECT_EQ(LibraryFrameCount(Path("outer.KDX")), 5);
  EXPECT_EQ(LibraryFrameCount(Path("inner.KDX")), 4);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
}

TEST_F(FormTest, TextFileUnderAllFilesIsABadFlic) {
  WriteFileBytes(Path("notes.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
  form.Action(ui::Command::Refresh)->trigger();
  EXPECT_TRUE(form.Browser().fileList->findItems("notes.txt", Qt::MatchExactly).isEmpty());
  form.Browser().fileTypeList->setCurrentIndex(1);
  ASSERT_EQ(form.Browser().fileTypeList->currentText(), QStringLiteral("All files (*.*)"));
  EXPECT_EQ(form.Browser().fileEdit->text(), QStringLiteral("*.*"));
  ClickEntry(form.Browser().fileList, "notes.txt", /*twice=*/true);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Плохой флик"));
  EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Ошибка"));
  EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
  EXPECT_FALSE(std::filesystem::exists(Path("notes.KDX")));
  EXPECT_EQ(form.Control().RunningCount, 0);
}

TEST_F(FormTest, DecliningToReplaceKeepsTheLibraryAndSaysSo) {
  WriteSolidFlic(Path("keep.flc"), 4, 4, 2);
  WriteFileBytes(Path("keep.KDX"), {1, 2, 3});
  form.Action(ui::Command::Refresh)->trigger();
  boxes.answer = false;
  ClickEntry(form.Browser().fileList, "keep.flc");
  QTest::mouseClick(form.Button(ui::Command::OpenSelected), Qt::LeftButton);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].ok_cancel);
  EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Question);
  EXPECT_TRUE(boxes.boxes[0].text.contains(QString::fromStdString(Path("keep.KDX"))));
  EXPECT_EQ(ReadFileBytes(Path("keep.KDX")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(form.StatusText(), QStringLiteral("keep.flc: Библиотека KDX %1 не заменена")
                                   .arg(QString::fromStdString(Path("keep.KDX"))));
  EXPECT_EQ(boxes.boxes.size(), 1u);  // the answer needs no box of its own
}

TEST_F(FormTest, CancelPressedWhileIdleIsClearedByTheNextOpen) {
  WriteSolidFlic(Path("late.flc"), 4, 4, 3);
  form.Action(ui::Command::Refresh)->trigger();
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_TRUE(form.Control().CancelRequested);
  ClickEntry(form.Browser().fileList, "late.flc", /*twice=*/true);
  EXPECT_FALSE(form.Control().CancelRequested);
  EXPECT_EQ(LibraryFrameCount(Path("late.KDX")), 4);
}

TEST_F(FormTest, ImgAnimationSavesNumberedBmpFilesIntoTheFolderShown) {
  settings.SetImgWidth(8);
  settings.SetImgHeight(4);
  settings.SetSaveBmp(true);
  ImgBuilder()
      .Record()
      .Block(2, 0, ImgRun(5, 32))
      .Record()
      .Block(1, 0, ImgRun(63, 32))
      .Trailer("Ab", 3)
      .WriteTo(Path("ab.img"));
  form.Action(ui::Command::Refresh)->trigger();
  ClickEntry(form.Browser().fileList, "ab.img", /*twice=*/true);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(form.StatusText(), QStringLiteral("ab.KDX: сохранено кадров: 3"));
  EXPECT_EQ(LibraryFrameCount(Path("ab.KDX")), 3);
  // The pictures go into the current folder, the one the folder list shows, as 8-bit files in
  // the 64 KDX colours.
  const QImage first(QString::fromStdString(Path("AB000000.bmp")));
  const QImage last(QString::fromStdString(Path("AB000002.bmp")));
  ASSERT_EQ(first.format(), QImage::Format_Indexed8);
  EXPECT_EQ(first.colorCount(), 64);
  EXPECT_EQ(first.size(), QSize(8, 4));
  EXPECT_EQ(first.pixel(7, 3), KdxColourRgb(5));
  EXPECT_EQ(last.pixel(0, 0), KdxColourRgb(63));
  EXPECT_FALSE(std::filesystem::exists(Path("AB000003.bmp")));
}

TEST_F(FormTest, NumberedBmpFilesBecomeOneLibrary) {
  settings.SetImgWidth(6);
  settings.SetImgHeight(4);
  for (unsigned i = 0; i < 3; ++i) {
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(FrameColour(i));
    ASSERT_TRUE(picture.save(QString::fromStdString(Path("WALK000" + std::to_string(i) + ".bmp"))));
  }
  form.Browser().fileTypeList->setCurrentIndex(7);  // Bitmap Files (*.bmp)
  ClickEntry(form.Browser().fileList, "WALK0000.bmp", /*twice=*/true);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(form.StatusText(), QStringLiteral("WALK0000.KDX: сохранено кадров: 3"));
  EXPECT_EQ(LibraryFrameCount(Path("WALK0000.KDX")), 3);
  EXPECT_EQ(form.Preview().Picture().pixel(5, 3),
            FrameColour(2));  // the last picture, as loaded

  // A picture that cannot be loaded in the middle of the sequence is reported.
  WriteFileBytes(Path("WALK0001.bmp"), {'B', 'M'});
  boxes.answer = true;  // replace the library
  ClickEntry(form.Browser().fileList, "WALK0000.bmp", /*twice=*/true);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_TRUE(boxes.boxes[0].ok_cancel);
  EXPECT_TRUE(boxes.boxes[1].text.contains(QStringLiteral("WALK0001.bmp")))
      << boxes.boxes[1].text.toStdString();
  EXPECT_EQ(boxes.boxes[1].caption, ui::ApplicationTitle());
  EXPECT_EQ(form.Control().RunningCount, 0);
}

// An animated GIF from its own row of the file types, held and stepped like a FLIC; then a
// numbered PNG sequence from the row of numbered pictures.
TEST_F(FormTest, AnimatedGifAndNumberedPngFilesFromTheirRows) {
  std::vector<zorvan::Rgb> palette;
  for (unsigned k = 0; k < 4; ++k) {
    const QRgb c = FrameColour(k);
    palette.push_back({uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c))});
  }
  std::vector<GifFrame> frames;
  for (uint8_t k = 0; k < 4; ++k) frames.push_back(FullGifFrame(8, 6, k));
  WriteFileBytes(Path("walk.gif"), EncodeGif(8, 6, palette, frames));
  for (unsigned i = 0; i < 3; ++i) {
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(FrameColour(i));
    picture.setPixel(0, 0, qRgba(255, 255, 255, 0));  // transparent: black
    ASSERT_TRUE(picture.save(QString::fromStdString(Path("run000" + std::to_string(i) + ".png"))));
  }
  form.Browser().fileTypeList->setCurrentIndex(10);  // Анимации GIF и WebP (*.gif;*.webp)
  ASSERT_EQ(form.Browser().fileTypeList->currentText(),
            QStringLiteral("Анимации GIF и WebP (*.gif;*.webp)"));
  QTest::mouseClick(form.Button(ui::Command::Pause), Qt::LeftButton);  // pause before anything runs
  ClickEntry(form.Browser().fileList, "walk.gif");

  Script script;
  script.on_timeout = [&] { Release(form); };
  script.WaitUntil([&] { return form.StatusText() == QStringLiteral("walk.KDX : 8 x 6 пиксел"); })
      .Check([&] { return form.ProgressMax() == 4; }, "progress bar over the frame count")
      .Act([&] { QTest::mouseClick(form.Button(ui::Command::NextFrame), Qt::LeftButton); })
      .WaitUntil([&] { return form.ProgressPosition() == 1; })
      .Check([&] { return form.Preview().Picture().pixel(7, 5) == FrameColour(0); },
             "frame 0 shown")
      .Act(
          [&] { QTest::mouseClick(form.Button(ui::Command::Pause), Qt::LeftButton); });  // continue
  script.Start();
  QTest::mouseClick(form.Button(ui::Command::OpenSelected), Qt::LeftButton);
  EXPECT_TRUE(script.failures.empty()) << Joined(script.failures);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(LibraryFrameCount(Path("walk.KDX")), 4);
  EXPECT_EQ(form.Preview().Picture().pixel(0, 0), FrameColour(3));

  settings.SetImgWidth(6);
  settings.SetImgHeight(4);
  form.Browser().fileTypeList->setCurrentIndex(11);  // Нумерованные рисунки
  ASSERT_EQ(form.Browser().fileList->count(), 3);
  ClickEntry(form.Browser().fileList, "run0000.png", /*twice=*/true);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(LibraryFrameCount(Path("run0000.KDX")), 3);
  EXPECT_EQ(form.Preview().Picture().pixel(5, 3), FrameColour(2));
  EXPECT_EQ(form.Preview().Picture().pixel(0, 0), qRgb(0, 0, 0));
}

// A picture marked as a sheet in the settings ("Лист кадров") converts as an animation of its
// cells, the cell size being the frame size.
// An Aseprite file from its row of the file types: its frames composed in the preview, and with
// "Метки Aseprite" set to one library a tag, a library for each tag.
TEST_F(FormTest, AsepriteFilesFromTheirRowOneLibraryOrOneATag) {
  testing::AseSprite sprite(6, 4);
  sprite.layers = {{"back"}, {"top", 3, 0, 0, 2}};  // the top layer screens the back one
  for (unsigned k = 0; k < 3; ++k) {
    const QRgb c = FrameColour(k);
    const std::array<uint8_t, 4> back{uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)), 255};
    sprite.frames.push_back(
        {100,
         {testing::AseCelSpec::Image(0, 0, 0, 6, 4, testing::Rgba(std::vector(24, back))),
          testing::AseCelSpec::Image(1, 5, 3, 1, 1, testing::Rgba({{0, 0, 0, 255}}))}});
  }
  sprite.tags = {{0, 1, 1, 0, "back"}, {2, 2, 0, 0, "last"}};
  WriteFileBytes(Path("hero.aseprite"), testing::BuildAseprite(sprite));
  form.Browser().fileTypeList->setCurrentIndex(12);
  ASSERT_EQ(form.Browser().fileTypeList->currentText(),
            QStringLiteral("Aseprite (*.aseprite *.ase)"));
  ASSERT_EQ(form.Browser().fileList->count(), 1);
  ClickEntry(form.Browser().fileList, "hero.aseprite", /*twice=*/true);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(LibraryFrameCount(Path("hero.KDX")), 3);
  EXPECT_EQ(form.StatusText(), QStringLiteral("hero.KDX: сохранено кадров: 3"));
  // Black screened over a colour leaves it.
  EXPECT_EQ(form.Preview().Picture().pixel(5, 3), FrameColour(2));

  settings.SetSplitTags(true);
  ClickEntry(form.Browser().fileList, "hero.aseprite", /*twice=*/true);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(LibraryFrameCount(Path("hero_back.KDX")), 2);
  EXPECT_EQ(LibraryFrameCount(Path("hero_last.KDX")), 1);
}

TEST_F(FormTest, APictureMarkedAsASheetConvertsItsCells) {
  QImage sheet(6, 4, QImage::Format_RGB32);
  for (int n = 0; n < 4; ++n) {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) sheet.setPixel(n % 2 * 3 + x, n / 2 * 2 + y, FrameColour(n));
  }
  ASSERT_TRUE(sheet.save(QString::fromStdString(Path("sheet.png"))));
  settings.SetSheetCellWidth(3);
  settings.SetSheetCellHeight(2);
  form.OpenPaths({QString::fromStdString(Path("sheet.png"))});
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_EQ(LibraryFrameCount(Path("sheet.KDX")), 4);
}

// --- Ending the program --------------------------------------------------------------------------

class QuitTest : public FormTest {
 protected:
  QuitTest() {
    form.hooks.saveDesktop = [this] {
      ++saves;
      return Status<>::Ok();
    };
  }

  int saves = 0;
};

TEST_F(QuitTest, CloseMenuItemEndsTheProgramWithoutSaving) {
  EXPECT_TRUE(LoopEnds([&] { form.Action(ui::Command::Quit)->trigger(); }));
  EXPECT_EQ(saves, 0);
  EXPECT_TRUE(form.Terminated());
}

TEST_F(QuitTest, CloseBoxSavesAndEndsTheProgram) {
  EXPECT_TRUE(LoopEnds([&] { form.close(); }));
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(QuitTest, QuittingDuringAConversionStopsItAfterTheHeldFrame) {
  WriteSolidFlic(Path("quit.flc"), 4, 4, 8);
  form.Action(ui::Command::Refresh)->trigger();
  form.Action(ui::Command::Pause)->trigger();
  ClickEntry(form.Browser().fileList, "quit.flc");
  Script script;
  script.on_timeout = [&] { Release(form); };
  script.WaitUntil([&] { return form.Control().RunningCount == 1; })
      .Act([&] { QTest::mouseClick(form.Button(ui::Command::NextFrame), Qt::LeftButton); })
      .WaitUntil([&] { return form.Preview().Picture().pixel(0, 0) == FrameColour(0); })
      .Act([&] { form.close(); });
  EXPECT_TRUE(LoopEnds([&] {
    script.Start();
    QTest::mouseClick(form.Button(ui::Command::OpenSelected), Qt::LeftButton);
  }));
  EXPECT_TRUE(script.failures.empty()) << Joined(script.failures);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(form.Control().RunningCount, 0);
  EXPECT_EQ(LibraryFrameCount(Path("quit.KDX")), 2);  // frame 0, and frame 1 that was held
}

TEST_F(QuitTest, FailedSaveKeepsTheWindowOpen) {
  form.hooks.saveDesktop = [] { return Status<>::Error("Unable to write to /nowhere/zorvan.INI"); };
  form.close();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.Terminated());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Unable to write to /nowhere/zorvan.INI."));
  EXPECT_EQ(boxes.boxes[0].caption, ui::ApplicationTitle());
}

}  // namespace
}  // namespace zorvan::testing
