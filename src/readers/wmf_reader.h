#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace zorvan {

// Windows metafiles (WMF), the drawings the file browser shows in the preview. The reader walks
// the records, keeps the drawing state (object table, pen, brush, font, colours, the window that
// maps logical units to pixels) and hands each drawing, already in pixels, to a canvas. What a
// preview does not need (clipping, raster operations other than copying, palettes, regions) is
// left out; no record, however damaged, makes it read outside the file.

struct WmfColour {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const WmfColour&) const = default;
};

struct WmfPoint {
  double x = 0, y = 0;
  bool operator==(const WmfPoint&) const = default;
};

enum class WmfPenStyle { Solid, Dash, Dot, DashDot, DashDotDot, None };
enum class WmfBrushStyle { Solid, None, Hatched };
enum class WmfHatch {
  Horizontal,
  Vertical,
  ForwardDiagonal,
  BackwardDiagonal,
  Cross,
  DiagonalCross
};

struct WmfPen {
  WmfPenStyle style = WmfPenStyle::Solid;
  double width = 1;  // pixels, at least 1
  WmfColour colour;
};

struct WmfBrush {
  WmfBrushStyle style = WmfBrushStyle::Solid;
  WmfColour colour{255, 255, 255};
  WmfHatch hatch = WmfHatch::Horizontal;
};

struct WmfFont {
  double height = 16;  // pixels
  int weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  double angle = 0;     // degrees, counterclockwise
  std::string face;     // UTF-8
  uint8_t charset = 0;  // the code page of the text drawn with it: 204 Cyrillic, else Western
};

// Where text stands against its reference point.
enum class WmfTextAlign { Left, Right, Centre };
enum class WmfTextBase { Top, Baseline, Bottom };

// The drawing state each drawing is made with.
struct WmfStyle {
  WmfPen pen;
  WmfBrush brush;
  WmfFont font;
  WmfColour text;
  WmfColour background{255, 255, 255};
  bool opaque_background = true;
  bool winding_fill = false;
  WmfTextAlign align = WmfTextAlign::Left;
  WmfTextBase base = WmfTextBase::Top;
};

class WmfCanvas {
 public:
  virtual ~WmfCanvas() = default;
  // Outlines with the pen, and fills with the brush when filled; each polygon is closed when
  // filled, an open line otherwise.
  virtual void Shape(const std::vector<std::vector<WmfPoint>>& polygons, bool filled,
                     const WmfStyle& style) = 0;
  // UTF-8 text at a reference point.
  virtual void Text(WmfPoint at, const std::string& text, const WmfStyle& style) = 0;
  // A device-independent bitmap (its BITMAPINFO, colours and bits as in a BMP file after the
  // file header) drawn from the rectangle (src_x, src_y, src_w, src_h) of the bitmap, counted as
  // the bitmap counts them, into the rectangle from top_left to bottom_right.
  virtual void Bitmap(WmfPoint top_left, WmfPoint bottom_right, int32_t src_x, int32_t src_y,
                      int32_t src_w, int32_t src_h, std::span<const uint8_t> dib) = 0;
};

// The size of the picture in pixels: a placeable file's frame at 96 pixels an inch, or the
// window extent the file sets first. An error when the bytes are no metafile or give no size.
struct WmfSize {
  int32_t width = 0;
  int32_t height = 0;
};
Result<WmfSize> WmfPictureSize(std::span<const uint8_t> file);

// Draws the records onto the canvas at WmfPictureSize's size.
Status<> PlayWmf(std::span<const uint8_t> file, WmfCanvas& canvas);

}  // namespace zorvan
