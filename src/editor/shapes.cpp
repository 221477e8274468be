#include "editor/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace zorvan::editor {

namespace {

Qt::PenStyle QtPenStyle(LineStyle style) {
  switch (style) {
    case LineStyle::Dash:
      return Qt::DashLine;
    case LineStyle::Dot:
      return Qt::DotLine;
    case LineStyle::DashDot:
      return Qt::DashDotLine;
    case LineStyle::DashDotDot:
      return Qt::DashDotDotLine;
    case LineStyle::Clear:
      return Qt::NoPen;
    case LineStyle::Solid:
    case LineStyle::InsideFrame:
      break;
  }
  return Qt::SolidLine;
}

Qt::BrushStyle QtBrushStyle(FillStyle style) {
  switch (style) {
    case FillStyle::Clear:
      return Qt::NoBrush;
    case FillStyle::Horizontal:
      return Qt::HorPattern;
    case FillStyle::Vertical:
      return Qt::VerPattern;
    case FillStyle::FDiagonal:
      return Qt::FDiagPattern;  // "\\\": down from left to right
    case FillStyle::BDiagonal:
      return Qt::BDiagPattern;  // "///": up from left to right
    case FillStyle::Cross:
      return Qt::CrossPattern;
    case FillStyle::DiagCross:
      return Qt::DiagCrossPattern;
    case FillStyle::Solid:
      break;
  }
  return Qt::SolidPattern;
}

// Qt counts angles counter-clockwise from three o'clock with y upwards. The ray from the centre
// of a box towards one of its corners meets the inscribed ellipse at the point whose parametric
// angle is a diagonal one, which is how Qt places arc ends.
double CornerAngle(QPoint corner, QPoint opposite) {
  const auto sign = [](int v) { return (v > 0) - (v < 0); };
  const int sx = sign(corner.x() - opposite.x());
  const int sy = sign(opposite.y() - corner.y());
  return std::atan2(double(sy), double(sx)) * 180.0 / std::numbers::pi;
}

}  // namespace

void PaintShape(QPainter& painter, Shape shape, QPoint a, QPoint b, double inset) {
  if (shape == Shape::Line) {
    painter.drawLine(a, b);
    return;
  }
  // Aliased one-pixel outlines fall right of and below their path, so a path through the corner
  // coordinates covers both corner pixels.
  const QPointF top_left(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
  const QPointF bottom_right(std::max(a.x(), b.x()), std::max(a.y(), b.y()));
  QRectF box(top_left, bottom_right);
  const double dx = std::min(inset, box.width() / 2), dy = std::min(inset, box.height() / 2);
  box.adjust(dx, dy, -dx, -dy);
  switch (shape) {
    case Shape::Rectangle:
      painter.drawRect(box);
      break;
    case Shape::RoundRect:
      // The corner ellipse is half as wide and high as the dragged box; Qt takes its radii.
      painter.drawRoundedRect(box, (std::abs(b.x() - a.x()) / 2) / 2.0,
                              (std::abs(b.y() - a.y()) / 2) / 2.0, Qt::AbsoluteSize);
      break;
    case Shape::Ellipse:
      painter.drawEllipse(box);
      break;
    case Shape::Arc: {
      const double start = CornerAngle(a, b);
      double span = std::fmod(CornerAngle(b, a) - start + 720.0, 360.0);
      if (span == 0) span = 360;
      painter.drawArc(box, int(std::lround(start * 16)), int(std::lround(span * 16)));
      break;
    }
    case Shape::Line:
      break;
  }
}

QRect DrawShapeInto(QImage& picture, const DrawingAttributes& attributes, Shape shape, QPoint a,
                    QPoint b) {
  const int width = std::max(1, attributes.line_width);
  const bool outlined = attributes.line_style != LineStyle::Clear;
  QPainter painter(&picture);
  if (a == b) {
    // A click: the figure shrinks onto one pixel, which the pen covers as a square dot.
    if (outlined) {
      const int first = (width - 1) / 2;
      painter.fillRect(QRect(a.x() - first, a.y() - first, width, width), attributes.line_colour);
    }
  } else {
    QPen pen(attributes.line_colour, width, QtPenStyle(attributes.line_style), Qt::RoundCap,
             Qt::MiterJoin);
    painter.setPen(pen);
    const bool open = shape == Shape::Line || shape == Shape::Arc;
    painter.setBrush(open ? QBrush()
                          : QBrush(attributes.fill_colour, QtBrushStyle(attributes.fill_style)));
    // An inside-frame pen keeps its whole width within the dragged box.
    const double inset =
        attributes.line_style == LineStyle::InsideFrame && !open ? (width - 1) / 2.0 : 0;
    PaintShape(painter, shape, a, b, inset);
  }
  return QRect(a, b).normalized().adjusted(-width - 1, -width - 1, width + 1, width + 1) &
         picture.rect();
}

QRect DrawTextInto(QImage& picture, const DrawingAttributes& attributes, QPoint at,
                   const QString& text) {
  if (text.isEmpty()) return {};
  // Smoothed edges would only add colours that the library's palette then scatters.
  QFont font = attributes.font;
  font.setStyleStrategy(QFont::NoAntialias);
  QPainter painter(&picture);
  painter.setFont(font);
  const QFontMetrics metrics = painter.fontMetrics();
  const QRect cell(at, QSize(metrics.horizontalAdvance(text), metrics.height()));
  if (attributes.fill_style == FillStyle::Solid) painter.fillRect(cell, attributes.fill_colour);
  painter.setPen(attributes.line_colour);
  const QPoint baseline(at.x(), at.y() + metrics.ascent());
  painter.drawText(baseline, text);
  // Room around the glyphs' own box for whatever a font paints beyond it.
  const int margin = metrics.height() / 2;
  return (cell | metrics.boundingRect(text).translated(baseline))
             .adjusted(-margin, -margin, margin, margin) &
         picture.rect();
}

}  // namespace zorvan::editor
