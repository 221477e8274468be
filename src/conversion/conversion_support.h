#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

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
inline constexpr const char* kNothingSelected = "Файл не выбран";
inline constexpr const char* kTwoRunning = "Уже идут два преобразования";
inline constexpr const char* kBeingConverted = "Этот файл уже преобразуется";
inline constexpr const char* kCancelled = "Преобразование прервано";
inline constexpr const char* kUnfinishedDeclined = "Незавершённый флик не преобразован";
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
  std::unique_ptr<TKDXSaver> MakeWriter(int64_t frame_count, int32_t width, int32_t height);
  // The writer's OpenLibrary for the job: the library's file name, without its folder, as it is on
  // disk; or the conversion's refusal, naming the library, when the user declined or the file
  // cannot be created (nothing is shown). A library created but whose header cannot be written is
  // an error.
  Result<std::string, ConversionResult> OpenLibrary(const ConversionJob& job);
  // How a conversion that created its library ended: the frames it holds and where it is.
  ConversionResult Ended(ConversionEnd end, std::string reason = {}, bool shown = false) const;

  std::unique_ptr<TCanViewer> viewer;
  std::unique_ptr<TKDXSaver> writer;

 private:
  ConversionHost& host_;
  SettingsForWriter writer_settings_;  // outlives the writer, which reads through it
  int32_t saved_progress_max_;
  bool entered_ = false;
  bool named_source_ = false;
};

// What every conversion checks before it opens anything: no more than two conversions at once,
// and a file chosen. The refusal, or nothing when the conversion may go on.
std::optional<ConversionResult> RefusedAtOnce(ConversionHost& host, const std::string& file_name);

// Pumps messages once, and again for as long as the user keeps the conversion paused without
// letting a frame through, cancelling or quitting. With a held frame's viewer, a picture returned
// from the picture editor is taken back and colour edits redraw the held frame.
void PumpWhilePaused(ConversionHost& host, TCanViewer* held = nullptr);
// Takes a picture returned from the picture editor back into the viewer's frame.
void TakeBackPicture(ConversionControl& control, TCanViewer& viewer);

// Stores the frame in the writer's FrameBuffer when the settings ask for it. Returns false, with
// the user told, when the library could not take it and the conversion must end: cut where the
// directory is full, which ends it as a cancel does (the frames after are lost), for
// LibraryFullReason.
std::string LibraryFullReason(const TKDXSaver& writer);
bool StoreFrame(ConversionHost& host, TKDXSaver& writer, bool write_frames, bool duplicate);
// Stores one more directory entry that shares the data of the frame stored before it; false, with
// the user told, as StoreFrame.
bool StoreRepeat(ConversionHost& host, TKDXSaver& writer);
// The end of a library: the header fix-up, which makes it count exactly the frames stored, and
// the close, which puts the library under its name. Raises ZorvanError when either fails; the
// library is then not put in place (a library whose header could not be fixed up would claim
// frames it does not hold), and what lay under its name before stays. A library that would
// replace an existing one is dropped instead, with the writer's KeptOldLibrary set, when it holds
// no frame (unless the user chose to write none) or a write of it failed; with nothing under its
// name it is put in place with the frames it holds, as after a cancel.
void FinishLibrary(TKDXSaver& writer);
// The same on an error's way out: the library is finished, and the error goes on, with a word
// added to its message when the library could not be put in place.
[[noreturn]] void FinishLibraryAndRethrow(TKDXSaver& writer, std::exception_ptr error);
// Runs body, then finishes the library however body ends.
template <typename Body>
void WithFrameCountFixUp(TKDXSaver& writer, Body&& body) {
  try {
    body();
  } catch (...) {
    FinishLibraryAndRethrow(writer, std::current_exception());
  }
  FinishLibrary(writer);
}

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zorvan
