#pragma once

#include <QDialog>

class QPushButton;

namespace zorvan::ui {

// The About box (AboutBox): the program's name, version and notice on a sunken panel, and a
// button that closes it.
class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QPushButton* okButton;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnOkClicked() { accept(); }
};

}  // namespace zorvan::ui
