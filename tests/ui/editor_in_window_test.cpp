// The picture editor used from the main window in the middle of a conversion: the held frame is
// retouched in the editor and taken back, and the library stores the retouched frame.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <QColorDialog>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "editor/draw_form.h"
#include "kdx/kdx_reader.h"
#include "ui/file_browser.h"
#include "ui/preview_picture.h"
#include "ui_test_support.h"

namespace zorvan::testing {
namespace {

// The KDX colour number of a colour that is exactly one of the 64.
int KdxIndexOf(QRgb colour) {
  for (unsigned k = 0; k < KdxPalette.size(); ++k) {
    const zorvan::Rgb c = KdxPalette[k];
    if (qRgb(c.r, c.g, c.b) == colour) return int(k);
  }
  return -1;
}

// A frame's colour numbers, a row a line, for a test's message.
std::string Grid(const std::vector<uint8_t>& pixels, int width) {
  std::string text;
  for (size_t i = 0; i < pixels.size(); ++i) {
    text += QString::number(pixels[i], 16).rightJustified(2, QLatin1Char('0')).toStdString();
    text += (i + 1) % size_t(width) == 0 ? '\n' : ' ';
  }
  return text;
}

// The window point of the editor's view that maps to a picture point.
QPoint WindowPointOf(const editor::ImageView& view, QPoint picture_point) {
  return view.PictureArea() +
         QPoint(int(std::lround((picture_point.x() - view.FirstColumn()) * view.HorizontalScale())),
                int(std::lround((picture_point.y() - view.FirstRow()) * view.VerticalScale())));
}

// A left drag on the editor's view between two picture points, as the mouse makes it.
void DragInPicture(editor::ImageView& view, QPoint from, QPoint to) {
  const QPoint origin = view.PictureArea();
  const QPoint a = WindowPointOf(view, from) - origin, b = WindowPointOf(view, to) - origin;
  QTest::mousePress(view.Surface(), Qt::LeftButton, {}, a);
  QTest::mouseMove(view.Surface(), (a + b) / 2);
  QTest::mouseMove(view.Surface(), b);
  QTest::mouseRelease(view.Surface(), Qt::LeftButton, {}, b);
}

// The editor is declared ahead of the window, as the program declares it, so that it outlives
// the window; the window's hooks are wired as the program wires them.
struct EditorOwner {
  editor::PictureEditor editor;
};

class EditorInWindowTest : public EditorOwner, public FormTest {
 protected:
  EditorInWindowTest() {
    form.hooks.showPicture = [&editor = editor](const QImage& picture) {
      editor.ShowPicture(picture);
    };
    form.hooks.takePicture = [&editor = editor] { return editor.TakePicture(); };
  }
};

TEST_F(EditorInWindowTest, RectangleDrawnOnTheHeldFrameIsStoredInThatFrame) {
  constexpr int kWidth = 32, kHeight = 20;
  const QRect rectangle(QPoint(4, 3), QPoint(12, 9));  // corners included
  const QRgb blue = qRgb(0, 0, 255);                   // a colour no frame of the source has
  WriteSolidFlic(Path("retouch.flc"), kWidth, kHeight, 6);
  QTest::mouseClick(form.Button(ui::Command::Refresh),
                    Qt::LeftButton);  // refresh: the new file is listed
  QTest::mouseClick(form.Button(ui::Command::Pause), Qt::LeftButton);  // pause before anything runs
  ClickEntry(form.Browser().fileList, "retouch.flc");

  const auto step = [&] { QTest::mouseClick(form.Button(ui::Command::NextFrame), Qt::LeftButton); };
  QImage given_to_editor;
  Script script;
  script.on_timeout = [&] {
    form.Control().CancelRequested = true;
    form.Control().Paused = false;
  };
  // Frame 0 carries the colours, so the held wait draws it: it is held, not merely decoded.
  script.WaitUntil([&] { return form.Preview().Picture().pixel(0, 0) == FrameColour(0); })
      .Act(step)
      // The request is cleared only once frame 0 is stored and frame 1 decoded.
      .WaitUntil([&] { return !form.Control().StepRequest; })
      .Act(step)
      .WaitUntil([&] { return form.ProgressPosition() == 1 && !form.Control().StepRequest; })
      // Frame 2 is held; the preview still shows frame 1, the last one stored.
      .Check(
          [&] {
            return form.Control().Paused && form.Preview().Picture().pixel(0, 0) == FrameColour(1);
          },
          "held at frame 2 with frame 1 in the preview")
      .Act([&] { QTest::mouseDClick(&form.Preview(), Qt::LeftButton, {}, QPoint(5, 5)); })
      .WaitUntil([&] { return editor.Form() && editor.Form()->isVisible(); })
      .Then([&] {
        given_to_editor = *editor.TakePicture();
        return true;
      })
      .Check(
          [&] {
            return given_to_editor.convertToFormat(QImage::Format_RGB32) ==
                   form.Preview().Picture().convertToFormat(QImage::Format_RGB32);
          },
          "the editor got the preview picture")
      .Act([&] {
        editor::TDrawForm& drawing = *editor.Form();
        drawing.runDialog = [&](QDialog& dialog) {
          dynamic_cast<QColorDialog&>(dialog).setCurrentColor(blue);
          return true;
        };
        QTest::mouseClick(drawing.btnLineColor, Qt::LeftButton);
        QTest::mouseClick(drawing.btnFillColor, Qt::LeftButton);
        drawing.cbTool->setCurrentText(QStringLiteral("Rectangle"));
        DragInPicture(*drawing.imageView, rectangle.topLeft(), rectangle.bottomRight());
      })
      .Check(
          [&] {
            const QImage edited = *editor.TakePicture();
            return edited.pixel(rectangle.topLeft()) == blue &&
                   edited.pixel(rectangle.center()) == blue &&
                   edited.pixel(rectangle.bottomRight() + QPoint(1, 1)) == FrameColour(1);
          },
          "the rectangle is drawn in the editor")
      // The preview is not touched until the picture is taken back.
      .Check([&] { return form.Preview().Picture().pixel(rectangle.center()) == FrameColour(1); },
             "preview unchanged before the take-back")
      .Act([&] { QTest::mouseClick(form.Button(ui::Command::TakePictureBack), Qt::LeftButton); })
      .Check([&] { return form.Preview().Picture().pixel(rectangle.center()) == blue; },
             "the preview shows the taken-back picture")
      // The held wait reads the picture back over the held frame.
      .WaitUntil([&] { return !form.Control().PictureReturned; })
      .Act(
          [&] { QTest::mouseClick(form.Button(ui::Command::Pause), Qt::LeftButton); });  // continue
  script.Start();
  QTest::mouseClick(form.Button(ui::Command::OpenSelected),
                    Qt::LeftButton);  // the conversion runs inside this click

  ASSERT_TRUE(script.failures.empty()) << Joined(script.failures);
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
  EXPECT_EQ(form.Control().RunningCount, 0);
  EXPECT_FALSE(form.Control().Paused);

  const Result<std::vector<uint8_t>> bytes = ReadKdxFileBytes(Path("retouch.KDX"));
  ASSERT_TRUE(bytes.ok()) << bytes.error;
  const Result<KdxLibraryInfo> library = ReadKdxLibrary(*bytes.value);
  ASSERT_TRUE(library.ok()) << library.error;
  ASSERT_EQ(library.value->FrameCount, 7);  // six frames and the ring frame
  const auto pixels = [&](size_t frame) {
    const Result<KdxFrame> decoded = ReadKdxFrame(*bytes.value, library.value->Entries[frame]);
    EXPECT_TRUE(decoded.ok()) << decoded.error;
    if (!decoded.ok()) return std::vector<uint8_t>{};
    EXPECT_EQ(decoded.value->Width, kWidth);
    EXPECT_EQ(decoded.value->Height, kHeight);
    return decoded.value->Pixels;
  };
  const std::vector<uint8_t> frame1 = pixels(1), frame2 = pixels(2), frame3 = pixels(3);
  ASSERT_EQ(frame2.size(), size_t{kWidth} * kHeight);
  // Frame 2 is the picture that was edited, the rectangle included, in KDX colours.
  const int kdx_blue = KdxIndexOf(blue);
  const int kdx_background = KdxIndexOf(given_to_editor.pixel(0, 0));
  ASSERT_GE(kdx_blue, 0);
  ASSERT_GE(kdx_background, 0);
  std::vector<uint8_t> expected(frame2.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      expected[size_t(y) * kWidth + size_t(x)] =
          uint8_t(rectangle.contains(x, y) ? kdx_blue : kdx_background);
    }
  }
  EXPECT_TRUE(frame2 == expected) << "frame 2:\n" << Grid(frame2, kWidth);
  // Frame 1 was stored before the edit, and frame 3 paints every pixel anew.
  const auto solid = [&](unsigned frame) {
    return std::vector<uint8_t>(expected.size(), uint8_t(KdxIndexOf(FrameColour(frame))));
  };
  EXPECT_TRUE(frame1 == solid(1)) << "frame 1:\n" << Grid(frame1, kWidth);
  EXPECT_TRUE(frame3 == solid(3)) << "frame 3:\n" << Grid(frame3, kWidth);
}

}  // namespace
}  // namespace zorvan::testing
