#include "preview/can_viewer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>

#include "common/byte_reader.h"
#include "kdx/kdx_format.h"

namespace zorvan {

namespace {

// Rows of bit_count-bit pixels are padded to whole 32-bit words.
size_t PaddedRow(int32_t width, size_t bit_count) {
  return (static_cast<size_t>(width) * bit_count + 31) / 32 * 4;
}

// The frame box's sides may lie far outside any picture (the start position is a free 32-bit
// value); held within 32 bits they still lie outside it.
int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

TCanViewer::TCanViewer(uint8_t* source, TKDXSaver& writer, int32_t width, int32_t height,
                       DrawingSurface& picture, bool restore_size,
                       const ConversionSettings& settings)
    : SourceFrame(source),
      Image(picture),
      RestoreSize(restore_size),
      Writer(writer),
      settings_(settings),
      width_(width),
      height_(height),
      stride_(PaddedRow(width, 8)) {
  // The frame buffer is read as Width x Height bytes, so the sizes must be the writer's.
  assert(width == writer.SourceWidth && height == writer.SourceHeight);

  uint8_t* h = BitmapInfo.data();
  PutU32(h + 0, kHeaderSize);
  PutU32(h + 4, static_cast<uint32_t>(width_));
  PutU32(h + 8, static_cast<uint32_t>(height_));  // positive: the bottom row comes first
  PutU16(h + 12, 1);
  PutU16(h + 14, 8);
  PutU32(h + 20, static_cast<uint32_t>(stride_ * static_cast<size_t>(height_)));
  PutU32(h + 32, kColourCount);
  PutU32(h + 36, kColourCount);
  for (size_t i = 0; i < kColourCount; ++i) {
    const Rgb c = KdxPalette[i];
    uint8_t* entry = h + kHeaderSize + 4 * i;
    entry[0] = c.b;
    entry[1] = c.g;
    entry[2] = c.r;
  }

  PixelRows.resize(stride_ * static_cast<size_t>(height_));
  ImageBounds = Image.Bounds();
  SavedHeight = Image.Height();
  SavedWidth = Image.Width();
  Image.SetHeight(height_);
  Image.SetWidth(width_);
}

TCanViewer::~TCanViewer() {
  // The picture keeps showing the last frame once the conversion is over.
  Image.DrawNowIfPending(*this);
  if (RestoreSize) {
    Image.SetHeight(SavedHeight);
    Image.SetWidth(SavedWidth);
  }
}

void TCanViewer::FillRows(const uint8_t* table) {
  const auto w = static_cast<size_t>(width_);
  if (w == 0) return;
  const uint8_t* in = Writer.FrameBuffer.data();
  for (int32_t r = 0; r < height_; ++r, in += w) {
    uint8_t* out = PixelRows.data() + static_cast<size_t>(height_ - 1 - r) * stride_;
    if (table == nullptr) {
      std::memcpy(out, in, w);
    } else {
      for (size_t x = 0; x < w; ++x) out[x] = table[in[x]];
    }
    std::fill(out + w, out + stride_, uint8_t{0});  // the row's padding
  }
}

void TCanViewer::ConvertAndShow(bool show) {
  // A frame left to be drawn is read from the FrameBuffer, which is about to change; one that is
  // to be drawn in its place need not be drawn at all.
  if (!show) Image.DrawNowIfPending(*this);
  const FrameChanges* changes = Indexed ? Indexed->Changes() : nullptr;
  if (const auto indexed = Indexed ? Indexed->Indexed() : std::nullopt) {
    Writer.ReduceFrame(*indexed, changes);
  } else {
    Writer.ReduceFrame(SourceFrame, changes);
  }
  if (!show) return;
  pending_box_ = BoxNow();
  Image.DrawLater(*this);
  Image.Invalidate(ImageBounds);
}

void TCanViewer::Draw() {
  FillRows(nullptr);
  DrawPreview(pending_box_);
}

void TCanViewer::ConvertWindow() {
  Image.DrawNowIfPending(*this);
  const FrameChanges* changes = Indexed ? Indexed->Changes() : nullptr;
  if (const auto indexed = Indexed ? Indexed->Indexed() : std::nullopt) {
    Writer.ReduceWindow(*indexed, changes);
  } else {
    Writer.ReduceWindow(SourceFrame, changes);
  }
}

void TCanViewer::DrawIndexed(bool repaint) {
  Image.DrawNowIfPending(*this);
  FillRows(Writer.TranslationTable.data());
  DrawPreview(BoxNow());
  if (repaint) Image.Invalidate(ImageBounds);
}

TCanViewer::FrameBox TCanViewer::BoxNow() const {
  if (!settings_.ShowFrameBox()) return FrameBox{};
  const int64_t x = Writer.StartX;
  const int64_t y = Writer.StartY;
  return FrameBox{true, ToInt32(x - 2), ToInt32(y - 2), ToInt32(x + Writer.FrameWidth),
                  ToInt32(y + Writer.FrameHeight)};
}

void TCanViewer::DrawPreview(const FrameBox& box) {
  Image.PutRows(BitmapInfo.data(), PixelRows.data());
  if (box.shown) Image.Rectangle(box.left, box.top, box.right, box.bottom);
}

void TCanViewer::ReadBack() {
  // The rows the picture lacks keep the frame's own colours, so the frame must be up to date.
  if (Indexed) Indexed->MakeRgb();
  const size_t row_bytes = 3 * static_cast<size_t>(width_);
  const size_t padded = PaddedRow(width_, 24);
  read_rows_.resize(padded * static_cast<size_t>(height_));
  const int32_t delivered = Image.ReadRows24(read_rows_.data(), width_, height_);
  if (delivered != height_) Image.WarningBeep();
  if (row_bytes == 0) return;

  // Rows the picture did not deliver keep what the frame held, and are turned like the rest.
  const int32_t rows = std::clamp(delivered, 0, height_);
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(SourceFrame + row_bytes * static_cast<size_t>(r),
                read_rows_.data() + padded * static_cast<size_t>(r), row_bytes);
  }
  uint8_t* p = SourceFrame;
  for (size_t i = 0, n = static_cast<size_t>(width_) * static_cast<size_t>(height_); i < n;
       ++i, p += 3) {
    std::swap(p[0], p[2]);
  }
  if (Indexed) Indexed->RgbWritten();
}

}  // namespace zorvan
