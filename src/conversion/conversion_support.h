#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "conversion/conversion_host.h"
#include "kdx/kdx_writer.h"
#include "preview/can_viewer.h"

namespace zorvan {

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
  // The writer's OpenLibrary: false when the user declined or the file cannot be created (nothing
  // is shown); a library created but whose header cannot be written is an error.
  bool OpenLibrary(std::string& file_name);

  std::unique_ptr<TCanViewer> viewer;
  std::unique_ptr<TKDXSaver> writer;

 private:
  ConversionHost& host_;
  int32_t saved_progress_max_;
  bool entered_ = false;
  bool named_source_ = false;
};

// Pumps messages once, and again for as long as the user keeps the conversion paused without
// letting a frame through, cancelling or quitting.
void PumpWhilePaused(ConversionHost& host);

// Stores the frame in the writer's FrameBuffer when the settings ask for it. Returns false, with
// the user told, when the library could not take it and the conversion must end.
bool StoreFrame(ConversionHost& host, TKDXSaver& writer, bool write_frames, bool duplicate);
// Stores one more directory entry that shares the data of the frame stored before it; false, with
// the user told, as StoreFrame.
bool StoreRepeat(ConversionHost& host, TKDXSaver& writer);
// The header fix-up: makes the library count exactly the frames stored.
void FixUpFrameCount(TKDXSaver& writer);
// Runs body; whatever it raises, the header is fixed up before the error goes on.
template <typename Body>
void WithFrameCountFixUp(TKDXSaver& writer, Body&& body) {
  try {
    body();
  } catch (...) {
    try {
      FixUpFrameCount(writer);
    } catch (...) {
    }
    throw;
  }
  FixUpFrameCount(writer);
}

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zorvan
