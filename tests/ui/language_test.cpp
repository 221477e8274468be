// The windows under the English choice: every window and dialog, every text a person can read in
// them (captions, labels, buttons, menus, hints, lists, headers, help) and every message box the
// program raised on the way, without one Cyrillic letter. The Russian choice is every other test
// of the windows: they check the texts as written.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include "common/translation.h"
#include "editor/draw_form.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "support/damaged_libraries.h"
#include "support/kdx_builder.h"
#include "support/temp_dir.h"
#include "ui/help_window.h"
#include "ui/image_form.h"
#include "ui/zorvan_program.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

// "where: text" for every readable text of the widget, its children and their actions.
void CollectTexts(const QWidget& root, QStringList& texts) {
  std::vector<const QWidget*> widgets{&root};
  for (const QWidget* w : root.findChildren<const QWidget*>()) widgets.push_back(w);
  const auto add = [&texts](const QObject* where, const QString& kind, const QString& text) {
    if (!text.isEmpty())
      texts << QStringLiteral("%1 %2 %3: %4")
                   .arg(QString::fromLatin1(where->metaObject()->className()), where->objectName(),
                        kind, text);
  };
  for (const QWidget* w : widgets) {
    if (w->isWindow()) add(w, QStringLiteral("caption"), w->windowTitle());
    add(w, QStringLiteral("tooltip"), w->toolTip());
    add(w, QStringLiteral("status tip"), w->statusTip());
    add(w, QStringLiteral("what's this"), w->whatsThis());
    if (const auto* label = qobject_cast<const QLabel*>(w))
      add(w, QStringLiteral("text"), label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
      add(w, QStringLiteral("text"), button->text());
    if (const auto* group = qobject_cast<const QGroupBox*>(w))
      add(w, QStringLiteral("title"), group->title());
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
      add(w, QStringLiteral("text"), edit->text());
      add(w, QStringLiteral("placeholder"), edit->placeholderText());
    }
    if (const auto* spin = qobject_cast<const QSpinBox*>(w)) {
      add(w, QStringLiteral("prefix"), spin->prefix());
      add(w, QStringLiteral("suffix"), spin->suffix());
      add(w, QStringLiteral("special value"), spin->specialValueText());
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
      for (int i = 0; i < combo->count(); ++i) add(w, QStringLiteral("item"), combo->itemText(i));
    }
    if (const auto* tabs = qobject_cast<const QTabWidget*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        add(w, QStringLiteral("tab"), tabs->tabText(i));
        add(w, QStringLiteral("tab tooltip"), tabs->tabToolTip(i));
      }
    }
    if (const auto* table = qobject_cast<const QTableView*>(w); table && table->model()) {
      for (int c = 0; c < table->model()->columnCount(); ++c)
        add(w, QStringLiteral("header"), table->model()->headerData(c, Qt::Horizontal).toString());
    }
    if (const auto* menu = qobject_cast<const QMenu*>(w))
      add(w, QStringLiteral("title"), menu->title());
    if (const auto* browser = qobject_cast<const QTextBrowser*>(w))
      add(w, QStringLiteral("page"), browser->toPlainText());
    for (const QAction* action : w->actions()) {
      add(action, QStringLiteral("action"), action->text());
      add(action, QStringLiteral("action tooltip"), action->toolTip());
      add(action, QStringLiteral("action status tip"), action->statusTip());
    }
  }
  for (const QAction* action : root.findChildren<const QAction*>()) {
    add(action, QStringLiteral("action"), action->text());
    add(action, QStringLiteral("action tooltip"), action->toolTip());
    add(action, QStringLiteral("action status tip"), action->statusTip());
  }
}

QStringList Cyrillic(const QStringList& texts) {
  static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
  return texts.filter(cyrillic);
}

// The texts of every window there is now, the hidden ones too.
QStringList EveryWindowsTexts() {
  QStringList texts;
  for (const QWidget* window : QApplication::topLevelWidgets()) CollectTexts(*window, texts);
  return texts;
}

TEST(LanguageTest, EveryWindowSpeaksEnglishUnderTheEnglishChoice) {
  ASSERT_TRUE(ui::UseWindowLanguage(Language::English));
  TempDir dir;
  ui::ProgramWindows program(dir.path() / "zorvan.INI");
  ui::TImageForm& form = program.form;
  BoxRecorder boxes;
  QuestionRecorder questions;
  form.messageBox = boxes.Function();
  form.askQuestion = questions.Function();
  program.viewer.messageBox = boxes.Function();
  program.Start();
  form.SetCurrentFolder(QString::fromStdString(dir.path().string()));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Zorvan — animations to KDX libraries"));

  // A conversion (status line, frame counter, the library's link), a source that is no FLIC file
  // (its box) and an unfinished one (its question); the pause button's three hints.
  WriteSolidFlic(dir.file("walk.flc"), 32, 20, 3);
  form.OpenFile(QString::fromStdString(dir.file("walk.flc")));
  WriteFileBytes(dir.file("note.flc"), {'n', 'o', 't', 'e'});
  form.OpenFile(QString::fromStdString(dir.file("note.flc")));
  WriteSolidFlic(dir.file("open.flc"), 32, 20, 2, /*flags=*/0);
  form.OpenFile(QString::fromStdString(dir.file("open.flc")));
  QStringList texts = EveryWindowsTexts();
  form.Action(ui::Command::Pause)->trigger();
  texts << EveryWindowsTexts();
  form.Action(ui::Command::Pause)->trigger();
  texts << form.StatusText() << form.FrameCounterText() << form.OwnHint();
  form.ReportError(QStringLiteral("Out of memory"));

  // Every tab of the settings dialog, the editor with a picture, the viewer with a library, the
  // help at its contents.
  form.hooks.showSettings(0);
  program.editor.ShowPicture(QImage(40, 30, QImage::Format_RGB32));
  ASSERT_NE(program.editor.Form(), nullptr);
  KdxBuilder(4, 2).Frame(std::vector<uint8_t>(8, 1)).WriteTo(dir.file("lib.kdx"));
  // Every damaged library the viewer knows of, each with its box; the whole one last.
  for (const DamagedLibrary& damaged : DamagedLibraries()) {
    WriteFileBytes(dir.file("damaged.kdx"), damaged.bytes);
    const Status<> opened =
        program.viewer.OpenLibrary(QString::fromStdString(dir.file("damaged.kdx")));
    // What the error report shows.
    if (!opened.ok()) texts << QString::fromStdString(opened.error);
    texts << EveryWindowsTexts();
  }
  EXPECT_TRUE(program.viewer.OpenLibrary(QString::fromStdString(dir.file("lib.kdx"))).ok());
  form.Action(ui::Command::Help)->trigger();
  auto* help = form.findChild<ui::HelpWindow*>();
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->Browser()->source(), QUrl(QStringLiteral("qrc:/help/zorvan_en.html")));
  texts << EveryWindowsTexts();

  // The modal ones, read while they are open: the About box and the status log.
  for (ui::Command command : {ui::Command::About, ui::Command::StatusLog}) {
    QTimer::singleShot(0, [&texts] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      CollectTexts(*modal, texts);
      modal->close();
    });
    form.Action(command)->trigger();
  }

  ASSERT_GE(boxes.boxes.size(), 2u);
  for (const ui::MessageRequest& box : boxes.boxes) texts << box.caption << box.text;
  ASSERT_EQ(questions.asked.size(), 1u);
  for (const ui::YesNoQuestion& q : questions.asked) texts << q.caption << q.text << q.check_box;

  EXPECT_TRUE(texts.filter(QStringLiteral("Released ")).size() >= 1);
  EXPECT_TRUE(texts.filter(QStringLiteral("Zorvan — picture editor")).size() >= 1);
  EXPECT_TRUE(texts.filter(QStringLiteral("Brightness threshold (not used)")).size() >= 1);
  EXPECT_EQ(Cyrillic(texts), QStringList());
  EXPECT_GT(texts.size(), 300);
  program.editor.Form()->hide();
}

// The Russian windows keep the picture editor's names of its tools, panel and toolbar as it has
// always shown them, in English, and give its own messages and hints in Russian.
TEST(LanguageTest, TheRussianEditorKeepsItsNamesAndSpeaksRussianOtherwise) {
  ASSERT_TRUE(ui::UseWindowLanguage(Language::Russian));
  editor::TDrawForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Light Lib Ruror Azidido"));
  QStringList tools;
  for (int i = 0; i < form.cbTool->count(); ++i) tools << form.cbTool->itemText(i);
  EXPECT_EQ(tools, QStringList({"Line", "Rectangle", "RoundRect", "Arc", "Ellipse", "TextOut"}));
  EXPECT_EQ(form.btnLineColor->text(), QStringLiteral("Color..."));
  EXPECT_EQ(form.undoButton->toolTip(), QStringLiteral("Отменить (Ctrl+Z)"));
}

// The choice on the "Общие" tab is kept in the settings file, only once made, and read back.
TEST(LanguageTest, TheChoiceIsKeptInTheSettingsFile) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "zorvan.INI";
  {
    ui::ProgramWindows program(file);
    QComboBox* choice = Child<QComboBox>(program.settingsDialog, "languageCombo");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->currentText(), QStringLiteral("как в системе"));
    program.form.SaveDesktop();
    EXPECT_EQ(IniFile::Load(file).Value("Common", "Language"), std::nullopt);
    choice->setCurrentIndex(2);
    EXPECT_EQ(choice->currentText(), QStringLiteral("английский"));
    program.form.SaveDesktop();
  }
  EXPECT_EQ(IniFile::Load(file).Value("Common", "Language"), "en");
  EXPECT_EQ(ReadLanguageChoice(IniFile::Load(file)), LanguageChoice::English);
  ui::ProgramWindows again(file);
  again.form.LoadDesktop();
  EXPECT_EQ(again.settingsDialog.ChosenLanguage(), LanguageChoice::English);
}

}  // namespace
}  // namespace zorvan::testing
