// Every window at the default font and at a 13 pt system font: no caption, label or list entry
// is cut off.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "editor/draw_form.h"
#include "settings/conversion_settings.h"
#include "ui/file_browser.h"
#include "ui/image_form.h"
#include "ui/settings_dialog.h"

namespace zorvan::testing {
namespace {

// The controls of a window whose text does not fit them, by name.
QStringList Clipped(const QWidget& window) {
  QStringList clipped;
  const auto check = [&](const QWidget* w, bool fits) {
    if (!fits)
      clipped << (w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName());
  };
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text().isEmpty() || !label->isVisibleTo(&window)) continue;
    const QSize need = label->fontMetrics().size(Qt::TextShowMnemonic, label->text());
    check(label, need.width() <= label->contentsRect().width() &&
                     need.height() <= label->contentsRect().height());
  }
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty() || !button->isVisibleTo(&window)) continue;
    check(button, button->width() >= button->minimumSizeHint().width() &&
                      button->height() >= button->minimumSizeHint().height());
  }
  for (const QComboBox* combo : window.findChildren<QComboBox*>()) {
    // The volumes are mount paths of any length; their list shows them whole when it opens.
    if (qobject_cast<const ui::DriveComboBox*>(combo) || !combo->isVisibleTo(&window)) continue;
    // A row marked wider than its column is read whole in the open list, which is sized from
    // the widest row when it opens.
    int widest = 0;
    int widest_open = 0;
    for (int i = 0; i < combo->count(); ++i) {
      const int text = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
      widest_open = std::max(widest_open, text);
      if (!combo->itemData(i, ui::FilterComboBox::kWiderThanColumnRole).toBool())
        widest = std::max(widest, text);
    }
    // The arrow and the frame take at least 20 pixels beside the text.
    check(combo, combo->width() >= widest + 20 &&
                     std::max(combo->width(), combo->sizeHint().width()) >= widest_open + 20 &&
                     combo->height() >= combo->fontMetrics().height() + 4);
  }
  for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
    // A spin box sizes its own edit.
    if (!edit->isVisibleTo(&window) || qobject_cast<const QAbstractSpinBox*>(edit->parent()))
      continue;
    check(edit, edit->height() >= edit->minimumSizeHint().height());
  }
  return clipped;
}

class FontSizeTest : public ::testing::TestWithParam<int> {
 protected:
  FontSizeTest() {
    if (GetParam() > 0) {
      QFont larger = saved_;
      larger.setPointSize(GetParam());
      QApplication::setFont(larger);
    }
  }
  ~FontSizeTest() override { QApplication::setFont(saved_); }

  const QFont saved_ = QApplication::font();
};

TEST_P(FontSizeTest, NoTextIsCutOff) {
  ConversionSettings settings;
  ui::TImageForm form(settings);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The longest file type chosen, as the combo shows only the chosen one.
  form.fileTypeList->setCurrentIndex(
      form.fileTypeList->findData(QStringLiteral("*.bmp;*.ico;*.wmf")));
  EXPECT_EQ(Clipped(form), QStringList());

  ui::TMultPageDlg dialog(settings, form.Control());
  dialog.show();
  for (int tab = 0; tab < dialog.pages->count(); ++tab) {
    SCOPED_TRACE(tab);
    dialog.SetActivePage(tab);
    QApplication::processEvents();
    EXPECT_EQ(Clipped(*dialog.pages->currentWidget()), QStringList());
  }

  editor::TDrawForm editor;
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  EXPECT_EQ(Clipped(*editor.controlPanel), QStringList());
}

// 0: the default font.
INSTANTIATE_TEST_SUITE_P(Fonts, FontSizeTest, ::testing::Values(0, 13));

}  // namespace
}  // namespace zorvan::testing
