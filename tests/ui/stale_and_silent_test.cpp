// What the window must not leave standing from the file before, nor keep quiet about: the
// preview after a file that showed nothing, the hint and the library link of the last file, the
// clock while paused, the temporaries of a library being written, a cut-out window outside the
// picture, and the empty preview.

#include <gtest/gtest.h>

#include <filesystem>

#include <QLabel>
#include <QListWidget>

#include "support/temp_dir.h"
#include "ui/browser_panel.h"
#include "ui/file_browser.h"
#include "ui/preview_picture.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

bool Listed(const QListWidget* list, const QString& name) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text() == name) return true;
  }
  return false;
}

// Whether the preview widget, as painted, shows any of a colour.
bool PaintedWith(QWidget& preview, QRgb colour) {
  const QImage shown = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if ((shown.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
    }
  }
  return false;
}

TEST_F(FormTest, APreviewWithoutAFrameShowsNothingAndOffersNothingToEdit) {
  form.Preview().SetStretch(true);
  form.Preview().resize(64, 40);
  EXPECT_FALSE(form.Preview().HasFrame());
  EXPECT_FALSE(PaintedWith(form.Preview(), qRgb(0, 128, 0))) << "the start picture is not shown";
  EXPECT_FALSE(form.Action(ui::Command::EditPicture)->isEnabled());
  // With the frame box on, a conversion's first frame is what shows it.
  settings.SetShowFrameBox(true);
  WriteSolidFlic(Path("walk.flc"), 8, 6, 2);
  ASSERT_TRUE(form.OpenFile(QString::fromStdString(Path("walk.flc"))).ok());
  EXPECT_TRUE(form.Preview().HasFrame());
  EXPECT_TRUE(PaintedWith(form.Preview(), FrameColour(0)));
  EXPECT_TRUE(form.Action(ui::Command::EditPicture)->isEnabled());
}

// A file that ended before it showed a frame of its own leaves no picture of the file before;
// one that showed frames keeps its own last one.
TEST_F(FormTest, AFileThatShowedNoFrameClearsThePreview) {
  WriteSolidFlic(Path("good.flc"), 8, 6, 3);
  // The first frame cut short: the header is whole, the frame is not.
  WriteSolidFlic(Path("first-bad.flc"), 8, 6, 3);
  std::filesystem::resize_file(Path("first-bad.flc"), 128 + 20);
  // Cut within its third frame: two frames of its own were shown.
  WriteSolidFlic(Path("late-bad.flc"), 8, 6, 3);
  std::filesystem::resize_file(Path("late-bad.flc"),
                               std::filesystem::file_size(Path("late-bad.flc")) - 30);
  struct Case {
    const char* file;
    bool frame_after;
  };
  for (const Case& c : {Case{"first-bad.flc", false}, Case{"late-bad.flc", true}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(form.OpenFile(QString::fromStdString(Path("good.flc"))).ok());
    ASSERT_TRUE(form.Preview().HasFrame());
    boxes.boxes.clear();
    const ConversionResult result = form.OpenFile(QString::fromStdString(Path(c.file)));
    EXPECT_EQ(result.end, ConversionEnd::Failed) << result.reason;
    EXPECT_EQ(form.Preview().HasFrame(), c.frame_after);
    EXPECT_FALSE(form.Action(ui::Command::EditPicture)->isEnabled() && !c.frame_after);
  }
}

// While the next file is asked about, nothing of the file before stands as its result: not the
// hint, not the link to its library. After it, the link opens the new library.
TEST_F(FormTest, TheLastResultGoesWhenTheNextFileStartsAndItsLibraryIsOffered) {
  WriteSolidFlic(Path("first.flc"), 4, 4, 2);
  WriteSolidFlic(Path("second.flc"), 4, 4, 2, /*flags=*/0);  // asked about: not marked finished
  std::vector<QString> opened;
  form.hooks.showLibrary = [&](const QString& path) {
    opened.push_back(path);
    return Status<>::Ok();
  };
  form.Action(ui::Command::Refresh)->trigger();
  ClickEntry(form.Browser().fileList, "first.flc", /*twice=*/true);
  auto* link = Child<QLabel>(form, "libraryLink");
  ASSERT_TRUE(link);
  EXPECT_EQ(form.OwnHint(), "first.KDX: сохранено кадров: 3");
  EXPECT_EQ(form.OfferedLibrary(), QString::fromStdString(Path("first.KDX")));
  EXPECT_FALSE(link->isHidden());
  EXPECT_TRUE(link->text().contains("first.KDX"));

  QString hint_asked, offered_asked;
  bool link_hidden_asked = false;
  questions.answer = {true, false};
  questions.while_asked = [&] {
    hint_asked = form.OwnHint();
    offered_asked = form.OfferedLibrary();
    link_hidden_asked = link->isHidden();
  };
  ClickEntry(form.Browser().fileList, "second.flc", /*twice=*/true);
  ASSERT_EQ(questions.asked.size(), 1u);
  EXPECT_FALSE(hint_asked.contains("first")) << hint_asked.toStdString();
  EXPECT_TRUE(offered_asked.isEmpty());
  EXPECT_TRUE(link_hidden_asked);

  EXPECT_EQ(form.OfferedLibrary(), QString::fromStdString(Path("second.KDX")));
  emit link->linkActivated(QStringLiteral("open"));
  EXPECT_EQ(opened, std::vector<QString>{QString::fromStdString(Path("second.KDX"))});
}

TEST_F(FormTest, TheClockBesideTheFrameCounterStandsWhilePaused) {
  WriteSolidFlic(Path("held.flc"), 4, 4, 3);
  form.Action(ui::Command::Pause)->trigger();  // held at the first frame
  QString while_paused;
  Script script;
  script.Act([&] { form.OpenFile(QString::fromStdString(Path("held.flc"))); })
      .WaitUntil([&] { return !form.FrameCounterText().isEmpty(); })
      .Wait(std::chrono::milliseconds(2200))
      .Then([&] {
        while_paused = form.FrameCounterText();
        form.Action(ui::Command::Pause)->trigger();
        return true;
      })
      .WaitUntil([&] { return form.FrameCounterText().isEmpty(); });
  script.on_timeout = [&] { form.Control().CancelRequested = true; };
  script.Start();
  EXPECT_TRUE(PumpUntil([&] { return script.Finished(); }, 20000));
  EXPECT_TRUE(script.failures.empty()) << Joined(script.failures);
  EXPECT_TRUE(while_paused.endsWith(", 0:00")) << while_paused.toStdString();
}

TEST_F(FormTest, TemporariesOfLibrariesBeingWrittenAreNotListed) {
  for (const char* name : {"walk.KDX.zorvan-unfinished", "walk.KDX.zorvan-unfinished-2",
                           "long~0badf00d.zorvan-unfinished", "walk.KDX", "notes.txt"}) {
    WriteFileBytes(Path(name), {1});
  }
  ui::FileListBox* list = form.Browser().fileList;
  list->SetMask(QStringLiteral("*.*"));
  EXPECT_TRUE(Listed(list, "walk.KDX"));
  EXPECT_TRUE(Listed(list, "notes.txt"));
  EXPECT_FALSE(Listed(list, "walk.KDX.zorvan-unfinished"));
  EXPECT_FALSE(Listed(list, "walk.KDX.zorvan-unfinished-2"));
  EXPECT_FALSE(Listed(list, "long~0badf00d.zorvan-unfinished"));
}

// The library is made as the settings say, black; the status line says why.
TEST_F(FormTest, ACutOutWindowOutsideThePictureIsSaidInTheStatusLine) {
  struct Case {
    int32_t start_x, start_y;
    bool warned;
  };
  for (const Case& c : {Case{8, 6, false}, Case{9, 1, true}, Case{1, 7, true}}) {
    SCOPED_TRACE(c.start_x * 100 + c.start_y);
    settings.SetStartX(c.start_x);
    settings.SetStartY(c.start_y);
    const std::string name = "walk" + std::to_string(c.start_x) + std::to_string(c.start_y);
    WriteSolidFlic(Path(name + ".flc"), 8, 6, 2);
    form.Action(ui::Command::Refresh)->trigger();
    ClickEntry(form.Browser().fileList, QString::fromStdString(name + ".flc"), /*twice=*/true);
    EXPECT_EQ(LibraryFrameCount(Path(name + ".KDX")), 3);
    EXPECT_TRUE(
        form.StatusText().startsWith(QString::fromStdString(name + ".KDX: сохранено кадров: 3")))
        << form.StatusText().toStdString();
    EXPECT_EQ(form.StatusText().contains("Окно вырезания"), c.warned)
        << form.StatusText().toStdString();
  }
}

}  // namespace
}  // namespace zorvan::testing
