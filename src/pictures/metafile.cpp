/*
 * Turns the bytes of a Windows metafile into a QImage on white. A path is opened and size-checked,
 * and its bytes go to DrawMetafile, which asks for the frame size, picks an image size within the
 * bounds, and then plays the records. Playing calls back into PainterCanvas, which translates each
 * shape, text or bitmap into QPainter calls on that image. The canvas holds a reference to the
 * painter and a deadline, so both the image and the painter must outlive the playing.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QBrush>
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

#include "common/byte_reader.h"
#include "common/memory_limit.h"
#include "common/translation.h"
#include "pictures/picture_file.h"
#include "preview/bmp_writer.h"
#include "readers/wmf_reader.h"

namespace zorvan::pictures {

namespace {

// Metafiles are drawings of a few kilobytes; one past this is no drawing the preview shows.
constexpr uint64_t kMaxMetafileBytes = uint64_t{64} << 20;
// An embedded bitmap past this many pixels is left out: it could only be drawn smaller.
constexpr uint64_t kMaxBitmapPixels = uint64_t{4096} * 4096;

QColor ToQColor(WmfColour c) {
  return QColor(c.r, c.g, c.b);
}

// A width of 0 makes Qt's cosmetic pen, one pixel wide whatever the painter's scale; other widths
// shrink with the picture. Styles without a case below keep the solid line the QPen constructor
// sets.
QPen ToQPen(const WmfPen& pen) {
  if (pen.style == WmfPenStyle::None) return Qt::NoPen;
  QPen q(ToQColor(pen.colour), pen.width);
  q.setCapStyle(Qt::RoundCap);
  q.setJoinStyle(Qt::RoundJoin);
  switch (pen.style) {
    case WmfPenStyle::Dash:
      q.setStyle(Qt::DashLine);
      break;
    case WmfPenStyle::Dot:
      q.setStyle(Qt::DotLine);
      break;
    case WmfPenStyle::DashDot:
      q.setStyle(Qt::DashDotLine);
      break;
    case WmfPenStyle::DashDotDot:
      q.setStyle(Qt::DashDotDotLine);
      break;
    default:
      break;
  }
  return q;
}

Qt::BrushStyle HatchStyle(WmfHatch hatch) {
  switch (hatch) {
    case WmfHatch::Horizontal:
      return Qt::HorPattern;
    case WmfHatch::Vertical:
      return Qt::VerPattern;
    case WmfHatch::ForwardDiagonal:
      return Qt::FDiagPattern;
    case WmfHatch::BackwardDiagonal:
      return Qt::BDiagPattern;
    case WmfHatch::Cross:
      return Qt::CrossPattern;
    case WmfHatch::DiagonalCross:
      return Qt::DiagCrossPattern;
  }
  return Qt::SolidPattern;
}

// The pixels a bitmap's header declares; nothing when the header is cut short or unknown.
std::optional<uint64_t> DibPixels(std::span<const uint8_t> dib) {
  if (dib.size() < 12) return std::nullopt;
  // The first field is the header's own size, which tells the layouts apart: 12 means unsigned
  // 16-bit sides at offsets 4 and 6, 40 or more means signed 32-bit sides at 4 and 8.
  const uint32_t header = GetU32(dib.data());
  if (header == 12) return uint64_t{GetU16(&dib[4])} * GetU16(&dib[6]);
  if (header < 40 || dib.size() < 36) return std::nullopt;
  // A height may be negative for rows stored top-down, so the magnitude counts. Widening to 64
  // bits before abs matters for -2147483648, which has no positive 32-bit counterpart; the product
  // of two such sides, 2^62, still fits.
  const auto extent = [&](size_t at) {
    return static_cast<uint64_t>(
        std::abs(static_cast<int64_t>(static_cast<int32_t>(GetU32(&dib[at])))));
  };
  return extent(4) * extent(8);
}

// Draws until its time is up; what comes after is left out, what was drawn stays.
class PainterCanvas : public WmfCanvas {
 public:
  // The time starts running here, so the canvas is to be made just before playing.
  PainterCanvas(QPainter& painter, std::chrono::milliseconds budget)
      : painter_(painter), deadline_(std::chrono::steady_clock::now() + budget) {}

  void Shape(const std::vector<std::vector<WmfPoint>>& polygons, bool filled,
             const WmfStyle& style) override {
    if (TimeIsUp()) return;
    QPainterPath path;
    path.setFillRule(style.winding_fill ? Qt::WindingFill : Qt::OddEvenFill);
    for (const auto& polygon : polygons) {
      QPolygonF points;
      for (const WmfPoint& p : polygon) points << QPointF(p.x, p.y);
      // A filled outline is closed, so the pen also draws the edge back to its first point; an
      // unfilled one stays open. All polygons share one path, so the fill rule decides whether
      // overlapping ones leave holes.
      if (filled) {
        path.addPolygon(points);
        path.closeSubpath();
      } else {
        path.addPolygon(points);
      }
    }
    // Filled before it is stroked, so the outline lies on top of the fill.
    if (filled) Fill(path, style);
    painter_.strokePath(path, ToQPen(style.pen));
  }

  void Text(WmfPoint at, const std::string& text, const WmfStyle& style) override {
    // Fonts need the application object; a program without one (the command line) draws no text.
    if (qGuiApp == nullptr || TimeIsUp()) return;
    const QString words = QString::fromUtf8(text);
    QFont font(style.font.face.empty() ? QStringLiteral("Sans")
                                       : QString::fromUtf8(style.font.face));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.font.height))));
    // Rounded down to a multiple of ten and held within 100 to 900: 455 gives 450, 1000 gives 900.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(style.font.weight / 10 * 10, 100, 900)));
    font.setItalic(style.font.italic);
    font.setUnderline(style.font.underline);
    font.setStrikeOut(style.font.strikeout);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(words);
    // x and top place the text box relative to the reference point: centred text 60 wide starts at
    // -30, and baseline text has its top one ascent above the point.
    double x = 0;
    if (style.align == WmfTextAlign::Right) x = -width;
    if (style.align == WmfTextAlign::Centre) x = -width / 2;
    double top = 0;
    if (style.base == WmfTextBase::Baseline) top = -metrics.ascent();
    if (style.base == WmfTextBase::Bottom) top = -metrics.height();
    painter_.save();
    // The origin moves to the reference point first, so the text turns about that point. Qt turns
    // clockwise for positive angles, hence the minus sign.
    painter_.translate(at.x, at.y);
    painter_.rotate(-style.font.angle);
    const QRectF box(x, top, width, metrics.height());
    if (style.opaque_background) painter_.fillRect(box, ToQColor(style.background));
    painter_.setFont(font);
    painter_.setPen(ToQColor(style.text));
    // drawText takes the baseline, so the ascent is added back to the top of the box.
    painter_.drawText(QPointF(x, top + metrics.ascent()), words);
    painter_.restore();
  }

  void Bitmap(WmfPoint top_left, WmfPoint bottom_right, int32_t src_x, int32_t src_y, int32_t src_w,
              int32_t src_h, std::span<const uint8_t> dib) override {
    if (TimeIsUp()) return;
    // Judged from the header alone, before the bytes are copied into a file image and decoded.
    if (const auto pixels = DibPixels(dib); !pixels || *pixels > kMaxBitmapPixels) return;
    // Qt's BMP reader checks every size it reads.
    const std::vector<uint8_t> file = BmpFileOfDib(dib);
    const QImage bitmap =
        QImage::fromData(QByteArrayView(file.data(), static_cast<qsizetype>(file.size())), "BMP");
    if (bitmap.isNull()) return;
    // A bottom-up bitmap (a positive height) counts its rows from the bottom.
    const bool bottom_up =
        dib.size() >= 12 && (GetU32(dib.data()) == 12 || static_cast<int32_t>(GetU32(&dib[8])) > 0);
    // Qt's image has its top row first, so the source is flipped: with 100 rows, src_y 10 and
    // src_h 20, the part starts at row 70.
    const double top = bottom_up ? bitmap.height() - src_y - src_h : src_y;
    const QRectF source(src_x, top, src_w, src_h);
    const QRectF target(QPointF(top_left.x, top_left.y), QPointF(bottom_right.x, bottom_right.y));
    painter_.drawImage(target.normalized(), bitmap, source.normalized());
  }

 private:
  // Once the deadline has passed the answer stays true and the clock is no longer read. It is
  // asked before a drawing starts, so one under way is finished.
  bool TimeIsUp() {
    if (!stopped_) stopped_ = std::chrono::steady_clock::now() >= deadline_;
    return stopped_;
  }

  void Fill(const QPainterPath& path, const WmfStyle& style) {
    const WmfBrush& brush = style.brush;
    if (brush.style == WmfBrushStyle::None) return;
    if (brush.style == WmfBrushStyle::Hatched) {
      // The gaps of a hatch show the background colour unless the background is transparent.
      if (style.opaque_background) painter_.fillPath(path, ToQColor(style.background));
      painter_.fillPath(path, QBrush(ToQColor(brush.colour), HatchStyle(brush.hatch)));
      return;
    }
    painter_.fillPath(path, ToQColor(brush.colour));
  }

  QPainter& painter_;
  std::chrono::steady_clock::time_point deadline_;
  bool stopped_ = false;
};

}  // namespace

// The reason is written only on failure and may be null. Lack of memory for the image is raised as
// std::bad_alloc instead.
std::optional<QImage> DrawMetafile(std::span<const uint8_t> bytes, QString* reason,
                                   const MetafileBounds& bounds) {
  const Result<WmfSize> size = WmfPictureSize(bytes);
  if (!size.ok()) {
    if (reason) *reason = QString::fromStdString(size.error);
    return std::nullopt;
  }
  const WmfSize s = *size.value;
  // Drawn smaller (the whole frame kept) when the frame is larger than the bound.
  const double scale = std::min({1.0, double(bounds.max_side) / std::max(1, s.width),
                                 double(bounds.max_side) / std::max(1, s.height)});
  // With a bound of 4096, a frame of 10000 x 3000 has scale 0.4096 and becomes 4096 x 1229. Very
  // thin frames keep at least one pixel.
  const int width = std::max(1, static_cast<int>(std::lround(s.width * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(s.height * scale)));
  CheckFrameMemory(uint64_t(width) * uint64_t(height) * 4, width, height);
  // A drawing is made on white paper, as metafiles are shown everywhere.
  QImage picture(width, height, QImage::Format_RGB32);
  if (picture.isNull()) throw std::bad_alloc();
  picture.fill(Qt::white);
  QPainter painter(&picture);
  // Each axis is scaled by the rounded size, not by the common factor, so the frame fills the
  // image exactly.
  painter.scale(double(width) / std::max(1, s.width), double(height) / std::max(1, s.height));
  PainterCanvas canvas(painter, bounds.time);
  const Status<> played = PlayWmf(bytes, canvas);
  // Painting must end before the image is handed to the caller.
  painter.end();
  if (!played.ok()) {
    if (reason) *reason = QString::fromStdString(played.error);
    return std::nullopt;
  }
  return picture;
}

Result<QImage> ReadMetafile(const QString& path) {
  return ReadMetafile(QFile::encodeName(path).toStdString());
}

Result<QImage> ReadMetafile(const std::string& path) {
  // Opened by its bytes, which may be no UTF-8.
  Result<std::unique_ptr<QFile>, PictureLoadFailure> opened = OpenPictureFile(path);
  if (!opened.ok()) return Result<QImage>::Error(std::move(opened.error.text));
  QFile& file = **opened.value;
  QString why;
  // The size is tested before anything is read; exactly 64 MiB still passes.
  if (!file.isSequential() && static_cast<uint64_t>(file.size()) <= kMaxMetafileBytes) {
    // The span passed on only views these bytes, so they must live until drawing is done.
    const QByteArray read = file.read(static_cast<qint64>(kMaxMetafileBytes));
    std::optional<QImage> drawn =
        DrawMetafile(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(read.constData()),
                                              static_cast<size_t>(read.size())),
                     &why);
    if (drawn) return Result<QImage>::Ok(std::move(*drawn));
  } else {
    why = QString::fromUtf8(Tr("метафайл слишком велик"));
  }
  return Result<QImage>::Error(why.toStdString());
}

}  // namespace zorvan::pictures
