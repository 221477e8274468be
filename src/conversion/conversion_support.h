#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "common/translation.h"
#include "conversion/conversion_host.h"
#include "conversion/conversion_job.h"
#include "conversion/conversion_result.h"
#include "conversion/settings_for_writer.h"
#include "kdx/kdx_saver.h"
#include "preview/can_viewer.h"
#include "readers/colour_key.h"
#include "settings/conversion_settings.h"

namespace zorvan {

// Why a conversion did not start, in the words of its result.
inline constexpr const char* kNothingSelected = ZORVAN_TEXT("Файл не выбран");
inline constexpr const char* kTwoRunning = ZORVAN_TEXT("Уже идут два преобразования");
inline constexpr const char* kBeingConverted = ZORVAN_TEXT("Этот файл уже преобразуется");
inline constexpr const char* kCancelled = ZORVAN_TEXT("Преобразование прервано");
inline constexpr const char* kUnfinishedDeclined =
    ZORVAN_TEXT("Незавершённый флик не преобразован");
std::string CannotOpen(const std::string& path);

// The colour key the settings ask for at this moment.
inline ColourKey ColourKeyOf(const ConversionSettings& settings) {
  return ColourKey{static_cast<uint8_t>(settings.TransparentColour()),
                   static_cast<uint8_t>(settings.AlphaThreshold())};
}

// What every conversion does the same way: the writer's question goes through the host, the
// conversion counts itself in and out of the control fields, and the clean-up runs in one order
// however the conversion ends.
class ConversionScope {
 public:
  explicit ConversionScope(ConversionHost& host);
  ~ConversionScope();
  ConversionScope(const ConversionScope&) = delete;
  ConversionScope& operator=(const ConversionScope&) = delete;

  // Counts the conversion in; from here on the clean-up runs however the conversion ends. With a
  // source it also names the file being converted, and the clean-up takes the name away again;
  // a conversion entered without one leaves CurrentSource alone.
  void Enter(const std::string* source);
  // Makes the writer for frame_count frames of width x height and opens the job's library: the
  // library's file name, without its folder, as it is on disk; or how the conversion ends: an
  // error when the frame is too large or the library's header cannot be written, a refusal
  // naming the library when the user declined or the file cannot be created (nothing is shown).
  Result<std::string, ConversionResult> OpenLibrary(const ConversionJob& job, int64_t frame_count,
                                                    int32_t width, int32_t height);

  // Creates the preview converter on source (the RgbFrame, or the writer's FrameBuffer for an IMG
  // file) at the writer's source size; one nested in another conversion gives the preview picture
  // its size back when it ends.
  TCanViewer& StartViewer(uint8_t* source);

  // Whether a frame was stored: Full when the library has no room left (the user has been told),
  // Error when the conversion must end with the error that Ended reports.
  enum class Stored { Yes, Full, Error };
  // Stores the writer's FrameBuffer as the next frame when the settings ask for it.
  Stored StoreFrame(bool write_frames, bool duplicate);
  // Stores one more directory entry that shares the data of the frame stored before it.
  Stored StoreRepeat();
  // The error that ends the conversion (the first one, when there are more), for Ended to report.
  void Fail(std::string reason, FailureKind kind);

  // How a conversion that created its library ended, once the writer has finished it: the frames
  // it holds and where it is. An error recorded by Fail, or a library that cannot be finished, ends
  // it as an error, with what became of the library; a library dropped so that the old one stays
  // ends it as refused.
  ConversionResult Ended(ConversionEnd end, std::string reason = {}, bool shown = false);
  // Ended as cut at the library's room for frames (the box said so): cancelled, with the kind that
  // tells scripts why frames are missing.
  ConversionResult Cut(std::string reason);
  // Finishes the library on an exception's way out, which goes on with a word added to its
  // message when the library could not be put in place.
  [[noreturn]] void FinishAndRethrow(std::exception_ptr error);

  // The writer that OpenLibrary made, for the conversion's frames.
  TKDXSaver& Writer() { return *writer_; }

 private:
  ConversionHost& host_;
  SettingsForWriter writer_settings_;  // outlives the writer, which reads through it
  std::unique_ptr<TKDXSaver> writer_;
  std::unique_ptr<TCanViewer> viewer_;  // reads the writer's frame: goes first
  int32_t saved_progress_max_;
  bool entered_ = false;
  bool named_source_ = false;
  std::string error_;
  FailureKind error_kind_ = FailureKind::None;

  Stored Count(const WriteStatus& stored);
  std::string FinishFailure(const WriteError& error) const;
};

// What every conversion checks before it opens anything: no more than two conversions at once,
// and a file chosen. Ok when the conversion may go on; otherwise the refusal it ends with.
Status<ConversionResult> MayStart(ConversionHost& host, const std::string& file_name);

// Pumps messages once, and again for as long as the user keeps the conversion paused without
// letting a frame through, cancelling or quitting. With a held frame's viewer, a picture returned
// from the picture editor is taken back and colour edits redraw the held frame.
void PumpWhilePaused(ConversionHost& host, TCanViewer* held = nullptr);
// Takes a picture returned from the picture editor back into the viewer's frame.
void TakeBackPicture(ConversionControl& control, TCanViewer& viewer);

// Why a library whose directory is full took no more frames: the conversion ends cut, as a cancel
// ends it (the frames after are lost).
std::string LibraryFullReason(const TKDXSaver& writer);

// Runs the frame loop body; an exception from it (no memory, or a frame the machine cannot hold,
// which a reader that allocates as it reads refuses) finishes the library on its way out. Ended
// finishes it otherwise.
template <typename Body>
void WithFrameCountFixUp(ConversionScope& scope, Body&& body) {
  try {
    body();
  } catch (...) {
    scope.FinishAndRethrow(std::current_exception());
  }
}

}  // namespace zorvan
