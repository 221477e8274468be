#include "ui/message_box.h"

#include <algorithm>
#include <exception>
#include <new>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

#include "ui/native_path.h"

namespace zorvan::ui {

namespace {

QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::Information:
      break;
  }
  return QMessageBox::Information;
}

// Makes a box at least as wide as its caption needs, within its screen: a box is sized from its
// text alone, and a long caption would be cut by the window frame.
void FitCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  // The caption's font is the window system's; the application font is the closest guess, and
  // the buttons of the title bar take room beside it.
  const int caption = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160;
  const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
  const int room = screen ? screen->availableGeometry().width() - 40 : caption;
  const int width = std::min(caption, room);
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

bool ShowMessageBox(QWidget* parent, const MessageRequest& request) {
  // Some texts break their lines with CR LF; a lone LF is what a box shows cleanly.
  QString text = request.text;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QMessageBox box(QtIcon(request.icon), request.caption, text, QMessageBox::NoButton, parent);
  box.setTextFormat(Qt::PlainText);
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  if (request.ok_cancel) {
    box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    box.setEscapeButton(ok);
  }
  box.setDefaultButton(ok);
  FitCaption(box);
  box.exec();
  return box.clickedButton() == ok;
}

YesNoAnswer AskYesNo(QWidget* parent, const YesNoQuestion& question) {
  QMessageBox box(QMessageBox::Question, question.caption, question.text, QMessageBox::NoButton,
                  parent);
  box.setTextFormat(Qt::PlainText);
  QPushButton* yes =
      box.addButton(QCoreApplication::translate("MessageBox", "Да"), QMessageBox::YesRole);
  QPushButton* no =
      box.addButton(QCoreApplication::translate("MessageBox", "Нет"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  FitCaption(box);
  QCheckBox* check = nullptr;
  if (!question.check_box.isEmpty()) {
    check = new QCheckBox(question.check_box, &box);
    box.setCheckBox(check);
  }
  box.exec();
  return {box.clickedButton() == yes, check != nullptr && check->isChecked()};
}

QString ApplicationTitle() {
  return QCoreApplication::translate("MessageBox", "Преобразование файлов в KDX 32 DuzavAza");
}

QString ErrorReportText(const QString& message) {
  if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
  return message;
}

void RunGuarded(const std::function<void()>& command,
                const std::function<void(const QString& message)>& report) {
  QString message;
  try {
    command();
    return;
  } catch (const std::bad_alloc&) {
    message = QCoreApplication::translate("MessageBox", "Недостаточно памяти");
  } catch (const std::exception& e) {
    message = ShownText(e.what());
  } catch (...) {
    message = QCoreApplication::translate("MessageBox", "Неизвестная ошибка");
  }
  try {
    report(message);
  } catch (...) {
    // The report itself failed (no memory left for a box): nothing more can be shown.
  }
}

}  // namespace zorvan::ui
