/*
 * Keeps a picture as one row-by-row array of colours, left empty until something other than black
 * needs storing or real pixels are asked for. The array is reached through Settled, which first
 * makes a drawing left for later, or through Drawn, which also turns an empty array into black
 * pixels. Outlines and brush fills go through Mix, which clips each pixel and applies the pen
 * mode.
 */
#include "preview/memory_picture.h"

#include <algorithm>

#include "preview/indexed_rows.h"

namespace zorvan {

namespace {

size_t Index(int64_t x, int64_t y, int32_t width) {
  return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

}  // namespace

MemoryPicture::MemoryPicture(int32_t width, int32_t height, Rgb fill) {
  Resize(width, height);
  Fill(fill);
}

void MemoryPicture::Resize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // Taken before the size changes, so that a pending drawing is made into an array of the old
  // width and height.
  std::vector<Rgb>& pixels = Settled();
  if (pixels.empty()) {
    width_ = width;
    height_ = height;
    return;
  }
  // A new width moves where rows begin: from 4 x 3 to 2 x 5, row 1 moves from index 4 to index 2.
  std::vector<Rgb> resized(static_cast<size_t>(width) * static_cast<size_t>(height), Rgb{0, 0, 0});
  const int32_t keep_w = std::min(width, width_);
  const int32_t keep_h = std::min(height, height_);
  for (int32_t y = 0; y < keep_h; ++y) {
    std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(Index(0, y, width_)), keep_w,
                resized.begin() + static_cast<ptrdiff_t>(Index(0, y, width)));
  }
  pixels = std::move(resized);
  width_ = width;
  height_ = height;
}

void MemoryPicture::Fill(Rgb colour) {
  if (colour == Rgb{0, 0, 0}) {
    // The pending drawing is made first and then dropped, so it cannot turn up over the black
    // later.
    Settled() = {};
    return;
  }
  std::vector<Rgb>& pixels = Drawn();
  std::fill(pixels.begin(), pixels.end(), colour);
}

std::vector<Rgb>& MemoryPicture::Settled() const {
  // DrawNow clears its pending pointer before it draws, so a drawing that comes back here through
  // CopyPicture does not start itself again.
  DrawNow();
  return pixels_;
}

std::vector<Rgb>& MemoryPicture::Drawn() const {
  std::vector<Rgb>& pixels = Settled();
  if (pixels.empty()) pixels.assign(static_cast<size_t>(width_) * height_, Rgb{0, 0, 0});
  return pixels;
}

Rgb MemoryPicture::Pixel(int32_t x, int32_t y) const {
  const std::vector<Rgb>& pixels = Settled();
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels.empty()) return Rgb{0, 0, 0};
  return pixels[Index(x, y, width_)];
}

void MemoryPicture::SetPixel(int32_t x, int32_t y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Drawn()[Index(x, y, width_)] = colour;
}

void MemoryPicture::CopyPicture(const IndexedPicture& picture) {
  std::vector<Rgb>& pixels = Drawn();
  CopyIndexedPicture<Rgb>(
      picture, width_, height_, [](Rgb c) { return c; },
      [&](int64_t y) { return pixels.data() + Index(0, y, width_); });
}

void MemoryPicture::Mix(int64_t x, int64_t y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Rgb& p = Drawn()[Index(x, y, width_)];
  // Exclusive-or undoes itself: silver over 255 gives 255 ^ 192 = 63, and a second pass gives 255
  // again.
  if (pen_mode_ == PenMode::Xor) {
    p = Rgb{static_cast<uint8_t>(p.r ^ colour.r), static_cast<uint8_t>(p.g ^ colour.g),
            static_cast<uint8_t>(p.b ^ colour.b)};
  } else {
    p = colour;
  }
}

void MemoryPicture::DrawOutline(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right <= left || bottom <= top) return;
  // Only the part that meets the picture is walked, so far-away sides cost nothing.
  const int64_t l = left, t = top, r = int64_t{right} - 1, b = int64_t{bottom} - 1;
  const int64_t x0 = std::max<int64_t>(l, 0), x1 = std::min<int64_t>(r, width_ - 1);
  const int64_t y0 = std::max<int64_t>(t, 0), y1 = std::min<int64_t>(b, height_ - 1);

  // The fill stops one pixel inside the outline; overlapping it would mix those pixels twice.
  if (brush_style_ == BrushStyle::Solid) {
    for (int64_t y = std::max(y0, t + 1); y <= std::min(y1, b - 1); ++y) {
      for (int64_t x = std::max(x0, l + 1); x <= std::min(x1, r - 1); ++x) {
        Mix(x, y, brush_colour_);
      }
    }
  }
  // Every outline pixel is drawn exactly once, corners too, so an exclusive-or outline shows
  // evenly.
  for (int64_t x = x0; x <= x1; ++x) {
    Mix(x, t, pen_colour_);
    // In a box one row high both sides are the same row, and a second exclusive-or would erase it.
    if (b != t) Mix(x, b, pen_colour_);
  }
  for (int64_t y = std::max(y0, t + 1); y <= std::min(y1, b - 1); ++y) {
    Mix(l, y, pen_colour_);
    if (r != l) Mix(r, y, pen_colour_);
  }
}

int32_t MemoryPicture::CopyRows(std::span<Rgb> dest, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const int32_t rows = std::min(height, height_);
  const int32_t w = std::min(width, width_);
  const std::vector<Rgb>& pixels = Drawn();
  for (int32_t y = 0; y < rows; ++y) {
    Rgb* out = dest.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    // Rows in dest are spaced by the requested width: asking for 6 from a picture 4 wide copies 4
    // and blackens 2.
    std::copy_n(pixels.data() + Index(0, y, width_), w, out);
    std::fill(out + w, out + width, Rgb{0, 0, 0});
  }
  return rows;
}

void MemoryPicture::Invalidate(const PixelRect& area) {
  ++invalidate_count_;
  last_invalidated_ = area;
}

}  // namespace zorvan
