#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include <QDialog>
#include <QSpinBox>

#include "common/translation.h"
#include "conversion/conversion_host.h"
#include "settings/conversion_settings.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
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
  // The coupled pairs of the colour tab, indexes into pairEdits and pairBars: the three
  // brightness limits, then the three colour offsets.
  enum Pair { kLimitRed, kLimitGreen, kLimitBlue, kOffsetRed, kOffsetGreen, kOffsetBlue };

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
  // Shows the record in every bound control, as if each were set by program: after a change made
  // elsewhere (the unfinished-FLIC question's "Больше не спрашивать").
  void SettingsToControls();

  // The brightness limits (red, green, blue). Shown, disabled, and used by nothing.
  std::array<int, 3> BrightnessLimits() const;

  // Event handlers.
  void OnFrameSizeChosen();
  void OnSaveBmpToggled();
  // Coupled pairs: a pair's spin field and scroll bar hold the same value.
  void OnPairEditChanged(int pair);
  void OnPairBarMoved(int pair);
  void OnLimitReset() { SetLimits(100); }
  void OnLimit70() { SetLimits(70); }
  void OnLimit85() { SetLimits(85); }
  void OnOffsetsUp() { StepOffsets(+1); }
  void OnOffsetsDown() { StepOffsets(-1); }
  void OnOffsetsReset();
  void OnStayOnTopChosen();
  void OnStandardPlacementChosen();
  void OnCloseClicked() { hide(); }
  void OnOutputFolderPick();

  // Controls.
  QTabWidget* pages;
  // Tab 0
  QGroupBox* frameSizeGroup;
  QButtonGroup* frameSizeItems;  // ids 0-3 are the item indexes
  QLabel* customWidthLabel;
  QLabel* customHeightLabel;
  SpinEdit* customWidthEdit;
  SpinEdit* customHeightEdit;
  QGroupBox* startPositionGroup;
  SpinEdit* startXEdit;
  SpinEdit* startYEdit;
  QCheckBox* writeFramesCheck;
  QCheckBox* duplicateFramesCheck;
  // Tab 1
  QGroupBox* imgSizeGroup;
  QGroupBox* sheetGroup;
  SpinEdit* sheetCellWidthEdit;
  SpinEdit* sheetCellHeightEdit;
  SpinEdit* imgWidthEdit;
  SpinEdit* imgHeightEdit;
  QCheckBox* scanImgAlwaysCheck;
  QCheckBox* saveBmpCheck;
  QLabel* bmpPeriodLabel;
  SpinEdit* bmpPeriodEdit;
  // Tab 2
  QCheckBox* acceptUnfinishedCheck;
  QCheckBox* readAsPlayedCheck;
  QPushButton* closeButton;
  // Tab 3
  QGroupBox* brightnessLimitGroup;
  QGroupBox* colourOffsetGroup;
  std::array<SpinEdit*, 6> pairEdits;  // by Pair
  std::array<QScrollBar*, 6> pairBars;
  QPushButton* limitResetButton;
  QPushButton* limit70Button;
  QPushButton* limit85Button;
  QPushButton* offsetsUpButton;
  QPushButton* offsetsDownButton;
  QPushButton* offsetsResetButton;
  QCheckBox* useColourOffsetsCheck;
  QCheckBox* ditherCheck;
  SpinEdit* ditherStrengthEdit;
  QGroupBox* transparencyGroup;
  SpinEdit* transparentColourEdit;
  QLabel* transparentColourSwatch;  // the key colour itself, beside its number
  SpinEdit* alphaThresholdEdit;
  // Tab 4
  QCheckBox* previewInWindowCheck;
  QCheckBox* showFrameBoxCheck;
  // Where libraries go: a folder typed or picked with the button; empty, beside each source.
  QLabel* outputFolderLabel;
  QLineEdit* outputFolderEdit;
  QPushButton* outputFolderButton;
  // What an Aseprite file makes: one library of all its frames, or one library per tag.
  QLabel* asepriteTagsLabel;
  QComboBox* asepriteTagsCombo;
  // The windows' language (as the system's, Russian, English), from the next start on: the
  // settings file keeps it, and the program reads it before it makes its windows.
  QLabel* languageLabel;
  QComboBox* languageCombo;
  LanguageChoice ChosenLanguage() const;
  void SetChosenLanguage(LanguageChoice choice);
  // The window's popup menu: "&Размещение Окна" with "&Стандартное" and "&Поверх остальных".
  QMenu* popupMenu;
  QAction* standardPlacementItem;
  QAction* stayOnTopItem;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The output folder as the window's path (ui/native_path.h): the edit shows its shown form,
  // and while it does, the folder keeps its bytes.
  QString output_folder_;
  QWidget* CreateKdxPage();
  QWidget* CreateImgPage();
  QWidget* CreateFlcPage();
  QWidget* CreateColourPage();
  QWidget* CreateCommonPage();
  void CreatePopupMenu();

  // A control that stores a field of the record: its range comes from the field, and each change
  // is written into the record at once.
  SpinEdit* BoundSpin(QWidget* parent, const char* field);
  // A row of a size or a position: a label (its mnemonic leads to the field) and the field bound
  // to its setting.
  struct XYRow {
    const char* field;
    QString caption;
    QString hint;
    SpinEdit** edit;
    QLabel** label = nullptr;  // kept where the label follows its field's enabled state
  };
  // The X row above the Y row.
  QGridLayout* BoundXY(QWidget* parent, const XYRow& x, const XYRow& y);
  // A row of push buttons, each with its handler.
  struct RowButton {
    QPushButton* TMultPageDlg::*button;
    QString caption;
    const char* name;
    QString hint;
    void (TMultPageDlg::*handler)();
  };
  QHBoxLayout* ButtonRow(QWidget* parent, std::initializer_list<RowButton> buttons);
  QCheckBox* BoundCheck(QWidget* parent, const QString& caption, const char* field);
  // A coupled pair; the spin field of an offset pair is also bound to its field.
  void CreatePair(Pair pair, QWidget* parent, int min, int max, const char* field);
  void SetLimits(int value);
  void StepOffsets(int step);
  void SetFrameSizeItem(int item);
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
