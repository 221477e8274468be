#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QIcon>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

#include "kdx/kdx_library.h"
#include "ui/elided_label.h"
#include "ui/message_box.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTableWidget;
class QTimer;
class QToolButton;

namespace zorvan::ui {

class PathWatcher;

// Draws one frame at a whole-number zoom, pixel for pixel, centred on a dark grey ground, so
// that colour 0 shows as the black it is.
class FrameView : public QWidget {
  Q_OBJECT

 public:
  explicit FrameView(QWidget* parent = nullptr);
  void SetFrame(const QImage& frame);
  // Whole zooms draw each library pixel as a square; a zoom below 1 (a library larger than the
  // viewer, fitted) drops pixels evenly.
  void SetZoom(double zoom);
  const QImage& Frame() const { return frame_; }
  QSize sizeHint() const override;
  // Where the picture lies in the widget; the frame pixel at a widget point and back.
  QRect Target() const;
  QPointF FramePoint(QPoint widget_point) const;
  QPointF WidgetPoint(QPointF frame_point) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage frame_;
  double zoom_ = 1;
};

// The library viewer: plays a KDX library's frames in a loop, steps through them, lists its
// directory, and saves a frame, every frame, or the whole library as a lossless GIF. One window
// for the whole run of the program; opening another library shows that one instead.
class LibraryViewer : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinZoom = 1;
  static constexpr int kMaxZoom = 16;

  explicit LibraryViewer(QWidget* parent = nullptr);
  // At its smallest width the header wraps: the smallest size holds the lines it then needs.
  QSize minimumSizeHint() const override;
  ~LibraryViewer() override;

  // How modal messages are shown, and how files and folders are chosen; tests answer here.
  MessageBoxFunction messageBox = ShowMessageBox;
  std::function<QString(QWidget* parent, const QString& caption, const QString& suggested,
                        const QString& filter)>
      askSaveFile;
  std::function<QString(QWidget* parent, const QString& caption, const QString& start)> askFolder;

  // Reads the library at path, shows the window and plays from the first frame. A file that
  // cannot be read or is no library is an error, and the window keeps what it showed. A damaged
  // library opens with the frames that can be read and a message naming the first entry that
  // cannot.
  Status<> OpenLibrary(const QString& path);
  // Reads the open library again, as it is now on the disk, keeping the frame shown (the last
  // one when there are fewer now), the zoom, the speed and whether it plays. Happens by itself
  // when the file is written or replaced; a file that cannot be read keeps what was shown.
  void ReloadLibrary();

  // The frames that can be shown, in directory order, and which one is shown (its place among
  // them, and its entry in the directory).
  int FrameCount() const { return static_cast<int>(frames_.size()); }
  int Position() const { return position_; }
  int EntryShown() const;
  // The frame shown, at its own size, in the KDX palette.
  QImage FrameShown() const;
  QString LibraryPath() const { return path_; }
  QString HeaderText() const;
  QString Damage() const { return damage_; }
  bool Playing() const;
  // Window pixels per library pixel: a whole number from kMinZoom to kMaxZoom, or what fitting
  // gives: the largest whole zoom at which the frame fits the view, and below 1 for a frame
  // larger than the view at 1x.
  double Zoom() const { return zoom_; }
  bool Fitting() const { return fit_; }
  int Fps() const;

  void ShowPosition(int position);
  void StepBy(int delta);
  void First() { ShowPosition(0); }
  void Last() { ShowPosition(FrameCount() - 1); }
  void Play();
  void Pause();
  void TogglePlay();
  // A whole zoom, within kMinZoom..kMaxZoom; it ends fitting.
  void SetZoom(int zoom);
  // Fits the frame to the view, and again whenever the view's size changes, until a zoom is set.
  void FitToView();
  // One whole step in or out (Ctrl+wheel, "+", "-"); the library pixel under a point of the
  // view's viewport stays where it is, without a point the one in the middle.
  void ZoomIn(std::optional<QPoint> at = std::nullopt);
  void ZoomOut(std::optional<QPoint> at = std::nullopt);
  void SetFps(int fps);

  // "Сохранить кадр...", "Сохранить все кадры...", "Сохранить как GIF...", "Сохранить как лист
  // спрайтов..." (SHEET.png and SHEET.json, as zorvan-cli extract --sheet). Each asks where, then
  // writes; every file appears whole or not at all.
  void SaveFrame();
  void SaveAllFrames();
  void SaveGif();
  void SaveSheet();

  // Whether the window has a place worth keeping in the settings file: one given to it from
  // there, or one it had on the screen.
  bool HasPlace() const { return has_place_; }
  void PlaceRestored() { has_place_ = true; }

  // Controls.
  QLabel* HeaderLabel;
  QLabel* DamageLabel;
  QScrollArea* ViewArea;
  FrameView* View;
  QToolButton* FirstButton;
  QToolButton* PreviousButton;
  QToolButton* PlayButton;
  QToolButton* NextButton;
  QToolButton* LastButton;
  QSlider* FrameSlider;
  QLabel* FrameLabel;
  QSpinBox* FpsEdit;
  QSpinBox* ZoomEdit;
  QTableWidget* DirectoryTable;
  QPushButton* SaveFrameButton;
  QPushButton* SaveAllButton;
  QPushButton* SaveGifButton;
  QPushButton* SaveSheetButton;
  ElidedLabel* StatusLabel;
  QTimer* PlayTimer;
  // Tells of changes to the open library: the file, and its folder, where a library replaced by
  // a rename shows (the file's own watch goes with the file it replaced).
  PathWatcher* LibraryWatcher;
  QTimer* ReloadTimer;  // a burst of changes is read once, when it is over

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Ctrl+wheel on the view zooms; a change of the view's size fits again while fitting.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void FillDirectoryTable();
  double FittingZoom() const;
  void ApplyZoom(double zoom, bool fit, std::optional<QPoint> at);
  // Gives the directory the width its columns need and the frame label the width of its longest
  // text, so that neither is cut and the slider keeps its length.
  void SizeToContents();
  void UpdatePlayButton();
  void Guarded(const std::function<void()>& command);
  void ShowError(const QString& text);
  QString FrameFileName(int entry) const;  // NAME_00000.png, as zorvan-cli extract names it
  // Whether the readable frames of a damaged library may be saved: asked after saying which
  // frames are missing. True at once for a whole library.
  bool AgreeToSaveReadable();

  QString path_;
  std::optional<KdxLibrary> library_;
  std::vector<int> frames_;  // the entries that can be shown
  QString damage_;
  int position_ = -1;
  double zoom_ = 1;
  bool fit_ = true;
  QPoint wheel_rest_;  // wheel turns of less than a notch, kept for the next
  bool has_place_ = false;
  // The play button's two pictures, made once: the style makes a new icon at each call, and Qt's
  // pixmap cache would keep the scaled copies of every one.
  QIcon play_icon_;
  QIcon pause_icon_;
  bool updating_ = false;  // the controls are being set to the frame shown
  // Hot reload: what the file was when it was read, and whether a read is a reload (which keeps
  // the view and leaves the focus where the user works).
  void WatchLibrary();
  void LibraryMayHaveChanged();
  QString FileStamp() const;
  QString read_stamp_;
  bool reloading_ = false;
  // Frames are being written (their progress lets events run): the library they come from is
  // not read again under them, but once they are written.
  bool saving_ = false;
};

}  // namespace zorvan::ui
