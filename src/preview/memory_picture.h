#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kdx/kdx_format.h"
#include "preview/drawing_surface.h"

namespace zorvan {

// A preview picture held in memory, for the command-line tool and the tests. It behaves as the
// window program's picture does: a resize keeps the top-left content that still fits and makes
// the new area black, and the outline is drawn with the prepared pen and brush.
class MemoryPicture : public DrawingSurface {
 public:
  enum class PenMode { Copy, Xor };
  enum class BrushStyle { Clear, Solid };

  static constexpr Rgb kSilver{192, 192, 192};

  // The tools start as the main window prepares its preview: a silver exclusive-or pen and a
  // clear brush.
  explicit MemoryPicture(int32_t width = 0, int32_t height = 0, Rgb fill = Rgb{0, 0, 0});

  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  PixelRect Bounds() const override { return bounds_; }
  void Invalidate(const PixelRect& area) override;
  void WarningBeep() override { ++beep_count_; }

  void Resize(int32_t width, int32_t height);
  void Fill(Rgb colour);
  // Outside the picture: black, and a set is ignored.
  Rgb Pixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, Rgb colour);
  // Width x Height pixels, top row first.
  std::span<const Rgb> Pixels() const { return Drawn(); }

  void SetPen(Rgb colour, PenMode mode) {
    pen_colour_ = colour;
    pen_mode_ = mode;
  }
  void SetBrush(BrushStyle style, Rgb colour = Rgb{255, 255, 255}) {
    brush_style_ = style;
    brush_colour_ = colour;
  }
  void SetBounds(const PixelRect& bounds) { bounds_ = bounds; }

  int InvalidateCount() const { return invalidate_count_; }
  const PixelRect& LastInvalidated() const { return last_invalidated_; }
  int BeepCount() const { return beep_count_; }

 protected:
  void ApplySize(int32_t width, int32_t height) override { Resize(width, height); }
  void CopyPicture(const IndexedPicture& picture) override;
  void DrawOutline(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  int32_t CopyRows(std::span<Rgb> dest, int32_t width, int32_t height) override;

 private:
  // Puts colour on a pixel with the pen's mix mode, which also applies to the brush.
  void Mix(int64_t x, int64_t y, Rgb colour);
  // The pixels, empty while all black; the one way to them, so any drawing left for later is made
  // first.
  std::vector<Rgb>& Settled() const;
  // The pixels, made (black) when the picture has none yet.
  std::vector<Rgb>& Drawn() const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  // Empty while the picture is all black: a picture that is sized but never drawn (the command
  // line's, which nobody sees) takes no memory.
  mutable std::vector<Rgb> pixels_;
  Rgb pen_colour_ = kSilver;
  PenMode pen_mode_ = PenMode::Xor;
  BrushStyle brush_style_ = BrushStyle::Clear;
  Rgb brush_colour_{255, 255, 255};
  PixelRect bounds_;
  int invalidate_count_ = 0;
  PixelRect last_invalidated_;
  int beep_count_ = 0;
};

}  // namespace zorvan
