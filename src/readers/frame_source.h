#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"

namespace zorvan {

// An animation whose frames a decoder outside the core hands out one after another (animated GIF
// and WebP, read through Qt's image plugins). Each frame is the whole picture as the animation
// shows it at that frame, the format's disposal and blending done.
class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // The size of every frame.
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // How many frames the animation has; a source that cannot tell from its header walks the file
  // once to count them.
  virtual int32_t FrameCount() = 0;
  // Decodes the next frame into frame, Width x Height pixels of 3 bytes (red, green, blue), rows
  // from the top, no padding; pixels that no frame has covered yet are black. An error, saying
  // why as far as known, when the frame cannot be decoded (a damaged or cut file).
  virtual Status<> ReadFrame(std::span<uint8_t> frame) = 0;
};

}  // namespace zorvan
