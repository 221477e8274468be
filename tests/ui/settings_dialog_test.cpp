/*
 * Drives the settings dialog through its widgets and checks that each edit reaches the shared
 * settings record, and that SettingsRead carries changes the other way. DialogTest does this with
 * a record and control of its own. The placement tests use plain widgets to check how window
 * rectangles are stored, restored and kept on the screen. DesktopTest joins the main window, the
 * dialog, the library viewer and a settings file in a temporary folder through the form's hooks,
 * and follows values through saving, changing and loading.
 */
#include "ui/settings_dialog.h"
#include "conversion/settings_for_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "kdx/kdx_saver.h"
#include "support/kdx_builder.h"
#include "support/temp_dir.h"
#include "ui/desktop_settings.h"
#include "ui/file_browser.h"
#include "ui/hints.h"
#include "ui/library_viewer.h"
#include "ui/window_places.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

using ui::TMultPageDlg;

// The dialog works on the settings and control declared before it. Members are destroyed in
// reverse order, so the dialog goes first and the record outlives it; keep that order when adding
// members.
class DialogTest : public ::testing::Test {
 protected:
  // 11 is only a value that can be recognised: tests clear PaletteChanged and expect 11 there once
  // the dialog has announced a change of the offsets.
  DialogTest() { control.LastPaletteChange = 11; }
  ~DialogTest() override { dialog.hide(); }

  // Types into a field as a user would, replacing what it shows.
  static void Type(QSpinBox* spin, const QString& text) {
    // The old text is deleted first, then the keys arrive one by one, so the field checks every
    // text on the way: "300" passes through "3" and "30".
    spin->setFocus();
    spin->selectAll();
    QTest::keyClick(spin, Qt::Key_Delete);
    QTest::keyClicks(spin, text);
  }

  // The button group's ids are the frame size modes 0 to 3, the same numbers FrameSizeMode()
  // gives. The cast is unchecked, so the group must hold radio buttons only.
  QRadioButton* Item(int i) { return static_cast<QRadioButton*>(dialog.frameSizeItems->button(i)); }
  // n counts from 1 while the array counts from 0: Spin(4) is pairEdits[3]. Pairs 1 to 3 are the
  // brightness limits, 4 to 6 the red, green and blue offsets. Bar(n) is the scroll bar of the
  // same pair.
  QSpinBox* Spin(int n) { return dialog.pairEdits[static_cast<size_t>(n - 1)]; }
  QScrollBar* Bar(int n) { return dialog.pairBars[static_cast<size_t>(n - 1)]; }

  ConversionSettings settings;
  ConversionControl control;
  TMultPageDlg dialog{settings, control};
};

TEST_F(DialogTest, StartsHiddenOnTheFlcTabWithTheDefaults) {
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(dialog.isModal());
  EXPECT_EQ(dialog.objectName(), "MultPageDlg");
  EXPECT_EQ(dialog.windowTitle(), "Настройка Zorvan");
  // The original size, larger where the font or the options past the original ones need it:
  // every page shows all its options without scrolling.
  EXPECT_GE(dialog.width(), 418);
  EXPECT_GE(dialog.height(), 357);
  dialog.show();
  for (int page = 0; page < dialog.pages->count(); ++page) {
    SCOPED_TRACE(page);
    dialog.SetActivePage(page);
    // The layout of a page just brought forward settles in the event loop; before that the scroll
    // bar ranges could be out of date. A maximum of 0 means there is nothing to scroll.
    QApplication::processEvents();
    const auto* area = static_cast<const QScrollArea*>(dialog.pages->widget(page));
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
  }
  dialog.hide();
  dialog.SetActivePage(TMultPageDlg::kPageFlc);
  // Its layout keeps it from going smaller than its content; the layout test checks the content.
  EXPECT_GE(dialog.height(), dialog.minimumSizeHint().height());
  EXPECT_TRUE(dialog.font().bold());
  ASSERT_EQ(dialog.pages->count(), 5);
  const char* const tabs[] = {"&KDX", "&IMG", "&FLC", "&Цвет", "&Общие"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(dialog.pages->tabText(i), tabs[i]);
  EXPECT_EQ(dialog.ActivePage(), TMultPageDlg::kPageFlc);

  // No OK or Apply: the only buttons are the close button and the value buttons.
  EXPECT_TRUE(dialog.findChildren<QDialogButtonBox*>().isEmpty());
  // findChildren searches every page, so a button added anywhere changes this list. Sorting makes
  // the result independent of the order in which the buttons were created.
  QStringList captions;
  for (QPushButton* b : dialog.findChildren<QPushButton*>()) captions << b->text();
  captions.sort();
  EXPECT_EQ(captions, (QStringList{"&0", "&70%", "&85%", "&X", "&Закрыть", "+&+1", "-&-1", "..."}));

  EXPECT_TRUE(Item(2)->isChecked());
  EXPECT_EQ(Item(1)->text(), "1&28xИсходная высота ");
  EXPECT_EQ(dialog.saveBmpCheck->text(), "Cохранять в файлах &BMP");
  EXPECT_EQ(dialog.showFrameBoxCheck->text(), "&Показывать ограничивающую рамку  ");
  EXPECT_EQ(dialog.customWidthEdit->value(), 64);
  EXPECT_EQ(dialog.customHeightEdit->value(), 40);
  EXPECT_EQ(dialog.startXEdit->maximum(), 2147483647);
  EXPECT_EQ(dialog.bmpPeriodEdit->maximum(), 9999);
  EXPECT_TRUE(dialog.writeFramesCheck->isChecked());
  EXPECT_FALSE(dialog.duplicateFramesCheck->isChecked());
  EXPECT_TRUE(dialog.useColourOffsetsCheck->isChecked());
  EXPECT_TRUE(dialog.previewInWindowCheck->isChecked());
  EXPECT_FALSE(dialog.acceptUnfinishedCheck->isChecked());
  EXPECT_FALSE(dialog.readAsPlayedCheck->isChecked());
  EXPECT_EQ(dialog.readAsPlayedCheck->text(), "Читать флики, как их показывают проигрыватели");
  for (int n = 4; n <= 6; ++n) {
    EXPECT_EQ(Spin(n)->value(), 1);
    EXPECT_EQ(Bar(n)->value(), 1);
    EXPECT_EQ(Bar(n)->minimum(), -255);
  }
  // The brightness limits: shown at 99, disabled.
  EXPECT_EQ(dialog.BrightnessLimits(), (std::array<int, 3>{99, 99, 99}));
  // The fields and bars of the limits are disabled, and so are their buttons, while the offset
  // buttons below stay usable.
  for (int n = 1; n <= 3; ++n) {
    EXPECT_FALSE(Spin(n)->isEnabled());
    EXPECT_FALSE(Bar(n)->isEnabled());
    EXPECT_EQ(Bar(n)->value(), 99);
  }
  EXPECT_FALSE(dialog.limitResetButton->isEnabled());
  EXPECT_FALSE(dialog.limit70Button->isEnabled());
  EXPECT_TRUE(dialog.offsetsUpButton->isEnabled());

  // Hints: the tooltip before "|", the status text after it.
  EXPECT_EQ(dialog.frameSizeGroup->toolTip(), "Значения проверяются только при создании KDX");
  // A hint can lack the part before "|": the tooltip is then empty, but the status text is still
  // there.
  EXPECT_EQ(dialog.customWidthEdit->toolTip(), "");
  EXPECT_EQ(ui::SplitHint(ui::HintOf(dialog.customWidthEdit)).status, "Ширина кадра KDX");
  EXPECT_EQ(dialog.bmpPeriodLabel->toolTip(), "1=~50Hz 2=~25Hz  3=~12,25Hz");
  EXPECT_EQ(ui::SplitHint(ui::HintOf(dialog.duplicateFramesCheck)).status,
            "Установить если небходимо иметь отельную копию любого кадра");
  EXPECT_EQ(ui::SplitHint(ui::HintOf(dialog.acceptUnfinishedCheck)).status,
            "Преобразовывать и флики без признака завершения (флаги 0)");
}

// The colour key sits on the colour tab, held within its ranges, and writes the record.
TEST_F(DialogTest, TheColourKeyIsEditedOnTheColourTab) {
  QWidget* colours = dialog.pages->widget(TMultPageDlg::kPageColour);
  // isAncestorOf accepts any depth, so the fields may sit in group boxes or layouts inside the
  // page.
  EXPECT_TRUE(colours->isAncestorOf(dialog.transparentColourEdit));
  EXPECT_TRUE(colours->isAncestorOf(dialog.alphaThresholdEdit));
  EXPECT_EQ(dialog.transparentColourEdit->value(), 0);
  EXPECT_EQ(dialog.alphaThresholdEdit->value(), 128);
  Type(dialog.transparentColourEdit, "99");
  Type(dialog.alphaThresholdEdit, "0");
  // 99 is beyond the highest colour number and ends as 63. The threshold starts at 1, so the 0
  // typed above is not a value it can take.
  EXPECT_EQ(dialog.transparentColourEdit->value(), 63);
  EXPECT_EQ(dialog.alphaThresholdEdit->minimum(), 1);
  dialog.transparentColourEdit->setValue(51);
  dialog.alphaThresholdEdit->setValue(255);
  EXPECT_EQ(settings.TransparentColour(), 51);
  // The swatch has to follow the number: colour 51 is shown as full red and blue without green.
  EXPECT_TRUE(dialog.transparentColourSwatch->styleSheet().contains("rgb(255, 0, 255)"));
  EXPECT_EQ(settings.AlphaThreshold(), 255);
}

// What an Aseprite file makes is chosen on the common tab, writes the record and follows a
// settings file read.
TEST_F(DialogTest, AsepriteTagsAreChosenOnTheCommonTab) {
  QWidget* common = dialog.pages->widget(TMultPageDlg::kPageCommon);
  EXPECT_TRUE(common->isAncestorOf(dialog.asepriteTagsCombo));
  EXPECT_EQ(dialog.asepriteTagsLabel->text(), QStringLiteral("&Метки Aseprite:"));
  ASSERT_EQ(dialog.asepriteTagsCombo->count(), 2);
  EXPECT_EQ(dialog.asepriteTagsCombo->currentText(), QStringLiteral("все кадры"));
  dialog.asepriteTagsCombo->setCurrentIndex(1);
  EXPECT_TRUE(settings.SplitTags());
  // This changes the record without the dialog's knowledge; SettingsRead then has to bring the
  // list back to its first entry.
  settings.SetSplitTags(false);
  dialog.SettingsRead(TMultPageDlg::kPageCommon);
  EXPECT_EQ(dialog.asepriteTagsCombo->currentIndex(), 0);
}

TEST_F(DialogTest, OnlyTheCustomItemEnablesTheCustomSize) {
  dialog.ShowOnTab(TMultPageDlg::kPageKdx);
  // setValue works on a disabled field too, so 40x24 can be entered before item 3 is chosen.
  dialog.customWidthEdit->setValue(40);
  dialog.customHeightEdit->setValue(24);
  // A size of 0 means that side is taken from the source: item 1 fixes the width at 128 and leaves
  // the height open, item 2 leaves both open. Item 3 comes first and last to show that 40x24
  // survives the fixed sizes between.
  const struct {
    int item;
    int width, height;
  } cases[] = {{3, 40, 24}, {0, 128, 64}, {1, 128, 0}, {2, 0, 0}, {3, 40, 24}};
  for (const auto& c : cases) {
    Item(c.item)->click();
    const bool custom = c.item == 3;
    EXPECT_EQ(settings.FrameSizeMode(), c.item);
    for (QWidget* w : {static_cast<QWidget*>(dialog.customWidthLabel),
                       static_cast<QWidget*>(dialog.customHeightLabel),
                       static_cast<QWidget*>(dialog.customWidthEdit),
                       static_cast<QWidget*>(dialog.customHeightEdit)})
      EXPECT_EQ(w->isEnabled(), custom) << c.item;
    EXPECT_EQ(settings.KdxFrameWidth(), c.width) << c.item;
    EXPECT_EQ(settings.KdxFrameHeight(), c.height) << c.item;
  }
  // Disabled fields keep their values.
  Item(0)->click();
  EXPECT_EQ(dialog.customWidthEdit->value(), 40);
  // CustomHeight() is the stored entry, not the height in use: with item 0 chosen,
  // KdxFrameHeight() is 64 while this stays 24.
  EXPECT_EQ(settings.CustomHeight(), 24);
}

TEST_F(DialogTest, OffsetButtonsStopAtTheLimits) {
  // One offset at the limit, one at zero and one below it: a step up must make 255, 0 and -3 into
  // 255, 1 and -2. Each offset stops by itself, so one at its limit does not hold back the others.
  Spin(4)->setValue(255);
  Spin(5)->setValue(0);
  Spin(6)->setValue(-3);
  dialog.offsetsUpButton->click();
  EXPECT_EQ(settings.OffsetRed(), 255);
  EXPECT_EQ(settings.OffsetGreen(), 1);
  EXPECT_EQ(settings.OffsetBlue(), -2);
  EXPECT_EQ(Bar(6)->value(), -2);

  // The same at the lower end: a step down from -255 stays at -255 in the record and on the bar.
  for (int n = 4; n <= 6; ++n) Spin(n)->setValue(-255);
  dialog.offsetsDownButton->click();
  EXPECT_EQ(settings.OffsetRed(), -255);
  EXPECT_EQ(Bar(5)->value(), -255);

  Spin(5)->setValue(9);
  dialog.offsetsResetButton->click();
  EXPECT_EQ(settings.OffsetRed(), 0);
  EXPECT_EQ(settings.OffsetGreen(), 0);
  EXPECT_EQ(Bar(4)->value(), 0);
}

TEST_F(DialogTest, SpinFieldAndScrollBarFollowEachOther) {
  dialog.ShowOnTab(TMultPageDlg::kPageColour);
  // setFocus takes effect only in an active window, and the last step of this test depends on a
  // field losing the focus, so the dialog has to be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

  // Cleared so that the 11 below can only come from moving this bar.
  control.PaletteChanged = 0;
  Bar(4)->setValue(-40);
  EXPECT_EQ(Spin(4)->text(), "-40");
  EXPECT_EQ(settings.OffsetRed(), -40);
  // A paused FLIC conversion works its frame out again.
  EXPECT_EQ(control.PaletteChanged, 11);

  // A number beyond the limit turns into the limit at once, on both sides.
  Type(Spin(4), "300");
  EXPECT_EQ(Spin(4)->text(), "255");
  EXPECT_EQ(Bar(4)->value(), 255);
  EXPECT_EQ(settings.OffsetRed(), 255);

  // A lone minus counts as the minimum until a digit follows.
  Type(Spin(5), "-");
  EXPECT_EQ(Spin(5)->text(), "-");
  EXPECT_EQ(Bar(5)->value(), -255);
  EXPECT_EQ(settings.OffsetGreen(), -255);
  // Type() would delete the minus first, so the digit is sent straight to the field and makes
  // "-4".
  QTest::keyClicks(Spin(5), "4");
  EXPECT_EQ(Bar(5)->value(), -4);
  EXPECT_EQ(settings.OffsetGreen(), -4);

  // Text is no number: letters are refused.
  QTest::keyClicks(Spin(5), "x");
  EXPECT_EQ(Spin(5)->text(), "-4");

  // A field without a bar shows the limit once it loses the focus, and is read as the limit
  // before that.
  dialog.ShowOnTab(TMultPageDlg::kPageImg);
  // The period field is disabled until saving BMP files is switched on, and a disabled field takes
  // no keys.
  dialog.saveBmpCheck->click();
  Type(dialog.bmpPeriodEdit, "123456");
  EXPECT_EQ(settings.BmpPeriod(), 9999);
  dialog.imgWidthEdit->setFocus();
  EXPECT_EQ(dialog.bmpPeriodEdit->text(), "9999");
}

TEST_F(DialogTest, StartPositionMovesOnlyTheRunningWriter) {
  dialog.startXEdit->setValue(5);
  // Without a writer there is no link, and an edit goes to the record alone.
  EXPECT_FALSE(settings.CurrentStartPositionLink().IsSet());
  EXPECT_EQ(settings.StartX(), 5);
  {
    // The writer lives only in this block. While it does, edits of the start position reach it
    // through the link. The link must be cleared when the block ends, or the later edit to 2 would
    // go to a destroyed writer.
    SettingsForWriter writer_settings{settings};
    TKDXSaver writer(writer_settings, {}, 3, 32, 16);
    EXPECT_EQ(writer.StartX(), 5);
    // Frame 1 is cut at the old place; the edit moves the window for the next frame.
    dialog.startXEdit->setValue(9);
    dialog.startYEdit->setValue(3);
    EXPECT_EQ(writer.StartX(), 9);
    EXPECT_EQ(writer.StartY(), 3);
  }
  EXPECT_FALSE(settings.CurrentStartPositionLink().IsSet());
  dialog.startXEdit->setValue(2);
  EXPECT_EQ(settings.StartX(), 2);
}

TEST_F(DialogTest, BmpPeriodIsEditableOnlyWhileSavingBmpFiles) {
  EXPECT_FALSE(dialog.bmpPeriodEdit->isEnabled());
  dialog.ShowOnTab(TMultPageDlg::kPageImg);
  dialog.saveBmpCheck->click();
  EXPECT_TRUE(settings.SaveBmp());
  EXPECT_TRUE(dialog.bmpPeriodEdit->isEnabled());
  dialog.bmpPeriodEdit->setValue(3);
  dialog.saveBmpCheck->click();
  EXPECT_FALSE(settings.SaveBmp());
  EXPECT_FALSE(dialog.bmpPeriodEdit->isEnabled());
  // Switching the saving off only disables the field: the 3 stays in it and in the record for the
  // next time.
  EXPECT_EQ(dialog.bmpPeriodEdit->value(), 3);
  EXPECT_EQ(settings.BmpPeriod(), 3);
}

TEST_F(DialogTest, PlacementMenuKeepsExactlyOneItemChecked) {
  const QList<QAction*> top = dialog.popupMenu->actions();
  ASSERT_EQ(top.size(), 1);
  EXPECT_EQ(top[0]->text(), "&Размещение Окна");
  // The lists are compared in order, so the standard placement must stay the first entry of the
  // submenu.
  EXPECT_EQ(top[0]->menu()->actions(),
            (QList<QAction*>{dialog.standardPlacementItem, dialog.stayOnTopItem}));
  EXPECT_EQ(dialog.standardPlacementItem->text(), "&Стандартное");
  EXPECT_EQ(dialog.stayOnTopItem->text(), "&Поверх остальных");
  EXPECT_TRUE(dialog.standardPlacementItem->isChecked());
  EXPECT_FALSE(dialog.stayOnTopItem->isChecked());

  dialog.ShowOnTab(TMultPageDlg::kPageKdx);
  const QRect place = dialog.geometry();
  // The same item comes twice in a row because a plain checkable action would untick itself on the
  // second trigger; here it must stay ticked.
  for (QAction* item : {dialog.stayOnTopItem, dialog.stayOnTopItem, dialog.standardPlacementItem,
                        dialog.stayOnTopItem}) {
    item->trigger();
    const bool on_top = item == dialog.stayOnTopItem;
    EXPECT_EQ(dialog.stayOnTopItem->isChecked(), on_top);
    EXPECT_EQ(dialog.standardPlacementItem->isChecked(), !on_top);
    // Qt hides a window whose flags are changed with setWindowFlags, so after each switch the test
    // also checks that the dialog is visible and in its old place.
    EXPECT_EQ(bool(dialog.windowFlags() & Qt::WindowStaysOnTopHint), on_top);
    EXPECT_EQ(settings.StayOnTop(), on_top);
    // The open dialog stays open where it was.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.geometry(), place);
  }
}

TEST_F(DialogTest, ClosingOnlyHidesAndReopeningShowsTheSameValues) {
  dialog.ShowOnTab(TMultPageDlg::kPageColour);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The offsets start at 1, so the zeros found after reopening show that this change was kept and
  // not replaced by the defaults.
  dialog.offsetsResetButton->click();
  // Esc closes from every tab, and the tab stays.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  // -1 asks for no particular tab: the dialog opens on the one it was left on.
  dialog.ShowOnTab(-1);
  EXPECT_EQ(dialog.ActivePage(), TMultPageDlg::kPageColour);
  dialog.SetActivePage(TMultPageDlg::kPageFlc);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());

  dialog.ShowOnTab(-1);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.ActivePage(), TMultPageDlg::kPageFlc);
  dialog.closeButton->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(settings.OffsetBlue(), 0);

  dialog.ShowOnTab(TMultPageDlg::kPageColour);
  EXPECT_EQ(Spin(6)->value(), 0);
  EXPECT_EQ(dialog.ActivePage(), TMultPageDlg::kPageColour);
}

TEST_F(DialogTest, ReadSettingsShowsTheRecordAndItsPlacement) {
  // -1 is a mode without an item. An exclusive button group does not let its checked button simply
  // be unticked, so showing no choice at all is a case of its own.
  settings.SetFrameSizeMode(-1);
  settings.SetOffsetRed(-7);
  settings.SetStartY(12);
  settings.SetStayOnTop(true);
  settings.SetAcceptUnfinished(true);
  control.PaletteChanged = 0;
  // The argument is the page to bring forward after the record has been shown.
  dialog.SettingsRead(4);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Item(i)->isChecked());
  EXPECT_FALSE(dialog.customWidthEdit->isEnabled());
  // Filling the controls must not write back: the record still holds -1, not the number of some
  // item.
  EXPECT_EQ(settings.FrameSizeMode(), -1);
  EXPECT_EQ(Spin(4)->value(), -7);
  EXPECT_EQ(Bar(4)->value(), -7);
  EXPECT_EQ(control.PaletteChanged, 11);
  EXPECT_EQ(dialog.startYEdit->value(), 12);
  EXPECT_TRUE(dialog.acceptUnfinishedCheck->isChecked());
  EXPECT_TRUE(dialog.stayOnTopItem->isChecked());
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dialog.ActivePage(), 4);

  // The way back matters as well: from no item to item 3, and from a window kept on top to an
  // ordinary one.
  settings.SetStayOnTop(false);
  settings.SetFrameSizeMode(3);
  dialog.SettingsRead(0);
  EXPECT_TRUE(dialog.standardPlacementItem->isChecked());
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(dialog.customWidthEdit->isEnabled());
}

TEST(WindowPlacement, AMaximizedWindowComesBackMaximizedOverItsNormalRectangle) {
  QWidget window;
  // The numbers after the state are left, top, width and height of the normal rectangle, which has
  // to be remembered while the window is maximized.
  ui::ApplyPlacement(window, WindowPlacement{true, kWindowMaximized, 30, 40, 300, 200, 0, 0, 0, 0});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_TRUE(window.isMaximized());
  EXPECT_EQ(window.normalGeometry(), QRect(30, 40, 300, 200));
  // For a maximized window the saved left and height are those of the normal rectangle, 30 and
  // 200; its present width goes into max_width.
  const WindowPlacement saved = ui::PlacementOf(window);
  EXPECT_EQ(saved.state, kWindowMaximized);
  EXPECT_EQ(saved.left, 30);
  EXPECT_EQ(saved.height, 200);
  EXPECT_EQ(saved.max_width, window.width());

  window.showNormal();
  // The window system may carry out the change later, so the test waits for the rectangle instead
  // of reading it at once.
  EXPECT_TRUE(PumpUntil([&] { return window.geometry() == QRect(30, 40, 300, 200); }));

  // With false as its first value the placement hides the window that was showing, yet still gives
  // it the new rectangle.
  ui::ApplyPlacement(window, WindowPlacement{false, kWindowNormal, 50, 60, 310, 210, 0, 0, 0, 0});
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.geometry(), QRect(50, 60, 310, 210));
  EXPECT_EQ(ui::PlacementOf(window).state, kWindowNormal);
}

TEST(WindowPlaces, ANewWindowOpensBesideTheMainWindowOnItsScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The main window at the left edge, at the right edge and filling the width: right of it, left
  // of it, below it.
  const QRect anchors[] = {
      {screen.left() + 10, screen.top() + 10, 200, 150},
      {screen.right() - 220, screen.top() + 10, 200, 150},
      {screen.left(), screen.top(), screen.width(), 150},
  };
  // The second anchor ends about 20 pixels before the right edge, too little for a window 300
  // wide, so only its left side has room. The third leaves no room on either side.
  for (const QRect& place : anchors) {
    QWidget anchor;
    anchor.setGeometry(place);
    anchor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
    QWidget window;
    window.resize(300, 200);
    ui::PlaceBesideOnce(window, anchor);
    window.show();
    // frameGeometry includes the title bar and borders, which are known only once the window
    // system has shown the window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.frameGeometry().intersects(anchor.frameGeometry()))
        << place.x() << " " << window.x() << "," << window.y();
    EXPECT_TRUE(screen.contains(window.frameGeometry()));
  }
}

TEST(WindowPlaces, AStoredPlaceWinsAndOneOffEveryScreenIsPulledBack) {
  QWidget anchor;
  anchor.setGeometry(10, 10, 200, 150);
  QWidget window;
  // 40, 30 lies inside the anchor's rectangle, so if PlaceBesideOnce moved the window in spite of
  // its stored place, the check below would notice.
  ui::ApplyPlacement(window, WindowPlacement{false, kWindowNormal, 40, 30, 300, 200, 0, 0, 0, 0});
  ui::PlaceBesideOnce(window, anchor);
  EXPECT_EQ(window.geometry(), QRect(40, 30, 300, 200));

  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  ui::ApplyPlacement(window,
                     WindowPlacement{false, kWindowNormal, 9000, -4000, 300, 200, 0, 0, 0, 0});
  EXPECT_TRUE(screen.contains(window.geometry())) << window.x() << "," << window.y();
  // Pulling the window back moves it but does not shrink it.
  EXPECT_EQ(window.size(), QSize(300, 200));
}

// Binary mode keeps the bytes as they are, so two saved files can be compared exactly. A file that
// cannot be opened reads as an empty string.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The main window and the dialog wired to the settings file as the program wires them.
class DesktopTest : public FormTest {
 protected:
  // The hooks use dialog and desktop only when they are called, and by then all members have been
  // built.
  DesktopTest() {
    form.hooks.showSettings = [this](int tab) { dialog.ShowOnTab(tab); };
    form.hooks.loadDesktop = [this] { desktop.LoadDesktop(); };
    form.hooks.saveDesktop = [this] { return desktop.SaveDesktop(); };
    form.hooks.settingsChanged = [this] { dialog.SettingsToControls(); };
  }
  ~DesktopTest() override { dialog.hide(); }

  TempDir config;
  // Built on the form's own settings and control, so the main window and the dialog work on one
  // record.
  TMultPageDlg dialog{settings, form.Control()};
  ui::LibraryViewer viewer;
  ui::DesktopSettings desktop{form, dialog, viewer, config.path() / "zorvan.INI"};
};

TEST_F(DesktopTest, TheFileBringsBackSettingsFolderStretchAndTheOpenDialog) {
  form.Action(ui::Command::KdxSettings)->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.move(120, 90);
  dialog.startXEdit->setValue(33);
  dialog.stayOnTopItem->trigger();
  form.OnToggleStretch();
  form.Action(ui::Command::SaveSettings)->trigger();  // "&Сохранить параметры"
  ASSERT_TRUE(std::filesystem::exists(desktop.File()));
  const std::string saved = ReadText(desktop.File());
  const QRect dialog_place = dialog.geometry();

  // Everything saved above is now changed: start position, placement, tab, visibility, stretch and
  // folder. A value the file failed to bring back would keep its changed state and fail a check
  // below.
  dialog.startXEdit->setValue(4);
  dialog.standardPlacementItem->trigger();
  dialog.SetActivePage(TMultPageDlg::kPageCommon);
  dialog.hide();
  form.OnToggleStretch();
  ASSERT_TRUE(form.SetCurrentFolder(QString::fromStdString(config.path().string())));

  form.Action(ui::Command::RestoreSettings)->trigger();  // "&Восстановить параметры"
  EXPECT_EQ(settings.StartX(), 33);
  EXPECT_EQ(dialog.startXEdit->value(), 33);
  EXPECT_TRUE(dialog.stayOnTopItem->isChecked());
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dialog.ActivePage(), TMultPageDlg::kPageKdx);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.geometry(), dialog_place);
  EXPECT_TRUE(form.PreviewStretch());
  EXPECT_EQ(form.CurrentFolder(), Folder());

  // Saving what was loaded writes the same file again.
  form.Action(ui::Command::SaveSettings)->trigger();
  EXPECT_EQ(ReadText(desktop.File()), saved);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(DesktopTest, DoNotAskAgainTicksTheDialogsBoxAndTheFileKeepsIt) {
  // Flags 0 leave the flic without its finished mark, which is what makes the program ask. The
  // folder is listed again so that the new file can be clicked.
  WriteSolidFlic(Path("zero.flc"), 4, 4, 2, /*flags=*/0);
  form.Action(ui::Command::Refresh)->trigger();
  // The answer has to be ready before the double click, because the question comes up while that
  // is handled. The second true stands for not asking again.
  questions.answer = {true, true};
  ClickEntry(form.Browser().fileList, "zero.flc", /*twice=*/true);
  EXPECT_TRUE(dialog.acceptUnfinishedCheck->isChecked());
  form.Action(ui::Command::SaveSettings)->trigger();
  EXPECT_NE(ReadText(desktop.File()).find("AcceptUnfinished=1"), std::string::npos);
}

TEST_F(DesktopTest, QuittingLeavesTheFileAndClosingTheWindowSavesIt) {
  form.Action(ui::Command::SaveSettings)->trigger();
  // The edit to 77 comes after this copy, so an unchanged file after Quit shows that nothing was
  // saved on that way out.
  const std::string before = ReadText(desktop.File());
  dialog.startXEdit->setValue(77);
  EXPECT_TRUE(LoopEnds([&] { form.Action(ui::Command::Quit)->trigger(); }));  // "&Закрыть"
  EXPECT_EQ(ReadText(desktop.File()), before);

  EXPECT_TRUE(LoopEnds([&] { form.close(); }));
  EXPECT_NE(ReadText(desktop.File()).find("Left=77"), std::string::npos);
}

TEST_F(DesktopTest, TheLibraryViewerComesBackToItsPlaceButOnlyWhenALibraryIsOpened) {
  KdxBuilder(2, 2).Frame({1, 2, 3, 4}).WriteTo(config.file("a.kdx"));
  viewer.setGeometry(40, 60, 640, 420);  // wholly on the test screen
  EXPECT_TRUE(viewer.OpenLibrary(QString::fromStdString(config.file("a.kdx"))).ok());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
  form.Action(ui::Command::SaveSettings)->trigger();

  // A second viewer and a second DesktopSettings on the same file play the part of the next start
  // of the program.
  ui::LibraryViewer next_run;
  ui::DesktopSettings next{form, dialog, next_run, desktop.File()};
  next.LoadDesktop();
  EXPECT_FALSE(next_run.isVisible()) << "an empty viewer does not open at start-up";
  EXPECT_EQ(next_run.geometry(), viewer.geometry());
  EXPECT_TRUE(next_run.HasPlace());
}

TEST_F(DesktopTest, AFileThatCannotBeWrittenKeepsTheWindowOpen) {
  // A folder of that name makes the writing fail whatever rights the user running the test has; a
  // read-only file would not stop root.
  std::filesystem::create_directory(desktop.File());  // a folder where the file should be
  form.close();
  EXPECT_TRUE(form.isVisible());
  // One failed save gives exactly one message, and it names the full path of the file.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text.toStdString(),
            "Unable to write to " + desktop.File().string() + ".");
}

}  // namespace
}  // namespace zorvan::testing
