#include "ui/zorvan_program.h"

#include <QApplication>

#include "settings/conversion_settings.h"
#include "ui/image_form.h"
#include "ui/message_box.h"

namespace zorvan::ui {

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) {
    icon.addFile(QStringLiteral(":/icons/zorvan-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

int RunZorvan(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("zorvan"));
  // The program ends when its main window closes or the quit command runs, not when some other
  // window happens to be the last one.
  QApplication::setQuitOnLastWindowClosed(false);

  // One record of options for the whole run; the settings dialog edits it in place.
  ConversionSettings settings;
  TImageForm form(settings);
  QApplication::setWindowIcon(form.windowIcon());
  // The settings dialog, the settings file and the picture editor attach through form.hooks.
  // Placement, last folder, preview stretch, all settings.
  RunGuarded([&form] { form.LoadDesktop(); },
             [&form](const QString& message) { form.ReportError(message); });

  if (form.windowState() & Qt::WindowMinimized) {
    form.showMinimized();
  } else {
    form.show();
  }
  return QApplication::exec();
}

}  // namespace zorvan::ui
