#include "editor/image_view.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QUndoStack>
#include <QWheelEvent>

#include "common/memory_limit.h"
#include "common/native_name.h"
#include "common/whole_file.h"

// Resources of a static library must be registered by hand, from outside any namespace.
static void InitEditorResources() {
  Q_INIT_RESOURCE(editor);
}

namespace zorvan::editor {

namespace {

QIcon CommandIcon(const char* name) {
  return QIcon(QStringLiteral(":/editor/icons/%1.png").arg(QLatin1String(name)));
}

// A magnifier cursor from the large rendering of a toolbar icon; the hot spot is the lens.
QCursor MagnifierCursor(const char* name) {
  // The last two numbers are the hot spot, the pixel of the image that counts as the mouse
  // position.
  return QCursor(QPixmap(QStringLiteral(":/editor/icons/%1@2x.png").arg(QLatin1String(name))), 13,
                 13);
}

// A picture in the one format that the view draws into.
QImage Drawable(const QImage& picture) {
  // A picture already in this format is handed back sharing its pixels. Any other is converted,
  // which drops its transparency, as RGB32 has no alpha.
  return picture.format() == QImage::Format_RGB32 ? picture
                                                  : picture.convertToFormat(QImage::Format_RGB32);
}

// One step of the edit history: the changed part of the picture before and after the change,
// or the whole picture when its size may change too.
class PictureChange : public QUndoCommand {
 public:
  using Apply = std::function<void(const QImage& part, const QRect& area)>;
  PictureChange(const QString& text, const QImage& before, const QImage& after, QRect area,
                Apply apply)
      : QUndoCommand(text),
        before_(area.isEmpty() ? before : before.copy(area)),
        after_(area.isEmpty() ? after : after.copy(area)),
        area_(area),
        apply_(std::move(apply)) {}
  void undo() override { apply_(before_, area_); }
  void redo() override { apply_(after_, area_); }
  // What the step holds of its own: a whole picture's step shares its picture before with the
  // step before it, so only its picture after counts.
  uint64_t HeldBytes() const {
    return uint64_t(after_.sizeInBytes()) + (area_.isEmpty() ? 0 : uint64_t(before_.sizeInBytes()));
  }

 private:
  QImage before_, after_;
  QRect area_;
  // Calls back into the view, so a step must not be run once the view is gone; the view is the
  // parent of the stack that holds the steps.
  Apply apply_;
};

}  // namespace

// Blocks until the dialog closes, and counts anything but Accepted, such as Cancel or the close
// button, as a refusal.
bool RunModal(QDialog& dialog) {
  return dialog.exec() == QDialog::Accepted;
}

// The part of the view that shows the picture: it paints what the view tells it and hands the
// mouse on.
class PictureSurface : public QWidget {
 public:
  explicit PictureSurface(ImageView* view) : QWidget(view), view_(view) {
    // Without tracking, moves would arrive only while a button is held, and nobody could follow
    // the mouse over the picture.
    setMouseTracking(true);
    // Tells Qt not to clear the background first, so PaintSurface has to cover the whole dirty
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    view_->PaintSurface(painter, event->rect());
  }
  void mousePressEvent(QMouseEvent* event) override {
    emit view_->MouseDown(event->button(), event->modifiers(), At(event));
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    // A move has no button that caused it, so the buttons held down are passed, where press and
    // release pass the one that changed.
    emit view_->MouseMove(event->buttons(), event->modifiers(), At(event));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    emit view_->MouseUp(event->button(), event->modifiers(), At(event));
  }
  void wheelEvent(QWheelEvent* event) override { view_->WheelTurned(event); }

 private:
  // Listeners get points of the view, not of the surface: under a toolbar 26 pixels high, surface
  // point (10, 5) is reported as (10, 31). A drag that leaves the surface goes on reporting, so
  // points may be negative or past the edge.
  QPoint At(const QMouseEvent* event) const { return mapTo(view_, event->position().toPoint()); }

  ImageView* view_;
};

ImageView::ImageView(QWidget* parent)
    : QWidget(parent),
      tool_bar_(new QToolBar(this)),
      surface_(new PictureSurface(this)),
      h_bar_(new QScrollBar(Qt::Horizontal, this)),
      v_bar_(new QScrollBar(Qt::Vertical, this)),
      corner_(new QWidget(this)),
      history_(new QUndoStack(this)) {
  // Has to come before CreateActions, which loads its icons from these resources.
  InitEditorResources();
  // The view's background is the colour of the buttons around it.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  tool_bar_->setIconSize(QSize(16, 16));
  tool_bar_->setMovable(false);
  corner_->setAutoFillBackground(true);
  for (QScrollBar* bar : {h_bar_, v_bar_}) {
    bar->setRange(0, 0);
    // Scrolling changes which part of the picture is shown, and whether Crop is enabled depends on
    // that part.
    connect(bar, &QScrollBar::valueChanged, this, [this] {
      surface_->update();
      UpdateActions();
    });
  }
  // Qt accepts a limit only while the stack is empty. Beyond 100 steps the oldest are dropped.
  history_->setUndoLimit(100);
  // UpdateActions uses the action pointers without a check, so they must be set before a signal
  // can call it.
  CreateActions();
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          [this] { UpdateActions(); });
  // Comes after CreateActions because the toolbar's height hint depends on its buttons.
  Relayout();
}

ImageView::~ImageView() = default;

// --- Actions -------------------------------------------------------------------------------------

void ImageView::CreateActions() {
  const auto add = [this](const QString& hint, const char* icon, auto command) {
    QAction* action = tool_bar_->addAction(CommandIcon(icon), hint);
    action->setToolTip(action->text());
    action->setStatusTip(action->text());
    // Tight buttons, so that every command fits across the view at the editor's first size.
    tool_bar_->widgetForAction(action)->setFixedSize(20, 20);
    connect(action, &QAction::triggered, this, command);
    return action;
  };
  // The history's own actions, so that their state and text follow it.
  undo_ = history_->createUndoAction(this);
  undo_->setIcon(CommandIcon("undo"));
  undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  redo_ = history_->createRedoAction(this);
  redo_->setIcon(CommandIcon("redo"));
  redo_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  for (QAction* action : {undo_, redo_}) {
    // The keys work wherever the editor window has the focus (TDrawForm keeps the panel's fields
    // from taking them for their own text). The buttons are the editor's: the toolbar is full.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }
  // QUndoStack names them after the step ("Undo Draw"); the hint stays short and names the keys.
  undo_->setToolTip(tr("Undo (Ctrl+Z)"));
  redo_->setToolTip(tr("Redo (Ctrl+Shift+Z, Ctrl+Y)"));
  add(tr("Open"), "open", [this] { OpenPicture(); });
  save_ = add(tr("Save"), "save", [this] { SavePicture(); });
  copy_ = add(tr("Copy"), "copy", [this] { CopyToClipboard(); });
  paste_ = add(tr("Paste"), "paste", [this] { PasteFromClipboard(); });
  tool_bar_->addSeparator();
  auto* fits = new QActionGroup(this);
  struct FitCommand {
    QString hint;
    const char* icon;
    FitStyle fit;
  };
  const FitCommand fit_commands[] = {{tr("Fit Best"), "fit-best", FitStyle::Best},
                                     {tr("Fit to Width"), "fit-width", FitStyle::Width},
                                     {tr("Fit to Height"), "fit-height", FitStyle::Height},
                                     {tr("Fit in Window"), "fit-window", FitStyle::InWindow},
                                     {tr("Fit Release"), "fit-release", FitStyle::None}};
  for (const FitCommand& command : fit_commands) {
    const FitStyle fit = command.fit;
    QAction* action = add(command.hint, command.icon, [this, fit] { SetFit(fit); });
    action->setCheckable(true);
    fits->addAction(action);
    fit_actions_.emplace_back(fit, action);
  }
  tool_bar_->addSeparator();
  add(tr("Rotate 90"), "rotate-90", [this] { Rotate(90); });
  add(tr("Rotate 270"), "rotate-270", [this] { Rotate(270); });
  add(tr("Rotate 180"), "rotate-180", [this] { Rotate(180); });
  add(tr("Flip Horizontal"), "flip-horizontal", [this] { Flip(true); });
  add(tr("Flip Vertical"), "flip-vertical", [this] { Flip(false); });
  crop_ = add(tr("Crop"), "crop", [this] { CropToShown(); });
  tool_bar_->addSeparator();
  add(tr("Zoom In"), "zoom-in", [this] { ZoomIn(); });
  add(tr("Zoom Out"), "zoom-out", [this] { ZoomOut(); });
  add(tr("Image Information"), "information", [this] { ShowInformation(); });
  UpdateActions();
}

// Must run after any change of picture, zoom, scroll position, fit or clipboard, since the state
// of the buttons is worked out from these.
void ImageView::UpdateActions() {
  const bool picture = !picture_.isNull();
  save_->setEnabled(picture);
  copy_->setEnabled(picture);
  paste_->setEnabled(!QGuiApplication::clipboard()->image().isNull());
  crop_->setEnabled(picture && ShownPart() != picture_.rect());
  // setChecked raises toggled, not triggered, so marking the current fit does not call SetFit
  // again.
  for (const auto& [fit, action] : fit_actions_) action->setChecked(fit == fit_);
}

// --- Picture ------------------------------------------------------------------------------------

void ImageView::LoadPicture(const QImage& picture) {
  // The old steps hold pieces and positions of the previous picture; undoing one into the new
  // picture would paint foreign pixels. Loading itself therefore cannot be undone, unlike Open.
  history_->clear();
  // The copy keeps the view's pixels apart from the caller's, which Drawable may still share. The
  // empty area means the whole picture.
  ApplyPicture(Drawable(picture).copy(), {});
}

QImage ImageView::CopyPicture() const {
  return picture_.copy();
}

bool ImageView::HasChangesNotTaken() const {
  return !history_->isClean();
}

void ImageView::MarkTaken() {
  history_->setClean();
}

// The single place where the picture is written, for loading as well as for doing, undoing and
// redoing a step. With an area, the part goes back in place and the size stays, so no layout is
// needed; with an empty one, the part becomes the picture.
void ImageView::ApplyPicture(const QImage& part, const QRect& area) {
  if (!area.isEmpty()) {
    QPainter painter(&picture_);
    // Overwrites the pixels in place of blending with them, so an undo brings back exactly the
    // stored ones.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), part);
    painter.end();
    surface_->update(SurfaceRect(area));
    return;
  }
  // Compared before the assignment, which would make the sizes equal. A picture of the same size
  // keeps zoom and scroll position.
  const bool resized = part.size() != picture_.size();
  picture_ = part;
  if (resized) Relayout();
  surface_->update();
  UpdateActions();
}

void ImageView::ChangePicture(const QString& what, const QImage& changed, const QRect& area) {
  // The history is held to the picture budget as any picture is: each rotation of a large picture
  // keeps another whole copy, and a hundred of them would take a hundred pictures' memory. A step
  // that would take it past the budget starts it anew; that step itself can still be undone.
  const uint64_t budget = uint64_t(FrameBudget()) << 20;
  uint64_t held = area.isEmpty() ? uint64_t(changed.sizeInBytes())
                                 : 2 * uint64_t(area.width()) * uint64_t(area.height()) * 4;
  // The steps past the current one go when this one is pushed.
  for (int i = 0; i < history_->index(); ++i)
    held += static_cast<const PictureChange*>(history_->command(i))->HeldBytes();
  if (held > budget) history_->clear();
  history_->push(
      new PictureChange(what, picture_, changed, area,
                        [this](const QImage& part, const QRect& a) { ApplyPicture(part, a); }));
}

void ImageView::DrawShape(Shape shape, QPoint a, QPoint b) {
  if (picture_.isNull()) return;
  // Shares the pixels until the drawing writes to them and gets its own copy, so the picture stays
  // as the "before" of the step.
  QImage changed = picture_;
  const QRect area = DrawShapeInto(changed, attributes_, shape, a, b);
  // An empty area must stop here: passed on, it would mean the whole picture and add a step that
  // changes nothing.
  if (!area.isEmpty()) ChangePicture(tr("Draw"), changed, area);
}

void ImageView::DrawText(QPoint at, const QString& text) {
  if (picture_.isNull() || text.isEmpty()) return;
  QImage changed = picture_;
  const QRect area = DrawTextInto(changed, attributes_, at, text);
  if (!area.isEmpty()) ChangePicture(tr("Text"), changed, area);
}

// --- Geometry -----------------------------------------------------------------------------------

QPoint ImageView::PictureArea() const {
  return surface_->pos();
}

int ImageView::HorzScrollPosition() const {
  return h_bar_->value();
}

int ImageView::VertScrollPosition() const {
  return v_bar_->value();
}

void ImageView::SetHorzScrollPosition(int position) {
  // The bar limits the value to the range set by the last Relayout, so a position past the end
  // stops there.
  h_bar_->setValue(position);
}

void ImageView::SetVertScrollPosition(int position) {
  v_bar_->setValue(position);
}

void ImageView::SetZoomFactor(double zoom) {
  // With a fit still in force, Relayout would at once replace the zoom set here.
  fit_ = FitStyle::None;
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  Relayout();
  surface_->update();
  UpdateActions();
}

void ImageView::ZoomIn(std::optional<QPoint> at) {
  // A fitted zoom a hair below a whole one steps past it, not onto what looks the same.
  const int next = std::max(kMinZoomStep, int(std::floor(zoom_ + 1e-6)) + 1);
  if (next <= kMaxZoomStep) ZoomAround(next, at);
}

void ImageView::ZoomOut(std::optional<QPoint> at) {
  const int next = std::min(kMaxZoomStep, int(std::ceil(zoom_ - 1e-6)) - 1);
  if (next >= kMinZoomStep) ZoomAround(next, at);
}

// Keeps the picture point under "at", or under the middle of the surface, where it is. At scale 1
// with first column 100, surface x 200 shows picture x 300; at scale 2 the first column must
// become 300 - 200 / 2 = 200.
void ImageView::ZoomAround(double zoom, std::optional<QPoint> at) {
  const QPointF area = PictureArea();
  const QPointF fixed =
      at ? QPointF(*at) - area : QPointF(surface_->width(), surface_->height()) / 2;
  // Taken before SetZoomFactor, while the scales and scroll positions still describe what is on
  // the screen.
  const QPointF picture_point(fixed.x() / h_scale_ + FirstColumn(),
                              fixed.y() / v_scale_ + FirstRow());
  // Must precede the scrolling: it sets the new scroll ranges, and the scales read back below
  // include any limit put on the zoom.
  SetZoomFactor(zoom);
  // The scroll positions count whole picture pixels, so the point stays within half a pixel.
  SetHorzScrollPosition(int(std::lrint(picture_point.x() - fixed.x() / h_scale_)));
  SetVertScrollPosition(int(std::lrint(picture_point.y() - fixed.y() / v_scale_)));
}

void ImageView::WheelTurned(QWheelEvent* event) {
  // Keeps the event from going on to a parent widget, which might scroll as well.
  event->accept();
  constexpr int kNotch = 120;  // QWheelEvent's eighths of a degree for one step of a wheel
  // Fine wheels and touchpads send less than a notch at a time, so the rest is carried over: three
  // turns of 50 make 150, which gives one notch and leaves 30. Division rounds towards zero, so
  // turning back works alike, with a negative rest.
  QPoint turn = wheel_rest_ + event->angleDelta();
  const QPoint notches(turn.x() / kNotch, turn.y() / kNotch);
  wheel_rest_ = turn - notches * kNotch;
  if (event->modifiers() & Qt::ControlModifier) {
    const QPoint at = surface_->mapTo(this, event->position().toPoint());
    for (int i = 0; i < std::abs(notches.y()); ++i) {
      if (notches.y() > 0) {
        ZoomIn(at);
      } else {
        ZoomOut(at);
      }
    }
    return;
  }
  // Shift turns the wheel's scrolling sideways, as in every picture viewer.
  int across = notches.x(), down = notches.y();
  if (event->modifiers() & Qt::ShiftModifier) std::swap(across, down);
  constexpr int kLinesPerNotch = 3;
  if (across != 0)
    h_bar_->setValue(h_bar_->value() - across * kLinesPerNotch * h_bar_->singleStep());
  // A turn away from the user is positive and must move towards the top, hence the minus. With 500
  // picture rows shown, a single step is 50 and one notch scrolls 150.
  if (down != 0) v_bar_->setValue(v_bar_->value() - down * kLinesPerNotch * v_bar_->singleStep());
}

// FitStyle::None leaves the zoom as the previous fit set it, so releasing a fit freezes the
// current scale; only a stretched picture changes, to the smaller of its two scales.
void ImageView::SetFit(FitStyle fit) {
  fit_ = fit;
  Relayout();
  surface_->update();
  UpdateActions();
}

void ImageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

// Finds scales and scroll bars together, since each depends on the other. Take a room of 400 by
// 300, bars of 16 and a picture of 200 by 300 fitted to width: scale 2 makes it 600 high, so a
// vertical bar is needed; the second round has 384 left, scale 1.92 and height 576, and needs
// nothing more.
void ImageView::Relayout() {
  const int top = tool_bar_->sizeHint().height();
  tool_bar_->setGeometry(0, 0, width(), top);
  const QSize full(width(), std::max(0, height() - top));
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const double pw = picture_.width(), ph = picture_.height();

  bool need_h = false, need_v = false;
  QSize room = full;
  for (;;) {
    room = QSize(std::max(0, full.width() - (need_v ? bar : 0)),
                 std::max(0, full.height() - (need_h ? bar : 0)));
    // With no picture there is nothing to divide by, so the zoom stays as it is.
    const double fit_w = pw > 0 ? room.width() / pw : zoom_;
    const double fit_h = ph > 0 ? room.height() / ph : zoom_;
    const auto clamped = [](double z) { return std::clamp(z, kMinZoom, kMaxZoom); };
    switch (fit_) {
      case FitStyle::None:
        break;
      case FitStyle::Best:
        zoom_ = clamped(std::min(fit_w, fit_h));
        break;
      case FitStyle::Width:
        zoom_ = clamped(fit_w);
        break;
      case FitStyle::Height:
        zoom_ = clamped(fit_h);
        break;
      case FitStyle::InWindow:
        // Not used for painting in this style, but it is where zooming starts from and what
        // remains when the fit is released.
        zoom_ = clamped(std::min(fit_w, fit_h));
        break;
    }
    // Only InWindow stretches the axes separately; the other styles keep the picture's proportions
    // with one zoom.
    h_scale_ = fit_ == FitStyle::InWindow ? clamped(fit_w) : zoom_;
    v_scale_ = fit_ == FitStyle::InWindow ? clamped(fit_h) : zoom_;
    // A scroll bar takes room from the other axis, which may then need its own; the flags only
    // ever switch on, so this settles after two rounds at most.
    const bool h = pw * h_scale_ > room.width() + 0.5;
    // The half pixel absorbs rounding: a fitted size may come out a hair above the room and must
    // not call up a scroll bar.
    const bool v = ph * v_scale_ > room.height() + 0.5;
    // Ends once the picture needs no bar that the room has not already been reduced for.
    if ((!h || need_h) && (!v || need_v)) break;
    need_h = need_h || h;
    need_v = need_v || v;
  }

  surface_->setGeometry(0, top, room.width(), room.height());
  h_bar_->setGeometry(0, top + room.height(), room.width(), bar);
  v_bar_->setGeometry(room.width(), top, bar, room.height());
  corner_->setGeometry(room.width(), top + room.height(), bar, bar);
  h_bar_->setVisible(need_h);
  v_bar_->setVisible(need_v);
  corner_->setVisible(need_h && need_v);

  const double shown_w = room.width() / h_scale_, shown_h = room.height() / v_scale_;
  const auto last = [](double size, double shown) {
    // Rounded up so that the last pixel can be scrolled fully into view: 100 columns with 30.5
    // shown give a last position of 70, not 69. The tiny subtraction stops a rounding error from
    // turning an exact 70 into 71.
    return std::max(0, int(std::ceil(size - shown - 1e-9)));
  };
  // Narrowing a range pulls the position in with it, which raises valueChanged and so repaints.
  h_bar_->setRange(0, need_h ? last(pw, shown_w) : 0);
  v_bar_->setRange(0, need_v ? last(ph, shown_h) : 0);
  h_bar_->setPageStep(std::max(1, int(shown_w)));
  v_bar_->setPageStep(std::max(1, int(shown_h)));
  h_bar_->setSingleStep(std::max(1, int(shown_w) / 10));
  v_bar_->setSingleStep(std::max(1, int(shown_h) / 10));
}

QRect ImageView::SurfaceRect(const QRect& picture_area) const {
  // From picture pixels to surface pixels: with first column 4 and scale 1.5, columns 10 to 12
  // cover x 9 to 13.5, which becomes 9 to 14 and, with the margin, 8 to 15. The margin repaints
  // neighbours that scaling may have touched.
  const QRectF area((picture_area.x() - FirstColumn()) * h_scale_,
                    (picture_area.y() - FirstRow()) * v_scale_, picture_area.width() * h_scale_,
                    picture_area.height() * v_scale_);
  return area.toAlignedRect().adjusted(-1, -1, 1, 1);
}

QRect ImageView::ShownPart() const {
  // Rounded up so that a partly visible column counts as shown: 100 pixels at scale 3 show 34
  // columns. The intersection cuts off the empty room beside a small picture and is empty when
  // there is none.
  const QRect shown(FirstColumn(), FirstRow(), int(std::ceil(surface_->width() / h_scale_)),
                    int(std::ceil(surface_->height() / v_scale_)));
  return shown & picture_.rect();
}

// --- Surface ------------------------------------------------------------------------------------

void ImageView::PaintSurface(QPainter& painter, const QRect& dirty) {
  // Also wipes outlines painted earlier, so one removed from the list vanishes with the next
  // paint.
  painter.fillRect(dirty, palette().color(QPalette::Button));
  if (!picture_.isNull()) {
    painter.save();
    // Set before scaling, because the dirty rectangle is in surface pixels.
    painter.setClipRect(dirty);
    // Scaling comes first so that the shift counts in picture pixels: at scale 2 with first column
    // 10, column 15 lands at (15 - 10) * 2 = 10.
    painter.scale(h_scale_, v_scale_);
    painter.translate(-FirstColumn(), -FirstRow());
    painter.drawImage(0, 0, picture_);
    // Outlines are in unscaled pixels, so the picture's scale and shift must be off again before
    // they are drawn.
    painter.restore();
  }
  // Inverted outlines: drawn twice, a pixel is back as it was, as on a not-xor surface.
  painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  // This mode combines the inverse of the pen with the pixel, so it takes black to invert fully: a
  // value of 0x20 becomes 0xDF.
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  const QPoint origin = surface_->pos();
  for (const Outline& outline : outlines_) {
    PaintShape(painter, outline.shape, outline.a - origin, outline.b - origin);
  }
}

void ImageView::InvertOutline(Shape shape, QPoint a, QPoint b) {
  const Outline outline{shape, a, b};
  // The same call shows an outline and takes it away. To remove one, the caller must repeat
  // exactly the shape and points it was shown with, in the same order; anything else adds a second
  // outline.
  const auto found = std::find(outlines_.begin(), outlines_.end(), outline);
  if (found != outlines_.end()) {
    outlines_.erase(found);
  } else {
    outlines_.push_back(outline);
  }
  // A drag up or to the left gives a rectangle of negative size, which normalized() turns round.
  // The margin leaves room for the width of the line.
  surface_->update(QRect(a, b).normalized().adjusted(-2, -2, 2, 2).translated(-surface_->pos()));
}

void ImageView::SetViewCursor(ViewCursor cursor) {
  switch (cursor) {
    case ViewCursor::Default:
      surface_->unsetCursor();
      break;
    case ViewCursor::ZoomIn:
      surface_->setCursor(MagnifierCursor("zoom-in"));
      break;
    case ViewCursor::ZoomOut:
      surface_->setCursor(MagnifierCursor("zoom-out"));
      break;
    case ViewCursor::Scroll:
      surface_->setCursor(Qt::ClosedHandCursor);
      break;
  }
}

// --- Toolbar commands ---------------------------------------------------------------------------

void ImageView::Message(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, this);
  // The result is ignored: a message box returns the code of the button pressed, not Accepted.
  runDialog(box);
}

namespace {

// A name the dialog gives back may hold bytes that are not UTF-8, as lone surrogates
// (common/native_name.h); Qt's own file calls would encode them as other bytes.
std::string NameBytes(const QString& path) {
  return NameFromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(path.utf16()), size_t(path.size())));
}

// A name to show: bytes that are not UTF-8 as U+FFFD, controls as \xNN.
QString ShownName(const QString& path) {
  const std::u16string shown = TextForDisplay(
      std::u16string_view(reinterpret_cast<const char16_t*>(path.utf16()), size_t(path.size())),
      /*keep_line_feeds=*/false);
  return QString(reinterpret_cast<const QChar*>(shown.data()), qsizetype(shown.size()));
}

// Reads the picture at path; a picture larger than the picture budget allows is not read, and
// refusal tells why in the words the window uses for such a frame.
bool ReadPictureFile(QImage& picture, const QString& path, QString& refusal) {
  QFile file;
  const int fd = ::open(NameBytes(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  // By the name's extension first, as Qt reads a named file (TGA has no signature), then by the
  // bytes.
  QImageReader reader(&file, QFileInfo(path).suffix().toLower().toLatin1());
  // The size its header declares, before a pixel is decoded: the editor draws at 4 bytes a pixel.
  if (const QSize declared = reader.size(); declared.isValid()) {
    const uint64_t bytes = uint64_t(declared.width()) * uint64_t(declared.height()) * 4;
    if (const auto too_large = FrameMemoryRefusal(bytes, declared.width(), declared.height())) {
      refusal = QString::fromStdString(*too_large);
      return false;
    }
  }
  picture = reader.read();
  if (picture.isNull() && file.seek(0)) {
    QImageReader by_content(&file);
    picture = by_content.read();
  }
  return !picture.isNull();
}

}  // namespace

void ImageView::OpenPicture() {
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    patterns << QStringLiteral("*.") + QString::fromLatin1(format);
  }
  QFileDialog dialog(this, tr("Open"), QString(),
                     tr("Pictures (%1);;All files (*)").arg(patterns.join(QLatin1Char(' '))));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (!runDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().front();
  QImage loaded;
  QString refusal;
  if (!ReadPictureFile(loaded, path, refusal)) {
    Message(tr("Open"), refusal.isEmpty()
                            ? tr("%1 cannot be read as a picture.").arg(ShownName(path))
                            : refusal);
    return;
  }
  ChangePicture(tr("Open", "undo step"), Drawable(loaded));
}

void ImageView::SavePicture() {
  QFileDialog dialog(this, tr("Save"), QString(),
                     tr("BMP pictures (*.bmp);;PNG pictures (*.png);;All files (*)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("bmp"));
  if (!runDialog(dialog) || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().front();
  // Encoded first and written whole, so a failed save leaves the file that was there.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const QByteArray suffix = QFileInfo(path).suffix().toLatin1();
  const bool encoded = picture_.save(&buffer, suffix.isEmpty() ? "BMP" : suffix.constData());
  if (!encoded) return Message(tr("Save"), tr("%1 cannot be written.").arg(ShownName(path)));
  // The system's words say why (a full disk, a folder that is gone), as the viewer's saves do.
  const Status<> written =
      WriteWholeFile(NameBytes(path), bytes.constData(), static_cast<size_t>(bytes.size()));
  if (!written.ok()) {
    Message(
        tr("Save"),
        tr("%1 cannot be written: %2").arg(ShownName(path), QString::fromStdString(written.error)));
  }
}

void ImageView::CopyToClipboard() {
  // The clipboard then reports a change, which runs UpdateActions and so enables Paste.
  QGuiApplication::clipboard()->setImage(picture_);
}

void ImageView::PasteFromClipboard() {
  const QImage pasted = QGuiApplication::clipboard()->image();
  if (!pasted.isNull()) ChangePicture(tr("Paste", "undo step"), Drawable(pasted));
}

void ImageView::Rotate(int degrees_clockwise) {
  if (picture_.isNull()) return;
  // With y pointing down, a positive rotation turns clockwise on the screen.
  ChangePicture(tr("Rotate"),
                Drawable(picture_.transformed(QTransform().rotate(degrees_clockwise))));
}

void ImageView::Flip(bool horizontally) {
  if (picture_.isNull()) return;
  // Exactly one of the two directions is mirrored: true swaps left and right, false top and
  // bottom.
  ChangePicture(tr("Flip"), picture_.mirrored(horizontally, !horizontally));
}

void ImageView::CropToShown() {
  const QRect shown = ShownPart();
  if (picture_.isNull() || shown == picture_.rect() || shown.isEmpty()) return;
  ChangePicture(tr("Crop", "undo step"), picture_.copy(shown));
}

void ImageView::ShowInformation() {
  QString text = tr("Size: %1 × %2 pixels\nColours: 24 bits a pixel\nShown at: %3 %")
                     .arg(picture_.width())
                     .arg(picture_.height())
                     .arg(std::lround(h_scale_ * 100));
  // Only Fit in Window can make the scales differ; otherwise one percentage describes both axes.
  if (h_scale_ != v_scale_) text += tr(" × %1 %").arg(std::lround(v_scale_ * 100));
  Message(tr("Image Information"), text);
}

}  // namespace zorvan::editor
