/*
 * A picture editor window: a panel of drawing controls on the left and, on the right, the view
 * that holds the picture and its edit history. The controls write their choices into the view's
 * attributes, which the view keeps for the figures drawn later. A left drag is followed in window
 * coordinates with an inverted outline, and only on release are its ends turned into picture
 * coordinates and the figure or text drawn. PictureEditor owns the single window, makes it when
 * the first picture arrives, and hands pictures in and out.
 */
#include "editor/draw_form.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zorvan::editor {

namespace {

// Put in both point fields at the start and after each finished drag.
const QString kNoPoint = QStringLiteral("x:0 y:0");

QString PointText(QPoint point) {
  return QStringLiteral("x:%1 y:%2").arg(point.x()).arg(point.y());
}

// The tool's figure, by the tool list's row (its text is translated), or none for the text tool.
std::optional<Shape> ToolShape(int tool) {
  // Must keep the order of cbTool's items. The row after the last figure is the text tool, and
  // that row, like -1 for no selection, gives no figure.
  constexpr Shape kShapes[] = {Shape::Line, Shape::Rectangle, Shape::RoundRect, Shape::Arc,
                               Shape::Ellipse};
  if (tool >= 0 && tool < static_cast<int>(std::size(kShapes))) return kShapes[tool];
  return std::nullopt;
}

void ShowColour(QLineEdit* field, const QColor& colour) {
  QPalette colours = field->palette();
  colours.setColor(QPalette::Base, colour);
  field->setPalette(colours);
}

// Without focus the field is skipped by Tab and a click on it does not take the keyboard from
// another control.
QLineEdit* ReadOnlyField(const char* name) {
  auto* field = new QLineEdit;
  field->setObjectName(QString::fromLatin1(name));
  field->setReadOnly(true);
  field->setFocusPolicy(Qt::NoFocus);
  return field;
}

QComboBox* DropDownList(const char* name, const QStringList& items) {
  auto* list = new QComboBox;
  list->setObjectName(QString::fromLatin1(name));
  list->addItems(items);
  return list;
}

QPushButton* Button(const char* name, const QString& text) {
  auto* button = new QPushButton(text);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QLabel* Label(const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// Qt::Window makes this a window of its own even when it has a parent. CreateControls has to come
// first, since everything after it uses the view and the panel.
TDrawForm::TDrawForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("DrawForm"));
  setWindowTitle(tr("Light Lib Ruror Azidido"));
  CreateControls();
  closeAction = new QAction(this);
  closeAction->setShortcut(QKeySequence(Qt::Key_Escape));
  // Escape works whichever control of this window has the focus, and it goes through CloseAsked,
  // so the question about untaken changes is asked.
  closeAction->setShortcutContext(Qt::WindowShortcut);
  addAction(closeAction);
  connect(closeAction, &QAction::triggered, this, &TDrawForm::CloseAsked);
  // The sample text keeps Ctrl+Z for its own typing; nothing else in the panel has text of the
  // user's to undo.
  for (QWidget* child : findChildren<QWidget*>()) {
    // findChildren goes down the whole tree, so the line edit inside the spin box is covered too.
    // A widget added after this loop would not be filtered.
    if (child != ebSampleText) child->installEventFilter(this);
  }
  // Narrower, the panel's controls would crowd over one another; shorter, the panel scrolls.
  setMinimumSize(PanelWidth() + ScrollBarWidth() + 120,
                 std::min(controlPanel->minimumSizeHint().height(), 12 * fontMetrics().height()));
  // No position of its own: the program puts it beside the main window.
  // Wider where a larger font widens the panel, so the view's toolbar stays in view.
  const int scroll_bar = controlPanel->minimumSizeHint().height() > 404 ? ScrollBarWidth() : 0;
  // The view's toolbar sets the width only when it needs more than 601: a panel of 200 and a
  // toolbar of 300 give 601, while a toolbar of 450 gives 650. A panel taller than the first
  // height of 404 will scroll, so its bar is counted as well.
  resize(std::max(601, PanelWidth() + scroll_bar + imageView->ToolBar()->sizeHint().width()), 404);
  FormResize();  // a hidden window hears of its size only when it is first shown
  FormCreate();
}

TDrawForm::~TDrawForm() = default;

// Builds the controls, lays them out, then connects them. Controls made without a parent get one
// when their layout is set on a group box or on the panel, and are deleted with it.
void TDrawForm::CreateControls() {
  imageView = new ImageView(this);
  imageView->setObjectName(QStringLiteral("imageView"));
  // Dialogs the view opens run through the same runDialog as the form's own.
  imageView->runDialog = [this](QDialog& dialog) { return runDialog(dialog); };
  controlPanel = new QFrame(this);
  controlPanel->setObjectName(QStringLiteral("controlPanel"));
  controlPanel->setFrameShape(QFrame::StyledPanel);

  // The handlers cast the row number of this list and of cbFillstyle straight to LineStyle and
  // FillStyle, so the items must stay in the order of those enums; the texts themselves may be
  // translated freely.
  cbLineStyle = DropDownList("cbLineStyle", {tr("Solid"), tr("Dash"), tr("Dot"), tr("DashDot"),
                                             tr("DashDotDot"), tr("Clear"), tr("InsideFrame")});
  speLineWidth = new QSpinBox;
  speLineWidth->setObjectName(QStringLiteral("speLineWidth"));
  // OnLineWidthChanged passes the value on as it is, so the limits on the width are set here.
  speLineWidth->setRange(1, 20);
  btnLineColor = Button("btnLineColor", tr("Color..."));
  ebLineColor = ReadOnlyField("ebLineColor");
  cbFillstyle =
      DropDownList("cbFillstyle", {tr("Solid"), tr("Clear"), tr("Horizontal"), tr("Vertical"),
                                   tr("FDiagonal"), tr("BDiagonal"), tr("Cross"), tr("DiagCross")});
  btnFillColor = Button("btnFillColor", tr("Color..."));
  ebFillColor = ReadOnlyField("ebFillColor");
  cbTool = DropDownList("cbTool", {tr("Line"), tr("Rectangle"), tr("RoundRect"), tr("Arc"),
                                   tr("Ellipse"), tr("TextOut")});
  ebSampleText = new QLineEdit;
  ebSampleText->setObjectName(QStringLiteral("ebSampleText"));
  btnFont = Button("btnFont", tr("Font..."));
  ebFont = ReadOnlyField("ebFont");
  ebStart = ReadOnlyField("ebStart");
  ebEnd = ReadOnlyField("ebEnd");

  // Labels and lists share a grid whose first column is only as wide as the labels, so that
  // the lists keep the room for their longest items; each button sits beside its field.
  const auto pair = [](QWidget* button, QWidget* field) {
    // The row has no parent yet; the grid it is added to takes it over. The stretch of 1 gives the
    // field all the width the button leaves.
    auto* row = new QHBoxLayout;
    row->addWidget(button);
    row->addWidget(field, 1);
    return row;
  };
  auto* outline = new QGroupBox(tr("Outline "));
  auto* outline_grid = new QGridLayout(outline);
  outline_grid->addWidget(Label(tr("Style"), cbLineStyle), 0, 0);
  outline_grid->addWidget(cbLineStyle, 0, 1);
  outline_grid->addWidget(Label(tr("Width"), speLineWidth), 1, 0);
  outline_grid->addWidget(speLineWidth, 1, 1);
  outline_grid->addLayout(pair(btnLineColor, ebLineColor), 2, 0, 1, 2);
  outline_grid->setColumnStretch(1, 1);

  auto* fill = new QGroupBox(tr("Fill"));
  auto* fill_grid = new QGridLayout(fill);
  fill_grid->addWidget(Label(tr("Style"), cbFillstyle), 0, 0);
  fill_grid->addWidget(cbFillstyle, 0, 1);
  fill_grid->addLayout(pair(btnFillColor, ebFillColor), 1, 0, 1, 2);
  fill_grid->setColumnStretch(1, 1);

  auto* rest = new QGridLayout;
  rest->addWidget(Label(tr("Tool"), cbTool), 0, 0);
  // Undo and redo of the view's edit history beside the tool: a row of their own would make the
  // panel taller than the window's first height.
  auto* tool_row = new QHBoxLayout;
  tool_row->setSpacing(1);
  // The list (its widest item is the rounded rectangle) may be narrower than that item needs with
  // the arrow's room to spare; the items' text still shows whole.
  cbTool->setMinimumWidth(fontMetrics().horizontalAdvance(cbTool->itemText(2)) +
                          3 * fontMetrics().averageCharWidth());
  tool_row->addWidget(cbTool, 1);
  for (QToolButton** button : {&undoButton, &redoButton}) {
    *button = new QToolButton;
    (*button)->setAutoRaise(true);
    tool_row->addWidget(*button);
  }
  // A button takes its text, icon and enabled state from its default action, so it follows the
  // view's history without further code here.
  undoButton->setDefaultAction(imageView->UndoAction());
  redoButton->setDefaultAction(imageView->RedoAction());
  undoButton->setObjectName(QStringLiteral("undoButton"));
  redoButton->setObjectName(QStringLiteral("redoButton"));
  rest->addLayout(tool_row, 0, 1);
  rest->addWidget(Label(tr("Sample Text for TextOut"), ebSampleText), 1, 0, 1, 2);
  rest->addWidget(ebSampleText, 2, 0, 1, 2);
  rest->addLayout(pair(btnFont, ebFont), 3, 0, 1, 2);
  rest->addWidget(Label(tr("Start"), ebStart), 4, 0);
  rest->addWidget(ebStart, 4, 1);
  rest->addWidget(Label(tr("End"), ebEnd), 5, 0);
  rest->addWidget(ebEnd, 5, 1);
  rest->setColumnStretch(1, 1);

  auto* panel = new QVBoxLayout(controlPanel);
  panel->setContentsMargins(6, 6, 6, 6);
  panel->addWidget(outline);
  panel->addWidget(fill);
  panel->addLayout(rest);
  panel->addStretch();

  controlPanelArea = new QScrollArea(this);
  controlPanelArea->setObjectName(QStringLiteral("controlPanelArea"));
  controlPanelArea->setFrameShape(QFrame::NoFrame);
  // The panel is stretched to the area's width, and as there is no horizontal bar, FormResize has
  // to make the area wide enough for the panel and the vertical bar together.
  controlPanelArea->setWidgetResizable(true);
  controlPanelArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area becomes the panel's owner. The panel must have its layout by now, or it would
  // not show.
  controlPanelArea->setWidget(controlPanel);

  // Both dialogs are made once, owned by the form and used again for each choice.
  colourDialog = new QColorDialog(this);
  colourDialog->setObjectName(QStringLiteral("colourDialog"));
  fontDialog = new QFontDialog(this);
  fontDialog->setObjectName(QStringLiteral("fontDialog"));

  // Connected only after the lists are filled: adding the first item to an empty list changes its
  // current row, which would otherwise call the handlers during construction.
  connect(imageView, &ImageView::MouseDown, this, &TDrawForm::OnViewMouseDown);
  connect(imageView, &ImageView::MouseMove, this,
          [this](Qt::MouseButtons, Qt::KeyboardModifiers, QPoint at) { OnViewMouseMove(at); });
  connect(imageView, &ImageView::MouseUp, this,
          [this](Qt::MouseButton button, Qt::KeyboardModifiers, QPoint at) {
            OnViewMouseUp(button, at);
          });
  connect(cbLineStyle, &QComboBox::currentIndexChanged, this, &TDrawForm::OnLineStyleChanged);
  connect(cbFillstyle, &QComboBox::currentIndexChanged, this, &TDrawForm::OnFillStyleChanged);
  connect(speLineWidth, &QSpinBox::valueChanged, this, &TDrawForm::OnLineWidthChanged);
  connect(btnLineColor, &QPushButton::clicked, this, &TDrawForm::OnLineColourClicked);
  connect(btnFillColor, &QPushButton::clicked, this, &TDrawForm::OnFillColourClicked);
  connect(btnFont, &QPushButton::clicked, this, &TDrawForm::OnFontClicked);
}

void TDrawForm::FormCreate() {
  // Solid, solid, line: the first row of each list.
  cbLineStyle->setCurrentIndex(0);
  cbFillstyle->setCurrentIndex(0);
  cbTool->setCurrentIndex(0);
  speLineWidth->setValue(1);
  ebSampleText->setText(tr("Sample Text"));
  Drawing = false;
  DrawingAttributes& attributes = imageView->Attributes();
  // A colour lives in two places, the view's attributes and the background of its field, and no
  // signal links them; whoever sets one must set the other.
  attributes.line_colour = Qt::black;
  ShowColour(ebLineColor, Qt::black);
  attributes.fill_colour = Qt::white;
  ShowColour(ebFillColor, Qt::white);
  ebStart->setText(kNoPoint);
  ebEnd->setText(kNoPoint);
}

void TDrawForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

// The fixed width is a minimum; a larger font or longer translated texts make the panel wider.
int TDrawForm::PanelWidth() const {
  return std::max(kPanelWidth, controlPanel->minimumSizeHint().width());
}

int TDrawForm::ScrollBarWidth() const {
  return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, controlPanelArea);
}

// Places the two halves by hand, as the form has no layout. With a panel of 200, a bar of 16 and a
// window 601 wide, the view gets 401 columns from x 200, or 385 from x 216 once the window is too
// low for the whole panel.
void TDrawForm::FormResize() {
  const bool scrolls = height() < controlPanel->minimumSizeHint().height();
  const int panel = PanelWidth() + (scrolls ? ScrollBarWidth() : 0);
  controlPanelArea->setGeometry(0, 0, panel, height());
  imageView->setGeometry(panel, 0, width() - panel, height());
}

// --- Pictures in and out ------------------------------------------------------------------------

void TDrawForm::ShowPicture(const QImage& picture) {
  // The fit in use is read before the load and set again after it, so a new picture does not
  // change how an open window shows its pictures.
  const FitStyle fit = imageView->Fit();
  imageView->LoadPicture(picture);
  imageView->SetFit(fit);
  // A window not on screen, whether new or closed since, starts over with the best fit instead of
  // the one just restored.
  if (!isVisible()) {
    imageView->SetFit(FitStyle::Best);
    show();
  }
}

QImage TDrawForm::TakePicture() const {
  // From here on the changes made so far count as taken, so CloseAsked does not ask about them.
  imageView->MarkTaken();
  return imageView->CopyPicture();
}

void TDrawForm::CloseAsked() {
  if (imageView->HasChangesNotTaken()) {
    QMessageBox box(QMessageBox::Question, tr("Close"),
                    tr("The changes to this picture have not been taken back into the "
                       "conversion. Close the editor? They stay here until the next picture "
                       "comes in."),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    runDialog(box);
    // Anything but a click on Yes, dismissing the box included, leaves the editor open. No is the
    // default button, so Enter alone discards nothing.
    if (box.clickedButton() != box.button(QMessageBox::Yes)) return;
  }
  close();
}

bool TDrawForm::eventFilter(QObject* watched, QEvent* event) {
  // Qt offers a shortcut key to the focused widget in this event first, and a widget that accepts
  // it gets the key as typing. A line edit would take the undo keys that way, so they are kept
  // from it here.
  if (event->type() == QEvent::ShortcutOverride) {
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (const QAction* action : {imageView->UndoAction(), imageView->RedoAction()}) {
      // Eaten unaccepted, the key is left to the window's shortcut.
      if (action->shortcuts().contains(pressed)) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- Mouse --------------------------------------------------------------------------------------

QPoint TDrawForm::PicturePoint(QPoint window) const {
  // Takes off the picture area's corner, divides by the scale and adds the first visible column or
  // row. At x 130, with the area at 10, a scale of 4 and first column 5, this gives 120 / 4 + 5 =
  // 35. The result is not clamped, so a point outside the picture gives a coordinate outside it.
  const QPoint area = imageView->PictureArea();
  // The default rounding mode takes halves to the even neighbour.
  const double column =
      (window.x() - area.x()) / imageView->HorizontalScale() + imageView->FirstColumn();
  const double row = (window.y() - area.y()) / imageView->VerticalScale() + imageView->FirstRow();
  return QPoint(int(std::lrint(column)), int(std::lrint(row)));
}

void TDrawForm::ShowRubberBand() {
  const std::optional<Shape> shape = ToolShape(cbTool->currentIndex());
  if (!shape) return;
  // Remembers exactly what is inverted so that EraseRubberBand can repeat it. An earlier band must
  // be erased before this call, as its record is overwritten. The text tool has no figure and so
  // shows no band.
  band_ = ImageView::Outline{*shape, StartPoint, EndPoint};
  imageView->InvertOutline(band_->shape, band_->a, band_->b);
}

void TDrawForm::EraseRubberBand() {
  // The band shown is taken away as it was drawn, whatever the tool list says by now.
  if (!band_) return;
  // Inverting the same outline a second time brings back what was there.
  imageView->InvertOutline(band_->shape, band_->a, band_->b);
  band_.reset();
}

void TDrawForm::OnViewMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                QPoint at) {
  // With Ctrl held, the left button zooms in and any other zooms out, and neither a figure nor a
  // pan is begun. The cursor set here stays until a button is released.
  if (modifiers & Qt::ControlModifier) {
    if (button == Qt::LeftButton) {
      imageView->SetViewCursor(ImageView::ViewCursor::ZoomIn);
      imageView->ZoomIn(at);
    } else {
      imageView->SetViewCursor(ImageView::ViewCursor::ZoomOut);
      imageView->ZoomOut(at);
    }
  } else if (button != Qt::LeftButton) {
    Panning = true;
    // The pointer and both scroll positions at the press are kept for the whole pan; each move is
    // worked out from them.
    PanOrigin = {at, imageView->HorzScrollPosition(), imageView->VertScrollPosition()};
    imageView->SetViewCursor(ImageView::ViewCursor::Scroll);
  } else {
    const QString point = PointText(PicturePoint(at));
    ebStart->setText(point);
    ebEnd->setText(point);
    Drawing = true;
    StartPoint = at;
    // One pixel further on, so the first outline has some extent before the mouse moves. The first
    // move or the release replaces it.
    EndPoint = at + QPoint(1, 1);
    ShowRubberBand();
  }
}

void TDrawForm::OnViewMouseMove(QPoint at) {
  if (Drawing) {
    ebEnd->setText(PointText(PicturePoint(at)));
    // The old band has to go before the new one is shown, because band_ holds only one.
    EraseRubberBand();
    EndPoint = at;
    ShowRubberBand();
  } else if (Panning) {
    // Measured from the press and not from the last move, so rounding errors do not add up. With
    // position 100 at the press, a scale of 2 and the pointer moved from x 200 to 180, the new
    // position is 100 + 20 / 2 = 110, and the picture follows the pointer.
    const int horizontal =
        PanOrigin.horizontal +
        int(std::lrint((PanOrigin.point.x() - at.x()) / imageView->HorizontalScale()));
    const int vertical =
        PanOrigin.vertical +
        int(std::lrint((PanOrigin.point.y() - at.y()) / imageView->VerticalScale()));
    // Small moves often round to the same position, and the view is then left alone.
    if (horizontal != imageView->HorzScrollPosition()) {
      imageView->SetHorzScrollPosition(horizontal);
    }
    if (vertical != imageView->VertScrollPosition()) {
      imageView->SetVertScrollPosition(vertical);
    }
  } else {
    // With no drag going on, the start field follows the pointer and shows where a figure would
    // begin.
    ebStart->setText(PointText(PicturePoint(at)));
  }
}

void TDrawForm::OnViewMouseUp(Qt::MouseButton button, QPoint at) {
  if (Drawing && button == Qt::LeftButton) {
    // The band comes off before the figure goes on, so that its second inversion meets the same
    // view as the first.
    EraseRubberBand();
    EndPoint = at;
    const QPoint s = PicturePoint(StartPoint), e = PicturePoint(EndPoint);
    // The tool is read at release, so a change of tool during the drag decides what is drawn. Text
    // uses only the start point.
    if (const std::optional<Shape> shape = ToolShape(cbTool->currentIndex())) {
      imageView->DrawShape(*shape, s, e);
    } else {
      imageView->DrawText(s, ebSampleText->text());
    }
    Drawing = false;
    ebStart->setText(kNoPoint);
    ebEnd->setText(kNoPoint);
  } else if (button == Qt::RightButton) {
    Panning = false;
  }
  // Done for any button, because a zoom click sets a cursor too but starts neither of the states
  // handled above.
  imageView->SetViewCursor(ImageView::ViewCursor::Default);
}

// --- Drawing attributes -------------------------------------------------------------------------

void TDrawForm::OnLineStyleChanged() {
  imageView->Attributes().line_style = static_cast<LineStyle>(cbLineStyle->currentIndex());
}

void TDrawForm::OnFillStyleChanged() {
  imageView->Attributes().fill_style = static_cast<FillStyle>(cbFillstyle->currentIndex());
}

void TDrawForm::OnLineWidthChanged() {
  imageView->Attributes().line_width = speLineWidth->value();
}

// Both colour buttons share dialog_colour_, so the dialog opens on the colour last accepted for
// either: after red for the line, the fill dialog starts on red as well. Cancelling gives nothing
// and leaves the remembered colour as it was.
std::optional<QColor> TDrawForm::ChooseColour() {
  colourDialog->setCurrentColor(dialog_colour_);
  if (!runDialog(*colourDialog)) return std::nullopt;
  dialog_colour_ = colourDialog->currentColor();
  return dialog_colour_;
}

void TDrawForm::OnLineColourClicked() {
  if (const std::optional<QColor> colour = ChooseColour()) {
    imageView->Attributes().line_colour = *colour;
    ShowColour(ebLineColor, *colour);
  }
}

void TDrawForm::OnFillColourClicked() {
  if (const std::optional<QColor> colour = ChooseColour()) {
    imageView->Attributes().fill_colour = *colour;
    ShowColour(ebFillColor, *colour);
  }
}

void TDrawForm::OnFontClicked() {
  // Unlike the colours, the dialog starts from the font in use. The field shows only the family,
  // while the attributes receive the whole font with its size and style.
  fontDialog->setCurrentFont(imageView->Attributes().font);
  if (!runDialog(*fontDialog)) return;
  const QFont font = fontDialog->currentFont();
  ebFont->setText(font.family());
  imageView->Attributes().font = font;
}

// --- The program's one editor -------------------------------------------------------------------

PictureEditor::PictureEditor() = default;
PictureEditor::~PictureEditor() = default;

void PictureEditor::ShowPicture(const QImage& picture) {
  if (!form_) {
    // placeNew, when set, runs once in the form's life and before the form is first shown, so the
    // window appears in its place at once.
    form_ = std::make_unique<TDrawForm>();
    if (placeNew) placeNew(*form_);
  }
  form_->ShowPicture(picture);
}

std::optional<QImage> PictureEditor::TakePicture() const {
  // Nothing only while no picture has ever been shown. Closing the window keeps the form, so its
  // picture can still be taken afterwards.
  if (!form_) return std::nullopt;
  return form_->TakePicture();
}

}  // namespace zorvan::editor
