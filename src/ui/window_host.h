#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QTimer>

#include "conversion/conversion_host.h"
#include "conversion/conversion_job.h"

namespace zorvan::ui {

class ConversionController;
class TImageForm;

// The main window's side of a conversion: what a conversion asks of its host, answered with the
// window's status bar, progress bar, message boxes, preview picture and event loop, and with its
// conversion controller's questions about the file. The window
// keeps the state its commands change (the control fields, the quit flag); this adapter only
// translates, as the console host does for the command-line tool.
class WindowHost : public ConversionHost {
 public:
  WindowHost(TImageForm& form, ConversionController& controller);

  // The job that converts path, a file of kind: its library goes into the output folder when the
  // settings name one.
  ConversionJob JobFor(const std::string& path, SourceKind kind);

  ConversionSettings& Settings() override;
  ConversionControl& Control() override;
  void SetStatusText(const std::string& text) override;
  void SetOwnHint(const std::string& text) override;
  int32_t ProgressMax() override { return progress_max_; }
  void SetProgressMax(int32_t max) override;
  void SetProgressPosition(int32_t position) override;
  int32_t ProgressPosition() const { return progress_position_; }
  // Shows the progress bar and the frame counter at the position and range set last, if they
  // show an older one. Called wherever the conversion stops or waits (its end, a pause, a box),
  // so the user never sees a stale count there.
  void ShowProgressNow();
  // Whether the running conversion's source has told its frame count yet: until it has, the
  // progress bar's range is the last one's and counts nothing.
  bool FrameCountKnown() const { return frame_count_known_; }
  void ForgetFrameCount() { frame_count_known_ = false; }
  bool Terminated() override;
  void MessageBox(const std::string& text, const std::string& caption, MessageIcon icon) override;
  void FailureBox(const std::string& text, const std::string& caption,
                  const std::string& reason) override;
  // The only question asked this way is the writer's before it replaces a library; while set
  // (a source converted again because it changed), the library it made last is replaced at once.
  bool AskOkCancel(const std::string& text, const std::string& caption) override;
  void SetReplaceWithoutAsking(bool replace) { replace_without_asking_ = replace; }
  void ProcessMessages() override;
  DrawingSurface& Preview() override;
  bool PreviewSeen() override;
  UnfinishedFlicAnswer AskUnfinishedFlic(const std::string& file_name) override;
  bool AskReadAsPlayed(const std::string& file_name,
                       const std::function<std::string()>& why) override;
  Status<PictureLoadFailure> LoadPicture(const std::string& path) override;
  Result<std::unique_ptr<FrameSource>> OpenAnimation(const std::string& path) override;
  Result<std::unique_ptr<FrameSource>> OpenSheet(const std::string& path,
                                                 const SheetGrid& grid) override;
  Status<> SavePreviewBmp(const std::string& path) override;

 private:
  TImageForm& form_;
  ConversionController& controller_;
  int32_t progress_max_ = 100;
  int32_t progress_position_ = 0;
  // A conversion moves the progress far faster than a screen shows it, and every change of the
  // bar and the counter's text repaints (and lays out) the status bar: they are shown at most
  // once per kShowInterval milliseconds, the preview's pace. A change that comes sooner is shown
  // when the interval is up, so the last position is always shown.
  static constexpr int kShowInterval = 16;
  QElapsedTimer last_shown_;
  QTimer show_later_;
  bool progress_shown_ = true;  // the bar and the counter show progress_position_ and max
  bool frame_count_known_ = false;
  bool replace_without_asking_ = false;
};

}  // namespace zorvan::ui
