/*
 * The label keeps the whole text apart from the part it shows and cuts it anew after each resize,
 * so the text comes back when the label grows.
 */
#include "ui/elided_label.h"

#include <algorithm>

#include <QTextDocument>

namespace zorvan::ui {

QString PlainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style=\"white-space:pre\">%1</p>").arg(text.toHtmlEscaped());
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // With the width ignored, a long path cannot widen the layout.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::SetWholeText(const QString& text) {
  whole_ = text;
  Elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void ElidedLabel::Elide() {
  const QString shown =
      fontMetrics().elidedText(whole_, Qt::ElideRight, std::max(contentsRect().width(), 1));
  setText(shown);
  // No tooltip when nothing was cut.
  setToolTip(shown == whole_ ? QString() : PlainToolTip(whole_));
}

}  // namespace zorvan::ui
