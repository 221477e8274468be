#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QStringList>

#include "conversion/conversion_host.h"
#include "conversion/conversion_result.h"
#include "settings/conversion_settings.h"
#include "ui/conversion_controller.h"
#include "ui/elided_label.h"
#include "ui/message_box.h"
#include "ui/window_host.h"

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QTimer;
class QToolButton;

namespace zorvan::ui {

class BrowserPanel;
class HelpWindow;
class PreviewPicture;
class TAboutBox;

// The windows that the main window opens but that live elsewhere. Each command does nothing
// while its hook is empty.
struct ImageFormHooks {
  // Shows the settings dialog without waiting for it, on a tab (0-4), or on the tab it showed
  // last when tab is -1.
  std::function<void(int tab)> showSettings;
  // The settings file. A save that fails stops the window from closing: the error report shows
  // the message and the window stays open.
  std::function<void()> loadDesktop;
  std::function<Status<>()> saveDesktop;
  // The picture editor: takes a copy of the preview picture (and creates and shows itself as it
  // needs); gives its picture back, or nothing while no editor exists.
  std::function<void(const QImage& picture)> showPicture;
  std::function<std::optional<QImage>()> takePicture;
  // The library viewer: shows the KDX library at path (a full path); or why it cannot.
  std::function<Status<>(const QString& path)> showLibrary;
  // A setting was changed from outside the settings dialog, which then shows it.
  std::function<void()> settingsChanged;
};

// The main window's commands. Each is one QAction, made once (CreateActions), shown by its menu
// item and by its button where it has either, and enabled or ticked in one place
// (UpdateActions). A new command is a value here and a row in CreateActions' table, which gives
// its text, hint, shortcut, handler, place in a menu and whether it is ticked; a button for it
// is a row of CreateControls' toolbar table, and its state goes into UpdateActions.
enum class Command {
  Open,
  SavePalette,
  StatusLog,
  ConvertOnChange,
  Refresh,
  Cancel,
  Quit,
  EditPicture,
  Pause,
  NextFrame,
  KdxSettings,
  ImgSettings,
  ColourSettings,
  RestoreSettings,
  SaveSettings,
  Stretch,
  Help,
  About,
  // Commands of buttons only.
  OpenSelected,  // "O&K"
  TakePictureBack,
  Settings,
  Count
};
constexpr size_t kCommands = static_cast<size_t>(Command::Count);

// The main window (ImageForm): the file browser from which conversions start, the preview
// picture, the commands that pause, step and cancel a conversion. It lays out its controls and
// wires them to its commands; opening files and the conversions' host belong to its conversion
// controller. A conversion runs inside the command that started it and pumps this window's
// events between frames, so every command may run in the middle of one.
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
    kToolImages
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

  // A command's action, and the button that runs it (nullptr for a command of the menus only).
  QAction* Action(Command command) const { return actions_[Index(command)]; }
  QAbstractButton* Button(Command command) const { return buttons_[Index(command)]; }

  // The conversions' host: the window's services as a conversion asks for them.
  WindowHost& Host() { return controller_.Host(); }
  ConversionSettings& Settings() { return settings_; }
  ConversionControl& Control() { return control_; }
  bool Terminated() const { return terminated_; }
  BrowserPanel& Browser() { return *browser_; }
  PreviewPicture& Preview() { return *preview_picture_; }

  // Opens a file as "O&K" does: a conversion source is converted, a picture shown, a library
  // opened in the viewer. Raises what the file's handling raises (after clearing the preview).
  ConversionResult OpenFile(const QString& path) { return controller_.OpenFile(path); }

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
  QString StatusText() const { return status_label_->WholeText(); }
  // The status lines shown, oldest first, each with its time ("чч:мм:сс  текст").
  const QStringList& StatusLog() const { return status_log_; }
  // The hint of the control under the pointer, in its own place beside the status line.
  QString HintText() const;
  QString OwnHint() const { return own_hint_; }
  // The hint place follows when it shows the window's own hint.
  void SetOwnHint(const QString& hint);
  // The link beside the status line that opens a library just written in the viewer (a library
  // is no animation, so the file list of animations does not show it); an empty path takes it
  // away. The path is what the link opens.
  void OfferLibrary(const QString& path);
  QString OfferedLibrary() const { return offered_library_; }
  // The frame counter beside the progress bar while a conversion runs ("кадр N из M, 0:07").
  QString FrameCounterText() { return controller_.FrameCounterText(); }
  void ShowProgress(int32_t position, int32_t max);
  int32_t ProgressPosition() { return Host().ProgressPosition(); }
  int32_t ProgressMax() { return Host().ProgressMax(); }
  // Whether the caption shows its flashed look (the blinking while paused).
  bool CaptionFlashed() const { return caption_flashed_; }
  // The message pump, for the host adapter.
  void PumpEvents();

  // The settings file's part: the preview stretch as "&Растянуть" turns it, the load and save
  // that the settings menu runs.
  void OnToggleStretch();
  void LoadDesktop();
  // Saves, and reports a save that fails as the error of any command is.
  void SaveDesktop();
  // The blink timer's tick and the next-frame button's press and release.
  void OnBlinkTimer();
  void OnNextFramePressed();
  void OnNextFrameReleased();
  // The application's hint changed: the hint place shows it.
  void ShowHint(const QString& hint);

  // Fields of the window besides the conversion-control fields.
  bool NextHeld = false;
  bool FlashOn = false;

 protected:
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Status<> WriteDesktop();
  // How a button runs its command: on a click, on the mouse's release (also when it is released
  // away from the button), or on its press and on its release apart (the next-frame button,
  // whose menu item does both at once).
  enum class Press { Click, Release, Hold };

  static constexpr size_t Index(Command command) { return static_cast<size_t>(command); }

  // The commands' handlers (Action() runs them).
  void OnOpenSelected();
  void OnFileEditEnter();
  void OnOpenDialog();
  void OnSavePalette();
  void OnFocusFileEdit();
  void OnShowStatusLog();
  void OnToggleConvertOnChange();
  void OnFollowedSourceChanged();
  void OnRefresh();
  void OnEditPicture();
  void OnTakePictureBack();
  void OnShowSettings();
  void OnKdxSettings();
  void OnImgSettings();
  void OnColourSettings();
  void OnPauseClicked();
  void OnNextFrameStep();
  void OnCancel() { control_.CancelRequested = true; }
  void OnQuit();
  void OnHelp();
  void OnAbout();

  void FormCreate();
  void CreateActions();
  void CreateControls();
  void CreateMenus();
  // The one place where commands are enabled and ticked, and the pause button shows its state.
  void UpdateActions();
  // Connects a signal to a handler through the event boundary.
  template <typename Sender, typename Signal>
  void On(Sender* sender, Signal signal, void (TImageForm::*handler)());
  void Guarded(const std::function<void()>& command);

  QToolButton* AddToolButton(QWidget* bar, ToolImage image, const char* name, const QString& hint);
  // Makes a button run a command and show whether it is enabled (and ticked).
  void BindButton(QAbstractButton* button, Command command, Press press);
  void SetToolImage(QAbstractButton* button, ToolImage image);
  // Win32 FlashWindow: true turns the caption to its other look, false back to normal.
  void FlashWindow(bool invert);
  // Opens and reports a file, and remembers it among the recent files.
  ConversionResult OpenAndReport(const QString& path);
  void AddRecentFile(const QString& path);
  void FillRecentMenu();
  void ShowFrameCounter(bool shown, const QString& text);
  // The long hint of the control under the pointer, or of its nearest parent with a hint; this
  // window's own hint in the end.
  QString LongHintAt(const QWidget* widget) const;

  ConversionSettings& settings_;
  ConversionControl control_;
  ConversionController controller_{*this};
  QString own_hint_;
  QString application_hint_;
  // Bounded: kStatusLog lines, kRecentFiles files.
  QStringList status_log_;
  QStringList recent_files_;
  bool terminated_ = false;
  bool stretch_ = false;
  bool convert_on_change_ = false;
  bool caption_flashed_ = false;
  // The pause button's hint names both of its commands until the first pause.
  bool paused_once_ = false;

  QAction* actions_[kCommands] = {};
  QAbstractButton* buttons_[kCommands] = {};
  // One icon per picture for the window's life: an icon made anew at each switch would leave
  // its scaled copies behind in Qt's pixmap cache, keyed by an icon that no longer exists.
  QIcon tool_icons_[kToolImages];

  // Controls.
  QWidget* tool_bar_;
  QProgressBar* progress_bar_;
  BrowserPanel* browser_;
  QSplitter* splitter_;
  PreviewPicture* preview_picture_;
  ElidedLabel* status_label_;
  ElidedLabel* hint_label_;
  QLabel* frame_counter_;
  QLabel* library_link_;
  QString offered_library_;
  QTimer* blink_timer_;
  QMenu* recent_menu_;
  TAboutBox* about_box_ = nullptr;
  HelpWindow* help_window_ = nullptr;
};

}  // namespace zorvan::ui
