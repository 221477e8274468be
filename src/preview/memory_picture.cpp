#include "preview/memory_picture.h"

#include <algorithm>
#include <cstring>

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
  DrawNow();
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (pixels_.empty()) {
    width_ = width;
    height_ = height;
    return;
  }
  std::vector<Rgb> resized(static_cast<size_t>(width) * static_cast<size_t>(height), Rgb{0, 0, 0});
  const int32_t keep_w = std::min(width, width_);
  const int32_t keep_h = std::min(height, height_);
  for (int32_t y = 0; y < keep_h; ++y) {
    std::copy_n(pixels_.begin() + static_cast<ptrdiff_t>(Index(0, y, width_)), keep_w,
                resized.begin() + static_cast<ptrdiff_t>(Index(0, y, width)));
  }
  pixels_ = std::move(resized);
  width_ = width;
  height_ = height;
}

void MemoryPicture::Fill(Rgb colour) {
  DrawNow();
  if (colour == Rgb{0, 0, 0}) {
    pixels_ = {};
    return;
  }
  std::vector<Rgb>& pixels = Drawn();
  std::fill(pixels.begin(), pixels.end(), colour);
}

std::vector<Rgb>& MemoryPicture::Drawn() const {
  DrawNow();
  if (pixels_.empty()) pixels_.assign(static_cast<size_t>(width_) * height_, Rgb{0, 0, 0});
  return pixels_;
}

Rgb MemoryPicture::Pixel(int32_t x, int32_t y) const {
  DrawNow();
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || pixels_.empty()) return Rgb{0, 0, 0};
  return pixels_[Index(x, y, width_)];
}

void MemoryPicture::SetPixel(int32_t x, int32_t y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Drawn()[Index(x, y, width_)] = colour;
}

void MemoryPicture::PutRows(const uint8_t* bitmap_info, const uint8_t* rows) {
  CopyIndexedRows<Rgb>(
      bitmap_info, rows, width_, height_,
      [](uint8_t r, uint8_t g, uint8_t b) {
        return Rgb{r, g, b};
      },
      [this](int64_t y) { return Drawn().data() + Index(0, y, width_); });
}

void MemoryPicture::Mix(int64_t x, int64_t y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  Rgb& p = Drawn()[Index(x, y, width_)];
  if (pen_mode_ == PenMode::Xor) {
    p = Rgb{static_cast<uint8_t>(p.r ^ colour.r), static_cast<uint8_t>(p.g ^ colour.g),
            static_cast<uint8_t>(p.b ^ colour.b)};
  } else {
    p = colour;
  }
}

void MemoryPicture::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right <= left || bottom <= top) return;
  // Only the part that meets the picture is walked, so far-away sides cost nothing.
  const int64_t l = left, t = top, r = int64_t{right} - 1, b = int64_t{bottom} - 1;
  const int64_t x0 = std::max<int64_t>(l, 0), x1 = std::min<int64_t>(r, width_ - 1);
  const int64_t y0 = std::max<int64_t>(t, 0), y1 = std::min<int64_t>(b, height_ - 1);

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
    if (b != t) Mix(x, b, pen_colour_);
  }
  for (int64_t y = std::max(y0, t + 1); y <= std::min(y1, b - 1); ++y) {
    Mix(l, y, pen_colour_);
    if (r != l) Mix(r, y, pen_colour_);
  }
}

int32_t MemoryPicture::ReadRows24(uint8_t* dest, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const size_t stride = PaddedRowBytes(static_cast<size_t>(width) * 3);
  const int32_t rows = std::min(height, height_);
  const int32_t w = std::min(width, width_);
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* out = dest + static_cast<size_t>(y) * stride;
    std::memset(out, 0, stride);
    const Rgb* in = Drawn().data() + Index(0, y, width_);
    for (int32_t x = 0; x < w; ++x, out += 3) {
      out[0] = in[x].b;
      out[1] = in[x].g;
      out[2] = in[x].r;
    }
  }
  return rows;
}

void MemoryPicture::Invalidate(const PixelRect& area) {
  ++invalidate_count_;
  last_invalidated_ = area;
}

}  // namespace zorvan
