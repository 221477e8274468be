// Files from outside the window: named on the command line or dropped on it; and Qt's own texts
// in the program's language.

#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "support/temp_dir.h"
#include "ui/file_browser.h"
#include "ui/zorvan_program.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

TEST_F(FormTest, PathsFromOutsideOpenFoldersAndConvertFilesInTurn) {
  TempDir other;
  const std::string first = other.file("first.flc");
  const std::string second = other.file("Second.FLC");
  WriteSolidFlic(first, 4, 4, 2);
  WriteSolidFlic(second, 4, 4, 3);
  const QString there = QString::fromStdString(other.path().string());
  const QString missing = QString::fromStdString(other.file("missing.flc"));

  form.OpenPaths({there});
  EXPECT_EQ(form.CurrentFolder(), there);
  EXPECT_EQ(LibraryFrameCount(other.file("first.KDX")), -1);

  // A missing file is reported and the files after it still convert, each selected in turn in
  // its folder.
  form.SetCurrentFolder(Folder());
  form.OpenPaths({QString::fromStdString(first), missing, QString::fromStdString(second)});
  EXPECT_EQ(LibraryFrameCount(other.file("first.KDX")), 3);
  EXPECT_EQ(LibraryFrameCount(other.file("Second.KDX")), 4);
  EXPECT_EQ(form.CurrentFolder(), there);
  EXPECT_EQ(form.Browser().fileList->SelectedEntry(), "Second.FLC");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Файл %1 не найден.").arg(missing));
}

TEST_F(FormTest, AFileTheFileTypeHidesIsShownAmongAllFiles) {
  WriteSolidFlic(Path("anim.dat"), 4, 4, 2);  // opened as a FLIC, as any unknown extension is
  form.OpenPaths({QString::fromStdString(Path("anim.dat"))});
  EXPECT_EQ(form.Browser().fileTypeList->currentData().toString(), "*.*");
  EXPECT_EQ(form.Browser().fileList->SelectedEntry(), "anim.dat");
  EXPECT_EQ(LibraryFrameCount(Path("anim.KDX")), 3);
}

TEST_F(FormTest, DroppedFilesConvert) {
  WriteSolidFlic(Path("drop.flc"), 4, 4, 2);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Path("drop.flc"))),
                QUrl(QStringLiteral("https://example.org/remote.flc"))});
  const QPoint at = form.rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &enter);
  ASSERT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &drop);
  // The conversion starts once the drop is over.
  EXPECT_EQ(LibraryFrameCount(Path("drop.KDX")), -1);
  EXPECT_TRUE(PumpUntil([&] { return LibraryFrameCount(Path("drop.KDX")) == 3; }));
  EXPECT_TRUE(boxes.boxes.empty());

  // Nothing but remote addresses: the window does not take the drop.
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.org/remote.flc"))});
  QDragEnterEvent refused(at, Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&form, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

TEST(QtTranslations, StandardButtonsAndDialogsSpeakRussian) {
  ASSERT_TRUE(ui::InstallQtTranslations());
  QMessageBox box;
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  EXPECT_EQ(cancel->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
  EXPECT_EQ(QCoreApplication::translate("QColorDialog", "Select Color"),
            QStringLiteral("Выбор цвета"));
}

}  // namespace
}  // namespace zorvan::testing
