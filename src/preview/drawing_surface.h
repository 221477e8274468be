#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "kdx/kdx_format.h"

namespace zorvan {

struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// An 8-bit picture: every pixel a number in the colour table, width x height of them, top row
// first. A number beyond the table is drawn black.
struct IndexedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::span<const Rgb> palette;
  std::span<const uint8_t> pixels;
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
// QImage, the tests and the command-line tool in memory. Every operation that changes or reads
// the pixels makes the drawing left for later first (see DrawLater), so an implementation does
// only the work itself.
class DrawingSurface {
 public:
  virtual ~DrawingSurface() = default;

  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // A new size keeps the top-left content that still fits; the new area is black.
  void SetWidth(int32_t width) {
    DrawNow();
    ApplySize(width, Height());
  }
  void SetHeight(int32_t height) {
    DrawNow();
    ApplySize(Width(), height);
  }
  // Copies the picture onto this one at (0, 0), as far as this one reaches; its other pixels
  // stay as they are.
  void PutPicture(const IndexedPicture& picture) {
    DrawNow();
    CopyPicture(picture);
  }
  // Outline of [left, right) x [top, bottom) with the picture's prepared pen and brush, each
  // outline pixel drawn once; whatever lies outside the picture is not drawn.
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    DrawNow();
    DrawOutline(left, top, right, bottom);
  }
  // Reads up to `height` rows of `width` pixels, top row first, into dest (room for width x
  // height). Returns the rows delivered: no more than the picture has. Nothing is written beyond
  // the rows delivered, and the part of a row beyond the picture's width is black.
  int32_t ReadRows(std::span<Rgb> dest, int32_t width, int32_t height) {
    DrawNow();
    return CopyRows(dest, width, height);
  }
  // Where the picture lies in the window's client area.
  virtual PixelRect Bounds() const = 0;
  virtual void Invalidate(const PixelRect& area) = 0;
  virtual void WarningBeep() = 0;

  // Leaves drawing to be made before the picture is next read or changed, in place of a drawing
  // of the same drawer not made yet; another drawer's is made first. The picture then behaves as
  // if drawing had been made now.
  void DrawLater(DeferredDrawing& drawing) {
    if (pending_ != &drawing) DrawNow();
    pending_ = &drawing;
  }
  // Makes drawing now if it is the one left for later: its drawer is going away.
  void DrawNowIfPending(const DeferredDrawing& drawing) const {
    if (pending_ == &drawing) DrawNow();
  }

 protected:
  // Makes the drawing left for later, if any: for an implementation's own ways to its pixels.
  void DrawNow() const {
    if (DeferredDrawing* drawing = std::exchange(pending_, nullptr)) drawing->Draw();
  }

 private:
  // The work of the operations above, with no drawing pending.
  virtual void ApplySize(int32_t width, int32_t height) = 0;
  virtual void CopyPicture(const IndexedPicture& picture) = 0;
  virtual void DrawOutline(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual int32_t CopyRows(std::span<Rgb> dest, int32_t width, int32_t height) = 0;

  mutable DeferredDrawing* pending_ = nullptr;
};

}  // namespace zorvan
