#include "ui/conversion_controller.h"

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>

#include "common/zorvan_error.h"
#include "conversion/convert_file.h"
#include "conversion/source_kind.h"
#include "kdx/kdx_saver.h"
#include "pictures/picture_file.h"
#include "ui/browser_panel.h"
#include "ui/image_form.h"
#include "ui/native_path.h"
#include "ui/preview_picture.h"

namespace zorvan::ui {

namespace {

// Icons, metafiles and libraries are shown, not converted: they have no ending to report.
bool IsConversion(SourceKind kind) {
  return kind != SourceKind::Icon && kind != SourceKind::Metafile && kind != SourceKind::Kdx;
}

// A picture that cannot be shown ends the opening as an error, with the preview's reason.
ConversionResult Shown(Status<> loaded) {
  if (loaded.ok()) return {};
  return ConversionResult::Error(std::move(loaded.error), FailureKind::CannotOpen);
}

// Every picture of an icon file, as QIcon takes a file; read by the name's bytes.
QIcon IconFile(const QString& path) {
  QIcon icon;
  Result<std::unique_ptr<QFile>, PictureLoadFailure> file =
      pictures::OpenPictureFile(PathBytes(path));
  if (!file.ok()) return icon;
  QImageReader reader(file.value->get(), "ico");
  do {
    const QImage image = reader.read();
    if (image.isNull()) break;
    icon.addPixmap(QPixmap::fromImage(image));
  } while (reader.jumpToNextImage());
  return icon;
}

// A library that a conversion wrote but did not finish (a bad frame, a write that failed, a cut)
// takes the time 0, as zorvan-cli marks its own: neither `zorvan-cli --newer` nor Make then counts
// it up to date with its source. One that the conversion left as it was keeps its time.
void MarkIfUnfinished(const ConversionResult& result, const std::string& expected,
                      const FileStampValue& before) {
  if (result.ok() || result.end == ConversionEnd::Refused) return;
  const std::string& library = result.library_path.empty() ? expected : result.library_path;
  if (library.empty() || (library == expected && StampOf(PathFromBytes(library)) == before)) return;
  if (!PathIsFile(PathFromBytes(library))) return;
  const timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
  ::utimensat(AT_FDCWD, library.c_str(), times, 0);
}

// An error ending is reported as the error of any command is, at the window's event boundary;
// any other ending is the opening's result.
ConversionResult RaisedIfError(ConversionResult result) {
  if (result.end == ConversionEnd::Error) throw ZorvanError(result.reason);
  return result;
}

}  // namespace

ConversionController::ConversionController(TImageForm& form) : form_(form), host_(form, *this) {
  counter_tick_.setInterval(1000);
  connect(&counter_tick_, &QTimer::timeout, this,
          [this] { emit frameCounterChanged(true, FrameCounterText()); });
  connect(&follower_, &SourceFollower::changed, this, &ConversionController::sourceChanged);
}

void ConversionController::SetFollowing(bool on) {
  following_ = on;
  follower_.Follow(on ? last_source_ : QString());
}

void ConversionController::ConvertAgain() {
  if (last_source_.isEmpty()) return;
  struct Asking {
    WindowHost& host;
    ~Asking() { host.SetReplaceWithoutAsking(false); }
  } asking{host_};
  host_.SetReplaceWithoutAsking(true);
  OpenAndReport(last_source_);
}

ConversionResult ConversionController::OpenFile(const QString& path) {
  const std::string file = PathBytes(path);
  return Open(path, file, SourceKindOf(file));
}

ConversionResult ConversionController::OpenAndReport(const QString& path) {
  const std::string file = PathBytes(path);
  const SourceKind kind = SourceKindOf(file);
  const bool outermost = form_.Control().RunningCount == 0;
  if (IsConversion(kind) && outermost) {
    last_source_ = path;
    if (following_ && follower_.Followed() != path) follower_.Follow(path);
  }
  const ConversionResult result = Open(path, file, kind);
  if (IsConversion(kind)) ReportEnding(result, path);
  return result;
}

ConversionResult ConversionController::Open(const QString& path, const std::string& file,
                                            SourceKind kind) {
  ConversionControl& control = form_.Control();
  control.CancelRequested = false;
  PreviewPicture& preview = form_.Preview();
  preview.SetStretch(form_.PreviewStretch());
  const bool outermost = control.RunningCount == 0;
  try {
    ConversionResult result;
    // Picture files are shown first; one that cannot be shown is reported with its reason.
    switch (kind) {
      case SourceKind::Icon:
        result = RaisedIfError(Shown(preview.LoadFile(path)));
        form_.setWindowIcon(IconFile(path));
        return result;
      case SourceKind::Metafile:
        return RaisedIfError(Shown(preview.LoadFile(path)));
      case SourceKind::Kdx:
        if (form_.hooks.showLibrary) return RaisedIfError(Shown(form_.hooks.showLibrary(path)));
        return result;
      case SourceKind::PictureSequence:
        RaisedIfError(Shown(preview.LoadFile(path)));
        break;
      case SourceKind::Img:
      case SourceKind::Flic:
      case SourceKind::Animation:
      case SourceKind::Aseprite:
        break;
    }
    if (outermost) {
      StartTiming();
      // Nothing of the file before is left to read as this one's: its result, and its link.
      form_.SetOwnHint(QString());
      form_.OfferLibrary(QString());
    }
    // A picture of a sequence was shown already: it is this file's.
    const bool shown_before = kind == SourceKind::PictureSequence;
    const uint64_t drawn_before = preview.Draws();
    const ConversionJob job = host_.JobFor(file, kind);
    const std::string expected =
        job.library_target.empty() ? KdxLibraryPath(file) : job.library_target;
    const FileStampValue before = StampOf(PathFromBytes(expected));
    result = ConvertFile(host_, job);
    MarkIfUnfinished(result, expected, before);
    // The bar and the counter end where the conversion did, not where they were last shown.
    host_.ShowProgressNow();
    RaisedIfError(result);
    if (outermost) StopTiming();
    // A file that gave nothing, or ended before it showed a frame of its own, leaves nothing of
    // another file in the preview. A conversion that runs around this one keeps drawing there,
    // so it stays.
    const bool showed = shown_before || preview.Draws() != drawn_before;
    if (outermost && (result.end == ConversionEnd::Refused ||
                      (result.end == ConversionEnd::Failed && !showed))) {
      preview.Reset();
    }
    return result;
  } catch (...) {
    host_.ShowProgressNow();
    if (outermost) {
      StopTiming();
      preview.Reset();
    }
    throw;
  }
}

void ConversionController::StartTiming() {
  host_.ForgetFrameCount();
  conversion_time_.invalidate();
  paused_ms_ = 0;
  pause_time_.invalidate();
  if (form_.Control().Paused) pause_time_.start();
  counter_tick_.start();
  emit frameCounterChanged(true, FrameCounterText());
}

void ConversionController::StopTiming() {
  counter_tick_.stop();
  conversion_time_.invalidate();
  emit frameCounterChanged(false, QString());
}

void ConversionController::ProgressMoved() {
  if (counter_tick_.isActive()) emit frameCounterChanged(true, FrameCounterText());
}

void ConversionController::PauseChanged() {
  const bool paused = form_.Control().Paused;
  if (paused && !pause_time_.isValid()) {
    pause_time_.start();
  } else if (!paused && pause_time_.isValid()) {
    paused_ms_ += pause_time_.elapsed();
    pause_time_.invalidate();
  }
  if (counter_tick_.isActive()) emit frameCounterChanged(true, FrameCounterText());
}

QString ConversionController::FrameCounterText() {
  if (!counter_tick_.isActive()) return QString();
  const int32_t max = host_.ProgressMax();
  const int32_t position = host_.ProgressPosition();
  // Before the source has told its frames or given one there is nothing to count (a question
  // about the file may be open), and the clock starts only when there is.
  if (!host_.FrameCountKnown() && position == 0) return QString();
  if (!conversion_time_.isValid()) {
    conversion_time_.start();
    // Only the time from here counts: a pause before the first frame is not taken off it.
    paused_ms_ = 0;
    if (pause_time_.isValid()) pause_time_.start();
  }
  const QString frames = max > 0 && host_.FrameCountKnown()
                             ? tr("кадр %1 из %2").arg(position).arg(max)
                             : tr("кадр %1").arg(position);
  const qint64 paused = paused_ms_ + (pause_time_.isValid() ? pause_time_.elapsed() : 0);
  const qint64 seconds = std::max<qint64>(0, conversion_time_.elapsed() - paused) / 1000;
  return QStringLiteral("%1, %2:%3")
      .arg(frames)
      .arg(seconds / 60)
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

UnfinishedFlicAnswer ConversionController::AskUnfinishedFlic(const QString& file_name) {
  const QString name = ShownPath(PathFileName(file_name));
  const YesNoAnswer answer = form_.askQuestion(
      &form_, YesNoQuestion{tr("Файл %1 не помечен как завершённый: так его записывают "
                               "многие программы. Преобразовать его?")
                                .arg(name),
                            tr("Незавершённый флик"), tr("Больше не спрашивать")});
  if (!answer.yes) return UnfinishedFlicAnswer::Decline;
  // "Больше не спрашивать" with "Да" takes every such file from now on; with "Нет" there is no
  // setting that would refuse them without a word, so the question stays.
  if (answer.checked) {
    form_.Settings().SetAcceptUnfinished(true);
    if (form_.hooks.settingsChanged) form_.hooks.settingsChanged();
  }
  return UnfinishedFlicAnswer::Convert;
}

bool ConversionController::AskReadAsPlayed(const QString& file_name, const QString& reason) {
  const QString name = ShownPath(PathFileName(file_name));
  const YesNoAnswer answer = form_.askQuestion(
      &form_, YesNoQuestion{tr("Файл %1 записан не так, как читается по заголовку: %2.\n"
                               "Прочитать его, как показывают проигрыватели?")
                                .arg(name, reason),
                            tr("Флик другого формата"), tr("Больше не спрашивать")});
  // As with unfinished files: "Больше не спрашивать" with "Да" reads every FLIC so from now on.
  if (answer.yes && answer.checked) {
    form_.Settings().SetReadAsPlayed(true);
    if (form_.hooks.settingsChanged) form_.hooks.settingsChanged();
  }
  return answer.yes;
}

void ConversionController::ReportEnding(const ConversionResult& result, const QString& source) {
  const QString library = ShownPath(PathFileName(PathFromBytes(result.library_path)));
  const QString frames = QString::number(result.frames_stored);
  const QString reason = ShownText(result.reason);
  QString text;
  switch (result.end) {
    case ConversionEnd::Done:
      text = tr("%1: сохранено кадров: %2").arg(library, frames);
      break;
    case ConversionEnd::Cancelled:
      text = tr("%1: преобразование прервано, сохранено кадров: %2").arg(library, frames);
      break;
    case ConversionEnd::Failed:
    case ConversionEnd::Error:
      text = tr("%1: преобразование не закончено (%2), сохранено кадров: %3")
                 .arg(library, reason, frames);
      break;
    case ConversionEnd::Refused:
      text = source.isEmpty()
                 ? reason
                 : QStringLiteral("%1: %2").arg(ShownPath(PathFileName(source)), reason);
      break;
  }
  // A library made as asked but of no use (a cut-out window outside the picture) is said so.
  if (!result.warning.empty()) text += QStringLiteral("; ") + ShownText(result.warning);
  form_.SetOwnHint(text);
  form_.ShowStatus(text);
  form_.Browser().RefreshKeepingChoice();
  // A library is no animation: the file list of animations does not show it, the link does.
  if (result.end != ConversionEnd::Refused && !result.library_path.empty() &&
      PathExists(PathFromBytes(result.library_path))) {
    form_.OfferLibrary(PathFromBytes(result.library_path));
  }
  // A source that broke off without a word yet (a picture of a sequence that cannot be loaded)
  // is reported as an error is.
  if (result.end == ConversionEnd::Failed && !result.reason_shown) form_.ReportError(reason);
  if (result.kind == FailureKind::LibraryNotCreated && !result.reason_shown) {
    form_.messageBox(&form_, MessageRequest{reason, tr("Ошибка"), MessageIcon::Error, false});
  }
}

}  // namespace zorvan::ui
