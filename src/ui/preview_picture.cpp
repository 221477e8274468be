/*
 * Holds one 32-bit picture that conversions draw into and that the widget paints at its own size
 * or fitted to its room. Loaded files come in through SetPicture; frames come in through
 * CopyPicture, which remembers the palette numbers it converted last and then touches just the
 * pixels that differ. Code that replaces or resizes the picture elsewhere has to call ForgetCopy,
 * or the next copy would skip pixels its record wrongly holds to be right. Reset, SetPicture,
 * Picture and paintEvent call DrawNow first, so a frame left for later reaches the picture before
 * they go on.
 */
#include "ui/preview_picture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include "kdx/kdx_format.h"
#include "pictures/picture_file.h"
#include "ui/native_path.h"

namespace zorvan::ui {

namespace {

// A size of zero or less gives a null picture without an error. QImage reports failed memory by
// being null, which is turned into bad_alloc here. The pixels are not set, so the caller must fill
// them.
QImage NewPicture(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return QImage();
  QImage picture(width, height, QImage::Format_RGB32);
  if (picture.isNull()) throw std::bad_alloc();
  return picture;
}

std::string CannotLoad(const QString& path, const QString& reason) {
  // Both markers are filled by one arg call, so a path that itself contains %2 is not filled in a
  // second time.
  return QCoreApplication::translate("PreviewPicture", "Не удалось загрузить картинку %1: %2")
      .arg(ShownPath(path), reason)
      .toStdString();
}

}  // namespace

PreviewPicture::PreviewPicture(QWidget* parent) : QWidget(parent) {
  repaint_later_.setSingleShot(true);
  connect(&repaint_later_, &QTimer::timeout, this, [this] {
    // The interval counts from this repaint, so a request that follows closely waits again.
    last_repaint_.start();
    update();
  });
  Reset();
}

void PreviewPicture::Reset() {
  // A waiting frame goes into the old picture now; drawn later, it would land on the start picture
  // and count as a frame.
  DrawNow();
  ForgetCopy();
  picture_ = NewPicture(64, 40);
  picture_.fill(qRgb(0, 128, 0));
  SetHasFrame(false);
  FollowPictureSize();
}

// The count rises even when a frame was there already, while the signal comes just on a change.
// Invalidate and CopyPicture both come here, so compare two readings of Draws for a difference,
// not for an exact number.
void PreviewPicture::SetHasFrame(bool has_frame) {
  if (has_frame) ++draws_;
  if (has_frame_ == has_frame) return;
  has_frame_ = has_frame;
  emit frameChanged();
}

void PreviewPicture::SetPicture(const QImage& picture) {
  DrawNow();
  QImage converted = picture.convertToFormat(QImage::Format_RGB32);
  // A null result from a picture that is not null means memory ran out. Throwing before the
  // assignment keeps the old picture.
  if (converted.isNull() && !picture.isNull()) throw std::bad_alloc();
  ForgetCopy();
  picture_ = std::move(converted);
  SetHasFrame(true);
  FollowPictureSize();
}

// The extension, in any letter case, picks one of three readers: WMF, ICO, or ReadPicture for the
// rest. SetPicture is reached after the file was read whole, so an error status leaves the picture
// alone.
Status<> PreviewPicture::LoadFile(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toUpper();
  if (ext == QLatin1String("WMF")) {
    Result<QImage> drawing = pictures::ReadMetafile(PathBytes(path));
    if (!drawing.ok())
      return Status<>::Error(CannotLoad(path, QString::fromStdString(drawing.error)));
    SetPicture(*drawing.value);
    return Status<>::Ok();
  }
  if (ext != QLatin1String("ICO")) {
    // A picture of a sequence: composed over black, as it is converted.
    const Result<QImage, PictureLoadFailure> picture = pictures::ReadPicture(PathBytes(path));
    if (!picture.ok()) {
      // A refusal's text goes out as it is; other failures are wrapped with the path.
      if (picture.error.refused) return Status<>::Error(picture.error.text);
      return Status<>::Error(CannotLoad(path, QString::fromStdString(picture.error.text)));
    }
    SetPicture(*picture.value);
    return Status<>::Ok();
  }
  Result<std::unique_ptr<QFile>, PictureLoadFailure> file =
      pictures::OpenPictureFile(PathBytes(path));
  if (!file.ok()) return Status<>::Error(CannotLoad(path, QString::fromStdString(file.error.text)));
  // The reader borrows the file, which must outlive it; being declared earlier, file is destroyed
  // later.
  QImageReader reader(file.value->get(), "ico");
  QImage loaded = reader.read();
  if (loaded.isNull()) return Status<>::Error(CannotLoad(path, reader.errorString()));
  if (loaded.hasAlphaChannel()) {
    // Transparent parts show the window's own colour, as they do on screen.
    QImage flat(loaded.size(), QImage::Format_RGB32);
    flat.fill(palette().color(QPalette::Window));
    QPainter painter(&flat);
    painter.drawImage(0, 0, loaded);
    // The painter must let go of flat before flat is moved away.
    painter.end();
    loaded = std::move(flat);
  }
  SetPicture(loaded);
  return Status<>::Ok();
}

void PreviewPicture::SetStretch(bool stretch) {
  if (stretch_ == stretch) return;
  stretch_ = stretch;
  FollowPictureSize();
}

void PreviewPicture::FollowPictureSize() {
  // The minimum size is what makes the scroll area scroll. Stretched, 1 x 1 lets the widget shrink
  // with its room; a null picture is raised to 1 x 1 too.
  const QSize need = stretch_ ? QSize(1, 1) : picture_.size().expandedTo(QSize(1, 1));
  if (minimumSize() != need) {
    setMinimumSize(need);
    // The scroll area that holds the picture (its viewport is the parent) lays it out again.
    QWidget* viewport = parentWidget();
    if (auto* area = qobject_cast<QScrollArea*>(viewport ? viewport->parentWidget() : nullptr)) {
      QEvent request(QEvent::LayoutRequest);
      // Sent, not posted, so the area has handled it before this method returns.
      QCoreApplication::sendEvent(area, &request);
    }
  }
  update();
}

QSize PreviewPicture::sizeHint() const {
  return picture_.size();
}

QRect PreviewPicture::PictureRect() const {
  if (!stretch_ || picture_.isNull()) return QRect(QPoint(0, 0), picture_.size());
  // As large as the widget allows with the picture's proportions, in its middle.
  const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
  // Example: a 128 x 64 picture in a 400 x 300 widget is fitted to 400 x 200 and placed at (0,
  // 50).
  return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void PreviewPicture::ApplySize(int32_t width, int32_t height) {
  if (width == Width() && height == Height()) return;
  // CopyPicture compares the copied area by its pixel count alone, so 64 x 40 turned into 40 x 64
  // could pass for unchanged; the record must go.
  ForgetCopy();
  QImage resized = NewPicture(width, height);
  if (!resized.isNull()) {
    resized.fill(Qt::black);
    // The part common to both sizes stays at the top left and the rest is black: 64 x 40 grown to
    // 128 x 64 keeps its 64 x 40 pixels.
    const int keep_w = std::min(width, Width());
    const int keep_h = std::min(height, Height());
    for (int y = 0; y < keep_h; ++y) {
      std::memcpy(resized.scanLine(y), picture_.constScanLine(y),
                  static_cast<size_t>(keep_w) * sizeof(QRgb));
    }
  }
  picture_ = std::move(resized);
  FollowPictureSize();
}

void PreviewPicture::CopyPicture(const IndexedPicture& picture) {
  SetHasFrame(true);
  const int32_t w = std::min(picture.width, Width());
  const int32_t h = std::min(picture.height, Height());
  if (w <= 0 || h <= 0) return;
  const auto stride = static_cast<size_t>(picture.width);
  // The width is above zero here, as w is. Dividing avoids a product that could overflow; a buffer
  // with fewer whole rows than its height is not copied.
  if (picture.pixels.size() / stride < static_cast<size_t>(picture.height)) return;
  std::array<QRgb, 256> table;
  // Numbers past the end of a short palette show as black. A pixel is one byte, so it cannot index
  // beyond the table.
  table.fill(qRgb(0, 0, 0));
  for (size_t i = 0; i < std::min<size_t>(picture.palette.size(), 256); ++i) {
    table[i] = qRgb(picture.palette[i].r, picture.palette[i].g, picture.palette[i].b);
  }
  const auto row_in = [&](int32_t y) {
    return picture.pixels.data() + static_cast<size_t>(y) * stride;
  };
  // scanLine detaches the image, so copies of it held elsewhere keep their pixels.
  const auto row_out = [&](int32_t y) { return reinterpret_cast<QRgb*>(picture_.scanLine(y)); };
  const size_t row_bytes = static_cast<size_t>(w);
  Copied& was = copied_;

  // A changed colour alters pixels whose numbers stayed the same, so a new table calls for a whole
  // copy as much as a new size does.
  if (!was.valid || was.width != picture.width || was.height != picture.height ||
      was.table != table || was.pixels.size() != row_bytes * static_cast<size_t>(h)) {
    was.pixels.resize(row_bytes * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* in = row_in(y);
      QRgb* out = row_out(y);
      for (size_t x = 0; x < row_bytes; ++x) out[x] = table[in[x]];
      std::memcpy(was.pixels.data() + static_cast<size_t>(y) * row_bytes, in, row_bytes);
    }
    was.valid = true;
    was.width = picture.width;
    was.height = picture.height;
    was.table = table;
    was.outlines.clear();
    return;
  }

  // The outlines' pixels take the new pixels' colours, as a whole copy would give them.
  const auto put_back = [&](int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    row_out(static_cast<int32_t>(y))[x] = table[row_in(static_cast<int32_t>(y))[x]];
  };
  // The loop further down compares numbers, not colours: a pixel under an outline whose number did
  // not change would keep the outline's colour without this.
  for (const PixelRect& o : was.outlines) {
    const int64_t l = o.left, t = o.top, r = int64_t{o.right} - 1, b = int64_t{o.bottom} - 1;
    for (int64_t x = std::max<int64_t>(l, 0); x <= std::min<int64_t>(r, w - 1); ++x) {
      put_back(x, t);
      put_back(x, b);
    }
    for (int64_t y = std::max<int64_t>(t + 1, 0); y <= std::min<int64_t>(b - 1, h - 1); ++y) {
      put_back(l, y);
      put_back(r, y);
    }
  }
  was.outlines.clear();

  // Only the pieces of a row that differ: a frame's sprites lie here and there. A piece is
  // compared as four words, which costs little beside converting it.
  constexpr size_t kPiece = 32;
  const auto same = [](const uint8_t* a, const uint8_t* b) {
    uint64_t x[4], y[4];
    // Loading through memcpy asks nothing of the rows' alignment.
    std::memcpy(x, a, sizeof x);
    std::memcpy(y, b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
  };
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* in = row_in(y);
    uint8_t* before = was.pixels.data() + static_cast<size_t>(y) * row_bytes;
    QRgb* out = row_out(y);
    size_t at = 0;
    // A row of 100 pixels is compared as three pieces, 0 to 95, and its last 4 pixels one by one
    // below.
    for (; at + kPiece <= row_bytes; at += kPiece) {
      if (same(in + at, before + at)) continue;
      for (size_t x = at; x < at + kPiece; ++x) out[x] = table[in[x]];
    }
    for (size_t x = at; x < row_bytes; ++x) {
      if (in[x] != before[x]) out[x] = table[in[x]];
    }
    // Updated after the row is converted, since both loops need the old numbers.
    std::memcpy(before, in, row_bytes);
  }
}

const QImage& PreviewPicture::Picture() const {
  DrawNow();
  return picture_;
}

void PreviewPicture::XorPixel(int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  auto* line = reinterpret_cast<QRgb*>(picture_.scanLine(static_cast<int>(y)));
  // Doing it twice restores the colour: black becomes C0C0C0, then black again. The top byte is
  // forced to FF, as the 32-bit format expects.
  line[x] = (line[x] ^ kSilver) | 0xFF000000u;
}

void PreviewPicture::DrawOutline(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Right and bottom lie just outside the box, so an empty or reversed box draws nothing.
  if (right <= left || bottom <= top) return;
  if (copied_.valid) {
    // The next copy puts these pixels back; past a few outlines it copies the whole picture.
    if (copied_.outlines.size() < 16) {
      copied_.outlines.push_back(PixelRect{left, top, right, bottom});
    } else {
      ForgetCopy();
    }
  }
  // Only the part that meets the picture is walked: the sides may lie far outside it.
  const int64_t l = left, t = top, r = int64_t{right} - 1, b = int64_t{bottom} - 1;
  const int64_t x0 = std::max<int64_t>(l, 0), x1 = std::min<int64_t>(r, Width() - 1);
  const int64_t y0 = std::max<int64_t>(t + 1, 0), y1 = std::min<int64_t>(b - 1, Height() - 1);
  for (int64_t x = x0; x <= x1; ++x) {
    XorPixel(x, t);
    // In a box one row high both sides are the same row, and a second exclusive-or would wipe out
    // the first. The corners belong to these rows, which is why the columns below start at t + 1
    // and end at b - 1.
    if (b != t) XorPixel(x, b);
  }
  for (int64_t y = y0; y <= y1; ++y) {
    XorPixel(l, y);
    if (r != l) XorPixel(r, y);
  }
}

// dest is laid out in rows of width pixels and must hold the rows returned, the smaller of the two
// heights. Columns beyond the picture are filled with black.
int32_t PreviewPicture::CopyRows(std::span<Rgb> dest, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const int32_t rows = std::min(height, Height());
  const int32_t w = std::min(width, Width());
  for (int32_t y = 0; y < rows; ++y) {
    Rgb* out = dest.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    const auto* in = reinterpret_cast<const QRgb*>(picture_.constScanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      out[x] = Rgb{static_cast<uint8_t>(qRed(in[x])), static_cast<uint8_t>(qGreen(in[x])),
                   static_cast<uint8_t>(qBlue(in[x]))};
    }
    std::fill(out + w, out + width, Rgb{0, 0, 0});
  }
  return rows;
}

PixelRect PreviewPicture::Bounds() const {
  const QRect r = geometry();
  // QRect's right() is the last column inside, so the far edges are computed as left plus width
  // and top plus height.
  return PixelRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void PreviewPicture::Invalidate(const PixelRect&) {
  // A frame left to be drawn later is asked to be shown: there is a frame.
  SetHasFrame(true);
  if (repaint_later_.isActive()) return;  // a repaint is on its way already
  const qint64 since = last_repaint_.isValid() ? last_repaint_.elapsed() : kRepaintInterval;
  if (since >= kRepaintInterval) {
    last_repaint_.start();
    update();
    return;
  }
  // A request 5 ms after the last repaint is served 11 ms later; further ones until then are
  // covered by the same timer.
  repaint_later_.start(static_cast<int>(kRepaintInterval - since));
}

void PreviewPicture::WarningBeep() {
  QApplication::beep();
}

void PreviewPicture::paintEvent(QPaintEvent*) {
  // Before the tests below and before a painter opens, because drawing the waiting frame can
  // change both the picture and has_frame_.
  DrawNow();
  // Nothing to show yet: not the start picture, nor the frame box drawn on it.
  if (picture_.isNull() || !has_frame_) return;
  QPainter painter(this);
  // Nearest neighbour: every pixel of the frame stays a sharp square at any scale.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(PictureRect(), picture_);
}

void PreviewPicture::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  emit doubleClicked();
}

}  // namespace zorvan::ui
