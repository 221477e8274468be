#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "readers/colour_key.h"
#include "readers/frame_source.h"
#include "readers/sheet_source.h"

namespace zorvan::pictures {

// Opens an animated GIF or WebP file (or any picture Qt reads, as an animation of one frame) to
// be read frame by frame through QImageReader, by the system's bytes of its name. Its canvas is
// held against the picture budget ("Рисунок NAME слишком велик: W x H") and the memory the
// machine can give ("Недостаточно памяти для кадра W x H") before any frame is decoded. A file
// that cannot be read gives the whole message why, with Qt's reason. Neither this nor the source
// it gives raises anything.
// Transparent pixels (and, in a GIF, what no picture covers) go through the colour key.
Result<std::unique_ptr<FrameSource>> OpenAnimationFile(const std::string& path,
                                                       const ColourKey& key = {});

// Reads a picture and cuts it into the cells of a sprite sheet (see OpenSheet). Raises nothing.
Result<std::unique_ptr<FrameSource>> OpenSheetFile(const std::string& path, const SheetGrid& grid,
                                                   const ColourKey& key = {});

}  // namespace zorvan::pictures
