/*
 * Stores hints on controls and menu items and splits them into tooltip and status text.
 */
#include "ui/hints.h"

#include <QAction>
#include <QVariant>
#include <QWidget>

namespace zorvan::ui {

namespace {
constexpr char kHintProperty[] = "zorvanHint";
}

HintParts SplitHint(const QString& hint) {
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  if (bar < 0) return HintParts{hint, hint};
  // The first "|" splits, so "Open|Open a file" gives "Open" and "Open a file", and "|Text" gives
  // an empty tooltip.
  return HintParts{hint.left(bar), hint.mid(bar + 1)};
}

void SetHint(QWidget* widget, const QString& hint) {
  widget->setProperty(kHintProperty, hint);
  widget->setToolTip(SplitHint(hint).tip);
}

void SetHint(QAction* action, const QString& hint) {
  const HintParts parts = SplitHint(hint);
  action->setToolTip(parts.tip);
  action->setStatusTip(parts.status);
}

QString HintOf(const QWidget* widget) {
  return widget->property(kHintProperty).toString();
}

}  // namespace zorvan::ui
