#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

class QImage;
class QPainter;

namespace zorvan::editor {

// The figures that are dragged out between two corners.
enum class Shape { Line, Rectangle, RoundRect, Arc, Ellipse };

// In the order of the editor's outline and fill lists.
enum class LineStyle { Solid, Dash, Dot, DashDot, DashDotDot, Clear, InsideFrame };
enum class FillStyle { Solid, Clear, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };

// The pen, brush and font of the next drawing into a picture; they keep their values between
// shapes.
struct DrawingAttributes {
  LineStyle line_style = LineStyle::Solid;
  int line_width = 1;  // in picture pixels
  QColor line_colour = Qt::black;
  FillStyle fill_style = FillStyle::Solid;
  QColor fill_colour = Qt::white;
  QFont font;
};

// Paints the outline of a shape with whatever pen and brush the painter holds. A shape covers
// the pixels of both its corners, so that dragging from either end gives the same figure. An arc
// runs counter-clockwise from its ray towards a to its ray towards b; inset shrinks the box of
// the boxed figures on every side.
void PaintShape(QPainter& painter, Shape shape, QPoint a, QPoint b, double inset = 0);

// Draws a shape into the picture with the attributes' pen and brush; whatever falls outside the
// picture is clipped. Returns the part of the picture that may have changed.
QRect DrawShapeInto(QImage& picture, const DrawingAttributes& attributes, Shape shape, QPoint a,
                    QPoint b);
// Draws a text with its top-left corner at the point, in the attributes' font and line colour,
// on the fill colour when the fill is solid. Returns the part of the picture that may have
// changed.
QRect DrawTextInto(QImage& picture, const DrawingAttributes& attributes, QPoint at,
                   const QString& text);

}  // namespace zorvan::editor
