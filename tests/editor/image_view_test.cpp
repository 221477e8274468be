// The editor's image view: its toolbar, fitting, zoom and picture commands.

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QToolBar>
#include <QUndoStack>

#include "common/memory_limit.h"
#include "editor_test_support.h"
#include "support/temp_dir.h"

namespace zorvan::testing {
namespace {

using editor::FitStyle;
using editor::ImageView;
using editor::Shape;

// Tests here work the view through its toolbar, finding each command by its text, and read the
// outcome from the view, from form.TakePicture() or from the undo history.
class ImageViewTest : public DrawFormTest {
 protected:
  // Looks through the toolbar's actions for the text. GoogleTest's ASSERT macros need a function
  // returning void, so a missing command is reported with ADD_FAILURE and gives null.
  QAction* Command(const char* hint) {
    for (QAction* action : view().ToolBar()->actions()) {
      if (action->text() == QLatin1String(hint)) return action;
    }
    ADD_FAILURE() << "no command " << hint;
    return nullptr;
  }
  // Triggers a command only if it is there and enabled, as a click needs it to be. A failed ASSERT
  // leaves Run alone, not the test that called it, so the test goes on with the command not run.
  void Run(const char* hint) {
    QAction* action = Command(hint);
    ASSERT_TRUE(action);
    ASSERT_TRUE(action->isEnabled()) << hint;
    action->trigger();
  }
};

// The text must equal the hint, because Command finds actions by text. QToolBar hides the buttons
// that do not fit its width, so isVisible() shows that none was pushed out of sight.
// QRect::bottom() is the last row inside the rectangle, so the picture area starts one row further
// down.
TEST_F(ImageViewTest, TheToolbarCarriesItsCommandsWithTheirHintsInOrderAllInView) {
  QStringList hints;
  for (QAction* action : view().ToolBar()->actions()) {
    if (action->isSeparator()) continue;
    hints << action->toolTip();
    EXPECT_EQ(action->text(), action->toolTip());
    EXPECT_TRUE(view().ToolBar()->widgetForAction(action)->isVisible())
        << action->text().toStdString();
  }
  EXPECT_EQ(hints, QStringList({"Open", "Save", "Copy", "Paste", "Fit Best", "Fit to Width",
                                "Fit to Height", "Fit in Window", "Fit Release", "Rotate 90",
                                "Rotate 270", "Rotate 180", "Flip Horizontal", "Flip Vertical",
                                "Crop", "Zoom In", "Zoom Out", "Image Information"}));
  // The picture area begins below the toolbar.
  EXPECT_EQ(view().PictureArea(), QPoint(0, view().ToolBar()->geometry().bottom() + 1));
}

// Worked for a surface of 600 x 400 and the 300 x 100 picture: Best takes the smaller of 600 / 300
// and 400 / 100, which is 2; Width takes 2 as well; Height takes 4, making the picture 1200 wide;
// InWindow takes 2 across and 4 down.
TEST_F(ImageViewTest, FitStylesScaleThePictureIntoTheView) {
  struct Case {
    const char* command;
    FitStyle fit;
  };
  const Case cases[] = {{"Fit Best", FitStyle::Best},
                        {"Fit to Width", FitStyle::Width},
                        {"Fit to Height", FitStyle::Height},
                        {"Fit in Window", FitStyle::InWindow}};
  form.ShowPicture(Plain(300, 100));  // wider than the view, by its shape
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Run(c.command);
    EXPECT_EQ(view().Fit(), c.fit);
    EXPECT_TRUE(Command(c.command)->isChecked());
    // Measured after the command has run, so that the scales are compared with the surface as the
    // command left it.
    const QSize room = view().Surface()->size();
    const double h = view().HorizontalScale(), v = view().VerticalScale();
    switch (c.fit) {
      case FitStyle::Best:
        EXPECT_NEAR(300 * h, room.width(), 0.5);  // the width decides for this picture
        EXPECT_LE(100 * v, room.height());
        break;
      case FitStyle::Width:
        EXPECT_NEAR(300 * h, room.width(), 0.5);
        break;
      case FitStyle::Height:
        EXPECT_NEAR(100 * v, room.height(), 0.5);
        EXPECT_GT(300 * h, room.width());  // scrolls sideways
        break;
      case FitStyle::InWindow:
        EXPECT_NEAR(300 * h, room.width(), 0.5);
        EXPECT_NEAR(100 * v, room.height(), 0.5);
        break;
      case FitStyle::None:
        break;
    }
    // Only Fit in Window may stretch the two directions differently; the other styles keep the
    // picture's shape, with one scale that is also the zoom factor.
    if (c.fit != FitStyle::InWindow) {
      EXPECT_EQ(h, v);
      EXPECT_EQ(h, view().ZoomFactor());
    }
  }
  // Fit in Window was the last case run, so this is the zoom it left; releasing the fit must keep
  // that zoom and end only the fitting.
  const double fitted = view().ZoomFactor();
  Run("Fit Release");
  EXPECT_EQ(view().Fit(), FitStyle::None);
  EXPECT_DOUBLE_EQ(view().ZoomFactor(), fitted);
}

// A step goes to the next whole zoom in its direction: 4.25 goes in to 5 and out to 4. A zoom a
// hair below a whole number counts as that number, so 2.9999999 goes in to 4, not 3. A step never
// moves the wrong way: zooming out from 0.4 stays there, and so does zooming in from 23.
TEST_F(ImageViewTest, ZoomStepsAreWholeNumbersFromOneToSixteenAndOnlyFittingGoesBetween) {
  struct Case {
    double from;
    double in, out;  // the zoom after one step each way
  };
  const Case cases[] = {
      {1, 2, 1},     {2, 3, 1},    {4.25, 5, 4}, {2.9999999, 4, 2},
      {0.4, 1, 0.4}, {16, 16, 15}, {23, 23, 16},  // 23x: a tiny picture fitted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    view().SetZoomFactor(c.from);
    view().ZoomIn();
    EXPECT_DOUBLE_EQ(view().ZoomFactor(), c.in);
    // Set again because ZoomIn has just changed it; both steps start from the same zoom.
    view().SetZoomFactor(c.from);
    view().ZoomOut();
    EXPECT_DOUBLE_EQ(view().ZoomFactor(), c.out);
  }
  // From a fitted zoom, the first step lands on a whole one and ends the fitting.
  Run("Fit Best");
  Run("Zoom In");
  EXPECT_EQ(view().Fit(), FitStyle::None);
  EXPECT_EQ(view().ZoomFactor(), std::round(view().ZoomFactor()));
  // Forty steps are more than the fifteen between 1 and 16, so the later ones press against the
  // limit and must leave the zoom there.
  for (int i = 0; i < 40; ++i) view().ZoomOut();
  EXPECT_DOUBLE_EQ(view().ZoomFactor(), ImageView::kMinZoomStep);
  for (int i = 0; i < 40; ++i) view().ZoomIn();
  EXPECT_DOUBLE_EQ(view().ZoomFactor(), ImageView::kMaxZoomStep);
}

// The sides differ, so a quarter turn shows in the size, and the red corner lands in a different
// place for each command. A clockwise turn takes (x, y) to (height - 1 - y, x), so (0, 0) goes to
// (1, 0) in the 2 x 3 result.
TEST_F(ImageViewTest, RotationsAndFlipsMoveThePixelsAndCanBeUndone) {
  QImage marked = Plain(3, 2);
  marked.setPixel(0, 0, kRed);
  struct Case {
    const char* command;
    QSize size;
    QPoint red;
  };
  const Case cases[] = {{"Rotate 90", {2, 3}, {1, 0}},        // clockwise
                        {"Rotate 270", {2, 3}, {0, 2}},       // counter-clockwise
                        {"Rotate 180", {3, 2}, {2, 1}},       //
                        {"Flip Horizontal", {3, 2}, {2, 0}},  // left and right change places
                        {"Flip Vertical", {3, 2}, {0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Each case starts from the marked picture again, so that no command builds on the one before.
    form.ShowPicture(marked);
    Run(c.command);
    const QImage turned = form.TakePicture();
    EXPECT_EQ(turned.size(), c.size);
    // A rectangle of one pixel means that the red pixel is the only one that is not white: it was
    // moved, not copied or blended.
    EXPECT_EQ(Changed(turned, kWhite), QRect(c.red, QSize(1, 1)));
    view().History()->undo();
    EXPECT_EQ(form.TakePicture(), marked);
  }
}

TEST_F(ImageViewTest, CropKeepsThePartThatTheViewShows) {
  QImage marked = Plain(400, 300);
  marked.setPixel(10, 5, kRed);
  form.ShowPicture(marked);
  Run("Fit Best");
  EXPECT_FALSE(Command("Crop")->isEnabled());  // all of it is shown
  // At four times the size, with column 10 and row 5 first in view, the red pixel is the top left
  // one shown, so it must become pixel (0, 0) of the cropped picture.
  ShowAt(4, 10, 5);
  // Read before the crop, since the expected size follows from what the view shows at that moment.
  const QSize room = view().Surface()->size();
  Run("Crop");
  const QImage cropped = form.TakePicture();
  // A pixel shown only in part at the right or lower edge is kept, hence the rounding up: a
  // surface 602 wide at 4x shows 150.5 columns, and 151 remain.
  EXPECT_EQ(cropped.size(),
            QSize(int(std::ceil(room.width() / 4.0)), int(std::ceil(room.height() / 4.0))));
  EXPECT_EQ(cropped.pixel(0, 0), kRed);
  EXPECT_EQ(view().FirstColumn(), 0);
  view().History()->undo();
  EXPECT_EQ(form.TakePicture(), marked);
}

TEST_F(ImageViewTest, CopyAndPasteGoThroughTheClipboard) {
  QImage marked = Plain(40, 30);
  marked.setPixel(3, 4, kRed);
  form.ShowPicture(marked);
  Run("Copy");
  // Comparing QImages takes in their format, and the clipboard may hand back another one, so the
  // image is converted first.
  EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), marked);

  QGuiApplication::clipboard()->setImage(Plain(10, 12, kGrey));
  Run("Paste");
  EXPECT_EQ(form.TakePicture(), Plain(10, 12, kGrey));
  // The undo brings back the size as well as the pixels, as the pasted picture was smaller.
  view().History()->undo();
  EXPECT_EQ(form.TakePicture(), marked);

  // Nothing is called on the view after the clearing: the command has to follow the clipboard by
  // itself.
  QGuiApplication::clipboard()->clear();
  EXPECT_FALSE(Command("Paste")->isEnabled());
}

TEST_F(ImageViewTest, SaveAndOpenGoThroughTheFileDialog) {
  TempDir dir;
  QString chosen;
  // The answer holds chosen by reference, so each step below sets the file for the next dialog
  // just by assigning to it; an empty name cancels the dialog.
  dialogs.answer = [&](QDialog& dialog) {
    if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
      if (chosen.isEmpty()) return false;
      files->selectFile(chosen);
      return true;
    }
    return true;  // the message box
  };
  QImage marked = Plain(40, 30);
  marked.setPixel(3, 4, kRed);
  form.ShowPicture(marked);

  chosen = QString::fromStdString(dir.file("frame.bmp"));
  Run("Save");
  EXPECT_EQ(QImage(chosen).convertToFormat(QImage::Format_RGB32), marked);

  const QString other = QString::fromStdString(dir.file("other.png"));
  ASSERT_TRUE(Plain(20, 10, kGrey).save(other));
  chosen = other;
  Run("Open");
  EXPECT_EQ(form.TakePicture(), Plain(20, 10, kGrey));
  // Opening is one step that can be undone, and the save before it added none.
  EXPECT_EQ(view().History()->count(), 1);

  const std::string text = dir.file("notes.txt");
  // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
  // file before Open reads it.
  std::ofstream(text) << "no picture here";
  chosen = QString::fromStdString(text);
  // Forgets the dialogs of the earlier steps, so that the list below holds those of this Open
  // alone.
  dialogs.shown.clear();
  Run("Open");
  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"QFileDialog", "QMessageBox"}));
  EXPECT_EQ(form.TakePicture(), Plain(20, 10, kGrey));

  chosen.clear();  // cancelled
  Run("Open");
  EXPECT_EQ(form.TakePicture(), Plain(20, 10, kGrey));
}

// A save that cannot be written says why in the system's words, and leaves nothing behind.
TEST_F(ImageViewTest, ASaveThatCannotBeWrittenSaysWhy) {
  TempDir dir;
  // The folder "gone" is never made, so the system's error is ENOENT.
  const QString chosen = QString::fromStdString(dir.file("gone/frame.bmp"));
  QString told;
  dialogs.answer = [&](QDialog& dialog) {
    if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
      files->selectFile(chosen);
      return true;
    }
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) told = box->text();
    return true;
  };
  form.ShowPicture(Plain(40, 30));
  Run("Save");
  // Only the end of the message is compared, because the path before it changes with the temporary
  // folder.
  EXPECT_TRUE(told.endsWith(QStringLiteral("gone/frame.bmp cannot be written: ") +
                            QString::fromLocal8Bit(std::strerror(ENOENT))))
      << told.toStdString();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The history is held to the picture budget: every rotation of a picture keeps a whole copy of it,
// and a hundred steps of a picture near the budget would take a hundred times the budget.
TEST_F(ImageViewTest, TheHistoryStaysWithinThePictureBudget) {
  // The budget outlives the test, so it is put back at the end. The checks in between are EXPECTs,
  // which do not leave the test early and skip that.
  const int32_t budget = FrameBudget();
  SetFrameBudget(1);  // a megabyte: two steps of a 400 x 300 picture (480,000 bytes) fit
  form.ShowPicture(Plain(400, 300));
  QImage marked = Plain(400, 300);
  marked.setPixel(0, 0, kRed);
  form.ShowPicture(marked);
  Run("Rotate 90");
  Run("Rotate 90");
  EXPECT_EQ(view().History()->count(), 2);
  // The third would take the history past the budget: it starts anew, and this step can still be
  // undone.
  Run("Rotate 90");
  EXPECT_EQ(view().History()->count(), 1);
  view().History()->undo();
  // Undoing the third quarter turn leaves the first two, which make a half turn.
  EXPECT_EQ(form.TakePicture(), marked.transformed(QTransform().rotate(180)));
  // A small drawing costs its part alone, not a picture.
  form.ShowPicture(Plain(400, 300));
  // Whole copies for five steps would take 2,400,000 bytes, well past the megabyte, so a count of
  // 5 shows that the history did not start anew.
  for (int i = 0; i < 5; ++i) DragInPicture(view(), QPoint(10 + i, 10), QPoint(20 + i, 20));
  EXPECT_EQ(view().History()->count(), 5);
  SetFrameBudget(budget);
}

// A picture larger than the picture budget is not decoded; the box says so in the words the window
// uses for such a frame, and the picture shown stays.
TEST_F(ImageViewTest, APictureOverThePictureBudgetIsNotOpened) {
  TempDir dir;
  const QString big = QString::fromStdString(dir.file("big.png"));
  ASSERT_TRUE(Plain(1024, 512).save(big));  // 2 MB at 4 bytes a pixel
  QString told;
  dialogs.answer = [&](QDialog& dialog) {
    if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
      files->selectFile(big);
      return true;
    }
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) told = box->text();
    return true;
  };
  const int32_t budget = FrameBudget();
  SetFrameBudget(1);
  form.ShowPicture(Plain(20, 10, kGrey));
  Run("Open");
  // The expected words are asked for while the small budget still holds. The ASSERT on them waits
  // until the budget is restored, so that its failure cannot leave the small one to later tests.
  const std::optional<std::string> refusal = FrameMemoryRefusal(1024 * 512 * 4, 1024, 512);
  SetFrameBudget(budget);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(told.toStdString(), *refusal);
  EXPECT_EQ(form.TakePicture(), Plain(20, 10, kGrey));
  // Within the budget it opens.
  told.clear();
  // The dialog still chooses the same file; only the budget has changed.
  Run("Open");
  EXPECT_TRUE(told.isEmpty()) << told.toStdString();
  EXPECT_EQ(form.TakePicture().size(), QSize(1024, 512));
}

TEST_F(ImageViewTest, ImageInformationTellsTheSizeAndScale) {
  QString text;
  dialogs.answer = [&](QDialog& dialog) {
    // The cast to a reference throws if the dialog is not a message box, so no other dialog can
    // pass unnoticed.
    text = dynamic_cast<QMessageBox&>(dialog).text();
    return true;
  };
  ShowAt(2);
  Run("Image Information");
  EXPECT_TRUE(text.contains(QStringLiteral("400 × 300"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("200 %"))) << text.toStdString();
}

TEST_F(ImageViewTest, DrawingIsClippedToThePicture) {
  view().DrawShape(Shape::Rectangle, {-50, -50}, {-10, -10});
  EXPECT_EQ(Changed(form.TakePicture(), kWhite), QRect());
  EXPECT_EQ(view().History()->count(), 0);  // nothing to undo
  // The rectangle runs past the lower right corner, so only columns 390 to 399 and rows 290 to 299
  // can change. QRect made from two points includes both, which gives 10 x 10 pixels.
  view().DrawShape(Shape::Rectangle, {390, 290}, {450, 350});
  EXPECT_EQ(Changed(form.TakePicture(), kWhite), QRect(QPoint(390, 290), QPoint(399, 299)));
  view().DrawText({395, 295}, QStringLiteral("Text"));
  EXPECT_EQ(form.TakePicture().size(), QSize(400, 300));
}

// InvertOutline works as a switch: the same shape between the same points a second time takes the
// outline away. Two shapes between the same points are separate outlines, and neither reaches the
// picture.
TEST_F(ImageViewTest, OutlinesComeAndGoWithoutTouchingThePicture) {
  const QPoint a = view().PictureArea() + QPoint(10, 10);
  const QPoint b = view().PictureArea() + QPoint(60, 40);
  view().InvertOutline(Shape::Rectangle, a, b);
  view().InvertOutline(Shape::Ellipse, a, b);
  EXPECT_EQ(view().Outlines().size(), 2u);
  view().InvertOutline(Shape::Rectangle, a, b);
  // An ASSERT, because the next line reads the first element.
  ASSERT_EQ(view().Outlines().size(), 1u);
  EXPECT_EQ(view().Outlines()[0].shape, Shape::Ellipse);
  view().InvertOutline(Shape::Ellipse, a, b);
  EXPECT_TRUE(view().Outlines().empty());
  EXPECT_EQ(Changed(form.TakePicture(), kWhite), QRect());
}

}  // namespace
}  // namespace zorvan::testing
