#pragma once

#include <QWidget>

class QTextBrowser;

namespace zorvan::ui {

// The program's help, bundled with it, in a window of its own.
class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // Shows the window (brought to the front when it is open) at the contents.
  void ShowContents();
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace zorvan::ui
