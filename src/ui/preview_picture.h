#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "common/result.h"
#include "preview/drawing_surface.h"

namespace zorvan::ui {

// The main window's preview picture (previewPicture): a picture of its own that the conversions
// draw into through DrawingSurface. It sits in a scroll area: at its own size (the area scrolls
// where the picture is larger), or stretched to fill the area keeping its proportions, its
// pixels kept sharp. A frame a conversion leaves for later (DrawLater) is drawn when the picture
// is painted or otherwise looked at. The picture is kept in 32-bit colour so that loaded pictures
// show in their own colours and the frame box can be drawn with an exclusive-or pen.
class PreviewPicture : public QWidget, public DrawingSurface {
  Q_OBJECT

 public:
  static constexpr QRgb kSilver = 0xC0C0C0;

  explicit PreviewPicture(QWidget* parent = nullptr);

  // The picture at start: 64 x 40, filled with green. It is not shown: the preview stays empty
  // until a frame or a picture comes.
  void Reset();
  // Whether a frame or a picture was put in since the last Reset.
  bool HasFrame() const { return has_frame_; }
  // How many frames and pictures were put in so far, to tell whether a conversion drew any.
  uint64_t Draws() const { return draws_; }
  const QImage& Picture() const;
  void SetPicture(const QImage& picture);
  // Loads a picture file (the kind follows the extension) in its own colours and size; or why the
  // file cannot be shown, and the picture is left as it was.
  Status<> LoadFile(const QString& path);
  // Saves the picture as an 8-bit BMP file with the 64 KDX colours; a colour outside them is
  // stored as the nearest one. Raises ZorvanError when the file cannot be written.

  bool Stretch() const { return stretch_; }
  void SetStretch(bool stretch);
  // Where the picture is drawn in the widget.
  QRect PictureRect() const;
  QSize sizeHint() const override;

  // DrawingSurface
  int32_t Width() const override { return picture_.width(); }
  int32_t Height() const override { return picture_.height(); }
  PixelRect Bounds() const override;
  void Invalidate(const PixelRect& area) override;
  void WarningBeep() override;

 signals:
  void doubleClicked();
  // HasFrame changed.
  void frameChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // DrawingSurface: the outline is drawn with the silver exclusive-or pen and the clear brush.
  void ApplySize(int32_t width, int32_t height) override;
  void CopyPicture(const IndexedPicture& picture) override;
  void DrawOutline(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  int32_t CopyRows(std::span<Rgb> dest, int32_t width, int32_t height) override;
  void XorPixel(int64_t x, int64_t y);
  // At its own size the picture needs its whole size, and the scroll area scrolls; stretched,
  // it takes whatever room it gets.
  void FollowPictureSize();

  void SetHasFrame(bool has_frame);
  // The picture's pixels no longer are what the last copy made of them, outlines aside.
  void ForgetCopy() { copied_.valid = false; }

  QImage picture_;
  // What the picture's pixels were last copied from, so that the next copy converts only the rows
  // and columns whose numbers or colours differ: a conversion's frames mostly change a little.
  // The outlines drawn since then are put back from the next copy's pixels.
  struct Copied {
    bool valid = false;
    int32_t width = 0, height = 0;  // the copied picture's size
    std::array<QRgb, 256> table{};  // its colours
    std::vector<uint8_t> pixels;    // its pixels, as far as the copy reached
    std::vector<PixelRect> outlines;
  };
  Copied copied_;
  bool has_frame_ = false;
  uint64_t draws_ = 0;
  bool stretch_ = false;
  // A conversion draws frames far faster than a screen shows them: the picture is repainted at
  // most once per kRepaintInterval milliseconds. A request that comes sooner is served when the
  // interval is up, so the last frame drawn (a held one above all) is always shown.
  static constexpr int kRepaintInterval = 16;
  QElapsedTimer last_repaint_;
  QTimer repaint_later_;
};

}  // namespace zorvan::ui
