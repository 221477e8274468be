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
                        ? "Библиотека KDX %s не заменена: не сохранено ни одного кадра"
                        : "Библиотека KDX %s не заменена: прежняя осталась как была",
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
  viewer.reset();
  // An error between the library's creation and its frame loop leaves it open; finished here, it
  // counts what it holds. The error on its way out is the one the user is told.
  if (writer) static_cast<void>(writer->Finish());
  writer.reset();
  host_.SetProgressPosition(0);
  host_.SetProgressMax(saved_progress_max_);
}

std::unique_ptr<TKDXSaver> ConversionScope::MakeWriter(int64_t frame_count, int32_t width,
                                                       int32_t height) {
  ConversionHost& host = host_;
  return std::make_unique<TKDXSaver>(
      writer_settings_,
      [&host](const std::string& text, const std::string& caption) {
        return host.AskOkCancel(text, caption);
      },
      frame_count, width, height, host.LibraryFiles());
}

Result<std::string, ConversionResult> ConversionScope::OpenLibrary(const ConversionJob& job) {
  using Opened = Result<std::string, ConversionResult>;
  Result<std::string, WriteError> opened = writer->OpenLibrary(job.source, job.library_target);
  if (opened.ok()) return Opened::Ok(opened.value->substr(FileNameStart(*opened.value)));
  const std::string path =
      job.library_target.empty() ? KdxLibraryPath(job.source) : job.library_target;
  const std::string reason = Parenthesised(opened.error.reason);
  switch (opened.error.failure) {
    case WriteFailure::ReplaceDeclined:
      // The user answered the question, so the reason is known already.
      return Opened::Error(ConversionResult::Refused(
          FormatText("Библиотека KDX %s не заменена", path.c_str()), true));
    case WriteFailure::NotCreated: {
      ConversionResult result = ConversionResult::Refused(
          FormatText("Не удалось создать библиотеку KDX %s%s", path.c_str(), reason.c_str()));
      result.library_not_created = true;
      return Opened::Error(std::move(result));
    }
    default:
      // Started but without its header: no library, so nothing is put under its name.
      writer->DiscardLibrary();
      throw ZorvanError(FormatText("Ошибка записи в библиотеку KDX %s%s",
                                   path.substr(FileNameStart(path)).c_str(), reason.c_str()));
  }
}

ConversionResult ConversionScope::Ended(ConversionEnd end, std::string reason, bool shown) const {
  if (writer->KeptOldLibrary()) {
    // Nothing was written after all; why, the user has not been told yet.
    if (!reason.empty()) reason += "; ";
    return ConversionResult::Refused(reason + OldLibraryKept(*writer));
  }
  ConversionResult result{end, writer->FramesStored(), writer->LibraryPath(), std::move(reason),
                          shown};
  result.frame_width = writer->FrameWidth();
  result.frame_height = writer->FrameHeight();
  return result;
}

std::string CannotOpen(const std::string& path) {
  return FormatText("Не удалось открыть файл %s", path.c_str());
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return text;
}

std::optional<ConversionResult> RefusedAtOnce(ConversionHost& host, const std::string& file_name) {
  if (host.Control().RunningCount >= 2) return ConversionResult::Refused(kTwoRunning);
  if (file_name.empty()) return ConversionResult::Refused(kNothingSelected);
  if (auto refusal = NotRegularFileRefusal(file_name)) return ConversionResult::Refused(*refusal);
  return std::nullopt;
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
  return FormatText("Библиотека KDX вмещает не более %u кадров; кадры начиная с %u не сохранены.",
                    writer.AnnouncedCount(), writer.FramesStored() + 1);
}

namespace {

// Counts a frame the writer stored, or tells why it could not store it.
bool CountStored(ConversionHost& host, TKDXSaver& writer, const WriteStatus& stored) {
  if (stored.ok()) return true;
  const unsigned index = writer.FramesStored();
  switch (stored.error.failure) {
    case WriteFailure::DirectoryFull:
      // Nothing is wrong with what was stored; the library simply has no more room.
      host.MessageBox(LibraryFullReason(writer), "Предупреждение", MessageIcon::Warning);
      return false;
    case WriteFailure::CodesTooLong:
      throw ZorvanError(
          FormatText("Кадр %u не помещается в библиотеку KDX: его коды длиннее "
                     "65535 байт. Сохранено кадров: %u",
                     index + 1, index));
    case WriteFailure::FileTooLarge:
      throw ZorvanError(
          FormatText("Библиотека KDX выросла бы больше 4 Гбайт: кадр %u не "
                     "сохранён. Сохранено кадров: %u",
                     index + 1, index));
    default:
      throw ZorvanError(FormatText("Ошибка записи в библиотеку KDX%s. Сохранено кадров: %u",
                                   Parenthesised(stored.error.reason).c_str(), index));
  }
}

}  // namespace

bool StoreFrame(ConversionHost& host, TKDXSaver& writer, bool write_frames, bool duplicate) {
  if (!write_frames) {
    writer.LeaveOut();
    return true;
  }
  return CountStored(host, writer, writer.Store(duplicate));
}

bool StoreRepeat(ConversionHost& host, TKDXSaver& writer) {
  return CountStored(host, writer, writer.Repeat());
}

void FinishLibrary(TKDXSaver& writer) {
  if (!writer.LibraryOpen()) return;
  const std::string path = writer.LibraryPath();
  const WriteStatus finished = writer.Finish();
  if (finished.ok()) return;
  const std::string reason = Parenthesised(finished.error.reason);
  if (finished.error.failure == WriteFailure::NotClosed) {
    throw ZorvanError(FormatText("Ошибка закрытия библиотеки KDX %s%s: библиотека не сохранена",
                                 path.c_str(), reason.c_str()));
  }
  throw ZorvanError(
      FormatText("Ошибка записи заголовка библиотеки KDX %s%s: библиотека "
                 "не сохранена",
                 path.c_str(), reason.c_str()));
}

void FinishLibraryAndRethrow(TKDXSaver& writer, std::exception_ptr error) {
  std::string note;
  try {
    FinishLibrary(writer);
    if (writer.KeptOldLibrary()) note = OldLibraryKept(writer);
  } catch (const ZorvanError& e) {
    note = e.what();
  } catch (...) {
  }
  if (!note.empty()) {
    try {
      std::rethrow_exception(error);
    } catch (const ZorvanError& e) {
      throw ZorvanError(std::string(e.what()) + "\n" + note);
    }
  }
  std::rethrow_exception(error);
}

}  // namespace zorvan
