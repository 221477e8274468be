#pragma once

#include <QString>

class QAction;
class QWidget;

namespace zorvan::ui {

// A hint of two parts is split at its "|": the part before it is the tooltip, the part after it
// the text that the status line shows. A hint without "|" serves as both.
struct HintParts {
  QString tip;
  QString status;
};
HintParts SplitHint(const QString& hint);

// Gives a control its hint: the tooltip at once, the whole hint kept for the status line.
void SetHint(QWidget* widget, const QString& hint);
// A menu item's status text reaches the window through the item's status tip.
void SetHint(QAction* action, const QString& hint);
// The hint given to the control itself, or an empty string.
QString HintOf(const QWidget* widget);

}  // namespace zorvan::ui
