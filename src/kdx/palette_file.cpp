#include "kdx/palette_file.h"

#include <cstdio>

#include "common/path_parts.h"
#include "kdx/kdx_format.h"

namespace zorvan {

namespace {

void AppendText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

std::string Format(const char* format, unsigned a, unsigned b, unsigned c, unsigned d = 0) {
  char line[64];
  std::snprintf(line, sizeof line, format, a, b, c, d);
  return line;
}

}  // namespace

std::optional<PaletteFormat> PaletteFormatOfName(const std::string& path) {
  const size_t dot = ExtensionDot(path);
  if (dot == std::string::npos) return std::nullopt;
  std::string ext = path.substr(dot);
  UpperAsciiLetters(ext);
  if (ext == ".GPL") return PaletteFormat::Gpl;
  if (ext == ".PAL") return PaletteFormat::JascPal;
  if (ext == ".ACT") return PaletteFormat::Act;
  if (ext == ".HEX") return PaletteFormat::Hex;
  if (ext == ".PNG") return PaletteFormat::Png;
  return std::nullopt;
}

std::vector<uint8_t> PaletteFileBytes(PaletteFormat format) {
  std::vector<uint8_t> out;
  switch (format) {
    case PaletteFormat::Gpl:
      // Eight columns: the swatches then line up in rows of one blue and green level.
      AppendText(out, "GIMP Palette\nName: Zorvan KDX 64\nColumns: 8\n#\n");
      for (unsigned k = 0; k < KdxPalette.size(); ++k) {
        const Rgb c = KdxPalette[k];
        AppendText(out, Format("%3u %3u %3u\tKDX %u\n", c.r, c.g, c.b, k));
      }
      break;
    case PaletteFormat::JascPal:
      // Paint Shop Pro wrote it with CR LF, and some readers insist on them.
      AppendText(out, "JASC-PAL\r\n0100\r\n64\r\n");
      for (const Rgb& c : KdxPalette) AppendText(out, Format("%u %u %u\r\n", c.r, c.g, c.b));
      break;
    case PaletteFormat::Act:
      // 256 entries always; the trailer tells how many of them count and that none is
      // transparent (0xFFFF), both big-endian.
      out.assign(768, 0);
      for (size_t k = 0; k < KdxPalette.size(); ++k) {
        out[3 * k] = KdxPalette[k].r;
        out[3 * k + 1] = KdxPalette[k].g;
        out[3 * k + 2] = KdxPalette[k].b;
      }
      out.insert(out.end(), {0x00, static_cast<uint8_t>(KdxPalette.size()), 0xFF, 0xFF});
      break;
    case PaletteFormat::Hex:
      for (const Rgb& c : KdxPalette) AppendText(out, Format("%02x%02x%02x\n", c.r, c.g, c.b));
      break;
    case PaletteFormat::Png:
      break;
  }
  return out;
}

KdxFrame PaletteSwatch(bool grid) {
  KdxFrame frame;
  frame.Width = grid ? 8 : 64;
  frame.Height = grid ? 8 : 1;
  frame.Pixels.resize(64);
  for (unsigned k = 0; k < 64; ++k) frame.Pixels[k] = static_cast<uint8_t>(k);
  return frame;
}

}  // namespace zorvan
