#include "ui/zorvan_program.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include "editor/draw_form.h"
#include "settings/conversion_settings.h"
#include "ui/desktop_settings.h"
#include "ui/image_form.h"
#include "ui/library_viewer.h"
#include "ui/message_box.h"
#include "ui/settings_dialog.h"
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

int RunZorvan(int argc, char** argv) {
  QApplication app(argc, argv);
  InstallQtTranslations();
  // Files and folders named on the command line, taken before the settings file moves the
  // current folder: relative names count from where the program was started.
  QStringList paths;
  for (const QString& argument : QApplication::arguments().mid(1))
    paths << QFileInfo(argument).absoluteFilePath();
  QApplication::setApplicationName(QStringLiteral("zorvan"));
  // The program ends when its main window closes or the quit command runs, not when some other
  // window happens to be the last one.
  QApplication::setQuitOnLastWindowClosed(false);

  // Made on first use; declared before the main window so that it outlives it.
  editor::PictureEditor editor;
  // One record of options for the whole run; the settings dialog edits it in place.
  ConversionSettings settings;
  TImageForm form(settings);
  QApplication::setWindowIcon(form.windowIcon());
  // Declared after the form, so it goes first at the end.
  TMultPageDlg settings_dialog(settings, form.Control());
  LibraryViewer viewer;
  DesktopSettings desktop(form, settings_dialog, viewer, ProgramSettingsFile());
  // The windows open beside the main window, not over it, unless placed before.
  form.hooks.showSettings = [&](int tab) {
    PlaceBesideOnce(settings_dialog, form);
    settings_dialog.ShowOnTab(tab);
  };
  editor.placeNew = [&form](QWidget& window) { PlaceBeside(window, form); };
  form.hooks.settingsChanged = [&] { settings_dialog.SettingsToControls(); };
  form.hooks.loadDesktop = [&] { desktop.LoadDesktop(); };
  form.hooks.saveDesktop = [&] { desktop.SaveDesktop(); };
  form.hooks.showPicture = [&editor](const QImage& picture) { editor.ShowPicture(picture); };
  form.hooks.takePicture = [&editor] { return editor.TakePicture(); };
  form.hooks.showLibrary = [&](const QString& path) {
    PlaceBesideOnce(viewer, form);
    viewer.OpenLibrary(path);
  };
  // Placement, last folder, preview stretch, all settings.
  RunGuarded([&form] { form.LoadDesktop(); },
             [&form](const QString& message) { form.ReportError(message); });

  if (form.windowState() & Qt::WindowMinimized) {
    form.showMinimized();
  } else {
    form.show();
  }
  if (!paths.isEmpty()) QTimer::singleShot(0, &form, [&form, paths] { form.OpenPaths(paths); });
  return QApplication::exec();
}

}  // namespace zorvan::ui
