#pragma once

#include <memory>
#include <string>

#include "readers/frame_source.h"

namespace zorvan::pictures {

// Opens an animated GIF or WebP file (or any picture Qt reads, as an animation of one frame) to
// be read frame by frame through QImageReader. The frame size is held against the memory the
// machine can give before any frame is decoded ("Недостаточно памяти для кадра W x H"); a file
// that cannot be read raises ZorvanError with Qt's reason.
std::unique_ptr<FrameSource> OpenAnimationFile(const std::string& path);

}  // namespace zorvan::pictures
