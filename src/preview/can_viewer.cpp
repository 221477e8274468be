#include "preview/can_viewer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>

#include "kdx/kdx_format.h"

namespace zorvan {

namespace {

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
      height_(height) {
  // The frame buffer is read as Width x Height bytes, so the sizes must be the writer's.
  assert(width == writer.SourceWidth() && height == writer.SourceHeight());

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
  picture_behind_ = false;
  pending_box_ = BoxNow();
  Image.DrawLater(*this);
  Image.Invalidate(ImageBounds);
}

void TCanViewer::Draw() {
  DrawPreview(KdxPalette, pending_box_);
}

void TCanViewer::ConvertWindow() {
  Image.DrawNowIfPending(*this);
  picture_behind_ = true;
  const FrameChanges* changes = Indexed ? Indexed->Changes() : nullptr;
  if (const auto indexed = Indexed ? Indexed->Indexed() : std::nullopt) {
    Writer.ReduceWindow(*indexed, changes);
  } else {
    Writer.ReduceWindow(SourceFrame, changes);
  }
}

void TCanViewer::DrawIndexed(bool repaint) {
  Image.DrawNowIfPending(*this);
  // The table's numbers are palette colours; one beyond the palette is drawn black.
  std::array<Rgb, 256> colours;
  for (size_t i = 0; i < colours.size(); ++i) {
    const uint8_t k = Writer.TranslationTable()[i];
    colours[i] = k < KdxPalette.size() ? KdxPalette[k] : Rgb{0, 0, 0};
  }
  DrawPreview(colours, BoxNow());
  if (repaint) Image.Invalidate(ImageBounds);
}

TCanViewer::FrameBox TCanViewer::BoxNow() const {
  if (!settings_.ShowFrameBox()) return FrameBox{};
  const int64_t x = Writer.StartX();
  const int64_t y = Writer.StartY();
  return FrameBox{true, ToInt32(x - 2), ToInt32(y - 2), ToInt32(x + Writer.FrameWidth()),
                  ToInt32(y + Writer.FrameHeight())};
}

void TCanViewer::DrawPreview(std::span<const Rgb> palette, const FrameBox& box) {
  Image.PutPicture(IndexedPicture{width_, height_, palette, Writer.FrameBuffer()});
  if (box.shown) Image.Rectangle(box.left, box.top, box.right, box.bottom);
}

void TCanViewer::ReadBack() {
  // The rows the picture lacks keep the frame's own colours, so the frame must be up to date.
  if (Indexed) Indexed->MakeRgb();
  const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  read_rows_.resize(pixels);
  const int32_t delivered = Image.ReadRows(read_rows_, width_, height_);
  if (delivered != height_) Image.WarningBeep();
  // Rows the picture did not deliver keep what the frame held, with red and blue exchanged: the
  // frame is turned as a whole, as if it had been read back in the picture's blue-green-red order.
  const size_t rows_read = static_cast<size_t>(std::clamp(delivered, 0, height_));
  uint8_t* p = SourceFrame;
  for (size_t i = 0; i < pixels; ++i, p += 3) {
    if (i < rows_read * static_cast<size_t>(width_)) {
      p[0] = read_rows_[i].r;
      p[1] = read_rows_[i].g;
      p[2] = read_rows_[i].b;
    } else {
      std::swap(p[0], p[2]);
    }
  }
  if (Indexed) Indexed->RgbWritten();
}

}  // namespace zorvan
