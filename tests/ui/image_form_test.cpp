// The main window's controls and commands outside a running conversion.

#include <filesystem>
#include <new>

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

const QString kOwnHint = QStringLiteral("Отладочная версия (FLI). Сборка:11");

void Enter(QWidget* widget) {
  QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(widget, &event);
}

void Leave(QWidget* widget) {
  QEvent event(QEvent::Leave);
  QApplication::sendEvent(widget, &event);
}

TEST_F(FormTest, StartsAsTheWindowIsDescribed) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Преобразование анимационных файлов 32"));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(form.browser->fileEdit->text(), QStringLiteral("*.flc;*.fli;*.img;*.gif;*.webp"));
  EXPECT_EQ(form.browser->fileList->Mask(), QStringLiteral("*.flc;*.fli;*.img;*.gif;*.webp"));
  EXPECT_EQ(form.focusWidget(), form.browser->fileEdit);
  EXPECT_EQ(form.progressBar->minimum(), 0);
  EXPECT_EQ(form.progressBar->maximum(), 100);
  EXPECT_FALSE(form.blinkTimer->isActive());
  EXPECT_EQ(form.blinkTimer->interval(), 1500);
  EXPECT_FALSE(form.nextFrameButton->isEnabled());
  EXPECT_FALSE(form.quitButton->isVisible());
  EXPECT_EQ(form.openButton->text(), QStringLiteral("O&K"));
  EXPECT_EQ(form.cancelButton->text(), QStringLiteral("&Отмена"));

  // The preview picture: 64 x 40, green.
  const QImage& picture = form.previewPicture->Picture();
  EXPECT_EQ(picture.size(), QSize(64, 40));
  EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 128, 0));
  EXPECT_EQ(picture.pixel(63, 39), qRgb(0, 128, 0));

  EXPECT_EQ(form.refreshButton->size(), QSize(33, 32));
  EXPECT_EQ(form.refreshButton->iconSize(), QSize(26, 26));
  // The toolbar in order, the separators between.
  const int x1 = form.refreshButton->x(), x2 = form.editPictureButton->x(),
            x10 = form.takeBackButton->x();
  EXPECT_EQ(x2 - x1, 33 + 8);
  EXPECT_EQ(x10 - x2, 33);
  EXPECT_EQ(form.stretchButton->x() - x10, 33 + 8);
  EXPECT_EQ(form.settingsButton->x() - form.stretchButton->x(), 33 + 26);
  EXPECT_EQ(form.pauseButton->x() - form.settingsButton->x(), 33 + 26);
  EXPECT_EQ(form.nextFrameButton->x() - form.pauseButton->x(), 33);
}

TEST_F(FormTest, MenusHoldTheirItemsAndShortcuts) {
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
  EXPECT_EQ(form.pauseItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  EXPECT_EQ(form.nextFrameItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
  EXPECT_EQ(form.helpItem->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(form.openItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
}

TEST_F(FormTest, HintsSplitIntoTooltipAndStatusText) {
  struct Case {
    QWidget* control;
    QString tooltip;
    QString status;
  };
  const Case cases[] = {
      {form.refreshButton, "Обновить", "Обновить содержиное каталога"},
      {form.editPictureButton, "Редактировать", "Редактировать картинку из окна просмотра"},
      {form.takeBackButton, "Вернуть", "Вернуть картинку из редактора в окно просмотра"},
      {form.stretchButton, "Растянуть", "Растянуть  картинку в окне просмотра"},
      {form.settingsButton, "Настройка", "Настройка параметров программы"},
      {form.pauseButton, "Пауза/Продолжить", ""},
      {form.previewPicture, "Исходная картинка в цветах KDX",
       "Двойной щелчок переносит картинку в редактор"},
      {form.browser->pathLabel, "Версия 0.3 от 25 Июня 96", "Версия 0.3 от 25 Июня 96"},
      // Controls without a hint of their own show the window's.
      {form.browser->fileList, "", kOwnHint},
      {form.openButton, "", kOwnHint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    Enter(c.control);
    EXPECT_EQ(form.HintText(), c.status);
    EXPECT_EQ(c.control->toolTip(), c.tooltip);
  }

  // Leaving a control for the window itself shows the window's hint, now a conversion's status.
  form.Host().SetOwnHint("A.KDX : 4 x 4 пиксел");
  Enter(form.refreshButton);
  Leave(form.refreshButton);
  Leave(form.toolBar);
  EXPECT_EQ(form.HintText(), QStringLiteral("A.KDX : 4 x 4 пиксел"));

  // A highlighted menu item shows its status text, or nothing when it has none.
  form.cancelItem->showStatusText(&form);
  EXPECT_EQ(form.HintText(), QStringLiteral("Отменить текущее преобразование файла"));
  form.kdxSettingsItem->showStatusText(&form);
  EXPECT_EQ(form.HintText(), QStringLiteral("Настройка библиотек KDX"));
  form.aboutItem->showStatusText(&form);
  EXPECT_EQ(form.HintText(), QString());

  // Hints have a place of their own: a conversion's status stays while the pointer moves.
  form.Host().SetStatusText("converting");
  Enter(form.refreshButton);
  Enter(form.previewPicture);
  EXPECT_EQ(form.StatusText(), QStringLiteral("converting"));
}

TEST_F(FormTest, StatusLineIsElidedWithItsWholeTextInTooltipAndLog) {
  const QString long_text = QStringLiteral("очень длинная строка состояния ").repeated(20);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.ShowStatus(long_text);
  EXPECT_EQ(form.StatusText(), long_text);
  EXPECT_NE(form.statusLabel->text(), long_text);
  EXPECT_EQ(form.statusLabel->toolTip(), long_text);
  // The log keeps the last lines with their times.
  for (int i = 0; i < ui::TImageForm::kStatusLog + 5; ++i) form.ShowStatus(QString::number(i));
  ASSERT_EQ(form.StatusLog().size(), ui::TImageForm::kStatusLog);
  EXPECT_TRUE(form.StatusLog().back().endsWith(QStringLiteral("  54")));
  EXPECT_TRUE(form.StatusLog().front().endsWith(QStringLiteral("  5")));
}

TEST_F(FormTest, PauseButtonTurnsIntoContinue) {
  form.OnPauseClicked();
  EXPECT_EQ(form.pauseButton->toolTip(), QStringLiteral("Продолжить"));
  EXPECT_EQ(form.pauseButton->property("imageIndex").toInt(), ui::TImageForm::kImageContinue);
  EXPECT_TRUE(form.nextFrameItem->isEnabled());
  form.OnPauseClicked();
  EXPECT_EQ(form.pauseButton->toolTip(), QStringLiteral("Пауза"));
  EXPECT_EQ(form.pauseButton->property("imageIndex").toInt(), ui::TImageForm::kImagePause);
  EXPECT_FALSE(form.nextFrameItem->isEnabled());
  // The menu twin acts like the button.
  form.pauseItem->trigger();
  EXPECT_TRUE(form.Control().Paused);
}

TEST_F(FormTest, BlinkTimerAndNextFrameButton) {
  form.OnPauseClicked();  // paused, nothing running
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
  EXPECT_EQ(form.blinkTimer->interval(), 100);
  form.OnBlinkTimer();
  EXPECT_TRUE(form.Control().StepRequest);
  EXPECT_FALSE(form.FlashOn);
  EXPECT_FALSE(form.CaptionFlashed());
  // The release flashes the caption without touching FlashOn, and asks for one more frame.
  form.Control().StepRequest = false;
  form.OnNextFrameReleased();
  EXPECT_FALSE(form.NextHeld);
  EXPECT_TRUE(form.Control().StepRequest);
  EXPECT_EQ(form.blinkTimer->interval(), 1500);
  EXPECT_TRUE(form.CaptionFlashed());
  EXPECT_FALSE(form.FlashOn);

  // Held while flashed: the tick asks for a frame and still blinks.
  form.OnBlinkTimer();
  EXPECT_TRUE(form.FlashOn);
  form.OnNextFramePressed();
  form.Control().StepRequest = false;
  form.OnBlinkTimer();
  EXPECT_TRUE(form.Control().StepRequest);
  EXPECT_FALSE(form.FlashOn);

  // A real tick of the timer while paused.
  form.OnNextFrameReleased();
  const bool flash_before = form.FlashOn;
  EXPECT_TRUE(PumpUntil([&] { return form.FlashOn != flash_before; }, 3000));
}

TEST_F(FormTest, StretchMenuButtonAndPictureChangeTogether) {
  form.stretchItem->trigger();
  EXPECT_TRUE(form.stretchItem->isChecked());
  EXPECT_TRUE(form.stretchButton->isChecked());
  EXPECT_TRUE(form.previewPicture->Stretch());
  EXPECT_TRUE(form.PreviewStretch());
  QTest::mouseClick(form.stretchButton, Qt::LeftButton);
  EXPECT_FALSE(form.stretchItem->isChecked());
  EXPECT_FALSE(form.stretchButton->isChecked());
  EXPECT_FALSE(form.previewPicture->Stretch());
  form.OnToggleStretch();  // as the settings file runs it
  EXPECT_TRUE(form.stretchItem->isChecked());
  EXPECT_TRUE(form.stretchButton->isChecked());
}

TEST_F(FormTest, CommandsReachTheirHooks) {
  std::vector<int> tabs;
  form.hooks.showSettings = [&](int tab) { tabs.push_back(tab); };
  QTest::mouseClick(form.settingsButton, Qt::LeftButton);
  form.kdxSettingsItem->trigger();
  form.imgSettingsItem->trigger();
  form.colourSettingsItem->trigger();
  EXPECT_EQ(tabs, (std::vector<int>{-1, 0, 1, 3}));

  int loads = 0, saves = 0;
  form.hooks.loadDesktop = [&] { ++loads; };
  form.hooks.saveDesktop = [&] { ++saves; };
  form.restoreSettingsItem->trigger();
  form.saveSettingsItem->trigger();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(saves, 1);

  // The picture editor gets a copy of the preview and gives its picture back.
  std::vector<QImage> shown;
  form.hooks.showPicture = [&](const QImage& picture) { shown.push_back(picture); };
  QTest::mouseDClick(form.previewPicture, Qt::LeftButton);
  QTest::mouseClick(form.editPictureButton, Qt::LeftButton);
  form.editPictureItem->trigger();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].size(), QSize(64, 40));
  EXPECT_EQ(shown[0].pixel(5, 5), qRgb(0, 128, 0));

  // Taking back before any editor exists does nothing.
  form.hooks.takePicture = [] { return std::optional<QImage>(); };
  QTest::mouseClick(form.takeBackButton, Qt::LeftButton);
  EXPECT_FALSE(form.Control().PictureReturned);
  QImage edited(10, 7, QImage::Format_RGB32);
  edited.fill(qRgb(255, 0, 0));
  form.hooks.takePicture = [&] { return std::optional<QImage>(edited); };
  QTest::mouseClick(form.takeBackButton, Qt::LeftButton);
  EXPECT_TRUE(form.Control().PictureReturned);
  EXPECT_EQ(form.previewPicture->Picture().size(), QSize(10, 7));
  EXPECT_EQ(form.previewPicture->Picture().pixel(9, 6), qRgb(255, 0, 0));
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
}

TEST_F(FormTest, ErrorsStopAtTheEventBoundary) {
  struct Case {
    std::function<void()> raise;
    const char* text;
  };
  const Case cases[] = {
      {[] { throw ZorvanError("Файл не читается"); }, "Файл не читается."},
      {[] { throw ZorvanError("Invalid file name - x."); }, "Invalid file name - x."},
      {[] { throw std::bad_alloc(); }, "Недостаточно памяти."},
  };
  for (const Case& c : cases) {
    boxes.boxes.clear();
    form.hooks.showSettings = [&](int) { c.raise(); };
    QTest::mouseClick(form.settingsButton, Qt::LeftButton);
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
  WriteFileBytes(Path("cut.wmf"), {0xD7, 0xCD, 0xC6, 0x9A, 0, 0});
  WriteFileBytes(Path("broken.bmp"), {'B', 'M', 1, 2});
  form.browser->fileTypeList->setCurrentIndex(6);  // Image Files (*.bmp, *.ico, *.wmf)
  const qint64 icon_before = form.windowIcon().cacheKey();

  ClickEntry(form.browser->fileList, "icon.ico", /*twice=*/true);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(form.previewPicture->Picture().size(), QSize(6, 5));
  EXPECT_EQ(form.previewPicture->Picture().pixel(2, 2), qRgb(10, 200, 30));
  EXPECT_NE(form.windowIcon().cacheKey(), icon_before);

  ClickEntry(form.browser->fileList, "shot.bmp", /*twice=*/true);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(form.previewPicture->Picture().pixel(5, 4), qRgb(10, 200, 30));

  // A metafile is drawn at its own size; one that cannot be read is reported with its reason and
  // clears the preview, so that nothing of another file stays there.
  ClickEntry(form.browser->fileList, "draw.wmf", /*twice=*/true);
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(form.previewPicture->Picture().size(), QSize(3, 2));
  EXPECT_EQ(form.previewPicture->Picture().pixel(1, 1), qRgb(0, 0, 255));
  ClickEntry(form.browser->fileList, "cut.wmf", /*twice=*/true);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_TRUE(boxes.boxes[0].text.contains(QStringLiteral("cut.wmf: метафайл обрывается")))
      << boxes.boxes[0].text.toStdString();
  EXPECT_EQ(form.previewPicture->Picture().size(), QSize(64, 40));

  ClickEntry(form.browser->fileList, "broken.bmp", /*twice=*/true);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_TRUE(boxes.boxes[1].text.startsWith(QStringLiteral("Не удалось загрузить картинку")));
  EXPECT_FALSE(std::filesystem::exists(Path("icon.KDX")));
  EXPECT_FALSE(std::filesystem::exists(Path("broken.KDX")));
}

TEST_F(FormTest, TypedNamesAndPathsOpenTheirFiles) {
  WriteSolidFlic(Path("one.flc"), 2, 2, 2);
  WriteSolidFlic(Path("two.FLI"), 2, 2, 2);
  std::filesystem::create_directory(dir.path() / "sub");
  WriteSolidFlic(Path("sub/deep.flc"), 2, 2, 2);
  form.OnRefresh();
  const auto enter = [&](const QString& text) {
    form.browser->fileEdit->setText(text);
    QTest::keyClick(form.browser->fileEdit, Qt::Key_Return);
  };

  enter(QStringLiteral("TWO.fli"));  // a listed name, in other case: selected and converted
  EXPECT_EQ(form.browser->fileList->SelectedEntry(), QStringLiteral("two.FLI"));
  EXPECT_TRUE(form.StatusText().endsWith(QStringLiteral("сохранено кадров: 3")))
      << form.StatusText().toStdString();

  enter(QStringLiteral("*.FLC"));  // a mask, matched without regard to case
  EXPECT_EQ(form.browser->fileList->Mask(), QStringLiteral("*.FLC"));
  EXPECT_EQ(form.browser->fileList->count(), 1);
  EXPECT_EQ(form.browser->fileEdit->text(), QStringLiteral("*.FLC"));

  // A file the mask hides: the list shows every file, and the file is opened.
  std::filesystem::remove(Path("two.KDX"));
  enter(QStringLiteral("two.FLI"));
  EXPECT_EQ(form.browser->fileTypeList->currentData().toString(), QStringLiteral("*.*"));
  EXPECT_EQ(form.browser->fileList->SelectedEntry(), QStringLiteral("two.FLI"));
  EXPECT_EQ(LibraryFrameCount(Path("two.KDX")), 3);

  // A full path goes to its folder and converts the file there.
  enter(QString::fromStdString(Path("sub/deep.flc")));
  EXPECT_EQ(form.CurrentFolder(), Folder() + "/sub");
  EXPECT_EQ(form.browser->fileList->SelectedEntry(), QStringLiteral("deep.flc"));
  EXPECT_EQ(LibraryFrameCount(Path("sub/deep.KDX")), 3);

  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  enter(QStringLiteral("nothere.flc"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Файл nothere.flc не найден."));

  enter(QStringLiteral(".."));  // a folder: the folder list moves there
  EXPECT_EQ(form.CurrentFolder(), Folder());
  EXPECT_EQ(QDir::currentPath(), Folder());
  enter(QStringLiteral("sub/*.flc"));
  EXPECT_EQ(form.CurrentFolder(), Folder() + "/sub");
  EXPECT_EQ(form.browser->fileList->count(), 1);

  // "O&K" opens a name typed but not entered; Ctrl+L selects the box's text for typing.
  form.SetCurrentFolder(Folder());
  std::filesystem::remove(Path("one.KDX"));
  form.browser->fileEdit->setText(QStringLiteral("one.flc"));
  form.openButton->click();
  EXPECT_EQ(LibraryFrameCount(Path("one.KDX")), 3);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.browser->fileList->setFocus();
  QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(form.browser->fileEdit->hasFocus());
  EXPECT_EQ(form.browser->fileEdit->selectedText(), form.browser->fileEdit->text());
}

TEST_F(FormTest, OpenDialogOffersTheFileTypesAndOpensTheChoice) {
  WriteSolidFlic(Path("sub.flc"), 2, 2, 3);
  QString asked_folder, asked_filters;
  form.askOpenFile = [&](QWidget*, const QString&, const QString& folder, const QString& filters) {
    asked_folder = folder;
    asked_filters = filters;
    return QString::fromStdString(Path("sub.flc"));
  };
  form.openItem->trigger();
  EXPECT_EQ(asked_folder, Folder());
  EXPECT_TRUE(asked_filters.startsWith(
      QStringLiteral("Анимационные ролики (*.flc *.fli *.img *.gif *.webp);;All files (*.*)")))
      << asked_filters.toStdString();
  EXPECT_TRUE(asked_filters.contains(QStringLiteral("Библиотеки KDX (*.kdx)")));
  EXPECT_EQ(LibraryFrameCount(Path("sub.KDX")), 4);
  EXPECT_EQ(form.browser->fileList->SelectedEntry(), QStringLiteral("sub.flc"));

  // The file is remembered first among the recent files, which open again from the menu.
  ASSERT_EQ(form.RecentFiles(), QStringList{QString::fromStdString(Path("sub.flc"))});
  ASSERT_EQ(form.recentMenu->actions().size(), 1);
  std::filesystem::remove(Path("sub.KDX"));
  form.recentMenu->actions().front()->trigger();
  EXPECT_EQ(LibraryFrameCount(Path("sub.KDX")), 4);

  // A library chosen opens in the viewer; a cancelled dialog does nothing.
  QString shown;
  form.hooks.showLibrary = [&](const QString& path) { shown = path; };
  form.askOpenFile = [&](QWidget*, const QString&, const QString&, const QString&) {
    return QString::fromStdString(Path("sub.KDX"));
  };
  form.openItem->trigger();
  EXPECT_EQ(shown, QString::fromStdString(Path("sub.KDX")));
  form.askOpenFile = [](QWidget*, const QString&, const QString&, const QString&) {
    return QString();
  };
  form.openItem->trigger();
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(FormTest, RecentFilesKeepTheLastEightWithoutRepeats) {
  QStringList files;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "r" + std::to_string(i) + ".flc";
    WriteSolidFlic(Path(name), 2, 2, 2);
    files.prepend(QString::fromStdString(Path(name)));
  }
  form.OpenPaths(QStringList(files.rbegin(), files.rend()));
  form.OpenPaths({files.back()});  // opened again: first, not twice
  QStringList expected = files.mid(0, 7);
  expected.prepend(files.back());
  EXPECT_EQ(form.RecentFiles(), expected);
  EXPECT_EQ(form.recentMenu->actions().size(), 8);
}

TEST_F(FormTest, FirstDoubleClickConvertsThoughActivationRereadsTheFolder) {
  WriteSolidFlic(Path("first.flc"), 2, 2, 2);
  form.OnRefresh();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(form.browser->fileEdit->hasFocus());
  // The first click activates the window, which re-reads the folder between the two clicks.
  QListWidgetItem* item = form.browser->fileList->item(0);
  const QPoint at = form.browser->fileList->visualItemRect(item).center();
  QTest::mouseClick(form.browser->fileList->viewport(), Qt::LeftButton, {}, at);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  QTest::mouseDClick(form.browser->fileList->viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(LibraryFrameCount(Path("first.KDX")), 3);
}

TEST_F(FormTest, RefreshOnActivationFindsNewFilesAndKeepsTheChoice) {
  WriteSolidFlic(Path("a.flc"), 2, 2, 1);
  form.OnRefresh();
  ClickEntry(form.browser->fileList, "a.flc");
  WriteSolidFlic(Path("b.flc"), 2, 2, 1);
  emit qApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(form.browser->fileList->count(), 2);
  EXPECT_EQ(form.browser->fileList->SelectedEntry(), QStringLiteral("a.flc"));
  EXPECT_EQ(form.browser->fileEdit->text(), QStringLiteral("a.flc"));

  // With the mask in the edit nothing is selected afterwards, and the edit keeps the mask.
  form.browser->fileEdit->setText(QStringLiteral("*.flc;*.fli;*.img;*.gif;*.webp"));
  WriteSolidFlic(Path("c.flc"), 2, 2, 1);
  QTest::mouseClick(form.refreshButton, Qt::LeftButton);
  EXPECT_EQ(form.browser->fileList->count(), 3);
  EXPECT_EQ(form.browser->fileList->SelectedEntry(), QString());
  EXPECT_EQ(form.browser->fileEdit->text(), QStringLiteral("*.flc;*.fli;*.img;*.gif;*.webp"));
}

TEST_F(FormTest, FolderListEntersFoldersAndSetsTheCurrentFolder) {
  std::filesystem::create_directory(dir.path() / "Anims");
  WriteSolidFlic(Path("Anims/x.flc"), 2, 2, 1);
  form.OnRefresh();
  EXPECT_EQ(form.browser->pathLabel->text(),
            form.browser->pathLabel->fontMetrics().elidedText(Folder(), Qt::ElideMiddle,
                                                              form.browser->pathLabel->width()));
  QTreeWidgetItem* sub = nullptr;
  for (QTreeWidgetItemIterator it(form.browser->folderList); *it; ++it) {
    if ((*it)->text(0) == QStringLiteral("Anims")) sub = *it;
  }
  ASSERT_NE(sub, nullptr);
  emit form.browser->folderList->itemActivated(sub, 0);
  EXPECT_EQ(form.CurrentFolder(), Folder() + "/Anims");
  EXPECT_EQ(QDir::currentPath(), Folder() + "/Anims");
  EXPECT_EQ(form.browser->fileList->count(), 1);
  EXPECT_FALSE(form.SetCurrentFolder(Folder() + "/missing"));
  EXPECT_EQ(form.CurrentFolder(), Folder() + "/Anims");
}

TEST_F(FormTest, AboutBoxShowsItsTextsAndCloses) {
  QStringList labels;
  QString title;
  QSize size;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    size = box->size();
    for (QLabel* label : box->findChildren<QLabel*>()) labels << label->text();
    QTest::mouseClick(static_cast<ui::TAboutBox*>(box)->okButton, Qt::LeftButton);
  });
  form.aboutItem->trigger();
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
  form.helpItem->trigger();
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
  form.askSavePalette = [&](QWidget*, const QString&, const QString& filters, QString* filter) {
    offered = filters.split(QStringLiteral(";;"));
    *filter = type;
    return path;
  };
  path = QString::fromStdString(Path("kdx.png"));
  type = QStringLiteral("Образец PNG 8 x 8 (*.png)");
  form.savePaletteItem->trigger();
  for (const char* ext : {"*.gpl", "*.pal", "*.act", "*.hex", "*.png"})
    EXPECT_TRUE(offered.join(' ').contains(QLatin1String(ext))) << ext;
  const QImage swatch(path);
  EXPECT_EQ(swatch.size(), QSize(8, 8));
  EXPECT_EQ(swatch.pixel(7, 7), qRgb(255, 255, 255));

  path = QString::fromStdString(Path("kdx.gpl"));
  type = offered.first();
  form.savePaletteItem->trigger();
  EXPECT_TRUE(QFile(path).size() > 0);

  path = QString::fromStdString(Path("kdx.txt"));
  form.savePaletteItem->trigger();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace zorvan::testing
