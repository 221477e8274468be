/*
 * Turns picture points into mouse events on the view's surface and reads pictures back for what
 * those events drew. WindowPointOf maps picture to window points, and OnSurface takes off the
 * picture area's corner just before an event is sent. The DrawFormTest fixture gives the form its
 * dialog answers, puts in a white picture and waits for the window before a test body starts.
 */
#include "editor_test_support.h"

#include <cmath>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QTest>

namespace zorvan::testing {

namespace {

QPoint OnSurface(const editor::ImageView& view, QPoint at) {
  return at - view.PictureArea();
}

}  // namespace

QImage Plain(int width, int height, QRgb colour) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(colour);
  return picture;
}

QRect Changed(const QImage& picture, QRgb background) {
  QRect changed;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      // Uniting with a null rectangle gives the other one, so the first differing pixel starts the
      // area and a picture without any returns QRect().
      if (picture.pixel(x, y) != background) changed |= QRect(x, y, 1, 1);
    }
  }
  return changed;
}

bool InkNear(const QImage& picture, QPoint at, QRgb background, int radius) {
  for (int y = at.y() - radius; y <= at.y() + radius; ++y) {
    for (int x = at.x() - radius; x <= at.x() + radius; ++x) {
      if (picture.valid(x, y) && picture.pixel(x, y) != background) return true;
    }
  }
  return false;
}

QPoint WindowPointOf(const editor::ImageView& view, QPoint picture_point) {
  // At scale 4 with first column 10, picture column 12 lies (12 - 10) * 4 = 8 pixels right of the
  // picture area's left edge.
  return view.PictureArea() +
         QPoint(int(std::lround((picture_point.x() - view.FirstColumn()) * view.HorizontalScale())),
                int(std::lround((picture_point.y() - view.FirstRow()) * view.VerticalScale())));
}

void Press(editor::ImageView& view, Qt::MouseButton button, QPoint at,
           Qt::KeyboardModifiers modifiers) {
  QTest::mousePress(view.Surface(), button, modifiers, OnSurface(view, at));
}

void MoveTo(editor::ImageView& view, QPoint at) {
  QTest::mouseMove(view.Surface(), OnSurface(view, at));
}

void Release(editor::ImageView& view, Qt::MouseButton button, QPoint at,
             Qt::KeyboardModifiers modifiers) {
  QTest::mouseRelease(view.Surface(), button, modifiers, OnSurface(view, at));
}

void Hover(editor::ImageView& view, QPoint at) {
  QWidget* surface = view.Surface();
  const QPoint local = OnSurface(view, at);
  // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
  QMouseEvent move(QEvent::MouseMove, local, surface->mapToGlobal(local), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &move);
}

void DragInPicture(editor::ImageView& view, QPoint from, QPoint to) {
  const QPoint a = WindowPointOf(view, from), b = WindowPointOf(view, to);
  Press(view, Qt::LeftButton, a);
  MoveTo(view, (a + b) / 2);
  MoveTo(view, b);
  Release(view, Qt::LeftButton, b);
}

DrawFormTest::DrawFormTest() {
  // The runner keeps a pointer to dialogs, so an answer set later by a test still counts; dialogs
  // is declared before form and outlives it.
  form.runDialog = dialogs.Runner();
  form.ShowPicture(Plain(400, 300));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
}

DrawFormTest::~DrawFormTest() {
  form.hide();
}

void DrawFormTest::ShowAt(double zoom, int column, int row) {
  view().SetZoomFactor(zoom);
  view().SetHorzScrollPosition(column);
  view().SetVertScrollPosition(row);
  ASSERT_EQ(view().FirstColumn(), column);
  ASSERT_EQ(view().FirstRow(), row);
}

void DrawFormTest::Fresh(QRgb colour) {
  form.ShowPicture(Plain(400, 300, colour));
}

void DrawFormTest::ChooseTool(const char* tool) {
  form.cbTool->setCurrentText(QString::fromLatin1(tool));
  // A combo box that is not editable ignores a text it does not hold, so reading the choice back
  // catches a misspelt tool.
  ASSERT_EQ(form.cbTool->currentText(), QString::fromLatin1(tool));
}

}  // namespace zorvan::testing
