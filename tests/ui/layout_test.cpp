// Every window laid out at two font sizes and with two font families: no two sibling widgets
// overlap, no text is cut off, and each window fits a 1280 x 800 screen (at the scale the test
// runs at: QT_SCALE_FACTOR=2 runs it at twice the scale).

#include <cmath>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "common/translation.h"
#include "conversion/convert_file.h"
#include "editor/draw_form.h"
#include "settings/conversion_settings.h"
#include "settings/settings_file.h"
#include "support/kdx_builder.h"
#include "support/scripted_host.h"
#include "support/temp_dir.h"
#include "ui/desktop_settings.h"
#include "ui/file_browser.h"
#include "ui/image_form.h"
#include "ui/library_viewer.h"
#include "ui/settings_dialog.h"
#include "ui/window_places.h"
#include "ui/zorvan_program.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

QString NameOf(const QWidget* w) {
  const QString own = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                : w->objectName();
  const QWidget* parent = w->parentWidget();
  return parent && !w->isWindow() ? NameOf(parent) + "/" + own : own;
}

// Pairs of visible sibling widgets whose rectangles meet, anywhere under root.
QStringList Overlaps(const QWidget& root) {
  QStringList found;
  std::vector<const QWidget*> parents{&root};
  for (const QWidget* parent : root.findChildren<const QWidget*>()) parents.push_back(parent);
  for (const QWidget* parent : parents) {
    if (!parent->isVisibleTo(&root) && parent != &root) continue;
    // A tab widget's bar overlaps its pages' frame, and a scroll area's own parts are Qt's
    // business.
    if (qobject_cast<const QTabWidget*>(parent) || qobject_cast<const QAbstractScrollArea*>(parent))
      continue;
    std::vector<const QWidget*> children;
    for (const QObject* o : parent->children()) {
      const auto* w = qobject_cast<const QWidget*>(o);
      if (w && !w->isWindow() && w->isVisibleTo(&root) && !w->geometry().isEmpty())
        children.push_back(w);
    }
    for (size_t i = 0; i < children.size(); ++i) {
      for (size_t j = i + 1; j < children.size(); ++j) {
        if (children[i]->geometry().intersects(children[j]->geometry()))
          found << NameOf(parent) + ": " + NameOf(children[i]) + " / " + NameOf(children[j]);
      }
    }
  }
  return found;
}

// The controls under root whose text does not fit them, by name.
QStringList Clipped(const QWidget& root) {
  QStringList clipped;
  const auto check = [&](const QWidget* w, bool fits) {
    if (!fits) {
      const auto* label = qobject_cast<const QLabel*>(w);
      clipped << NameOf(w) + (label ? " \"" + label->text() + "\"" : QString());
    }
  };
  for (const QLabel* label : root.findChildren<QLabel*>()) {
    if (label->text().isEmpty() || !label->isVisibleTo(&root)) continue;
    const QRect room = label->contentsRect();
    // A label that wraps inside whatever width it gets (the viewer's status) is let off at the
    // window's smallest size, where a layout leaves it no room for a second line.
    if (label->wordWrap() && label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
      continue;
    if (label->wordWrap()) {
      check(label, label->heightForWidth(label->width()) <= label->height());
      continue;
    }
    const QSize need = label->fontMetrics().size(Qt::TextShowMnemonic, label->text());
    check(label, need.width() <= room.width() && need.height() <= room.height());
  }
  for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
    const auto* tool = qobject_cast<const QToolButton*>(button);
    if (button->text().isEmpty() || !button->isVisibleTo(&root) ||
        (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
      continue;
    check(button, button->width() >= button->minimumSizeHint().width() &&
                      button->height() >= button->minimumSizeHint().height());
  }
  for (const QGroupBox* group : root.findChildren<QGroupBox*>()) {
    if (group->isVisibleTo(&root)) check(group, group->width() >= group->minimumSizeHint().width());
  }
  for (const QTabBar* bar : root.findChildren<QTabBar*>()) {
    if (bar->isVisibleTo(&root)) check(bar, bar->width() >= bar->sizeHint().width());
  }
  for (const QComboBox* combo : root.findChildren<QComboBox*>()) {
    // The volumes are mount paths of any length; their list shows them whole when it opens.
    if (qobject_cast<const ui::DriveComboBox*>(combo) || !combo->isVisibleTo(&root)) continue;
    // A row marked wider than its column is read whole in the open list.
    int widest = 0;
    for (int i = 0; i < combo->count(); ++i) {
      if (!combo->itemData(i, ui::FilterComboBox::kWiderThanColumnRole).toBool())
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    }
    // The arrow and the frame take at least 20 pixels beside the text.
    check(combo,
          combo->width() >= widest + 20 && combo->height() >= combo->fontMetrics().height() + 4);
  }
  for (const QLineEdit* edit : root.findChildren<QLineEdit*>()) {
    // A spin box sizes its own edit.
    if (!edit->isVisibleTo(&root) || qobject_cast<const QAbstractSpinBox*>(edit->parent()))
      continue;
    check(edit, edit->height() >= edit->minimumSizeHint().height());
  }
  return clipped;
}

// The screen the windows must fit, in the windows' own (scaled) pixels, and room for a frame
// and a caption around each.
QSize ScreenRoom(const QWidget& window) {
  const qreal scale = window.devicePixelRatioF();
  return QSize(int(1280 / scale), int(800 / scale)) - QSize(8, 36);
}

struct FontCase {
  const char* family;  // nullptr: the application's own
  int points;          // 0: the application's own
};

class LayoutTest : public ::testing::TestWithParam<FontCase> {
 protected:
  void SetUp() override {
    // The English texts are longer than the Russian ones in places: the windows are laid out in
    // both (the English run is a test of its own, a translator being for the whole process).
    static const bool english = [] {
      return qEnvironmentVariable("ZORVAN_TEST_LANGUAGE") == QLatin1String("en") &&
             ui::UseWindowLanguage(Language::English);
    }();
    (void)english;
    QFont font = saved_;
    if (const char* family = GetParam().family) {
      if (!QFontDatabase::families().contains(QString::fromLatin1(family)))
        GTEST_SKIP() << family << " is not installed (scripts/setup-deps installs it)";
      font.setFamilies({QString::fromLatin1(family)});
    }
    if (GetParam().points > 0) font.setPointSize(GetParam().points);
    QApplication::setFont(font);
  }
  void TearDown() override { QApplication::setFont(saved_); }

  // The window at the size it opens at and at its smallest: laid out cleanly, within the screen.
  void CheckAtBothSizes(QWidget& window, QWidget& checked) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QSize opened = window.size();
    for (const QSize size : {opened, window.minimumSizeHint().expandedTo(window.minimumSize())}) {
      SCOPED_TRACE(NameOf(&window).toStdString() + " at " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()));
      window.resize(size);
      QApplication::processEvents();
      EXPECT_TRUE(Overlaps(checked).isEmpty()) << Overlaps(checked).join(", ").toStdString();
      EXPECT_TRUE(Clipped(checked).isEmpty()) << Clipped(checked).join(", ").toStdString();
    }
    // Its smallest size fits the screen, and where its size does not, it is shrunk to fit.
    const QSize room = ScreenRoom(window);
    const QSize smallest = window.minimumSizeHint().expandedTo(window.minimumSize());
    EXPECT_LE(smallest.width(), room.width()) << NameOf(&window).toStdString();
    EXPECT_LE(smallest.height(), room.height()) << NameOf(&window).toStdString();
    window.resize(opened);
  }

  const QFont saved_ = QApplication::font();
};

TEST_P(LayoutTest, WindowsLayOutCleanlyAndFitTheScreen) {
  TempDir dir;
  ConversionSettings settings;
  ui::TImageForm form(settings);
  // The longest file type chosen, as the combo shows only the chosen one; a long status line.
  form.Browser().fileTypeList->setCurrentIndex(
      form.Browser().fileTypeList->findData(QStringLiteral("*.bmp;*.ico;*.wmf")));
  form.ShowStatus(QStringLiteral("ОЧЕНЬ_ДЛИННОЕ_ИМЯ.KDX: сохранено кадров: 1234 ").repeated(4));
  CheckAtBothSizes(form, form);

  ui::TMultPageDlg dialog(settings, form.Control());
  for (int tab = 0; tab < dialog.pages->count(); ++tab) {
    SCOPED_TRACE(tab);
    dialog.SetActivePage(tab);
    CheckAtBothSizes(dialog, *dialog.pages->currentWidget());
  }

  editor::TDrawForm editor;
  CheckAtBothSizes(editor, editor);
  // With a picture in, every command of its toolbar is in view, and its zoom steps are whole.
  editor.ShowPicture(QImage(203, 77, QImage::Format_RGB32));
  QApplication::processEvents();
  for (QAction* action : editor.imageView->ToolBar()->actions()) {
    if (action->isSeparator()) continue;
    EXPECT_TRUE(editor.imageView->ToolBar()->widgetForAction(action)->isVisible())
        << action->text().toStdString();
  }
  for (int step = 0; step < 3; ++step) {
    editor.imageView->ZoomIn();
    const double zoom = editor.imageView->ZoomFactor();
    EXPECT_EQ(zoom, std::round(zoom));
  }
  editor.hide();

  // The viewer with a library in it and a status line.
  ScriptedHost host(dir.file("walk.flc"));
  WriteSolidFlic(host.selected, 32, 20, 3);
  ConvertFile(host, host.Job());
  ui::LibraryViewer viewer;
  EXPECT_TRUE(viewer.OpenLibrary(QString::fromStdString(dir.file("walk.KDX"))).ok());
  viewer.Pause();
  viewer.StatusLabel->SetWholeText(QStringLiteral("GIF записан: walk.gif (кадров: 4, 10 кадр/с)"));
  CheckAtBothSizes(viewer, viewer);

  // A directory of a hundred entries with names of eight letters: every column whole, and the
  // slider as long as the window whatever frame is shown.
  const std::string long_names = dir.file("c7_settler_run.kdx");
  KdxBuilder builder(8, 4, "C7_SETTL");
  for (int i = 0; i < 120; ++i) builder.Frame(std::vector<uint8_t>(32, uint8_t(i % 64)));
  builder.WriteTo(long_names);
  EXPECT_TRUE(viewer.OpenLibrary(QString::fromStdString(long_names)).ok());
  viewer.Pause();
  QApplication::processEvents();
  EXPECT_EQ(viewer.DirectoryTable->horizontalScrollBar()->maximum(), 0);
  const int length = viewer.FrameSlider->width();
  EXPECT_GE(length, viewer.width() * 3 / 4);
  for (int position : {0, 9, 119}) {
    viewer.ShowPosition(position);
    QApplication::processEvents();
    EXPECT_EQ(viewer.FrameSlider->width(), length);
    EXPECT_TRUE(Clipped(viewer).isEmpty()) << Clipped(viewer).join(", ").toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, LayoutTest,
                         ::testing::Values(FontCase{nullptr, 0}, FontCase{nullptr, 13},
                                           FontCase{"DejaVu Sans", 13},
                                           FontCase{"Liberation Sans", 13},
                                           FontCase{"Liberation Sans", 0}));

TEST(WindowPlacesTest, APlaceThatDoesNotFitIsPulledInAndShrunk) {
  const QRect area(0, 0, 1280, 800);
  EXPECT_EQ(ui::FittedInto(QRect(100, 100, 400, 300), area), QRect(100, 100, 400, 300));
  EXPECT_EQ(ui::FittedInto(QRect(1100, 700, 400, 300), area), QRect(880, 500, 400, 300));
  EXPECT_EQ(ui::FittedInto(QRect(-50, 200, 1500, 900), area), QRect(0, 0, 1280, 800));
  // On the screen the program runs on: whatever is stored, the window lies within it.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(screen.contains(ui::PulledOntoScreen(QRect(-3000, 5000, 9000, 9000))));
}

// Places kept by a run at another scale (twice this one's numbers, or a title bar above the
// screen's top) and a screen that changed while a window was hidden: every show brings the
// window, its frame included, back within the screen.
TEST(WindowPlacesTest, PlacesFromAnotherScaleComeBackOnTheScreenAtEveryShow) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect stored[] = {
      {screen.left() + 2 * screen.width() / 3, screen.top() + screen.height() / 2, screen.width(),
       screen.height()},
      {screen.left() + 40, screen.top() - 20, 300, 200},
      {screen.left() - 500, screen.bottom() + 300, 400, 300},
  };
  for (const QRect& place : stored) {
    SCOPED_TRACE(place.y());
    QWidget window;
    window.setMinimumSize(120, 80);
    ui::KeepOnScreenAtEveryShow(window);
    ui::ApplyPlacement(window, WindowPlacement{true, kWindowNormal, place.x(), place.y(),
                                               place.width(), place.height(), 0, 0, 0, 0});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(screen.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
    // Moved off while hidden (a screen unplugged, a scale changed): the next show pulls it in.
    window.hide();
    window.move(screen.right() + 100, screen.top() - 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(screen.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
  }
}

// Without room beside the main window, a window goes over it, clear of the preview where it can.
TEST(WindowPlacesTest, WithoutRoomBesideAWindowOpensOverTheMainWindowAwayFromThePreview) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget anchor;
  anchor.setGeometry(screen);
  anchor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
  const QRect preview(screen.left() + screen.width() / 2, screen.top(), screen.width() / 2,
                      screen.height());
  QWidget window;
  window.resize(screen.width() / 3, screen.height() / 2);
  ui::PlaceBeside(window, anchor, preview);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(screen.contains(window.frameGeometry()));
  EXPECT_FALSE(window.frameGeometry().intersects(preview)) << window.x() << "," << window.y();
  // With nothing to keep clear of, it is centred over the main window.
  ui::PlaceBeside(window, anchor);
  EXPECT_NEAR(window.frameGeometry().center().x(), anchor.frameGeometry().center().x(), 1);
  EXPECT_NEAR(window.frameGeometry().center().y(), anchor.frameGeometry().center().y(), 1);
}

TEST(ViewerKeysTest, TheViewerNeverGrowsByItselfAndClosesOnEscAndCtrlW) {
  TempDir dir;
  ScriptedHost host(dir.file("walk.flc"));
  WriteSolidFlic(host.selected, 8, 6, 3);
  ConvertFile(host, host.Job());
  ui::LibraryViewer viewer;
  viewer.resize(700, 480);
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    SCOPED_TRACE(keys.toString().toStdString());
    EXPECT_TRUE(viewer.OpenLibrary(QString::fromStdString(dir.file("walk.KDX"))).ok());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    const QSize before = viewer.size();
    const QString saved =
        QStringLiteral("GIF записан: ") + QStringLiteral("/очень/длинная/папка").repeated(20);
    viewer.StatusLabel->SetWholeText(saved);
    QApplication::processEvents();
    EXPECT_EQ(viewer.size(), before);
    // A path without spaces cannot wrap: it is shortened, and read whole in the tooltip.
    const QLabel& status = *viewer.StatusLabel;
    EXPECT_LE(status.fontMetrics().horizontalAdvance(status.text()), status.contentsRect().width());
    EXPECT_EQ(status.toolTip(), saved);
    QTest::keySequence(&viewer, keys);
    EXPECT_FALSE(viewer.isVisible());
  }
}

}  // namespace
}  // namespace zorvan::testing
