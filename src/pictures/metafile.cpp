#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <span>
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
#include "pictures/picture_file.h"
#include "preview/bmp_writer.h"
#include "readers/wmf_reader.h"

namespace zorvan::pictures {

namespace {

// Metafiles are drawings of a few kilobytes; one past this is no drawing the preview shows.
constexpr uint64_t kMaxMetafileBytes = uint64_t{64} << 20;

QColor ToQColor(WmfColour c) {
  return QColor(c.r, c.g, c.b);
}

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

class PainterCanvas : public WmfCanvas {
 public:
  explicit PainterCanvas(QPainter& painter) : painter_(painter) {}

  void Shape(const std::vector<std::vector<WmfPoint>>& polygons, bool filled,
             const WmfStyle& style) override {
    QPainterPath path;
    path.setFillRule(style.winding_fill ? Qt::WindingFill : Qt::OddEvenFill);
    for (const auto& polygon : polygons) {
      QPolygonF points;
      for (const WmfPoint& p : polygon) points << QPointF(p.x, p.y);
      if (filled) {
        path.addPolygon(points);
        path.closeSubpath();
      } else {
        path.addPolygon(points);
      }
    }
    if (filled) Fill(path, style);
    painter_.strokePath(path, ToQPen(style.pen));
  }

  void Text(WmfPoint at, const std::string& text, const WmfStyle& style) override {
    // Fonts need the application object; a program without one (the command line) draws no text.
    if (qGuiApp == nullptr) return;
    const QString words = QString::fromUtf8(text);
    QFont font(style.font.face.empty() ? QStringLiteral("Sans")
                                       : QString::fromUtf8(style.font.face));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.font.height))));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(style.font.weight / 10 * 10, 100, 900)));
    font.setItalic(style.font.italic);
    font.setUnderline(style.font.underline);
    font.setStrikeOut(style.font.strikeout);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(words);
    double x = 0;
    if (style.align == WmfTextAlign::Right) x = -width;
    if (style.align == WmfTextAlign::Centre) x = -width / 2;
    double top = 0;
    if (style.base == WmfTextBase::Baseline) top = -metrics.ascent();
    if (style.base == WmfTextBase::Bottom) top = -metrics.height();
    painter_.save();
    painter_.translate(at.x, at.y);
    painter_.rotate(-style.font.angle);
    const QRectF box(x, top, width, metrics.height());
    if (style.opaque_background) painter_.fillRect(box, ToQColor(style.background));
    painter_.setFont(font);
    painter_.setPen(ToQColor(style.text));
    painter_.drawText(QPointF(x, top + metrics.ascent()), words);
    painter_.restore();
  }

  void Bitmap(WmfPoint top_left, WmfPoint bottom_right, int32_t src_x, int32_t src_y, int32_t src_w,
              int32_t src_h, std::span<const uint8_t> dib) override {
    // Qt's BMP reader checks every size it reads.
    const std::vector<uint8_t> file = BmpFileOfDib(dib);
    const QImage bitmap =
        QImage::fromData(QByteArrayView(file.data(), static_cast<qsizetype>(file.size())), "BMP");
    if (bitmap.isNull()) return;
    // A bottom-up bitmap (a positive height) counts its rows from the bottom.
    const bool bottom_up =
        dib.size() >= 12 && (GetU32(dib.data()) == 12 || static_cast<int32_t>(GetU32(&dib[8])) > 0);
    const double top = bottom_up ? bitmap.height() - src_y - src_h : src_y;
    const QRectF source(src_x, top, src_w, src_h);
    const QRectF target(QPointF(top_left.x, top_left.y), QPointF(bottom_right.x, bottom_right.y));
    painter_.drawImage(target.normalized(), bitmap, source.normalized());
  }

 private:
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
};

}  // namespace

std::optional<QImage> ReadMetafile(const QString& path, QString* reason) {
  const auto refuse = [&](const QString& why) -> std::optional<QImage> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return refuse(file.errorString());
  if (static_cast<uint64_t>(file.size()) > kMaxMetafileBytes) {
    return refuse(QStringLiteral("метафайл слишком велик"));
  }
  const QByteArray read = file.readAll();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(read.constData()),
                                       static_cast<size_t>(read.size()));
  const Result<WmfSize> size = WmfPictureSize(bytes);
  if (!size.ok()) return refuse(QString::fromStdString(size.error));
  const WmfSize s = *size.value;
  CheckFrameMemory(uint64_t(s.width) * uint64_t(s.height) * 4, s.width, s.height);
  // A drawing is made on white paper, as metafiles are shown everywhere.
  QImage picture(s.width, s.height, QImage::Format_RGB32);
  if (picture.isNull()) throw std::bad_alloc();
  picture.fill(Qt::white);
  QPainter painter(&picture);
  PainterCanvas canvas(painter);
  const Status<> played = PlayWmf(bytes, canvas);
  painter.end();
  if (!played.ok()) return refuse(QString::fromStdString(played.error));
  return picture;
}

}  // namespace zorvan::pictures
