#include "ui/zorvan_program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include "pictures/picture_file.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "ui/message_box.h"
#include "ui/native_path.h"
#include "ui/preview_picture.h"
#include "ui/window_places.h"

namespace zorvan::ui {

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) {
    icon.addFile(QStringLiteral(":/icons/zorvan-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

bool InstallQtTranslations() {
  // Owned by the application, which holds only a pointer to an installed translator.
  auto* translator = new QTranslator(qApp);
  if (!translator->load(QStringLiteral("qtbase_ru"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

namespace {

// The windows' catalogue names each text's context by its class alone, as lupdate reads it; tr()
// asks by the class's full name (zorvan::ui::TImageForm).
class ClassTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* source_text, const char* disambiguation,
                    int n) const override {
    const char* name = context;
    for (const char* c = context; c && *c; ++c) {
      if (c[0] == ':' && c[1] == ':') name = c + 2;
    }
    return QTranslator::translate(name, source_text, disambiguation, n);
  }
};

}  // namespace

bool UseWindowLanguage(Language language) {
  // The English catalogue holds the windows' texts; the Russian one only the picture editor's own
  // messages and hints, whose source is English.
  auto* windows = new ClassTranslator(qApp);
  bool found = windows->load(language == Language::English ? QStringLiteral(":/i18n/zorvan_en.qm")
                                                           : QStringLiteral(":/i18n/zorvan_ru.qm"));
  if (found) {
    QCoreApplication::installTranslator(windows);
  } else {
    delete windows;
  }
  // Qt's own texts are written in English.
  if (language == Language::Russian) found = InstallQtTranslations() && found;
  // After Qt's translators: it sets the process's LANGUAGE, which Qt would read as well.
  // The core's texts are written in Russian: that choice has no catalogue of them to find.
  const bool core = UseLanguage(language, "zorvan") || language == Language::Russian;
  return core && found;
}

ProgramWindows::ProgramWindows(const std::filesystem::path& settings_file)
    : form(settings),
      settingsDialog(settings, form.Control()),
      desktop(form, settingsDialog, viewer, settings_file) {
  // The windows open beside the main window, or over it away from its preview, unless placed
  // before; wherever they were put, each show brings them back onto the screens there are now.
  for (QWidget* window : std::initializer_list<QWidget*>{&form, &settingsDialog, &viewer})
    KeepOnScreenAtEveryShow(*window);
  form.hooks.showSettings = [this](int tab) {
    PlaceBesideOnce(settingsDialog, form, PreviewOnScreen());
    settingsDialog.ShowOnTab(tab);
  };
  editor.placeNew = [this](QWidget& window) {
    PlaceBeside(window, form, PreviewOnScreen());
    KeepOnScreenAtEveryShow(window);
  };
  form.hooks.settingsChanged = [this] { settingsDialog.SettingsToControls(); };
  form.hooks.loadDesktop = [this] { desktop.LoadDesktop(); };
  form.hooks.saveDesktop = [this] { return desktop.SaveDesktop(); };
  form.hooks.showPicture = [this](const QImage& picture) { editor.ShowPicture(picture); };
  form.hooks.takePicture = [this] { return editor.TakePicture(); };
  form.hooks.showLibrary = [this](const QString& path) {
    PlaceBesideOnce(viewer, form, PreviewOnScreen());
    return viewer.OpenLibrary(path);
  };
}

QRect ProgramWindows::PreviewOnScreen() {
  const QWidget& preview = form.Preview();
  return QRect(preview.mapToGlobal(QPoint(0, 0)), preview.size());
}

void ProgramWindows::Start() {
  // Placement, last folder, preview stretch, all settings.
  RunGuarded([this] { form.LoadDesktop(); },
             [this](const QString& message) { form.ReportError(message); });
  // Once for the process, from the settings file: Qt keeps one allocation limit for all readers.
  pictures::SetPictureBudget(settings.MaxPictureMegabytes());
  if (form.windowState() & Qt::WindowMinimized) {
    form.showMinimized();
  } else {
    form.show();
  }
}

std::string PrivateRuntimeFolder(const std::string& temp_dir, uid_t uid) {
  const std::string folder = temp_dir + "/runtime-" + std::to_string(uid);
  if (mkdir(folder.c_str(), 0700) == 0) return folder;
  struct stat st {};
  if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid &&
      (st.st_mode & 0777) == 0700) {
    return folder;
  }
  // Someone else's, a link or open to others: not ours to use or to change.
  std::vector<char> name(folder.begin(), folder.end());
  for (char c : std::string("-XXXXXX")) name.push_back(c);
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return {};
  return name.data();
}

QStringList PathsFromArguments(int argc, char** argv) {
  // As bytes: Qt's list of the arguments would turn a name that is not UTF-8 into another name.
  QStringList paths;
  for (int i = 1; i < argc; ++i)
    paths << (*argv[i] ? AbsolutePath(PathFromBytes(argv[i])) : QString());
  return paths;
}

int RunZorvan(int argc, char** argv) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime == nullptr || !*runtime) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = PrivateRuntimeFolder(tmp && *tmp ? tmp : "/tmp", getuid());
    if (!folder.empty()) setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  QApplication app(argc, argv);
  UseWindowLanguage(
      DecideLanguage(ReadLanguageChoice(IniFile::Load(ProgramSettingsFile())), Program::Window));
  // Files and folders named on the command line, taken before the settings file moves the
  // current folder: relative names count from where the program was started.
  // Read from argv, which QApplication has rid of its own options.
  const QStringList paths = PathsFromArguments(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zorvan"));
  // The program ends when its main window closes or the quit command runs, not when some other
  // window happens to be the last one.
  QApplication::setQuitOnLastWindowClosed(false);

  ProgramWindows windows(ProgramSettingsFile());
  QApplication::setWindowIcon(windows.form.windowIcon());
  windows.Start();
  TImageForm& form = windows.form;
  if (!paths.isEmpty()) QTimer::singleShot(0, &form, [&form, paths] { form.OpenPaths(paths); });
  return QApplication::exec();
}

}  // namespace zorvan::ui
