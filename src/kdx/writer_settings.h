#pragma once

#include <cstdint>

#include "common/start_position_link.h"

namespace zorvan {

// What the writer reads of the live options, at the moments it reads them: the frame size and
// the start position when it is created, the colour settings at every reduction. The start
// position of a running writer then moves only through its link: the owner of the options writes
// each edit of the start into the linked pair at once.
class WriterSettings {
 public:
  // The KDX frame size asked for; 0 means "the source frame's own".
  virtual int32_t KdxFrameWidth() const = 0;
  virtual int32_t KdxFrameHeight() const = 0;
  virtual int32_t StartX() const = 0;
  virtual int32_t StartY() const = 0;
  virtual bool UseColourOffsets() const = 0;
  virtual int32_t OffsetRed() const = 0;
  virtual int32_t OffsetGreen() const = 0;
  virtual int32_t OffsetBlue() const = 0;
  virtual bool Dither() const = 0;
  virtual int32_t DitherStrength() const = 0;
  // Links the running writer's start position and gives the link that was in force before; the
  // writer gives it back through SetStartPositionLink when it ends, so nested writers stack.
  virtual StartPositionLink LinkStartPosition(StartPositionLink pair) = 0;
  virtual void SetStartPositionLink(StartPositionLink previous) = 0;

 protected:
  ~WriterSettings() = default;
};

}  // namespace zorvan
