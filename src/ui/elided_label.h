#pragma once

#include <QLabel>
#include <QString>

namespace zorvan::ui {

// A tooltip that shows text as it stands. Qt takes a tooltip that looks like HTML (a file named
// "<img src=...>.flc") for HTML; such a one is given escaped, so that a name cannot draw.
QString PlainToolTip(const QString& text);

// A one-line label for status texts of any length (a saved file's full path): it shows as much of
// its text as fits, cut with "…", the whole text in its tooltip, and never asks its window for
// more width.
class ElidedLabel : public QLabel {
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void SetWholeText(const QString& text);
  const QString& WholeText() const { return whole_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();

  QString whole_;
};

}  // namespace zorvan::ui
