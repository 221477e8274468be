#pragma once

#include <cstdint>
#include <utility>

namespace zorvan {

struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A drawing left to be made when the picture is next looked at or changed: a conversion makes
// frames far faster than anyone can see them, so only the frames that are looked at are drawn.
class DeferredDrawing {
 public:
  virtual void Draw() = 0;

 protected:
  ~DeferredDrawing() = default;
};

// The preview picture as the preview converter sees it. The window program implements it on a
// QImage, the tests and the command-line tool in memory.
class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;

  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual void SetHeight(int32_t height) = 0;

  // Copies an 8-bit bottom-up picture (bitmap_info: the 40-byte header and the 64-entry
  // blue-green-red-0 colour table; rows padded to 4 bytes) onto the picture at (0, 0), as far as
  // the picture reaches; the picture's other pixels stay as they are.
  virtual void PutRows(const uint8_t* bitmap_info, const uint8_t* rows) = 0;
  // Outline of [left, right) x [top, bottom) with the picture's prepared pen and brush, each
  // outline pixel drawn once; whatever lies outside the picture is not drawn.
  virtual void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // Reads `height` rows of 24-bit blue-green-red pixels, top row first, each row `width` pixels
  // padded to 4 bytes, into dest (room for height padded rows). Returns the rows delivered: no
  // more than the picture has. Nothing is written beyond the rows delivered, and the part of a
  // row beyond the picture's width is zero.
  virtual int32_t ReadRows24(uint8_t* dest, int32_t width, int32_t height) = 0;
  // Where the picture lies in the window's client area.
  virtual PixelRect Bounds() const = 0;
  virtual void Invalidate(const PixelRect& area) = 0;
  virtual void WarningBeep() = 0;

  // Leaves drawing to be made before the picture is next read or changed, in place of a drawing
  // of the same drawer not made yet; another drawer's is made first. The picture then behaves as
  // if drawing had been made now: every implementation calls DrawNow before it touches its pixels.
  void DrawLater(DeferredDrawing& drawing) {
    if (pending_ != &drawing) DrawNow();
    pending_ = &drawing;
  }
  // Makes the drawing left for later, if any.
  void DrawNow() const {
    if (DeferredDrawing* drawing = std::exchange(pending_, nullptr)) drawing->Draw();
  }
  // Makes drawing now if it is the one left for later: its drawer is going away.
  void DrawNowIfPending(const DeferredDrawing& drawing) const {
    if (pending_ == &drawing) DrawNow();
  }

 private:
  mutable DeferredDrawing* pending_ = nullptr;
};

}  // namespace zorvan
