#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QPoint>

#include "editor/draw_form.h"

// Readable texts in the failures of tests.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace zorvan::testing {

// A picture of one colour.
QImage Plain(int width, int height, QRgb colour = 0xFFFFFFFF);

// The smallest rectangle holding every pixel that is not the background colour.
QRect Changed(const QImage& picture, QRgb background);
// Whether a pixel other than the background lies within radius of a point.
bool InkNear(const QImage& picture, QPoint at, QRgb background, int radius = 1);

// The window point of the view at which the editor maps to a picture point; exact at any scale
// above one.
QPoint WindowPointOf(const editor::ImageView& view, QPoint picture_point);

// Mouse events on the view's surface, at window points of the view, as a user makes them.
void Press(editor::ImageView& view, Qt::MouseButton button, QPoint at,
           Qt::KeyboardModifiers modifiers = {});
void MoveTo(editor::ImageView& view, QPoint at);  // with the buttons held that are down
void Release(editor::ImageView& view, Qt::MouseButton button, QPoint at,
             Qt::KeyboardModifiers modifiers = {});
// A move with no button down, which the test library does not send as an event of its own.
void Hover(editor::ImageView& view, QPoint at);
// A left drag between two picture points, with one move on the way.
void DragInPicture(editor::ImageView& view, QPoint from, QPoint to);

// Answers the editor's dialogs: records each one's class and lets the test fill it in; a dialog
// with no answer set is cancelled.
struct DialogAnswers {
  std::vector<std::string> shown;
  std::function<bool(QDialog&)> answer;
  editor::DialogRunner Runner() {
    return [this](QDialog& dialog) {
      shown.emplace_back(dialog.metaObject()->className());
      return answer ? answer(dialog) : false;
    };
  }
};

// The editor shown on a white picture of 400 x 300 pixels, its dialogs answered by the test.
class DrawFormTest : public ::testing::Test {
 protected:
  DrawFormTest();
  ~DrawFormTest() override;

  editor::ImageView& view() { return *form.imageView; }
  // Sets a zoom and the scroll positions.
  void ShowAt(double zoom, int column = 0, int row = 0);
  // Chooses a tool by its text in the tool list, as the list does.
  void ChooseTool(const char* tool);
  // Puts a fresh picture of one colour into the editor.
  void Fresh(QRgb colour = kWhite);

  static constexpr QRgb kWhite = 0xFFFFFFFF;
  static constexpr QRgb kBlack = 0xFF000000;
  static constexpr QRgb kGrey = 0xFF808080;
  static constexpr QRgb kRed = 0xFFFF0000;

  DialogAnswers dialogs;
  editor::TDrawForm form;
};

}  // namespace zorvan::testing
