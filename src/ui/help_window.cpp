/*
 * Shows help pages from the program's resources in a text browser. The page is chosen at each
 * request, so a changed language takes effect the next time the contents are asked for, even in a
 * window that is already open.
 */
#include "ui/help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "common/translation.h"

namespace zorvan::ui {

namespace {
// The help in the windows' language.
QUrl Contents() {
  return QUrl(CurrentLanguage() == Language::English ? QStringLiteral("qrc:/help/zorvan_en.html")
                                                     : QStringLiteral("qrc:/help/zorvan.html"));
}
}  // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(tr("Справка: Zorvan"));
  resize(560, 480);

  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(false);

  auto* contents = new QPushButton(tr("&Содержание"), this);
  auto* back = new QPushButton(tr("&Назад"), this);
  auto* close = new QPushButton(tr("&Закрыть"), this);
  // Nothing has been visited yet; from here on the browser's backwardAvailable signal switches the
  // button.
  back->setEnabled(false);
  connect(contents, &QPushButton::clicked, this, &HelpWindow::ShowContents);
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back);
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_, 1);
}

void HelpWindow::ShowContents() {
  browser_->setSource(Contents());
  browser_->scrollToAnchor(QStringLiteral("contents"));
  // show() does nothing for a window that is already visible, so raise() and activateWindow()
  // bring it forward from behind the others.
  show();
  raise();
  activateWindow();
}

}  // namespace zorvan::ui
