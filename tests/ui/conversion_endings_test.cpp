// What the window tells at the edges of a conversion: the question in front of a FLIC file that
// is not marked finished, the ending in the status line, a library that cannot be created, and
// the file list following its folder on disk.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include <QLineEdit>
#include <QListWidget>

#include "support/flic_builder.h"
#include "ui/file_browser.h"
#include "ui/preview_picture.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

int64_t ModifiedAt(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

bool Listed(const QListWidget* list, const QString& name) {
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text() == name) return true;
  }
  return false;
}

TEST_F(FormTest, AFlicNotMarkedFinishedIsAskedAbout) {
  struct Case {
    const char* file;
    ui::YesNoAnswer answer;
    int frames;  // in the library, -1 for none
    bool accept_after;
  };
  const Case cases[] = {
      {"yes.flc", {true, false}, 4, false},
      {"no.flc", {false, false}, -1, false},
      // "Больше не спрашивать" means nothing with "Нет": there is no silent refusal to keep.
      {"no-ticked.flc", {false, true}, -1, false},
      {"yes-ticked.flc", {true, true}, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    settings.SetAcceptUnfinished(false);
    questions.asked.clear();
    questions.answer = c.answer;
    WriteSolidFlic(Path(c.file), 4, 4, 3, /*flags=*/0);
    form.Action(ui::Command::Refresh)->trigger();
    ClickEntry(form.Browser().fileList, c.file, /*twice=*/true);
    ASSERT_EQ(questions.asked.size(), 1u);
    const ui::YesNoQuestion& q = questions.asked[0];
    EXPECT_EQ(q.caption, QStringLiteral("Незавершённый флик"));
    EXPECT_EQ(q.text, QStringLiteral("Файл %1 не помечен как завершённый: так его записывают "
                                     "многие программы. Преобразовать его?")
                          .arg(c.file));
    EXPECT_EQ(q.check_box, QStringLiteral("Больше не спрашивать"));
    const std::string library = std::filesystem::path(Path(c.file)).replace_extension(".KDX");
    EXPECT_EQ(LibraryFrameCount(library), c.frames);
    EXPECT_EQ(settings.AcceptUnfinished(), c.accept_after);
    // No "Плохой флик" after the answer.
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    if (c.frames < 0) {
      EXPECT_EQ(form.StatusText(),
                QStringLiteral("%1: Незавершённый флик не преобразован").arg(c.file));
    }
  }

  // Once the setting is on, the next such file converts without a question.
  questions.asked.clear();
  WriteSolidFlic(Path("next.flc"), 4, 4, 2, /*flags=*/0);
  form.Action(ui::Command::Refresh)->trigger();
  ClickEntry(form.Browser().fileList, "next.flc", /*twice=*/true);
  EXPECT_TRUE(questions.asked.empty());
  EXPECT_EQ(LibraryFrameCount(Path("next.KDX")), 3);
}

// A file that the header's reading would cut short (here: no ring frame) is offered to be read as
// players show it; "Да" reads it so, and with "Больше не спрашивать" from then on.
TEST_F(FormTest, AFlicOtherPlayersShowIsOfferedTheirReading) {
  struct Case {
    const char* file;
    ui::YesNoAnswer answer;
    QString status;
    bool as_played_after;
  };
  const Case cases[] = {
      {"yes.flc", {true, false}, QStringLiteral("yes.KDX: сохранено кадров: 3"), false},
      {"no.flc",
       {false, false},
       QStringLiteral("no.KDX: преобразование не закончено (Плохой кадр 4: файл кончается раньше "
                      "кадра), сохранено кадров: 3"),
       false},
      {"yes-ticked.flc", {true, true}, QStringLiteral("yes-ticked.KDX: сохранено кадров: 3"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    settings.SetReadAsPlayed(false);
    questions.asked.clear();
    boxes.boxes.clear();
    questions.answer = c.answer;
    // Nothing is counted while the file is asked about: no frame has come yet.
    QString counter_while_asked = QStringLiteral("not asked");
    questions.while_asked = [&] {
      counter_while_asked = Child<QLabel>(form, "frameCounter")->text();
    };
    FlicBuilder b(4, 4);
    for (uint8_t k = 0; k < 3; ++k) b.Frame().FliCopy(std::vector<uint8_t>(16, k));
    b.WriteTo(Path(c.file));
    form.Action(ui::Command::Refresh)->trigger();
    ClickEntry(form.Browser().fileList, c.file, /*twice=*/true);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(counter_while_asked, QString());
    const ui::YesNoQuestion& q = questions.asked[0];
    EXPECT_EQ(q.caption, QStringLiteral("Флик другого формата"));
    EXPECT_EQ(q.text, QStringLiteral("Файл %1 записан не так, как читается по заголовку: нет "
                                     "кольцевого кадра.\nПрочитать его, как показывают "
                                     "проигрыватели?")
                          .arg(c.file));
    EXPECT_EQ(q.check_box, QStringLiteral("Больше не спрашивать"));
    EXPECT_EQ(form.StatusText(), c.status);
    EXPECT_EQ(boxes.boxes.size(), c.answer.yes ? 0u : 1u);  // "Плохой кадр," after "Нет"
    EXPECT_EQ(settings.ReadAsPlayed(), c.as_played_after);
  }
}

TEST_F(FormTest, AFlicRefusedForAnyOtherReasonIsStillABadFlic) {
  // Flags 0 as well, but no FLIC magic: that is what refuses it.
  FlicBuilder builder(4, 4);
  builder.Flags(0).Magic(0x1234).Frame();
  builder.WriteTo(Path("magic.flc"));
  WriteFileBytes(Path("text.flc"), {'h', 'e', 'l', 'l', 'o'});
  WriteSolidFlic(Path("good.flc"), 8, 6, 2);
  form.Action(ui::Command::Refresh)->trigger();
  for (const char* name : {"text.flc", "magic.flc"}) {
    SCOPED_TRACE(name);
    ClickEntry(form.Browser().fileList, "good.flc", /*twice=*/true);
    ASSERT_EQ(form.Preview().Picture().size(), QSize(8, 6));
    boxes.boxes.clear();
    ClickEntry(form.Browser().fileList, name, /*twice=*/true);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Плохой флик"));
    EXPECT_EQ(form.StatusText(), QStringLiteral("%1: Плохой флик").arg(name));
    // Nothing of the file before stays in the preview.
    EXPECT_EQ(form.Preview().Picture().size(), QSize(64, 40));
  }
  EXPECT_TRUE(questions.asked.empty());
}

TEST_F(FormTest, TheStatusLineTellsHowAConversionEnded) {
  // Done and cancelled endings are checked where those conversions run; here a source that
  // breaks off: its last frame is cut short.
  WriteSolidFlic(Path("cut.flc"), 4, 4, 5);
  std::vector<uint8_t> bytes = ReadFileBytes(Path("cut.flc"));
  bytes.resize(bytes.size() - 20);
  WriteFileBytes(Path("cut.flc"), bytes);
  form.Action(ui::Command::Refresh)->trigger();
  ClickEntry(form.Browser().fileList, "cut.flc", /*twice=*/true);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // The box names the frame and the reason in its body, under its own texts.
  EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Плохой кадр,"));
  EXPECT_EQ(boxes.boxes[0].text,
            QStringLiteral("Ошибка\n\nПлохой кадр 6: файл кончается раньше кадра"));
  EXPECT_EQ(form.StatusText(),
            QStringLiteral("cut.KDX: преобразование не закончено (Плохой кадр 6: файл кончается "
                           "раньше кадра), сохранено кадров: %1")
                .arg(LibraryFrameCount(Path("cut.KDX"))))
      << form.StatusText().toStdString();
  EXPECT_GT(LibraryFrameCount(Path("cut.KDX")), 0);
  // The library kept is not whole: it carries the time 0, as zorvan-cli marks its own, so that
  // neither `zorvan-cli --newer` nor Make counts it up to date with its source.
  EXPECT_EQ(ModifiedAt(Path("cut.KDX")), 0);

  // A whole one keeps the time it was written at; a failure that left the library before as it
  // was (the replace declined) leaves its time too.
  WriteSolidFlic(Path("whole.flc"), 4, 4, 2);
  form.Action(ui::Command::Refresh)->trigger();
  ClickEntry(form.Browser().fileList, "whole.flc", /*twice=*/true);
  EXPECT_GT(ModifiedAt(Path("whole.KDX")), 0);
  const int64_t written = ModifiedAt(Path("whole.KDX"));
  WriteFileBytes(Path("whole.flc"), bytes);
  boxes.answer = false;
  ClickEntry(form.Browser().fileList, "whole.flc", /*twice=*/true);
  EXPECT_EQ(ModifiedAt(Path("whole.KDX")), written);
}

TEST_F(FormTest, ALibraryThatCannotBeCreatedIsReportedWithItsReason) {
  WriteSolidFlic(Path("dir.flc"), 4, 4, 2);
  std::filesystem::create_directory(Path("dir.KDX"));  // a folder where the library should go
  form.Action(ui::Command::Refresh)->trigger();
  boxes.answer = true;  // yes, replace it
  ClickEntry(form.Browser().fileList, "dir.flc", /*twice=*/true);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_TRUE(boxes.boxes[0].ok_cancel);  // the replace question
  const QString reason =
      QStringLiteral("Не удалось создать библиотеку KDX %1 (%2)")
          .arg(QString::fromStdString(Path("dir.KDX")), QString::fromLocal8Bit(strerror(EISDIR)));
  EXPECT_EQ(boxes.boxes[1].text, reason);
  EXPECT_EQ(boxes.boxes[1].icon, MessageIcon::Error);
  EXPECT_EQ(form.StatusText(), QStringLiteral("dir.flc: ") + reason);
}

TEST_F(FormTest, TheFileListFollowsItsFolderOnDiskKeepingTheSelection) {
  WriteSolidFlic(Path("a.flc"), 4, 4, 2);
  WriteSolidFlic(Path("b.flc"), 4, 4, 2);
  form.Action(ui::Command::Refresh)->trigger();
  ClickEntry(form.Browser().fileList, "b.flc");
  // Another program writes a file, then takes one away; nobody touches the window.
  WriteSolidFlic(Path("c.flc"), 4, 4, 2);
  EXPECT_TRUE(PumpUntil([&] { return Listed(form.Browser().fileList, "c.flc"); }));
  EXPECT_EQ(form.Browser().fileList->SelectedEntry(), "b.flc");
  EXPECT_EQ(form.Browser().fileEdit->text(), "b.flc");
  std::filesystem::remove(Path("a.flc"));
  EXPECT_TRUE(PumpUntil([&] { return !Listed(form.Browser().fileList, "a.flc"); }));
  EXPECT_EQ(form.Browser().fileList->SelectedEntry(), "b.flc");

  // A library written by a conversion shows as soon as the conversion ends, the source still
  // selected.
  form.Browser().fileTypeList->setCurrentIndex(1);  // All files (*.*)
  ClickEntry(form.Browser().fileList, "b.flc", /*twice=*/true);
  EXPECT_TRUE(Listed(form.Browser().fileList, "b.KDX"));
  EXPECT_EQ(form.Browser().fileList->SelectedEntry(), "b.flc");
}

}  // namespace
}  // namespace zorvan::testing
