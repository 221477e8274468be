#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QStringList>

#include "conversion/conversion_host.h"
#include "conversion/conversion_result.h"
#include "settings/conversion_settings.h"
#include "ui/elided_label.h"
#include "ui/message_box.h"
#include "ui/window_host.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTimer;
class QToolButton;

namespace zorvan::ui {

class BrowserPanel;
class DirectoryListBox;
class DriveComboBox;
class FileListBox;
class FilterComboBox;
class HelpWindow;
class PreviewPicture;
class TAboutBox;

// The windows that the main window opens but that live elsewhere. Each command does nothing
// while its hook is empty.
struct ImageFormHooks {
  // Shows the settings dialog without waiting for it, on a tab (0-4), or on the tab it showed
  // last when tab is -1.
  std::function<void(int tab)> showSettings;
  // The settings file. A save that raises stops the window from closing: the error report shows
  // the message and the window stays open.
  std::function<void()> loadDesktop;
  std::function<void()> saveDesktop;
  // The picture editor: takes a copy of the preview picture (and creates and shows itself as it
  // needs); gives its picture back, or nothing while no editor exists.
  std::function<void(const QImage& picture)> showPicture;
  std::function<std::optional<QImage>()> takePicture;
  // The library viewer: shows the KDX library at path (a full path).
  std::function<void(const QString& path)> showLibrary;
  // A setting was changed from outside the settings dialog, which then shows it.
  std::function<void()> settingsChanged;
};

// The main window (ImageForm): the file browser from which conversions start, the preview
// picture, the commands that pause, step and cancel a conversion. A conversion runs inside the
// command that started it and pumps this window's events between frames (through its host
// adapter, WindowHost), so every command below may run in the middle of one.
class TImageForm : public QMainWindow {
  Q_OBJECT

 public:
  // The toolbar's pictures; a button shows its index as the property "imageIndex".
  enum ToolImage {
    kImageRefresh,
    kImageEdit,
    kImageStretch,
    kImageSettings,
    kImageContinue,
    kImagePause,
    kImageNextFrame,
    kImageQuit,
    kImageTakeBack,
  };
  // How many files "&Файл" offers again, and how many status lines its log keeps.
  static constexpr int kRecentFiles = 8;
  static constexpr int kStatusLog = 50;

  explicit TImageForm(ConversionSettings& settings, QWidget* parent = nullptr);
  ~TImageForm() override;

  ImageFormHooks hooks;
  // How modal messages and questions are shown, and how "Открыть..." asks for a file; tests put
  // functions here that answer without a person.
  MessageBoxFunction messageBox = ShowMessageBox;
  QuestionFunction askQuestion = AskYesNo;
  std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                        const QString& filters)>
      askOpenFile;
  // How "Сохранить палитру..." asks for a file: the name, and the type chosen in *filter.
  std::function<QString(QWidget* parent, const QString& caption, const QString& filters,
                        QString* filter)>
      askSavePalette;

  // The conversions' host: the window's services as a conversion asks for them.
  WindowHost& Host() { return host_; }
  ConversionSettings& Settings() { return settings_; }
  ConversionControl& Control() { return control_; }
  bool Terminated() const { return terminated_; }

  // Opens a file as "O&K" does: a conversion source is converted, a picture shown, a library
  // opened in the viewer. Raises what the file's handling raises (after clearing the preview).
  ConversionResult OpenFile(const QString& path);

  // What the settings file keeps of this window besides its placement.
  QString CurrentFolder() const;
  // Makes the folder list show a folder; false, with nothing changed, when it cannot be entered.
  bool SetCurrentFolder(const QString& folder);
  bool PreviewStretch() const { return stretch_; }
  // The browser column's width beside the preview, as the splitter holds it.
  int BrowserWidth() const;
  void SetBrowserWidth(int width);
  QStringList RecentFiles() const { return recent_files_; }
  void SetRecentFiles(const QStringList& files);

  // Files and folders from outside (the command line, a drop): a folder is shown in the browser;
  // a file is shown in its folder, selected and opened as "O&K" opens it. Several files are
  // opened one after another; a cancel or quit stops the rest.
  void OpenPaths(const QStringList& paths);

  // The error report: the message, a full stop when it needs one, the application's title.
  void ReportError(const QString& message);

  // The status line: shown elided to the bar, whole in its tooltip, and kept in the log.
  void ShowStatus(const QString& text);
  QString StatusText() const { return statusLabel->WholeText(); }
  // The status lines shown, oldest first, each with its time ("чч:мм:сс  текст").
  const QStringList& StatusLog() const { return status_log_; }
  // The hint of the control under the pointer, in its own place beside the status line.
  QString HintText() const;
  QString OwnHint() const { return own_hint_; }
  void SetOwnHint(const QString& hint) { own_hint_ = hint; }
  // The frame counter beside the progress bar while a conversion runs ("кадр N из M, 0:07").
  QString FrameCounterText();
  void ShowProgress(int32_t position, int32_t max);
  int32_t ProgressPosition() const { return host_.ProgressPosition(); }
  int32_t ProgressMax() { return host_.ProgressMax(); }
  // Whether the caption shows its flashed look (the blinking while paused).
  bool CaptionFlashed() const { return caption_flashed_; }
  // The preview picture's pump and question, for the host adapter.
  void PumpEvents();
  UnfinishedFlicAnswer AskUnfinishedFlic(const QString& file_name);
  // Whether a FLIC written other than its header says is read as players show it.
  bool AskReadAsPlayed(const QString& file_name, const QString& reason);

  // Event handlers.
  void OnOpenSelected();
  void OnFileEditEnter();
  void OnOpenDialog();
  void OnSavePalette();
  void OnFocusFileEdit();
  void OnShowStatusLog();
  void OnRefresh();
  void OnEditPicture();
  void OnTakePictureBack();
  void OnStretchReleased() { OnToggleStretch(); }
  void OnToggleStretch();
  void OnShowSettings();
  void OnKdxSettings();
  void OnImgSettings();
  void OnColourSettings();
  void LoadDesktop();
  void SaveDesktop();
  void OnPauseClicked();
  void OnNextFramePressed();
  void OnNextFrameReleased();
  void OnBlinkTimer();
  void OnCancel() { control_.CancelRequested = true; }
  void OnQuit();
  void OnHelp();
  void OnAbout();
  // The application's hint changed: the hint place shows it.
  void ShowHint(const QString& hint);

  // Fields of the window besides the conversion-control fields.
  bool NextHeld = false;
  bool FlashOn = false;

  // Controls.
  QWidget* toolBar;
  QToolButton* refreshButton;
  QToolButton* editPictureButton;
  QToolButton* takeBackButton;
  QToolButton* stretchButton;
  QToolButton* settingsButton;
  QToolButton* pauseButton;
  QToolButton* nextFrameButton;
  QToolButton* quitButton;
  QProgressBar* progressBar;
  BrowserPanel* browser;
  QSplitter* splitter;
  QScrollArea* previewArea;
  PreviewPicture* previewPicture;
  QFrame* commandFrame;
  QPushButton* openButton;
  QPushButton* cancelButton;
  ElidedLabel* statusLabel;
  ElidedLabel* hintLabel;
  QLabel* frameCounter;
  QTimer* blinkTimer;
  // Menu items.
  QAction* openItem;
  QMenu* recentMenu;
  QAction* statusLogItem;
  QAction* savePaletteItem;
  QAction* refreshItem;
  QAction* cancelItem;
  QAction* quitItem;
  QAction* editPictureItem;
  QAction* pauseItem;
  QAction* nextFrameItem;
  QAction* kdxSettingsItem;
  QAction* imgSettingsItem;
  QAction* colourSettingsItem;
  QAction* restoreSettingsItem;
  QAction* saveSettingsItem;
  QAction* stretchItem;
  QAction* helpItem;
  QAction* aboutItem;

 protected:
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void CreateControls();
  void CreateMenus();
  // Connects a signal to a handler through the event boundary.
  template <typename Sender, typename Signal>
  void On(Sender* sender, Signal signal, void (TImageForm::*handler)());
  void Guarded(const std::function<void()>& command);

  QToolButton* AddToolButton(QWidget* bar, ToolImage image, const char* name, const QString& hint);
  void SetToolImage(QToolButton* button, ToolImage image);
  // Win32 FlashWindow: true turns the caption to its other look, false back to normal.
  void FlashWindow(bool invert);
  // Opens and reports a file, and remembers it among the recent files.
  ConversionResult OpenAndReport(const QString& path);
  // Tells in the status line how a conversion ended; a library that could not be created is
  // also reported in a box.
  void ReportEnding(const ConversionResult& result, const QString& source);
  void AddRecentFile(const QString& path);
  void FillRecentMenu();
  // The long hint of the control under the pointer, or of its nearest parent with a hint; this
  // window's own hint in the end.
  QString LongHintAt(const QWidget* widget) const;

  ConversionSettings& settings_;
  ConversionControl control_;
  WindowHost host_{*this};
  QString own_hint_;
  QString application_hint_;
  QStringList status_log_;
  QStringList recent_files_;
  bool terminated_ = false;
  bool stretch_ = false;
  bool caption_flashed_ = false;
  QElapsedTimer conversion_time_;
  QTimer* counter_tick_;
  QIcon tool_icons_[kImageTakeBack + 1];
  TAboutBox* about_box_ = nullptr;
  HelpWindow* help_window_ = nullptr;
};

}  // namespace zorvan::ui
