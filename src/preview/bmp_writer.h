#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "kdx/kdx_format.h"
#include "preview/drawing_surface.h"

namespace zorvan {

// The palette colour closest to c. The palette holds every combination of four levels per
// channel, so the closest colour is the closest level in each channel on its own.
KdxColour NearestKdxColour(Rgb c);

// The picture as the bytes of an 8-bit BMP file whose colour table is the 64 KDX colours, rows
// bottom-up and padded to 4 bytes. Pixels that are no palette colour (the exclusive-or frame box,
// a loaded picture) are stored as their nearest palette colour. Empty when the picture is too
// large for the format's 32-bit sizes.
std::vector<uint8_t> EncodeBmp8(DrawingSurface& picture);

// A BMP file around a device-independent bitmap (its header, colour table and pixels, as metafiles
// embed them); empty when the bitmap's header is cut short or names more than it holds.
std::vector<uint8_t> BmpFileOfDib(std::span<const uint8_t> dib);

// Writes EncodeBmp8's file to path; an error, with the system's reason, when the picture cannot
// be encoded or the file cannot be written completely (it is written whole or not at all, see
// WholeFile).
Status<> WriteBmp8(DrawingSurface& picture, const std::string& path);

}  // namespace zorvan
