/*
 * Carries a conversion's requests to the main window and its controller, and hands their answers
 * back. Text to be shown passes through ShownText, while file names for the controller's questions
 * go through PathFromBytes. Progress is buffered here: the setters record range and position, and
 * ShowProgressNow passes them to the form, either at once or from a timer. Boxes and questions
 * flush that buffer before they open. The colour key is read from the settings at each opening of
 * a file, so a changed setting counts from the next one.
 */
#include "ui/window_host.h"

#include "conversion/conversion_support.h"
#include "kdx/kdx_saver.h"
#include "pictures/animation_file.h"
#include "pictures/picture_file.h"
#include "preview/bmp_writer.h"
#include "ui/conversion_controller.h"
#include "ui/image_form.h"
#include "ui/native_path.h"
#include "ui/preview_picture.h"

namespace zorvan::ui {

namespace {

QString FromLocal(const std::string& text) {
  return ShownText(text);
}

}  // namespace

WindowHost::WindowHost(TImageForm& form, ConversionController& controller)
    : form_(form), controller_(controller) {
  show_later_.setSingleShot(true);
  // Needs no context object: the timer is a member, so the connection ends with the host that the
  // lambda points to.
  QObject::connect(&show_later_, &QTimer::timeout, [this] { ShowProgressNow(); });
}

ConversionSettings& WindowHost::Settings() {
  return form_.Settings();
}

ConversionControl& WindowHost::Control() {
  return form_.Control();
}

void WindowHost::SetStatusText(const std::string& text) {
  form_.ShowStatus(FromLocal(text));
}

void WindowHost::SetOwnHint(const std::string& text) {
  form_.SetOwnHint(FromLocal(text));
}

void WindowHost::SetProgressMax(int32_t max) {
  progress_max_ = max;
  frame_count_known_ = true;
  // A new range comes once a conversion: it is shown at once.
  progress_position_ = std::clamp(progress_position_, 0, std::max(progress_max_, 0));
  // Cleared so that ShowProgressNow does not return early when the last position was already
  // shown.
  progress_shown_ = false;
  ShowProgressNow();
}

void WindowHost::SetProgressPosition(int32_t position) {
  // std::clamp needs an upper bound no lower than its lower one, hence the inner max: with a range
  // of -1 every position becomes 0.
  position = std::clamp(position, 0, std::max(progress_max_, 0));
  if (position == progress_position_ && progress_shown_) return;
  progress_position_ = position;
  progress_shown_ = false;
  if (show_later_.isActive()) return;  // shown when the interval is up
  // Before the first showing the clock is not valid, which counts as a full interval, so that
  // position is shown at once.
  const qint64 since = last_shown_.isValid() ? last_shown_.elapsed() : kShowInterval;
  if (since >= kShowInterval) {
    ShowProgressNow();
    return;
  }
  // With 5 of the 16 ms gone the timer gets 11. Positions set meanwhile only replace
  // progress_position_, so the one shot shows the newest. It fires only while events are
  // processed.
  show_later_.start(static_cast<int>(kShowInterval - since));
}

void WindowHost::ShowProgressNow() {
  show_later_.stop();
  if (progress_shown_) return;
  progress_shown_ = true;
  last_shown_.start();
  form_.ShowProgress(progress_position_, progress_max_);
}

bool WindowHost::Terminated() {
  return form_.Terminated();
}

void WindowHost::MessageBox(const std::string& text, const std::string& caption, MessageIcon icon) {
  ShowProgressNow();
  form_.messageBox(&form_, MessageRequest{FromLocal(text), FromLocal(caption), icon, false});
}

void WindowHost::FailureBox(const std::string& text, const std::string& caption,
                            const std::string& reason) {
  ShowProgressNow();
  // The reason goes under the box's own text, unless that says it already.
  QString body = FromLocal(text);
  const QString why = FromLocal(reason);
  // A reason that ends with the text is left out too: "cannot write: disk full" adds nothing under
  // "disk full".
  if (!why.isEmpty() && !body.contains(why) && !why.endsWith(body))
    body += QStringLiteral("\n\n") + why;
  form_.messageBox(&form_, MessageRequest{body, FromLocal(caption), MessageIcon::Error, false});
}

bool WindowHost::AskOkCancel(const std::string& text, const std::string& caption) {
  if (replace_without_asking_) return true;
  ShowProgressNow();
  return form_.messageBox(
      &form_, MessageRequest{FromLocal(text), FromLocal(caption), MessageIcon::Question, true});
}

void WindowHost::ProcessMessages() {
  // A held conversion waits in here: it shows where it stands before it waits.
  const ConversionControl& c = form_.Control();
  if (c.Paused && !c.StepRequest) ShowProgressNow();
  form_.PumpEvents();
}

DrawingSurface& WindowHost::Preview() {
  return form_.Preview();
}

bool WindowHost::PreviewSeen() {
  // A minimised or hidden window shows nobody its preview: frames go by reduced in the window
  // alone, until the window is shown again.
  return form_.isVisible() && !form_.isMinimized();
}

UnfinishedFlicAnswer WindowHost::AskUnfinishedFlic(const std::string& file_name) {
  ShowProgressNow();
  return controller_.AskUnfinishedFlic(PathFromBytes(file_name));
}

bool WindowHost::AskReadAsPlayed(const std::string& file_name,
                                 const std::function<std::string()>& why) {
  const std::string reason = why();
  // An empty reason means there is nothing to ask: the answer is no, without a question.
  if (reason.empty()) return false;
  ShowProgressNow();
  return controller_.AskReadAsPlayed(PathFromBytes(file_name), ShownText(reason));
}

Status<PictureLoadFailure> WindowHost::LoadPicture(const std::string& path) {
  Result<QImage, PictureLoadFailure> picture = pictures::ReadPicture(path, ColourKeyOf(Settings()));
  // On failure the preview keeps the picture it had.
  if (!picture.ok()) return Status<PictureLoadFailure>::Error(picture.error);
  form_.Preview().SetPicture(*picture.value);
  return Status<PictureLoadFailure>::Ok();
}

Result<std::unique_ptr<FrameSource>> WindowHost::OpenAnimation(const std::string& path) {
  return pictures::OpenAnimationFile(path, ColourKeyOf(Settings()));
}

Result<std::unique_ptr<FrameSource>> WindowHost::OpenSheet(const std::string& path,
                                                           const SheetGrid& grid) {
  return pictures::OpenSheetFile(path, grid, ColourKeyOf(Settings()));
}

Status<> WindowHost::SavePreviewBmp(const std::string& path) {
  return WriteBmp8(form_.Preview(), path);
}

ConversionJob WindowHost::JobFor(const std::string& path, SourceKind kind) {
  const std::string& folder = form_.Settings().OutputFolder();
  // Without an output folder the job's library path stays empty.
  return {path, kind, folder.empty() ? std::string() : KdxLibraryPath(path, folder),
          OptionsFor(form_.Settings(), kind)};
}

}  // namespace zorvan::ui
