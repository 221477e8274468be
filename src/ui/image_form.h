#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QMainWindow>
#include <QStringList>

#include "conversion/conversion_host.h"
#include "conversion/conversion_result.h"
#include "settings/conversion_settings.h"
#include "ui/message_box.h"

class QAction;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace zorvan::ui {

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
// picture, the commands that pause, step and cancel a conversion, and the services a conversion
// asks of its host. A conversion runs inside the command that started it and pumps this
// window's events between frames, so every command below may run in the middle of one.
class TImageForm : public QMainWindow, public ConversionHost {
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

  explicit TImageForm(ConversionSettings& settings, QWidget* parent = nullptr);
  ~TImageForm() override;

  ImageFormHooks hooks;
  // How modal messages and questions are shown; tests put functions here that answer without a
  // person.
  MessageBoxFunction messageBox = ShowMessageBox;
  QuestionFunction askQuestion = AskYesNo;

  // ConversionHost
  ConversionSettings& Settings() override { return settings_; }
  ConversionControl& Control() override { return control_; }
  std::string SelectedFileName() override;
  void SetStatusText(const std::string& text) override;
  void SetOwnHint(const std::string& text) override;
  int32_t ProgressMax() override { return progress_max_; }
  void SetProgressMax(int32_t max) override;
  void SetProgressPosition(int32_t position) override;
  bool Terminated() override { return terminated_; }
  void MessageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool AskOkCancel(const std::string& text, const std::string& caption) override;
  void ProcessMessages() override;
  DrawingSurface& Preview() override;

  UnfinishedFlicAnswer AskUnfinishedFlic(const std::string& file_name) override;
  bool AskReadAsPlayed(const std::string& file_name,
                       const std::function<std::string()>& why) override;
  Status<PictureLoadFailure> LoadPicture(const std::string& path) override;
  std::unique_ptr<FrameSource> OpenAnimation(const std::string& path) override;
  Status<> SavePreviewBmp(const std::string& path) override;
  std::string LibraryTarget(const std::string& source) override;

  // What the settings file keeps of this window besides its placement.
  QString CurrentFolder() const;
  // Makes the folder list show a folder; false, with nothing changed, when it cannot be entered.
  bool SetCurrentFolder(const QString& folder);
  bool PreviewStretch() const { return stretch_; }

  // Files and folders from outside (the command line, a drop): a folder is shown in the browser;
  // a file is shown in its folder, selected and opened as "O&K" opens it. Several files are
  // opened one after another; a cancel or quit stops the rest.
  void OpenPaths(const QStringList& paths);

  // The error report: the message, a full stop when it needs one, the application's title.
  void ReportError(const QString& message);

  QString StatusText() const;
  QString OwnHint() const { return own_hint_; }
  int32_t ProgressPosition() const { return progress_position_; }
  // Whether the caption shows its flashed look (the blinking while paused).
  bool CaptionFlashed() const { return caption_flashed_; }

  // Event handlers.
  void OnOpenSelected();
  void OnFileEditEnter();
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
  // The application's hint changed: the status line shows it.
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
  QLineEdit* fileEdit;
  QLabel* pathLabel;
  FileListBox* fileList;
  DirectoryListBox* folderList;
  FilterComboBox* fileTypeList;
  DriveComboBox* driveList;
  QFrame* previewFrame;
  PreviewPicture* previewPicture;
  QFrame* commandFrame;
  QPushButton* openButton;
  QPushButton* cancelButton;
  QTimer* blinkTimer;
  // Menu items.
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
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void CreateControls();
  void CreateMenus();
  // Places the controls as the original form did, growing rows and columns where the font needs.
  void ArrangeControls();
  // Connects a signal to a handler through the event boundary.
  template <typename Sender, typename Signal>
  void On(Sender* sender, Signal signal, void (TImageForm::*handler)());
  void Guarded(const std::function<void()>& command);

  QToolButton* AddToolButton(QWidget* bar, ToolImage image, const char* name, const QString& hint);
  void SetToolImage(QToolButton* button, ToolImage image);
  // Win32 FlashWindow: true turns the caption to its other look, false back to normal.
  void FlashWindow(bool invert);
  void FolderChanged(const QString& folder);
  // The folder in the path label, shortened in its middle to the label's width.
  void ShowFolderName(const QString& folder);
  // Re-reads the folder shown, keeping the selected file and what the file edit holds.
  void RefreshFileList();
  // Tells in the status line how a conversion ended; a library that could not be created is
  // also reported in a box.
  void ReportEnding(const ConversionResult& result, const QString& source);
  // The long hint of the control under the pointer, or of its nearest parent with a hint; this
  // window's own hint in the end.
  QString LongHintAt(const QWidget* widget) const;

  ConversionSettings& settings_;
  ConversionControl control_;
  QString own_hint_;
  QString application_hint_;
  int32_t progress_max_ = 100;
  int32_t progress_position_ = 0;
  bool terminated_ = false;
  bool stretch_ = false;
  bool caption_flashed_ = false;
  ConversionEnd last_end_ = ConversionEnd::Done;
  bool arranged_ = false;
  QFileSystemWatcher* folder_watcher_;
  QTimer* folder_changed_;  // gathers the changes of one burst into one re-reading
  TAboutBox* about_box_ = nullptr;
  HelpWindow* help_window_ = nullptr;
};

}  // namespace zorvan::ui
