// The main window's controls and commands outside a running conversion.

#include <filesystem>
#include <new>
#include <set>

#include <QAction>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include "common/version.h"
#include "common/zorvan_error.h"
#include "support/wmf_builder.h"
#include "ui/about_box.h"
#include "ui/file_browser.h"
#include "ui/help_window.h"
#include "ui/preview_picture.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

// The hint that belongs to the window itself. HintText() is expected to give this string for a
// control with no hint of its own, until SetOwnHint puts another text in its place.
const QString kOwnHint = QStringLiteral("Отладочная версия (FLI). Сборка:11");

// Sends the enter event straight to the widget. sendEvent returns after the event has been
// handled, so HintText() can be read on the next line, and neither a real pointer nor a shown
// window is needed.
void Enter(QWidget* widget) {
  QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(widget, &event);
}

// Delivers the leave event to this widget alone. A pointer that goes off a nested control also
// leaves the widgets around it, so a test has to send one Leave for each of them.
void Leave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(widget, &event);
}

TEST_F(FormTest, StartsAsTheWindowIsDescribed) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Преобразование анимационных файлов 32"));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  // With no file chosen the edit shows the mask itself, so the edit and the list are expected to
  // hold the same string, patterns divided by semicolons.
  EXPECT_EQ(form.Browser().fileEdit->text(),
            QStringLiteral("*.flc;*.fli;*.img;*.gif;*.webp;*.aseprite;*.ase"));
  EXPECT_EQ(form.Browser().fileList->Mask(),
            QStringLiteral("*.flc;*.fli;*.img;*.gif;*.webp;*.aseprite;*.ase"));
  EXPECT_EQ(form.focusWidget(), form.Browser().fileEdit);
  EXPECT_EQ(Child<QProgressBar>(form, "progressBar")->minimum(), 0);
  EXPECT_EQ(Child<QProgressBar>(form, "progressBar")->maximum(), 100);
  // The blink timer has its slow interval of 1500 ms set from the start but does not run until a
  // pause. The next-frame button is disabled for the same reason: stepping works while paused.
  EXPECT_FALSE(Child<QTimer>(form, "blinkTimer")->isActive());
  EXPECT_EQ(Child<QTimer>(form, "blinkTimer")->interval(), 1500);
  EXPECT_FALSE(form.Button(ui::Command::NextFrame)->isEnabled());
  EXPECT_FALSE(Child<QToolButton>(form, "quitButton")->isVisible());
  EXPECT_EQ(form.Button(ui::Command::OpenSelected)->text(), QStringLiteral("O&K"));
  EXPECT_EQ(form.Button(ui::Command::Cancel)->text(), QStringLiteral("&Отмена"));

  // The preview picture: 64 x 40, green.
  const QImage& picture = form.Preview().Picture();
  // The picture is 64 x 40, so (0, 0) and (63, 39) are opposite corners, and the two pixel checks
  // show that the fill reaches both ends.
  EXPECT_EQ(picture.size(), QSize(64, 40));
  EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 128, 0));
  EXPECT_EQ(picture.pixel(63, 39), qRgb(0, 128, 0));

  EXPECT_EQ(form.Button(ui::Command::Refresh)->size(), QSize(33, 32));
  EXPECT_EQ(form.Button(ui::Command::Refresh)->iconSize(), QSize(26, 26));
  // The toolbar in order, the separators between.
  const int x1 = form.Button(ui::Command::Refresh)->x(),
            x2 = form.Button(ui::Command::EditPicture)->x(),
            x10 = form.Button(ui::Command::TakePictureBack)->x();
  // A button is 33 pixels wide, so neighbours that touch lie 33 apart and anything above that is
  // the separator: 33 + 8 = 41 here, and 33 + 26 = 59 around the settings button. The distances
  // hold wherever the toolbar itself begins.
  EXPECT_EQ(x2 - x1, 33 + 8);
  EXPECT_EQ(x10 - x2, 33);
  EXPECT_EQ(form.Button(ui::Command::Stretch)->x() - x10, 33 + 8);
  EXPECT_EQ(form.Button(ui::Command::Settings)->x() - form.Button(ui::Command::Stretch)->x(),
            33 + 26);
  EXPECT_EQ(form.Button(ui::Command::Pause)->x() - form.Button(ui::Command::Settings)->x(),
            33 + 26);
  EXPECT_EQ(form.Button(ui::Command::NextFrame)->x() - form.Button(ui::Command::Pause)->x(), 33);
}

TEST_F(FormTest, MenusHoldTheirItemsAndShortcuts) {
  // Flattens the menu bar into one list: the caption of a menu, then those of its items in order.
  // The walk goes one level down, so a submenu such as the recent files gives its own caption and
  // not its contents, and a separator gives an empty string. A moved, added or renamed item
  // therefore fails the comparison below.
  QStringList captions;
  for (QAction* menu : form.menuBar()->actions()) {
    captions << menu->text();
    for (QAction* item : menu->menu()->actions()) captions << item->text();
  }
  EXPECT_EQ(captions, (QStringList{"&Файл",
                                   "Открыть...",
                                   "Последние файлы",
                                   "Сохранить палитру...",
                                   "Журнал состояния...",
                                   "Преобразовывать заново при изменении",
                                   "",
                                   "&Обновить",
                                   "&Отмена",
                                   "",
                                   "&Закрыть",
                                   "&Правка",
                                   "Р&едактировать",
                                   "&Пауза",
                                   "Следущий кадр",
                                   "П&араметры",
                                   "&KDX",
                                   "&IMG",
                                   "&Цвет",
                                   "&Восстановить параметры",
                                   "&Сохранить параметры",
                                   "",
                                   "&Растянуть",
                                   "&?",
                                   "&Вызов справки",
                                   "",
                                   "&О программе"}));
  EXPECT_EQ(form.Action(ui::Command::Pause)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  EXPECT_EQ(form.Action(ui::Command::NextFrame)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
  EXPECT_EQ(form.Action(ui::Command::Help)->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(form.Action(ui::Command::Open)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
}

TEST_F(FormTest, HintsSplitIntoTooltipAndStatusText) {
  struct Case {
    QWidget* control;
    QString tooltip;
    QString status;
  };
  // A hint can have both parts, one text that serves as both (the path label), or a tooltip with
  // an empty status text (the pause button). An empty status part shows nothing; the window's hint
  // stands in for controls that have no hint at all.
  const Case cases[] = {
      {form.Button(ui::Command::Refresh), "Обновить", "Обновить содержиное каталога"},
      {form.Button(ui::Command::EditPicture), "Редактировать",
       "Редактировать картинку из окна просмотра"},
      {form.Button(ui::Command::TakePictureBack), "Вернуть",
       "Вернуть картинку из редактора в окно просмотра"},
      {form.Button(ui::Command::Stretch), "Растянуть", "Растянуть  картинку в окне просмотра"},
      {form.Button(ui::Command::Settings), "Настройка", "Настройка параметров программы"},
      {form.Button(ui::Command::Pause), "Пауза/Продолжить", ""},
      {&form.Preview(), "Исходная картинка в цветах KDX",
       "Двойной щелчок переносит картинку в редактор"},
      {form.Browser().pathLabel, "Версия 0.3 от 25 Июня 96", "Версия 0.3 от 25 Июня 96"},
      // Controls without a hint of their own show the window's.
      {form.Browser().fileList, "", kOwnHint},
      {form.Button(ui::Command::OpenSelected), "", kOwnHint},
  };
  // No Leave is sent between the cases, so each Enter has to replace what the one before it
  // showed. The pause button, coming after the settings button, thus also proves that an empty
  // status text clears the old hint.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    Enter(c.control);
    EXPECT_EQ(form.HintText(), c.status);
    EXPECT_EQ(c.control->toolTip(), c.tooltip);
  }

  // Leaving a control for the window itself shows the window's hint, now a conversion's status.
  form.Host().SetOwnHint("A.KDX : 4 x 4 пиксел");
  Enter(form.Button(ui::Command::Refresh));
  // Two leave events, as when the pointer goes from the button off the toolbar. After both, the
  // hint must be the text given to SetOwnHint, not the refresh button's and not the one the window
  // started with.
  Leave(form.Button(ui::Command::Refresh));
  Leave(Child<QWidget>(form, "toolBar"));
  EXPECT_EQ(form.HintText(), QStringLiteral("A.KDX : 4 x 4 пиксел"));

  // A highlighted menu item shows its status text, or nothing when it has none.
  form.Action(ui::Command::Cancel)->showStatusText(&form);
  EXPECT_EQ(form.HintText(), QStringLiteral("Отменить текущее преобразование файла"));
  // showStatusText sends the window the same status tip event as a highlighted menu item does, so
  // the menu need not be opened.
  form.Action(ui::Command::KdxSettings)->showStatusText(&form);
  EXPECT_EQ(form.HintText(), QStringLiteral("Настройка библиотек KDX"));
  // This command has no status text. The hint must become empty, neither keeping the KDX text of
  // the step before nor falling back to the window's hint.
  form.Action(ui::Command::About)->showStatusText(&form);
  EXPECT_EQ(form.HintText(), QString());

  // Hints have a place of their own: a conversion's status stays while the pointer moves.
  form.Host().SetStatusText("converting");
  // Both controls have status hints of their own, so these events do change the hint. The
  // conversion's text is kept apart from it and must come through untouched.
  Enter(form.Button(ui::Command::Refresh));
  Enter(&form.Preview());
  EXPECT_EQ(form.StatusText(), QStringLiteral("converting"));
}

TEST_F(FormTest, StatusLineIsElidedWithItsWholeTextInTooltipAndLog) {
  // 31 characters repeated 20 times make 620, far more than the label can show. The window is
  // shown before the text is set so that the label has its real width when the text is shortened.
  const QString long_text = QStringLiteral("очень длинная строка состояния ").repeated(20);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.ShowStatus(long_text);
  EXPECT_EQ(form.StatusText(), long_text);
  // The label holds the shortened text while StatusText() returns the whole one, so code that
  // needs the message must ask the form and not the label.
  EXPECT_NE(Child<QLabel>(form, "statusLabel")->text(), long_text);
  EXPECT_EQ(Child<QLabel>(form, "statusLabel")->toolTip(), long_text);
  // The log keeps the last lines with their times.
  for (int i = 0; i < ui::TImageForm::kStatusLog + 5; ++i) form.ShowStatus(QString::number(i));
  ASSERT_EQ(form.StatusLog().size(), ui::TImageForm::kStatusLog);
  EXPECT_TRUE(form.StatusLog().back().endsWith(QStringLiteral("  54")));
  EXPECT_TRUE(form.StatusLog().front().endsWith(QStringLiteral("  5")));
}

TEST_F(FormTest, PauseButtonTurnsIntoContinue) {
  form.Action(ui::Command::Pause)->trigger();
  // The tooltip names what the next click will do. At the start it reads "Пауза/Продолжить"; after
  // the first toggle it switches between the two single words and does not go back to the joint
  // text.
  EXPECT_EQ(form.Button(ui::Command::Pause)->toolTip(), QStringLiteral("Продолжить"));
  EXPECT_EQ(form.Button(ui::Command::Pause)->property("imageIndex").toInt(),
            ui::TImageForm::kImageContinue);
  // Next frame follows the pause state: enabled by the first trigger, disabled again by the
  // second.
  EXPECT_TRUE(form.Action(ui::Command::NextFrame)->isEnabled());
  form.Action(ui::Command::Pause)->trigger();
  EXPECT_EQ(form.Button(ui::Command::Pause)->toolTip(), QStringLiteral("Пауза"));
  EXPECT_EQ(form.Button(ui::Command::Pause)->property("imageIndex").toInt(),
            ui::TImageForm::kImagePause);
  EXPECT_FALSE(form.Action(ui::Command::NextFrame)->isEnabled());
  // The menu twin acts like the button.
  form.Action(ui::Command::Pause)->trigger();
  EXPECT_TRUE(form.Control().Paused);
}

// Calls the timer and button handlers directly, so the states can be checked tick by tick without
// waiting. FlashOn is the blink state that a tick works from, CaptionFlashed() is what the caption
// shows, and the two can differ after a release. StepRequest is the flag by which a frame is asked
// for; the test clears it by hand before checking that a handler sets it again.
TEST_F(FormTest, BlinkTimerAndNextFrameButton) {
  form.Action(ui::Command::Pause)->trigger();  // paused, nothing running
  // Each tick turns the caption over.
  form.OnBlinkTimer();
  EXPECT_TRUE(form.FlashOn);
  EXPECT_TRUE(form.CaptionFlashed());
  form.OnBlinkTimer();
  EXPECT_FALSE(form.FlashOn);
  EXPECT_FALSE(form.CaptionFlashed());

  // Held with the caption normal: every tick asks for a frame, the caption stays normal.
  form.OnNextFramePressed();
  EXPECT_TRUE(form.NextHeld);
  // Holding the button shortens the interval from 1500 to 100 ms, so frames are asked for up to
  // ten times a second. The release has to put the slow interval back, or the caption would go on
  // blinking at the fast rate.
  EXPECT_EQ(Child<QTimer>(form, "blinkTimer")->interval(), 100);
  form.OnBlinkTimer();
  EXPECT_TRUE(form.Control().StepRequest);
  EXPECT_FALSE(form.FlashOn);
  EXPECT_FALSE(form.CaptionFlashed());
  // The release flashes the caption without touching FlashOn, and asks for one more frame.
  form.Control().StepRequest = false;
  // StepRequest was cleared just above, so finding it set afterwards shows that the release itself
  // asks for a frame, even when no tick came between press and release.
  form.OnNextFrameReleased();
  EXPECT_FALSE(form.NextHeld);
  EXPECT_TRUE(form.Control().StepRequest);
  EXPECT_EQ(Child<QTimer>(form, "blinkTimer")->interval(), 1500);
  EXPECT_TRUE(form.CaptionFlashed());
  // Caption and FlashOn disagree on purpose here: the caption is flashed while the flag is still
  // false. The next tick works from the flag, so it sets FlashOn to true instead of turning it
  // off.
  EXPECT_FALSE(form.FlashOn);

  // Held while flashed: the tick asks for a frame and still blinks.
  form.OnBlinkTimer();
  EXPECT_TRUE(form.FlashOn);
  form.OnNextFramePressed();
  form.Control().StepRequest = false;
  // A held tick with FlashOn true turns it off, whereas the held tick further up, with FlashOn
  // false, left it false. So while the button is held the caption settles to normal instead of
  // blinking at the fast rate.
  form.OnBlinkTimer();
  EXPECT_TRUE(form.Control().StepRequest);
  EXPECT_FALSE(form.FlashOn);

  // A real tick of the timer while paused.
  form.OnNextFrameReleased();
  const bool flash_before = form.FlashOn;
  // The release has put the interval back to 1500 ms, so 3000 ms leaves room for about two ticks.
  // The wait ends at the first change of FlashOn; comparing with the earlier value makes it
  // independent of which state the steps above left.
  EXPECT_TRUE(PumpUntil([&] { return form.FlashOn != flash_before; }, 3000));
}

// Every menu item and every button runs one of the window's commands, each one action: a button
// shows whether its command is enabled (and ticked) and runs it, and no item or button has a
// twin of its own to keep in step.
TEST_F(FormTest, EachCommandIsOneActionForItsMenuItemAndButton) {
  // A set of pointers drops duplicates: if two commands shared one action, the set would be
  // smaller than kCommands and the size check would fail.
  std::set<QAction*> commands;
  for (size_t c = 0; c < ui::kCommands; ++c) {
    QAction* action = form.Action(static_cast<ui::Command>(c));
    ASSERT_NE(action, nullptr) << c;
    commands.insert(action);
  }
  EXPECT_EQ(commands.size(), ui::kCommands);
  for (QAction* menu : form.menuBar()->actions()) {
    for (QAction* item : menu->menu()->actions()) {
      // Separators and the recent files submenu also have actions, but these stand for no command
      // and would fail the lookup.
      if (item->isSeparator() || item->menu()) continue;
      EXPECT_TRUE(commands.count(item)) << item->text().toStdString();
    }
  }

  // Each button runs its command once (the next-frame button, held, has its own test); the
  // editing ones once the preview holds a picture.
  form.Preview().SetPicture(QImage(8, 6, QImage::Format_RGB32));
  // has_button is false for commands that exist on the menu alone; for them Button() must return
  // null, and the test goes on to the next case without a click.
  struct Case {
    ui::Command command;
    bool has_button;
  };
  // The cases leave state that the checks after the loop rely on: the single click on Pause leaves
  // the window paused, and the one on Cancel sets CancelRequested. Clicking Pause twice, or
  // leaving it out, would break the next-frame checks below.
  const Case cases[] = {
      {ui::Command::Refresh, true},         {ui::Command::EditPicture, true},
      {ui::Command::TakePictureBack, true}, {ui::Command::Stretch, true},
      {ui::Command::Settings, true},        {ui::Command::Pause, true},
      {ui::Command::OpenSelected, true},    {ui::Command::Cancel, true},
      {ui::Command::Open, false},           {ui::Command::Quit, false},
      {ui::Command::Help, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(form.Action(c.command)->objectName().toStdString());
    QAbstractButton* button = form.Button(c.command);
    ASSERT_EQ(button != nullptr, c.has_button);
    if (!button) continue;
    // A new spy for each case, so the count of 1 belongs to this click alone. A button wired both
    // to the action and to a handler of its own would not be caught by looking at the result, but
    // a second trigger is.
    QSignalSpy triggered(form.Action(c.command), &QAction::triggered);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(triggered.count(), 1);
    // For a command that cannot be ticked both sides are false. The comparison matters for
    // Stretch, where the click ticks the action and the button has to follow.
    EXPECT_EQ(button->isChecked(), form.Action(c.command)->isChecked());
  }
  EXPECT_TRUE(form.Control().CancelRequested);

  // The next frame is a command only while paused, on the menu and the toolbar alike.
  ASSERT_TRUE(form.Control().Paused);
  EXPECT_TRUE(form.Action(ui::Command::NextFrame)->isEnabled());
  EXPECT_TRUE(form.Button(ui::Command::NextFrame)->isEnabled());
  form.Action(ui::Command::Pause)->trigger();
  EXPECT_FALSE(form.Action(ui::Command::NextFrame)->isEnabled());
  EXPECT_FALSE(form.Button(ui::Command::NextFrame)->isEnabled());
  // The text after << is evaluated when the check fails, that is when there is a box, so front()
  // is not called on an empty list.
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
}

TEST_F(FormTest, StretchMenuButtonAndPictureChangeTogether) {
  // Three routes lead to the same state: the menu action turns stretching on, the button turns it
  // off, and the direct call turns it on again. After each step the action and the button must
  // agree, whichever of them started the change.
  form.Action(ui::Command::Stretch)->trigger();
  EXPECT_TRUE(form.Action(ui::Command::Stretch)->isChecked());
  EXPECT_TRUE(form.Button(ui::Command::Stretch)->isChecked());
  EXPECT_TRUE(form.Preview().Stretch());
  EXPECT_TRUE(form.PreviewStretch());
  QTest::mouseClick(form.Button(ui::Command::Stretch), Qt::LeftButton);
  EXPECT_FALSE(form.Action(ui::Command::Stretch)->isChecked());
  EXPECT_FALSE(form.Button(ui::Command::Stretch)->isChecked());
  EXPECT_FALSE(form.Preview().Stretch());
  form.OnToggleStretch();  // as the settings file runs it
  EXPECT_TRUE(form.Action(ui::Command::Stretch)->isChecked());
  EXPECT_TRUE(form.Button(ui::Command::Stretch)->isChecked());
}

TEST_F(FormTest, CommandsReachTheirHooks) {
  std::vector<int> tabs;
  // The argument tells the settings window which tab to open. The toolbar button passes -1, and
  // the three menu items pass 0, 1 and 3, so the numbers here must stay in step with the order of
  // the tabs.
  form.hooks.showSettings = [&](int tab) { tabs.push_back(tab); };
  QTest::mouseClick(form.Button(ui::Command::Settings), Qt::LeftButton);
  form.Action(ui::Command::KdxSettings)->trigger();
  form.Action(ui::Command::ImgSettings)->trigger();
  form.Action(ui::Command::ColourSettings)->trigger();
  EXPECT_EQ(tabs, (std::vector<int>{-1, 0, 1, 3}));

  int loads = 0, saves = 0;
  form.hooks.loadDesktop = [&] { ++loads; };
  form.hooks.saveDesktop = [&] {
    ++saves;
    return Status<>::Ok();
  };
  form.Action(ui::Command::RestoreSettings)->trigger();
  form.Action(ui::Command::SaveSettings)->trigger();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(saves, 1);

  // The picture editor gets a copy of the preview and gives its picture back; with no frame in
  // the preview (the start picture, 64 x 40 of green, is not shown) there is nothing to edit.
  std::vector<QImage> shown;
  form.hooks.showPicture = [&](const QImage& picture) { shown.push_back(picture); };
  // The rest of the test depends on this start state: the preview has a picture to paint but no
  // frame, and it is the frame that decides whether there is something to edit.
  ASSERT_FALSE(form.Preview().HasFrame());
  EXPECT_EQ(form.Preview().Picture().size(), QSize(64, 40));
  EXPECT_EQ(form.Preview().Picture().pixel(5, 5), qRgb(0, 128, 0));
  EXPECT_FALSE(form.Action(ui::Command::EditPicture)->isEnabled());
  EXPECT_FALSE(form.Button(ui::Command::EditPicture)->isEnabled());
  // Both the double click and the menu action are tried while the command is disabled, and neither
  // may reach the hook.
  QTest::mouseDClick(&form.Preview(), Qt::LeftButton);
  form.Action(ui::Command::EditPicture)->trigger();
  EXPECT_TRUE(shown.empty());
  // Same size and colour as the start picture. The command becoming enabled therefore shows that
  // it goes by SetPicture having been called and not by what the image looks like.
  QImage frame(64, 40, QImage::Format_RGB32);
  frame.fill(qRgb(0, 128, 0));
  form.Preview().SetPicture(frame);
  EXPECT_TRUE(form.Action(ui::Command::EditPicture)->isEnabled());
  QTest::mouseDClick(&form.Preview(), Qt::LeftButton);
  QTest::mouseClick(form.Button(ui::Command::EditPicture), Qt::LeftButton);
  form.Action(ui::Command::EditPicture)->trigger();
  // One picture from each route: the double click, the toolbar button and the menu action. A
  // double click that counted twice would make four.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].size(), QSize(64, 40));
  EXPECT_EQ(shown[0].pixel(5, 5), qRgb(0, 128, 0));

  // Taking back before any editor exists does nothing.
  form.hooks.takePicture = [] { return std::optional<QImage>(); };
  // An empty optional means there is no picture to take. PictureReturned must stay false, as it is
  // the sign that a picture did come back.
  QTest::mouseClick(form.Button(ui::Command::TakePictureBack), Qt::LeftButton);
  EXPECT_FALSE(form.Control().PictureReturned);
  // Its size and colour both differ from those of the green frame, so the checks below cannot pass
  // on the old picture; (9, 6) is the last pixel of 10 x 7.
  QImage edited(10, 7, QImage::Format_RGB32);
  edited.fill(qRgb(255, 0, 0));
  form.hooks.takePicture = [&] { return std::optional<QImage>(edited); };
  QTest::mouseClick(form.Button(ui::Command::TakePictureBack), Qt::LeftButton);
  EXPECT_TRUE(form.Control().PictureReturned);
  EXPECT_EQ(form.Preview().Picture().size(), QSize(10, 7));
  EXPECT_EQ(form.Preview().Picture().pixel(9, 6), qRgb(255, 0, 0));
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
}

TEST_F(FormTest, ErrorsStopAtTheEventBoundary) {
  struct Case {
    std::function<void()> raise;
    const char* text;
  };
  // A message without a full stop gets one, a message that already ends in one does not get a
  // second, and running out of memory has a fixed text of its own in place of what() from the
  // standard exception.
  const Case cases[] = {
      {[] { throw ZorvanError("Файл не читается"); }, "Файл не читается."},
      {[] { throw ZorvanError("Invalid file name - x."); }, "Invalid file name - x."},
      {[] { throw std::bad_alloc(); }, "Недостаточно памяти."},
  };
  for (const Case& c : cases) {
    boxes.boxes.clear();
    // The error is thrown inside a click handler. Exceptions must not travel through Qt's event
    // handling, so the window has to catch it there and turn it into one error box. The hook
    // refers to the current case and is set anew for each.
    form.hooks.showSettings = [&](int) { c.raise(); };
    QTest::mouseClick(form.Button(ui::Command::Settings), Qt::LeftButton);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8(c.text));
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Преобразование файлов в KDX 32 DuzavAza"));
    EXPECT_EQ(boxes.boxes[0].icon, MessageIcon::Error);
    EXPECT_FALSE(boxes.boxes[0].ok_cancel);
  }
}

TEST_F(FormTest, PictureFilesOpenIntoThePreview) {
  QImage picture(6, 5, QImage::Format_RGB32);
  picture.fill(qRgb(10, 200, 30));
  ASSERT_TRUE(picture.save(QString::fromStdString(Path("icon.ico")), "ICO"));
  ASSERT_TRUE(picture.save(QString::fromStdString(Path("shot.bmp")), "BMP"));
  WriteFileBytes(Path("draw.wmf"), testing::WmfBuilder::Plain()
                                       .WindowExt(3, 2)
                                       .Brush(0, 0, 0, 255)
                                       .Select(0)
                                       .Rectangle(0, 0, 3, 2)
                                       .Bytes());
  // Six bytes in all, so reading comes to the end of the file too soon; the expected message says
  // that the metafile breaks off.
  WriteFileBytes(Path("cut.wmf"), {0xD7, 0xCD, 0xC6, 0x9A, 0, 0});
  WriteFileBytes(Path("broken.bmp"), {'B', 'M', 1, 2});
  form.Browser().fileTypeList->setCurrentIndex(6);  // Image Files (*.bmp, *.ico, *.wmf)
  // cacheKey() changes when an icon is replaced, so comparing it before and after shows that
  // opening an .ico file also sets the window's icon.
  const qint64 icon_before = form.windowIcon().cacheKey();

  ClickEntry(form.Browser().fileList, "icon.ico", /*twice=*/true);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(form.Preview().Picture().size(), QSize(6, 5));
  EXPECT_EQ(form.Preview().Picture().pixel(2, 2), qRgb(10, 200, 30));
  EXPECT_NE(form.windowIcon().cacheKey(), icon_before);

  ClickEntry(form.Browser().fileList, "shot.bmp", /*twice=*/true);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(form.Preview().Picture().pixel(5, 4), qRgb(10, 200, 30));

  // A metafile is drawn at its own size; one that cannot be read is reported with its reason and
  // clears the preview, so that nothing of another file stays there.
  ClickEntry(form.Browser().fileList, "draw.wmf", /*twice=*/true);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(form.Preview().Picture().size(), QSize(3, 2));
  EXPECT_EQ(form.Preview().Picture().pixel(1, 1), qRgb(0, 0, 255));
  ClickEntry(form.Browser().fileList, "cut.wmf", /*twice=*/true);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("cut.wmf: метафайл обрывается")))
      << boxes.boxes[0].text.toStdString();
  // 64 x 40 is the size of the start picture, so the preview has gone back to it and the 3 x 2
  // drawing opened just before is gone.
  EXPECT_EQ(form.Preview().Picture().size(), QSize(64, 40));

  ClickEntry(form.Browser().fileList, "broken.bmp", /*twice=*/true);
  // The boxes are not cleared between the two failures, so this one is the second and its text is
  // at index 1.
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_TRUE(boxes.boxes[1].text.startsWith(QStringLiteral("Не удалось загрузить картинку")));
  // Picture files go to the preview and not through the converter, so no library may appear beside
  // them, whether the picture could be read or not.
  EXPECT_FALSE(std::filesystem::exists(Path("icon.KDX")));
  EXPECT_FALSE(std::filesystem::exists(Path("broken.KDX")));
}

TEST_F(FormTest, TypedNamesAndPathsOpenTheirFiles) {
  // The libraries made from these files hold one frame more than the last argument: 2 gives the 3
  // checked below, and in the open dialog test 3 gives 4.
  WriteSolidFlic(Path("one.flc"), 2, 2, 2);
  WriteSolidFlic(Path("two.FLI"), 2, 2, 2);
  std::filesystem::create_directory(dir.path() / "sub");
  WriteSolidFlic(Path("sub/deep.flc"), 2, 2, 2);
  form.Action(ui::Command::Refresh)->trigger();
  // Setting the text alone opens nothing; the Return key is what makes the window act on the edit.
  // What happens depends on the text: a listed name, a mask, a path or a folder.
  const auto enter = [&](const QString& text) {
    form.Browser().fileEdit->setText(text);
    QTest::keyClick(form.Browser().fileEdit, Qt::Key_Return);
  };

  enter(QStringLiteral("TWO.fli"));  // a listed name, in other case: selected and converted
  // The selected entry has the spelling found on the disk, not the one typed.
  EXPECT_EQ(form.Browser().fileList->SelectedEntry(), QStringLiteral("two.FLI"));
  EXPECT_TRUE(form.StatusText().endsWith(QStringLiteral("сохранено кадров: 3")))
      << form.StatusText().toStdString();

  enter(QStringLiteral("*.FLC"));  // a mask, matched without regard to case
  EXPECT_EQ(form.Browser().fileList->Mask(), QStringLiteral("*.FLC"));
  EXPECT_EQ(form.Browser().fileList->count(), 1);
  EXPECT_EQ(form.Browser().fileEdit->text(), QStringLiteral("*.FLC"));

  // A file the mask hides: the list shows every file, and the file is opened.
  std::filesystem::remove(Path("two.KDX"));
  enter(QStringLiteral("two.FLI"));
  EXPECT_EQ(form.Browser().fileTypeList->currentData().toString(), QStringLiteral("*.*"));
  EXPECT_EQ(form.Browser().fileList->SelectedEntry(), QStringLiteral("two.FLI"));
  // two.KDX was removed just before, so the frame count proves a new conversion and not the
  // library left by the first one.
  EXPECT_EQ(LibraryFrameCount(Path("two.KDX")), 3);

  // A full path goes to its folder and converts the file there.
  enter(QString::fromStdString(Path("sub/deep.flc")));
  EXPECT_EQ(form.CurrentFolder(), Folder() + "/sub");
  EXPECT_EQ(form.Browser().fileList->SelectedEntry(), QStringLiteral("deep.flc"));
  EXPECT_EQ(LibraryFrameCount(Path("sub/deep.KDX")), 3);

  // Checked at this point because the next name is meant to raise a box; after it an unexpected
  // one could not be told apart so easily.
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  enter(QStringLiteral("nothere.flc"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Файл nothere.flc не найден."));

  enter(QStringLiteral(".."));  // a folder: the folder list moves there
  EXPECT_EQ(form.CurrentFolder(), Folder());
  // The current directory of the process moves along with the folder list, so relative names
  // resolve against the folder the user sees.
  EXPECT_EQ(QDir::currentPath(), Folder());
  // A folder and a mask in one entry: the folder list moves to sub and the mask then applies
  // there, where deep.flc is the one match and deep.KDX stays hidden.
  enter(QStringLiteral("sub/*.flc"));
  EXPECT_EQ(form.CurrentFolder(), Folder() + "/sub");
  EXPECT_EQ(form.Browser().fileList->count(), 1);

  // "O&K" opens a name typed but not entered; Ctrl+L selects the box's text for typing.
  form.SetCurrentFolder(Folder());
  std::filesystem::remove(Path("one.KDX"));
  form.Browser().fileEdit->setText(QStringLiteral("one.flc"));
  form.Button(ui::Command::OpenSelected)->click();
  EXPECT_EQ(LibraryFrameCount(Path("one.KDX")), 3);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Focus is moved to the list first, so that finding it in the edit afterwards is the work of
  // Ctrl+L. Focus needs a window that is shown, hence the wait above.
  form.Browser().fileList->setFocus();
  QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(form.Browser().fileEdit->hasFocus());
  EXPECT_EQ(form.Browser().fileEdit->selectedText(), form.Browser().fileEdit->text());
}

TEST_F(FormTest, OpenDialogOffersTheFileTypesAndOpensTheChoice) {
  WriteSolidFlic(Path("sub.flc"), 2, 2, 3);
  QString asked_folder, asked_filters;
  // Stands in for the modal file dialog, which would block the test. It records the folder and
  // filters it is given and returns a path as if the user had chosen it.
  form.askOpenFile = [&](QWidget*, const QString&, const QString& folder, const QString& filters) {
    asked_folder = folder;
    asked_filters = filters;
    return QString::fromStdString(Path("sub.flc"));
  };
  form.Action(ui::Command::Open)->trigger();
  EXPECT_EQ(asked_folder, Folder());
  // Here the patterns within a type are divided by spaces and the types by ";;", the form Qt's
  // file dialogs expect, while the file list's mask divides the same patterns by semicolons.
  EXPECT_TRUE(asked_filters.startsWith(
      QStringLiteral("Анимационные ролики (*.flc *.fli *.img *.gif *.webp *.aseprite *.ase);;All "
                     "files (*.*)")))
      << asked_filters.toStdString();
  EXPECT_TRUE(asked_filters.contains(QStringLiteral("Библиотеки KDX (*.kdx)")));
  EXPECT_EQ(LibraryFrameCount(Path("sub.KDX")), 4);
  EXPECT_EQ(form.Browser().fileList->SelectedEntry(), QStringLiteral("sub.flc"));

  // The file is remembered first among the recent files, which open again from the menu.
  ASSERT_EQ(form.RecentFiles(), QStringList{QString::fromStdString(Path("sub.flc"))});
  ASSERT_EQ(Child<QMenu>(form, "recentMenu")->actions().size(), 1);
  // Removing the library makes the next check prove that the menu entry converts the file again.
  std::filesystem::remove(Path("sub.KDX"));
  Child<QMenu>(form, "recentMenu")->actions().front()->trigger();
  EXPECT_EQ(LibraryFrameCount(Path("sub.KDX")), 4);

  // A library chosen opens in the viewer; a cancelled dialog does nothing.
  QString shown;
  // Takes the place of the viewer. The library passed to it is the one just converted from
  // sub.flc, so a .KDX file is handed to this hook and not sent to the converter.
  form.hooks.showLibrary = [&](const QString& path) {
    shown = path;
    return Status<>::Ok();
  };
  form.askOpenFile = [&](QWidget*, const QString&, const QString&, const QString&) {
    return QString::fromStdString(Path("sub.KDX"));
  };
  form.Action(ui::Command::Open)->trigger();
  EXPECT_EQ(shown, QString::fromStdString(Path("sub.KDX")));
  form.askOpenFile = [](QWidget*, const QString&, const QString&, const QString&) {
    return QString();
  };
  form.Action(ui::Command::Open)->trigger();
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FormTest, RecentFilesKeepTheLastEightWithoutRepeats) {
  // Names are put in front as they are made, so files runs from r9 down to r0, newest first, the
  // order in which the menu lists them.
  QStringList files;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "r" + std::to_string(i) + ".flc";
    WriteSolidFlic(Path(name), 2, 2, 2);
    files.prepend(QString::fromStdString(Path(name)));
  }
  // The reversed copy opens r0 first and r9 last, which leaves r9 to r2 in the list of eight.
  // Opening r0 then puts it at the front and pushes r2 out: r0, then r9 to r3, the seven names
  // that mid(0, 7) takes.
  form.OpenPaths(QStringList(files.rbegin(), files.rend()));
  form.OpenPaths({files.back()});  // opened again: first, not twice
  QStringList expected = files.mid(0, 7);
  expected.prepend(files.back());
  EXPECT_EQ(form.RecentFiles(), expected);
  EXPECT_EQ(Child<QMenu>(form, "recentMenu")->actions().size(), 8);
}

TEST_F(FormTest, FirstDoubleClickConvertsThoughActivationRereadsTheFolder) {
  WriteSolidFlic(Path("first.flc"), 2, 2, 2);
  form.Action(ui::Command::Refresh)->trigger();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(form.Browser().fileEdit->hasFocus());
  // The first click activates the window, which re-reads the folder between the two clicks.
  QListWidgetItem* item = form.Browser().fileList->item(0);
  // Only the position is kept for the clicks. Re-reading the folder may replace the list's items,
  // so the item pointer must not be used after the state change below.
  const QPoint at = form.Browser().fileList->visualItemRect(item).center();
  // Mouse events go to the viewport, which is the widget an item view receives them on; sent to
  // the list itself they would not hit the row.
  QTest::mouseClick(form.Browser().fileList->viewport(), Qt::LeftButton, {}, at);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  QTest::mouseDClick(form.Browser().fileList->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(LibraryFrameCount(Path("first.KDX")), 3);
}

TEST_F(FormTest, RefreshOnActivationFindsNewFilesAndKeepsTheChoice) {
  WriteSolidFlic(Path("a.flc"), 2, 2, 1);
  form.Action(ui::Command::Refresh)->trigger();
  ClickEntry(form.Browser().fileList, "a.flc");
  WriteSolidFlic(Path("b.flc"), 2, 2, 1);
  // Emitting the signal by hand stands for the user coming back from another program, without
  // depending on the window system to switch windows.
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(form.Browser().fileList->count(), 2);
  EXPECT_EQ(form.Browser().fileList->SelectedEntry(), QStringLiteral("a.flc"));
  EXPECT_EQ(form.Browser().fileEdit->text(), QStringLiteral("a.flc"));

  // With the mask in the edit nothing is selected afterwards, and the edit keeps the mask.
  form.Browser().fileEdit->setText(
      QStringLiteral("*.flc;*.fli;*.img;*.gif;*.webp;*.aseprite;*.ase"));
  WriteSolidFlic(Path("c.flc"), 2, 2, 1);
  QTest::mouseClick(form.Button(ui::Command::Refresh), Qt::LeftButton);
  EXPECT_EQ(form.Browser().fileList->count(), 3);
  // What the edit holds decides what is selected after a refresh: with a.flc in it that file was
  // chosen again, with a mask in it nothing is.
  EXPECT_EQ(form.Browser().fileList->SelectedEntry(), QString());
  EXPECT_EQ(form.Browser().fileEdit->text(),
            QStringLiteral("*.flc;*.fli;*.img;*.gif;*.webp;*.aseprite;*.ase"));
}

TEST_F(FormTest, FolderListEntersFoldersAndSetsTheCurrentFolder) {
  std::filesystem::create_directory(dir.path() / "Anims");
  WriteSolidFlic(Path("Anims/x.flc"), 2, 2, 1);
  form.Action(ui::Command::Refresh)->trigger();
  // The label shortens a long path in the middle to fit its width. The length of the test folder's
  // path is not known beforehand, so the expected text is worked out with the label's own font and
  // width.
  EXPECT_EQ(form.Browser().pathLabel->text(),
            form.Browser().pathLabel->fontMetrics().elidedText(Folder(), Qt::ElideMiddle,
                                                               form.Browser().pathLabel->width()));
  QTreeWidgetItem* sub = nullptr;
  for (QTreeWidgetItemIterator it(form.Browser().folderList); *it; ++it) {
    if ((*it)->text(0) == QStringLiteral("Anims")) sub = *it;
  }
  ASSERT_NE(sub, nullptr);
  // Emitting the signal replaces a double click or Enter on the row, so the item need not be
  // visible or scrolled into view.
  emit form.Browser().folderList->itemActivated(sub, 0);
  EXPECT_EQ(form.CurrentFolder(), Folder() + "/Anims");
  EXPECT_EQ(QDir::currentPath(), Folder() + "/Anims");
  EXPECT_EQ(form.Browser().fileList->count(), 1);
  // A folder that does not exist is refused with false, and the window stays in the folder it was
  // in.
  EXPECT_FALSE(form.SetCurrentFolder(Folder() + "/missing"));
  EXPECT_EQ(form.CurrentFolder(), Folder() + "/Anims");
}

TEST_F(FormTest, AboutBoxShowsItsTextsAndCloses) {
  QStringList labels;
  QString title;
  QSize size;
  // The timer must be set before the action is triggered: the about box is modal, so trigger()
  // does not return until it closes. The timer fires inside the box's own event loop, copies what
  // is to be checked and clicks OK; without that click the test would hang.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    size = box->size();
    for (QLabel* label : box->findChildren<QLabel*>()) labels << label->text();
    QTest::mouseClick(static_cast<ui::TAboutBox*>(box)->okButton, Qt::LeftButton);
  });
  form.Action(ui::Command::About)->trigger();
  EXPECT_EQ(title, QStringLiteral("О программе"));
  EXPECT_EQ(size, QSize(373, 266));
  EXPECT_TRUE(labels.contains(QStringLiteral("Product Name: Zorvan")));
  EXPECT_TRUE(labels.contains(QStringLiteral("Версия 0.9.3  от 25 января 1999")));
  EXPECT_TRUE(labels.contains(QStringLiteral("Product Version: ") + kVersion));
  EXPECT_TRUE(labels.contains(QStringLiteral("Comments: Converting Flic, BMP or  IMG to our KDX")));
  EXPECT_TRUE(labels.contains(QStringLiteral("For Windows 95/NT")));
  EXPECT_TRUE(labels.filter(QStringLiteral("лицензия MIT")).size() == 1);
}

TEST_F(FormTest, HelpOpensAtItsContents) {
  form.Action(ui::Command::Help)->trigger();
  // The help window is a child of the form and is not modal: trigger() has returned while it is
  // still open, so it can be looked up and read here.
  auto* help = form.findChild<ui::HelpWindow*>();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->Browser()->source(), QUrl(QStringLiteral("qrc:/help/zorvan.html")));
  EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("Содержание")));
  EXPECT_TRUE(help->Browser()->toPlainText().contains(QStringLiteral("Плохой флик")));
  help->close();
}

// "Сохранить палитру..." offers every palette format and writes the type chosen; a name the
// formats do not know is refused with a box and nothing written.
TEST_F(FormTest, SavePaletteWritesTheTypeChosen) {
  QStringList offered;
  QString path, type;
  // Stands in for the save dialog. It captures path and type by reference, so setting them before
  // a trigger decides the answer, and it hands the chosen filter back through the pointer as a
  // file dialog does.
  form.askSavePalette = [&](QWidget*, const QString&, const QString& filters, QString* filter) {
    offered = filters.split(QStringLiteral(";;"));
    *filter = type;
    return path;
  };
  path = QString::fromStdString(Path("kdx.png"));
  type = QStringLiteral("Образец PNG 8 x 8 (*.png)");
  form.Action(ui::Command::SavePalette)->trigger();
  for (const char* ext : {"*.gpl", "*.pal", "*.act", "*.hex", "*.png"})
    EXPECT_TRUE(offered.join(' ').contains(QLatin1String(ext))) << ext;
  // The written file is read back as an image. In 8 x 8 pixels (7, 7) is the last of 64, so a
  // short or shifted palette would show there.
  const QImage swatch(path);
  EXPECT_EQ(swatch.size(), QSize(8, 8));
  EXPECT_EQ(swatch.pixel(7, 7), qRgb(255, 255, 255));

  path = QString::fromStdString(Path("kdx.gpl"));
  // The list was filled by the first save, so that one has to run before a filter can be picked
  // from it here and below.
  type = offered.first();
  form.Action(ui::Command::SavePalette)->trigger();
  EXPECT_TRUE(QFile(path).size() > 0);

  // Typed without an extension: the chosen type's.
  path = QString::fromStdString(Path("typed"));
  // Filters count from 0, so this is the fourth, and the .hex file checked below ties that place
  // to its format; a change in the order of the formats has to be followed here.
  type = offered.at(3);
  form.Action(ui::Command::SavePalette)->trigger();
  EXPECT_TRUE(QFile::exists(path + QStringLiteral(".hex")));

  // The chosen type is still the .hex one, but an extension that was typed counts more than the
  // type: it is neither replaced nor added to, and the unknown one is refused before a file is
  // made.
  path = QString::fromStdString(Path("kdx.txt"));
  form.Action(ui::Command::SavePalette)->trigger();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace zorvan::testing
