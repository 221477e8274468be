// The picture editor driven through its real controls and mouse events.

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>

#include "editor_test_support.h"

namespace zorvan::testing {
namespace {

using editor::FillStyle;
using editor::FitStyle;
using editor::ImageView;
using editor::LineStyle;
using editor::Shape;

// Entries are read by index, so a comparison with the result fixes their order as well as their
// texts. The order matters: the test of the lists and the width casts each index straight to
// LineStyle or FillStyle.
QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// A colour field carries its colour as the background it is painted with, the Base role of its
// palette, so that is read rather than its text.
QColor FieldColour(const QLineEdit* field) {
  return field->palette().color(QPalette::Base);
}

// --- The form -------------------------------------------------------------------------------

TEST(DrawForm, StartsWithTheControlsAndValuesOfItsForm) {
  editor::TDrawForm form;
  EXPECT_EQ(form.objectName(), "DrawForm");
  EXPECT_EQ(form.windowTitle(), "Light Lib Ruror Azidido");
  // The widths add up: the panel's 193 and the view's 408 fill the 601 of the form, with no gap or
  // overlap.
  EXPECT_EQ(form.size(), QSize(601, 404));
  EXPECT_EQ(form.controlPanelArea->geometry(), QRect(0, 0, 193, 404));
  EXPECT_EQ(form.imageView->geometry(), QRect(193, 0, 408, 404));

  QStringList groups;
  // The lists built here are compared in the order findChildren returns the children, and exactly,
  // down to the space that ends "Outline ".
  for (const QGroupBox* group : form.controlPanel->findChildren<QGroupBox*>())
    groups << group->title();
  EXPECT_EQ(groups, QStringList({"Outline ", "Fill"}));
  QStringList labels;
  for (const QLabel* label : form.controlPanel->findChildren<QLabel*>()) labels << label->text();
  EXPECT_EQ(labels, QStringList({"Style", "Width", "Style", "Tool", "Sample Text for TextOut",
                                 "Start", "End"}));

  EXPECT_EQ(Items(form.cbLineStyle),
            QStringList({"Solid", "Dash", "Dot", "DashDot", "DashDotDot", "Clear", "InsideFrame"}));
  EXPECT_EQ(Items(form.cbFillstyle), QStringList({"Solid", "Clear", "Horizontal", "Vertical",
                                                  "FDiagonal", "BDiagonal", "Cross", "DiagCross"}));
  EXPECT_EQ(Items(form.cbTool),
            QStringList({"Line", "Rectangle", "RoundRect", "Arc", "Ellipse", "TextOut"}));
  EXPECT_EQ(form.cbLineStyle->currentText(), "Solid");
  EXPECT_EQ(form.cbFillstyle->currentText(), "Solid");
  EXPECT_EQ(form.cbTool->currentText(), "Line");
  EXPECT_EQ(form.speLineWidth->minimum(), 1);
  EXPECT_EQ(form.speLineWidth->maximum(), 20);
  EXPECT_EQ(form.speLineWidth->value(), 1);
  EXPECT_EQ(form.btnLineColor->text(), "Color...");
  EXPECT_EQ(form.btnFillColor->text(), "Color...");
  EXPECT_EQ(form.btnFont->text(), "Font...");
  EXPECT_EQ(FieldColour(form.ebLineColor), QColor(Qt::black));
  EXPECT_EQ(FieldColour(form.ebFillColor), QColor(Qt::white));
  EXPECT_EQ(form.ebSampleText->text(), "Sample Text");
  EXPECT_EQ(form.ebFont->text(), "");
  EXPECT_EQ(form.ebStart->text(), "x:0 y:0");
  EXPECT_EQ(form.ebEnd->text(), "x:0 y:0");
  // The fields the form fills in by itself refuse typing. ebSampleText is left out of this list
  // because its text is the user's input for TextOut.
  for (const QLineEdit* field :
       {form.ebLineColor, form.ebFillColor, form.ebFont, form.ebStart, form.ebEnd}) {
    EXPECT_TRUE(field->isReadOnly()) << field->objectName().toStdString();
  }
  EXPECT_FALSE(form.Drawing);
  EXPECT_FALSE(form.Panning);

  // No control has been touched yet, so the view has to start with the same pen and brush that the
  // controls show. Otherwise the first figure would differ from what the panel promises.
  const editor::DrawingAttributes& attributes = form.imageView->Attributes();
  EXPECT_EQ(attributes.line_style, LineStyle::Solid);
  EXPECT_EQ(attributes.line_width, 1);
  EXPECT_EQ(attributes.line_colour, QColor(Qt::black));
  EXPECT_EQ(attributes.fill_style, FillStyle::Solid);
  EXPECT_EQ(attributes.fill_colour, QColor(Qt::white));
  EXPECT_EQ(attributes.font, form.imageView->font());
  EXPECT_EQ(form.imageView->Fit(), FitStyle::None);
  EXPECT_DOUBLE_EQ(form.imageView->ZoomFactor(), 1.5);
}

TEST(DrawForm, ResizingGivesTheViewTheWidthBesideThePanel) {
  editor::TDrawForm form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.resize(800, 500);
  // A shown window may take its new size only when later events are handled, so the width is
  // polled while events run. The panel keeps its 193 pixels and the view takes the rest: 800 - 193
  // = 607.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.imageView->width() == 607; }));
  EXPECT_EQ(form.controlPanelArea->geometry(), QRect(0, 0, 193, 500));
  EXPECT_EQ(form.imageView->geometry(), QRect(193, 0, 607, 500));
}

// --- Coordinates ----------------------------------------------------------------------------

TEST_F(DrawFormTest, APressShowsThePicturePointInBothFieldsRoundedHalfToEven) {
  struct Case {
    double zoom;
    int column, row;
    QPoint offset;  // from the picture area's corner
    const char* shown;
  };
  // The point shown is the first column or row plus the offset divided by the zoom. At 2x from
  // column 10 and row 5, an offset of 40, 20 gives 10 + 20 = 30 and 5 + 10 = 15; at 1.5x from
  // column 4, an offset of 3 gives 4 + 2 = 6. An exact half goes to the even neighbour, so 0.5
  // shows as 0 but 1.5 as 2.
  const Case cases[] = {
      {2, 10, 5, {40, 20}, "x:30 y:15"},
      {2, 0, 0, {1, 3}, "x:0 y:2"},  // 0.5 and 1.5
      {2, 0, 0, {5, 7}, "x:2 y:4"},  // 2.5 and 3.5
      {1.5, 4, 0, {3, 0}, "x:6 y:0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ShowAt(c.zoom, c.column, c.row);
    const QPoint at = view().PictureArea() + c.offset;
    Press(view(), Qt::LeftButton, at);
    EXPECT_EQ(form.ebStart->text(), c.shown);
    EXPECT_EQ(form.ebEnd->text(), c.shown);
    Release(view(), Qt::LeftButton, at);
    // The release puts both fields back to zero, whatever point it happened at.
    EXPECT_EQ(form.ebStart->text(), "x:0 y:0");
    EXPECT_EQ(form.ebEnd->text(), "x:0 y:0");
  }
}

TEST_F(DrawFormTest, StartFollowsTheMouseWhileItMovesAndEndFollowsADrag) {
  ShowAt(2);
  // With no button down the start field tracks the pointer and the end field stays at zero. The
  // press then fixes the start, and from there the moves go to the end field.
  Hover(view(), WindowPointOf(view(), {12, 7}));
  EXPECT_EQ(form.ebStart->text(), "x:12 y:7");
  EXPECT_EQ(form.ebEnd->text(), "x:0 y:0");

  Press(view(), Qt::LeftButton, WindowPointOf(view(), {20, 10}));
  MoveTo(view(), WindowPointOf(view(), {31, 17}));
  EXPECT_EQ(form.ebStart->text(), "x:20 y:10");
  EXPECT_EQ(form.ebEnd->text(), "x:31 y:17");
  Release(view(), Qt::LeftButton, WindowPointOf(view(), {31, 17}));
  EXPECT_EQ(form.ebStart->text(), "x:0 y:0");
  EXPECT_EQ(form.ebEnd->text(), "x:0 y:0");
}

// --- Shapes ---------------------------------------------------------------------------------

TEST_F(DrawFormTest, AClickWithoutMovementDrawsTheFigureWithBothCornersOnThePressPoint) {
  // TextOut is missing from this list because it shows no outline while the button is held; it has
  // its own test further down.
  for (const char* tool : {"Line", "Rectangle", "RoundRect", "Arc", "Ellipse"}) {
    SCOPED_TRACE(tool);
    Fresh();
    ChooseTool(tool);
    ShowAt(2);
    const QPoint at = WindowPointOf(view(), {20, 15});
    Press(view(), Qt::LeftButton, at);
    ASSERT_EQ(view().Outlines().size(), 1u);
    EXPECT_EQ(view().Outlines()[0].a, at);
    // The outline's second corner starts one window pixel beyond the press, so there is a band
    // before the mouse has moved. The figure does not inherit that extra pixel: after the release
    // it covers the single picture pixel 20, 15.
    EXPECT_EQ(view().Outlines()[0].b, at + QPoint(1, 1));
    EXPECT_TRUE(form.Drawing);
    EXPECT_EQ(Changed(view().Picture(), kWhite), QRect());  // nothing drawn yet

    Release(view(), Qt::LeftButton, at);
    EXPECT_TRUE(view().Outlines().empty());
    EXPECT_FALSE(form.Drawing);
    EXPECT_EQ(Changed(view().Picture(), kWhite), QRect(20, 15, 1, 1));
    EXPECT_EQ(view().Picture().pixel(20, 15), kBlack);
  }
}

TEST_F(DrawFormTest, DragsInEveryDirectionDrawTheSameFilledFigure) {
  // The four drags run along both diagonals of one box, each in both directions, so every corner
  // serves once as the press and once as the release.
  const QPoint corners[][2] = {
      {{10, 10}, {60, 40}}, {{60, 40}, {10, 10}}, {{60, 10}, {10, 40}}, {{10, 40}, {60, 10}}};
  for (const char* tool : {"Rectangle", "RoundRect", "Ellipse"}) {
    SCOPED_TRACE(tool);
    QImage first;
    for (const auto& [from, to] : corners) {
      // The picture is grey so that the white fill counts as a change; on a white one the inside
      // of the figure could not be told from the background.
      Fresh(kGrey);
      ChooseTool(tool);
      ShowAt(3);
      DragInPicture(view(), from, to);
      const QImage drawn = form.TakePicture();
      // The first drag is held against known bounds and a known fill, and the other three against
      // the first, pixel for pixel. Comparing them with each other alone would also pass if all
      // four were wrong in the same way.
      if (first.isNull()) {
        first = drawn;
        // The figure reaches both corners and is filled with the fill colour.
        EXPECT_EQ(Changed(drawn, kGrey), QRect(QPoint(10, 10), QPoint(60, 40)));
        // 35, 25 is the middle of the box from 10, 10 to 60, 40, well away from the outline of
        // each of the three figures.
        EXPECT_EQ(drawn.pixel(35, 25), kWhite);
      } else {
        EXPECT_EQ(drawn, first) << from.x() << "," << from.y() << " to " << to.x() << "," << to.y();
      }
    }
  }
}

// The box from 10, 10 to 50, 30 has its centre at 30, 20. A press at the top left and a release at
// the bottom right run counter-clockwise through the left and the bottom; swapping the two runs
// through the right and the top. Unlike the filled figures, the arc therefore depends on the
// direction of the drag.
TEST_F(DrawFormTest, TheArcRunsCounterClockwiseFromTheRayToThePressToTheRayToTheRelease) {
  struct Case {
    QPoint from, to;
    bool bottom_left_half;
  };
  for (const Case& c : {Case{{10, 10}, {50, 30}, true}, Case{{50, 30}, {10, 10}, false}}) {
    SCOPED_TRACE(c.bottom_left_half);
    Fresh();
    ChooseTool("Arc");
    ShowAt(3);
    DragInPicture(view(), c.from, c.to);
    const QImage drawn = form.TakePicture();
    // The four points probed are the middles of the box's sides, where the full ellipse would
    // touch it. Each half of the ellipse holds two of them, so ink on the wrong half fails as
    // surely as missing ink.
    EXPECT_EQ(InkNear(drawn, {30, 30}, kWhite), c.bottom_left_half);   // bottom
    EXPECT_EQ(InkNear(drawn, {10, 20}, kWhite), c.bottom_left_half);   // left
    EXPECT_EQ(InkNear(drawn, {30, 10}, kWhite), !c.bottom_left_half);  // top
    EXPECT_EQ(InkNear(drawn, {50, 20}, kWhite), !c.bottom_left_half);  // right
  }
}

TEST_F(DrawFormTest, TheRubberBandFollowsTheDragOnTheSurfaceOnly) {
  ChooseTool("Ellipse");
  ShowAt(2);
  const QPoint a = WindowPointOf(view(), {10, 10});
  const QPoint b = WindowPointOf(view(), {40, 30});
  const QPoint c = WindowPointOf(view(), {50, 35});
  Press(view(), Qt::LeftButton, a);
  MoveTo(view(), b);
  ASSERT_EQ(view().Outlines().size(), 1u);
  EXPECT_EQ(view().Outlines()[0], (ImageView::Outline{Shape::Ellipse, a, b}));
  // Neither the picture nor the history may change during the drag: the band belongs to the
  // surface, and the figure becomes an undo step at the release.
  EXPECT_EQ(Changed(view().Picture(), kWhite), QRect());
  EXPECT_EQ(view().History()->count(), 0);

  // Released away from the last move: the band shown goes, the figure ends at the release.
  Release(view(), Qt::LeftButton, c);
  EXPECT_TRUE(view().Outlines().empty());
  // The far corner is 50, 35, where the button went up, and not 40, 30, where the last move was
  // reported.
  EXPECT_EQ(Changed(view().Picture(), kWhite), QRect(QPoint(10, 10), QPoint(50, 35)));
}

TEST_F(DrawFormTest, TheRubberBandInvertsWhatTheSurfaceShows) {
  // Each colour channel is turned into 255 minus itself while the alpha stays: 20 becomes DF, 40
  // becomes BF and 60 becomes 9F.
  const QRgb colour = 0xFF204060, inverted = 0xFFDFBF9F;
  Fresh(colour);
  ChooseTool("Rectangle");
  ShowAt(2);
  const QPoint a = WindowPointOf(view(), {10, 10});
  const QPoint b = WindowPointOf(view(), {40, 30});
  const QPoint c = WindowPointOf(view(), {50, 35});
  // The band is not part of Picture(), so the surface widget itself is grabbed. Its pixels count
  // from the picture area's corner, hence the subtraction from the window point.
  const auto shown_at = [this](QPoint window) {
    return view().Surface()->grab().toImage().pixel(window - view().PictureArea());
  };
  Press(view(), Qt::LeftButton, a);
  MoveTo(view(), b);
  EXPECT_EQ(shown_at(a), inverted);
  EXPECT_EQ(shown_at(b), inverted);
  // The midpoint keeps its colour because the band is an outline and does not invert what it
  // encloses.
  EXPECT_EQ(shown_at((a + b) / 2), colour);
  MoveTo(view(), c);
  // After the move to c, the old corner b lies inside the new band, away from its edges. Its plain
  // colour therefore shows that the previous band was taken off before the next one was put on.
  EXPECT_EQ(shown_at(b), colour);
  EXPECT_EQ(shown_at(c), inverted);
  Release(view(), Qt::LeftButton, c);
}

TEST_F(DrawFormTest, PenWidthStyleAndFillShapeTheFigure) {
  struct Case {
    const char* line_style;
    int width;
    const char* fill_style;
    QRect changed;
    QRgb corner, inside;
  };
  // A QRect made from two points includes both of them, so this box is 51 pixels wide and 31 high.
  const QRect box(QPoint(10, 10), QPoint(60, 40));
  // A solid pen of width 5 is centred on the box's edge and reaches 2 pixels beyond it, from 8, 8
  // to 62, 42. InsideFrame keeps the same width within the box. With the Clear pen the fill alone
  // is drawn and stops one pixel short at the right and bottom, at 59, 39. A Clear fill leaves the
  // grey showing inside.
  const Case cases[] = {
      {"Solid", 5, "Solid", box.adjusted(-2, -2, 2, 2), kBlack, kWhite},
      {"InsideFrame", 5, "Solid", box, kBlack, kWhite},
      {"Clear", 5, "Solid", box.adjusted(0, 0, -1, -1), kWhite, kWhite},
      {"Solid", 1, "Clear", box, kBlack, kGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line_style) + " " + c.fill_style);
    Fresh(kGrey);
    ChooseTool("Rectangle");
    // The names must match the list entries exactly: a list that cannot be edited ignores a text
    // it does not hold and would keep the style of the case before.
    form.cbLineStyle->setCurrentText(QString::fromLatin1(c.line_style));
    form.speLineWidth->setValue(c.width);
    form.cbFillstyle->setCurrentText(QString::fromLatin1(c.fill_style));
    ShowAt(3);
    DragInPicture(view(), box.topLeft(), box.bottomRight());
    const QImage drawn = form.TakePicture();
    EXPECT_EQ(Changed(drawn, kGrey), c.changed);
    EXPECT_EQ(drawn.pixel(box.topLeft()), c.corner);
    EXPECT_EQ(drawn.pixel(box.center()), c.inside);
  }
}

TEST_F(DrawFormTest, TheListsAndTheWidthSetTheViewsPenAndBrush) {
  // The reference is taken once and read after every change, so it must refer to the view's live
  // attributes. A copy would stay at the values it started with.
  const editor::DrawingAttributes& attributes = view().Attributes();
  for (int i = 0; i < form.cbLineStyle->count(); ++i) {
    form.cbLineStyle->setCurrentIndex(i);
    EXPECT_EQ(attributes.line_style, static_cast<LineStyle>(i));
  }
  // Naming the last entry ties the length of the list to the enum: an entry too few or too many
  // would pass the loop, which casts whatever index it has, but would fail here.
  EXPECT_EQ(attributes.line_style, LineStyle::InsideFrame);
  for (int i = 0; i < form.cbFillstyle->count(); ++i) {
    form.cbFillstyle->setCurrentIndex(i);
    EXPECT_EQ(attributes.fill_style, static_cast<FillStyle>(i));
  }
  EXPECT_EQ(attributes.fill_style, FillStyle::DiagCross);
  form.speLineWidth->setValue(20);
  EXPECT_EQ(attributes.line_width, 20);
  // The spin box's maximum is 20, so asking for 25 leaves it there and the view's width does not
  // move either.
  form.speLineWidth->setValue(25);
  EXPECT_EQ(attributes.line_width, 20);
}

TEST_F(DrawFormTest, OneColourDialogServesBothButtonsAndOpensOnTheColourChosenLast) {
  std::vector<QColor> opened_on;
  QColor answer;
  // The answer function stands in for the user: it gets the dialog the form is about to run, may
  // change it, and returns true to accept or false to cancel. The cast to a reference throws if
  // the form opens any other kind of dialog.
  dialogs.answer = [&](QDialog& dialog) {
    auto& colours = dynamic_cast<QColorDialog&>(dialog);
    // The addresses are compared, so two separate dialogs that happened to hold equal colours
    // would not pass.
    EXPECT_EQ(&colours, form.colourDialog);
    opened_on.push_back(colours.currentColor());
    // An invalid QColor stands for cancelling. The opening colour is recorded before this return,
    // so cancelled dialogs are counted as well.
    if (!answer.isValid()) return false;
    colours.setCurrentColor(answer);
    return true;
  };
  const editor::DrawingAttributes& attributes = view().Attributes();

  answer = Qt::red;
  form.btnLineColor->click();
  EXPECT_EQ(attributes.line_colour, QColor(Qt::red));
  EXPECT_EQ(FieldColour(form.ebLineColor), QColor(Qt::red));

  answer = Qt::blue;
  form.btnFillColor->click();
  EXPECT_EQ(attributes.fill_colour, QColor(Qt::blue));
  EXPECT_EQ(FieldColour(form.ebFillColor), QColor(Qt::blue));
  EXPECT_EQ(attributes.line_colour, QColor(Qt::red));

  answer = QColor();  // cancelled: nothing changes
  form.btnLineColor->click();
  form.btnFillColor->click();
  EXPECT_EQ(attributes.line_colour, QColor(Qt::red));
  EXPECT_EQ(attributes.fill_colour, QColor(Qt::blue));
  EXPECT_EQ(FieldColour(form.ebLineColor), QColor(Qt::red));

  // The fill button opens on the red just chosen for the line, not on its own white. After blue is
  // chosen for the fill, the line button opens on blue although the line is red. That dialog is
  // cancelled, which leaves blue for the fourth opening too.
  EXPECT_EQ(opened_on, (std::vector<QColor>{Qt::black, Qt::red, Qt::blue, Qt::blue}));
}

TEST_F(DrawFormTest, TheFontDialogOpensOnTheViewsFontAndSetsIt) {
  QFont chosen = view().Attributes().font;
  // The size and the weight both differ from the view's font, so a font that was not taken over
  // cannot pass for the chosen one.
  chosen.setPointSize(chosen.pointSize() + 7);
  chosen.setBold(true);
  bool accept = false;
  dialogs.answer = [&](QDialog& dialog) {
    auto& fonts = dynamic_cast<QFontDialog&>(dialog);
    // This also runs on the second opening, when the dialog was last left on the chosen font by
    // the cancelled run. It holds only if the form sets the dialog to the view's font each time
    // before showing it.
    EXPECT_EQ(fonts.currentFont().pointSize(), view().Attributes().font.pointSize());
    // The font is set even when the dialog is then cancelled, so the first click proves that a
    // selection alone does not reach the view.
    fonts.setCurrentFont(chosen);
    return accept;
  };
  form.btnFont->click();
  EXPECT_EQ(form.ebFont->text(), "");
  EXPECT_NE(view().Attributes().font.pointSize(), chosen.pointSize());

  accept = true;
  form.btnFont->click();
  // The view's font is compared with the dialog's, since a font dialog may settle on a font that
  // is not equal in every attribute to the one it was given. The chosen font is held to its size
  // alone.
  EXPECT_EQ(view().Attributes().font, form.fontDialog->currentFont());
  EXPECT_EQ(view().Attributes().font.pointSize(), chosen.pointSize());
  EXPECT_EQ(form.ebFont->text(), view().Attributes().font.family());
  EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"QFontDialog", "QFontDialog"}));
}

// --- Text -----------------------------------------------------------------------------------

TEST_F(DrawFormTest, TextOutDrawsTheSampleTextOnceAtThePressPoint) {
  dialogs.answer = [](QDialog& dialog) {
    dynamic_cast<QColorDialog&>(dialog).setCurrentColor(Qt::red);
    return true;
  };
  form.btnFillColor->click();  // the text's background shows where it lies
  ChooseTool("TextOut");
  form.ebSampleText->setText("Hi");
  ShowAt(2);
  const QPoint a = WindowPointOf(view(), {50, 40});
  Press(view(), Qt::LeftButton, a);
  MoveTo(view(), WindowPointOf(view(), {150, 100}));
  // Text gets no band, and dragging on to 150, 100 neither draws it nor moves it: the picture is
  // still untouched before the release.
  EXPECT_TRUE(view().Outlines().empty());
  EXPECT_EQ(Changed(view().Picture(), kWhite), QRect());
  Release(view(), Qt::LeftButton, WindowPointOf(view(), {150, 100}));

  const QImage drawn = form.TakePicture();
  const QRect changed = Changed(drawn, kWhite);
  // The press point is the top left corner of the text's background, not its baseline. That corner
  // pixel is red because the fill colour is painted behind the letters.
  EXPECT_EQ(changed.topLeft(), QPoint(50, 40));
  EXPECT_EQ(drawn.pixel(50, 40), kRed);
  // The mouse went as far as 150, 100, so these limits show that the text was neither stretched to
  // the release point nor drawn again along the way.
  EXPECT_LT(changed.right(), 100);
  EXPECT_LT(changed.bottom(), 80);
  // One fully black pixel is enough, since the edges of smoothed letters blend into the red behind
  // them.
  bool black = false;  // the letters, in the pen's colour
  for (int y = changed.top(); y <= changed.bottom(); ++y) {
    for (int x = changed.left(); x <= changed.right(); ++x) black |= drawn.pixel(x, y) == kBlack;
  }
  EXPECT_TRUE(black);
  EXPECT_EQ(form.ebStart->text(), "x:0 y:0");
  // A single undo must bring back the blank picture, so background and letters together form one
  // step.
  view().History()->undo();
  EXPECT_EQ(form.TakePicture(), Plain(400, 300));
}

TEST_F(DrawFormTest, AnEmptySampleTextDrawsNothing) {
  ChooseTool("TextOut");
  form.ebSampleText->clear();
  ShowAt(2);
  DragInPicture(view(), {50, 40}, {60, 50});
  EXPECT_EQ(Changed(form.TakePicture(), kWhite), QRect());
  // The history stays empty too. A step that drew nothing would make the user's next undo appear
  // to do nothing.
  EXPECT_EQ(view().History()->count(), 0);
}

// --- Zoom and panning -----------------------------------------------------------------------

TEST_F(DrawFormTest, CtrlClicksZoomInWithTheLeftButtonAndOutWithAnyOtherDrawingNothing) {
  struct Case {
    Qt::MouseButton button;
    double zoom;
  };
  // Whole steps: from 2x to 3x in, to 1x out.
  for (const Case& c :
       {Case{Qt::LeftButton, 3}, Case{Qt::RightButton, 1}, Case{Qt::MiddleButton, 1}}) {
    SCOPED_TRACE(c.button);
    // The zoom is set back to 2x for each button, since the case before has left it at 3x or 1x.
    ShowAt(2);
    const QPoint at = WindowPointOf(view(), {20, 20});
    Press(view(), c.button, at, Qt::ControlModifier);
    EXPECT_NEAR(view().ZoomFactor(), c.zoom, 1e-9);
    EXPECT_EQ(view().Fit(), FitStyle::None);
    // A bitmap cursor is one with its own image; it shows while the button is held, and the arrow
    // returns at the release.
    EXPECT_EQ(view().Surface()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_FALSE(form.Drawing);
    EXPECT_TRUE(view().Outlines().empty());
    Release(view(), c.button, at, Qt::ControlModifier);
    EXPECT_EQ(view().Surface()->cursor().shape(), Qt::ArrowCursor);
    // Without Ctrl the right and middle buttons start panning. With it they must not, or the
    // picture would go on following the mouse after the click.
    EXPECT_FALSE(form.Panning);
  }
  EXPECT_EQ(Changed(view().Picture(), kWhite), QRect());
  EXPECT_EQ(view().History()->count(), 0);
}

// A wheel turn of some notches on the view's surface, at a window point of the view.
void Turn(editor::ImageView& view, QPoint at, QPoint notches,
          Qt::KeyboardModifiers modifiers = {}) {
  // The event goes to the surface, so the view's window point has to be turned into the surface's
  // own coordinates first.
  const QPointF local = view.Surface()->mapFrom(&view, at);
  // Qt counts wheel angles in eighths of a degree and a usual notch is 15 degrees, hence 120 a
  // notch. A positive y turns the wheel away from the user.
  QWheelEvent event(local, view.Surface()->mapToGlobal(local), QPoint(), notches * 120,
                    Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
  // sendEvent returns after the event has been handled, so a caller can check the view straight
  // away.
  QApplication::sendEvent(view.Surface(), &event);
}

TEST_F(DrawFormTest, EveryZoomKeepsThePicturePointUnderThePointer) {
  // Ctrl+click and Ctrl+wheel, in and out, near the corners and the middle of a scrolled view.
  struct Case {
    const char* what;
    QPoint picture_point;
    std::function<void(QPoint at)> zoom;
  };
  const Case cases[] = {
      {"ctrl+left click",
       {150, 120},
       [&](QPoint at) { Press(view(), Qt::LeftButton, at, Qt::ControlModifier); }},
      {"ctrl+right click",
       {60, 50},
       [&](QPoint at) { Press(view(), Qt::RightButton, at, Qt::ControlModifier); }},
      {"ctrl+wheel up",
       {170, 140},
       [&](QPoint at) {
         Turn(view(), at, {0, 1}, Qt::ControlModifier);
       }},
      {"ctrl+wheel down twice",
       {45, 40},
       [&](QPoint at) {
         Turn(view(), at, {0, -2}, Qt::ControlModifier);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from the same zoom and scroll position, because the case before has
    // changed both.
    ShowAt(4, 40, 30);
    const QPoint at = WindowPointOf(view(), c.picture_point);
    const double zoom = view().ZoomFactor();
    c.zoom(at);
    Release(view(), Qt::LeftButton, at);
    // Without this check a gesture that did nothing would pass, as the point under the pointer
    // would not have moved at all.
    EXPECT_NE(view().ZoomFactor(), zoom);
    const QPoint after = form.PicturePoint(at);
    // Picture points are whole pixels, so rounding may shift the result by one in either
    // direction.
    EXPECT_LE(std::abs(after.x() - c.picture_point.x()), 1) << after.x();
    EXPECT_LE(std::abs(after.y() - c.picture_point.y()), 1) << after.y();
  }
  EXPECT_EQ(Changed(view().Picture(), kWhite), QRect());
}

TEST_F(DrawFormTest, TheWheelScrollsDownAndWithShiftAcross) {
  ShowAt(4, 50, 50);
  const QPoint at = WindowPointOf(view(), {60, 60});
  Turn(view(), at, {0, -1});  // towards the user: further down the picture
  EXPECT_GT(view().FirstRow(), 50);
  EXPECT_EQ(view().FirstColumn(), 50);
  // The row is read again after the first turn, as it is no longer 50, and the sideways turn must
  // leave this new value alone.
  const int row = view().FirstRow();
  // Shift turns the same vertical wheel movement sideways: up the picture becomes towards its
  // left, so the first column falls below 50.
  Turn(view(), at, {0, 1}, Qt::ShiftModifier);
  EXPECT_LT(view().FirstColumn(), 50);
  EXPECT_EQ(view().FirstRow(), row);
  EXPECT_EQ(view().ZoomFactor(), 4);
}

TEST_F(DrawFormTest, DraggingWithTheRightButtonMakesThePictureFollowTheMouse) {
  ShowAt(2, 10, 5);
  Hover(view(), WindowPointOf(view(), {30, 30}));
  const QString start = form.ebStart->text();
  const QPoint origin = view().PictureArea() + QPoint(200, 200);
  Press(view(), Qt::RightButton, origin);
  EXPECT_TRUE(form.Panning);
  EXPECT_EQ(view().Surface()->cursor().shape(), Qt::ClosedHandCursor);
  // At 2x, 20 window pixels are 10 columns. Dragging left by 20 and up by 10 uncovers what lies to
  // the right and below: 10 + 10 = 20 and 5 + 5 = 10.
  MoveTo(view(), origin + QPoint(-20, -10));
  EXPECT_EQ(view().FirstColumn(), 20);
  EXPECT_EQ(view().FirstRow(), 10);
  // The distance counts from the press, not from the last move, and is rounded before it is
  // applied. -3.5 becomes -4 and -1.5 becomes -2, giving 10 - 4 = 6 and 5 - 2 = 3. Rounding the
  // sum instead would turn row 3.5 into 4.
  MoveTo(view(), origin + QPoint(7, 3));  // -3.5 and -1.5 columns and rows: halves to even
  EXPECT_EQ(view().FirstColumn(), 6);
  EXPECT_EQ(view().FirstRow(), 3);
  // Panning leaves the coordinate fields alone: the start field still shows the point hovered over
  // before the press.
  EXPECT_EQ(form.ebStart->text(), start);
  EXPECT_EQ(form.ebEnd->text(), "x:0 y:0");
  Release(view(), Qt::RightButton, origin);
  EXPECT_FALSE(form.Panning);
  EXPECT_EQ(view().Surface()->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(Changed(view().Picture(), kWhite), QRect());
}

// The middle button starts panning as the right one does, but letting it go does not stop it. The
// form's state, not the button held, decides whether a move scrolls.
TEST_F(DrawFormTest, OnlyARightButtonReleaseEndsPanning) {
  ShowAt(2, 10, 5);
  const QPoint origin = view().PictureArea() + QPoint(200, 200);
  Press(view(), Qt::MiddleButton, origin);
  MoveTo(view(), origin + QPoint(-20, 0));
  Release(view(), Qt::MiddleButton, origin + QPoint(-20, 0));
  EXPECT_TRUE(form.Panning);
  // The pointer is now 40 pixels left of the press, which is 20 columns at 2x: 10 + 20 = 30.
  Hover(view(), origin + QPoint(-40, 0));  // still panning, though no button is down
  EXPECT_EQ(view().FirstColumn(), 30);
  Press(view(), Qt::RightButton, origin);
  Release(view(), Qt::RightButton, origin);
  EXPECT_FALSE(form.Panning);
}

// --- Pictures in and out --------------------------------------------------------------------

TEST_F(DrawFormTest, TakePictureGivesANewCopyOfTheEditedPicture) {
  const QImage given = Plain(400, 300);
  form.ShowPicture(given);
  // QImage shares its pixels between copies until one is written to, so equal images may still use
  // one buffer. constBits shows which buffer it is without detaching it, whereas bits would force
  // a copy and spoil the comparison.
  EXPECT_NE(view().Picture().constBits(), given.constBits());
  ChooseTool("Rectangle");
  ShowAt(2);
  DragInPicture(view(), {5, 5}, {20, 15});

  QImage taken = form.TakePicture();
  EXPECT_EQ(taken, view().Picture());
  EXPECT_EQ(Changed(taken, kWhite), QRect(QPoint(5, 5), QPoint(20, 15)));
  // The caller's image stays blank although the editor's has a rectangle, so drawing does not
  // reach back into what was handed in.
  EXPECT_EQ(Changed(given, kWhite), QRect());
  EXPECT_NE(taken.constBits(), view().Picture().constBits());
  taken.fill(Qt::red);
  EXPECT_EQ(view().Picture().pixel(0, 0), kWhite);
}

TEST_F(DrawFormTest, ShowPictureKeepsZoomAndFitWhileOpenAndFitsBestWhenHidden) {
  ShowAt(3);
  form.ShowPicture(Plain(100, 80, kGrey));
  EXPECT_EQ(view().Picture().size(), QSize(100, 80));
  EXPECT_EQ(view().Fit(), FitStyle::None);
  EXPECT_DOUBLE_EQ(view().ZoomFactor(), 3);

  view().SetFit(FitStyle::Width);
  form.ShowPicture(Plain(50, 300));
  EXPECT_EQ(view().Fit(), FitStyle::Width);
  // The fit is kept as a rule, not as a number: the new picture is 50 wide and its scale is worked
  // out again so that it fills the surface, give or take a pixel.
  EXPECT_NEAR(view().HorizontalScale() * 50, view().Surface()->width(), 1);

  // Whether the form is visible decides what ShowPicture does with the zoom: an open form keeps
  // its setting, while a closed one is shown again with the best fit.
  form.close();
  EXPECT_FALSE(form.isVisible());
  form.ShowPicture(Plain(64, 40));
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(view().Fit(), FitStyle::Best);
  EXPECT_EQ(view().Picture().size(), QSize(64, 40));
}

TEST(PictureEditor, IsMadeOnFirstUseAndKeptHiddenAfterClosing) {
  editor::PictureEditor editor;
  EXPECT_EQ(editor.Form(), nullptr);
  // With no form made yet there is no picture to give, and an empty optional tells that apart from
  // a picture.
  EXPECT_FALSE(editor.TakePicture().has_value());

  editor.ShowPicture(Plain(64, 40, 0xFF00FF00));
  editor::TDrawForm* form = editor.Form();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->imageView->Fit(), FitStyle::Best);
  ASSERT_TRUE(editor.TakePicture().has_value());
  EXPECT_EQ(*editor.TakePicture(), Plain(64, 40, 0xFF00FF00));

  form->imageView->SetZoomFactor(4);
  form->close();
  // The pointer stays the same because closing hides the form without destroying it; the picture
  // and the zoom below survive for the same reason.
  EXPECT_EQ(editor.Form(), form);
  EXPECT_EQ(*editor.TakePicture(), Plain(64, 40, 0xFF00FF00));  // closing keeps the picture
  EXPECT_DOUBLE_EQ(form->imageView->ZoomFactor(), 4);

  editor.ShowPicture(Plain(32, 20));
  EXPECT_EQ(editor.Form(), form);
  EXPECT_TRUE(form->isVisible());
  // The best fit replaces the zoom of 4 when the picture is shown again, not when the form is
  // closed.
  EXPECT_EQ(form->imageView->Fit(), FitStyle::Best);
  form->hide();
}

// --- Undo -----------------------------------------------------------------------------------

TEST_F(DrawFormTest, CtrlZUndoesTheLastShapeAndCtrlShiftZRedoesIt) {
  form.activateWindow();
  // Shortcuts work in the active window, so the keys below would be lost if they were sent before
  // the form has become active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ChooseTool("Rectangle");
  ShowAt(2);
  const QImage blank = form.TakePicture();
  DragInPicture(view(), {5, 5}, {20, 15});
  const QImage one = form.TakePicture();
  DragInPicture(view(), {30, 30}, {40, 45});
  const QImage two = form.TakePicture();
  // If the second drag had drawn nothing, the undo and redo checks below could not tell the two
  // states apart.
  ASSERT_NE(one, two);

  // Each call presses the key and returns the picture that results, so every line below checks one
  // step of the history.
  const auto keys = [this](Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(&form, Qt::Key_Z, modifiers);
    return form.TakePicture();
  };
  const Qt::KeyboardModifiers undo = Qt::ControlModifier;
  const Qt::KeyboardModifiers redo = Qt::ControlModifier | Qt::ShiftModifier;
  EXPECT_EQ(keys(undo), one);
  EXPECT_EQ(keys(undo), blank);
  EXPECT_EQ(keys(undo), blank);  // nothing more to undo
  EXPECT_EQ(keys(redo), one);
  EXPECT_EQ(keys(redo), two);
  EXPECT_EQ(keys(redo), two);

  // An undo then a new shape drops the shape undone.
  keys(undo);
  DragInPicture(view(), {50, 5}, {60, 10});
  // The history now holds the first rectangle and the new one, and the redo finds nothing. The
  // bounds join 5, 5 to 20, 15 with 50, 5 to 60, 10. Had the dropped shape come back, they would
  // reach down to 45.
  EXPECT_EQ(Changed(keys(redo), kWhite), QRect(QPoint(5, 5), QPoint(60, 15)));

  // A new picture starts a new history.
  form.ShowPicture(Plain(400, 300, kGrey));
  // If the old steps were still there, the undo would bring back pixels of the earlier white
  // picture and the result would not be all grey.
  EXPECT_EQ(Changed(keys(undo), kGrey), QRect());
}

// The keys are the window's wherever the focus is: a spin box would otherwise take Ctrl+Z for its
// own digits. The sample text keeps them for its own typing.
TEST_F(DrawFormTest, UndoAndRedoKeysAndButtonsActWhereverTheFocusIs) {
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ChooseTool("Rectangle");
  ShowAt(2);
  const QImage blank = form.TakePicture();
  DragInPicture(view(), {5, 5}, {20, 15});
  const QImage drawn = form.TakePicture();

  struct Case {
    const char* focus;
    QWidget* holder;
  };
  const Case cases[] = {{"the view", view().Surface()},
                        {"the line width", form.speLineWidth},
                        {"the tool list", form.cbTool},
                        {"a colour button", form.btnLineColor}};
  // The key goes to the widget that has the focus, not to the form, so that widget gets the chance
  // to keep it, as it would with real typing.
  const auto key = [](int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    c.holder->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.holder->hasFocus(); }));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view().Picture(), blank);
    key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(view().Picture(), drawn);
    // The second round tries Ctrl+Shift+Z, the other key for redo. It also leaves the rectangle
    // drawn, which the next case needs as its starting state.
    key(Qt::Key_Z, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view().Picture(), drawn);
    EXPECT_EQ(form.speLineWidth->value(), 1);
  }
  form.ebSampleText->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.ebSampleText->hasFocus(); }));
  // With everything selected, the typing replaces the old text, and one Ctrl+Z brings the whole of
  // it back. The picture stays as drawn because the field has used the key itself.
  form.ebSampleText->selectAll();
  QTest::keyClicks(form.ebSampleText, "Hi");
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form.ebSampleText->text(), "Sample Text");
  EXPECT_EQ(view().Picture(), drawn);

  // The buttons beside the tool list, with their icons, follow the history.
  ASSERT_FALSE(form.undoButton->icon().isNull());
  ASSERT_FALSE(form.redoButton->icon().isNull());
  // The loop ended on a redo, so the one shape is in the picture: there is a step to undo and none
  // to redo.
  EXPECT_TRUE(form.undoButton->isEnabled());
  EXPECT_FALSE(form.redoButton->isEnabled());
  form.undoButton->click();
  EXPECT_EQ(view().Picture(), blank);
  EXPECT_FALSE(form.undoButton->isEnabled());
  form.redoButton->click();
  EXPECT_EQ(view().Picture(), drawn);
}

TEST_F(DrawFormTest, EscClosesTheEditorAskingFirstWhenChangesWereNotTakenBack) {
  struct Case {
    const char* what;
    bool draw, take_back;
    std::optional<QMessageBox::StandardButton> answer;  // none: no question expected
    bool open_after;
  };
  const Case cases[] = {
      {"nothing changed", false, false, std::nullopt, false},
      {"changes taken back", true, true, std::nullopt, false},
      {"changes kept: no", true, false, QMessageBox::No, true},
      {"changes kept: yes", true, false, QMessageBox::Yes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // The form is shown again for each case, as the earlier ones may have closed it.
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    if (c.draw) DragInPicture(view(), {5, 5}, {20, 15});
    // Taking the picture counts as handing the changes back, so the form then closes without a
    // question, although the rectangle is still drawn.
    if (c.take_back) form.TakePicture();
    // Dialogs from the cases before are forgotten, so that the count below belongs to this Esc
    // alone.
    dialogs.shown.clear();
    dialogs.answer = [&](QDialog& dialog) {
      auto* box = qobject_cast<QMessageBox*>(&dialog);
      // The box's own button is clicked because the returned true cannot tell Yes from No. The box
      // has to offer both, as button() gives null for one it lacks.
      if (box && c.answer) box->button(*c.answer)->click();
      return true;
    };
    // The focus is put on a control of the panel, so Esc has to close the form from there as well.
    form.speLineWidth->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(dialogs.shown.size(), c.answer ? 1u : 0u);
    EXPECT_EQ(form.isVisible(), c.open_after);
  }
  // The last answer function refers to the loop's case, which ends with this test body, while
  // dialogs belongs to the fixture and outlives it. It is dropped here so that no later dialog can
  // call it.
  dialogs.answer = nullptr;
}

}  // namespace
}  // namespace zorvan::testing
