#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kdx/kdx_saver.h"
#include "preview/drawing_surface.h"
#include "settings/conversion_settings.h"

namespace zorvan {

// Shows each frame of a running conversion in the preview picture, in the colours the library
// will hold, and reads an edited preview picture back as the frame. It lives exactly as long as
// the conversion's writer and borrows everything it works on.
// A source frame that may be held as palette indices (a FLIC reader keeps them): while Indexed
// gives them, the red-green-blue frame may be out of date, so the viewer reduces the indices, and
// asks for the red-green-blue frame only before it writes into it. The source also says where
// each frame changed, so that only those pixels are reduced again.
class IndexedSource {
 public:
  virtual std::optional<IndexedPixels> Indexed() const = 0;
  // Brings the red-green-blue frame up to date.
  virtual void MakeRgb() = 0;
  // The red-green-blue frame was written from outside: the indices no longer describe it.
  virtual void RgbWritten() = 0;
  // Where the frame (indices and red-green-blue frame alike) changed since the frame before.
  virtual const FrameChanges* Changes() const = 0;

 protected:
  ~IndexedSource() = default;
};

class TCanViewer final : private DeferredDrawing {
 public:
  // source: the RgbFrame (width x height x 3 bytes) of a FLIC or BMP-sequence conversion, or the
  // writer's FrameBuffer in an IMG conversion (where only DrawIndexed is used). width and height
  // are the writer's SourceWidth and SourceHeight. restore_size: give the picture its present
  // size back at destruction, for a conversion running nested inside another one.
  TCanViewer(uint8_t* source, TKDXSaver& writer, int32_t width, int32_t height,
             DrawingSurface& picture, bool restore_size, const ConversionSettings& settings);
  ~TCanViewer();
  TCanViewer(const TCanViewer&) = delete;
  TCanViewer& operator=(const TCanViewer&) = delete;

  // Reduces the source frame into the writer's FrameBuffer; when show is true, has it drawn (when
  // the picture is next looked at: a frame replaced by the next one before then is never drawn)
  // and asks for a repaint.
  void ConvertAndShow(bool show);
  // Reduces only the writer's window of the source frame, for a frame that is stored at once and
  // not drawn: the rest of the FrameBuffer is left as it was.
  void ConvertWindow();
  // Frames went by reduced in the window alone since the picture was last drawn: it shows an
  // older frame than the one held.
  bool PictureBehind() const { return picture_behind_; }
  // Draws the writer's FrameBuffer through its TranslationTable; the repaint is asked for only
  // when repaint is true.
  void DrawIndexed(bool repaint);
  // Copies the picture over the source frame as red-green-blue pixels.
  void ReadBack();

  // Where the source frame may be held as indices; none, as at creation: it never is.
  void SetIndexedSource(IndexedSource* indexed) { Indexed = indexed; }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  uint8_t* SourceFrame;
  IndexedSource* Indexed = nullptr;
  DrawingSurface& Image;
  PixelRect ImageBounds;
  int32_t SavedHeight;
  int32_t SavedWidth;
  bool RestoreSize;
  TKDXSaver& Writer;

  // The frame box where the writer's window lies now.
  struct FrameBox {
    bool shown = false;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
  };
  FrameBox BoxNow() const;
  void Draw() override;
  // Draws the writer's FrameBuffer in the given colours, and the frame box over it.
  void DrawPreview(std::span<const Rgb> palette, const FrameBox& box);

  const ConversionSettings& settings_;
  int32_t width_;
  int32_t height_;
  std::vector<Rgb> read_rows_;  // the picture as read back; made at the first ReadBack
  // The frame box of the frame left to be drawn, as it was when the frame was reduced: the
  // window may move before the drawing is made.
  FrameBox pending_box_;
  bool picture_behind_ = false;
};

}  // namespace zorvan
