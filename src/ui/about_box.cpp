/*
 * Builds a fixed-size dialog once, in its constructor: a sunken panel with an icon and lines of
 * text, and an OK button under it. Each widget gets a Qt parent, so the dialog frees them all. A
 * click on OK ends in accept(), and every showing centres the box again on its screen.
 */
#include "ui/about_box.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/version.h"
#include "ui/zorvan_program.h"

namespace zorvan::ui {

namespace {

// Plain text format stops Qt from reading markup into the text. Callers pass only the horizontal
// alignment, since vertical centring is added here.
QLabel* PlainLabel(const QString& text, QWidget* parent, Qt::Alignment align = Qt::AlignLeft) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("О программе"));
  setFixedSize(373, 266);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);

  auto* icon = new QLabel(panel);
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  icon->setFixedSize(32, 32);
  auto* head = new QVBoxLayout;
  head->addWidget(PlainLabel(QStringLiteral("Product Name: Zorvan"), panel));
  head->addWidget(PlainLabel(QStringLiteral("Версия 0.9.3  от 25 января 1999"), panel));
  // The build's own version, beside the box's historic texts, so a report can name the build.
  head->addWidget(
      PlainLabel(QStringLiteral("Product Version: %1").arg(QLatin1String(kVersion)), panel));
  // The icon keeps to the top when the text column is taller, and the column's stretch of 1 gives
  // it the width left over.
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addSpacing(8);
  top->addLayout(head, 1);

  auto* panel_layout = new QVBoxLayout(panel);
  panel_layout->addLayout(top);
  // This stretch and the equal one after the notice split the spare height, so the notice floats
  // midway between the head and the last lines.
  panel_layout->addStretch(1);
  panel_layout->addWidget(PlainLabel(
      QStringLiteral("Преобразует анимации в библиотеки спрайтов KDX.\nСвободная программа, "
                     "лицензия MIT."),
      panel, Qt::AlignHCenter));
  panel_layout->addStretch(1);
  panel_layout->addWidget(
      PlainLabel(QStringLiteral("Comments: Converting Flic, BMP or  IMG to our KDX"), panel,
                 Qt::AlignHCenter));
  panel_layout->addWidget(PlainLabel(QStringLiteral("For Windows 95/NT"), panel));

  okButton = new QPushButton(QStringLiteral("&OK"), this);
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &TAboutBox::OnOkClicked);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel, 1);
  layout->addWidget(okButton, 0, Qt::AlignHCenter);
}

void TAboutBox::showEvent(QShowEvent* event) {
  // The available geometry leaves out taskbars. For a free area of 1920x1040 at the origin the
  // centres are (959, 519) and (186, 132), so the box moves to (773, 387).
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  QDialog::showEvent(event);
}

}  // namespace zorvan::ui
