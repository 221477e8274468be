#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QDialog>
#include <QSpinBox>

#include "conversion/conversion_host.h"
#include "settings/conversion_settings.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QTabWidget;

namespace zorvan::ui {

// A spin field that takes any whole number as it is typed. A number outside the range counts as
// the nearest limit, and the field shows that limit once it is set by program or loses the
// focus; text that is no number (a lone minus sign, nothing) counts as the minimum.
class SpinEdit : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;
  // The number as typed, not held within the range; the minimum when the text is no number.
  int TypedValue() const;

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  int valueFromText(const QString& text) const override;
};

// The settings dialog (MultPageDlg): every control is bound to one field of the settings record
// and writes into it on every change, so a running conversion, which pumps events between
// frames, sees an edit at its next read. There is no OK button; closing only hides the dialog.
class TMultPageDlg : public QDialog {
  Q_OBJECT

 public:
  // The tabs, in order.
  enum Page { kPageKdx = 0, kPageImg = 1, kPageFlc = 2, kPageColour = 3, kPageCommon = 4 };

  // control is the main window's: colour edits make a paused FLIC conversion redraw its frame.
  TMultPageDlg(ConversionSettings& settings, ConversionControl& control, QWidget* parent = nullptr);

  ConversionSettings& Settings() { return settings_; }

  // Shows the dialog without waiting for it, on a tab (0-4), or on the tab it showed last for -1;
  // an open dialog comes to the front.
  void ShowOnTab(int tab);
  int ActivePage() const;
  void SetActivePage(int tab);
  // The record was read from the settings file: the controls show it, the frame-size choice and
  // the placement option take effect, and the stored tab is shown.
  void SettingsRead(int32_t active_page);

  // The brightness limits (red, green, blue). Shown, disabled, and used by nothing.
  std::array<int, 3> BrightnessLimits() const;

  // Event handlers, named after their controls and events.
  void RadioGroup1Click();
  void CheckBox5Click();
  // Coupled pairs 1-6: spin field n and scroll bar n hold the same value.
  void SpinEdit1Change() { SpinEditChange(1); }
  void SpinEdit2Change() { SpinEditChange(2); }
  void SpinEdit3Change() { SpinEditChange(3); }
  void SpinEdit4Change() { SpinEditChange(4); }
  void SpinEdit5Change() { SpinEditChange(5); }
  void SpinEdit6Change() { SpinEditChange(6); }
  void ScrollBar1Change() { ScrollBarChange(1); }
  void ScrollBar2Change() { ScrollBarChange(2); }
  void ScrollBar3Change() { ScrollBarChange(3); }
  void ScrollBar4Change() { ScrollBarChange(4); }
  void ScrollBar5Change() { ScrollBarChange(5); }
  void ScrollBar6Change() { ScrollBarChange(6); }
  void Button1Click() { SetLimits(100); }
  void Button2Click() { SetLimits(70); }
  void Button3Click() { SetLimits(85); }
  void Button4Click() { StepOffsets(+1); }
  void Button5Click() { StepOffsets(-1); }
  void Button6Click();
  void N2Click();
  void N3Click();
  void CancelBtnClick() { hide(); }

  // Controls, by their component names.
  QTabWidget* PageControl1;
  // Tab 0
  QGroupBox* RadioGroup1;
  QButtonGroup* RadioGroup1Items;  // ids 0-3 are the item indexes
  QLabel* Label4;
  QLabel* Label5;
  SpinEdit* SpinEdit10;
  SpinEdit* SpinEdit11;
  QGroupBox* GroupBox1;
  SpinEdit* SpinEdit12;
  SpinEdit* SpinEdit13;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox4;
  // Tab 1
  QGroupBox* GroupBox4;
  SpinEdit* SpinEdit8;
  SpinEdit* SpinEdit9;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox5;
  QLabel* Label1;
  SpinEdit* SpinEdit7;
  // Tab 2
  QCheckBox* CheckBox8;  // AcceptUnfinished
  QPushButton* CancelBtn;
  // Tab 3
  QGroupBox* GroupBox2;
  QGroupBox* GroupBox3;
  std::array<SpinEdit*, 6> SpinEdits;     // SpinEdit1 .. SpinEdit6
  std::array<QScrollBar*, 6> ScrollBars;  // ScrollBar1 .. ScrollBar6
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button6;
  QCheckBox* CheckBox6;
  // Tab 4
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox7;
  // The window's popup menu: "&Размещение Окна" with "&Стандартное" (N3), "&Поверх остальных" (N2).
  QMenu* PopupMenu1;
  QAction* N3;
  QAction* N2;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* CreateKdxPage();
  QWidget* CreateImgPage();
  QWidget* CreateFlcPage();
  QWidget* CreateColourPage();
  QWidget* CreateCommonPage();
  void CreatePopupMenu();

  // A control that stores a field of the record: its range comes from the field, and each change
  // is written into the record at once.
  SpinEdit* BoundSpin(QWidget* parent, const char* field);
  QCheckBox* BoundCheck(QWidget* parent, const QString& caption, const char* field);
  // A coupled pair n (1-6); the spin field of an offset pair is also bound to its field.
  void CreatePair(int n, QWidget* parent, int min, int max, const char* field);
  void SpinEditChange(int n);
  void ScrollBarChange(int n);
  void SetLimits(int value);
  void StepOffsets(int step);
  void SetFrameSizeItem(int item);
  // Shows the record in every bound control, as if each were set by program.
  void SettingsToControls();
  void SetStayOnTop(bool on);

  struct Binding {
    QWidget* control;
    const SettingField* field;
  };

  ConversionSettings& settings_;
  ConversionControl& control_;
  std::vector<Binding> bindings_;
};

}  // namespace zorvan::ui
