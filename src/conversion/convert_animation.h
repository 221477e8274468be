#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/input_file.h"
#include "conversion/conversion_host.h"
#include "conversion/conversion_job.h"
#include "conversion/conversion_result.h"
#include "conversion/conversion_support.h"

namespace zorvan {

// The text of the box (captioned "Плохой кадр,") that reports a bad frame, and the reason the
// conversion's result gives.
struct BadFrame {
  std::string text;
  std::string reason;
};

// An animation as the frame loop reads it: a reader that decodes one frame after another into
// its RgbFrame.
struct AnimationFrames {
  uint8_t* frame = nullptr;  // the RgbFrame, width x height x 3 bytes
  int32_t width = 0;
  int32_t height = 0;
  uint32_t count = 0;       // the frames the animation announces
  bool ring_frame = false;  // one more frame follows them (a FLIC's copy of its first frame)
  // Decodes the next frame into the RgbFrame; an error, and why, for a bad frame, or the system's
  // read error, which ends the conversion as an error.
  std::function<Status<ReadFault>()> read_next;
  // What is said of a bad frame, given its index counted from 0 and the reader's reason.
  std::function<BadFrame(uint32_t, const std::string&)> bad_frame;
  // Where the frame may be held as palette indices (a FLIC reader keeps them), or none.
  IndexedSource* indexed = nullptr;
};

// The answer of a reader whose frames can be bad but meet no read error of their own (a file read
// whole before its frames are, a picture reader).
inline Status<ReadFault> BadFrameOnly(Status<> read) {
  if (read.ok()) return Status<ReadFault>::Ok();
  return Status<ReadFault>::Error(ReadFault{std::move(read.error)});
}

// What a FLIC and an animated GIF or WebP have in common once the source is open and counted in:
// the job's library for every frame (the ring frame included), the status line
// "NAME.KDX : W x H пиксел", the preview, and the frame loop with pause, step, edit, cancel and
// the progress bar over the announced frames. A bad frame ends the loop with the box captioned
// "Плохой кадр,"; the frames before it stay in the library.
ConversionResult ConvertAnimationFrames(ConversionHost& host, ConversionScope& scope,
                                        const ConversionJob& job, const AnimationFrames& frames);

// Converts the job's animated GIF or WebP file, read through the host's OpenAnimation,
// as a FLIC is converted: one library entry per animation frame, in order. A file of one
// frame is a picture of a numbered sequence and is converted as one (ConvertBmpSequence).
ConversionResult ConvertAnimation(ConversionHost& host, const ConversionJob& job);

}  // namespace zorvan
