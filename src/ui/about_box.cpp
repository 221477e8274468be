/*
 * Builds a small about dialog of fixed size and centres it on its screen when it is shown. The
 * constructor stacks an icon and text labels on a sunken panel above an OK button, whose click
 * goes to OnOkClicked. The label texts pass through tr, and the release line also checks whether
 * its translation asks for a date.
 */
#include "ui/about_box.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "common/version.h"
#include "ui/zorvan_program.h"

namespace zorvan::ui {

namespace {

// Plain text format stops Qt from taking a translated string for markup. Vertical centring is
// added here, so callers pass only the horizontal part.
QLabel* PlainLabel(const QString& text, QWidget* parent, Qt::Alignment align = Qt::AlignLeft) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

// Widgets are given parents and layouts end up attached to one, so Qt deletes them with the
// dialog.
TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(tr("О программе"));
  // The dialog does not grow with its contents, so longer translations must still fit this size.
  setFixedSize(373, 266);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);

  auto* icon = new QLabel(panel);
  icon->setPixmap(ProgramIcon().pixmap(32, 32));
  icon->setFixedSize(32, 32);
  auto* head = new QVBoxLayout;
  head->addWidget(PlainLabel(tr("Product Name: Zorvan"), panel));
  // The box's historic line. A translation says when this version was released instead, in the
  // place of %1.
  QString released = tr("Версия 0.9.3  от 25 января 1999");
  if (released.contains(QLatin1String("%1"))) {
    // kReleaseDate must be in ISO form; otherwise the date is invalid and %1 is replaced by
    // nothing.
    const QDate day = QDate::fromString(QLatin1String(kReleaseDate), Qt::ISODate);
    released = released.arg(QLocale().toString(day, QStringLiteral("d MMMM yyyy")));
  }
  head->addWidget(PlainLabel(released, panel));
  // The build's own version, beside the box's historic texts, so a report can name the build.
  head->addWidget(PlainLabel(tr("Product Version: %1").arg(QLatin1String(kVersion)), panel));
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addSpacing(8);
  top->addLayout(head, 1);

  auto* panel_layout = new QVBoxLayout(panel);
  panel_layout->addLayout(top);
  // This stretch and the equal one below share the spare height, which centres the description
  // between them.
  panel_layout->addStretch(1);
  panel_layout->addWidget(
      PlainLabel(tr("Преобразует анимации в библиотеки спрайтов KDX.\nСвободная программа, "
                    "лицензия MIT."),
                 panel, Qt::AlignHCenter));
  panel_layout->addStretch(1);
  QLabel* comments =
      PlainLabel(tr("Comments: Converting Flic, BMP or  IMG to our KDX"), panel, Qt::AlignHCenter);
  comments->setWordWrap(true);
  panel_layout->addWidget(comments);
  panel_layout->addWidget(PlainLabel(tr("For Windows 95/NT"), panel));

  okButton = new QPushButton(tr("&OK"), this);
  okButton->setDefault(true);
  connect(okButton, &QPushButton::clicked, this, &TAboutBox::OnOkClicked);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel, 1);
  layout->addWidget(okButton, 0, Qt::AlignHCenter);
}

void TAboutBox::showEvent(QShowEvent* event) {
  // Subtracting the dialog's own centre turns the screen's centre into a top left corner. On a
  // 1920 by 1040 area at 0,0 that is (959, 519) minus (186, 132), or (773, 387).
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  QDialog::showEvent(event);
}

}  // namespace zorvan::ui
