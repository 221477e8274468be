#include "conversion/conversion_support.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "common/path_parts.h"
#include "common/regular_file.h"
#include "common/zorvan_error.h"

namespace zorvan {

namespace {

// " (reason)" for a message, or nothing when the system gave no reason.
std::string Parenthesised(const std::string& reason) {
  return reason.empty() ? std::string() : " (" + reason + ")";
}

// Why FinishLibrary left the library under the writer's name as it was.
std::string OldLibraryKept(const TKDXSaver& writer) {
  return FormatText(writer.FramesStored() == 0
                        ? Tr("Библиотека KDX %s не заменена: не сохранено ни одного кадра")
                        : Tr("Библиотека KDX %s не заменена: прежняя осталась как была"),
                    writer.LibraryPath().c_str());
}

}  // namespace

ConversionScope::ConversionScope(ConversionHost& host)
    : host_(host), writer_settings_(host.Settings()), saved_progress_max_(host.ProgressMax()) {}

void ConversionScope::Enter(const std::string* source) {
  ConversionControl& c = host_.Control();
  ++c.RunningCount;
  if (source) c.CurrentSource = *source;
  entered_ = true;
  named_source_ = source != nullptr;
}

ConversionScope::~ConversionScope() {
  if (!entered_) return;  // refused before it began: nothing to undo
  ConversionControl& c = host_.Control();
  --c.RunningCount;
  if (named_source_) c.CurrentSource.reset();
  viewer_.reset();
  // An error between the library's creation and its frame loop leaves it open; finished here, it
  // counts what it holds. The error on its way out is the one the user is told.
  if (writer_) static_cast<void>(writer_->Finish());
  writer_.reset();
  host_.SetProgressPosition(0);
  host_.SetProgressMax(saved_progress_max_);
}

Result<std::string, ConversionResult> ConversionScope::OpenLibrary(const ConversionJob& job,
                                                                   int64_t frame_count,
                                                                   int32_t width, int32_t height) {
  using Opened = Result<std::string, ConversionResult>;
  if (const Status<> sizes = TKDXSaver::CheckSizes(writer_settings_, width, height); !sizes.ok())
    return Opened::Error(ConversionResult::Error(sizes.error, FailureKind::TooLarge));
  ConversionHost& host = host_;
  writer_ = std::make_unique<TKDXSaver>(
      writer_settings_,
      [&host](const std::string& text, const std::string& caption) {
        return host.AskOkCancel(text, caption);
      },
      frame_count, width, height, host.LibraryFiles());
  Result<std::string, WriteError> opened = writer_->OpenLibrary(job.source, job.library_target);
  if (opened.ok()) return Opened::Ok(opened.value->substr(FileNameStart(*opened.value)));
  const std::string path =
      job.library_target.empty() ? KdxLibraryPath(job.source) : job.library_target;
  const std::string reason = Parenthesised(opened.error.reason);
  switch (opened.error.failure) {
    case WriteFailure::ReplaceDeclined:
      // The user answered the question, so the reason is known already.
      return Opened::Error(
          ConversionResult::Refused(FormatText(Tr("Библиотека KDX %s не заменена"), path.c_str()),
                                    FailureKind::Declined, true));
    case WriteFailure::NotCreated:
      return Opened::Error(ConversionResult::Refused(
          FormatText(Tr("Не удалось создать библиотеку KDX %s%s"), path.c_str(), reason.c_str()),
          FailureKind::LibraryNotCreated));
    default:
      // Started but without its header: no library, so nothing is put under its name.
      writer_->DiscardLibrary();
      return Opened::Error(ConversionResult::Error(
          FormatText(Tr("Ошибка записи в библиотеку KDX %s%s"),
                     path.substr(FileNameStart(path)).c_str(), reason.c_str()),
          FailureKind::LibraryWrite));
  }
}

TCanViewer& ConversionScope::StartViewer(uint8_t* source) {
  viewer_ = std::make_unique<TCanViewer>(source, *writer_, writer_->SourceWidth(),
                                         writer_->SourceHeight(), host_.Preview(),
                                         host_.Control().RunningCount > 1, host_.Settings());
  return *viewer_;
}

void ConversionScope::Fail(std::string reason, FailureKind kind) {
  if (!error_.empty()) return;  // the first error is the one that ended it
  error_ = std::move(reason);
  error_kind_ = kind;
}

ConversionResult ConversionScope::Cut(std::string reason) {
  ConversionResult result = Ended(ConversionEnd::Cancelled, std::move(reason), true);
  if (result.end == ConversionEnd::Cancelled) result.kind = FailureKind::LibraryLimit;
  return result;
}

ConversionResult ConversionScope::Ended(ConversionEnd end, std::string reason, bool shown) {
  const WriteStatus finished = writer_->Finish();
  if (!error_.empty()) {
    // What became of the library goes with the error when it did not simply keep its frames.
    std::string note;
    if (!finished.ok()) note = FinishFailure(finished.error);
    if (writer_->KeptOldLibrary()) note = OldLibraryKept(*writer_);
    return ConversionResult::Error(note.empty() ? error_ : error_ + "\n" + note, error_kind_);
  }
  if (!finished.ok())
    return ConversionResult::Error(FinishFailure(finished.error), FailureKind::LibraryWrite);
  if (writer_->KeptOldLibrary()) {
    // Nothing was written after all; why, the user has not been told yet.
    if (!reason.empty()) reason += "; ";
    return ConversionResult::Refused(reason + OldLibraryKept(*writer_), end == ConversionEnd::Failed
                                                                            ? FailureKind::BadSource
                                                                            : FailureKind::None);
  }
  ConversionResult result{end, writer_->FramesStored(), writer_->LibraryPath(), std::move(reason),
                          shown};
  if (end == ConversionEnd::Failed) result.kind = FailureKind::BadSource;
  result.frame_width = writer_->FrameWidth();
  result.frame_height = writer_->FrameHeight();
  // The window starts at column StartX and row StartY, counted from 1: past the source's last
  // column or row, no pixel of the source reaches the library.
  if (int64_t{writer_->StartX()} > writer_->SourceWidth() ||
      int64_t{writer_->StartY()} > writer_->SourceHeight()) {
    result.warning = FormatText(
        Tr("Окно вырезания (X %d, Y %d, %d x %d) лежит вне кадра %d x %d: все кадры библиотеки "
           "чёрные"),
        int{writer_->StartX()}, int{writer_->StartY()}, int{writer_->FrameWidth()},
        int{writer_->FrameHeight()}, int{writer_->SourceWidth()}, int{writer_->SourceHeight()});
  }
  return result;
}

std::string ConversionScope::FinishFailure(const WriteError& error) const {
  const std::string reason = Parenthesised(error.reason);
  const std::string& path = writer_->LibraryPath();
  if (error.failure == WriteFailure::NotClosed) {
    return FormatText(Tr("Ошибка закрытия библиотеки KDX %s%s: библиотека не сохранена"),
                      path.c_str(), reason.c_str());
  }
  return FormatText(Tr("Ошибка записи заголовка библиотеки KDX %s%s: библиотека "
                       "не сохранена"),
                    path.c_str(), reason.c_str());
}

ConversionScope::Stored ConversionScope::Count(const WriteStatus& stored) {
  if (stored.ok()) return Stored::Yes;
  const unsigned index = writer_->FramesStored();
  switch (stored.error.failure) {
    case WriteFailure::DirectoryFull:
      // Nothing is wrong with what was stored; the library simply has no more room.
      host_.MessageBox(LibraryFullReason(*writer_), Tr("Предупреждение"), MessageIcon::Warning);
      return Stored::Full;
    case WriteFailure::CodesTooLong:
      Fail(FormatText(Tr("Кадр %u не помещается в библиотеку KDX: его коды длиннее "
                         "65535 байт. Сохранено кадров: %u"),
                      index + 1, index),
           FailureKind::LibraryLimit);
      break;
    case WriteFailure::FileTooLarge:
      Fail(FormatText(Tr("Библиотека KDX выросла бы больше 4 Гбайт: кадр %u не "
                         "сохранён. Сохранено кадров: %u"),
                      index + 1, index),
           FailureKind::LibraryLimit);
      break;
    default:
      Fail(FormatText(Tr("Ошибка записи в библиотеку KDX%s. Сохранено кадров: %u"),
                      Parenthesised(stored.error.reason).c_str(), index),
           FailureKind::LibraryWrite);
      break;
  }
  return Stored::Error;
}

ConversionScope::Stored ConversionScope::StoreFrame(bool write_frames, bool duplicate) {
  if (!write_frames) {
    writer_->LeaveOut();
    return Stored::Yes;
  }
  return Count(writer_->Store(duplicate));
}

ConversionScope::Stored ConversionScope::StoreRepeat() {
  return Count(writer_->Repeat());
}

void ConversionScope::FinishAndRethrow(std::exception_ptr error) {
  std::string note;
  const WriteStatus finished = writer_->Finish();
  if (!finished.ok()) note = FinishFailure(finished.error);
  if (writer_->KeptOldLibrary()) note = OldLibraryKept(*writer_);
  if (!note.empty()) {
    try {
      std::rethrow_exception(error);
    } catch (const ZorvanError& e) {
      throw ZorvanError(std::string(e.what()) + "\n" + note);
    }
  }
  std::rethrow_exception(error);
}

std::string CannotOpen(const std::string& path) {
  return FormatText(Tr("Не удалось открыть файл %s"), path.c_str());
}

Status<ConversionResult> MayStart(ConversionHost& host, const std::string& file_name) {
  using Answer = Status<ConversionResult>;
  if (host.Control().RunningCount >= 2)
    return Answer::Error(ConversionResult::Refused(Tr(kTwoRunning), FailureKind::NotStarted));
  if (file_name.empty())
    return Answer::Error(ConversionResult::Refused(Tr(kNothingSelected), FailureKind::NotStarted));
  if (auto refusal = NotRegularFileRefusal(file_name))
    return Answer::Error(ConversionResult::Refused(*refusal, FailureKind::CannotOpen));
  return Answer::Ok();
}

void TakeBackPicture(ConversionControl& control, TCanViewer& viewer) {
  if (!control.PictureReturned) return;
  viewer.ReadBack();
  control.PictureReturned = false;
}

void PumpWhilePaused(ConversionHost& host, TCanViewer* held) {
  ConversionControl& c = host.Control();
  do {
    if (held) {
      // A returned picture is taken back before the held frame is redrawn: the redraw would
      // otherwise paint over the edit in the preview and the edit would be lost.
      TakeBackPicture(c, *held);
      if (c.PaletteChanged != 0) {
        c.LastPaletteChange = c.PaletteChanged;
        if (c.Paused) held->ConvertAndShow(true);
      }
      // Frames that went by unseen (the window was minimised) left the picture behind; once it
      // can be seen in a pause it shows the held frame, which the editor and a saved preview take.
      if (c.Paused && held->PictureBehind() && host.PreviewSeen() &&
          host.Settings().PreviewInWindow()) {
        held->ConvertAndShow(true);
      }
    }
    host.ProcessMessages();
  } while (c.Paused && !c.StepRequest && !host.Terminated() && !c.CancelRequested);
}

std::string LibraryFullReason(const TKDXSaver& writer) {
  return FormatText(
      Tr("Библиотека KDX вмещает не более %u кадров; кадры начиная с %u не сохранены."),
      writer.AnnouncedCount(), writer.FramesStored() + 1);
}

}  // namespace zorvan
