#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kdx/kdx_reader.h"

namespace zorvan {

// The files the 64 KDX colours are handed to drawing programs in, so that art can be drawn in
// them from the start: GIMP's .gpl (Krita, Inkscape and Aseprite read it too), JASC-PAL .pal,
// Adobe's .act colour table, Lospec's .hex, and a PNG swatch.
enum class PaletteFormat { Gpl, JascPal, Act, Hex, Png };

// The format a file's extension names (in any case); nothing for another extension.
std::optional<PaletteFormat> PaletteFormatOfName(const std::string& path);

// The file's bytes, the colours in colour-number order; empty for Png, which is a picture.
std::vector<uint8_t> PaletteFileBytes(PaletteFormat format);

// The PNG swatch as a frame of colour numbers: 64 x 1, or 8 x 8 rows of eight with grid.
KdxFrame PaletteSwatch(bool grid);

}  // namespace zorvan
