// File names are bytes: a name that is not UTF-8, and one that is but is not ASCII, goes through
// the window whole. Listed, typed, opened, converted, dropped, named on the command line, watched,
// shown in the viewer and kept in the settings file, always under its own bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>

#include "support/kdx_builder.h"
#include "support/temp_dir.h"
#include "ui/browser_panel.h"
#include "ui/desktop_settings.h"
#include "ui/file_browser.h"
#include "ui/library_viewer.h"
#include "ui/native_path.h"
#include "ui/settings_dialog.h"
#include "ui/zorvan_program.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

using ui::PathBytes;
using ui::PathFromBytes;

const std::string kLatinFolder = "d\xE9j\xE0";  // "déjà" in Latin-1: no UTF-8
const QString kLatinFolderShown = QStringLiteral("d\uFFFDj\uFFFD");
const std::string kBadFlic = "ok\xFF.flc";
const QString kBadFlicShown = QStringLiteral("ok\uFFFD.flc");

QStringList Entries(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NativeNamesTest : public FormTest {
 protected:
  NativeNamesTest() {
    std::filesystem::create_directory(folder);
    WriteSolidFlic(folder + "/" + kBadFlic, 4, 4, 2);
    WriteSolidFlic(folder + "/Ходьба.flc", 4, 4, 3);
  }
  const std::string folder = dir.file(kLatinFolder);
};

TEST_F(NativeNamesTest, TheBrowserListsEntersAndConvertsANameUnderItsBytes) {
  ASSERT_TRUE(form.SetCurrentFolder(Folder()));
  ui::BrowserPanel& browser = form.Browser();
  // The folder is listed by its shown form and entered as a user enters it.
  const QList<QTreeWidgetItem*> found =
      browser.folderList->findItems(kLatinFolderShown, Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1);
  emit browser.folderList->itemActivated(found.front(), 0);
  EXPECT_EQ(PathBytes(form.CurrentFolder()), folder);
  EXPECT_TRUE(browser.pathLabel->text().endsWith(kLatinFolderShown) ||
              browser.pathLabel->text().contains(QChar(0x2026)))
      << browser.pathLabel->text().toStdString();
  EXPECT_EQ(Entries(browser.fileList), (QStringList{kBadFlicShown, QStringLiteral("Ходьба.flc")}));

  // Chosen in the list, and opened with "O&K".
  ClickEntry(browser.fileList, kBadFlicShown);
  EXPECT_EQ(browser.fileEdit->text(), kBadFlicShown);
  EXPECT_EQ(PathBytes(browser.SelectedFile()), folder + "/" + kBadFlic);
  form.Button(ui::Command::OpenSelected)->click();
  EXPECT_EQ(LibraryFrameCount(folder + "/ok\xFF.KDX"), 3);
  EXPECT_EQ(form.StatusText(), QStringLiteral("ok\uFFFD.KDX: сохранено кадров: 3"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/ok\xEF\xBF\xBD.KDX"));

  // Typed in the name box in its shown form, in another case, as the list's names are matched.
  browser.fileEdit->setText(QStringLiteral("OK\uFFFD.FLC"));
  std::filesystem::remove(folder + "/ok\xFF.KDX");
  QTest::keyClick(browser.fileEdit, Qt::Key_Return);
  EXPECT_EQ(LibraryFrameCount(folder + "/ok\xFF.KDX"), 3);

  // A UTF-8 name beyond ASCII, double-clicked.
  ClickEntry(browser.fileList, QStringLiteral("Ходьба.flc"), /*twice=*/true);
  EXPECT_EQ(LibraryFrameCount(folder + "/Ходьба.KDX"), 4);
  EXPECT_EQ(form.StatusText(), QStringLiteral("Ходьба.KDX: сохранено кадров: 4"));
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();

  // The list follows the folder on disk, watched by its bytes.
  WriteSolidFlic(folder + "/new\xFE.flc", 4, 4, 2);
  EXPECT_TRUE(PumpUntil([&] { return Entries(browser.fileList).contains("new\uFFFD.flc"); }));
}

TEST_F(NativeNamesTest, CommandLineAndDroppedNamesKeepTheirBytes) {
  ASSERT_TRUE(form.SetCurrentFolder(Folder()));  // the current folder: relative names count here
  std::string relative = kLatinFolder + "/" + kBadFlic;
  std::string missing = kLatinFolder + "/missing\xFF.flc";
  std::string program = "zorvan";
  char* argv[] = {program.data(), relative.data(), missing.data()};
  const QStringList paths = ui::PathsFromArguments(3, argv);
  ASSERT_EQ(paths.size(), 2);
  EXPECT_EQ(PathBytes(paths[0]), folder + "/" + kBadFlic);

  form.OpenPaths(paths);
  EXPECT_EQ(LibraryFrameCount(folder + "/ok\xFF.KDX"), 3);
  EXPECT_EQ(PathBytes(form.Browser().SelectedFile()), folder + "/" + kBadFlic);
  // A file that is really missing is reported in the very words, its name in its shown form.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(
      boxes.boxes[0].text,
      QStringLiteral("Файл %1/%2/missing\uFFFD.flc не найден.").arg(Folder(), kLatinFolderShown));

  // A dropped address carries the name's bytes percent-encoded.
  std::filesystem::remove(folder + "/Ходьба.KDX");
  QMimeData data;
  data.setUrls({QUrl::fromEncoded(
      "file://" + QByteArray::fromStdString(folder + "/Ходьба.flc").toPercentEncoding("/"))});
  const QPoint at = form.rect().center();
  const auto dropped = [&] {
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
  };
  dropped();
  EXPECT_TRUE(PumpUntil([&] { return LibraryFrameCount(folder + "/Ходьба.KDX") == 4; }));
  data.setUrls({QUrl::fromEncoded(
      "file://" + QByteArray::fromStdString(folder + "/" + kBadFlic).toPercentEncoding("/"))});
  std::filesystem::remove(folder + "/ok\xFF.KDX");
  dropped();
  EXPECT_TRUE(PumpUntil([&] { return LibraryFrameCount(folder + "/ok\xFF.KDX") == 3; }));
  EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(NativeNamesTest, AChangedSourceIsConvertedAgain) {
  form.Action(ui::Command::ConvertOnChange)->trigger();
  const std::string source = folder + "/" + kBadFlic;
  form.OpenPaths({PathFromBytes(source)});
  ASSERT_EQ(LibraryFrameCount(folder + "/ok\xFF.KDX"), 3);
  WriteSolidFlic(source + ".saving", 4, 4, 5);
  std::filesystem::rename(source + ".saving", source);
  EXPECT_TRUE(PumpUntil([&] { return LibraryFrameCount(folder + "/ok\xFF.KDX") == 6; }, 30000))
      << form.StatusText().toStdString();
}

// What Qt would show as it stands, the text as a person reads it: rich text when Qt takes it so.
QString AsRead(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

// A name may hold what acts on the text around it: a line break, an escape, a tab, a mark that
// turns the text's direction ("rtl\u202Egpj.flc" would read "rtlclf.jpg"), a tag that Qt would
// draw. The window shows each as \xNN of its bytes, as zorvan-cli does, and the files still open.
TEST_F(FormTest, NamesThatWouldActOnTheTextAroundThemAreShownEscaped) {
  const std::string folder = dir.file("names");
  std::filesystem::create_directory(folder);
  const struct {
    std::string name;
    QString shown;
  } cases[] = {
      {"line\nbreak.flc", QStringLiteral("line\\x0abreak.flc")},
      {"esc\x1b[31m\a.flc", QStringLiteral("esc\\x1b[31m\\x07.flc")},
      {"tab\tname.flc", QStringLiteral("tab\\x09name.flc")},
      {"rtl\u202Egpj.flc", QStringLiteral("rtl\\xe2\\x80\\xaegpj.flc")},
      {"c1\u009Bx.flc", QStringLiteral("c1\\xc2\\x9bx.flc")},
      {"<u>under.flc", QStringLiteral("<u>under.flc")},
  };
  for (const auto& c : cases) WriteSolidFlic(folder + "/" + c.name, 4, 4, 2);
  ASSERT_TRUE(form.SetCurrentFolder(PathFromBytes(folder)));
  const QStringList listed = Entries(form.Browser().fileList);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(listed.contains(c.shown)) << listed.join(QLatin1Char('|')).toStdString();
    ClickEntry(form.Browser().fileList, c.shown, /*twice=*/true);
    const std::string library = folder + "/" + c.name.substr(0, c.name.size() - 4) + ".KDX";
    EXPECT_EQ(LibraryFrameCount(library), 3);
    QString kdx = c.shown;
    kdx.replace(kdx.size() - 4, 4, QStringLiteral(".KDX"));
    EXPECT_EQ(form.StatusText(), kdx + QStringLiteral(": сохранено кадров: 3"));
    // The link's tooltip reads as the name stands, tags and all.
    const auto* link = Child<QLabel>(form, "libraryLink");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(AsRead(link->toolTip()),
              QStringLiteral("Показать %1/%2 в окне библиотеки").arg(PathFromBytes(folder), kdx));
  }
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
}

TEST_F(NativeNamesTest, TheSettingsFileKeepsTheFolderAndRecentFilesAsBytes) {
  TempDir config;
  ui::TMultPageDlg dialog{settings, form.Control()};
  ui::LibraryViewer viewer;
  ui::DesktopSettings desktop{form, dialog, viewer, config.path() / "zorvan.INI"};
  const QString flic = PathFromBytes(folder + "/" + kBadFlic);
  const QString cyrillic = PathFromBytes(folder + "/Ходьба.flc");
  ASSERT_TRUE(form.SetCurrentFolder(PathFromBytes(folder)));
  // A name with a line break cannot stand on a line of the file: it is left out, not cut.
  form.SetRecentFiles({flic, PathFromBytes(folder + "/two\nlines.flc"), cyrillic});
  ASSERT_TRUE(desktop.SaveDesktop().ok());
  const std::string text = ReadText(desktop.File());
  EXPECT_NE(text.find("LastDir=" + folder + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("File1=" + folder + "/" + kBadFlic + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("File2=" + folder + "/Ходьба.flc\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("lines.flc"), std::string::npos) << text;

  ASSERT_TRUE(form.SetCurrentFolder(Folder()));
  form.SetRecentFiles({});
  desktop.LoadDesktop();
  EXPECT_EQ(PathBytes(form.CurrentFolder()), folder);
  EXPECT_EQ(form.RecentFiles(), (QStringList{flic, cyrillic}));
  dialog.hide();
}

// What Qt's dialogs give back (U+FFFD where the bytes were) is the real path again where it can
// say which; and the output folder keeps its bytes through the settings dialog.
TEST_F(NativeNamesTest, DialogNamesAndTheOutputFolderFindTheirBytes) {
  const QString shown_folder = Folder() + "/" + kLatinFolderShown;
  EXPECT_EQ(PathBytes(ui::FromDialog(shown_folder + "/" + kBadFlicShown)), folder + "/" + kBadFlic);
  EXPECT_EQ(PathBytes(ui::FromDialog(shown_folder)), folder);
  const QString suggested = PathFromBytes(folder + "/ok\xFF_00000.png");
  EXPECT_EQ(ui::FromDialog(shown_folder + "/ok\uFFFD_00000.png", suggested), suggested);
  EXPECT_EQ(ui::DialogStart(suggested, true), Folder() + "/ok\uFFFD_00000.png");
  EXPECT_EQ(ui::DialogStart(PathFromBytes(folder), false), Folder());
  // Two names shown alike: the dialog's name says not which, and stays as it came.
  WriteSolidFlic(folder + "/ok\xFE.flc", 4, 4, 2);
  EXPECT_EQ(ui::FromDialog(shown_folder + "/" + kBadFlicShown),
            PathFromBytes(folder) + "/" + kBadFlicShown);

  ui::TMultPageDlg dialog{settings, form.Control()};
  settings.SetOutputFolder(folder);
  dialog.SettingsToControls();
  EXPECT_EQ(dialog.outputFolderEdit->text(), shown_folder);
  EXPECT_EQ(settings.OutputFolder(), folder);
  dialog.outputFolderEdit->setText(Folder());
  EXPECT_EQ(settings.OutputFolder(), dir.path().string());
}

TEST(NativeNamesViewer, OpensALibraryByItsBytesAndReadsItAgainWhenSaved) {
  TempDir dir;
  BoxRecorder boxes;
  ui::LibraryViewer viewer;
  viewer.messageBox = boxes.Function();
  const std::string path = dir.file("b\xE9.KDX");
  const auto library = [](int frames) {
    KdxBuilder b(4, 2);
    for (int i = 0; i < frames; ++i) b.Frame(std::vector<uint8_t>(8, uint8_t(1 + i)));
    return b;
  };
  library(2).WriteTo(path);
  ASSERT_TRUE(viewer.OpenLibrary(PathFromBytes(path)).ok());
  EXPECT_EQ(viewer.windowTitle(), QStringLiteral("b\uFFFD.KDX — библиотека KDX"));
  EXPECT_EQ(viewer.FrameCount(), 2);
  library(5).WriteTo(path + ".new");
  std::filesystem::rename(path + ".new", path);
  EXPECT_TRUE(PumpUntil([&] { return viewer.FrameCount() == 5; }));
  EXPECT_TRUE(boxes.boxes.empty());

  // A frame and a sheet saved under the names suggested, made from the library's bytes.
  viewer.askSaveFile = [](QWidget*, const QString&, const QString& suggested, const QString&) {
    return suggested;
  };
  viewer.Pause();
  viewer.ShowPosition(1);
  viewer.SaveFrame();
  EXPECT_TRUE(std::filesystem::exists(dir.file("b\xE9_00001.png")));
  viewer.SaveSheet();
  EXPECT_TRUE(std::filesystem::exists(dir.file("b\xE9.png")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("b\xE9.json")));
  EXPECT_TRUE(boxes.boxes.empty());

  const Status<> missing = viewer.OpenLibrary(PathFromBytes(dir.file("none\xE9.KDX")));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error.rfind(QStringLiteral("Не удалось прочитать %1/none\uFFFD.KDX: ")
                                    .arg(QString::fromStdString(dir.path().string()))
                                    .toStdString(),
                                0),
            0u)
      << missing.error;
  viewer.close();
}

}  // namespace
}  // namespace zorvan::testing
